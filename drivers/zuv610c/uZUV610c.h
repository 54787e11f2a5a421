// Settings model of the ZUV610C family: the logger, its channels with their
// three quantities (Device, Base, Display), its measuring tasks, the limit
// settings per channel, and the battery and memory prediction.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/ubConvert.h"
#include "core/ubZUV.h"
#include "drivers/serial/uSerialModel.h"
#include "drivers/serial/uSerialItemJson.h"
#include "drivers/serial/uSerialLimits.h"

namespace zuv {

enum TVAL_INT_CFG_ZUV610c : std::uint8_t {
  cINT_CFG_ACCU = 0,
  cINT_CFG_EXT_CTRL = 1,
  cINT_CFG_SDCARD = 2,
  cINT_CFG_MEM_VMCU = 3,
};

// A set of TVAL_INT_CFG_ZUV610c kept in one byte (member i = bit i).
struct TSetIntCfgZUV610c {
  std::uint8_t bits = 0;
  bool contains(TVAL_INT_CFG_ZUV610c m) const { return (bits >> m) & 1u; }
  void include(TVAL_INT_CFG_ZUV610c m) { bits = static_cast<std::uint8_t>(bits | (1u << m)); }
  bool operator==(const TSetIntCfgZUV610c&) const = default;

  // The logger's hardware configuration word: bit 0 battery, bit 5 control
  // input, bit 12 memory card, bit 13 memory in the controller.
  static TSetIntCfgZUV610c FromConfigWord(std::uint16_t word);
  std::uint16_t ToConfigWord() const;
};

// The logger keeps 12 characters of its name.
inline constexpr std::size_t kZuvNameMaxLength = 12;

class TChannelZUV610c : public TChannelSerial {
 public:
  std::string getName() const override { return Info.sName; }
  std::unique_ptr<TChannelZUV> createCopy() const override;
  void copyFrom(const TChannelZUV& source) override;
};

// Intervals in the ZUV610C's clock unit, 1/512 s (the unit its pages
// count time in; other families count 1/1024 s).
class TMTaskZUV610c : public TMTaskSerial {
 public:
  static constexpr std::uint32_t kMeasRateUnitsPerSecond = 512;

  std::unique_ptr<TMTaskZUV> createCopy() const override;
  void copyFrom(const TMTaskZUV& source) override;
  double getMeasureTime_s() const override { return MeasRate / double(kMeasRateUnitsPerSecond); }
};

class TZUV610c : public TZUVSerial {
 public:
  static constexpr std::uint16_t kDeviceClass = 0x6601;


  TSetIntCfgZUV610c INT_CFG;
  std::uint16_t REC_OPT2 = 0;
  std::uint16_t REC_POS = 0;
  std::uint8_t REC_START_RESULT = 0;
  std::uint8_t SDCARD_INTERN = 0;
  std::uint8_t SDCARD_CTRL = 0;
  std::uint16_t SDCARD_CLASS = 0;
  std::uint16_t SDCARD_VERSION = 0;

  std::unique_ptr<TBaseZUV> createCopy() const override;
  void copyFrom(const TBaseZUV& source) override;
  double calculatePredictionTime(int typePrediction, int& ErrorCode) const override;
  bool hasSDCard() const override { return INT_CFG.contains(cINT_CFG_SDCARD); }
  std::string SerializeItem(const TObject& Item) const override;
  void DeserializeItem(TObject& Item, const std::string& AValue) const override;
  void copyRecState(const TZUV& source) override;
  TPageRef getREF_Page() const override;
  std::string getTypeStr() const override;
  bool hasExternalControl() const;

  bool isRecActive(int task) const;
  void setRecActive(int task, bool active);

  // The name as the logger keeps it; False (nothing changed) for a name
  // longer than the logger can hold.
  bool setZuvName(const std::string& name);

  TChannelZUV610c* Channel(int i) const { return dynamic_cast<TChannelZUV610c*>(FChannels[i]); }
  TMTaskZUV610c* Task(int i) const { return dynamic_cast<TMTaskZUV610c*>(FMTasks[i]); }
};

}  // namespace zuv
