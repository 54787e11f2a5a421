// The page models of the ZUV6x0WxD's device wizard: name and daylight-saving
// scheme, the channel page, the four display pages (time-outs, the start
// screen's lines, two graphs) and the Wi-Fi module's network fields. Each
// fills from the wizard's copy of the model, stores into it and says what
// keeps Finish from going on. A choice the user leaves as it was filled
// keeps the byte the logger sent, also one the lists cannot show, so that
// a wizard finished without edits changes nothing.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drivers/zuv6x0wxd/uZUV6x0WxD.h"
#include "shell/setup/ubDeviceChannels.h"

namespace zuv {

// The entries of a language-table list written as "a","b",...
std::vector<std::string> QuotedListEntries(std::string_view text);

// ---- basic settings -------------------------------------------------------------------------

struct TDeviceBasicPageZUV6x0WxD {
  // The logger keeps 24 bytes of Latin-1, one per character.
  static constexpr int kNameLength = 24;
  bool nameShown = false;  // firmware above 1.01
  std::string name;
  // List position of the daylight-saving scheme (0 off, 1 the EU rule);
  // -1 for none, which keeps the stored byte.
  int rtcRule = -1;

  void fill(const TZUV6x0WxD& m);
  void store(TZUV6x0WxD& m) const;
  std::optional<std::string> validate() const;
};
// "off", "2000/84/EG" in the UI language.
std::vector<std::string> DstSchemeEntriesZUV6x0WxD();

// ---- channels -------------------------------------------------------------------------------

// The channel page: shown when the channels are configurable (firmware
// 1.08 on); a row per channel of the logger itself or of a plug-in sensor
// of type 2, without disabled channels where the logger hides them.
struct TDeviceChannelPageZUV6x0WxD : shell::TDeviceChannelList {
  bool shown = false;

  void fill(const TZUV6x0WxD& m);
};

// ---- display --------------------------------------------------------------------------------

// A start-screen line or a graph curve: its channel list entry (0 "---",
// n the n-th listed display channel) and, for curves, its colour.
struct TDisplayPickZUV6x0WxD {
  bool shown = false;
  int channel = 0;
  int color = -1;  // colour position, -1 none
  // What fill chose; a choice left as it was keeps the stored bytes.
  int filledChannel = 0, filledColor = -1;
};

struct TDisplayGraphZUV6x0WxD {
  std::array<TDisplayPickZUV6x0WxD, 4> curves;
  int penwidth = -1;  // line-width position (width - 1), -1 none
  int yfmt = -1;      // decimals 0..2, -1 none (the logger sent another value)
  std::string ymin, ystep;
  // As filled: unchanged texts keep the stored singles.
  int filledPenwidth = -1, filledYfmt = -1;
  std::string filledYmin, filledYstep;
};

enum TDisplayField { dfNone, dfTimeOff, dfTimeLogo, dfYMin1, dfYStep1, dfYMin2, dfYStep2 };

struct TDisplayPagesZUV6x0WxD {
  static constexpr int kLines = 8;
  static constexpr int kCurves = 4;
  static constexpr int kColours = 16;
  // "---" and the names of the listed display channels: every channel list.
  std::vector<std::string> channelEntries;
  std::string timeOff, timeLogo;
  bool altLogo = false;
  std::array<TDisplayPickZUV6x0WxD, kLines> lines;
  std::array<TDisplayGraphZUV6x0WxD, 2> graphs;

  void fill(const TZUV6x0WxD& m);
  // The channel list entries anew (after a channel's quantity was edited);
  // the selections stay.
  void relabel(const TZUV6x0WxD& m);
  void store(TZUV6x0WxD& m) const;
  // The first field that holds no number, dfNone when all do.
  TDisplayField badField() const;
};
// The colour names by position, in the UI language.
std::vector<std::string> DisplayColourNamesZUV6x0WxD();
// The name a listed display channel goes by.
std::string DisplayChannelName(const TChannelSerial& ch);

// The time-out fields take 1 to 3 digits; the logger keeps a byte.
std::optional<std::uint8_t> ParseDisplayTimeout(std::string_view text);
// The regular expression a Y-axis field takes with `decimals` decimals
// (0..2) and the program's separator `sep`: no sign, at most that many
// decimals. None for other decimals.
std::optional<std::string> YAxisEditMask(int decimals, char sep);
// The axis maximum min + 6 x step as the logger draws it (singles); empty
// while either field holds no number.
std::string YAxisMaximumText(std::string_view ymin, std::string_view ystep);

// ---- Wi-Fi ----------------------------------------------------------------------------------

// The module's network fields: shown with a WLAN module. The key is never
// shown; it is written only when unlocked and typed (8 characters up to
// the module's limit); an unlocked empty key is not written.
struct TDeviceWlanPageZUV6x0WxD {
  bool shown = false;
  bool pwd63 = false;
  std::string ssid, host, key;
  bool keyUnlocked = false;

  void fill(const TZUV6x0WxD& m);
  int keyLimit() const;
  // The message that blocks Finish: a typed key outside its lengths.
  std::optional<std::string> validate() const;
  // Into the model; the module's settings are marked for writing
  // (writeWLAN) when name, host or key differ from the model's. False,
  // with the model unchanged, when the key breaks its rule.
  bool store(TZUV6x0WxD& m) const;
};

// ---- the whole wizard -----------------------------------------------------------------------

struct TDeviceWizardModelZUV6x0WxD {
  TDeviceBasicPageZUV6x0WxD basic;
  TDeviceChannelPageZUV6x0WxD channels;
  TDisplayPagesZUV6x0WxD display;
  TDeviceWlanPageZUV6x0WxD wlan;

  void fill(const TZUV6x0WxD& m);
  void store(TZUV6x0WxD& m) const;
};

}  // namespace zuv
