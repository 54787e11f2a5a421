// The card reader's model of the ZUV710 (class 0x6606) and ZUV700 (class
// 0x6607): the configuration a recording's first cluster carries, channel
// names and units, raw-to-physical conversion through the user calibration
// lines, limits, display formats, the range check and the capability tests
// by firmware version.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "sillek/model/uMissionData.h"
#include "sillek/model/uZUV.h"
#include "sillek/model/uZUV610.h"

namespace sillek {

class TZUV710 : public TZUV,
                public TCardRecordState,
                public TCardFastRecording,
                public TCardAnalogInputs,
                public TCardCalibration {
 public:
  // Elements of INT_CFG (bit n = element n). Class-scoped: the ZUV610
  // family has elements of the same names at other bits.
  enum TINT_CFG : std::uint8_t {
    cINT_MS_14BAR, cINT_MS_TC, cINT_MS_NEG, cINT_200G, cINT_EXT_SHOCK, cINT_LIGHT, cINT_SDCARD,
    cINT_LIGHT_MAXIM, cINT_POSTRIG, cINT_RECTIMER, cINT_AC1_H3, cINT_AC1_L2, cINT_H2, cINT_H3, cINT_T9,
    cINT_ACCU, cINT_MEM_VMCU, cINT_L3, cINT_AC1_L3, cINT_FT9, cINT_AC1_P7, cINT_KORDAVEL,
  };
  enum TADC_MODE : std::uint8_t { cADC_NONE, cADC_LIGHT, cADC_A4 };
  enum TLIMIT : std::uint8_t { cLT_STD, cLT_ADC, cLT_ACC };

  static constexpr std::size_t kChannels = 18;

  std::uint8_t LIMIT_ON = 0, LIMIT_OFF = 0, LIMIT_ON2 = 0;
  std::uint16_t CH_MASK = 0, CH_MASK2 = 0;
  std::array<std::int16_t, kChannels> CH{};
  std::array<bool, kChannels> CH_EN{}, CH_ONL{};
  std::uint32_t INT_CFG = 0;  // set of TINT_CFG
  std::uint8_t SMB_CAL_STEP = 0;
  float X2G_OFS_INT = 0, X2G_GAIN_INT = 0, Y2G_OFS_INT = 0, Y2G_GAIN_INT = 0, Z2G_OFS_INT = 0, Z2G_GAIN_INT = 0;
  float X2G_OFS_USR = 0, X2G_GAIN_USR = 0, Y2G_OFS_USR = 0, Y2G_GAIN_USR = 0, Z2G_OFS_USR = 0, Z2G_GAIN_USR = 0;
  std::uint16_t AIN_PRETIME = 0;
  std::uint8_t VALIDATE = 0;
  std::array<TZuvLimitEntry, kChannels> LIMITS{};
  std::uint16_t ACCU = 0;
  std::uint8_t SDCARD = 0, SDCARD_CTRL = 0, SDCARD_STATE = 0;
  std::uint16_t SDCARD_CLASS = 0, SDCARD_VERSION = 0, SDCARD_LOGGER_CLASS = 0;
  std::uint32_t SDCARD_LOGGER_SN = 0;
  std::uint8_t RTC = 0;
  TMissionData MissionData;  // the decoders keep theirs in the read list
  std::uint16_t RECTIMER_H = 0, RECTIMER_L = 0;
  TEXT_PSENSOR EXT_PSENSOR;

  bool Has(TINT_CFG e) const { return (INT_CFG >> e) & 1u; }
  void Set(TINT_CFG e, bool on) {
    if (on)
      INT_CFG |= 1u << e;
    else
      INT_CFG &= ~(1u << e);
  }

  std::string GetChName(std::uint32_t ch) override;
  std::string GetChUnit(std::uint32_t ch) override;
  float GetChValue(std::uint32_t chn) override;
  // Final: the block forms below give the same answers.
  float CalcChValue(std::uint32_t chn, std::int16_t x) final;
  bool GetChValue(std::uint32_t chn, float& value, std::string& text) override;
  bool IsValidValue(std::uint32_t ch, float value) override;
  std::string GetValueStr(std::uint32_t ch, float value) override;
  std::int16_t GetInvLimitValue(std::uint32_t ch, float y) override;
  float GetLimitValue(std::uint32_t ch, std::int16_t x) override;
  void FillDemoMode() override;
  void SaveToFile() override;
  std::string GetName() override;
  bool IsKnownVersion(std::uint16_t ModulClass, std::uint16_t ModulVersion) override;
  bool IsGAPValue(std::uint32_t ch, std::int16_t value) final;
  void CalcChValues(std::uint32_t chn, const std::int16_t* x, float* y, std::size_t n) override;
  std::size_t FindGAPValue(std::uint32_t ch, const std::int16_t* x, std::size_t n) override;
  float getChGain(std::uint32_t ch) override;
  float getChOffset(std::uint32_t ch) override;

  // The configuration into "<program>.ini" beside the program (a failure
  // raises nothing), or into `fileName`, written to a temporary file and
  // renamed; false with the reason when it cannot be written.
  bool SaveToFile(const std::string& fileName, std::string* error) const;

  void SetLimit(std::uint32_t ch, std::uint8_t AL, std::uint8_t RL, float Limit1, float Limit2);
  void ClearLimits();
  bool RecInputExists() const;
  TADC_MODE GetAdcMode() const;
  void SetInternAdcMode(TADC_MODE mode);
  TLIMIT IsLimit(std::uint32_t ch) const;

  // Capability tests by firmware version and options.
  bool IsMissionData() const { return ID_VER >= 0x0200; }
  bool IsSDCard() const { return ID_VER_PC >= 0x0102 && Has(cINT_SDCARD); }
  bool isShockAlarmSupported() const { return ID_VER >= 0x0233; }  // 2.51
  bool IsLightSFH() const { return ID_VER >= 0x010E; }
  bool IsExtendedRTC() const { return RTC != 0; }
  bool IsExtendedState() const { return ID_VER >= 0x0122; }  // 1.34
  bool IsPeakACC() const { return ID_VER >= 0x011D; }        // 1.29
  bool IsRuntime() const { return ID_VER >= 0x0140; }        // 1.64
  bool isPosttrigger() const { return Has(cINT_POSTRIG); }
  bool hasRecTimer() const { return ID_VER >= 0x014F && Has(cINT_RECTIMER); }
  bool isRecTimerActive() const;
  bool existsExtendedPSensor() const { return ID_VER >= 0x0202; }
  bool isExtendedPSensor() const { return existsExtendedPSensor() && EXT_PSENSOR.bValid; }
  bool HasADC_2_4_8Hz() const { return ID_VER >= 0x0224; }

  // The class finder's version test (class 0x6606 or 0x6607 with a PC
  // version of 0.00-0.01, 1.00-1.88 or 2.00-2.36).
  static bool AcceptsClass(std::uint16_t classCode, std::uint16_t pcVersion);

 private:
  // Slope and intercept of the humidity line (when applied), of the
  // temperature line for channel 6 or 7 (when applied); 1 and 0 otherwise.
  void RhLine(double& m, double& c) const;
  void TLine(bool applied, double& m, double& c) const;
  void AxisLine(std::uint32_t ch, double& gain, double& ofs) const;
  // The pressure rule of channel 0: the factor of the value, 0 for an
  // unknown sensor code; decimals of its text (-1: no text).
  double PressureFactor(int& decimals) const;
};

// Model-class finder of the two classes: true when the version is one the
// model knows (else the caller keeps the plain base model).
void RegisterZUV710();

}  // namespace sillek
