// Model rules both serial families share: the settings model base, the
// battery and memory prediction, a task's data rate and supply current, and
// the record flags of a task's channels.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/ubConvert.h"
#include "core/ubMemInfo.h"
#include "core/ubZUV.h"
#include "drivers/serial/uSerialLimits.h"

namespace zuv {

// typePrediction 0: battery life, 1: memory duration, in hours (ErrorCode 1);
// any other kind: 0 with ErrorCode -3.
double SerialPredictionTime(const TZUV& model, int typePrediction, int& ErrorCode);
// Bytes per second the recording channels of a task write.
double SerialTaskBytesPerSecond(const TMTaskZUV& task, const TZUV& model);
// True when a channel of the task records.
bool SerialTaskRecords(const TMTaskZUV& task, const TZUV& model);
// The supply current of a task's sensor (µA).
double SerialTaskCurrent_uA(const TMTaskZUV& task, std::uint16_t reg_config, bool fastPeakActive, const TZUV& model);
bool SerialIsRecActive(const TZUV& model, int task);
void SerialSetRecActive(TZUV& model, int task, bool active);

// The channel both serial families hold: its record settings and the three
// views of its quantity (device, base, display).
class TChannelSerial : public TChannelZUV {
 public:
  std::uint8_t Cfg = 0;
  std::uint16_t RecRateL = 0;
  std::uint16_t RecRateH = 0;
  TZuvChannelInfo DeviceInfo;
  TZuvChannelInfo BaseInfo;
  TZuvChannelInfo DispInfo;

  std::string GetUnit() const override { return Info.sUnit; }

 protected:
  // The fields above, from a channel of the same family.
  void copySerialFields(const TChannelSerial& s);
};

// The task both serial families hold: its configuration words, intervals in
// the family's clock unit, and the fast-peak option.
class TMTaskSerial : public TMTaskZUV {
 public:
  std::uint16_t task_config = 0;
  std::uint16_t reg_config = 0;
  std::uint32_t MeasRate = 0;
  std::uint32_t MeasRateMin = 0;
  std::uint32_t PreTime = 0;
  std::uint32_t Options = 0;  // bit 0 fast peak

  double calculateCurrent_uA(const TZUV& model) const override;
  double calculateBytesPerSeconds(const TZUV& model) const override;
  bool isHidden() const override { return (task_config & 1u) != 0; }

  bool isFastPeakAvailable() const { return (reg_config & 0x100u) != 0; }
  bool isFastPeakActive() const { return isFastPeakAvailable() && (Options & 1u) != 0; }
  void setFastPeak(bool active);
  const std::vector<int>& Channels() const { return FChannels; }

 protected:
  // The fields above, from a task of the same family.
  void copySerialFields(const TMTaskSerial& s);
};

// The settings model both serial families build on: the limits per
// channel, the logger state and clock words, the record state, and what
// these answer.
class TZUVSerial : public TZUV {
 public:
  using TZUV::TZUV;

  TLimitList& Limits() { return FLimits; }
  const TLimitList& Limits() const { return FLimits; }

  std::uint16_t STATE = 0;
  std::uint16_t ACCU_CAPACITY = 0;
  std::int32_t DIFFTIME = 0;
  bool VALID_DIFFTIME = false;
  TDateTime CFG_TIME = 0;
  std::uint8_t REC_CTRL = 0;  // bit 1 recording, bit 0 armed
  std::uint16_t REC_PAGE = 0;
  TDateTime REC_STARTTIME = 0;
  TDateTime REC_STOPTIME = 0;
  std::uint8_t REC_STARTMODE = 0;
  std::uint8_t REC_STOPMODE = 0;
  std::uint8_t REC_OPT = 0;
  std::uint8_t REC_CAP = 0;

  bool getRecordActive() const override { return (REC_CTRL & 3u) != 0; }
  std::string getZUVCFGTime() const override;
  TMemInfoRef getREF_MemInfo() const override { return TMemInfoRef::of<TMemInfo2>(); }
  std::string getMemoryCapacity() const override;

 protected:
  TLimitList FLimits;
};

}  // namespace zuv
