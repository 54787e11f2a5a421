/*
 * Implements three generations of one logger family, where the generation number passed to the
 * constructor decides the accepted versions, the size of the external channel table and the
 * meaning of some channels. Channels below 16 are fixed by number; from 16 on, setExtSensSN fills
 * the table and Ext guards access to it. CalcChValue, getChGain and GetValueStr repeat the same
 * channel ranges, so a changed range has to change in each. The last part translates task bytes
 * and timer words of generation 2 into small rate numbers and back.
 */
#include "sillek/model/uZUV64.h"

#include <cmath>

#include "sillek/common/uTicks.h"
#include "sillek/model/uValueText.h"

namespace sillek {

TZUV64Base::TZUV64Base(int generation) : FGeneration(generation) {
  // With 24 entries the external channels run from 16 to 39, with 40 entries from 16 to 55.
  CHANNEL_EXT.resize(generation == 0 ? 0 : generation == 1 ? 24 : 40);
}

bool TZUV64Base::AcceptsVersion(int generation, std::uint16_t v) {
  switch (generation) {
    case 0: return v >= 0x0100 && v <= 0x0106;
    case 1: return v == 0x0200;
    default: return v >= 0x0300 && v <= 0x0304;
  }
}

bool TZUV64Base::IsKnownVersion(std::uint16_t ModulClass, std::uint16_t ModulVersion) {
  return ModulClass == 0x661D && AcceptsVersion(FGeneration, ModulVersion);
}

const TZuvExtChannel* TZUV64Base::Ext(std::uint32_t ch) const {
  // The first test must come first: ch - 16 is unsigned and would wrap for smaller channels.
  if (ch < 16 || ch - 16 >= CHANNEL_EXT.size()) return nullptr;
  return &CHANNEL_EXT[ch - 16];
}

std::string TZUV64Base::GetChName(std::uint32_t ch) {
  static const char* const kNames[] = {"ACC x", "ACC y", "ACC z", "Angle", "RH1",   "T_RH1", "RH2", "T_RH2",
                                       "RH3",   "T_RH3", "RH4",   "T_RH4", "?",     "FSC",   "BAT", "?"};
  if (ch == 13 && FGeneration == 2) return "D-Bus-2";
  if (ch < 16) return kNames[ch];
  if (const auto* e = Ext(ch)) {
    static const char* const kKinds[] = {"?", "RH", "T_RH", "T", "P", "T_P"};
    if (e->kind == 0 || e->kind > 5) return "?";
    return kKinds[e->kind] + std::to_string(e->sn);
  }
  return "?";
}

std::string TZUV64Base::GetChUnit(std::uint32_t ch) {
  if (ch <= 2) return "g";
  if (ch == 3) return "\xC2\xB0";
  if (ch >= 4 && ch <= 11) return (ch % 2 == 0) ? "%" : "\xC2\xB0" "C";
  if (ch == 13) return "";
  if (ch == 14) return "V";
  if (const auto* e = Ext(ch)) {
    switch (e->kind) {
      case 1: return "%";
      case 2: case 3: case 5: return "\xC2\xB0" "C";
      case 4: return "mbar";
      default: return "";
    }
  }
  return "?";
}

// Channel 4 with raw 2150 gives 21.5, and channel 14 with raw 4095 gives 6. An external slot is
// converted even before a sensor is assigned. In generation 2, channels 40 to 47 hold whole units,
// while the other external channels hold hundredths.
float TZUV64Base::CalcChValue(std::uint32_t chn, std::int16_t x) {
  double v;
  if (chn <= 2)
    v = x * 0.0039;
  else if (chn == 3)
    v = x * 0.1;
  else if (chn >= 4 && chn <= 11)
    v = x / 100.0;
  else if (chn == 14)
    v = x * 2.0 / 4095.0 * 3.0;
  else if (Ext(chn))
    v = (FGeneration == 2 && chn >= 40 && chn <= 47) ? x : x / 100.0;
  else
    v = x;
  return static_cast<float>(v);
}

float TZUV64Base::getChGain(std::uint32_t ch) {
  double g;
  if (ch <= 2)
    g = 0.0039;
  else if (ch == 3)
    g = 0.1;
  else if (ch >= 4 && ch <= 11)
    g = 0.01;
  else if (ch == 14)
    g = 6.0 / 4095.0;
  else if (Ext(ch))
    g = (FGeneration == 2 && ch >= 40 && ch <= 47) ? 1.0 : 0.01;
  else
    g = 1.0;
  return static_cast<float>(g);
}

float TZUV64Base::GetChValue(std::uint32_t chn) {
  // CH has 15 entries, so this bound also guards the index. Channel 15 has neither an entry nor an
  // external slot and yields 0.
  if (chn <= 14) return CalcChValue(chn, CH[chn]);
  if (const auto* e = Ext(chn)) return CalcChValue(chn, e->value);
  return 0.0f;
}

bool TZUV64Base::IsValidValue(std::uint32_t, float value) { return !IsNaNValue(value); }

std::string TZUV64Base::GetValueStr(std::uint32_t ch, float value) {
  if (ch <= 2) return FixedValueText(value, 3);
  if (ch >= 3 && ch <= 11) return FixedValueText(value, 1);
  if (ch == 14) return FixedValueText(value, 2);
  if (Ext(ch)) return FixedValueText(value, (FGeneration == 2 && ch >= 40 && ch <= 47) ? 0 : 2);
  return GeneralValueText(value);
}

void TZUV64Base::SetLimit(std::uint32_t ch, std::uint8_t AL, std::uint8_t RL, float Limit1, float Limit2) {
  SetLimitEntry(LIMITS, ch, AL, RL, Limit1, Limit2);
}

void TZUV64Base::ClearLimits() { ClearLimitEntries(LIMITS); }

void TZUV64Base::setExtSensSN(std::uint32_t ch, std::uint16_t sn) {
  if (FGeneration == 0) return;
  // A combined sensor fills two slots eight apart. For ch 18 and sn 1234, channel 18 becomes kind
  // 1 and channel 26 kind 2, named RH1234 and T_RH1234. Numbers 24 to 31 are therefore ignored
  // when passed in directly.
  auto set = [&](std::uint32_t c, std::uint8_t kind) {
    if (c >= 16 && c - 16 < CHANNEL_EXT.size()) {
      CHANNEL_EXT[c - 16].kind = kind;
      CHANNEL_EXT[c - 16].sn = sn;
    }
  };
  if (ch >= 16 && ch <= 23) {
    set(ch, 1);
    set(ch + 8, 2);
  } else if (ch >= 32 && ch <= 39) {
    set(ch, 3);
  } else if (FGeneration == 2 && ch >= 40 && ch <= 47) {
    set(ch, 4);
    set(ch + 8, 5);
  }
}

bool TZUV64Base::isValidExtChannel(std::uint32_t ch) const {
  const auto* e = Ext(ch);
  // Kinds 4 and 5, the pressure pair, count only in generation 2.
  return e && e->kind >= 1 && e->kind <= (FGeneration == 2 ? 5 : 3);
}

bool TZUV64Base::MarkerOptionExists() const {
  if (ID_CLASS != 0x661D) return false;
  // Versions 0x03F0 to 0x03FF are left out on purpose of the range test: 0x03EF passes, 0x03F0
  // fails, 0x0400 passes again.
  return ID_VER >= 0x0400 || (ID_VER >= 0x0306 && ID_VER < 0x03F0);
}

bool TZUV64Base::IsSDCard() const {
  const bool has = (INT_CFG & kINT_SDCARD) != 0;
  return FGeneration == 0 ? has && ID_VER >= 0x0518 : has;
}

// --- ZUV64C task bytes and timers ---

void TZUV64c::getMainTimerRate(int idx, std::uint8_t& h, std::uint8_t& m, std::uint8_t& s) const {
  // The main timers count 512 steps per second, so 46080 reads back as 0:01:30. An idx other than
  // 1 means timer 0.
  const std::uint32_t seconds = (idx == 1 ? TMR[1] : TMR[0]) / 512;
  s = static_cast<std::uint8_t>(seconds % 60);
  m = static_cast<std::uint8_t>((seconds / 60) % 60);
  h = static_cast<std::uint8_t>(seconds / 3600);
  if (h == 0 && m == 0 && s == 0) s = 1;
}

void TZUV64c::setMainTimerRate(int idx, std::uint8_t h, std::uint8_t m, std::uint8_t s) {
  // A zero interval is raised to one second, matching what getMainTimerRate reports.
  if (h == 0 && m == 0 && s == 0) s = 1;
  (idx == 1 ? TMR[1] : TMR[0]) = (h * 3600u + m * 60u + s) * 512u;
}

// The setter leaves CH_EN alone, so a rate just set still reads as 0 while channel 0 is disabled.
int TZUV64c::getMTaskAcc() const { return CH_EN[0] && TASK[1] == 3 && TMR[2] == 10 ? 1 : 0; }
void TZUV64c::setMTaskAcc(int rate) {
  TASK[1] = 0;
  if (rate == 1) {
    TASK[1] = 3;
    TMR[2] = 10;
  }
}

int TZUV64c::getMTaskRH() const {
  if (!(CH_EN[4] || CH_EN[6] || CH_EN[8] || CH_EN[10])) return 0;
  return TASK[2] == 1 || TASK[2] == 2 ? TASK[2] : 0;
}
void TZUV64c::setMTaskRH(int rate) {
  TASK[2] = 0;
  if (rate == 1 || rate == 2) TASK[2] = static_cast<std::uint8_t>(rate);
}

int TZUV64c::getMTaskAngle() const {
  if (!CH_EN[3]) return 0;
  return TASK[3] == 1 || TASK[3] == 2 ? TASK[3] : 0;
}
void TZUV64c::setMTaskAngle(int rate) { TASK[3] = rate == 1 || rate == 2 ? static_cast<std::uint8_t>(rate) : 0; }

int TZUV64c::getMTaskDBus() const { return TASK[8] == 1 || TASK[8] == 2 ? TASK[8] : 0; }
void TZUV64c::setMTaskDBus(int rate) { TASK[8] = rate == 1 || rate == 2 ? static_cast<std::uint8_t>(rate) : 0; }

int TZUV64c::getMTaskP() const {
  if (TASK[9] != 5) return 0;
  switch (TMR[4]) {
    case 51: return 1;
    case 26: return 2;
    case 17: return 3;
    case 13: return 4;
    case 10: return 5;
    default: return 0;
  }
}

void TZUV64c::setMTaskP(int rate) {
  // The order must match the switch in getMTaskP: rate 3 stores 17, which reads back as 3. Other
  // rates clear the task byte and leave the timer as it was.
  static const std::uint32_t kTimers[] = {51, 26, 17, 13, 10};
  TASK[9] = 0;
  if (rate >= 1 && rate <= 5) {
    TASK[9] = 5;
    TMR[4] = kTimers[rate - 1];
  }
}

void TZUV64c::setMTaskLED(int idx) {
  TASK[15] = 0;
  // This takes the main interval as it stands now, so a later setMainTimerRate is not followed
  // until the next call.
  TMR[7] = TMR[0];
  if (idx == 1) TASK[15] = 8;
}

void TZUV64c::setMTaskBat() {
  TASK[4] = 0;
  if (CH_EN[14]) {
    TASK[4] = 4;
    // The battery interval follows the main timer but never drops below 153600 steps, which is 300
    // seconds. A main interval of 60 seconds gives 300, one of 600 seconds stays 600.
    TMR[3] = TMR[0] < 153600 ? 153600 : TMR[0];
  }
}

// The three version ranges do not overlap, so a version word fits at most one of these classes.
void RegisterZUV64() {
  RegisterZuvClass(TZuvClass::ZUV64, [](std::uint16_t pc) -> std::unique_ptr<TZUV> {
    return TZUV64Base::AcceptsVersion(0, pc) ? std::make_unique<TZUV64>() : nullptr;
  });
  RegisterZuvClass(TZuvClass::ZUV64B, [](std::uint16_t pc) -> std::unique_ptr<TZUV> {
    return TZUV64Base::AcceptsVersion(1, pc) ? std::make_unique<TZUV64b>() : nullptr;
  });
  RegisterZuvClass(TZuvClass::ZUV64C, [](std::uint16_t pc) -> std::unique_ptr<TZUV> {
    return TZUV64Base::AcceptsVersion(2, pc) ? std::make_unique<TZUV64c>() : nullptr;
  });
}

}  // namespace sillek
