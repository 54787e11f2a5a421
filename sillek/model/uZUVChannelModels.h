// The card reader's models of the channel-list loggers: TZUV6x0W with
// TZUV610WxD and TZUV630WxD, and TZUV620C, TZUV630WD, TZUV71, TZUV58 and
// TZUV590C. On the card road their channel lists stay empty (nothing copies
// a list into them), so their names and units answer for channels that do
// not exist; the page decoders fill in what the pages carry.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "drivers/zuv6x0wxd/kestate/uKEStateZUV6x0WxD.h"
#include "sillek/model/uChannelList.h"
#include "sillek/model/uRFSModul.h"
#include "sillek/model/uZUV.h"

namespace sillek {

// Version words: major in the high byte, two-digit minor in the low byte.
constexpr std::uint16_t Ver(unsigned major, unsigned minor) {
  // Ver(1, 14) is 0x010E, or 270. Plain integer comparison therefore orders versions: 1.80 is 336
  // and lies below 2.0, which is 512. A minor above 255 would spill into the major byte.
  return static_cast<std::uint16_t>((major << 8) | minor);
}

// What the channel-list models share: the channel, task and view lists of
// one unit and the fields every one of them carries. Not a logger model of
// its own; the naming rules below are the pieces the models combine.
class TZuvListModel : public TZUV {
 public:
  // Each model passes its own unit here, so Unit is fixed by the concrete class and not by what a
  // page contains.
  explicit TZuvListModel(chlist::TUnit unit) : Unit(unit) {}

  chlist::TUnit Unit;
  // The meaning of APP_ID depends on the model: 1 selects the vibration variant of TZUV630WD and
  // TZUV71 but the modem in TZUV590C, where 2 selects Modbus.
  std::uint16_t APP_ID = 0, STATE = 0;
  bool VALID_DIFFTIME = false;
  std::int32_t DIFFTIME = 0;
  double REC_STARTTIME = 0, REC_STOPTIME = 0;
  std::uint8_t REC_STARTMODE = 0, REC_STOPMODE = 0, REC_CTRL = 0, REC_OPT = 0;
  std::uint16_t REC_PAGE = 0, START_PAGE = 0, STOP_PAGE = 0;
  std::uint8_t REC_CAP = 0;
  // Channel() is the checked way into this list. Tasks refer to its entries by index, so
  // reordering the list changes which channels a task covers.
  chlist::TZuvChannelList Channels;
  chlist::TZuvTaskList Tasks;
  std::uint8_t ViewTimeOff = 0, ViewTimeLogo = 0;
  std::uint16_t ViewCfg = 0;
  // The two graphics are copied at different levels: the first by CopyListsAndIdentity, the second
  // by CopyCommon. TZUV58 copies only the first.
  chlist::TZuvViewGraphicList ViewGraphicList1, ViewGraphicList2;
  chlist::TZuvViewTableList ViewTableList;
  std::string ZUVNAME;
  std::uint16_t CFG_MODULE = 0;
  std::uint16_t BLE_ZUV = 0, BLE_VER = 0, BLE_IF = 0, BLE_CFG = 0, BLE_TIME_CFG = 0, BLE_TIME_FROM = 0,
                BLE_TIME_TO = 0;
  std::string BLE_PWD;
  bool bReadChannelInfo = false;
  std::int16_t RTC_OFFSET = 0;
  std::uint8_t RTC_RULE = 0;
  std::uint16_t KE_TYPE = 0;  // communication module: 1 BLE, 2 WLAN
  std::uint16_t WLAN_CLASS = 0, WLAN_VER = 0, WLAN_PRINT = 0, WLAN_CFG = 0, WLAN_TIME_CFG = 0, WLAN_TIME_FROM = 0,
                WLAN_TIME_TO = 0, WLAN_TIME_FROM2 = 0, WLAN_TIME_TO2 = 0;
  std::string WLAN_CFG_POR, WLAN_CFG_MAC, WLAN_CFG_SSID, WLAN_CFG_PWD, WLAN_CFG_HOST;

  // Fixed answer of the models that do not override it, so a 0 from here says nothing about a
  // measurement. TZUV590C reads the value stored in the channel.
  float GetChValue(std::uint32_t) override { return 0.0f; }
  // No scaling: the raw sample is only widened, so -5 becomes -5.0.
  float CalcChValue(std::uint32_t, std::int16_t x) override { return static_cast<float>(x); }
  // NaN is the sole invalid value, and the channel number plays no part in the test.
  bool IsValidValue(std::uint32_t ch, float value) override;
  // Formats without regard to the channel. TZUV590C overrides it to use the channel's display
  // format and comes back here for columns without a channel.
  std::string GetValueStr(std::uint32_t ch, float value) override;
  void FillDemoMode() override {}
  void SaveToFile() override {}

  // The logger name the data files carry (empty where the model has none).
  virtual std::string LoggerName() { return ZUVNAME; }

  int ChannelCount() const { return Channels.Count(); }
  // Gives nullptr beyond the list. The returned channel can be changed even through a const model,
  // as setRecActive and updateVamoChannel do on non-const ones.
  chlist::TZuvChannel* Channel(std::uint32_t index) const;

  std::string getBLEVersionStr() const;
  std::string getWLANVersionStr() const;
  // Reads the flags of the task's channels; there is no separate flag per task that could disagree
  // with them.
  bool isRecActive(int task) const;
  void setRecActive(int task, bool active);

 protected:
  // Channel ch div 4 with a suffix per ch mod 4; "<ch>?" when there is none.
  std::string NameBy4(std::uint32_t ch, const char* const suffix[4]) const;
  // index selects the channel, ch is the column shown in the substitute text. They differ whenever
  // four columns share a channel.
  std::string NameOf(std::uint32_t index, std::uint32_t ch) const;
  std::string UnitOf(std::uint32_t index, std::uint32_t ch) const;
  // getChID of channel `index`: the base answer beyond the list, the
  // argument itself while the firmware is at most `argUpTo`, else chID.
  std::uint16_t ChIdOf(std::uint32_t index, std::uint32_t ch, std::uint16_t argUpTo);
  // Covers the fields of this class that the models have in common. The WLAN words, APP_ID and
  // fields declared in a derived model are left to that model's CopyFrom.
  void CopyCommon(const TZuvListModel& s);
  // The part of CopyCommon every list model takes: identity, display
  // times, the channel and task lists, the view table and first graphic.
  void CopyListsAndIdentity(const TZuvListModel& s);
};

// --- ZUV6x0W ---

class TZUV6x0W : public TZuvListModel {
 public:
  TZUV6x0W() : TZuvListModel(chlist::TUnit::ZUV6x0W) {}

  double CFG_TIME = 0;
  bool CFG_TIME_NOTEQUAL = false;
  // Bit 5 of MODUL_CFG is what hasExternalControl tests, here and in TZUV630WxD.
  std::uint16_t MODUL_CFG = 0, ACCU_CAPACITY = 0;
  bool bReadChannelLimit = false;
  bool WLAN_CFG_PWD63 = false, WLAN_CFG_PWD_WRITE = false;
  // Both state objects are created with the model because CopyFrom dereferences them on either
  // side; resetting one to null would break it. The unique_ptr members also rule out the implicit
  // copy constructor, so copies go through CopyFrom or CreateCopy.
  std::unique_ptr<zuv::TKEWLANstateZUV6x0WxD> KEWLANstate = std::make_unique<zuv::TKEWLANstateZUV6x0WxD>();
  std::unique_ptr<zuv::TKEBLEstateZUV6x0WxD> KEBLEstate = std::make_unique<zuv::TKEBLEstateZUV6x0WxD>();
  std::uint16_t LIMIT_CFG0 = 0;
  chlist::TIntAllTaskList IntAllTasks;

  // Follows the same layout switch as the name and unit: the column itself from version 2 on,
  // column div 4 before.
  std::uint16_t getChID(std::uint32_t ch) override;
  std::string GetChName(std::uint32_t ch) override;
  std::string GetChUnit(std::uint32_t ch) override;
  std::string GetName() override;
  bool hasUTC() override { return ID_VER > Ver(1, 8); }
  // A firmware without the name field gives an empty string, even if ZUVNAME holds text.
  std::string LoggerName() override { return IsZuvNameAvaliable() ? ZUVNAME : std::string(); }

  virtual void CopyFrom(const TZUV6x0W& source);
  virtual std::unique_ptr<TZUV6x0W> CreateCopy() const;

  // Switches the column layout for id, name and unit together. Below 2.0 a channel has four
  // columns, from 2.0 on just one.
  virtual bool isVersion2() { return ID_VER >= Ver(2, 0); }
  virtual bool IsZuvNameAvaliable() { return ID_VER > Ver(1, 1); }
  virtual bool IsBatTaskAvailable() { return ID_VER > Ver(1, 5); }
  // Includes 1.8 itself, whereas isBLEConfigurable below uses > and so starts at 1.9. Keep the
  // operators apart when editing these thresholds.
  virtual bool areChannelsConfigurable() { return ID_VER >= Ver(1, 8); }
  virtual bool isBLEConfigurable() { return ID_VER > Ver(1, 8); }
  virtual bool hasLocalStart() { return ID_VER > Ver(1, 10); }
  virtual bool hasSyncTime() { return ID_VER > Ver(1, 12); }
  virtual bool arePSensorConfigurable() { return ID_VER >= Ver(1, 15); }
  virtual bool isFastpeakAvailable() { return true; }
  virtual bool isTaskConfigurationAvailable() { return ID_VER > Ver(1, 26); }
  virtual bool isTaskOptionsAvailable() { return ID_VER > Ver(1, 26); }
  virtual bool isBLEBaseStationAvailable() { return ID_VER > Ver(1, 16); }
  virtual bool hasAppID() { return ID_VER > Ver(1, 18); }
  // Gate for everything about the communication module: hasKEState, hasWLAN and hasBLE all ask it,
  // and since it is virtual, an override changes their answers too.
  virtual bool hasKE() { return ID_VER >= Ver(1, 80); }
  virtual bool hasExtendedInternalTaskInfo() { return ID_VER >= Ver(1, 84); }
  virtual bool hasCfgTime() { return ID_VER > Ver(2, 4); }
  virtual bool hasCfgTime2() { return ID_VER > Ver(2, 45); }
  virtual bool hasKEState() { return hasKE() && ID_VER > Ver(2, 10); }
  // Tests ID_VER_PC, not the ID_VER used by most neighbours; hasFastVamoRate and has8DisplayLines
  // do the same. Both words must be set before these queries.
  virtual bool hasHiddenChannels() { return ID_VER_PC > Ver(1, 16); }
  virtual bool hasWLANTimeHourly() { return hasWLAN() && ID_VER >= Ver(1, 18); }
  virtual bool hasLimits() { return ID_VER >= Ver(2, 24); }
  virtual bool hasRecordInfo() { return ID_VER >= Ver(2, 24); }
  // Needs the version and the configuration bit: from 2.24 on, MODUL_CFG 0x0020 gives true and
  // 0x001F gives false.
  virtual bool hasExternalControl() { return ID_VER >= Ver(2, 24) && ((MODUL_CFG >> 5) & 1); }
  virtual bool hasBleLimits() { return hasBLE() && hasLimits() && ID_VER >= Ver(2, 24); }
  virtual bool hasFastVamoRate() { return ID_VER_PC > Ver(2, 26); }
  // Here the exact opposite of hasFastVamoRate, with 2.26 still on this side. TZUV630WxD answers
  // true to both, so neither can be derived from the other.
  virtual bool has8DisplayLines() { return ID_VER_PC <= Ver(2, 26); }
  virtual bool hasWifiAutostartPOR() { return false; }
  virtual bool IsFX2orFX3Available() { return false; }

  // KE_TYPE counts only once hasKE holds; a value of 2 on older firmware is ignored. With the
  // interface present and KE_TYPE 0, both this and hasBLE are false.
  bool hasWLAN() { return hasKE() && KE_TYPE == 2; }
  // A logger without a module interface counts as BLE.
  bool hasBLE() { return !(hasKE() && KE_TYPE != 1); }
};

class TZUV610WxD : public TZUV6x0W {
 public:
  bool IsKnownVersion(std::uint16_t ModulClass, std::uint16_t ModulVersion) override;
  // Needs WLAN as well as firmware above 2.42, so the answer changes with KE_TYPE on the same
  // firmware.
  bool hasWifiAutostartPOR() override { return hasWLAN() && ID_VER > Ver(2, 42); }
  bool IsFX2orFX3Available() override { return ID_VER > Ver(2, 80); }
  // Two separate ranges: 1.80 and 2.0 are accepted, 1.81 is not. It judges only the version word
  // passed in; IsKnownVersion adds the class word.
  static bool AcceptsVersion(std::uint16_t pc) {
    return (pc >= Ver(1, 0) && pc <= Ver(1, 80)) || (pc >= Ver(2, 0) && pc <= Ver(2, 28));
  }
};

// Replaces nearly all firmware thresholds of TZUV6x0W with fixed answers. Two queries are
// inherited: hasCfgTime2 still compares ID_VER with 2.45, and hasWifiAutostartPOR stays false. A
// new query in the base needs a decision here as well.
class TZUV630WxD : public TZUV6x0W {
 public:
  bool IsKnownVersion(std::uint16_t ModulClass, std::uint16_t ModulVersion) override;
  std::string GetName() override;
  bool hasUTC() override { return true; }
  static bool AcceptsVersion(std::uint16_t pc) { return pc == Ver(2, 0); }

  // Fixes the layout at one column per channel, so names here never carry the min, max and avg
  // suffixes.
  bool isVersion2() override { return true; }
  bool IsZuvNameAvaliable() override { return true; }
  bool IsBatTaskAvailable() override { return true; }
  bool areChannelsConfigurable() override { return true; }
  bool isBLEConfigurable() override { return true; }
  bool hasLocalStart() override { return true; }
  bool hasSyncTime() override { return true; }
  bool arePSensorConfigurable() override { return true; }
  bool isFastpeakAvailable() override { return false; }
  bool isTaskConfigurationAvailable() override { return true; }
  bool isTaskOptionsAvailable() override { return true; }
  bool isBLEBaseStationAvailable() override { return true; }
  bool hasAppID() override { return true; }
  bool hasKE() override { return true; }
  bool hasExtendedInternalTaskInfo() override { return true; }
  bool hasCfgTime() override { return true; }
  // Drops the 2.10 threshold of the base and follows hasKE alone, which is true here.
  bool hasKEState() override { return hasKE(); }
  bool hasHiddenChannels() override { return true; }
  bool hasWLANTimeHourly() override { return hasWLAN(); }
  // Also switches off hasBleLimits below, which needs both BLE and limits.
  bool hasLimits() override { return false; }
  bool hasRecordInfo() override { return true; }
  // Only the configuration bit decides; the base version also asks for firmware 2.24.
  bool hasExternalControl() override { return (MODUL_CFG >> 5) & 1; }
  bool hasBleLimits() override { return hasBLE() && hasLimits(); }
  bool hasFastVamoRate() override { return true; }
  bool has8DisplayLines() override { return true; }
  bool IsFX2orFX3Available() override { return true; }
};

// The BLE module's state text as the card reader shows it (fixed texts,
// padded to one width).
std::string BLEStateText(const zuv::TKEBLEstateZUV6x0WxD& state);

// --- ZUV620C, ZUV630WD, ZUV71 ---

class TZUV620C : public TZuvListModel {
 public:
  TZUV620C() : TZuvListModel(chlist::TUnit::ZUV620c) {}
  // The id of channel ch / 4, or the column number itself up to firmware 1.14. An absent channel
  // gets the base class answer.
  std::uint16_t getChID(std::uint32_t ch) override { return ChIdOf(ch / 4, ch, Ver(1, 14)); }
  std::string GetChName(std::uint32_t ch) override;
  std::string GetChUnit(std::uint32_t ch) override;
  // The text returned differs from the class name, so the two cannot be matched against each
  // other.
  std::string GetName() override { return ID_CLASS == 0x6619 ? "ZUV905WD" : "?"; }
  bool IsKnownVersion(std::uint16_t ModulClass, std::uint16_t ModulVersion) override;
  bool hasUTC() override { return ID_VER > Ver(1, 8); }
  std::string LoggerName() override { return IsZuvNameAvaliable() ? ZUVNAME : std::string(); }
  // Adds nothing to CopyCommon, which already handles a copy onto itself. A field added to this
  // class would need copying here.
  virtual void CopyFrom(const TZUV620C& source) { CopyCommon(source); }
  virtual std::unique_ptr<TZUV620C> CreateCopy() const;
  static bool AcceptsVersion(std::uint16_t pc) { return pc >= Ver(1, 0) && pc <= Ver(1, 12); }

  bool IsZuvNameAvaliable() const { return ID_VER > Ver(1, 1); }
  bool IsBatTaskAvailable() const { return ID_VER > Ver(1, 5); }
  bool areChannelsConfigurable() const { return ID_VER >= Ver(1, 8); }
  bool isBLEConfigurable() const { return ID_VER > Ver(1, 8); }
  bool hasLocalStart() const { return ID_VER > Ver(1, 10); }
  bool hasSyncTime() const { return ID_VER > Ver(1, 12); }
};

// The vibration settings record of the ZUV630WD and ZUV71 (carried only).
struct TZuvDorb5 {
  // Plain values and fixed arrays, so one assignment copies the whole record, as TZUV630WD and
  // TZUV71 do in CopyFrom.
  std::uint16_t VIBRA_CTRL = 0, VIBRA_ID = 0, VIBRA_TIMING_ON = 0, VIBRA_TIMING_OFF = 0;
  std::uint8_t VIBRA_TIMING_DELAY[8]{}, VIBRA_ANGLE_FROM[8]{}, VIBRA_ANGLE_TO[8]{};
};

class TZUV630WD : public TZuvListModel {
 public:
  TZUV630WD() : TZuvListModel(chlist::TUnit::ZUV630WD) {}
  TZuvDorb5 DORB5;
  std::uint8_t VAMO[42]{};
  std::uint16_t VAMO_SN = 0;
  std::uint8_t VAMO_TYPE = 0, VAMO_IDX = 0;

  // The threshold 0 means the column number is returned only while ID_VER is zero; with any other
  // firmware the stored id applies.
  std::uint16_t getChID(std::uint32_t ch) override { return ChIdOf(ch / 4, ch, 0); }
  std::string GetChName(std::uint32_t ch) override;
  // Follows isVersionType2 just as GetChName does: column 6 is channel 6 from firmware 1.8 on, and
  // channel 1 before.
  std::string GetChUnit(std::uint32_t ch) override { return UnitOf(isVersionType2() ? ch : ch / 4, ch); }
  std::string GetName() override;
  bool IsKnownVersion(std::uint16_t ModulClass, std::uint16_t ModulVersion) override;
  bool hasUTC() override { return true; }
  virtual void CopyFrom(const TZUV630WD& source);
  virtual std::unique_ptr<TZUV630WD> CreateCopy() const;
  static bool AcceptsVersion(std::uint16_t pc) { return pc >= Ver(1, 0) && pc <= Ver(1, 12); }

  bool IsZuvNameAvaliable() const { return true; }
  // Tests APP_ID alone, while TZUV71 also demands a firmware that has the field.
  bool isDorb5() const { return APP_ID == 1; }
  // First true at 1.8, because the comparison is strict.
  bool isVersionType2() const { return ID_VER > Ver(1, 7); }
  bool hasRecordInfo() const { return ID_VER > Ver(1, 8); }
  bool hasVamoExtendedInterface() const { return ID_VER > Ver(1, 8); }
  bool isPimRAX() const { return ID_CLASS == 0x6624; }
  // The count depends on the class word, so ID_CLASS must be set before it is used as a loop
  // limit.
  int getVamoChannels() const { return isPimRAX() ? 6 : 5; }
  // A plug-in sensor entry of the pages: name, unit and an id made of the
  // sensor's serial number and channel.
  void updateVamoChannel(int channel, int vamochannel, std::uint32_t sn, const std::string& sName,
                         const std::string& sUnit);
};

class TZUV71 : public TZuvListModel {
 public:
  TZUV71() : TZuvListModel(chlist::TUnit::ZUV71) {}
  TZuvDorb5 DORB5;

  std::uint16_t getChID(std::uint32_t ch) override { return ChIdOf(ch / 4, ch, Ver(1, 14)); }
  std::string GetChName(std::uint32_t ch) override;
  std::string GetChUnit(std::uint32_t ch) override { return UnitOf(ch / 4, ch); }
  std::string GetName() override { return ID_CLASS == 0x6626 ? "ZUV71" : "?"; }
  bool IsKnownVersion(std::uint16_t ModulClass, std::uint16_t ModulVersion) override;
  bool hasUTC() override { return ID_VER > Ver(1, 8); }
  std::string LoggerName() override { return IsZuvNameAvaliable() ? ZUVNAME : std::string(); }
  virtual void CopyFrom(const TZUV71& source);
  virtual std::unique_ptr<TZUV71> CreateCopy() const;
  static bool AcceptsVersion(std::uint16_t pc) { return pc >= Ver(1, 0) && pc <= Ver(1, 80); }

  bool IsZuvNameAvaliable() const { return ID_VER > Ver(1, 1); }
  bool hasAppID() const { return ID_VER > Ver(1, 18); }
  // APP_ID is believed only from firmware 1.19 on; before that a value of 1 does not select the
  // vibration variant.
  bool isDorb5() const { return hasAppID() && APP_ID == 1; }
  bool hasKE() const { return ID_VER >= Ver(1, 80); }
  // Same rule as in TZUV6x0W, but not virtual here: KE_TYPE 2 counts from firmware 1.80 on.
  bool hasWLAN() const { return hasKE() && KE_TYPE == 2; }
  bool hasBLE() const { return !(hasKE() && KE_TYPE != 1); }
};

// --- ZUV58, ZUV590C ---

class TZUV58 : public TZuvListModel {
 public:
  TZUV58() : TZuvListModel(chlist::TUnit::ZUV58) {}
  struct TZUV58CfgT {
    std::uint8_t USR1_ALARM_PRE[8]{}, USR1_ALARM_MAIN[8]{}, USR1_TIME[4]{};
    std::uint8_t USR1_DATE = 0;
  };
  TZUV58CfgT T1, T2;

  std::string GetChName(std::uint32_t ch) override;
  std::string GetChUnit(std::uint32_t ch) override { return UnitOf(ch / 4, ch); }
  std::string GetName() override { return ID_CLASS == 0x6616 ? "ZUV58" : "?"; }
  bool IsKnownVersion(std::uint16_t ModulClass, std::uint16_t ModulVersion) override;
  std::string LoggerName() override { return {}; }  // the logger keeps no name
  virtual void CopyFrom(const TZUV58& source);
  virtual std::unique_ptr<TZUV58> CreateCopy() const;
  // A single accepted version, so a logger of this class reporting 1.1 gets no model from the
  // factory.
  static bool AcceptsVersion(std::uint16_t pc) { return pc == Ver(1, 0); }

  bool IsBatTaskAvailable() const { return ID_VER > Ver(1, 4); }
  bool isSection2B() const { return ID_VER > Ver(1, 4); }
};

// Columns 0 to 63 come from the channel list, four per channel; columns from 64 on belong to radio
// modules, 16 per module, and are answered by FRFSModulList. Code that walks the columns has to
// respect this border.
class TZUV590C : public TZuvListModel {
 public:
  TZUV590C() : TZuvListModel(chlist::TUnit::ZUV590c) {}
  std::uint16_t CURRENT_PAGE = 0, CFG_BLE = 0;
  std::uint8_t RFS_CTRL = 0;
  std::uint16_t RFS_SN[10]{};
  TRFSModulList FRFSModulList;
  std::uint8_t MEM_TYPE0 = 0, MEM_TYPE1 = 0;
  std::uint16_t MEM_PAGES = 0, MEM_PAGESIZE = 0, MODEM_STD_CNT = 0, MODEM_ALARM_CNT = 0;
  std::uint8_t MODEM_LIMITS[48]{};
  std::string URL;
  bool WLAN_CFG_PWD63 = false, WLAN_CFG_PWD_WRITE = false, WLAN_CFG_WRITE = false;
  std::uint8_t MODBUS_ADDR = 0;

  std::string GetChName(std::uint32_t ch) override;
  std::string GetChUnit(std::uint32_t ch) override;
  float GetChValue(std::uint32_t chn) override;
  // Uses the channel's own display format where the channel exists, and the general format of the
  // base class otherwise.
  std::string GetValueStr(std::uint32_t ch, float value) override;
  std::string GetName() override;
  bool IsKnownVersion(std::uint16_t ModulClass, std::uint16_t ModulVersion) override;
  bool hasUTC() override { return ID_VER >= Ver(3, 0); }
  virtual void CopyFrom(const TZUV590C& source);
  virtual std::unique_ptr<TZUV590C> CreateCopy() const;
  // Both ends are included. The upper end, 3.86, is also the firmware from which hasKE and
  // hasModbus can be true.
  static bool AcceptsVersion(std::uint16_t pc) { return pc >= Ver(3, 0) && pc <= Ver(3, 86); }

  // "SM-<sn>" of the radio module behind a channel from 64 on, else empty.
  std::string GetModulName(std::uint32_t ch) const;

  bool IsZuvNameAvaliable() const { return ID_VER > Ver(1, 1); }
  bool IsBatTaskAvailable() const { return ID_VER > Ver(1, 5); }
  bool areChannelsConfigurable() const { return ID_VER >= Ver(1, 8); }
  bool hasLocalStart() const { return ID_VER >= Ver(3, 0); }
  bool hasSyncTime() const { return ID_VER >= Ver(3, 0); }
  bool hasURL() const { return ID_VER >= Ver(3, 80); }
  bool hasKE() const { return ID_VER >= Ver(3, 86); }
  // Here BLE needs the module interface.
  bool hasBLE() const { return hasKE() && KE_TYPE == 1; }
  bool hasWLAN() const { return hasKE() && KE_TYPE == 2; }
  // Excludes the modem: from 3.86 on APP_ID picks one of them, 2 for Modbus and 1 for the modem.
  bool hasModbus() const { return ID_VER >= Ver(3, 86) && APP_ID == 2; }
  // Firmware 3.8 to 3.85 has the modem whatever APP_ID says; from 3.86 on APP_ID must be 1. Note
  // that 3.8 is minor 8 (0x0308) and lies well below 3.80 (0x0350).
  bool hasModem() const { return ID_VER >= Ver(3, 8) && (ID_VER < Ver(3, 86) || APP_ID == 1); }
};

// Registers the channel-list models with the model-class finder.
void RegisterChannelListModels();

}  // namespace sillek
