// What a channel grid of the setup wizards shows, without a toolkit: bands
// over groups of columns, and per cell either a read-only text or a button
// (caption, picture, enabled). The page models fill rows of these cells;
// the Qt grid (shell/setup/gui/ufChannelGrid.h) draws them and reports the
// clicks on button cells.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zuv::shell {

enum class TGridCellKind : std::uint8_t { Text, Button };

// The pictures of button cells.
enum class TGridPicture : std::uint8_t {
  None,
  Adjusted,    // the channel is adjusted
  Enabled,     // a custom quantity is in use
  Locked,      // in use, but fixed by another setting
  Edit,        // opens a dialog
  LockedEdit,  // would open a dialog, but the settings forbid it: a click warns
};

struct TGridCell {
  TGridCellKind kind = TGridCellKind::Text;
  std::string text;  // the text, or a button's caption
  TGridPicture picture = TGridPicture::None;
  bool enabled = true;  // a button that takes clicks

  static TGridCell Text(std::string t) { return {TGridCellKind::Text, std::move(t), TGridPicture::None, true}; }
  static TGridCell Button(std::string caption, TGridPicture picture, bool enabled = true) {
    return {TGridCellKind::Button, std::move(caption), picture, enabled};
  }
  bool operator==(const TGridCell&) const = default;
};

struct TGridColumn {
  std::string name;     // the component name (objectName)
  std::string caption;  // may be empty (a button column)
  std::string spoken{};  // what a screen reader says for a column without caption
};

struct TGridBand {
  std::string caption;  // may be empty
  std::vector<TGridColumn> columns;
};

using TGridRow = std::vector<TGridCell>;

int GridColumnCount(const std::vector<TGridBand>& bands);
// The band of a column position, -1 beyond the last column.
int GridBandOfColumn(const std::vector<TGridBand>& bands, int column);
// The column at a position, null beyond the last column.
const TGridColumn* GridColumnAt(const std::vector<TGridBand>& bands, int column);
// The position of the column named `name`, -1 when there is none.
int GridColumnIndex(const std::vector<TGridBand>& bands, const std::string& name);
// What a screen reader says for a column: its band caption and its own
// caption (or, without one, its spoken name), whichever are not empty,
// separated by a blank.
std::string GridColumnTitle(const std::vector<TGridBand>& bands, int column);

}  // namespace zuv::shell
