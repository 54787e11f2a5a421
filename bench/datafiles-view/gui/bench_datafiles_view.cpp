// The Data Files view at 200,000 catalogue rows: re-reading the table into
// the view's model, grouping by serial number and a text filter, against a
// bare SQLite step loop over the same select in the same run; then the grid
// scrolled from top to bottom a page at a time, with its longest frame.
#include <sqlite3.h>
#include <stdlib.h>

#include <QApplication>
#include <QScrollBar>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "datafiles/gui/ufDataFiles.h"
#include "datafiles/ubDataFilesCatalogue.h"
#include "datafiles/ubDataFilesRows.h"

using namespace zuv;
using namespace zuv::datafiles;
namespace fs = std::filesystem;

namespace {

// Wall time in seconds from t0 to now, on the steady clock, so a change of the system time cannot
// distort a result.
double Since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Four consecutive rows share one data file, and the files cycle through 50 serial numbers. Row 7
// gives file 1, serial 1001 and channel 3; 200,000 rows give 50,000 files, so each serial number
// has 4,000 rows.
void Fill(sqlite3* db, int rows) {
  sqlite3_exec(db, kCreateCatalogueSQL, nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, kUpsertCatalogueSQL, -1, &st, nullptr);
  // One transaction around all inserts; without it SQLite would commit after every row.
  sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
  for (int r = 0; r < rows; ++r) {
    const int file = r / 4;
    const std::string sn = std::to_string(1000 + file % 50);
    const std::string path = "/home/user/Documents/Dovrane/data/SN" + sn + "_" + std::to_string(file) + ".zuvrec";
    // Each file starts one hour after the one before it and lasts an hour. The LL factors keep the
    // nanosecond product in 64 bits.
    const std::int64_t t0 = (1'700'000'000LL + file * 3600LL) * 1'000'000'000LL;
    const std::string start = CatalogueTimeText(t0), end = CatalogueTimeText(t0 + 3'600'000'000'000LL);
    sqlite3_bind_int64(st, 1, r % 4);
    // SQLITE_TRANSIENT makes SQLite copy the text, needed because this temporary string is gone
    // before the step. The literals can be bound as SQLITE_STATIC.
    sqlite3_bind_text(st, 2, ("Logger " + sn).c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, ("Channel " + std::to_string(r % 4)).c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 4, "°C", -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 5, path.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 6, "ZUV610", -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 7, sn.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 8, start.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 9, end.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 10, 3600);
    sqlite3_bind_text(st, 11, start.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 12, end.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(st);
    // The statement must be reset before it can be bound again for the next row.
    sqlite3_reset(st);
  }
  sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
  sqlite3_finalize(st);
}

// Every column of every row, as the model's read takes them.
double BareStepLoop(sqlite3* db, std::size_t& bytes) {
  // Preparing and finalizing the statement count towards the baseline too.
  const auto t = std::chrono::steady_clock::now();
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db,
                     "select id, channel_id, serial_number, logger_name, channel, channel_unit, model, recorded_values, "
                     "channel_start_time, channel_end_time, record_start_time, record_end_time, data_file_path "
                     "from zuv_data_files order by id",
                     -1, &st, nullptr);
  bytes = 0;
  while (sqlite3_step(st) == SQLITE_ROW)
    for (int c = 0; c < 13; ++c) {
      // Asking for the text first converts numbers such as the id, so the byte count below is that
      // of the text form.
      sqlite3_column_text(st, c);
      bytes += static_cast<std::size_t>(sqlite3_column_bytes(st, c));
    }
  sqlite3_finalize(st);
  return Since(t);
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  const int rows = argc > 1 ? std::atoi(argv[1]) : 200'000;
  // mkdtemp replaces the X characters in place, so the template has to be a writable string.
  std::string tmpl = (fs::temp_directory_path() / "zuvviewbench.XXXXXX").string();
  const std::string dir = mkdtemp(tmpl.data());
  sqlite3* db = OpenCatalogueConnection(dir + "/dovrane.sqlite", true);
  auto t = std::chrono::steady_clock::now();
  Fill(db, rows);
  std::printf("catalogue of %d rows made in %.2f s\n", rows, Since(t));

  // Best of three of each, alternating.
  double bare = 1e9, view = 1e9;
  std::size_t bytes = 0, shown = 0;
  // The view re-reads the table with its grouping chosen and its filter set.
  TDataFilesModel model;
  // Set before the timed rounds, so that each reset below includes the grouping work.
  model.setGrouping(5);
  TRowFilter filter;
  // Occurs in the paths of files whose number leaves 12 when divided by 50: 1,000 of 50,000 files.
  filter.Search = "SN1012_";
  for (int round = 0; round < 3; ++round) {
    bare = std::min(bare, BareStepLoop(db, bytes));
    t = std::chrono::steady_clock::now();
    // A fresh vector each round, since its contents are moved into the model; its growth is part
    // of the measured time.
    std::vector<TCatalogueRow> read;
    ReadCatalogueRows(db, read);
    model.reset(std::move(read), {}, filter);
    view = std::min(view, Since(t));
    shown = model.visibleRowCount();
  }
  std::printf("bare step loop: %.3f s (%zu bytes), model read + grouping + filter: %.3f s (%zu rows pass)\n", bare,
              bytes, view, shown);

  // Scrolling the whole grid, ungrouped and unfiltered.
  model.setGrouping(0);
  model.setFilter(TRowFilter{});
  QTreeView grid;
  grid.setModel(&model);
  ConfigureDataFilesGrid(&grid);
  grid.resize(1600, 900);
  grid.show();
  // Lets the shown grid handle its pending events before the first frame is timed.
  QApplication::processEvents();
  QScrollBar* bar = grid.verticalScrollBar();
  std::vector<double> frames;
  // The end test comes after the frame, so the last page is measured and there is at least one
  // frame. Qt clamps the value: with a maximum of 100 and a page of 30, position 120 paints at
  // 100.
  for (int pos = 0;; pos += bar->pageStep()) {
    const auto f = std::chrono::steady_clock::now();
    bar->setValue(pos);
    // repaint() paints at once, where update() would only queue the work outside the measured
    // time.
    grid.viewport()->repaint();
    frames.push_back(Since(f));
    if (pos >= bar->maximum()) break;
  }
  // Sorting a copy keeps frames.front() as the first frame painted.
  std::vector<double> sorted = frames;
  std::sort(sorted.begin(), sorted.end());
  std::printf("scrolling %zu rows: %zu frames, first %.2f ms, median %.2f ms, 99th percentile %.2f ms, "
              "longest %.2f ms (goal <= 16 ms)\n",
              model.visibleRowCount(), frames.size(), frames.front() * 1000, sorted[sorted.size() / 2] * 1000,
              sorted[sorted.size() * 99 / 100] * 1000, sorted.back() * 1000);
  sqlite3_close(db);
  fs::remove_all(dir);
  std::printf("ratio model read + grouping + filter / bare step loop: %.2f (goal <= 3)\n", view / bare);
  return 0;
}
