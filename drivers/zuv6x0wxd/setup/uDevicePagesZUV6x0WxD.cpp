/*
 * Holds the device wizard's pages as plain values apart from any widgets. fill reads a model into
 * the fields, validate and badField check what was entered, and store writes it back. A choice of
 * -1 stands for a stored value that the list does not offer, and store leaves such a value alone
 * unless the user picks another. The display page also remembers what it was filled with, so that
 * only real changes reach the model. The typed key is held apart from the model until the Wi-Fi
 * page is stored.
 */
#include "drivers/zuv6x0wxd/setup/uDevicePagesZUV6x0WxD.h"

#include <algorithm>

#include "core/ucLanguage.h"
#include "drivers/zuv6x0wxd/setup/uModuleWizardZUV6x0WxD.h"
#include "drivers/zuv6x0wxd/setup/uTransferCodecsZUV6x0WxD.h"
#include "platform/LoggerText.h"
#include "shell/setup/ubNumberField.h"

namespace zuv {

// Takes what stands between pairs of double quotes and ignores the rest: "A", "B" gives A and B.
// An empty pair gives an empty entry, so later entries keep their positions; a quote without a
// partner ends the list.
std::vector<std::string> QuotedListEntries(std::string_view text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t open = text.find('"', i);
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find('"', open + 1);
    if (close == std::string_view::npos) break;
    out.emplace_back(text.substr(open + 1, close - open - 1));
    i = close + 1;
  }
  return out;
}

// ---- basic settings -------------------------------------------------------------------------

std::vector<std::string> DstSchemeEntriesZUV6x0WxD() { return QuotedListEntries(LoadLangString(rsListDstSchemes)); }

void TDeviceBasicPageZUV6x0WxD::fill(const TZUV6x0WxD& m) {
  nameShown = m.isZuvNameAvaliable();
  name = m.ZUVNAME;
  const int schemes = static_cast<int>(DstSchemeEntriesZUV6x0WxD().size());
  // With 4 schemes listed, a stored rule of 7 becomes -1, and store then leaves the 7 in place.
  rtcRule = m.RTC_RULE < schemes ? m.RTC_RULE : -1;
}

void TDeviceBasicPageZUV6x0WxD::store(TZUV6x0WxD& m) const {
  m.ZUVNAME = name;
  // A scheme the list does not know stays as the logger sent it.
  if (rtcRule >= 0) m.RTC_RULE = static_cast<std::uint8_t>(rtcRule);
}

std::optional<std::string> TDeviceBasicPageZUV6x0WxD::validate() const {
  std::string bytes;
  // The length is counted in Latin-1 bytes, not UTF-8 ones, so "ü" counts once. A name with
  // characters outside Latin-1 is refused with the same message as one that is too long.
  if (TryUtf8ToLatin1(name, bytes) && bytes.size() <= static_cast<std::size_t>(kNameLength)) return std::nullopt;
  return FormatLangString(rsLoggerNameTooLong, kNameLength);
}

// ---- channels -------------------------------------------------------------------------------

void TDeviceChannelPageZUV6x0WxD::fill(const TZUV6x0WxD& m) {
  shown = m.areChannelsConfigurable();
  // Cleared before the early return, so a refill from a model without configurable channels leaves
  // no old entries behind.
  channels.clear();
  if (!shown) return;
  for (int i = 0; i < m.Channels().Count(); ++i) {
    const TChannelZUV6x0WxD* ch = m.Channel(i);
    // The list holds channel numbers of the model, not positions in the page, so skipped channels
    // leave gaps in the numbers.
    if (ch == nullptr || (ch->VamoChannelType != 0 && ch->VamoChannelType != 2)) continue;
    if (m.hasHiddenChannels() && !ch->Enabled) continue;
    channels.push_back(i);
  }
}

// ---- display --------------------------------------------------------------------------------

namespace {

// The list entry of a stored display channel: "---" for none and for a
// number beyond the listed channels.
int EntryOf(std::uint8_t stored, std::size_t listed) {
  return stored == kNoDisplayChannel || stored >= listed ? 0 : stored + 1;
}
// Reverses EntryOf for a listed channel: with 5 listed, stored 2 is entry 3, and entry 3 is stored
// as 2 again. Entry 0 becomes kNoDisplayChannel.
std::uint8_t StoredOf(int entry) {
  return entry <= 0 ? kNoDisplayChannel : static_cast<std::uint8_t>(entry - 1);
}

// Resets the pick and sets the choice and its remembered twin to the same entry, so an untouched
// pick compares as unchanged in store.
void FillPick(TDisplayPickZUV6x0WxD& p, bool shown, std::uint8_t channel, std::size_t listed) {
  p = {};
  p.shown = shown;
  p.channel = p.filledChannel = shown ? EntryOf(channel, listed) : 0;
}

}  // namespace

std::string DisplayChannelName(const TChannelSerial& ch) { return shell::EffectiveQuantity(ch).sName; }

std::vector<std::string> DisplayColourNamesZUV6x0WxD() {
  static constexpr TLangString kColours[TDisplayPagesZUV6x0WxD::kColours] = {
      rsBlack,      rsWhite,  rsYellow, rsLightBlue, rsBlue2,    rsBlue3, rsDarkBlue, rsLightGreen,
      rsGreen2,     rsGreen3, rsGreen4, rsDarkGreen, rsLightRed, rsRed2,  rsRed3,     rsDarkRed};
  std::vector<std::string> out;
  for (TLangString c : kColours) out.emplace_back(LoadLangString(c));
  return out;
}

// Rebuilds only the entry texts, with the dashes first, and leaves the picks as they are, so it
// can run again after a language change.
void TDisplayPagesZUV6x0WxD::relabel(const TZUV6x0WxD& m) {
  channelEntries.assign(1, std::string(LoadLangString(rsDashes)));
  for (int i : DisplayChannels(m)) channelEntries.push_back(DisplayChannelName(*m.Channel(i)));
}

void TDisplayPagesZUV6x0WxD::fill(const TZUV6x0WxD& m) {
  // The entries must exist first, because their number less the dashes decides which stored
  // channels can be shown.
  relabel(m);
  const std::size_t listed = channelEntries.size() - 1;
  timeOff = std::to_string(m.ViewTimeOff);
  timeLogo = std::to_string(m.ViewTimeLogo);
  altLogo = (m.ViewCfg & 1) != 0;
  for (int k = 0; k < kLines; ++k) {
    // A line the model does not have is marked as not shown, and its list is not indexed.
    const bool shown = k < m.ViewTableList.Count();
    FillPick(lines[k], shown, shown ? m.ViewTableList[k]->channel : 0, listed);
  }
  for (int n = 0; n < 2; ++n) {
    const TZuvViewGraphicList& src = n == 0 ? m.ViewGraphicList1 : m.ViewGraphicList2;
    TDisplayGraphZUV6x0WxD& g = graphs[static_cast<std::size_t>(n)];
    for (int k = 0; k < kCurves; ++k) {
      TDisplayPickZUV6x0WxD& p = g.curves[static_cast<std::size_t>(k)];
      const bool shown = k < src.Count();
      FillPick(p, shown, shown ? src[k]->channel : 0, listed);
      // Without a channel the colour is 0; a colour number beyond the known ones becomes -1, an
      // empty choice.
      if (shown) p.color = p.filledColor = p.channel == 0 ? 0 : src[k]->color < kColours ? src[k]->color : -1;
    }
    // The logger's widths 1 to 3 are entries 0 to 2; anything else shows an empty choice.
    g.penwidth = g.filledPenwidth = src.penwidth >= 1 && src.penwidth <= 3 ? src.penwidth - 1 : -1;
    // A format the list does not have shows an empty choice.
    g.yfmt = g.filledYfmt = src.yfmt <= 2 ? src.yfmt : -1;
    g.ymin = g.filledYmin = FormatSingleField(src.ymin);
    g.ystep = g.filledYstep = FormatSingleField(src.ystep);
  }
}

// Expects a model with the lists the page was filled from. A timeout or axis text that cannot be
// read leaves the model's value as it was, so badField has to be asked beforehand if the user is
// to hear of it.
void TDisplayPagesZUV6x0WxD::store(TZUV6x0WxD& m) const {
  if (const auto v = ParseDisplayTimeout(timeOff)) m.ViewTimeOff = *v;
  if (const auto v = ParseDisplayTimeout(timeLogo)) m.ViewTimeLogo = *v;
  // Bit 0 is the alternative logo; the logger's other bits stay.
  m.ViewCfg = static_cast<std::uint16_t>((m.ViewCfg & ~1u) | (altLogo ? 1u : 0u));
  for (int k = 0; k < kLines && k < m.ViewTableList.Count(); ++k) {
    const TDisplayPickZUV6x0WxD& p = lines[static_cast<std::size_t>(k)];
    // A stored channel 9 with 4 listed shows as the dashes, entry 0, in both the choice and its
    // twin. Comparing the two keeps the 9 until another entry is picked.
    if (p.shown && p.channel != p.filledChannel) m.ViewTableList[k]->channel = StoredOf(p.channel);
  }
  for (int n = 0; n < 2; ++n) {
    TZuvViewGraphicList& dst = n == 0 ? m.ViewGraphicList1 : m.ViewGraphicList2;
    const TDisplayGraphZUV6x0WxD& g = graphs[static_cast<std::size_t>(n)];
    for (int k = 0; k < kCurves && k < dst.Count(); ++k) {
      const TDisplayPickZUV6x0WxD& p = g.curves[static_cast<std::size_t>(k)];
      if (!p.shown) continue;
      if (p.channel != p.filledChannel) dst[k]->channel = StoredOf(p.channel);
      // A new channel takes the colour shown with it.
      if (p.channel != p.filledChannel || p.color != p.filledColor) dst[k]->color = static_cast<std::uint8_t>(std::max(p.color, 0));
    }
    // Adding 1 turns the entry back into the logger's width. The test for 0 or more keeps an empty
    // choice from being written as a width of 0.
    if (g.penwidth >= 0 && g.penwidth != g.filledPenwidth) dst.penwidth = static_cast<std::uint8_t>(g.penwidth + 1);
    if (g.yfmt >= 0 && g.yfmt != g.filledYfmt) dst.yfmt = static_cast<std::uint8_t>(g.yfmt);
    // The texts are compared, not the numbers, so an untouched limit keeps the exact single the
    // model holds instead of one rounded by formatting.
    if (g.ymin != g.filledYmin)
      if (const auto v = ParseSingleField(g.ymin)) dst.ymin = *v;
    if (g.ystep != g.filledYstep)
      if (const auto v = ParseSingleField(g.ystep)) dst.ystep = *v;
  }
}

// Names the first field whose text cannot be read, with the timeouts before the axes and the first
// graph before the second; it changes nothing.
TDisplayField TDisplayPagesZUV6x0WxD::badField() const {
  if (!ParseDisplayTimeout(timeOff)) return dfTimeOff;
  if (!ParseDisplayTimeout(timeLogo)) return dfTimeLogo;
  const TDisplayField fields[2][2] = {{dfYMin1, dfYStep1}, {dfYMin2, dfYStep2}};
  for (int n = 0; n < 2; ++n) {
    const TDisplayGraphZUV6x0WxD& g = graphs[static_cast<std::size_t>(n)];
    if (!ParseSingleField(g.ymin)) return fields[n][0];
    if (!ParseSingleField(g.ystep)) return fields[n][1];
  }
  return dfNone;
}

// Accepts digits only and refuses an empty text, a sign or a space. Values above 255 are lowered
// to 255, so "300" gives 255.
std::optional<std::uint8_t> ParseDisplayTimeout(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // Capping at 1000 on every digit keeps a long row of digits from overflowing the int, and
    // still lies above the final limit of 255.
    v = std::min(v * 10 + (c - '0'), 1000);
  }
  return static_cast<std::uint8_t>(std::min(v, 255));
}

// Builds a regular expression for unsigned input, with the dot escaped. One decimal and a comma
// give [0-9]+[,]?[0-9]?, which takes "12", "12," and "12,5". Other numbers of decimals have no
// mask.
std::optional<std::string> YAxisEditMask(int decimals, char sep) {
  const std::string s = sep == '.' ? "\\." : std::string(1, sep);
  switch (decimals) {
    case 0: return std::string("[0-9]+");
    case 1: return "[0-9]+[" + s + "]?[0-9]?";
    case 2: return "[0-9]+[" + s + "]?[0-9]?[0-9]?";
    default: return std::nullopt;
  }
}

std::string YAxisMaximumText(std::string_view ymin, std::string_view ystep) {
  // Summed as typed, then shown as the single the logger would hold: 0.1
  // and 0.1 give 0.7, not 0.70000005.
  const auto lo = ParseNumberField(ymin), step = ParseNumberField(ystep);
  // An empty text is returned while either number cannot be read.
  if (!lo || !step) return {};
  // The axis top lies six steps above its minimum: 10 with a step of 5 gives 40.
  return FormatSingleField(static_cast<float>(*lo + 6.0 * *step));
}

// ---- Wi-Fi ----------------------------------------------------------------------------------

void TDeviceWlanPageZUV6x0WxD::fill(const TZUV6x0WxD& m) {
  shown = m.hasWLAN();
  pwd63 = m.WLAN_CFG_PWD63;
  ssid = m.WLAN_CFG_SSID;
  host = m.WLAN_CFG_HOST;
  // A refill discards a typed key and locks the field again; the model's own key is not read into
  // the page.
  WipeSecret(key);
  keyUnlocked = false;
}

int TDeviceWlanPageZUV6x0WxD::keyLimit() const { return WlanKeyLimit(pwd63); }

std::optional<std::string> TDeviceWlanPageZUV6x0WxD::validate() const {
  // A locked field or any outcome other than too short or too long passes, so the rest of the page
  // can be stored without a new key.
  const TWlanKeyCheck c = CheckWlanKey(keyUnlocked, key, pwd63);
  if (c == wkTooShort || c == wkTooLong) return WlanKeyError(pwd63);
  return std::nullopt;
}

bool TDeviceWlanPageZUV6x0WxD::store(TZUV6x0WxD& m) const {
  // The key decision and the comparison are made before StoreWlanPage gets the model, because they
  // need its values from before the store. A different key-write mark counts as a change too, even
  // with the same name and host.
  const bool write = CheckWlanKey(keyUnlocked, key, m.WLAN_CFG_PWD63) == wkWrite;
  const bool changed = ssid != m.WLAN_CFG_SSID || host != m.WLAN_CFG_HOST || write != m.WLAN_CFG_PWD_WRITE ||
                       (write && key != m.WLAN_CFG_PWD);
  TWlanPageValues page{ssid, key, host, keyUnlocked};
  const bool ok = StoreWlanPage(page, m);
  WipeSecret(page.key);
  // A refused page returns before the section is marked for writing.
  if (!ok) return false;
  // Set here, never cleared: an earlier edit not yet written stays due.
  if (changed) m.Sections().setWriteWLAN(true);
  return true;
}

// ---- the whole wizard -----------------------------------------------------------------------

void TDeviceWizardModelZUV6x0WxD::fill(const TZUV6x0WxD& m) {
  basic.fill(m);
  channels.fill(m);
  display.fill(m);
  wlan.fill(m);
}

// The channel page is not stored here, as its fill only picks the channels to show. The Wi-Fi page
// is stored only for a logger that has the module.
void TDeviceWizardModelZUV6x0WxD::store(TZUV6x0WxD& m) const {
  basic.store(m);
  display.store(m);
  if (wlan.shown) wlan.store(m);
}

}  // namespace zuv
