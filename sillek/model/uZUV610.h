// The card reader's model of the ZUV610 family below version 6.00: the
// configuration each recording's first cluster carries, channel names and
// units, raw-to-physical conversion, limits, display formats, the range
// check and the capability tests by firmware version.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "sillek/common/uTicks.h"
#include "sillek/model/uZUV.h"
#include "sillek/model/uZUV64.h"

namespace sillek {

// Elements of INT_CFG (bit n = element n).
enum TINT_CFG : std::uint8_t {
  cINT_MS_14BAR, cINT_MS_TC, cINT_MS_NEG, cINT_T_DS620, cINT_SMB_PEAK, cINT_REC_INP, cINT_LIGHT, cINT_EXTREF,
  cINT_T_EXT0, cINT_T_EXT1, cINT_G1, cINT_LIGHT_SFH, cINT_SDCARD, cINT_P_OFS, cINT_MAX31855, cINT_CHX,
  cINT_MAX44009, cINT_POSTTRIGGER, cINT_THERMO4_EXT, cINT_THERMO4_T3, cINT_P, cINT_SHT25, cINT_H3_EXT,
  cINT_L2_EXT, cINT_ACCU, cINT_T_AS6221, cINT_MEM_ON_VMCU,
};
enum TSMB_CFG : std::uint8_t { cSMB_HIGH_G, cSMB_FAST, cSMB_PEAK };
enum TA4_MODE { cA4_MODE_NONE, cA4_MODE_4, cA4_MODE_X };
enum TAPRE_MODE { cAPRE_NONE, cAPRE_8, cAPRE_16 };
enum TACC_MODE { cACC_SMB365, cACC_SMB380, cACC_ADXL345 };
enum TAREF_MODE { cAREF_FIX, cAREF_INT, cAREF_EXT };
enum TT_MODE { cT_NONE, cT_STD, cT_LIGHT, cT_THERMO1, cT_THERMO4 };
enum TCHX_MODE { cCHX_STD, cCHX_P, cCHX_RH, cCHX_T };

struct TEXT_PSENSOR {
  bool bValid = false;
  std::uint8_t INT_PINT = 0, INT_PEXT = 0;
};

// The program's range-check setting (on by default).
void SetCheckRange(bool on);
bool GetCheckRange();

// A value under the range checks: false for NaN, true with the checks off,
// else what `inRange(in)` answers, `in(lo, hi)` being lo <= value <= hi.
template <class InRange>
bool CheckedValue(float value, InRange inRange) {
  if (IsNaNValue(value)) return false;
  if (!GetCheckRange()) return true;
  return inRange([value](double lo, double hi) { return value >= lo && value <= hi; });
}

// The state word, run time, fast and standard recording settings and
// options of the ZUV710 and ZUV72 cards.
struct TCardFastRecording {
  enum TOPTIONS : std::uint8_t { cOPT_MARKER, cOPT_ACKALARM, cOPT_RECLED, cOPT_RECTIMER };
  enum TFAST_MODE : std::uint8_t { cFAST_OFF, cFAST_SHOCK, cFAST_ACC, cFAST_ADC, cPEAK_ACC };

  std::uint16_t STATE = 0;
  std::uint16_t REC_RUNTIME = 0;
  TFAST_MODE REC_FAST = cFAST_OFF;
  std::uint8_t REC_FAST_MASK = 0;
  std::uint16_t REC_STD_MASK = 0;
  std::uint8_t REC_FAST_RATE = 0;
  std::uint16_t REC_STD_RATE = 0;
  std::uint8_t OPTIONS = 0;  // set of TOPTIONS
};

// The calibration record of the ZUV610, ZUV710 and ZUV72 cards.
struct TCardCalibration {
  std::string NAME, CAL_INFO;
  double CAL_DATE = 0;
  bool CAL_RH = false, CAL_T_RH = false, CAL_T = false;
  float CAL_RH_SET_LO = 0, CAL_RH_ACT_LO = 0, CAL_RH_SET_HI = 0, CAL_RH_ACT_HI = 0;
  float CAL_T_SET_LO = 0, CAL_T_ACT_LO = 0, CAL_T_SET_HI = 0, CAL_T_ACT_HI = 0;

  // A calibration line whose two points coincide is switched off.
  void CheckCalMode();
};

// Analog inputs 1 to 4 (index 0 to 3) of the ZUV610 and ZUV710 cards.
struct TCardAnalogInputs {
  std::array<std::string, 4> A_NAME_USR, A_UNIT_USR;
  std::array<float, 4> A_OFS_USR{}, A_GAIN_USR{};
  std::array<std::uint8_t, 4> A_FMT{};
};

class TZUV610 : public TZUV, public TCardRecordState, public TCardAnalogInputs, public TCardCalibration {
 public:
  TZUV610();

  std::uint8_t STATE = 0;
  std::uint8_t MARKER_CFG = 0, MARKER_OPT = 0;
  std::array<std::uint8_t, 16> TASK{};
  std::array<std::uint32_t, 8> TMR{};
  std::uint16_t FASTADC = 0, CH_MASK = 0, CH_MASK2 = 0;
  std::array<std::int16_t, 32> CH{};
  std::array<bool, 32> CH_EN{}, CH_ONL{};
  std::array<std::uint8_t, 32> CH_DEVICE{};
  std::uint32_t INT_CFG = 0;
  std::uint8_t INT_CH_EXT = 0;
  std::uint8_t SMB_CFG = 0;
  std::uint8_t SMB_CAL_STEP = 0;
  float X2G_OFS_INT = 0, X2G_GAIN_INT = 0, Y2G_OFS_INT = 0, Y2G_GAIN_INT = 0, Z2G_OFS_INT = 0, Z2G_GAIN_INT = 0;
  float X10G_OFS_INT = 0, X10G_GAIN_INT = 0, Y10G_OFS_INT = 0, Y10G_GAIN_INT = 0, Z10G_OFS_INT = 0, Z10G_GAIN_INT = 0;
  float X2G_OFS_USR = 0, X2G_GAIN_USR = 0, Y2G_OFS_USR = 0, Y2G_GAIN_USR = 0, Z2G_OFS_USR = 0, Z2G_GAIN_USR = 0;
  float X10G_OFS_USR = 0, X10G_GAIN_USR = 0, Y10G_OFS_USR = 0, Y10G_GAIN_USR = 0, Z10G_OFS_USR = 0, Z10G_GAIN_USR = 0;
  std::uint16_t AIN_PRETIME = 0;
  std::uint8_t VALIDATE = 0, LIMITS_MODE = 0;
  std::array<TZuvLimitEntry, 32> LIMITS{};
  std::uint16_t ACCU = 0;
  bool FASTPRESSURE = false;
  std::int16_t INT_POFS = 0;
  std::uint8_t RTC = 0;
  TZuvContainer Container;
  std::uint16_t POSTTRIGGER = 0;
  TEXT_PSENSOR EXT_PSENSOR;

  bool Has(TINT_CFG e) const { return (INT_CFG >> e) & 1u; }
  bool HasSMB(TSMB_CFG e) const { return (SMB_CFG >> e) & 1u; }

  std::string GetChName(std::uint32_t ch) override;
  std::string GetChUnit(std::uint32_t ch) override;
  float GetChValue(std::uint32_t chn) override;
  float CalcChValue(std::uint32_t chn, std::int16_t x) override;
  bool IsValidValue(std::uint32_t ch, float value) override;
  std::string GetValueStr(std::uint32_t ch, float value) override;
  std::int16_t GetInvLimitValue(std::uint32_t ch, float y) override;
  float GetLimitValue(std::uint32_t ch, std::int16_t x) override;
  void FillDemoMode() override;
  // Writes the model into "<program>.ini" beside the program; a failure
  // (a folder the user may not write) raises nothing.
  void SaveToFile() override;
  // The same into `fileName`, written to a temporary file and renamed; false
  // with the reason when it cannot be written.
  bool SaveToFile(const std::string& fileName, std::string* error) const;
  std::string GetName() override;
  bool IsKnownVersion(std::uint16_t ModulClass, std::uint16_t ModulVersion) override;
  float getChGain(std::uint32_t ch) override;
  float getChOffset(std::uint32_t ch) override;

  static bool ConvertSMB(std::int16_t& ret, std::int16_t inp);
  bool ConvertThermo(std::int16_t& ret, std::int16_t inp) const;
  void SetLimit(std::uint32_t ch, std::uint8_t AL, std::uint8_t RL, float Limit1, float Limit2);
  void ClearLimits();
  TT_MODE GetTMode() const;
  int getThermoChannelCount() const;
  bool isThermoChannel(std::uint32_t ch) const;
  std::string getThermoChannelName(std::uint32_t ch) const;
  TCHX_MODE GetExtentedChannelMode() const;
  int GetExtendedSensors() const;
  int ExpandExtendedChannels(int int_ch);

  // Capability tests.
  bool IsZUV_1S() const;
  bool LimitExists() const;
  bool MarkerExists() const;
  bool RecInputExists() const;
  bool FastADCExists() const;
  bool T2Exists() const;
  bool IsExtended() const;
  bool isExtendedName() const;
  bool MarkerOptionExists() const;
  bool IsAnalogExtended() const { return MarkerOptionExists(); }
  bool POfsExists() const;
  TA4_MODE IsAnalog4(bool bInternSetup) const;
  TACC_MODE IsAcc() const;
  bool Is2ChannelMasks() const;
  TAPRE_MODE IsAnalogPreTimeMode() const;
  bool IsAccuCapacity() const;
  bool IsLightSensor() const { return IsAccuCapacity(); }
  TAREF_MODE GetARefMode() const;
  bool IsCfg2() const;
  bool IsCfg3() const;
  bool isContainerExists() const;
  bool isExtendedCalInfo() const;
  bool existsExtendedPSensor() const;
  bool isExtendedPSensor() const { return existsExtendedPSensor() && EXT_PSENSOR.bValid; }
  bool ExtentedChannelModeExists() const;
  bool AreLimitsForAllChannel() const;
  bool IsT4Hz() const;
  bool IsT8Hz() const { return IsT4Hz() && Has(cINT_MAX31855); }
  bool IsT4Hz_5MAX31855() const { return false; }
  bool IsSDCard() const;
  bool IsFastPressure() const;
  bool IsGlobalLimit() const;
  bool isPosttrigger() const { return Has(cINT_POSTTRIGGER); }
  bool IsExtendedRTC() const { return RTC != 0; }
  bool isAgroscope() const { return false; }

  static bool AcceptsVersion(std::uint16_t version);

 private:
  bool Is610() const { return ID_CLASS == 0x6601; }
  bool Is680() const { return ID_CLASS == 0x6603 || ID_CLASS == 0x6604; }
  // The pressure line of channel 0 (or an extended pressure channel) by
  // sensor code: 1 for counts in mbar, 0.1 for tenths, 0 for an unknown code.
  double PressureGain(bool extended, std::uint8_t code) const;
  double CalRH(double v) const;
  double CalT(double v) const;
  double InvCalRH(double y) const;
  double InvCalT(double y) const;
  void AxisLine(std::uint32_t ch, bool highG, double& gain, double& ofs) const;
  double Temperature7(std::int16_t x, bool& atOnce) const;
};

void RegisterZUV610();

}  // namespace sillek
