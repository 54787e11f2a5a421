/*
 * Turns the raw 16-bit words of an 18-channel data logger into physical values, names, units and
 * texts, and turns limits entered in physical units back into raw words. Conversions run through
 * three private helpers that pick the slope and offset of the humidity, temperature or axis line,
 * while the eight inputs carry their own line in AIN. The forward, inverse, block and gain/offset
 * methods repeat the same scale factors, so a changed factor has to be changed in each of them.
 * Results depend on INT_CFG, AIN and the calibration fields, which must be filled before a value
 * is converted.
 */
#include "sillek/model/uZUV72.h"

#include <cmath>

#include "core/ubConvert.h"
#include "core/ubFileUtils.h"
#include "platform/FileVersion.h"
#include "sillek/common/uTicks.h"
#include "sillek/model/uDemoValues.h"
#include "sillek/model/uCalcLine.h"
#include "sillek/model/uModelIni.h"
#include "sillek/model/uValueText.h"

namespace sillek {

using calc::Div;
using calc::FitsSingle;
using calc::kNaN;
using calc::Lin;
using calc::S13;
using calc::S14;
using calc::ValueOrNone;

// The high byte is the major and the low byte the minor version, both binary: 0x0158 is 1.88 and
// passes, 0x0159 does not. Of major version 2 only 0x0200 is accepted.
bool TZUV72::AcceptsClass(std::uint16_t classCode, std::uint16_t v) {
  if (classCode != 0x6628 && classCode != 0x6607) return false;
  const unsigned major = v >> 8, minor = v & 0xFF;
  return (major == 0 && minor <= 1) || (major == 1 && minor <= 88) || v == 0x0200;
}

bool TZUV72::IsKnownVersion(std::uint16_t ModulClass, std::uint16_t ModulVersion) {
  return AcceptsClass(ModulClass, ModulVersion);
}

std::string TZUV72::GetName() { return ID_CLASS == 0x6628 ? "ZUV72" : "?"; }

// Both halves must hold something other than 0 and 0xFFFF, so one such half is enough to make the
// timer count as inactive.
bool TZUV72::isRecTimerActive() const {
  const auto set = [](std::uint16_t w) { return w != 0 && w != 0xFFFF; };
  return hasRecTimer() && set(RECTIMER_L) && set(RECTIMER_H);
}

// ---- calibration lines

void TZUV72::RhLine(double& m, double& c) const {
  // Start from the identity line, so that callers can apply m and c without asking whether a
  // calibration is switched on.
  m = 1;
  c = 0;
  if (CAL_RH) calc::Line(CAL_RH_ACT_LO, CAL_RH_SET_LO, CAL_RH_ACT_HI, CAL_RH_SET_HI, m, c);
}

void TZUV72::TLine(double& m, double& c) const {
  m = 1;
  c = 0;
  if (CAL_T) calc::Line(CAL_T_ACT_LO, CAL_T_SET_LO, CAL_T_ACT_HI, CAL_T_SET_HI, m, c);
}

void TZUV72::AxisLine(std::uint32_t ch, double& gain, double& ofs) const {
  switch (ch) {
    case kAccX: gain = X2G_GAIN_USR, ofs = X2G_OFS_USR; break;
    case kAccY: gain = Y2G_GAIN_USR, ofs = Y2G_OFS_USR; break;
    // Any channel other than x and y gets the z line, so callers have to make sure beforehand that
    // the channel is an axis.
    default: gain = Z2G_GAIN_USR, ofs = Z2G_OFS_USR; break;
  }
}

// ---- conversions

float TZUV72::CalcChValue(std::uint32_t chn, std::int16_t x) {
  double m, c;
  // Inputs leave here, which keeps the AIN index below 8.
  if (IsInput(chn)) return ValueOrNone(Lin(x, AIN[chn].chGAIN, AIN[chn].chOFS));
  switch (chn) {
    case kAccX: case kAccY: case kAccZ: {
      double gain, ofs;
      AxisLine(chn, gain, ofs);
      return ValueOrNone(Lin(S14(x), gain, ofs));
    }
    // One count is 0.0625 degrees and the user line is applied after scaling: a reduced word of
    // 400 gives 25.0, then m * 25.0 + c.
    case kT: TLine(m, c); return ValueOrNone(m * (S13(x) * 0.0625) + c);
    // With the 14 bar sensor a count is a whole mbar, otherwise a tenth: 9487 reads as 9487 or as
    // 948.7.
    case kP: return ValueOrNone(Has(cINT_MS_14BAR) ? x : x / 10.0);
    case kRH: RhLine(m, c); return ValueOrNone(m * (x / 100.0) + c);
    case kLight: return static_cast<float>(x * 4.0);
    // Full scale 4095 corresponds to 6 V, so a word of 2669 gives about 3.91 V.
    case kBattery: return ValueOrNone(x * 2.0 / 4095.0 * 3.0);
    default: return static_cast<float>(x);
  }
}

// The inputs and the axes are on a calibration line: the line is looked up
// once for the block.
void TZUV72::CalcChValues(std::uint32_t chn, const std::int16_t* x, float* y, std::size_t n) {
  if (IsInput(chn)) {
    const double gain = AIN[chn].chGAIN, ofs = AIN[chn].chOFS;
    for (std::size_t i = 0; i < n; ++i) y[i] = ValueOrNone(Lin(x[i], gain, ofs));
  } else if (IsAxis(chn)) {
    double gain, ofs;
    AxisLine(chn, gain, ofs);
    for (std::size_t i = 0; i < n; ++i) y[i] = ValueOrNone(Lin(S14(x[i]), gain, ofs));
  } else {
    // The qualified name calls the method without virtual dispatch. Temperature and humidity fetch
    // their line again for each sample here.
    for (std::size_t i = 0; i < n; ++i) y[i] = TZUV72::CalcChValue(chn, x[i]);
  }
}

// Returns the index of the first gap word, or n when there is none. The channel test must stay in
// step with IsGAPValue, or block and single-sample readers would disagree about gaps.
std::size_t TZUV72::FindGAPValue(std::uint32_t ch, const std::int16_t* x, std::size_t n) {
  if (!IsInput(ch) && !IsAxis(ch) && ch != kFSC) return n;
  for (std::size_t i = 0; i < n; ++i)
    if (x[i] == 0x7FF0) return i;
  return n;
}

// Limits are stored as full signed words, so axes and temperature skip the S14 and S13 reduction
// applied to samples. The other channels share the sample conversion.
float TZUV72::GetLimitValue(std::uint32_t ch, std::int16_t x) {
  double m, c;
  switch (ch) {
    case kAccX: case kAccY: case kAccZ: {
      double gain, ofs;
      AxisLine(ch, gain, ofs);
      return ValueOrNone(Lin(x, gain, ofs));
    }
    case kT: TLine(m, c); return ValueOrNone(m * (x * 0.0625) + c);
    default: return CalcChValue(ch, x);
  }
}

// Inverse of GetLimitValue: take off the offset, divide by the slope, then undo the channel's
// scale. Without calibration, 25.0 degrees becomes 25 / 0.0625 = 400. A value that is not finite
// gives 0, as do marker and FSC, which have no inverse here.
std::int16_t TZUV72::GetInvLimitValue(std::uint32_t ch, float yf) {
  if (!std::isfinite(yf)) return 0;
  const double y = yf;
  double r, m, c;
  if (IsInput(ch)) {
    const TZUVAnalogInput& a = AIN[ch];
    return calc::RawLimit(std::isfinite(a.chOFS) ? Div(y - a.chOFS, a.chGAIN) : kNaN);
  }
  switch (ch) {
    case kAccX: case kAccY: case kAccZ: {
      double gain, ofs;
      AxisLine(ch, gain, ofs);
      // An offset that is not finite cannot be subtracted meaningfully, so NaN goes to RawLimit
      // instead.
      r = std::isfinite(ofs) ? Div(y - ofs, gain) : kNaN;
      break;
    }
    case kT: TLine(m, c); r = Div(y - c, m) / 0.0625; break;
    case kP: r = Has(cINT_MS_14BAR) ? y : y * 10; break;
    case kRH: RhLine(m, c); r = Div(y - c, m) * 100; break;
    case kLight: r = y / 4; break;
    case kBattery: r = y * 4095 / 6; break;
    default: return 0;
  }
  return calc::RawLimit(r);
}

// Slope of the channel as a single factor, sensor scale times calibration slope, to be used with
// getChOffset as gain * raw + offset. For axes and temperature, raw means the word after the S14
// or S13 reduction. A slope that does not fit a float falls back to 1.
float TZUV72::getChGain(std::uint32_t ch) {
  double g = 1, m, c;
  if (IsInput(ch)) {
    g = AIN[ch].chGAIN;
  } else {
    switch (ch) {
      case kAccX: case kAccY: case kAccZ: {
        double ofs;
        AxisLine(ch, g, ofs);
        break;
      }
      case kT: TLine(m, c); g = 0.0625 * m; break;
      case kP: g = Has(cINT_MS_14BAR) ? 1 : 0.1; break;
      case kRH: RhLine(m, c); g = 0.01 * m; break;
      case kLight: g = 4; break;
      // This is 6 / 4095 rounded, the same scale CalcChValue uses for the battery.
      case kBattery: g = 0.0014652015; break;
      default: break;
    }
  }
  return FitsSingle(g) ? static_cast<float>(g) : 1.0f;
}

float TZUV72::getChOffset(std::uint32_t ch) {
  double o = 0, m;
  if (IsInput(ch)) {
    o = AIN[ch].chOFS;
  } else {
    switch (ch) {
      case kAccX: case kAccY: case kAccZ: {
        double g;
        AxisLine(ch, g, o);
        break;
      }
      // Only the intercept is wanted. It is already in physical units because the line is applied
      // after scaling, so no sensor factor belongs here.
      case kT: TLine(m, o); break;
      case kRH: RhLine(m, o); break;
      default: break;
    }
  }
  return FitsSingle(o) ? static_cast<float>(o) : 0.0f;
}

// A channel number beyond the array is converted from a raw 0 and gives 0 instead of reading past
// CH.
float TZUV72::GetChValue(std::uint32_t chn) { return CalcChValue(chn, chn < kChannels ? CH[chn] : 0); }

bool TZUV72::GetChValue(std::uint32_t chn, float& value, std::string& text) {
  // The raw word 32002 marks a sample taken in shock mode.
  return ChValueText(chn, chn < kChannels && CH[chn] == 32002, IsAxis(chn), value, text);
}

// The burst assembler writes the gap value into every channel of its slots:
// the eight inputs of analog bursts, the axes and the fourth slot (FSC) of
// acceleration and shock bursts.
bool TZUV72::IsGAPValue(std::uint32_t ch, std::int16_t value) {
  // The channel test matters because elsewhere the same word is a measurement: on pressure 0x7FF0
  // is 32752, or 3275.2 mbar in tenths.
  return value == 0x7FF0 && (IsInput(ch) || IsAxis(ch) || ch == kFSC);
}

// ---- names, units, texts

std::string TZUV72::GetChName(std::uint32_t ch) {
  static const char* const kFixed[] = {"ACC x", "ACC y", "ACC z",    "T",    "p",          "RH",        "L",
                                       "Marker", "BAT",  "FSC",      "zuv time", "link", "pretrigger", "page time",
                                       "block dt"};
  if (IsInput(ch)) {
    // An unnamed input is named by its place, "A1" to "A8".
    const std::string& n = AIN[ch].chNAME;
    return n.empty() ? "A" + std::to_string(ch + 1) : n;
  }
  // Inputs have already returned, so the unsigned subtraction cannot wrap. The table must follow
  // channel order; it runs past the 18 stored channels, up to channel 22 ("block dt"), and higher
  // numbers get an empty name.
  const std::uint32_t i = ch - kAccX;
  return i < std::size(kFixed) ? kFixed[i] : "";
}

std::string TZUV72::GetChUnit(std::uint32_t ch) {
  if (IsInput(ch)) return AIN[ch].chUNIT;
  switch (ch) {
    case kAccX: case kAccY: case kAccZ: return "G";
    case kT: return DegreeUnit();
    case kP: return "mbar";
    case kRH: return "%";
    case kLight: return "lux";
    case kBattery: return "V";
    default: return "";
  }
}

std::string TZUV72::GetValueStr(std::uint32_t ch, float value) {
  if (IsInput(ch)) return FormatCodeValueText(AIN[ch].chFMT, value);
  switch (ch) {
    // The decimals follow the sensor options: the 200G option shows axes with one decimal instead
    // of three, and the 14 bar option drops the pressure decimal.
    case kAccX: case kAccY: case kAccZ: return FixedValueText(value, Has(cINT_200G) ? 1 : 3);
    case kT: case kRH: return FixedValueText(value, 1);
    case kP: return FixedValueText(value, Has(cINT_MS_14BAR) ? 0 : 1);
    case kLight: case kMarker: return FixedValueText(value, 0);
    case kBattery: return FixedValueText(value, 2);
    default: return GeneralValueText(value);
  }
}

bool TZUV72::IsValidValue(std::uint32_t ch, float value) {
  return CheckedValue(value, [&](const auto& in) {
    switch (ch) {
      case kAccX: case kAccY: case kAccZ: return Has(cINT_200G) ? in(-20, 20) : in(-250, 250);
      case kT: return in(-55, 125);
      case kP: return in(0, 30000);
      case kRH: return in(0, 100);
      case kBattery: return in(0, 10);
      // Inputs, light, marker and FSC have no range of their own and pass this test.
      default: return true;
    }
  });
}

// ---- limits and modes

void TZUV72::SetLimit(std::uint32_t ch, std::uint8_t AL, std::uint8_t RL, float Limit1, float Limit2) {
  SetLimitEntry(LIMITS, ch, AL, RL, Limit1, Limit2);
}

void TZUV72::ClearLimits() { ClearLimitEntries(LIMITS); }

// All four of the first inputs must be enabled; inputs 4 to 7 play no part.
bool TZUV72::RecInputExists() const { return CH_EN[0] && CH_EN[1] && CH_EN[2] && CH_EN[3]; }

// The kind of limit depends on the fast recording mode: axes differ from the standard in shock or
// acceleration mode, inputs 0 to 3 in ADC mode. Inputs 4 to 7 stay standard in any mode.
TZUV72::TLIMIT TZUV72::IsLimit(std::uint32_t ch) const {
  if (IsAxis(ch) && (REC_FAST == cFAST_SHOCK || REC_FAST == cFAST_ACC)) return cLT_ACC;
  if (ch <= 3 && REC_FAST == cFAST_ADC) return cLT_ADC;
  return cLT_STD;
}

// ---- demonstration and configuration file

void TZUV72::FillDemoMode() {
  demo::FillIdentityAndRecord(*this, 0x6628, 0x0100);
  OPTIONS = 0;
  REC_FAST = cFAST_OFF;
  CH_MASK = 0xFFFF;
  const std::int16_t inputs[4] = {413, 430, 0, 0};
  const std::int16_t rest[7] = {0, 16404, 16458, 1031, 9487, 0, 2669};
  for (std::size_t i = 0; i < 4; ++i) {
    CH[i] = inputs[i];
    CH_EN[i] = true;
  }
  for (std::size_t i = 0; i < 7; ++i) {
    CH[kAccX + i] = rest[i];
    CH_EN[kAccX + i] = i != 0 && i != 5;  // channels 8 and 13 off
  }
  // Replaces the whole option set, which leaves the 14 bar bit clear, so the demo pressure word
  // 9487 reads 948.7 mbar.
  INT_CFG = 1u << cINT_MS_TC;
  SMB_CAL_STEP = 0;
  demo::FillAcceleration2G(*this);
  demo::FillCalibration(*this);
  ClearLimits();
}

// Passes no error string and drops the result, so a failed write goes unreported to the caller.
void TZUV72::SaveToFile() { SaveToFile(zuv::ChangeFileExtension(zuv::OwnProgramFile(), ".ini"), nullptr); }

bool TZUV72::SaveToFile(const std::string& fileName, std::string* error) const {
  return SaveMeasuringModelIni<false>(*this, fileName, error);
}

void RegisterZUV72() {
  // A refused version, such as 0x0201, yields a null pointer instead of a model.
  RegisterZuvClass(TZuvClass::ZUV72, [](std::uint16_t pc) -> std::unique_ptr<TZUV> {
    // The class code is checked by the caller; the finder asks for the
    // version alone.
    return TZUV72::AcceptsClass(0x6628, pc) ? std::make_unique<TZUV72>() : nullptr;
  });
}

}  // namespace sillek
