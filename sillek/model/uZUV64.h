// The card reader's models of the ZUV64 family: three generations chosen by
// the PC version word. On a card they carry the logger's identity only; the
// channel names, units and conversions are fixed per class, and the pages
// add limits and the serial numbers of external sensors.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sillek/model/uZUV.h"

namespace sillek {

struct TZuvLimitEntry {
  std::uint8_t enabled = 0, RL = 0, AL = 0;
  float Limit1 = 0, Limit2 = 0;
};

// A model's SetLimit and ClearLimits on its limit table: a channel past the
// table is ignored; clearing disables every entry and keeps its values.
template <std::size_t N>
void SetLimitEntry(std::array<TZuvLimitEntry, N>& limits, std::uint32_t ch, std::uint8_t AL, std::uint8_t RL,
                   float Limit1, float Limit2) {
  if (ch >= N) return;
  limits[ch] = {1, RL, AL, Limit1, Limit2};
}
template <std::size_t N>
void ClearLimitEntries(std::array<TZuvLimitEntry, N>& limits) {
  for (auto& l : limits) l.enabled = 0;
}

struct TZuvExtChannel {
  std::uint8_t kind = 0;  // 0 none, 1 RH, 2 T_RH, 3 T, 4 P, 5 T_P
  std::uint16_t sn = 0;
  std::int16_t value = 0;
};

// Bits of the feature set INT_CFG shared with the ZUV610 family.
constexpr std::uint32_t kINT_SDCARD = 1u << 12;
constexpr std::uint32_t kINT_CHX = 1u << 15;

// The record times and pages the ZUV64, ZUV610, ZUV710 and ZUV72 cards
// keep alike.
struct TCardRecordState {
  bool VALID_DIFFTIME = false;
  std::int32_t DIFFTIME = 0;
  double REC_STARTTIME = 0, REC_STOPTIME = 0;
  std::uint8_t REC_STARTMODE = 0, REC_STOPMODE = 0, REC_CTRL = 0, REC_OPT = 0;
  std::uint16_t REC_PAGE = 0, START_PAGE = 0, STOP_PAGE = 0;
};

class TZUV64Base : public TZUV, public TCardRecordState {
 public:
  explicit TZUV64Base(int generation);

  std::uint8_t STATE = 0;
  std::uint8_t MARKER_CFG = 0, MARKER_OPT = 0;
  std::array<std::uint8_t, 16> TASK{};
  std::array<std::uint32_t, 8> TMR{};
  std::uint16_t CH_MASK = 0, CH_MASK2 = 0;
  std::array<std::int16_t, 15> CH{};
  std::array<bool, 15> CH_EN{}, CH_ONL{};
  std::array<std::uint8_t, 15> CH_DEVICE{};
  std::uint16_t wINT_CFG = 0;  // ZUV64C only
  std::uint32_t INT_CFG = 0;
  std::string NAME, CAL_INFO;
  double CAL_DATE = 0;
  std::uint8_t LIMITS_MODE = 0;
  std::array<TZuvLimitEntry, 15> LIMITS{};
  std::uint16_t ACCU = 0;
  std::uint8_t RTC = 0;
  std::int16_t X0S = 0, Z0S = 0, X90S = 0, Z90S = 0, X0N = 0, Z0N = 0, X90N = 0, Z90N = 0;
  float ANGLE_LIMIT1 = 0, ANGLE_LIMIT2 = 0;
  // External channels from 16 on: 24 entries (ZUV64B) or 40 (ZUV64C).
  std::vector<TZuvExtChannel> CHANNEL_EXT;

  std::string GetChName(std::uint32_t ch) override;
  std::string GetChUnit(std::uint32_t ch) override;
  float GetChValue(std::uint32_t chn) override;
  float CalcChValue(std::uint32_t chn, std::int16_t x) override;
  // Every channel's conversion is a straight line through 0: its factor.
  float getChGain(std::uint32_t ch) override;
  float getChOffset(std::uint32_t) override { return 0.0f; }
  bool IsValidValue(std::uint32_t ch, float value) override;
  std::string GetValueStr(std::uint32_t ch, float value) override;
  std::int16_t GetInvLimitValue(std::uint32_t, float) override { return 0; }
  float GetLimitValue(std::uint32_t, std::int16_t) override { return 0; }
  void FillDemoMode() override {}
  void SaveToFile() override {}
  std::string GetName() override { return ID_CLASS == 0x661D ? "ZUV64" : "?"; }
  bool IsKnownVersion(std::uint16_t ModulClass, std::uint16_t ModulVersion) override;

  void SetLimit(std::uint32_t ch, std::uint8_t AL, std::uint8_t RL, float Limit1, float Limit2);
  void ClearLimits();
  // External sensors (ZUV64B, ZUV64C): a packet names the sensor of a
  // channel; nothing for the first generation.
  void setExtSensSN(std::uint32_t ch, std::uint16_t sn);
  bool isValidExtChannel(std::uint32_t ch) const;
  bool HasCHX() const { return (INT_CFG & kINT_CHX) != 0; }

  bool LimitExists() const { return false; }
  bool MarkerExists() const { return false; }
  bool RecInputExists() const { return false; }
  bool IsExtendedRTC() const { return RTC != 0; }
  bool isAngleLimits() const { return ID_VER_PC >= 0x0106; }
  bool IsGlobalLimit() const { return ID_VER >= 0x0544; }
  bool AreLimitsForAllChannel() const { return ID_VER > 0x0568; }
  bool MarkerOptionExists() const;
  bool IsSDCard() const;

  int Generation() const { return FGeneration; }
  static bool AcceptsVersion(int generation, std::uint16_t version);

 protected:
  const TZuvExtChannel* Ext(std::uint32_t ch) const;
  int FGeneration;  // 0 ZUV64, 1 ZUV64B, 2 ZUV64C
};

class TZUV64 : public TZUV64Base {
 public:
  TZUV64() : TZUV64Base(0) {}
};
class TZUV64b : public TZUV64Base {
 public:
  TZUV64b() : TZUV64Base(1) {}
};

struct TDBus {
  std::uint8_t node_dest = 0, node_source = 0, order_amount = 0;
  std::array<std::uint8_t, 2176> orders{};
};

class TZUV64c : public TZUV64Base {
 public:
  TZUV64c() : TZUV64Base(2) {}
  TDBus DBus;

  void getMainTimerRate(int idx, std::uint8_t& h, std::uint8_t& m, std::uint8_t& s) const;
  void setMainTimerRate(int idx, std::uint8_t h, std::uint8_t m, std::uint8_t s);
  int getMTaskAcc() const;
  void setMTaskAcc(int rate);
  int getMTaskRH() const;
  void setMTaskRH(int rate);
  int getMTaskAngle() const;
  void setMTaskAngle(int rate);
  int getMTaskDBus() const;
  void setMTaskDBus(int rate);
  int getMTaskP() const;
  void setMTaskP(int rate);
  bool getMTaskLED() const { return TASK[15] == 8; }
  void setMTaskLED(int idx);
  void setMTaskBat();
  void startConfiguration() {
    TASK[0] = 0;
    TASK[5] = 0;
  }
};

void RegisterZUV64();

}  // namespace sillek
