/*
 * Turns a card's raw 16-bit channel counts into physical values, names, units and display text,
 * and turns limit values back into counts. Nearly every result depends on shared state: ID_CLASS
 * and ID_VER feed the capability tests, these and the INT_CFG bits select the temperature and
 * extended-channel modes, and the modes select the formula. Identity, configuration, gains and
 * calibration points therefore have to be in place before a conversion is called. CalcChValue,
 * GetLimitValue, GetInvLimitValue, getChGain and getChOffset each hold their own copy of the
 * channel formulas, so a new sensor format has to be added to all of them. The rest fills in demo
 * data, writes the model as an ini file and registers the class.
 */
#include "sillek/model/uZUV610.h"

#include <fmt/format.h>

#include <atomic>
#include <cmath>

#include "core/ubConvert.h"
#include "core/ubFileUtils.h"
#include "platform/FileVersion.h"
#include "platform/IniFile.h"
#include "sillek/common/uTicks.h"
#include "sillek/model/uDemoValues.h"
#include "sillek/model/uModelIni.h"
#include "sillek/model/uValueText.h"

namespace sillek {

namespace {
// Major in the high byte, minor in the low byte, so plain integer comparison orders versions: V(3,
// 6) is 774, V(3, 240) is 1008 and V(4, 0) is 1024. This holds only while the minor number stays
// below 256.
constexpr std::uint16_t V(int major, int minor) { return static_cast<std::uint16_t>(major * 256 + minor); }
// One setting for the whole process, not per model: CheckedValue reads it on each range check.
std::atomic<bool> gCheckRange{true};

// A conversion that divides by a degenerate calibration or a zero gain
// gives an infinity or NaN; the callers turn it into their fault value.
bool Finite(double v) { return std::isfinite(v); }

// Sign-extends a 14-bit two's complement number after dropping the two bits above it: 0x1FFF gives
// 8191, 0x2000 gives -8192 and 0x3FFF gives -1. The dropped bits carry flags that callers test
// separately.
int From14Bit(int v) {
  v &= 0x3FFF;
  return (v & 0x2000) ? v - 0x4000 : v;
}
// The same for 13 bits, with the sign in bit 12: 0x1FFF gives -1. At the callers' 0.0625 per count
// the range -4096 to 4095 spans -256 to 255.9375.
int From13Bit(int v) {
  v &= 0x1FFF;
  return (v & 0x1000) ? v - 0x2000 : v;
}
}  // namespace

void SetCheckRange(bool on) { gCheckRange = on; }
bool GetCheckRange() { return gCheckRange; }

TZUV610::TZUV610() {
  Container.Init(0);
  // Each channel is its own device channel until extended channels are
  // placed.
  for (std::size_t i = 0; i < CH_DEVICE.size(); ++i) CH_DEVICE[i] = static_cast<std::uint8_t>(i);
}

// Both ends of each range are included and the gaps are refused: 3.14 passes, 3.15 and 2.1 do not.
// The factory in RegisterZUV610 relies on this test, so a version missing here gets no model from
// it.
bool TZUV610::AcceptsVersion(std::uint16_t v) {
  return (v >= V(1, 0) && v <= V(1, 8)) || v == V(2, 0) || (v >= V(3, 0) && v <= V(3, 14)) ||
         (v >= V(4, 0) && v <= V(4, 4)) || (v >= V(5, 0) && v <= V(5, 136));
}

// Only class 0x6601 is claimed, although GetName and the capability tests also handle 0x6603 and
// 0x6604.
bool TZUV610::IsKnownVersion(std::uint16_t ModulClass, std::uint16_t ModulVersion) {
  return ModulClass == 0x6601 && AcceptsVersion(ModulVersion);
}

std::string TZUV610::GetName() {
  switch (ID_CLASS) {
    case 0x6601: return "ZUV610B";
    case 0x6603: return "ZUV680A";
    case 0x6604: return "ZUV680B";
    default: return "?";
  }
}

// --- capability tests ---

bool TZUV610::IsZUV_1S() const { return Is610() ? ID_VER > V(1, 6) : Is680(); }
// The pattern of most tests here: a 610 is judged by its version, a 680 passes whatever its
// version is, and a model whose ID_CLASS is neither gets false.
bool TZUV610::LimitExists() const { return Is610() ? ID_VER >= V(1, 3) : Is680(); }
bool TZUV610::MarkerExists() const { return Is610() ? ID_VER > V(1, 0) : Is680(); }
// Two sources for one answer: from 4.2 a configuration bit decides, while 1.9 to 4.1 infer it from
// channel 9 being enabled.
bool TZUV610::RecInputExists() const {
  if (Is610()) return ID_VER >= V(4, 2) ? Has(cINT_REC_INP) : (ID_VER > V(1, 8) && CH_EN[9]);
  return Is680() && CH_EN[9];
}
// Depends on CH_EN as well as the version, so the answer can change when channels are switched.
bool TZUV610::FastADCExists() const { return Is610() ? ID_VER >= V(2, 0) && CH_EN[9] : Is680() && CH_EN[9]; }
bool TZUV610::T2Exists() const { return Is610() ? ID_VER >= V(2, 0) : Is680(); }
bool TZUV610::IsExtended() const { return Is610() ? ID_VER >= V(3, 6) : Is680(); }
// Looks at ID_VER_PC, unlike its neighbours, which look at ID_VER.
bool TZUV610::isExtendedName() const { return Is610() && ID_VER_PC >= V(5, 126); }
// Minor numbers from 240 up in the 3.x line are left out: 3.239 passes, 3.240 does not, 4.0 passes
// again.
bool TZUV610::MarkerOptionExists() const {
  if (Is610()) return ID_VER >= V(4, 0) || (ID_VER >= V(3, 6) && ID_VER < V(3, 240));
  return Is680();
}
bool TZUV610::POfsExists() const { return Is610() && ID_VER >= V(5, 26); }
// The tests run from the newest version down. 4.0 is matched exactly, so 4.1 falls through to
// cA4_MODE_NONE; in 3.10 to 3.239 channel 11 must be enabled unless the caller asks with
// bInternSetup.
TA4_MODE TZUV610::IsAnalog4(bool bInternSetup) const {
  if (Is680()) return cA4_MODE_4;
  if (!Is610()) return cA4_MODE_NONE;
  if (ID_VER >= V(4, 2)) return cA4_MODE_X;
  if (ID_VER == V(4, 0)) return cA4_MODE_4;
  if (ID_VER >= V(3, 10) && ID_VER < V(3, 240) && (bInternSetup || CH_EN[11])) return cA4_MODE_4;
  return cA4_MODE_NONE;
}
// The thresholds have to stay in descending order, because 5.0 also satisfies the test for 4.0. An
// unknown class gets the same answer as the oldest firmware.
TACC_MODE TZUV610::IsAcc() const {
  if (Is680()) return cACC_SMB380;
  if (!Is610()) return cACC_SMB365;
  if (ID_VER >= V(5, 0)) return cACC_ADXL345;
  if (ID_VER >= V(4, 0)) return cACC_SMB380;
  return cACC_SMB365;
}
bool TZUV610::Is2ChannelMasks() const { return Is610() && ID_VER >= V(4, 2); }
TAPRE_MODE TZUV610::IsAnalogPreTimeMode() const {
  if (Is680()) return cAPRE_8;
  return Is610() && ID_VER >= V(4, 2) ? cAPRE_16 : cAPRE_NONE;
}
// Two separate spans: 3.13 up to the end of 3.x, and 4.4 onward; 4.0 to 4.3 are excluded.
// IsLightSensor returns this same result, so a change here also alters the name of channel 9.
bool TZUV610::IsAccuCapacity() const {
  return Is610() && (ID_VER >= V(4, 4) || (ID_VER > V(3, 12) && ID_VER < V(4, 0)));
}
// The external reference bit counts only from 5.12; before that it is ignored and the reference is
// reported as fixed.
TAREF_MODE TZUV610::GetARefMode() const {
  if (Is610() && ID_VER >= V(5, 12)) return Has(cINT_EXTREF) ? cAREF_EXT : cAREF_INT;
  return cAREF_FIX;
}
bool TZUV610::IsCfg2() const { return Is610() && ID_VER >= V(5, 150); }
bool TZUV610::IsCfg3() const { return Is610() && ID_VER >= V(5, 100); }
// This test and those down to IsGlobalLimit look at ID_VER without asking for the class, so they
// answer for a 680 by the same version numbers.
bool TZUV610::isContainerExists() const { return ID_VER >= V(5, 101); }
bool TZUV610::isExtendedCalInfo() const { return ID_VER >= V(5, 128); }
bool TZUV610::existsExtendedPSensor() const { return ID_VER >= V(5, 120); }
bool TZUV610::ExtentedChannelModeExists() const { return ID_VER >= V(5, 0); }
// The comparison is strict, so 5.105 is the first version to pass; IsT4Hz likewise starts at 5.17.
bool TZUV610::AreLimitsForAllChannel() const { return ID_VER > V(5, 104); }
bool TZUV610::IsT4Hz() const { return ID_VER > V(5, 16) && Has(cINT_T_EXT1); }
bool TZUV610::IsSDCard() const { return ID_VER >= V(5, 24) && Has(cINT_SDCARD); }
bool TZUV610::IsFastPressure() const { return ID_VER >= V(5, 24); }
bool TZUV610::IsGlobalLimit() const { return ID_VER >= V(5, 68); }

// --- modes ---

TT_MODE TZUV610::GetTMode() const {
  // Below 5.14 the two mode bits are not looked at, even when set. cT_NONE and cT_STD are later
  // treated alike: both use the plain temperature formats of channel 7.
  if (!Is610() || ID_VER < V(5, 14)) return cT_NONE;
  const bool e0 = Has(cINT_T_EXT0), e1 = Has(cINT_T_EXT1);
  if (e0 && e1) return cT_THERMO4;
  if (e0) return cT_LIGHT;
  if (e1) return cT_THERMO1;
  return cT_STD;
}

// In the four-thermocouple mode cINT_THERMO4_EXT lowers the count: without it there are 4, with it
// 3 or 2 depending on cINT_THERMO4_T3.
int TZUV610::getThermoChannelCount() const {
  switch (GetTMode()) {
    case cT_THERMO1: return 1;
    case cT_THERMO4:
      if (!Has(cINT_THERMO4_EXT)) return 4;
      return Has(cINT_THERMO4_T3) ? 3 : 2;
    default: return 0;
  }
}

// Channels join in the order 7, 12, 11, 10, so two thermocouples occupy 7 and 12, not 7 and 10.
// Those not taken among 10 to 12 stay analog inputs.
bool TZUV610::isThermoChannel(std::uint32_t ch) const {
  const int n = getThermoChannelCount();
  return (ch == 7 && n >= 1) || (ch == 12 && n >= 2) || (ch == 11 && n >= 3) || (ch == 10 && n >= 4);
}

// Labels are numbered by ascending channel, not by joining order, so channel 12 is T2, T3 or T4
// depending on the count. It has to agree with isThermoChannel, or a thermocouple would lose its
// name.
std::string TZUV610::getThermoChannelName(std::uint32_t ch) const {
  switch (getThermoChannelCount()) {
    case 1: return ch == 7 ? "T1" : "";
    case 2: return ch == 7 ? "T1" : ch == 12 ? "T2" : "";
    case 3: return ch == 7 ? "T1" : ch == 11 ? "T2" : ch == 12 ? "T3" : "";
    case 4: return ch == 7 ? "T1" : ch == 10 ? "T2" : ch == 11 ? "T3" : ch == 12 ? "T4" : "";
    default: return "";
  }
}

// Bits 4 and 5 of INT_CH_EXT select the kind. With INT_CH_EXT at 0x16 they hold 1, which is
// cCHX_RH, and GetExtendedSensors then takes bits 1 to 3, giving 3.
TCHX_MODE TZUV610::GetExtentedChannelMode() const {
  if (ID_VER < V(5, 0) || !Has(cINT_CHX)) return cCHX_STD;
  switch ((INT_CH_EXT >> 4) & 3) {
    case 0: return cCHX_P;
    case 1: return cCHX_RH;
    case 2: return cCHX_T;
    default: return cCHX_STD;
  }
}

// The field's position depends on the mode: bits 1 to 3 for pressure and humidity, the low four
// bits for temperature.
int TZUV610::GetExtendedSensors() const {
  switch (GetExtentedChannelMode()) {
    case cCHX_P:
    case cCHX_RH: return (INT_CH_EXT >> 1) & 7;
    case cCHX_T: return INT_CH_EXT & 15;
    default: return 0;
  }
}

// Gives extended channels, numbered from 16, the sample slots of disabled channels, and returns
// how many found one, which can be fewer than asked. If 8 and 13 are the first disabled channels,
// a request for 2 maps 16 to 8 and 17 to 13. CH_EN must be final beforehand. A count outside 1 to
// 8 returns early and leaves the old map untouched.
int TZUV610::ExpandExtendedChannels(int int_ch) {
  if (int_ch <= 0 || int_ch > 8) return 0;
  for (std::size_t n = 0; n < CH_DEVICE.size(); ++n) CH_DEVICE[n] = static_cast<std::uint8_t>(n);
  int placed = 0;
  std::size_t j = 16;
  for (std::size_t k = 0; k <= 14 && placed < int_ch && j < 32; ++k) {
    // An enabled channel needs its slot for its own sample, so it is passed over.
    if (CH_EN[k]) continue;
    CH_EN[j] = true;
    // The two entries are swapped, so the map can be followed both ways; GetChValue uses the
    // direction from extended channel to slot.
    CH_DEVICE[j] = static_cast<std::uint8_t>(k);
    CH_DEVICE[k] = static_cast<std::uint8_t>(j);
    ++j;
    ++placed;
  }
  return placed;
}

// --- conversions ---

bool TZUV610::ConvertSMB(std::int16_t& ret, std::int16_t inp) {
  // The low 14 bits are the signed acceleration and bit 14 is returned as the high-range flag, so
  // 0x7FFF gives -1 with true. The caller needs the flag to choose the matching axis line.
  ret = static_cast<std::int16_t>(From14Bit(inp));
  return (static_cast<std::uint16_t>(inp) >> 14) & 1;
}

// Leaves quarter-degree counts in `ret`; callers divide by 4.
bool TZUV610::ConvertThermo(std::int16_t& ret, std::int16_t inp) const {
  // Set first so that both failure returns leave a defined value behind.
  ret = -8000;
  const auto u = static_cast<std::uint16_t>(inp);
  if (Has(cINT_MAX31855)) {
    // In this format bit 14 marks a reading without a value.
    if (u & 0x4000) return false;
    ret = static_cast<std::int16_t>(From14Bit(u));
    return true;
  }
  // The other format signals a missing reading by this one exact pattern, which has to be tested
  // before the mask strips its upper bits. What remains is 12 bits without a sign: 0x0190 is 400
  // counts, or 100.0 after the callers' division.
  if (u == 0x82FF) return false;
  ret = static_cast<std::int16_t>(u & 0x0FFF);
  return true;
}

// Run this once the points are loaded and before converting. Equal ACT values would make Line
// divide by zero, and equal SET values give a slope of 0, which the inverse functions divide by.
void TCardCalibration::CheckCalMode() {
  if (CAL_RH_SET_LO == CAL_RH_SET_HI || CAL_RH_ACT_LO == CAL_RH_ACT_HI) CAL_RH = false;
  // Channels 6 and 7 share one temperature line, so both switches go off together.
  if ((CAL_T || CAL_T_RH) && (CAL_T_SET_LO == CAL_T_SET_HI || CAL_T_ACT_LO == CAL_T_ACT_HI)) {
    CAL_T = false;
    CAL_T_RH = false;
  }
}

namespace {
// Slope and intercept of two points (measured ACT, reference SET).
bool Line(double actLo, double setLo, double actHi, double setHi, double& s, double& i) {
  // Points never filled in would give 0/0; they yield the identity line instead. The false result
  // tells getChOffset that there is no intercept to apply.
  if (actLo == 0 && setLo == 0 && actHi == 0 && setHi == 0) {
    s = 1;
    i = 0;
    return false;
  }
  // With ACT 10 for SET 12 and ACT 50 for SET 50 the slope is 38/40 = 0.95 and the intercept 12 -
  // 9.5 = 2.5, so 10 maps to 12 and 50 to 50.
  s = (setHi - setLo) / (actHi - actLo);
  i = setLo - s * actLo;
  return true;
}
}  // namespace

// Line's result can be ignored because it sets slope and intercept either way. The CAL_RH switch
// is not tested here; callers do that.
double TZUV610::CalRH(double v) const {
  double s, i;
  Line(CAL_RH_ACT_LO, CAL_RH_SET_LO, CAL_RH_ACT_HI, CAL_RH_SET_HI, s, i);
  return v * s + i;
}
double TZUV610::CalT(double v) const {
  double s, i;
  Line(CAL_T_ACT_LO, CAL_T_SET_LO, CAL_T_ACT_HI, CAL_T_SET_HI, s, i);
  return v * s + i;
}
// Solves the same line for the measured value. A slope of 0 gives an infinity or NaN, which
// GetInvLimitValue turns into 0.
double TZUV610::InvCalRH(double y) const {
  double s, i;
  Line(CAL_RH_ACT_LO, CAL_RH_SET_LO, CAL_RH_ACT_HI, CAL_RH_SET_HI, s, i);
  return (y - i) / s;
}
double TZUV610::InvCalT(double y) const {
  double s, i;
  Line(CAL_T_ACT_LO, CAL_T_SET_LO, CAL_T_ACT_HI, CAL_T_SET_HI, s, i);
  return (y - i) / s;
}

// Callers compare the result with 1, 0.1 and 0 by ==, which works because these exact literals are
// returned; a computed gain could miss those comparisons. The code is ignored when `extended` is
// false.
double TZUV610::PressureGain(bool extended, std::uint8_t code) const {
  if (extended) {
    switch (code) {
      case 1: case 3: case 33: return 1;
      case 0: case 2: case 4: case 32: case 34: case 35: case 36: return 0.1;
      default: return 0;
    }
  }
  return Has(cINT_MS_14BAR) ? 1 : 0.1;
}

// Hands out the user line (the _USR fields), not the internal one. Anything but 2 or 3 is treated
// as the Z axis, so callers pass only channels 2 to 4.
void TZUV610::AxisLine(std::uint32_t ch, bool highG, double& gain, double& ofs) const {
  if (ch == 2) {
    gain = highG ? X10G_GAIN_USR : X2G_GAIN_USR;
    ofs = highG ? X10G_OFS_USR : X2G_OFS_USR;
  } else if (ch == 3) {
    gain = highG ? Y10G_GAIN_USR : Y2G_GAIN_USR;
    ofs = highG ? Y10G_OFS_USR : Y2G_OFS_USR;
  } else {
    gain = highG ? Z10G_GAIN_USR : Z2G_GAIN_USR;
    ofs = highG ? Z10G_OFS_USR : Z2G_OFS_USR;
  }
}

// Decodes channel 7, whose format follows from the mode, then from INT_CFG, then from bits in the
// sample itself. `atOnce` tells the caller to use the result without calibration, which keeps the
// -8000 fault value from being shifted by the line.
double TZUV610::Temperature7(std::int16_t x, bool& atOnce) const {
  atOnce = false;
  std::int16_t t;
  switch (GetTMode()) {
    case cT_LIGHT: return x * 4.0;
    case cT_THERMO1:
    case cT_THERMO4:
      atOnce = true;
      return ConvertThermo(t, x) ? t / 4.0 : -8000.0;
    default: break;
  }
  if (Has(cINT_MAX31855)) {
    atOnce = true;
    return ConvertThermo(t, x) ? t / 4.0 : -8000.0;
  }
  const auto u = static_cast<std::uint16_t>(x);
  // Bit 14 marks a 13-bit sample in steps of 0.0625, so the sample decides here and not
  // cINT_T_DS620. It must be tested before bit 13.
  if (u & 0x4000) return From13Bit(u) * 0.0625;
  if (u & 0x2000) {
    atOnce = true;
    return std::nan("");  // the old format's "no value"
  }
  // Eleven bits spread over -10 to 60 degrees: 0 gives -10, 2047 gives 60 and 1023 about 24.98.
  return (u & 0x7FF) / 2047.0 * 70.0 - 10.0;
}

// Converts a sample as recorded, flag bits included. The caller passes the count, so only
// configuration is read from the model, not CH.
float TZUV610::CalcChValue(std::uint32_t chn, std::int16_t x) {
  double v;
  std::int16_t t;
  switch (chn) {
    case 0: {
      const double g = PressureGain(isExtendedPSensor(), EXT_PSENSOR.INT_PINT);
      // An extended sensor of a code this program does not know has no
      // value: a 0 would read as a real pressure.
      if (g == 0) return NoValue();
      // 10132 counts read as 1013.2 with tenths and as 10132 with whole counts.
      v = g == 1 ? x : x / 10.0;
      break;
    }
    case 1: v = x / 10.0; break;
    case 2: case 3: case 4: {
      std::int16_t r;
      // The range comes from the flag in the sample, not from SMB_CFG, so samples of both ranges
      // in one recording each get their own line.
      const bool highG = ConvertSMB(r, x);
      double gain, ofs;
      AxisLine(chn, highG, gain, ofs);
      v = r * gain + ofs;
      break;
    }
    case 5:
      v = x / 100.0;
      if (IsExtended() && CAL_RH) v = CalRH(v);
      // Must come before the clamp, which would turn an infinity from a bad calibration into a
      // believable 100 %.
      if (!Finite(v)) return NoValue();
      v = v < 0 ? 0 : v > 100 ? 100 : v;
      break;
    case 6:
      v = x / 100.0;
      if (IsExtended() && CAL_T_RH) v = CalT(v);
      break;
    case 7: {
      bool atOnce;
      v = Temperature7(x, atOnce);
      if (std::isnan(v)) return NoValue();
      if (!atOnce && IsExtended() && CAL_T) v = CalT(v);
      break;
    }
    case 9: v = x * static_cast<double>(A_GAIN_USR[0]) + A_OFS_USR[0]; break;
    case 10: case 11: case 12:
      // A thermocouple fault reads as -8000, not as NoValue, and no calibration is applied.
      if (isThermoChannel(chn)) return static_cast<float>(ConvertThermo(t, x) ? t / 4.0 : -8000.0);
      v = x * static_cast<double>(A_GAIN_USR[chn - 9]) + A_OFS_USR[chn - 9];
      break;
    // Full scale 4095 corresponds to 6 V, so 2730 counts give 4 V.
    case 14: v = x * 2.0 / 4095.0 * 3.0; break;
    default: {
      const TCHX_MODE mode = GetExtentedChannelMode();
      // Channels without a formula, such as 8 and 13, return the bare count.
      if (chn < 16 || chn > 23 || mode == cCHX_STD) {
        v = x;
      } else if (mode == cCHX_P) {
        // Sensors come in pairs: the even channel holds the pressure, the odd one after it the
        // temperature in tenths.
        if (chn % 2 == 0) {
          // Tenths for the sensor codes that count them; any other code,
          // or no extended sensor, gives the count as it is.
          v = isExtendedPSensor() && PressureGain(true, EXT_PSENSOR.INT_PEXT) == 0.1 ? x / 10.0 : x;
        } else {
          v = x / 10.0;
        }
      } else if (mode == cCHX_RH) {
        v = x / 100.0;
      } else if (chn <= 19) {
        if (Has(cINT_MAX31855))
          return static_cast<float>(ConvertThermo(t, x) ? t / 4.0 : -8000.0);
        v = From13Bit(static_cast<std::uint16_t>(x)) * 0.0625;
      } else {
        v = x;
      }
    }
  }
  return Finite(v) ? static_cast<float>(v) : NoValue();
}

// Channels up to 14 read their own slot; extended ones go through CH_DEVICE, so 16 reads CH[8] if
// it was placed there. The mask keeps the index inside the array. Channel 15, and higher ones
// outside an extended mode, give 0 and not NoValue.
float TZUV610::GetChValue(std::uint32_t chn) {
  if (chn <= 14) return CalcChValue(chn, CH[chn]);
  if (chn < 32 && GetExtentedChannelMode() != cCHX_STD) return CalcChValue(chn, CH[CH_DEVICE[chn] & 31]);
  return 0.0f;
}

// Together with getChOffset this describes a channel as count * gain + offset. It sees no sample,
// so it takes the acceleration range from SMB_CFG, and it cannot express flag bits, fault values
// or the humidity clamp.
float TZUV610::getChGain(std::uint32_t ch) {
  double g = 1;
  switch (ch) {
    case 0: g = isExtendedPSensor() ? PressureGain(true, EXT_PSENSOR.INT_PINT) : PressureGain(false, 0); break;
    case 1: g = 0.1; break;
    case 2: case 3: case 4: {
      double ofs;
      AxisLine(ch, HasSMB(cSMB_HIGH_G), g, ofs);
      break;
    }
    case 5: {
      double s = 1, i = 0;
      if (IsExtended() && CAL_RH) Line(CAL_RH_ACT_LO, CAL_RH_SET_LO, CAL_RH_ACT_HI, CAL_RH_SET_HI, s, i);
      // Calibration acts on the already scaled value, so the slopes multiply: 0.01 with a slope of
      // 0.95 gives 0.0095.
      g = 0.01 * s;
      break;
    }
    case 6: {
      double s = 1, i = 0;
      if (IsExtended() && CAL_T_RH) Line(CAL_T_ACT_LO, CAL_T_SET_LO, CAL_T_ACT_HI, CAL_T_SET_HI, s, i);
      g = 0.01 * s;
      break;
    }
    case 7: {
      const TT_MODE m = GetTMode();
      g = m == cT_LIGHT ? 4 : (m == cT_THERMO1 || m == cT_THERMO4) ? 0.25 : Has(cINT_T_DS620) ? 0.0625
                                                                                             : static_cast<double>(static_cast<float>(70.0 / 2047.0));
      double s = 1, i = 0;
      if (IsExtended() && CAL_T) Line(CAL_T_ACT_LO, CAL_T_SET_LO, CAL_T_ACT_HI, CAL_T_SET_HI, s, i);
      g *= s;
      break;
    }
    case 9: case 10: case 11: case 12: g = isThermoChannel(ch) ? 0.25 : A_GAIN_USR[ch - 9]; break;
    // The rounded value of 6/4095, matching the formula in CalcChValue.
    case 14: g = 0.0014652015; break;
    default: {
      const TCHX_MODE mode = GetExtentedChannelMode();
      if (mode == cCHX_STD) {
        g = 1;
      } else if (ch >= 16 && ch <= 23 && mode == cCHX_P) {
        g = ch % 2 == 0 ? (isExtendedPSensor() ? PressureGain(true, EXT_PSENSOR.INT_PEXT) : 1) : 0.1;
      } else if (ch >= 16 && ch <= 23 && mode == cCHX_RH) {
        g = 0.01;
      } else if (ch >= 16 && ch <= 19 && mode == cCHX_T) {
        g = 0.0625;
      } else {
        // Extended channels the mode does not use get 0, which GetInvLimitValue checks before
        // dividing.
        g = 0;
      }
    }
  }
  // A gain spoiled by a degenerate calibration falls back to 1.
  return Finite(g) ? static_cast<float>(g) : 1.0f;
}

float TZUV610::getChOffset(std::uint32_t ch) {
  double o = 0;
  switch (ch) {
    case 2: case 3: case 4: {
      double g;
      AxisLine(ch, HasSMB(cSMB_HIGH_G), g, o);
      break;
    }
    case 5: {
      double s, i;
      if (IsExtended() && CAL_RH && Line(CAL_RH_ACT_LO, CAL_RH_SET_LO, CAL_RH_ACT_HI, CAL_RH_SET_HI, s, i)) o = i;
      break;
    }
    case 6: {
      double s, i;
      if (IsExtended() && CAL_T_RH && Line(CAL_T_ACT_LO, CAL_T_SET_LO, CAL_T_ACT_HI, CAL_T_SET_HI, s, i)) o = i;
      break;
    }
    case 7: {
      const TT_MODE m = GetTMode();
      // Only the 11-bit format starts at -10 degrees.
      o = ((m == cT_NONE || m == cT_STD) && !Has(cINT_T_DS620)) ? -10 : 0;
      double s, i;
      // The base offset passes through the calibration too: with slope 0.95 and intercept 2.5, -10
      // becomes -9.5 + 2.5 = -7.
      if (IsExtended() && CAL_T && Line(CAL_T_ACT_LO, CAL_T_SET_LO, CAL_T_ACT_HI, CAL_T_SET_HI, s, i)) o = o * s + i;
      break;
    }
    case 9: case 10: case 11: case 12: o = isThermoChannel(ch) ? 0 : A_OFS_USR[ch - 9]; break;
    default: break;
  }
  return Finite(o) ? static_cast<float>(o) : 0.0f;
}

// A limit is a plain signed count without the flag bits of a sample, so the axes and channel 7 are
// scaled directly rather than through ConvertSMB and Temperature7. Channel 5 is not clamped to 0
// to 100 here, and the axis range comes from SMB_CFG.
float TZUV610::GetLimitValue(std::uint32_t ch, std::int16_t x) {
  double v;
  switch (ch) {
    case 2: case 3: case 4: {
      double gain, ofs;
      AxisLine(ch, HasSMB(cSMB_HIGH_G), gain, ofs);
      v = x * gain + ofs;
      break;
    }
    case 5:
      v = x / 100.0;
      if (IsExtended() && CAL_RH) v = CalRH(v);
      break;
    case 7: {
      const TT_MODE m = GetTMode();
      if (m == cT_LIGHT)
        v = x * 4.0;
      else if (m == cT_THERMO1 || m == cT_THERMO4 || Has(cINT_MAX31855))
        v = x / 4.0;
      else if (Has(cINT_T_DS620))
        v = x * 0.0625;
      else
        v = x / 2047.0 * 70.0 - 10.0;
      if (IsExtended() && CAL_T) v = CalT(v);
      break;
    }
    case 10: case 11: case 12:
      if (isThermoChannel(ch)) {
        v = x / 4.0;
        break;
      }
      return CalcChValue(ch, x);
    case 8: case 13: case 15: v = x; break;
    default: return CalcChValue(ch, x);
  }
  return Finite(v) ? static_cast<float>(v) : NoValue();
}

// Runs the formulas backwards: undo the calibration, undo the scale, round, clamp. Whatever cannot
// be inverted gives 0, the same result as a true count of 0.
std::int16_t TZUV610::GetInvLimitValue(std::uint32_t ch, float yf) {
  const double y = yf;
  double r;
  switch (ch) {
    case 0: {
      const double g = isExtendedPSensor() ? PressureGain(true, EXT_PSENSOR.INT_PINT) : PressureGain(false, 0);
      if (g == 0) return 0;
      r = y / g;
      break;
    }
    case 1: r = y * 10; break;
    case 2: case 3: case 4: {
      double gain, ofs;
      AxisLine(ch, HasSMB(cSMB_HIGH_G), gain, ofs);
      // A gain of 0, the initial value of these fields, gives a non-finite result that is caught
      // at the end.
      r = (y - ofs) / gain;
      break;
    }
    case 5: r = (IsExtended() && CAL_RH ? InvCalRH(y) : y) * 100; break;
    case 6: r = (IsExtended() && CAL_T_RH ? InvCalT(y) : y) * 100; break;
    case 7: {
      const TT_MODE m = GetTMode();
      if (m == cT_LIGHT) {
        r = y / 4;
      } else if (m == cT_THERMO1 || m == cT_THERMO4 || Has(cINT_MAX31855)) {
        r = y * 4;
      } else {
        // The calibration was applied last on the way up, so it has to come off first. Without
        // one, 25 degrees in the 11-bit format give 35 * 2047 / 70 = 1023.5, which rounds to the
        // even 1024.
        const double y2 = IsExtended() && CAL_T ? InvCalT(y) : y;
        r = Has(cINT_T_DS620) ? y2 / 0.0625 : (y2 + 10) * 2047 / 70;
      }
      break;
    }
    case 9: case 10: case 11: case 12:
      r = isThermoChannel(ch) ? y * 4 : (y - A_OFS_USR[ch - 9]) / static_cast<double>(A_GAIN_USR[ch - 9]);
      break;
    case 14: r = y * 4095 / 6; break;
    default: {
      const TCHX_MODE mode = GetExtentedChannelMode();
      if (ch >= 16 && ch <= 19 && mode == cCHX_T) {
        r = Has(cINT_MAX31855) ? y * 4 : y / 0.0625;
      } else if (ch >= 16 && ch <= 23 && mode != cCHX_STD) {
        const double g = getChGain(ch);
        if (g == 0) return 0;
        r = y / g;
      } else {
        return 0;
      }
    }
  }
  // Must precede the cast, since converting a NaN or an out-of-range double to int16_t is
  // undefined. The clamp to 32000 either way serves the same end.
  if (!Finite(r)) return 0;
  r = std::nearbyint(r);  // halves to even
  r = r < -32000 ? -32000 : r > 32000 ? 32000 : r;
  return static_cast<std::int16_t>(r);
}

// --- names, units, texts ---

std::string TZUV610::GetChName(std::uint32_t ch) {
  switch (ch) {
    case 0: return "p";
    case 1: return "T_p";
    case 2: return "ACC x";
    case 3: return "ACC y";
    case 4: return "ACC z";
    case 5: return "RH";
    case 6: return "T_RH";
    case 7: return GetTMode() == cT_LIGHT ? "L1" : GetTMode() == cT_THERMO4 ? "T1" : "T";
    case 8: return "Marker";
    case 9:
      // A light sensor takes precedence over the user's name for the channel.
      if (IsLightSensor() && Has(cINT_LIGHT)) return "L1";
      // Names entered by the user count only for a 610 from 4.2; otherwise channels 9 to 12 are A1
      // to A4.
      return Is610() && ID_VER >= V(4, 2) ? A_NAME_USR[0] : "A1";
    case 10: case 11: case 12:
      if (isThermoChannel(ch)) return getThermoChannelName(ch);
      return Is610() && ID_VER >= V(4, 2) ? A_NAME_USR[ch - 9] : "A" + std::to_string(ch - 8);
    case 13: return "FSC";
    case 14: return "BAT";
    default: break;
  }
  if (ch >= 16 && ch <= 23) {
    static const char* const kP[] = {"p2", "T_p2", "p3", "T_p3", "p4", "T_p4", "p5", "T_p5"};
    static const char* const kRH[] = {"RH2", "T_RH2", "RH3", "T_RH3", "RH4", "T_RH4", "RH5", "T_RH5"};
    switch (GetExtentedChannelMode()) {
      case cCHX_P: return kP[ch - 16];
      case cCHX_RH: return kRH[ch - 16];
      // Numbering starts at T2 for channel 16 and ends at T5 for 19; 20 to 23 have no name in this
      // mode.
      case cCHX_T: return ch <= 19 ? "T" + std::to_string(ch - 14) : "";
      default: return "";
    }
  }
  return "";
}

std::string TZUV610::GetChUnit(std::uint32_t ch) {
  // These two codes change only the unit text; PressureGain gives them the same 0.1 step as the
  // codes shown in mbar.
  const auto bar = [](std::uint8_t code) { return code == 34 || code == 36; };
  switch (ch) {
    case 0: return isExtendedPSensor() && bar(EXT_PSENSOR.INT_PINT) ? "bar" : "mbar";
    case 1: case 6: return DegreeUnit();
    case 2: case 3: case 4: return "G";
    case 5: return "%";
    case 7: return GetTMode() == cT_LIGHT ? "lux" : DegreeUnit();
    case 9: return A_UNIT_USR[0];
    case 10: case 11: case 12: return isThermoChannel(ch) ? DegreeUnit() : A_UNIT_USR[ch - 9];
    case 14: return "V";
    default: break;
  }
  if (ch >= 16 && ch <= 23) {
    switch (GetExtentedChannelMode()) {
      case cCHX_P:
        if (ch % 2) return DegreeUnit();
        return isExtendedPSensor() && bar(EXT_PSENSOR.INT_PEXT) ? "bar" : "mbar";
      case cCHX_RH: return ch % 2 ? DegreeUnit() : "%";
      case cCHX_T: return ch <= 19 ? DegreeUnit() : "";
      default: return "";
    }
  }
  return "";
}

std::string TZUV610::GetValueStr(std::uint32_t ch, float value) {
  // Decimals follow the sensor's resolution: none for whole counts, one for tenths. An unknown
  // extended code gives an empty text, matching CalcChValue, which has no value for channel 0
  // then.
  const auto pressure = [&](bool ext, std::uint8_t code, int plainDecimals) -> std::string {
    if (!ext) return FixedValueText(value, plainDecimals);
    const double g = PressureGain(true, code);
    if (g == 1) return FixedValueText(value, 0);
    if (g == 0.1) return FixedValueText(value, 1);
    return "";
  };
  switch (ch) {
    case 0: return pressure(isExtendedPSensor(), EXT_PSENSOR.INT_PINT, Has(cINT_MS_14BAR) ? 0 : 1);
    case 1: case 5: case 6: return FixedValueText(value, 1);
    case 2: case 3: case 4: return FixedValueText(value, 3);
    case 7: {
      const TT_MODE m = GetTMode();
      return FixedValueText(value, m == cT_LIGHT ? 0 : (m == cT_THERMO1 || m == cT_THERMO4) ? 2 : 1);
    }
    case 8: return FixedValueText(value, 0);
    case 9: case 10: case 11: case 12:
      if (isThermoChannel(ch)) return FixedValueText(value, 2);
      // Codes 1 to 5 stand for 0 to 4 decimals; any other code gives scientific notation, such as
      // 1.500E+03 for 1500.
      switch (A_FMT[ch - 9]) {
        case 1: return FixedValueText(value, 0);
        case 2: return FixedValueText(value, 1);
        case 3: return FixedValueText(value, 2);
        case 4: return FixedValueText(value, 3);
        case 5: return FixedValueText(value, 4);
        default: {
          std::string s = fmt::format("{:.3E}", static_cast<double>(value));
          // This fmt format writes a point whatever the settings say, so the configured separator
          // is put in by hand.
          if (zuv::FormatSettings.DecimalSeparator != '.')
            for (char& c : s)
              if (c == '.') c = zuv::FormatSettings.DecimalSeparator;
          return s;
        }
      }
    case 14: return FixedValueText(value, 2);
    default: break;
  }
  if (ch >= 16 && ch <= 23) {
    switch (GetExtentedChannelMode()) {
      case cCHX_P:
        if (ch % 2) return FixedValueText(value, 1);
        return pressure(isExtendedPSensor(), EXT_PSENSOR.INT_PEXT, 0);
      case cCHX_RH: return FixedValueText(value, 1);
      case cCHX_T:
        if (ch <= 19) return FixedValueText(value, 1);
        break;
      default: break;
    }
  }
  return GeneralValueText(value);
}

// CheckedValue answers for NaN and for checks switched off, so only the bounds are listed here,
// both ends included. Channels 9 to 12 have no fixed bounds because their scale is set by the
// user.
bool TZUV610::IsValidValue(std::uint32_t ch, float value) {
  return CheckedValue(value, [&](const auto& in) {
    switch (ch) {
      case 0: return isExtendedPSensor() || in(0, 30000);
      case 1: return in(-40, 125);
      case 2: case 3: case 4: return in(-20, 20);
      case 5: return in(-5, 105);
      case 6: return in(-40, 123.8);
      case 7: {
        const TT_MODE m = GetTMode();
        // The light and thermocouple modes have no bounds; the narrower pair below fits the -10 to
        // 60 degrees of the 11-bit format with some margin.
        if (m != cT_NONE && m != cT_STD) return true;
        return Has(cINT_T_DS620) ? in(-55, 125) : in(-15, 60);
      }
      case 14: return in(0, 10);
      default: return true;
    }
  });
}

void TZUV610::SetLimit(std::uint32_t ch, std::uint8_t AL, std::uint8_t RL, float Limit1, float Limit2) {
  SetLimitEntry(LIMITS, ch, AL, RL, Limit1, Limit2);
}

void TZUV610::ClearLimits() { ClearLimitEntries(LIMITS); }

// Sets up a 610 of version 3.6, the first for which IsExtended holds, so the demo calibration can
// take effect in the conversions.
void TZUV610::FillDemoMode() {
  demo::FillIdentityAndRecord(*this, 0x6601, V(3, 6));
  MARKER_CFG = MARKER_OPT = 0;
  TASK.fill(0);
  TMR.fill(0);
  FASTADC = 0;
  CH_MASK = 0xFFFF;
  for (int i = 0; i < 15; ++i) {
    CH[static_cast<std::size_t>(i)] = demo::kRaw[i];
    CH_EN[static_cast<std::size_t>(i)] = i <= 10 || i == 14;
  }
  // Assigns the whole word, so all other elements are cleared, including those that would select
  // another temperature format.
  INT_CFG = 1u << cINT_MS_TC;
  SMB_CFG = 0;
  SMB_CAL_STEP = 0;
  demo::FillAcceleration2G(*this);
  X10G_OFS_INT = X10G_OFS_USR = -0.676177978515625f;
  X10G_GAIN_INT = X10G_GAIN_USR = 0.019047260284423828f;
  Y10G_OFS_INT = Y10G_OFS_USR = -0.5999908447265625f;
  Y10G_GAIN_INT = Y10G_GAIN_USR = 0.019999980926513672f;
  Z10G_OFS_INT = Z10G_OFS_USR = -0.43924713134765625f;
  Z10G_GAIN_INT = Z10G_GAIN_USR = 0.018691539764404297f;
  demo::FillUserInputs(*this);
  demo::FillCalibration(*this);
  LIMITS_MODE = 0;
  for (std::size_t i = 0; i < 15; ++i) LIMITS[i] = {};
}

// --- the model as an ini file ---

void TZUV610::SaveToFile() { SaveToFile(zuv::ChangeFileExtension(zuv::OwnProgramFile(), ".ini"), nullptr); }

// Everything is collected in memory and reaches the disk only in the final Save, whose result is
// returned. Keys belong to the section opened last, so the order of the Section calls and the
// writes after them must be kept.
bool TZUV610::SaveToFile(const std::string& fileName, std::string* error) const {
  zuv::platform::IniDocument doc;
  TIniWriter w(doc);
  WriteIniIdent(w, *this);
  WriteIniRecordState(w, *this);
  w.Section("C");
  w.Int("MARKER_CFG", MARKER_CFG);
  w.Int("MARKER_OPT", MARKER_OPT);
  w.Section("D");
  for (std::size_t i = 0; i < TASK.size(); ++i) w.Int("TASK" + std::to_string(i), TASK[i]);
  for (std::size_t i = 0; i < TMR.size(); ++i) w.Int("TMR" + std::to_string(i), TMR[i]);
  w.Section("E");
  w.Int("FASTADC", FASTADC);
  w.Section("F");
  w.Int("CH_MASK", CH_MASK);
  // All 32 slots are written, extended and unused ones included.
  for (std::size_t n = 0; n < CH.size(); ++n) {
    const std::string k = std::to_string(n);
    w.Int("CH" + k, CH[n]);
    w.Bool("CH_EN" + k, CH_EN[n]);
    w.Bool("CH_ONL" + k, CH_ONL[n]);
  }
  w.Section("G");
  w.Int("MARKER_OPT", MARKER_OPT);
  w.Section("H");
  // Elements 0 to 4 only; higher ones, such as the thermocouple and extended-channel bits, are not
  // in the file.
  w.Int("INT_CFG", INT_CFG & 0x1Fu);  // the elements the file has always held
  w.Section("I");
  // Keeps the three flags of TSMB_CFG.
  w.Int("SMB_CFG", SMB_CFG & 0x07u);
  w.Int("SMB_CAL_STEP", SMB_CAL_STEP);
  const std::pair<const char*, float> acc[] = {
      {"X2G_OFS_INT", X2G_OFS_INT},     {"X2G_GAIN_INT", X2G_GAIN_INT},   {"Y2G_OFS_INT", Y2G_OFS_INT},
      {"Y2G_GAIN_INT", Y2G_GAIN_INT},   {"Z2G_OFS_INT", Z2G_OFS_INT},     {"Z2G_GAIN_INT", Z2G_GAIN_INT},
      {"X10G_OFS_INT", X10G_OFS_INT},   {"X10G_GAIN_INT", X10G_GAIN_INT}, {"Y10G_OFS_INT", Y10G_OFS_INT},
      {"Y10G_GAIN_INT", Y10G_GAIN_INT}, {"Z10G_OFS_INT", Z10G_OFS_INT},   {"Z10G_GAIN_INT", Z10G_GAIN_INT},
      {"X2G_OFS_USR", X2G_OFS_USR},     {"X2G_GAIN_USR", X2G_GAIN_USR},   {"Y2G_OFS_USR", Y2G_OFS_USR},
      {"Y2G_GAIN_USR", Y2G_GAIN_USR},   {"Z2G_OFS_USR", Z2G_OFS_USR},     {"Z2G_GAIN_USR", Z2G_GAIN_USR},
      {"X10G_OFS_USR", X10G_OFS_USR},   {"X10G_GAIN_USR", X10G_GAIN_USR}, {"Y10G_OFS_USR", Y10G_OFS_USR},
      {"Y10G_GAIN_USR", Y10G_GAIN_USR}, {"Z10G_OFS_USR", Z10G_OFS_USR},   {"Z10G_GAIN_USR", Z10G_GAIN_USR},
  };
  for (const auto& [key, v] : acc) w.Float(key, v);
  WriteIniUserInputs(w, *this);
  WriteIniCalibration(w, *this);
  w.Section("L");
  w.Int("LIMITS_MODE", LIMITS_MODE);
  WriteIniLimits(w, LIMITS);
  // The mode makes the file writable for its owner and readable for everyone else.
  return doc.Save(fileName, error, 0644);
}

void RegisterZUV610() {
  // The factory gets the version and returns null for one that AcceptsVersion refuses, so no model
  // is built for it.
  RegisterZuvClass(TZuvClass::ZUV610, [](std::uint16_t pc) -> std::unique_ptr<TZUV> {
    return TZUV610::AcceptsVersion(pc) ? std::make_unique<TZUV610>() : nullptr;
  });
}

}  // namespace sillek
