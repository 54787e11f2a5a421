/*
 * Turns interval codes into display texts and builds a task's rate list from them. Choices copies
 * the table's rows in order and asks IndexOf whether the task's stored code is among them. If it
 * is not, Text supplies the wording for an extra entry.
 */
#include "shell/setup/ubRateTable.h"

#include <algorithm>

#include "core/ucLanguage.h"
#include "shell/setup/ubNumberField.h"

namespace zuv {
namespace {

// Keep ascending: Choices searches its copy of this order for an insertion place. Code 1024 is
// 1024 / 512 = 2 s.
constexpr TRateRow kRows610c[] = {
    {10, "~50Hz"},      {16, "32Hz"},      {26, "~20Hz"},     {32, "16Hz"},     {51, "~10Hz"},
    {64, "8Hz"},        {102, "~5Hz"},     {128, "4Hz"},      {256, "2Hz"},     {512, "1s"},
    {1024, "2s"},       {2560, "5s"},      {5120, "10s"},     {10240, "20s"},   {15360, "30s"},
    {30720, "1min"},    {61440, "2min"},   {153600, "5min"},  {307200, "10min"}, {460800, "15min"},
    {921600, "30min"},  {1843200, "1h"},   {3686400, "2h"},   {5529600, "3h"},  {7372800, "4h"},
    {11059200, "6h"},   {22118400, "12h"},
};

constexpr TRateTable kTable610c{512, kRows610c};

}  // namespace

const TRateTable& RateTableZUV610c() { return kTable610c; }

bool TRateTable::Contains(std::uint32_t code) const {
  return std::any_of(FRows.begin(), FRows.end(), [code](const TRateRow& r) { return r.code == code; });
}

std::string TRateTable::Text(std::uint32_t code) const {
  if (code == 0) return std::string(LoadLangString(rsOff));
  for (const TRateRow& r : FRows)
    if (r.code == code) return std::string(r.text);
  return FormatNumberField(double(code) / FUnitsPerSecond) + "s";
}

std::vector<TRateChoice> TRateTable::Choices(std::uint32_t measRateMin, std::uint32_t stored) const {
  std::vector<TRateChoice> list;
  list.reserve(FRows.size() + 2);
  list.push_back({0, Text(0)});
  for (const TRateRow& r : FRows)
    if (r.code >= measRateMin) list.push_back({r.code, std::string(r.text)});
  if (IndexOf(list, stored) < 0) {
    // Starts behind "Off", which must stay at position 0. With measRateMin 64 and stored 51, the
    // filtered row returns right before 64 as "~10Hz".
    const auto at = std::find_if(list.begin() + 1, list.end(), [stored](const TRateChoice& c) { return c.code > stored; });
    list.insert(at, {stored, Text(stored)});
  }
  return list;
}

int TRateTable::IndexOf(const std::vector<TRateChoice>& choices, std::uint32_t code) {
  for (std::size_t i = 0; i < choices.size(); ++i)
    if (choices[i].code == code) return static_cast<int>(i);
  return -1;
}

}  // namespace zuv
