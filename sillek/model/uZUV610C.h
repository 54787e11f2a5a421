// The card reader's model of a ZUV610 logger from version 6.00 on. Its
// channels come as a list from the recording's first cluster: id, name,
// unit, gain and offset per channel, and a limit that the pages supply.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/ubZUV.h"
#include "sillek/model/uZUV.h"

namespace sillek {

using zuv::TSetZuvChannelMask;
using zuv::TZuvChannelCal;
using zuv::TZuvChannelInfo;

struct TZuvChannelLimit {
  std::uint8_t rec_condition = 0;
  std::uint8_t alarm_condition = 0;
  bool global_trigger_enabled = false;
  std::uint8_t ble_condition = 0;
  double limit_L1 = 0, limit_L2 = 0;
  bool bReaderRead = false;  // a page supplied the limit
  bool Enabled() const { return false; }
};

// The quantity views, calibration and record settings a channel of the
// serial loggers carries; the list models' channels hold the same block.
struct TZuvChannelSettings {
  TZuvChannelInfo Info, DeviceInfo, BaseInfo, DispInfo;
  TZuvChannelCal Cal;
  bool bCalAllowed = false;
  std::uint8_t Cfg = 0;
  TSetZuvChannelMask RecMask;
  std::uint16_t RecRateL = 0, RecRateH = 0;
};

// What every channel copy takes: the flags, the task and the channel's info.
template <class Channel>
void CopyChannelState(Channel& d, const Channel& s) {
  d.Enabled = s.Enabled;
  d.Math = s.Math;
  d.RecActive = s.RecActive;
  d.TaskNo = s.TaskNo;
  d.Info = s.Info;
}
// The conditions and the two levels of a limit.
void CopyLimitLevels(TZuvChannelLimit& d, const TZuvChannelLimit& s);
// The identity, name, configuration words, intervals and options of a task.
template <class Task>
void CopyTaskSettings(Task& d, const Task& s) {
  d.ID = s.ID;
  d.Name = s.Name;
  d.task_config = s.task_config;
  d.reg_config = s.reg_config;
  d.MeasRate = s.MeasRate;
  d.MeasRateMin = s.MeasRateMin;
  d.PreTime = s.PreTime;
  d.Options = s.Options;
}
// Option bit 0 of a task that offers the fast peak.
template <class Task>
void SetFastPeakOption(Task& t, bool active) {
  if (!t.isFastPeakAvailable()) return;
  t.Options = active ? (t.Options | 1u) : (t.Options & ~1u);
}

class TZuvChannel : public TZuvChannelSettings {
 public:
  TZuvChannel() : Limit(std::make_unique<TZuvChannelLimit>()) {}
  virtual ~TZuvChannel() = default;

  bool Enabled = false, Calibrated = false, Math = false, RecActive = false;
  std::int32_t TaskNo = 0, ChNo = 0;
  float fRTMValue = 0;
  std::unique_ptr<TZuvChannelLimit> Limit;

  virtual std::string GetName() const { return Info.sName; }
  virtual std::string GetUnit() const { return Info.sUnit; }
  virtual std::uint8_t GetFmt() const { return Info.nDispFmt; }
  virtual float GetValue() const;
  virtual bool GetValue(float& value, std::string& text) const;
  virtual float CalcValue(std::int16_t x) const;
  // CalcValue for n raw values; a channel that changes CalcValue changes
  // this with it.
  virtual void CalcValues(const std::int16_t* x, float* y, std::size_t n) const;
  virtual std::string GetValueStr(float x) const;
  virtual std::string GetValueStr() const { return GetValueStr(GetValue()); }
  virtual std::unique_ptr<TZuvChannel> CreateCopy() const;
  virtual void CopyFrom(const TZuvChannel& source);

  // Relative humidity (ids 5 and 12) is held within 0 to 100; false when
  // the value had to be held.
  bool CheckInRange(float& value) const;
};

class TZuvChannelList {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  TZuvChannel* GetItem(int i) const {
    return i >= 0 && i < Count() ? FItems[static_cast<std::size_t>(i)].get() : nullptr;
  }
  TZuvChannel* Add(std::unique_ptr<TZuvChannel> c) {
    FItems.push_back(std::move(c));
    return FItems.back().get();
  }
  void Clear() { FItems.clear(); }
  void CopyFrom(const TZuvChannelList& source);

 private:
  std::vector<std::unique_ptr<TZuvChannel>> FItems;
};

class TZuvTask {
 public:
  virtual ~TZuvTask() = default;
  std::uint16_t ID = 0;
  std::string Name;
  std::uint16_t task_config = 0, reg_config = 0;
  std::uint32_t MeasRate = 0, MeasRateMin = 0, PreTime = 0, Options = 0;

  int Count() const { return static_cast<int>(FChannels.size()); }
  std::int32_t GetChannel(int i) const { return FChannels.at(static_cast<std::size_t>(i)); }
  void AddChannel(std::int32_t channel) { FChannels.push_back(channel); }
  virtual std::unique_ptr<TZuvTask> CreateCopy() const;
  virtual void CopyFrom(const TZuvTask& source);
  bool isFastPeakAvailable() const { return (reg_config >> 8) & 1; }
  bool isFastPeakActive() const { return isFastPeakAvailable() && (Options & 1); }
  void setFastPeak(bool active);
  bool isHidden() const { return task_config & 1; }

 private:
  std::vector<std::int32_t> FChannels;
};

class TZuvTaskList {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  TZuvTask* GetItem(int i) const {
    return i >= 0 && i < Count() ? FItems[static_cast<std::size_t>(i)].get() : nullptr;
  }
  TZuvTask* Add(std::unique_ptr<TZuvTask> t) {
    FItems.push_back(std::move(t));
    return FItems.back().get();
  }
  void Clear() { FItems.clear(); }
  void CopyFrom(const TZuvTaskList& source);
  int FindTaskID(std::uint16_t id) const;

 private:
  std::vector<std::unique_ptr<TZuvTask>> FItems;
};

class TZUV610C : public TZUV {
 public:
  std::uint16_t APP_ID = 0, STATE = 0;
  bool VALID_DIFFTIME = false;
  std::int32_t DIFFTIME = 0;
  double REC_STARTTIME = 0, REC_STOPTIME = 0;
  std::uint8_t REC_STARTMODE = 0, REC_STOPMODE = 0, REC_CTRL = 0;
  std::uint16_t REC_OPTIONS = 0, REC_PAGE = 0, REC_POS = 0, START_PAGE = 0, STOP_PAGE = 0;
  std::uint8_t REC_CAP = 0, REC_START_RESULT = 0;
  TZuvChannelList Channels;
  TZuvTaskList Tasks;
  std::uint8_t ViewTimeOff = 0, ViewTimeLogo = 0;
  std::uint16_t ViewCfg = 0;
  std::string ZUVNAME;
  double CFG_TIME = 0;
  std::uint16_t INT_CFG = 0, INT_CFG1 = 0, INT_CFG2 = 0, ACCU_CAPACITY = 0;
  bool bReadChannelInfo = false, bReadChannelLimit = false, bReadMTaskInfo = false;
  std::uint16_t LIMIT_CFG = 0;
  std::uint8_t SDCARD = 0, SDCARD_CTRL = 0;
  std::uint16_t SDCARD_CLASS = 0, SDCARD_VERSION = 0, SDCARD_LOGGER_CLASS = 0;
  std::uint32_t SDCARD_LOGGER_SN = 0;
  std::uint8_t SDCARD_STATE = 0;
  std::string ORDER_CODE, ORDER_ANUMBER;

  std::uint16_t getChID(std::uint32_t ch) override;
  std::string GetChName(std::uint32_t ch) override;
  std::string GetChUnit(std::uint32_t ch) override;
  float CalcChValue(std::uint32_t chn, std::int16_t x) override;
  void CalcChValues(std::uint32_t chn, const std::int16_t* x, float* y, std::size_t n) override;
  bool IsValidValue(std::uint32_t ch, float value) override;
  std::string GetValueStr(std::uint32_t ch, float value) override;
  std::string GetName() override { return "ZUV610C"; }
  bool IsKnownVersion(std::uint16_t ModulClass, std::uint16_t ModulVersion) override;
  bool hasUTC() override { return true; }
  // The channel's line raw x gain + offset, as CalcChValue uses it.
  float getChGain(std::uint32_t ch) override;
  float getChOffset(std::uint32_t ch) override;
  virtual void CopyFrom(const TZUV610C& Source);
  virtual std::unique_ptr<TZUV610C> CreateCopy() const;
  virtual bool hasExternalControl() const { return (INT_CFG >> 5) & 1; }

  bool hasSDCard() const { return (INT_CFG >> 12) & 1; }
  bool hasNewMemorySections() const { return ID_VER > 0x0604; }
  static std::string getChNameFromID(std::uint16_t id);
  static std::string getChUnitFromID(std::uint16_t id);
  bool isRecActive(int task) const;
  void setRecActive(int task, bool active);
  static bool AcceptsVersion(std::uint16_t version) { return version >= 0x0600 && version <= 0x0606; }
};

// Registers the ZUV610C with the model-class finder.
void RegisterZUV610C();

}  // namespace sillek
