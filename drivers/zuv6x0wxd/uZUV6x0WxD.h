// Settings model of the ZUV6x0WxD family (device class 0x6617): device,
// record, display, limit and communication-module settings, the channels
// with their three quantities, the measuring tasks, and the capability
// tests that decide which settings a logger offers. Version words are
// major shl 8 or minor.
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
#include "drivers/zuv6x0wxd/kestate/uKEStateZUV6x0WxD.h"

namespace zuv {

class TChannelZUV6x0WxD : public TChannelSerial {
 public:
  // A channel of a plug-in sensor shows the sensor's serial number once,
  // after " X", instead of inside its name.
  std::string getName() const override;
  std::unique_ptr<TChannelZUV> createCopy() const override;
  void copyFrom(const TChannelZUV& source) override;
};

// Intervals in 1/1024 s.
class TMTaskZUV6x0WxD : public TMTaskSerial {
 public:
  std::unique_ptr<TMTaskZUV> createCopy() const override;
  void copyFrom(const TMTaskZUV& source) override;
  double getMeasureTime_s() const override { return MeasRate / 1024.0; }
};

class TCfgManagerZUV6x0WxD : public TCfgManager {
 public:
  std::unique_ptr<TCfgManager> createCopy() const override;
  void copyFrom(const TCfgManager& source) override;
  bool writeWLAN() const { return FWriteWLAN; }
  void setWriteWLAN(bool v) { FWriteWLAN = v; }

 private:
  bool FWriteWLAN = false;
};

class TZuvViewTable : public TObject {
 public:
  std::uint8_t channel = 0;
  virtual ~TZuvViewTable() = default;
  virtual std::unique_ptr<TZuvViewTable> CreateCopy() const;
  virtual void CopyFrom(const TZuvViewTable& source) { channel = source.channel; }
};

class TZuvViewGraphic : public TObject {
 public:
  std::uint8_t channel = 0;
  std::uint8_t color = 0;
  virtual ~TZuvViewGraphic() = default;
  virtual std::unique_ptr<TZuvViewGraphic> CreateCopy() const;
  virtual void CopyFrom(const TZuvViewGraphic& source);
};

template <class T>
class TOwningList {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  T* operator[](int i) const { return FItems.at(static_cast<std::size_t>(i)).get(); }
  T* Add(std::unique_ptr<T> item) {
    FItems.push_back(std::move(item));
    return FItems.back().get();
  }
  void Clear() { FItems.clear(); }
  void CopyFrom(const TOwningList& source) {
    if (&source == this) return;
    FItems.clear();
    for (const auto& i : source.FItems) FItems.push_back(i->CreateCopy());
  }

 private:
  std::vector<std::unique_ptr<T>> FItems;
};

using TZuvViewTableList = TOwningList<TZuvViewTable>;

class TZuvViewGraphicList : public TOwningList<TZuvViewGraphic> {
 public:
  float ymin = 0;
  float ystep = 0;
  std::uint8_t yfmt = 0;
  std::uint8_t penwidth = 0;
  void CopyFrom(const TZuvViewGraphicList& source);
};

// Overwrites a secret's bytes before it is dropped.
void WipeSecret(std::string& secret);

class TZUV6x0WxD : public TZUVSerial {
 public:
  static constexpr std::uint16_t kDeviceClass = 0x6617;
  // The PIN a BLE module without one reports; sent when the PIN text is
  // empty.
  static constexpr const char* kNoBlePassword = "0000";


  std::uint16_t MODUL_CFG = 0;  // bit 2 memory card, bit 5 external control
  std::uint16_t KE_TYPE = 0;  // 1 BLE, 2 WLAN
  std::uint16_t LIMIT_CFG0 = 0;
  std::string sLogoFile;
  bool CFG_TIME_NOTEQUAL = false;
  std::int16_t RTC_OFFSET = 0;  // half hours
  std::uint8_t RTC_RULE = 0;
  std::uint8_t ViewTimeOff = 0;
  std::uint8_t ViewTimeLogo = 0;
  std::uint16_t ViewCfg = 0;
  TZuvViewGraphicList ViewGraphicList1;
  TZuvViewGraphicList ViewGraphicList2;
  TZuvViewTableList ViewTableList;
  std::uint16_t BLE_ZUV = 0;
  std::uint16_t BLE_VER = 0;
  std::uint16_t BLE_IF = 0;
  std::uint16_t BLE_CFG = 0;
  std::uint16_t BLE_TIME_CFG = 0;
  std::uint16_t BLE_TIME_FROM = 0;
  std::uint16_t BLE_TIME_TO = 0;
  std::string BLE_PWD;  // never logged or shown
  TKEBLEstateZUV6x0WxD KEBLEstate;
  std::uint16_t WLAN_CLASS = 0;
  std::uint16_t WLAN_VER = 0;
  std::uint16_t WLAN_PRINT = 0;
  std::uint16_t WLAN_CFG = 0;
  std::uint16_t WLAN_TIME_CFG = 0;
  std::uint16_t WLAN_TIME_FROM = 0;
  std::uint16_t WLAN_TIME_TO = 0;
  std::uint16_t WLAN_TIME_FROM2 = 0;
  std::uint16_t WLAN_TIME_TO2 = 0;
  std::string WLAN_CFG_POR;
  std::string WLAN_CFG_MAC;
  std::string WLAN_CFG_SSID;
  std::string WLAN_CFG_PWD;  // never logged or shown
  std::string WLAN_CFG_HOST;
  bool WLAN_CFG_PWD63 = false;
  bool WLAN_CFG_PWD_WRITE = false;
  TKEWLANstateZUV6x0WxD KEWLANstate;

  // Drops the network key, its bytes overwritten, and the order to write
  // it: once the module has it, or once its write has failed.
  void DropWlanKey();

  std::unique_ptr<TBaseZUV> createCopy() const override;
  void copyFrom(const TBaseZUV& source) override;
  double calculatePredictionTime(int typePrediction, int& ErrorCode) const override;
  bool hasRecordInfo() const override { return ID.VER >= MakeVersion(2, 24); }
  bool hasKE() const override { return ID.VER >= MakeVersion(1, 80); }
  bool hasBLE() const override { return !hasKE() || KE_TYPE == 1; }
  bool hasWLAN() const override { return hasKE() && KE_TYPE == 2; }
  bool hasSDCard() const override { return (MODUL_CFG & 0x0004) != 0; }
  std::string SerializeItem(const TObject& Item) const override;
  void DeserializeItem(TObject& Item, const std::string& AValue) const override;
  void copyRecState(const TZUV& source) override;
  TPageRef getREF_Page() const override;
  TCfgManagerRef getREF_CfgManager() const override { return TCfgManagerRef::of<TCfgManagerZUV6x0WxD>(); }
  std::string getTypeStr() const override;

  bool hasExternalControl() const { return ID.VER >= MakeVersion(2, 24) && (MODUL_CFG & 0x0020) != 0; }
  bool hasWifiAutostartPOR() const { return hasWLAN() && ID.VER > MakeVersion(2, 42); }
  bool has8DisplayLines() const { return ID.VER_PC <= MakeVersion(2, 26); }
  bool isVamo2orVamo3Available() const { return ID.VER > MakeVersion(2, 80); }
  bool hasKEState() const { return hasKE() && ID.VER > MakeVersion(2, 10); }
  bool hasLimits() const { return ID.VER >= MakeVersion(2, 24); }
  bool hasBleLimits() const { return hasBLE() && hasLimits(); }
  bool hasUTC() const { return ID.VER > MakeVersion(1, 8); }
  bool hasLocalStart() const { return ID.VER > MakeVersion(1, 10); }
  bool hasSyncTime() const { return ID.VER > MakeVersion(1, 12); }
  bool hasWLANTimeHourly() const { return hasWLAN() && ID.VER >= MakeVersion(1, 18); }
  bool isZuvNameAvaliable() const { return ID.VER >= MakeVersion(1, 2); }
  bool isBLEConfigurable() const { return ID.VER > MakeVersion(1, 8); }
  bool isBLEBaseStationAvailable() const { return ID.VER > MakeVersion(1, 16); }
  bool isTaskOptionsAvailable() const { return ID.VER > MakeVersion(1, 26); }
  bool areChannelsConfigurable() const { return ID.VER >= MakeVersion(1, 8); }
  bool hasHiddenChannels() const { return ID.VER_PC > MakeVersion(1, 16); }
  bool hasFastVamoRate() const { return ID.VER_PC > MakeVersion(2, 26); }

  int getKEState() const;
  std::string getBLEVersionStr() const;
  bool isRecActive(int task) const;
  void setRecActive(int task, bool active);

  TChannelZUV6x0WxD* Channel(int i) const { return dynamic_cast<TChannelZUV6x0WxD*>(FChannels[i]); }
  TMTaskZUV6x0WxD* Task(int i) const { return dynamic_cast<TMTaskZUV6x0WxD*>(FMTasks[i]); }
  TCfgManagerZUV6x0WxD& Sections() const { return dynamic_cast<TCfgManagerZUV6x0WxD&>(ConfigSections()); }
};

// The BLE PIN as the logger takes it: an empty text is the no-password
// value; three blanks are appended and the low bytes of the first four
// characters form the word, first character lowest.
std::uint32_t PasswordToWord(const std::string& pin);
// The four characters whose codes are the bytes of `w`, lowest first.
std::string WordToPassword(std::uint32_t w);

}  // namespace zuv
