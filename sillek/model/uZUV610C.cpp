/*
 * Serves a logger whose channels and tasks are lists filled at run time, so names, units and
 * conversions are looked up by list position. A raw 16-bit sample goes from the model to its
 * channel, which applies gain and offset and holds ids 5 and 12 in range; past the end of the list
 * the raw value is used as it is. Tasks refer to channels by list index, so the two lists belong
 * together. Copying rebuilds both lists with new objects.
 */
#include "sillek/model/uZUV610C.h"

#include "core/ubConvert.h"
#include "sillek/common/uTicks.h"
#include "sillek/model/uValueText.h"

namespace sillek {

// --- channel ---

bool TZuvChannel::CheckInRange(float& value) const {
  // NaN fails both comparisons below, so it passes through unchanged and counts as in range.
  if (Info.chID != 5 && Info.chID != 12) return true;
  if (value < 0) {
    value = 0;
    return false;
  }
  if (value > 100) {
    value = 100;
    return false;
  }
  return true;
}

float TZuvChannel::GetValue() const {
  float v = fRTMValue;
  CheckInRange(v);
  return v;
}

bool TZuvChannel::GetValue(float& value, std::string& text) const {
  value = GetValue();
  text = zuv::FormatDecimals(Info.nDispFmt, value);
  return true;
}

float TZuvChannel::CalcValue(std::int16_t x) const {
  // The sum is formed in double and narrowed once, exactly as in CalcValues, so single and block
  // results agree. With gain 0.5 and offset 0, raw 43 gives 21.5; for id 5, raw 250 gives 125 and
  // is held at 100.
  float v = static_cast<float>(static_cast<double>(x) * static_cast<double>(Info.dGain) + static_cast<double>(Info.dOfs));
  CheckInRange(v);
  return v;
}

// The line is read once for the block.
void TZuvChannel::CalcValues(const std::int16_t* x, float* y, std::size_t n) const {
  const double gain = Info.dGain, ofs = Info.dOfs;
  for (std::size_t i = 0; i < n; ++i) {
    float v = static_cast<float>(static_cast<double>(x[i]) * gain + ofs);
    CheckInRange(v);
    y[i] = v;
  }
}

std::string TZuvChannel::GetValueStr(float x) const { return zuv::FormatDecimals(Info.nDispFmt, x); }

std::unique_ptr<TZuvChannel> TZuvChannel::CreateCopy() const {
  return MakeCopy(*this);
}

// The destination keeps its own ble_condition and bReaderRead.
void CopyLimitLevels(TZuvChannelLimit& d, const TZuvChannelLimit& s) {
  d.rec_condition = s.rec_condition;
  d.alarm_condition = s.alarm_condition;
  d.global_trigger_enabled = s.global_trigger_enabled;
  d.limit_L1 = s.limit_L1;
  d.limit_L2 = s.limit_L2;
}

void TZuvChannel::CopyFrom(const TZuvChannel& s) {
  CopyChannelState(*this, s);
  // Both Limit pointers are dereferenced unchecked, which relies on the constructor's allocation
  // staying in place. The levels go into the destination's own object, so the two channels never
  // share a limit.
  CopyLimitLevels(*Limit, *s.Limit);
}

void TZuvChannelList::CopyFrom(const TZuvChannelList& source) {
  // The source must be another list, because Clear runs before it is read. Pointers obtained
  // earlier from GetItem dangle afterwards.
  Clear();
  for (int i = 0; i < source.Count(); ++i) Add(source.GetItem(i)->CreateCopy());
}

// --- tasks ---

std::unique_ptr<TZuvTask> TZuvTask::CreateCopy() const {
  return MakeCopy(*this);
}

void TZuvTask::CopyFrom(const TZuvTask& s) {
  CopyTaskSettings(*this, s);
  // The entries are indexes into the model's channel list, so they keep their meaning only beside
  // a list in the same order.
  FChannels = s.FChannels;
}

void TZuvTask::setFastPeak(bool active) { SetFastPeakOption(*this, active); }

void TZuvTaskList::CopyFrom(const TZuvTaskList& source) {
  Clear();
  for (int i = 0; i < source.Count(); ++i) Add(source.GetItem(i)->CreateCopy());
}

int TZuvTaskList::FindTaskID(std::uint16_t id) const {
  // With duplicate ids the first task wins.
  for (int i = 0; i < Count(); ++i)
    if (GetItem(i)->ID == id) return i;
  return -1;
}

// --- model ---

std::string TZUV610C::getChNameFromID(std::uint16_t id) {
  switch (id) {
    case 1: case 6: case 9: case 11: case 13: case 15: case 16: return "T";
    case 2: return "Ax";
    case 17: return "Ay";
    case 18: return "Az";
    case 3: return "BAT";
    case 4: return "AIN";
    case 5: case 12: return "RH";
    case 7: return "L";
    case 8: case 10: return "P";
    case 14: return "Marker";
    default: return "";
  }
}

std::string TZUV610C::getChUnitFromID(std::uint16_t id) {
  switch (id) {
    // The literal is split because C is a hex digit and would otherwise be read as part of the
    // \xB0 escape. Ids 4, 14 and 15 have a name but no unit.
    case 1: case 6: case 9: case 11: case 13: case 16: return "\xC2\xB0" "C";
    case 2: case 17: case 18: return "g";
    case 3: return "V";
    case 5: case 12: return "%rH";
    case 7: return "lux";
    case 8: case 10: return "mbar";
    default: return "";
  }
}

std::uint16_t TZUV610C::getChID(std::uint32_t ch) {
  // Comparing as unsigned before the cast keeps a huge ch from turning into a negative index.
  if (ch < static_cast<std::uint32_t>(Channels.Count())) return Channels.GetItem(static_cast<int>(ch))->Info.chID;
  return TZUV::getChID(ch);
}

std::string TZUV610C::GetChName(std::uint32_t ch) {
  if (ch < static_cast<std::uint32_t>(Channels.Count())) return Channels.GetItem(static_cast<int>(ch))->GetName();
  return std::to_string(ch) + "?";
}

std::string TZUV610C::GetChUnit(std::uint32_t ch) {
  if (ch < static_cast<std::uint32_t>(Channels.Count())) return Channels.GetItem(static_cast<int>(ch))->GetUnit();
  return std::to_string(ch) + "?";
}

float TZUV610C::CalcChValue(std::uint32_t chn, std::int16_t x) {
  if (chn < static_cast<std::uint32_t>(Channels.Count())) return Channels.GetItem(static_cast<int>(chn))->CalcValue(x);
  return static_cast<float>(x);
}

void TZUV610C::CalcChValues(std::uint32_t chn, const std::int16_t* x, float* y, std::size_t n) {
  if (chn < static_cast<std::uint32_t>(Channels.Count())) {
    Channels.GetItem(static_cast<int>(chn))->CalcValues(x, y, n);
    return;
  }
  for (std::size_t i = 0; i < n; ++i) y[i] = static_cast<float>(x[i]);
}

// For ids 5 and 12 the gain and offset don't show the clamp, so a value worked out from them can
// lie outside 0 to 100 where CalcChValue does not.
float TZUV610C::getChGain(std::uint32_t ch) {
  if (ch < static_cast<std::uint32_t>(Channels.Count())) return Channels.GetItem(static_cast<int>(ch))->Info.dGain;
  return 1.0f;
}

float TZUV610C::getChOffset(std::uint32_t ch) {
  if (ch < static_cast<std::uint32_t>(Channels.Count())) return Channels.GetItem(static_cast<int>(ch))->Info.dOfs;
  return 0.0f;
}

bool TZUV610C::IsValidValue(std::uint32_t, float value) { return !IsNaNValue(value); }

std::string TZUV610C::GetValueStr(std::uint32_t, float value) { return GeneralValueText(value); }

bool TZUV610C::IsKnownVersion(std::uint16_t ModulClass, std::uint16_t ModulVersion) {
  return ModulClass == 0x6601 && AcceptsVersion(ModulVersion);
}

void TZUV610C::CopyFrom(const TZUV610C& s) {
  CopyIdentity(s);
  APP_ID = s.APP_ID;
  ViewTimeOff = s.ViewTimeOff;
  ViewTimeLogo = s.ViewTimeLogo;
  Channels.CopyFrom(s.Channels);
  Tasks.CopyFrom(s.Tasks);
  ZUVNAME = s.ZUVNAME;
  CFG_TIME = s.CFG_TIME;
  bReadChannelInfo = s.bReadChannelInfo;
  bReadChannelLimit = s.bReadChannelLimit;
  bReadMTaskInfo = s.bReadMTaskInfo;
  LIMIT_CFG = s.LIMIT_CFG;
  SDCARD = s.SDCARD;
  SDCARD_CTRL = s.SDCARD_CTRL;
  SDCARD_CLASS = s.SDCARD_CLASS;
  SDCARD_VERSION = s.SDCARD_VERSION;
  SDCARD_LOGGER_CLASS = s.SDCARD_LOGGER_CLASS;
  SDCARD_LOGGER_SN = s.SDCARD_LOGGER_SN;
  SDCARD_STATE = s.SDCARD_STATE;
  SN_NEW = s.SN_NEW;
}

std::unique_ptr<TZUV610C> TZUV610C::CreateCopy() const {
  return MakeCopy(*this);
}

bool TZUV610C::isRecActive(int task) const {
  const TZuvTask* t = Tasks.GetItem(task);
  if (!t) return false;
  // The second bound limits how many task entries are visited, not the index they hold; an index
  // outside the channel list yields null and is skipped.
  for (int i = 0; i < t->Count() && i < Channels.Count(); ++i) {
    const TZuvChannel* c = Channels.GetItem(t->GetChannel(i));
    if (c && c->RecActive) return true;
  }
  return false;
}

void TZUV610C::setRecActive(int task, bool active) {
  const TZuvTask* t = Tasks.GetItem(task);
  if (!t) return;
  // The flag belongs to the channel, so a channel listed in two tasks is switched for both.
  for (int i = 0; i < t->Count() && i < Channels.Count(); ++i)
    if (TZuvChannel* c = Channels.GetItem(t->GetChannel(i))) c->RecActive = active;
}

void RegisterZUV610C() {
  RegisterZuvClass(TZuvClass::ZUV610C, [](std::uint16_t pc) -> std::unique_ptr<TZUV> {
    if (!TZUV610C::AcceptsVersion(pc)) return nullptr;
    return std::make_unique<TZUV610C>();
  });
}

}  // namespace sillek
