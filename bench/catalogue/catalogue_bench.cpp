// Catalogue throughput: 10,000 generated data files of 4 channels imported
// into a new catalogue, then a rescan with nothing new; against plain SQLite
// inserting the same 40,000 rows in one transaction plus the time to read
// the files' descriptions, measured in the same run.
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/ubZuvZip.h"
#include "datafiles/ubDataFilesCatalogue.h"
#include "platform/MessageTarget.h"

using namespace zuv;
using namespace zuv::datafiles;
namespace fs = std::filesystem;

namespace {

double Since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Plays the window's part: takes what the catalogue's threads post to the queue and hands it back
// to the catalogue on this thread until it is no longer busy. A wait that yields no message ends
// the program, so a stalled thread cannot hang the benchmark.
void Pump(TDataFilesCatalogue& cat, MessageQueue& view) {
  while (cat.Busy()) {
    auto m = view.take(60000);
    if (!m) {
      std::fprintf(stderr, "catalogue threads went silent\n");
      std::exit(1);
    }
    cat.HandleMessage(m->wparam, m->lparam);
  }
}

// One channel of one file. t0 and t1 span the whole file, f0 and f1 the channel alone. The rows
// are filled by position, so the order of the members matters: two swapped members of one type
// would still compile.
struct Row {
  std::int64_t channel;
  std::string sn, logger, model, name, unit, path;
  std::int64_t count, t0, t1, f0, f1;
};

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 10'000;
  std::string tmpl = (fs::temp_directory_path() / "zuvcatbench.XXXXXX").string();
  const std::string dir = mkdtemp(tmpl.data());
  // The data files get their own subfolder, apart from the two databases in dir. The closing slash
  // is needed because file names are appended directly.
  const std::string data = dir + "/data/";
  fs::create_directories(data);

  auto t = std::chrono::steady_clock::now();
  std::vector<std::string> paths;
  for (int f = 0; f < files; ++f) {
    // Fifty serial numbers take turns and the file number keeps the names unique: file 137 becomes
    // SN1037_137.zuvrec.
    paths.push_back(data + "SN" + std::to_string(1000 + f % 50) + "_" + std::to_string(f) + ".zuvrec");
    TZuvZipWriteFile w;
    w.OpenFile(paths.back());
    for (int c = 0; c < 4; ++c) {
      TZuvZipChannel* ch = w.AddChannel(c);
      ch->SetName("Channel " + std::to_string(c));
      ch->SetUnit("°C");
      ch->SetZuvName("Bench logger");
      ch->SetZuvModel("ZUV610");
      ch->SetZuvSN(std::to_string(1000 + f % 50));
      // Each file covers 20 seconds starting at f * 100, in nanoseconds, so file 3 runs from 300 s
      // to 319 s and no two files overlap. The LL suffixes keep the product in 64 bits.
      for (int i = 0; i < 20; ++i) ch->AddValue((f * 100LL + i) * 1'000'000'000LL, static_cast<float>(i));
    }
    w.CloseFile();
  }
  std::printf("generated %d data files in %.2f s\n", files, Since(t));

  // Baseline 1: read every file's descriptions, as the import must.
  t = std::chrono::steady_clock::now();
  std::vector<Row> rows;
  for (const auto& p : paths) {
    TZuvZipReadFile r;
    r.OpenFile(p);
    r.ReadChannels();
    std::int64_t n, t0, t1;
    r.GetRangeInfo(n, t0, t1);
    for (std::size_t c = 0; c < r.ChannelCount(); ++c) {
      const TZuvZipChannel* ch = r.Channel(c);
      Row row{ch->ID, ch->GetZuvSN(), ch->GetZuvName(), ch->GetZuvModel(), ch->GetName(), ch->GetUnit(), p, 0, t0, t1, 0, 0};
      // Fills the count and the channel's own range, set to zero just above, directly in the row.
      ch->GetRangeInfo(row.count, row.f0, row.f1);
      rows.push_back(row);
    }
  }
  const double readDescriptions = Since(t);

  // Baseline 2: the same rows in one transaction of plain SQLite.
  const std::string plainDb = dir + "/plain.sqlite";
  // Opening, table and insert statement are the catalogue's own, so both sides write to the same
  // schema and the ratio shows what the catalogue adds.
  sqlite3* db = OpenCatalogueConnection(plainDb, true);
  sqlite3_exec(db, kCreateCatalogueSQL, nullptr, nullptr, nullptr);
  // Restarted after the table is made, so the baseline counts only preparing, inserting and
  // committing.
  t = std::chrono::steady_clock::now();
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, kUpsertCatalogueSQL, -1, &st, nullptr);
  // Without an explicit transaction SQLite would commit after each row, and the baseline would
  // mostly measure those commits.
  sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
  for (const Row& r : rows) {
    // Parameters count from 1 and follow the statement's order, not that of Row: the serial number
    // is second in Row but goes to 7.
    sqlite3_bind_int64(st, 1, r.channel);
    sqlite3_bind_text(st, 2, r.logger.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, r.name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 4, r.unit.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 5, r.path.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 6, r.model.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 7, r.sn.c_str(), -1, SQLITE_TRANSIENT);
    // SQLITE_TRANSIENT makes SQLite copy the text at once. It is essential here, because the
    // temporary string is gone before sqlite3_step runs.
    sqlite3_bind_text(st, 8, CatalogueTimeText(r.t0).c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 9, CatalogueTimeText(r.t1).c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 10, r.count);
    sqlite3_bind_text(st, 11, CatalogueTimeText(r.f0).c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 12, CatalogueTimeText(r.f1).c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(st);
    // A stepped statement must be reset before it can be bound again. Old bindings survive the
    // reset, but all twelve are overwritten for each row.
    sqlite3_reset(st);
  }
  sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
  sqlite3_finalize(st);
  const double plainInsert = Since(t);
  sqlite3_close(db);

  // The catalogue: scan, import, then a rescan with nothing new.
  MessageQueue view;
  // The queue is declared before the catalogue and so outlives it, as does the folder name that
  // the lambda captures by reference.
  TDataFilesCatalogue cat(dir + "/dovrane.sqlite", view.handle(), [&] { return data; });
  t = std::chrono::steady_clock::now();
  cat.initializeDB();
  // The import goes on in threads after initializeDB returns, so the time is complete only once
  // Pump has seen the catalogue idle.
  Pump(cat, view);
  const double import = Since(t);
  t = std::chrono::steady_clock::now();
  cat.verifyZUVFilesExist();
  Pump(cat, view);
  const double rescan = Since(t);
  // Counted once both passes are over; a total below the baseline's row count would show that the
  // import missed channels. The statement is finalized before its connection is shut down.
  sqlite3_stmt* count = nullptr;
  sqlite3_prepare_v2(cat.MainConnection(), "select count(*) from zuv_data_files", -1, &count, nullptr);
  sqlite3_step(count);
  const long long catalogued = sqlite3_column_int64(count, 0);
  sqlite3_finalize(count);
  // Shut down before the folder is deleted, so that the catalogue is not still working on files
  // inside it.
  cat.Shutdown();
  fs::remove_all(dir);

  // The import has to both read and insert, so it is held against the sum: 1.0 s and 0.5 s against
  // an import of 3.0 s give a ratio of 2.00.
  const double baseline = plainInsert + readDescriptions;
  std::printf("rows catalogued: %lld (of %zu)\n", catalogued, rows.size());
  std::printf("reading the descriptions: %.3f s, plain insert of %zu rows: %.3f s\n", readDescriptions, rows.size(),
              plainInsert);
  std::printf("catalogue import: %.3f s = %.0f files/s\n", import, files / import);
  std::printf("rescan with nothing new: %.3f s (goal < 1 s for 10,000 files)\n", rescan);
  std::printf("ratio import / (plain insert + reading): %.2f (goal <= 3)\n", import / baseline);
  return 0;
}
