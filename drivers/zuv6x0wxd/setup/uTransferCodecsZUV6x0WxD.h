// The small codes the ZUV6x0WxD's record wizard, device wizard and setup
// report share: time-of-day words, weekday sets, the second Wi-Fi window,
// the display's channel numbering and the family's rate table.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/ucLanguage.h"
#include "drivers/zuv6x0wxd/uZUV6x0WxD.h"
#include "shell/setup/ubRateTable.h"

namespace zuv {

// A time of day as the logger keeps it: hour * 256 + minute.
struct TTimeOfDay {
  int hour = 0, minute = 0;
  bool operator==(const TTimeOfDay&) const = default;
};
// A word of 0x1800 or more reads hour 23, a minute byte of 60 or more
// reads 59 (0x1A3C: 23:59).
TTimeOfDay WordToTime(std::uint16_t w);
// Hours and minutes clamped to 0..23 and 0..59; seconds are not kept.
std::uint16_t TimeToWord(TTimeOfDay t);
// "7:05": the hour without, the minute with a leading zero.
std::string TimeWordText(std::uint16_t w);

// Bits 0 to 6 of a day set are Sunday to Saturday.
inline constexpr std::uint8_t kWeekdayMask = 0x7F;
// The day names by bit.
inline constexpr TLangString kWeekdayTexts[7] = {rsSunday,   rsMonday, rsTuesday, rsWednesday,
                                                 rsThursday, rsFriday, rsSaturday};
// The names of the set days joined by ", " from Sunday on (UI language);
// "---" for none.
std::string WeekdaySetText(std::uint8_t days);

// The second Wi-Fi window is in use exactly when it follows the first:
// TO < FROM2 < TO2. Otherwise the logger holds a copy of window 1.
bool SecondWindowInUse(std::uint16_t to, std::uint16_t from2, std::uint16_t to2);

// The display's channel numbers (start-screen lines and graph curves)
// count the channels the wizard lists: enabled and of the logger itself
// (no plug-in sensor), in model order. 255 is "none".
inline constexpr std::uint8_t kNoDisplayChannel = 255;
std::vector<int> DisplayChannels(const TZUV6x0WxD& m);
// The model position of a stored display channel number; -1 for none or
// a number beyond the listed channels.
int DisplayChannelPosition(const TZUV6x0WxD& m, std::uint8_t stored);

// The ZUV6x0WxD counts its intervals in 1/1024 s. Its fast rates are
// named by what they are (26/1024 s is about 39 Hz).
const TRateTable& RateTableZUV6x0WxD();

}  // namespace zuv
