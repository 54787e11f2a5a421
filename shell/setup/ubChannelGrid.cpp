/*
 * Resolves column positions of a banded grid, where positions count from 0 through the columns of
 * one band after the other. Lookups by position go through Locate, which splits a position into a
 * band and an index inside it; the lookup by name counts the other way. Each call walks the bands
 * it is given.
 */
#include "shell/setup/ubChannelGrid.h"

namespace zuv::shell {

int GridColumnCount(const std::vector<TGridBand>& bands) {
  int n = 0;
  for (const TGridBand& b : bands) n += static_cast<int>(b.columns.size());
  return n;
}

namespace {
// The band and the column inside it of a column position.
bool Locate(const std::vector<TGridBand>& bands, int column, int& band, int& inBand) {
  if (column < 0) return false;
  for (std::size_t b = 0; b < bands.size(); ++b) {
    const int n = static_cast<int>(bands[b].columns.size());
    if (column < n) {
      band = static_cast<int>(b);
      inBand = column;
      return true;
    }
    // With bands of 1, 3 and 1 columns, position 4 becomes 3, then 0, and ends at band 2, column
    // 0.
    column -= n;
  }
  return false;
}
}  // namespace

int GridBandOfColumn(const std::vector<TGridBand>& bands, int column) {
  int band = -1, inBand = 0;
  return Locate(bands, column, band, inBand) ? band : -1;
}

const TGridColumn* GridColumnAt(const std::vector<TGridBand>& bands, int column) {
  int band = -1, inBand = 0;
  if (!Locate(bands, column, band, inBand)) return nullptr;
  // Points into `bands`, so it is valid only while that vector lives unchanged.
  return &bands[static_cast<std::size_t>(band)].columns[static_cast<std::size_t>(inBand)];
}

int GridColumnIndex(const std::vector<TGridBand>& bands, const std::string& name) {
  int i = 0;
  for (const TGridBand& b : bands)
    for (const TGridColumn& c : b.columns) {
      if (c.name == name) return i;
      ++i;
    }
  return -1;
}

std::string GridColumnTitle(const std::vector<TGridBand>& bands, int column) {
  int band = -1, inBand = 0;
  if (!Locate(bands, column, band, inBand)) return {};
  const TGridBand& b = bands[static_cast<std::size_t>(band)];
  std::string t = b.caption;
  const TGridColumn& col = b.columns[static_cast<std::size_t>(inBand)];
  const std::string& own = col.caption.empty() ? col.spoken : col.caption;
  if (!t.empty() && !own.empty()) t += ' ';
  return t + own;
}

}  // namespace zuv::shell
