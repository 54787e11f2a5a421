/*
 * Answers names, units, ids and value texts for the channel-list loggers, copies their models and
 * registers their classes. A caller passes a column number, which the model turns into a list
 * index, either directly or as column div 4; the shared helpers then look the channel up and fall
 * back to a substitute when it is absent. For some models ID_VER decides which of the two layouts
 * applies, so it must be set before names are asked for. Copying is layered: identity and lists
 * first, then the common fields, then what the model adds.
 */
#include "sillek/model/uZUVChannelModels.h"

#include "core/ubConvert.h"
#include "sillek/common/uTicks.h"
#include "sillek/common/uTools.h"

namespace sillek {

namespace {
// Indexed by column mod 4. Column 6 belongs to channel 6 / 4 = 1 and takes suffix 6 % 4 = 2, so it
// reads as that channel's name plus " max".
const char* const kStatSuffix[4] = {"", " min", " max", " avg"};
// Same indexing as above: column 7 is channel 1 with " alarm state". Columns 1 and 3 are the state
// texts, which is why TZUV620C::GetChUnit gives those two no unit.
const char* const kStateSuffix[4] = {"", " state", " alarm", " alarm state"};
std::string Missing(std::uint32_t ch) { return std::to_string(ch) + "?"; }
}  // namespace

// --- shared ---

bool TZuvListModel::IsValidValue(std::uint32_t, float value) { return !IsNaNValue(value); }

std::string TZuvListModel::GetValueStr(std::uint32_t, float value) { return chlist::GeneralValueText15(value); }

// The bound is compared unsigned before the index is narrowed to int, so an index at or beyond the
// count ends in nullptr and GetItem never sees it. Callers have to test the result, above all
// while the list is empty.
chlist::TZuvChannel* TZuvListModel::Channel(std::uint32_t index) const {
  return index < static_cast<std::uint32_t>(Channels.Count()) ? Channels.GetItem(static_cast<int>(index)) : nullptr;
}

// The lookup uses index, the substitute text uses ch. With index 5 and column 22, a missing
// channel reads "22?", so the text still tells which column was asked for.
std::string TZuvListModel::NameOf(std::uint32_t index, std::uint32_t ch) const {
  const chlist::TZuvChannel* c = Channel(index);
  return c ? c->GetName() : Missing(ch);
}

std::string TZuvListModel::UnitOf(std::uint32_t index, std::uint32_t ch) const {
  const chlist::TZuvChannel* c = Channel(index);
  return c ? c->GetUnit() : Missing(ch);
}

// The four columns of a channel differ only in the suffix. The suffix array must have four
// entries, because ch % 4 reaches 3.
std::string TZuvListModel::NameBy4(std::uint32_t ch, const char* const suffix[4]) const {
  const chlist::TZuvChannel* c = Channel(ch / 4);
  return c ? c->GetName() + suffix[ch % 4] : Missing(ch);
}

// The order of the tests matters: the missing channel is handled first, since the last line
// dereferences c. With argUpTo 1.14, firmware 1.14 returns the column number cut to 16 bits, and
// 1.15 returns the id stored in the channel.
std::uint16_t TZuvListModel::ChIdOf(std::uint32_t index, std::uint32_t ch, std::uint16_t argUpTo) {
  const chlist::TZuvChannel* c = Channel(index);
  if (!c) return TZUV::getChID(index);
  if (ID_VER <= argUpTo) return static_cast<std::uint16_t>(ch);
  return c->Info.chID;
}

namespace {
// Copies field by field, so a BLE field added to the models must also be added here, or copies
// will lack it without any error.
template <class M>
void CopyBleWords(M& d, const M& s) {
  d.BLE_ZUV = s.BLE_ZUV;
  d.BLE_VER = s.BLE_VER;
  d.BLE_IF = s.BLE_IF;
  d.BLE_CFG = s.BLE_CFG;
  d.BLE_TIME_CFG = s.BLE_TIME_CFG;
  d.BLE_TIME_FROM = s.BLE_TIME_FROM;
  d.BLE_TIME_TO = s.BLE_TIME_TO;
  d.BLE_PWD = s.BLE_PWD;
}

// KE_TYPE travels with the WLAN words because hasWLAN and hasBLE depend on it; a copy without it
// could report a different communication module.
template <class M>
void CopyWlanWords(M& d, const M& s) {
  d.KE_TYPE = s.KE_TYPE;
  d.WLAN_CLASS = s.WLAN_CLASS;
  d.WLAN_VER = s.WLAN_VER;
  d.WLAN_PRINT = s.WLAN_PRINT;
  d.WLAN_CFG = s.WLAN_CFG;
  d.WLAN_TIME_CFG = s.WLAN_TIME_CFG;
  d.WLAN_TIME_FROM = s.WLAN_TIME_FROM;
  d.WLAN_TIME_TO = s.WLAN_TIME_TO;
  d.WLAN_TIME_FROM2 = s.WLAN_TIME_FROM2;
  d.WLAN_TIME_TO2 = s.WLAN_TIME_TO2;
}
}  // namespace

// Has no self-copy test of its own. CopyCommon and TZUV58::CopyFrom make that test before they
// call it, and a new caller must do the same.
void TZuvListModel::CopyListsAndIdentity(const TZuvListModel& s) {
  CopyIdentity(s);
  ViewTimeOff = s.ViewTimeOff;
  ViewTimeLogo = s.ViewTimeLogo;
  Channels.CopyFrom(s.Channels);
  Tasks.CopyFrom(s.Tasks);
  ViewTableList.CopyFrom(s.ViewTableList);
  ViewGraphicList1.CopyFrom(s.ViewGraphicList1);
}

void TZuvListModel::CopyCommon(const TZuvListModel& s) {
  if (&s == this) return;
  CopyListsAndIdentity(s);
  ViewGraphicList2.CopyFrom(s.ViewGraphicList2);
  ZUVNAME = s.ZUVNAME;
  CFG_MODULE = s.CFG_MODULE;
  CopyBleWords(*this, s);
  bReadChannelInfo = s.bReadChannelInfo;
  RTC_OFFSET = s.RTC_OFFSET;
  RTC_RULE = s.RTC_RULE;
}

// With interface value 15 the version word is a plain count and not a major and minor pair:
// BLE_VER 7 gives "0.7". Other interface values go through VersionToText.
std::string TZuvListModel::getBLEVersionStr() const {
  if (BLE_IF == 15) return "0." + std::to_string(BLE_VER);
  return zuv::VersionToText(BLE_VER);
}

std::string TZuvListModel::getWLANVersionStr() const { return zuv::VersionToText(WLAN_VER); }

// One recording channel is enough to make the task active. An unknown task counts as inactive, and
// entries without a channel in the list are skipped.
bool TZuvListModel::isRecActive(int task) const {
  const chlist::TZuvTask* t = Tasks.GetItem(task);
  if (!t) return false;
  for (int i = 0; i < t->ChannelCount() && i < Channels.Count(); ++i) {
    const chlist::TZuvChannel* c = Channels.GetItem(t->GetChannel(i));
    if (c && c->RecActive) return true;
  }
  return false;
}

// The flag lives in the channel and not in the task, so a channel used by two tasks changes for
// both of them.
void TZuvListModel::setRecActive(int task, bool active) {
  const chlist::TZuvTask* t = Tasks.GetItem(task);
  if (!t) return;
  for (int i = 0; i < t->ChannelCount() && i < Channels.Count(); ++i)
    if (chlist::TZuvChannel* c = Channels.GetItem(t->GetChannel(i))) c->RecActive = active;
}

// --- ZUV6x0W ---

std::uint16_t TZUV6x0W::getChID(std::uint32_t ch) { return ChIdOf(isVersion2() ? ch : ch / 4, ch, Ver(1, 14)); }

// Column 5 is channel 5 itself from version 2 on; before that it is channel 1 with " min".
// GetChUnit and getChID make the same choice and must stay in step with this.
std::string TZUV6x0W::GetChName(std::uint32_t ch) {
  return isVersion2() ? NameOf(ch, ch) : NameBy4(ch, kStatSuffix);
}

std::string TZUV6x0W::GetChUnit(std::uint32_t ch) { return UnitOf(isVersion2() ? ch : ch / 4, ch); }

std::string TZUV6x0W::GetName() {
  if (ID_CLASS != 0x6617) return "?";
  // hasBLE is also true without a module interface, so the last name is reached only when the
  // interface exists and KE_TYPE is neither 1 nor 2.
  return hasWLAN() ? "ZUV610W2D" : hasBLE() ? "ZUV610WD" : "ZUV610WxD";
}

void TZUV6x0W::CopyFrom(const TZUV6x0W& s) {
  if (&s == this) return;
  CopyCommon(s);
  // CopyCommon also takes CFG_MODULE, which this unit does not declare:
  // it stays zero on both sides.
  APP_ID = s.APP_ID;
  // Copies the contents into the state object this model already owns. The pointers stay separate,
  // so later changes to one model do not reach the other.
  KEWLANstate->CopyFrom(*s.KEWLANstate);
  KEBLEstate->CopyFrom(*s.KEBLEstate);
  CFG_TIME = s.CFG_TIME;
  CFG_TIME_NOTEQUAL = s.CFG_TIME_NOTEQUAL;
  MODUL_CFG = s.MODUL_CFG;
  CopyWlanWords(*this, s);
  bReadChannelLimit = s.bReadChannelLimit;
  LIMIT_CFG0 = s.LIMIT_CFG0;
}

std::unique_ptr<TZUV6x0W> TZUV6x0W::CreateCopy() const {
  return MakeCopy(*this);
}

bool TZUV610WxD::IsKnownVersion(std::uint16_t cls, std::uint16_t pc) { return cls == 0x6617 && AcceptsVersion(pc); }

bool TZUV630WxD::IsKnownVersion(std::uint16_t cls, std::uint16_t pc) { return cls == 0x6621 && AcceptsVersion(pc); }

std::string TZUV630WxD::GetName() { return hasWLAN() ? "ZUV630W2D" : hasBLE() ? "ZUV630WD" : "ZUV630WxD"; }

// The four texts are all 11 characters wide. A new state text needs the same padding to keep the
// width.
std::string BLEStateText(const zuv::TKEBLEstateZUV6x0WxD& state) {
  switch (state.state) {
    case 2: return "advertising";
    case 3: return "connected  ";
    case 5: return "closing    ";
    default: return "inactive   ";
  }
}

// --- ZUV620C ---

std::string TZUV620C::GetChName(std::uint32_t ch) { return NameBy4(ch, kStateSuffix); }

std::string TZUV620C::GetChUnit(std::uint32_t ch) {
  // The state columns carry no unit, whether the channel exists or not.
  if (ch % 4 == 1 || ch % 4 == 3) return {};
  // Only columns 0 and 2 of each group of four get here: column 6 asks for the unit of channel 1.
  return UnitOf(ch / 4, ch);
}

bool TZUV620C::IsKnownVersion(std::uint16_t cls, std::uint16_t pc) { return cls == 0x6619 && AcceptsVersion(pc); }

std::unique_ptr<TZUV620C> TZUV620C::CreateCopy() const {
  return MakeCopy(*this);
}

// --- ZUV630WD ---

std::string TZUV630WD::GetChName(std::uint32_t ch) {
  return isVersionType2() ? NameOf(ch, ch) : NameBy4(ch, kStatSuffix);
}

std::string TZUV630WD::GetName() {
  if (ID_CLASS == 0x6621) return "ZUV630WD";
  if (ID_CLASS == 0x6624) return "pimRAX3";
  return "?";
}

bool TZUV630WD::IsKnownVersion(std::uint16_t cls, std::uint16_t pc) { return cls == 0x6621 && AcceptsVersion(pc); }

void TZUV630WD::CopyFrom(const TZUV630WD& s) {
  if (&s == this) return;
  CopyCommon(s);
  APP_ID = s.APP_ID;
  DORB5 = s.DORB5;
}

std::unique_ptr<TZUV630WD> TZUV630WD::CreateCopy() const {
  return MakeCopy(*this);
}

// Overwrites name, unit and id of an existing channel; it does not append one, so a channel
// outside the list leaves the model unchanged.
void TZUV630WD::updateVamoChannel(int channel, int vamochannel, std::uint32_t sn, const std::string& sName,
                                  const std::string& sUnit) {
  // The sign is tested before the cast, since a negative channel would otherwise become a large
  // unsigned index.
  chlist::TZuvChannel* c = channel >= 0 ? Channel(static_cast<std::uint32_t>(channel)) : nullptr;
  if (!c) return;
  c->Info.sName = sName;
  c->Info.sUnit = sUnit;
  // Each serial number takes two ids, chosen by the lowest bit of vamochannel. Serial 1000 with
  // channel 3 gives 2001; serial 40000 with channel 0 gives 80000 - 65536 = 14464, so ids repeat
  // for serials 32768 apart.
  c->Info.chID = static_cast<std::uint16_t>((2u * sn + (static_cast<unsigned>(vamochannel) & 1u)) % 65536u);
}

// --- ZUV71 ---

std::string TZUV71::GetChName(std::uint32_t ch) { return NameBy4(ch, kStatSuffix); }

bool TZUV71::IsKnownVersion(std::uint16_t cls, std::uint16_t pc) { return cls == 0x6626 && AcceptsVersion(pc); }

void TZUV71::CopyFrom(const TZUV71& s) {
  if (&s == this) return;
  CopyCommon(s);
  APP_ID = s.APP_ID;
  DORB5 = s.DORB5;
  CopyWlanWords(*this, s);
}

std::unique_ptr<TZUV71> TZUV71::CreateCopy() const {
  return MakeCopy(*this);
}

// --- ZUV58 ---

std::string TZUV58::GetChName(std::uint32_t ch) { return NameBy4(ch, kStatSuffix); }

bool TZUV58::IsKnownVersion(std::uint16_t cls, std::uint16_t pc) { return cls == 0x6616 && AcceptsVersion(pc); }

void TZUV58::CopyFrom(const TZUV58& s) {
  if (&s == this) return;
  CopyListsAndIdentity(s);  // with the one display graphic of this logger
}

std::unique_ptr<TZUV58> TZUV58::CreateCopy() const {
  return MakeCopy(*this);
}

// --- ZUV590C ---

std::string TZUV590C::GetChName(std::uint32_t ch) {
  // Columns 0 to 63 are four each for channels 0 to 15. From 64 on, each radio module has 16
  // columns: column 85 gives 21, hence module 1, channel 5.
  if (ch >= 64)
    return FRFSModulList.getChannelName(static_cast<int>((ch - 64) / 16), static_cast<int>((ch - 64) % 16));
  return NameBy4(ch, kStatSuffix);
}

std::string TZUV590C::GetChUnit(std::uint32_t ch) {
  if (ch >= 64)
    return FRFSModulList.getChannelUnit(static_cast<int>((ch - 64) / 16), static_cast<int>((ch - 64) % 16));
  return UnitOf(ch / 4, ch);
}

std::string TZUV590C::GetModulName(std::uint32_t ch) const {
  // Must come before the subtraction, which is unsigned: column 3 would wrap to a huge module
  // number.
  if (ch < 64) return {};
  return FRFSModulList.getModulName(static_cast<int>((ch - 64) / 16));
}

float TZUV590C::GetChValue(std::uint32_t chn) {
  const chlist::TZuvChannel* c = Channel(chn);
  return c ? c->fValue : 0.0f;
}

std::string TZUV590C::GetValueStr(std::uint32_t ch, float value) {
  // The channel list stays empty on the card road, and the radio channels
  // are not in it at all: a channel without an entry takes the general
  // format instead of failing.
  const chlist::TZuvChannel* c = Channel(ch);
  if (!c) return TZuvListModel::GetValueStr(ch, value);
  // Only the lowest three bits of the display format go into the formatting; the mask drops the
  // rest.
  return zuv::FormatDecimals(c->Info.nDispFmt & 7, value);
}

std::string TZUV590C::GetName() { return ModelNameFromId(ID_CLASS, ID_VER_PC); }

bool TZUV590C::IsKnownVersion(std::uint16_t cls, std::uint16_t pc) { return cls == 0x6615 && AcceptsVersion(pc); }

void TZUV590C::CopyFrom(const TZUV590C& s) {
  if (&s == this) return;
  CopyIdentity(s);
  APP_ID = s.APP_ID;
  ViewTimeOff = s.ViewTimeOff;
  ViewTimeLogo = s.ViewTimeLogo;
  ZUVNAME = s.ZUVNAME;
  STATE = s.STATE;
  KE_TYPE = s.KE_TYPE;
  CopyBleWords(*this, s);
  CopyWlanWords(*this, s);
  Channels.CopyFrom(s.Channels);
  Tasks.CopyFrom(s.Tasks);
  ViewTableList.CopyFrom(s.ViewTableList);
  ViewGraphicList1.CopyFrom(s.ViewGraphicList1);
  ViewGraphicList2.CopyFrom(s.ViewGraphicList2);
}

std::unique_ptr<TZUV590C> TZUV590C::CreateCopy() const {
  return MakeCopy(*this);
}

// --- registration ---

namespace {
// The version test is a static member, so it runs before any object exists. A refused version
// costs no construction and gives a null pointer.
template <class M>
std::unique_ptr<TZUV> Make(std::uint16_t pc) {
  if (!M::AcceptsVersion(pc)) return nullptr;
  return std::make_unique<M>();
}
}  // namespace

// Has to run before the finder is asked for one of these classes. A new channel-list model needs
// its own line here and a static AcceptsVersion for Make.
void RegisterChannelListModels() {
  RegisterZuvClass(TZuvClass::ZUV610WxD, &Make<TZUV610WxD>);
  RegisterZuvClass(TZuvClass::ZUV630WxD, &Make<TZUV630WxD>);
  RegisterZuvClass(TZuvClass::ZUV620C, &Make<TZUV620C>);
  RegisterZuvClass(TZuvClass::ZUV630WD, &Make<TZUV630WD>);
  RegisterZuvClass(TZuvClass::ZUV71, &Make<TZUV71>);
  RegisterZuvClass(TZuvClass::ZUV58, &Make<TZUV58>);
  RegisterZuvClass(TZuvClass::ZUV590C, &Make<TZUV590C>);
}

}  // namespace sillek
