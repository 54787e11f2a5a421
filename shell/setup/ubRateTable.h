// The measuring-task rates a family offers, as (code, text) rows: the code
// is the interval in the family's clock unit, the text what the wizard's
// rate lists, the tile and the setup report show. One table per family;
// a family whose clock counts another unit adds one more table.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zuv {

struct TRateRow {
  std::uint32_t code;
  std::string_view text;
};

// One entry of a task's rate list: its code and the text shown for it.
struct TRateChoice {
  std::uint32_t code = 0;
  std::string text;
  bool operator==(const TRateChoice&) const = default;
};

class TRateTable {
 public:
  constexpr TRateTable(std::uint32_t unitsPerSecond, std::span<const TRateRow> rows)
      : FUnitsPerSecond(unitsPerSecond), FRows(rows) {}

  std::uint32_t UnitsPerSecond() const { return FUnitsPerSecond; }
  // The rows in ascending code order, "Off" not among them.
  std::span<const TRateRow> Rows() const { return FRows; }
  bool Contains(std::uint32_t code) const;
  // "Off" (UI language) for 0, the row's text, else the interval in
  // seconds with the program's decimal separator ("1.5s"): a code the table
  // lacks is still shown as what it is.
  std::string Text(std::uint32_t code) const;
  // A task's rate list: "Off", then every row not below measRateMin. A
  // stored code that is not among them comes in as an entry of its own at
  // its place, so that choosing nothing writes it back unchanged.
  std::vector<TRateChoice> Choices(std::uint32_t measRateMin, std::uint32_t stored) const;
  // The position of `code` in `choices`; -1 when absent.
  static int IndexOf(const std::vector<TRateChoice>& choices, std::uint32_t code);
  // The code of an interval in whole seconds (600: ten minutes).
  std::uint32_t Seconds(std::uint32_t s) const { return s * FUnitsPerSecond; }

 private:
  std::uint32_t FUnitsPerSecond;
  std::span<const TRateRow> FRows;
};

// The ZUV610C counts its intervals in 1/512 s.
const TRateTable& RateTableZUV610c();

}  // namespace zuv
