/*
 * Picks a sensor's currents by task ID, with a default set for other IDs, and averages them over
 * the measuring interval.
 */
#include "drivers/serial/uSerialSensors.h"

namespace zuv {

namespace {
struct SensorCurrents {
  double active_uA, active_ms, idle_uA, peak_uA;
};
}  // namespace

double getSensorCurrent_uA(std::uint16_t taskId, std::uint16_t reg_config, double intervalMs, bool fastPeak) {
  SensorCurrents c{1000, 100, 10, 1000};
  if (taskId == 1 && (reg_config & 0x7) == 0)
    c = {100, 30, 10, 100};
  else if (taskId == 4)
    c = {150, 10, 2, 200};
  else if (taskId == 29)
    c = {1000, 100, 2, 1000};

  if (intervalMs <= 0) return c.idle_uA;
  if (fastPeak) return c.peak_uA;
  if (intervalMs <= c.active_ms) return c.active_uA;
  // Time-weighted mean: task 4 at 1000 ms gives (150 * 10 + 2 * 990) / 1000 = 3.48 µA.
  return (c.active_uA * c.active_ms + c.idle_uA * (intervalMs - c.active_ms)) / intervalMs;
}

}  // namespace zuv
