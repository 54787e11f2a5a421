/*
 * Converts the compact codes held by the logger to values and texts for the user interface, and
 * back where the wizards write them. The functions keep no state; the display functions read the
 * channel list of the model afresh on each call, so a position is valid only until channels are
 * enabled or disabled.
 */
#include "drivers/zuv6x0wxd/setup/uTransferCodecsZUV6x0WxD.h"

#include <algorithm>

#include "core/ucLanguage.h"

namespace zuv {
namespace {

// Codes are interval lengths in 1/1024 s, ascending: 600 s * 1024 gives 614400 for 10min. A "~"
// marks a rounded rate, as 1024 / 205 is 4.995 Hz.
constexpr TRateRow kRows6x0[] = {
    {26, "~39Hz"},      {32, "32Hz"},       {51, "~20Hz"},      {64, "16Hz"},       {102, "~10Hz"},
    {128, "8Hz"},       {205, "~5Hz"},      {256, "4Hz"},       {512, "2Hz"},       {1024, "1s"},
    {2048, "2s"},       {5120, "5s"},       {10240, "10s"},     {20480, "20s"},     {30720, "30s"},
    {61440, "1min"},    {122880, "2min"},   {307200, "5min"},   {614400, "10min"},  {921600, "15min"},
    {1843200, "30min"}, {3686400, "1h"},    {7372800, "2h"},    {11059200, "3h"},   {14745600, "4h"},
    {22118400, "6h"},   {44236800, "12h"},
};

constexpr TRateTable kTable6x0{1024, kRows6x0};

}  // namespace

TTimeOfDay WordToTime(std::uint16_t w) {
  TTimeOfDay t;
  t.hour = w < 0x1800 ? w >> 8 : 23;
  t.minute = (w & 0xFF) < 60 ? w & 0xFF : 59;
  return t;
}

std::uint16_t TimeToWord(TTimeOfDay t) {
  const int h = std::clamp(t.hour, 0, 23);
  const int m = std::clamp(t.minute, 0, 59);
  return static_cast<std::uint16_t>(h * 256 + m);
}

std::string TimeWordText(std::uint16_t w) {
  const TTimeOfDay t = WordToTime(w);
  std::string s = std::to_string(t.hour) + ":";
  if (t.minute < 10) s += '0';
  return s + std::to_string(t.minute);
}

// Bit 7 is never looked at, so 0x80 also gives "---"; 0x41 gives Sunday and Saturday.
std::string WeekdaySetText(std::uint8_t days) {
  std::string s;
  for (int i = 0; i < 7; ++i) {
    if ((days & (1u << i)) == 0) continue;
    if (!s.empty()) s += ", ";
    s += LoadLangString(kWeekdayTexts[i]);
  }
  return s.empty() ? "---" : s;
}

// Both comparisons are strict: a second window starting at the very minute the first ends doesn't
// count.
bool SecondWindowInUse(std::uint16_t to, std::uint16_t from2, std::uint16_t to2) {
  return to < from2 && from2 < to2;
}

std::vector<int> DisplayChannels(const TZUV6x0WxD& m) {
  std::vector<int> list;
  for (int i = 0; i < m.Channels().Count(); ++i) {
    const TChannelZUV* ch = m.Channels()[i];
    if (ch != nullptr && ch->Enabled && ch->VamoChannelType == 0) list.push_back(i);
  }
  return list;
}

// The stored number indexes the filtered list, not the model. With model channel 1 disabled the
// list is {0, 2}, so stored 1 gives position 2.
int DisplayChannelPosition(const TZUV6x0WxD& m, std::uint8_t stored) {
  if (stored == kNoDisplayChannel) return -1;
  const std::vector<int> list = DisplayChannels(m);
  return stored < list.size() ? list[stored] : -1;
}

const TRateTable& RateTableZUV6x0WxD() { return kTable6x0; }

}  // namespace zuv
