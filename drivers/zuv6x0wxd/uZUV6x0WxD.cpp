/*
 * Copies the settings model, as a whole or just its recording state, turns single items into JSON
 * and back, and packs the BLE PIN into a word. A full copy runs the inherited copyFrom first and
 * adds this class's fields when the source is of the same class, so another source still supplies
 * the common part. Display lists are copied deeply: a work copy and its source share no entries.
 * The network key travels with a full copy, so DropWlanKey clears it only in the object it is
 * called on.
 */
#include "drivers/zuv6x0wxd/uZUV6x0WxD.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "core/ubExceptions.h"
#include "drivers/serial/uSerialModel.h"
#include "platform/LoggerText.h"
#include "drivers/zuv6x0wxd/uPageZUV6x0WxD.h"

namespace zuv {

// ---- channels and tasks ------------------------------------------------------

namespace {
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

// For the two channel types tested here, "T12 Probe" with serial number 12 becomes "T Probe X12".
// The search starts over after each removal, so digits that meet through an erase go as well: 1122
// loses 12 twice. The number has at least one digit, so the name shrinks each time and the loop
// ends.
std::string TChannelZUV6x0WxD::getName() const {
  if (VamoChannelType != 1 && VamoChannelType != 2) return Info.sName;
  const std::string sn = std::to_string(VamoChannelSN);
  std::string name = Info.sName;
  // The digits never change case; lower-casing keeps the positions.
  for (std::size_t at = lower(name).find(sn); at != std::string::npos; at = lower(name).find(sn))
    name.erase(at, sn.size());
  return name + " X" + sn;
}

std::unique_ptr<TChannelZUV> TChannelZUV6x0WxD::createCopy() const {
  auto c = CreateObject<TChannelZUV6x0WxD>();
  c->copyFrom(*this);
  return c;
}

void TChannelZUV6x0WxD::copyFrom(const TChannelZUV& source) {
  TChannelZUV::copyFrom(source);
  if (const auto* s = dynamic_cast<const TChannelZUV6x0WxD*>(&source)) copySerialFields(*s);
}

std::unique_ptr<TMTaskZUV> TMTaskZUV6x0WxD::createCopy() const {
  auto t = CreateObject<TMTaskZUV6x0WxD>();
  t->copyFrom(*this);
  return t;
}

void TMTaskZUV6x0WxD::copyFrom(const TMTaskZUV& source) {
  TMTaskZUV::copyFrom(source);
  if (const auto* s = dynamic_cast<const TMTaskZUV6x0WxD*>(&source)) copySerialFields(*s);
}

// ---- section manager and display lists ------------------------------------------

std::unique_ptr<TCfgManager> TCfgManagerZUV6x0WxD::createCopy() const {
  auto m = std::make_unique<TCfgManagerZUV6x0WxD>();
  m->copyFrom(*this);
  return m;
}

void TCfgManagerZUV6x0WxD::copyFrom(const TCfgManager& source) {
  TCfgManager::copyFrom(source);
  if (const auto* s = dynamic_cast<const TCfgManagerZUV6x0WxD*>(&source)) FWriteWLAN = s->FWriteWLAN;
}

std::unique_ptr<TZuvViewTable> TZuvViewTable::CreateCopy() const {
  auto t = std::make_unique<TZuvViewTable>();
  t->CopyFrom(*this);
  return t;
}

std::unique_ptr<TZuvViewGraphic> TZuvViewGraphic::CreateCopy() const {
  auto g = std::make_unique<TZuvViewGraphic>();
  g->CopyFrom(*this);
  return g;
}

void TZuvViewGraphic::CopyFrom(const TZuvViewGraphic& s) {
  channel = s.channel;
  color = s.color;
}

// Hides the CopyFrom of the base list, so a copy made through a TOwningList reference would miss
// the four values below. The base call builds new entries, which ends the life of those handed out
// earlier by Add or operator[].
void TZuvViewGraphicList::CopyFrom(const TZuvViewGraphicList& s) {
  TOwningList<TZuvViewGraphic>::CopyFrom(s);
  ymin = s.ymin;
  ystep = s.ystep;
  yfmt = s.yfmt;
  penwidth = s.penwidth;
}

// ---- the model --------------------------------------------------------------------

std::unique_ptr<TBaseZUV> TZUV6x0WxD::createCopy() const {
  auto c = CreateObject<TZUV6x0WxD>();
  c->copyFrom(*this);
  return c;
}

void TZUV6x0WxD::copyFrom(const TBaseZUV& source) {
  if (&source == this) return;
  // This is the copy of TZUV, so inherited fields such as ACCU_CAPACITY and REC_CTRL are also
  // listed by name below. A new field of this class needs its own line here, or the copy keeps its
  // old value.
  TZUV::copyFrom(source);
  const auto* s = dynamic_cast<const TZUV6x0WxD*>(&source);
  if (s == nullptr) return;
  FLimits.copyFrom(s->FLimits);
  MODUL_CFG = s->MODUL_CFG;
  ACCU_CAPACITY = s->ACCU_CAPACITY;
  KE_TYPE = s->KE_TYPE;
  STATE = s->STATE;
  LIMIT_CFG0 = s->LIMIT_CFG0;
  sLogoFile = s->sLogoFile;
  DIFFTIME = s->DIFFTIME;
  VALID_DIFFTIME = s->VALID_DIFFTIME;
  CFG_TIME = s->CFG_TIME;
  CFG_TIME_NOTEQUAL = s->CFG_TIME_NOTEQUAL;
  RTC_OFFSET = s->RTC_OFFSET;
  RTC_RULE = s->RTC_RULE;
  REC_CTRL = s->REC_CTRL;
  REC_PAGE = s->REC_PAGE;
  REC_STARTTIME = s->REC_STARTTIME;
  REC_STOPTIME = s->REC_STOPTIME;
  REC_STARTMODE = s->REC_STARTMODE;
  REC_STOPMODE = s->REC_STOPMODE;
  REC_OPT = s->REC_OPT;
  REC_CAP = s->REC_CAP;
  ViewTimeOff = s->ViewTimeOff;
  ViewTimeLogo = s->ViewTimeLogo;
  ViewCfg = s->ViewCfg;
  ViewGraphicList1.CopyFrom(s->ViewGraphicList1);
  ViewGraphicList2.CopyFrom(s->ViewGraphicList2);
  ViewTableList.CopyFrom(s->ViewTableList);
  BLE_ZUV = s->BLE_ZUV;
  BLE_VER = s->BLE_VER;
  BLE_IF = s->BLE_IF;
  BLE_CFG = s->BLE_CFG;
  BLE_TIME_CFG = s->BLE_TIME_CFG;
  BLE_TIME_FROM = s->BLE_TIME_FROM;
  BLE_TIME_TO = s->BLE_TIME_TO;
  BLE_PWD = s->BLE_PWD;
  KEBLEstate.CopyFrom(s->KEBLEstate);
  WLAN_CLASS = s->WLAN_CLASS;
  WLAN_VER = s->WLAN_VER;
  WLAN_PRINT = s->WLAN_PRINT;
  WLAN_CFG = s->WLAN_CFG;
  WLAN_TIME_CFG = s->WLAN_TIME_CFG;
  WLAN_TIME_FROM = s->WLAN_TIME_FROM;
  WLAN_TIME_TO = s->WLAN_TIME_TO;
  WLAN_TIME_FROM2 = s->WLAN_TIME_FROM2;
  WLAN_TIME_TO2 = s->WLAN_TIME_TO2;
  WLAN_CFG_POR = s->WLAN_CFG_POR;
  WLAN_CFG_MAC = s->WLAN_CFG_MAC;
  WLAN_CFG_SSID = s->WLAN_CFG_SSID;
  WLAN_CFG_PWD = s->WLAN_CFG_PWD;
  WLAN_CFG_HOST = s->WLAN_CFG_HOST;
  WLAN_CFG_PWD_WRITE = s->WLAN_CFG_PWD_WRITE;
  KEWLANstate.CopyFrom(s->KEWLANstate);
}

// The bytes are overwritten first because clear sets the size to zero. A plain memset just before
// that could be optimised away; explicit_bzero is not. Other copies of the text are not touched.
void WipeSecret(std::string& secret) {
  explicit_bzero(secret.data(), secret.size());
  secret.clear();
}

void TZUV6x0WxD::DropWlanKey() {
  WipeSecret(WLAN_CFG_PWD);
  WLAN_CFG_PWD_WRITE = false;
}

void TZUV6x0WxD::copyRecState(const TZUV& source) {
  TZUV::copyRecState(source);
  if (const auto* s = dynamic_cast<const TZUV6x0WxD*>(&source)) {
    REC_CTRL = s->REC_CTRL;
    REC_PAGE = s->REC_PAGE;
    REC_CAP = s->REC_CAP;
  }
}

double TZUV6x0WxD::calculatePredictionTime(int typePrediction, int& ErrorCode) const {
  return SerialPredictionTime(*this, typePrediction, ErrorCode);
}

TPageRef TZUV6x0WxD::getREF_Page() const { return TPageRef::of<TPageZUV6x0WxD>(); }

std::string TZUV6x0WxD::getTypeStr() const { return ID.MCLASS == kDeviceClass ? "ZUV610WD" : "?"; }


// The tests use ID.VER as well as KE_TYPE: below 1.80 hasBLE is true whatever KE_TYPE holds, so
// the BLE state is returned. From 1.80 on, a KE_TYPE other than 1 or 2 gives 0.
int TZUV6x0WxD::getKEState() const {
  if (hasWLAN()) return KEWLANstate.getModulStateInt();
  if (hasBLE()) return KEBLEstate.getStateInt();
  return 0;
}

std::string TZUV6x0WxD::getBLEVersionStr() const {
  return BLE_IF == 15 ? "0." + std::to_string(BLE_VER) : VersionToText(BLE_VER);
}

bool TZUV6x0WxD::isRecActive(int task) const { return SerialIsRecActive(*this, task); }

void TZUV6x0WxD::setRecActive(int task, bool active) { SerialSetRecActive(*this, task, active); }

std::string TZUV6x0WxD::SerializeItem(const TObject& Item) const {
  if (const auto* g = dynamic_cast<const TZuvViewGraphic*>(&Item))
    return nlohmann::json{{"channel", g->channel}, {"color", g->color}}.dump(-1, ' ', true);
  if (const auto* t = dynamic_cast<const TZuvViewTable*>(&Item))
    return nlohmann::json{{"channel", t->channel}}.dump(-1, ' ', true);
  return SerializeSerialItem<TChannelZUV6x0WxD, TMTaskZUV6x0WxD>(Item);
}

void TZUV6x0WxD::DeserializeItem(TObject& Item, const std::string& AValue) const {
  auto* g = dynamic_cast<TZuvViewGraphic*>(&Item);
  auto* t = dynamic_cast<TZuvViewTable*>(&Item);
  if (g == nullptr && t == nullptr) {
    DeserializeSerialItem<TChannelZUV6x0WxD, TMTaskZUV6x0WxD>(Item, AValue);
    return;
  }
  // Parsing is told not to throw. Malformed text yields a discarded value, which is no object
  // either, so one test catches both broken JSON and a bare number or array.
  const nlohmann::json j = nlohmann::json::parse(AValue, nullptr, false);
  if (!j.is_object()) BadSettingsItem("not a JSON object");
  if (g != nullptr) {
    // The fields go into a local copy that starts with the current values, so the item changes
    // only after both have been read.
    TZuvViewGraphic v;
    v.CopyFrom(*g);
    JsonField(j, "channel", v.channel);
    JsonField(j, "color", v.color);
    g->CopyFrom(v);
  } else {
    std::uint8_t ch = t->channel;
    JsonField(j, "channel", ch);
    t->channel = ch;
  }
}

// ---- BLE PIN ---------------------------------------------------------------------

std::uint32_t PasswordToWord(const std::string& pin) {
  // A character the logger cannot hold is refused, like every logger text,
  // but the message never repeats the PIN.
  std::string b;
  // The blanks bring even a one-character PIN to four bytes, so the loop below stays inside the
  // string. "12" gives the bytes 31 32 20 20 and the word 0x20203231; an empty PIN gives
  // 0x30303030. Characters past the fourth are not packed.
  if (!TryUtf8ToLatin1((pin.empty() ? std::string(TZUV6x0WxD::kNoBlePassword) : pin) + "   ", b))
    throw EZuv("The BLE PIN holds a character the logger cannot store.");
  std::uint32_t w = 0;
  for (int i = 0; i < 4; ++i) w |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[static_cast<std::size_t>(i)])) << (8 * i);
  return w;
}

// Padding is kept: 0x20203231 comes back as "12" followed by two blanks, not as the PIN that was
// entered.
std::string WordToPassword(std::uint32_t w) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((w >> (8 * i)) & 0xFF);
  return Latin1ToUtf8(bytes);
}

}  // namespace zuv
