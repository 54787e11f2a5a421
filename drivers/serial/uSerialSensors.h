// Supply current of the serial loggers' sensors (the same sensors serve
// both families), for the battery prediction.
#pragma once
#include <cstdint>

namespace zuv {

// Mean current in µA of the sensor of task `taskId` measuring every
// `intervalMs` milliseconds (0 or less: idle), with fast peak on or off.
double getSensorCurrent_uA(std::uint16_t taskId, std::uint16_t reg_config, double intervalMs, bool fastPeak);

}  // namespace zuv
