/*
 * Converts raw 16-bit samples to physical values and back with the calibration held in the object:
 * two-point lines for humidity and temperature, gain and offset for axes and inputs, and a
 * pressure factor chosen by sensor type. The sample, limit, inverse and gain methods draw on the
 * same line helpers but scale separately, so a changed scale must be carried through each of them.
 * Feature flags and the recording mode alter names, decimals and limit kinds. The remaining
 * methods set input modes, fill demonstration values and save the configuration.
 */
#include "sillek/model/uZUV710.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "core/ubConvert.h"
#include "core/ubFileUtils.h"
#include "platform/FileVersion.h"
#include "sillek/common/uTicks.h"
#include "sillek/model/uDemoValues.h"
#include "sillek/model/uCalcLine.h"
#include "sillek/model/uModelIni.h"
#include "sillek/model/uValueText.h"

namespace sillek {

namespace {

using calc::Div;
using calc::FitsSingle;
using calc::kNaN;
using calc::Lin;
using calc::Line;
using calc::S13;
using calc::S14;
using calc::ValueOrNone;

bool IsAxis(std::uint32_t ch) { return ch >= 2 && ch <= 4; }
// The input arrays are indexed with ch - 9, so a channel has to be known to lie in this range
// before they are touched.
bool IsInput(std::uint32_t ch) { return ch >= 9 && ch <= 12; }

}  // namespace

bool TZUV710::AcceptsClass(std::uint16_t classCode, std::uint16_t v) {
  if (classCode != 0x6606 && classCode != 0x6607) return false;
  // The minor numbers are compared in decimal: 0x0158 is major 1, minor 88 and is accepted, while
  // 0x0159 is refused. For major 2 the last accepted word is 0x0224.
  const unsigned major = v >> 8, minor = v & 0xFF;
  return (major == 0 && minor <= 1) || (major == 1 && minor <= 88) || (major == 2 && minor <= 36);
}

bool TZUV710::IsKnownVersion(std::uint16_t ModulClass, std::uint16_t ModulVersion) {
  return AcceptsClass(ModulClass, ModulVersion);
}

std::string TZUV710::GetName() {
  switch (ID_CLASS) {
    case 0x6606: return "ZUV710";
    case 0x6607: return "ZUV700";
    default: return "?";
  }
}

bool TZUV710::isRecTimerActive() const {
  // Zero and 0xFFFF both count as unset, and each half is tested by itself, so a timer with one
  // unset half is inactive.
  const auto set = [](std::uint16_t w) { return w != 0 && w != 0xFFFF; };
  return hasRecTimer() && set(RECTIMER_L) && set(RECTIMER_H);
}

// ---- calibration lines

void TZUV710::RhLine(double& m, double& c) const {
  // Starting from the identity line lets callers apply m and c without asking whether a
  // calibration exists.
  m = 1;
  c = 0;
  if (CAL_RH) Line(CAL_RH_ACT_LO, CAL_RH_SET_LO, CAL_RH_ACT_HI, CAL_RH_SET_HI, m, c);
}

// Channels 6 and 7 share one set of calibration points; the caller passes the flag that says
// whether they apply to its channel.
void TZUV710::TLine(bool applied, double& m, double& c) const {
  m = 1;
  c = 0;
  if (applied) Line(CAL_T_ACT_LO, CAL_T_SET_LO, CAL_T_ACT_HI, CAL_T_SET_HI, m, c);
}

void TZUV710::AxisLine(std::uint32_t ch, double& gain, double& ofs) const {
  switch (ch) {
    case 2: gain = X2G_GAIN_USR, ofs = X2G_OFS_USR; break;
    case 3: gain = Y2G_GAIN_USR, ofs = Y2G_OFS_USR; break;
    // Anything but 2 or 3 gets the z line, so callers must have narrowed ch to the axes first.
    default: gain = Z2G_GAIN_USR, ofs = Z2G_OFS_USR; break;
  }
}

// Returns the value of one raw step and sets the decimals for display. An unknown sensor code
// gives factor 0 and decimals -1, which GetValueStr turns into an empty text and GetInvLimitValue
// into a raw 0.
double TZUV710::PressureFactor(int& decimals) const {
  if (!isExtendedPSensor()) {
    decimals = Has(cINT_MS_14BAR) ? 0 : 1;
    return Has(cINT_MS_14BAR) ? 1 : 0.1;
  }
  switch (EXT_PSENSOR.INT_PINT) {
    case 1: case 3: case 33: decimals = 0; return 1;
    case 0: case 2: case 4: case 32: case 34: case 35: decimals = 1; return 0.1;
    default: decimals = -1; return 0;
  }
}

// ---- conversions

float TZUV710::CalcChValue(std::uint32_t chn, std::int16_t x) {
  double m, c;
  switch (chn) {
    case 0: {
      int d;
      // The helper returns the literal 0.1, which is why the exact comparison below works.
      const double f = PressureFactor(d);
      // Tenths: an extended sensor's value is x * 0.1, the built-in
      // sensor's x / 10 (the two differ in the last bit for some x).
      if (f == 0.1) return ValueOrNone(isExtendedPSensor() ? x * 0.1 : x / 10.0);
      return ValueOrNone(x * f);
    }
    case 1: return ValueOrNone(x / 10.0);
    case 2: case 3: case 4: {
      double gain, ofs;
      AxisLine(chn, gain, ofs);
      return ValueOrNone(Lin(S14(x), gain, ofs));
    }
    // The raw value is scaled to the unit first and calibrated after that, so c is in percent.
    // Uncalibrated, raw 4550 gives 45.5.
    case 5: RhLine(m, c); return ValueOrNone(m * (x / 100.0) + c);
    case 6: TLine(CAL_T_RH, m, c); return ValueOrNone(m * (x / 100.0) + c);
    case 7: TLine(CAL_T, m, c); return ValueOrNone(m * (S13(x) * 0.0625) + c);
    case 8: return static_cast<float>(x * 4.0);
    case 9: case 10: case 11: case 12:
      return ValueOrNone(Lin(x, A_GAIN_USR[chn - 9], A_OFS_USR[chn - 9]));
    case 17: return ValueOrNone(x * 2.0 / 4095.0 * 3.0);
    default: return static_cast<float>(x);
  }
}

// The axes and the inputs are on a calibration line: the line is looked up
// once for the block.
void TZUV710::CalcChValues(std::uint32_t chn, const std::int16_t* x, float* y, std::size_t n) {
  if (IsAxis(chn)) {
    double gain, ofs;
    AxisLine(chn, gain, ofs);
    for (std::size_t i = 0; i < n; ++i) y[i] = ValueOrNone(Lin(S14(x[i]), gain, ofs));
  } else if (IsInput(chn)) {
    const double gain = A_GAIN_USR[chn - 9], ofs = A_OFS_USR[chn - 9];
    for (std::size_t i = 0; i < n; ++i) y[i] = ValueOrNone(Lin(x[i], gain, ofs));
  } else {
    // The qualified call bypasses virtual dispatch, so a derived class that overrides CalcChValue
    // has to override this method as well.
    for (std::size_t i = 0; i < n; ++i) y[i] = TZUV710::CalcChValue(chn, x[i]);
  }
}

std::size_t TZUV710::FindGAPValue(std::uint32_t ch, const std::int16_t* x, std::size_t n) {
  // Returning n means no gap was found. On other channels 0x7FF0 is an ordinary reading, the same
  // rule as in IsGAPValue.
  if (!IsAxis(ch) && !IsInput(ch)) return n;
  for (std::size_t i = 0; i < n; ++i)
    if (x[i] == 0x7FF0) return i;
  return n;
}

// Limits are not read quite like samples: the axes and channel 7 use the whole raw word, without
// the S14 or S13 step of CalcChValue. Uncalibrated, raw 400 on channel 7 gives 25.
float TZUV710::GetLimitValue(std::uint32_t ch, std::int16_t x) {
  double m, c;
  switch (ch) {
    case 0: {
      int d;
      const double f = PressureFactor(d);
      return ValueOrNone(f == 0.1 ? x / 10.0 : x * f);
    }
    case 2: case 3: case 4: {
      double gain, ofs;
      AxisLine(ch, gain, ofs);
      return ValueOrNone(Lin(x, gain, ofs));
    }
    case 7: TLine(CAL_T, m, c); return ValueOrNone(m * (x * 0.0625) + c);
    default: return CalcChValue(ch, x);
  }
}

std::int16_t TZUV710::GetInvLimitValue(std::uint32_t ch, float yf) {
  // NaN and infinity have no raw counterpart and become 0 before any arithmetic.
  if (!std::isfinite(yf)) return 0;
  const double y = yf;
  double r, m, c;
  switch (ch) {
    case 0: {
      int d;
      const double f = PressureFactor(d);
      // An unknown pressure sensor has no scale to invert.
      if (f == 0) return 0;
      // Multiplying by 10 avoids dividing by the inexact 0.1; 1013.2 becomes about 10132 before
      // the final conversion.
      r = f == 1 ? y : y * 10;
      break;
    }
    case 1: r = y * 10; break;
    case 2: case 3: case 4: {
      double gain, ofs;
      AxisLine(ch, gain, ofs);
      // A non-finite offset is turned into NaN here and left for RawLimit to resolve, as for the
      // inputs below.
      r = std::isfinite(ofs) ? Div(y - ofs, gain) : kNaN;
      break;
    }
    // The steps of CalcChValue are undone in reverse: offset, slope, then the scale of 100.
    case 5: RhLine(m, c); r = Div(y - c, m) * 100; break;
    case 6: TLine(CAL_T_RH, m, c); r = Div(y - c, m) * 100; break;
    case 7: TLine(CAL_T, m, c); r = Div(y - c, m) / 0.0625; break;
    case 8: r = y / 4; break;
    case 9: case 10: case 11: case 12:
      r = std::isfinite(A_OFS_USR[ch - 9]) ? Div(y - A_OFS_USR[ch - 9], A_GAIN_USR[ch - 9]) : kNaN;
      break;
    case 17: r = y * 4095 / 6; break;
    default: return 0;
  }
  return calc::RawLimit(r);
}

float TZUV710::getChGain(std::uint32_t ch) {
  double g = 1, m, c;
  switch (ch) {
    case 0: {
      int d;
      g = PressureFactor(d);
      break;
    }
    case 1: g = 0.1; break;
    case 2: case 3: case 4: {
      double ofs;
      AxisLine(ch, g, ofs);
      break;
    }
    case 5: RhLine(m, c); g = 0.01 * m; break;
    case 6: TLine(CAL_T_RH, m, c); g = 0.01 * m; break;
    case 7: TLine(CAL_T, m, c); g = 0.0625 * m; break;
    case 8: g = 4; break;
    case 9: case 10: case 11: case 12: g = A_GAIN_USR[ch - 9]; break;
    // This is 6 / 4095 rounded, the factor CalcChValue applies to channel 17.
    case 17: g = 0.0014652015; break;
    default: break;
  }
  // A gain that FitsSingle rejects is reported as 1, and such an offset as 0 in getChOffset.
  return FitsSingle(g) ? static_cast<float>(g) : 1.0f;
}

float TZUV710::getChOffset(std::uint32_t ch) {
  double o = 0, m;
  switch (ch) {
    case 2: case 3: case 4: {
      double g;
      AxisLine(ch, g, o);
      break;
    }
    // The offset is added after scaling, so it is already in the channel's unit and needs no
    // factor.
    case 5: RhLine(m, o); break;
    case 6: TLine(CAL_T_RH, m, o); break;
    case 7: TLine(CAL_T, m, o); break;
    case 9: case 10: case 11: case 12: o = A_OFS_USR[ch - 9]; break;
    default: break;
  }
  return FitsSingle(o) ? static_cast<float>(o) : 0.0f;
}

// A channel past the table is converted from raw 0, so its result is the offset of its line, if it
// has one.
float TZUV710::GetChValue(std::uint32_t chn) { return CalcChValue(chn, chn < kChannels ? CH[chn] : 0); }

bool TZUV710::GetChValue(std::uint32_t chn, float& value, std::string& text) {
  // The raw word 32002 marks a sample taken in shock mode.
  return ChValueText(chn, chn < kChannels && CH[chn] == 32002, IsAxis(chn), value, text);
}

bool TZUV710::IsGAPValue(std::uint32_t ch, std::int16_t value) {
  return value == 0x7FF0 && (IsAxis(ch) || IsInput(ch));
}

// ---- names, units, texts

std::string TZUV710::GetChName(std::uint32_t ch) {
  static const char* const kFixed[] = {"p",     "T(p)", "ACC x", "ACC y",  "ACC z", "RH",       "T(RH)", "T",
                                       "L",     "",     "",      "",       "",      "FSC",      "",      "",
                                       "Marker", "BAT", "zuv time", "link", "pretrigger", "page time", "block dt"};
  // The light flag is tested first and so overrides a user name for channel 9.
  if (ch == 9 && Has(cINT_LIGHT)) return "L1";
  if (IsInput(ch)) {
    const std::string& n = A_NAME_USR[ch - 9];
    // Without a user name, channels 9 to 12 become A1 to A4.
    return n.empty() ? "A" + std::to_string(ch - 8) : n;
  }
  return ch < std::size(kFixed) ? kFixed[ch] : "";
}

std::string TZUV710::GetChUnit(std::uint32_t ch) {
  switch (ch) {
    case 0: return isExtendedPSensor() && EXT_PSENSOR.INT_PINT == 34 ? "bar" : "mbar";
    case 1: case 6: case 7: return DegreeUnit();
    case 2: case 3: case 4: return "G";
    case 5: return "%";
    case 8: return "lux";
    case 9: case 10: case 11: case 12: return A_UNIT_USR[ch - 9];
    case 17: return "V";
    default: return "";
  }
}

std::string TZUV710::GetValueStr(std::uint32_t ch, float value) {
  switch (ch) {
    case 0: {
      int d;
      PressureFactor(d);
      return d < 0 ? std::string() : FixedValueText(value, d);
    }
    case 1: case 5: case 6: case 7: return FixedValueText(value, 1);
    case 2: case 3: case 4: return FixedValueText(value, Has(cINT_200G) ? 1 : 3);
    case 8: case 16: return FixedValueText(value, 0);
    case 9: case 10: case 11: case 12: return FormatCodeValueText(A_FMT[ch - 9], value);
    case 17: return FixedValueText(value, 2);
    default: return GeneralValueText(value);
  }
}

bool TZUV710::IsValidValue(std::uint32_t ch, float value) {
  return CheckedValue(value, [&](const auto& in) {
    switch (ch) {
      // The fixed range holds for the built-in sensor only; an extended one has no range here.
      case 0: return isExtendedPSensor() || in(0, 30000);
      case 1: return in(-40, 125);
      case 2: case 3: case 4: return Has(cINT_200G) ? in(-20, 20) : in(-250, 250);
      case 5: return in(0, 100);
      case 6: return in(-40, 123.8);
      case 7: return in(-55, 125);
      case 17: return in(0, 10);
      default: return true;
    }
  });
}

// ---- limits and modes

void TZUV710::SetLimit(std::uint32_t ch, std::uint8_t AL, std::uint8_t RL, float Limit1, float Limit2) {
  SetLimitEntry(LIMITS, ch, AL, RL, Limit1, Limit2);
}

void TZUV710::ClearLimits() { ClearLimitEntries(LIMITS); }

bool TZUV710::RecInputExists() const { return CH_EN[9] && CH_EN[10] && CH_EN[11] && CH_EN[12]; }

TZUV710::TADC_MODE TZUV710::GetAdcMode() const {
  if (Has(cINT_LIGHT)) return cADC_LIGHT;
  // With posttrigger two enabled inputs are enough, otherwise three are needed. The light flag has
  // already won by this point.
  if (isPosttrigger() ? (CH_EN[9] && CH_EN[10]) : (CH_EN[9] && CH_EN[10] && CH_EN[11])) return cADC_A4;
  return cADC_NONE;
}

void TZUV710::SetInternAdcMode(TADC_MODE mode) {
  // Bits are only added, in both masks alike, so other inputs stay selected when light mode is
  // chosen. The masks change but CH_EN does not, and GetAdcMode reads CH_EN.
  const auto setBits = [&](std::uint16_t bits) {
    CH_MASK |= bits;
    CH_MASK2 |= bits;
  };
  switch (mode) {
    case cADC_LIGHT:
      Set(cINT_LIGHT, true);
      setBits(1u << 9);
      break;
    case cADC_A4:
      Set(cINT_LIGHT, false);
      // 0x0600 selects channels 9 and 10, 0x1E00 channels 9 to 12.
      setBits(isPosttrigger() ? 0x0600 : 0x1E00);
      break;
    default:
      Set(cINT_LIGHT, false);
      CH_MASK &= static_cast<std::uint16_t>(~0x1E00u);
      CH_MASK2 &= static_cast<std::uint16_t>(~0x1E00u);
      break;
  }
}

TZUV710::TLIMIT TZUV710::IsLimit(std::uint32_t ch) const {
  // The kind of limit depends on the recording mode as well as the channel: an axis has an
  // acceleration limit only in shock or acceleration mode, and a standard one otherwise.
  if (IsAxis(ch) && (REC_FAST == cFAST_SHOCK || REC_FAST == cFAST_ACC)) return cLT_ACC;
  if (IsInput(ch) && REC_FAST == cFAST_ADC) return cLT_ADC;
  return cLT_STD;
}

// ---- demonstration and configuration file

void TZUV710::FillDemoMode() {
  demo::FillIdentityAndRecord(*this, 0x6606, 0x0100);
  OPTIONS = 0;
  REC_FAST = cFAST_OFF;
  CH_MASK = 0xFFFF;
  for (std::size_t i = 0; i < 15; ++i) {
    CH[i] = demo::kRaw[i];
    // Channels 8 and 13 receive a raw value but stay disabled.
    CH_EN[i] = i != 8 && i != 13;
  }
  // The constant is a bit number, hence the shift. Plain assignment also clears the other feature
  // flags.
  INT_CFG = 1u << cINT_MS_TC;
  SMB_CAL_STEP = 0;
  demo::FillAcceleration2G(*this);
  demo::FillUserInputs(*this);
  demo::FillCalibration(*this);
  ClearLimits();
}

// The file sits beside the program under its name with the extension .ini. The null error pointer
// and the dropped result mean a failure is not reported to the caller.
void TZUV710::SaveToFile() { SaveToFile(zuv::ChangeFileExtension(zuv::OwnProgramFile(), ".ini"), nullptr); }

bool TZUV710::SaveToFile(const std::string& fileName, std::string* error) const {
  return SaveMeasuringModelIni<true>(*this, fileName, error);
}

void RegisterZUV710() {
  RegisterZuvClass(TZuvClass::ZUV710, [](std::uint16_t pc) -> std::unique_ptr<TZUV> {
    // The class code is checked by the caller; the finder asks for the
    // version alone.
    return TZUV710::AcceptsClass(0x6606, pc) ? std::make_unique<TZUV710>() : nullptr;
  });
}

}  // namespace sillek
