/*
 * Works out how long the battery and the memory last, and the data rate and sensor current behind
 * both. SerialPredictionTime sums over the model's tasks through virtual calls, which TMTaskSerial
 * answers with the SerialTask functions below. Those follow the task's channel numbers into the
 * model's channel list and skip numbers outside it. The record flags therefore drive both
 * predictions: without a recording channel a task writes no bytes and its sensor counts as idle.
 */
#include "drivers/serial/uSerialModel.h"

#include <cmath>

#include "drivers/serial/uSerialSensors.h"

namespace zuv {

double SerialPredictionTime(const TZUV& m, int typePrediction, int& ErrorCode) {
  ErrorCode = -2;
  const double P = m.MemInfo().getPageSize();
  const double E = m.MemInfo().getEndPageNo();
  auto bytesPerSecond = [&] {
    double b = 0;
    for (int k = 0; k < m.MTasks().Count(); ++k) b += m.MTasks()[k]->calculateBytesPerSeconds(m);
    return b;
  };
  switch (typePrediction) {
    case 0: {
      ErrorCode = 1;
      try {
        double I = 30;
        for (int k = 0; k < m.MTasks().Count(); ++k) I += m.MTasks()[k]->calculateCurrent_uA(m);
        const double B = bytesPerSecond();
        if (B > 0) {
          const double T = P / B * 1000;
          // T is the time in ms to fill one page. A load of 20000 µA for 30 ms is averaged over
          // it: 256-byte pages at 2 bytes/s give T = 128000 and add about 4.7 µA. The cap keeps
          // the share at 20000 when pages fill in 30 ms or less.
          I += T <= 30 ? 20000 : 20000 * 30 / T;
        }
        const double r = m.getBatteryCapacity() * 1000 / I;
        return std::isfinite(r) ? r : 0;
      } catch (...) {
        return 0;
      }
    }
    case 1: {
      ErrorCode = 1;
      const double B = bytesPerSecond();
      const double T = B > 0 ? P / B * 1000 : 0;
      // Page numbers start at 0, hence E + 1 pages. With 256-byte pages, 2 bytes/s and E = 4095,
      // 128 s a page comes to about 145.6 hours.
      return T / 3600000 * (E + 1);
    }
    default:
      ErrorCode = -3;
      return 0;
  }
}

double SerialTaskBytesPerSecond(const TMTaskZUV& task, const TZUV& model) {
  const double t = task.getMeasureTime_s();
  // Written as a negation so that NaN is turned away along with zero and negative intervals,
  // before the division below.
  if (!(t > 0)) return 0;
  double bytes = 0;
  for (int i = 0; i < task.ChannelCount(); ++i) {
    const int ch = task.getChannel(i);
    if (ch < 0 || ch >= model.Channels().Count()) continue;
    const TChannelZUV& c = *model.Channels()[ch];
    if (c.Enabled && c.RecActive) bytes += c.getAmountBytes();
  }
  return bytes / t;
}

bool SerialTaskRecords(const TMTaskZUV& task, const TZUV& model) {
  for (int i = 0; i < task.ChannelCount(); ++i) {
    const int ch = task.getChannel(i);
    if (ch >= 0 && ch < model.Channels().Count() && model.Channels()[ch]->RecActive) return true;
  }
  return false;
}

double SerialTaskCurrent_uA(const TMTaskZUV& task, std::uint16_t reg_config, bool fastPeakActive, const TZUV& model) {
  double x = task.getMeasureTime_s() * 1000;
  bool fastPeak = fastPeakActive;
  // An interval of 0 makes getSensorCurrent_uA return the idle current.
  if (!SerialTaskRecords(task, model)) {
    x = 0;
    fastPeak = false;
  }
  return getSensorCurrent_uA(task.ID, reg_config, x, fastPeak);
}

bool SerialIsRecActive(const TZUV& m, int task) {
  if (task < 0 || task >= m.MTasks().Count()) return false;
  const TMTaskZUV& t = *m.MTasks()[task];
  for (int i = 0; i < t.ChannelCount() && i < m.Channels().Count(); ++i) {
    const int ch = t.getChannel(i);
    if (ch >= 0 && ch < m.Channels().Count() && m.Channels()[ch]->RecActive) return true;
  }
  return false;
}

// Writes the flag to all valid channels of the task, whereas SerialIsRecActive is already true
// when one of them is set. An unknown task number is ignored.
void SerialSetRecActive(TZUV& m, int task, bool active) {
  if (task < 0 || task >= m.MTasks().Count()) return;
  const TMTaskZUV& t = *m.MTasks()[task];
  for (int i = 0; i < t.ChannelCount() && i < m.Channels().Count(); ++i) {
    const int ch = t.getChannel(i);
    if (ch >= 0 && ch < m.Channels().Count()) m.Channels()[ch]->RecActive = active;
  }
}

// ---- the channel and task both families share -----------------------------------

void TChannelSerial::copySerialFields(const TChannelSerial& s) {
  Cfg = s.Cfg;
  RecRateL = s.RecRateL;
  RecRateH = s.RecRateH;
  BaseInfo = s.BaseInfo;
  DispInfo = s.DispInfo;
  DeviceInfo = s.DeviceInfo;
}

// ---- the task both families share ------------------------------------------------

void TMTaskSerial::setFastPeak(bool active) {
  if (!isFastPeakAvailable()) return;
  if (active)
    Options |= 1u;
  else
    Options &= ~1u;
}

double TMTaskSerial::calculateBytesPerSeconds(const TZUV& model) const {
  return SerialTaskBytesPerSecond(*this, model);
}

double TMTaskSerial::calculateCurrent_uA(const TZUV& model) const {
  return SerialTaskCurrent_uA(*this, reg_config, isFastPeakActive(), model);
}

// The task's ID and channel list are not copied here, so a full copy has to bring them over
// separately.
void TMTaskSerial::copySerialFields(const TMTaskSerial& s) {
  task_config = s.task_config;
  reg_config = s.reg_config;
  MeasRate = s.MeasRate;
  MeasRateMin = s.MeasRateMin;
  PreTime = s.PreTime;
  Options = s.Options;
}

std::string TZUVSerial::getZUVCFGTime() const { return FormatDateTimeKind(0, CFG_TIME); }

std::string TZUVSerial::getMemoryCapacity() const {
  return getRecordActive() ? std::to_string(REC_CAP) + "%" : "100%";
}

}  // namespace zuv
