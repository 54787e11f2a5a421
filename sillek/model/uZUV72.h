// The card reader's model of the ZUV72 (class 0x6628): eight configurable
// analog inputs (channels 0 to 7), then the three acceleration axes,
// temperature, pressure, humidity, light, marker, battery and FSC. Channel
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

// One configurable analog input.
struct TZUVAnalogInput {
  std::string chNAME, chUNIT;
  float chOFS = 0, chGAIN = 1;  // an input nothing configured reads its raw value
  std::uint8_t chFMT = 0;  // display format code: 1 to 5 give 0 to 4 decimals
};

class TZUV72 : public TZUV, public TCardRecordState, public TCardFastRecording, public TCardCalibration {
 public:
  // Elements of INT_CFG (bit n = element n).
  enum TINT_CFG : std::uint8_t {
    cINT_MS_14BAR, cINT_MS_TC, cINT_MS_NEG, cINT_200G, cINT_EXT_SHOCK, cINT_LIGHT, cINT_SDCARD,
    cINT_LIGHT_MAXIM, cINT_POSTRIG, cINT_RECTIMER,
  };
  enum TLIMIT : std::uint8_t { cLT_STD, cLT_ADC, cLT_ACC };

  static constexpr std::size_t kInputs = 8;
  static constexpr std::size_t kChannels = 18;
  // Channel numbers.
  static constexpr std::uint32_t kAccX = 8, kAccY = 9, kAccZ = 10, kT = 11, kP = 12, kRH = 13, kLight = 14,
                                 kMarker = 15, kBattery = 16, kFSC = 17;

  std::uint8_t LIMIT_ON = 0, LIMIT_OFF = 0;
  std::uint16_t CH_MASK = 0, CH_MASK2 = 0;
  std::array<std::int16_t, kChannels> CH{};
  std::array<bool, kChannels> CH_EN{}, CH_ONL{};
  std::uint16_t INT_CFG = 0;  // set of TINT_CFG
  std::uint8_t SMB_CAL_STEP = 0;
  float X2G_OFS_INT = 0, X2G_GAIN_INT = 0, Y2G_OFS_INT = 0, Y2G_GAIN_INT = 0, Z2G_OFS_INT = 0, Z2G_GAIN_INT = 0;
  // The card road has no configuration of the ZUV72: uncalibrated axes read
  // their sensor counts.
  float X2G_OFS_USR = 0, X2G_GAIN_USR = 1, Y2G_OFS_USR = 0, Y2G_GAIN_USR = 1, Z2G_OFS_USR = 0, Z2G_GAIN_USR = 1;
  std::uint16_t AIN_PRETIME = 0;
  std::array<TZUVAnalogInput, kInputs> AIN;
  std::uint8_t VALIDATE = 0;
  std::array<TZuvLimitEntry, kChannels> LIMITS{};
  std::uint16_t ACCU = 0;
  std::uint8_t SDCARD = 0;
  std::uint8_t RTC = 0;
  TMissionData MissionData;  // the decoder keeps its own in the read list
  std::uint16_t RECTIMER_H = 0, RECTIMER_L = 0;

  bool Has(TINT_CFG e) const { return (INT_CFG >> e) & 1u; }
  void Set(TINT_CFG e, bool on) {
    if (on)
      INT_CFG = static_cast<std::uint16_t>(INT_CFG | (1u << e));
    else
      INT_CFG = static_cast<std::uint16_t>(INT_CFG & ~(1u << e));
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

  // The configuration into "<program>.ini" beside the program, or into
  // `fileName` (temporary file, then renamed); false with the reason when
  // it cannot be written.
  bool SaveToFile(const std::string& fileName, std::string* error) const;

  void SetLimit(std::uint32_t ch, std::uint8_t AL, std::uint8_t RL, float Limit1, float Limit2);
  void ClearLimits();
  bool RecInputExists() const;
  TLIMIT IsLimit(std::uint32_t ch) const;

  // Capability tests by firmware version and options.
  bool IsMissionData() const { return ID_VER >= 0x0200; }
  bool IsSDCard() const { return ID_VER_PC >= 0x0102 && Has(cINT_SDCARD); }
  bool IsExtendedRTC() const { return RTC != 0; }
  bool IsExtendedState() const { return ID_VER >= 0x0122; }
  bool IsPeakACC() const { return ID_VER >= 0x011D; }
  bool IsRuntime() const { return ID_VER >= 0x0140; }
  bool isPosttrigger() const { return Has(cINT_POSTRIG); }
  bool hasRecTimer() const { return ID_VER >= 0x014F && Has(cINT_RECTIMER); }
  bool isRecTimerActive() const;

  // The class finder's test: class 0x6628 (or 0x6607) with a PC version of
  // 0.00-0.01, 1.00-1.88 or exactly 2.00.
  static bool AcceptsClass(std::uint16_t classCode, std::uint16_t pcVersion);

  static bool IsInput(std::uint32_t ch) { return ch < kInputs; }
  static bool IsAxis(std::uint32_t ch) { return ch >= kAccX && ch <= kAccZ; }

 private:
  void RhLine(double& m, double& c) const;
  void TLine(double& m, double& c) const;
  void AxisLine(std::uint32_t ch, double& gain, double& ofs) const;
};

void RegisterZUV72();

}  // namespace sillek
