/*
 * Exercises the data file catalogue without a window, on a real SQLite database and real files in
 * a temporary folder. The catalogue reports in two ways: through hooks, whose calls the fixture
 * records, and through messages from its threads, which land in a queue. Pump hands those messages
 * back to the catalogue until it is idle, and only then are the tables read with plain SQL. Most
 * tests therefore create the catalogue, call initializeDB, pump, change something on disk or queue
 * an import, and pump again.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "core/ubMessages.h"
#include "core/ubZuvZip.h"
#include "datafiles/ubDataFilesCatalogue.h"
#include "tests/datafiles/TestDataFile.h"

namespace fs = std::filesystem;
using namespace zuv;
using namespace zuv::datafiles;

namespace {

// Nanoseconds in one second, the unit of a data file's start time.
constexpr std::int64_t S = 1'000'000'000;

using zuv::datafiles::testing::WriteDataFile;

// Gives each row as one string with the columns joined by "|" and SQL null written as "NULL", so
// whole results can be compared at once. If the statement cannot be prepared, the expectation
// fails, st stays null, the loop ends at the first step and the result is empty.
std::vector<std::string> Query(sqlite3* db, const std::string& sql) {
  std::vector<std::string> rows;
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  while (sqlite3_step(st) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(st); ++i) {
      if (i) row += "|";
      const unsigned char* t = sqlite3_column_text(st, i);
      row += t ? reinterpret_cast<const char*>(t) : "NULL";
    }
    rows.push_back(row);
  }
  sqlite3_finalize(st);
  return rows;
}

class Catalogue : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in the string it is given, so it needs a writable buffer;
    // each test gets a folder of its own.
    std::string tmpl = (fs::temp_directory_path() / "zuvcat.XXXXXX").string();
    dir = mkdtemp(tmpl.data());
    data = dir + "/data/";
    fs::create_directories(data + "sub");
    db = dir + "/dovrane.sqlite";
  }
  void TearDown() override { fs::remove_all(dir); }

  // Uses db as it is at the time of the call, so a test that wants another path sets it first. The
  // hooks write to members of the fixture, and the catalogue must not outlive it.
  std::unique_ptr<TDataFilesCatalogue> Make() {
    TCatalogueViewHooks hooks;
    hooks.StatusText = [this](const std::string& t) { status = t; };
    hooks.ShowOverlay = [this](const std::string& t, std::int64_t max, std::int64_t pos) {
      overlay.push_back(t + " " + std::to_string(pos) + "/" + std::to_string(max));
    };
    hooks.EnablePurgeMissing = [this](bool on) { purge = on; };
    hooks.RefreshView = [this](int code) { refreshes.push_back(code); };
    return std::make_unique<TDataFilesCatalogue>(db, view.handle(), [this] { return data; }, hooks);
  }
  // Hands the view's messages to the catalogue until it is idle.
  void Pump(TDataFilesCatalogue& cat) {
    // Each wait is limited, so a thread that falls silent fails the test instead of hanging it.
    // The ASSERT leaves only this function; the calling test goes on.
    while (cat.Busy()) {
      auto m = view.take(5000);
      ASSERT_TRUE(m) << "no message from the catalogue threads";
      ASSERT_EQ(m->msg, WM_USER);
      cat.HandleMessage(m->wparam, m->lparam);
    }
  }
  std::vector<std::string> Rows(TDataFilesCatalogue& cat) {
    return Query(cat.MainConnection(),
                 "select id, channel_id, serial_number, logger_name, model, channel, channel_unit, record_start_time, "
                 "record_end_time, data_file_path, recorded_values, channel_start_time, channel_end_time "
                 "from zuv_data_files order by data_file_path, channel_id");
  }

  std::string dir, data, db;
  MessageQueue view;
  std::string status;
  std::vector<std::string> overlay;
  std::vector<int> refreshes;
  bool purge = false;
};

TEST_F(Catalogue, ScanImportsTopLevelDataFilesOnce) {
  // Only three of these five files are tried: both data files at the top level, whatever the case
  // of their extension, and the broken one. The subfolder and the text file are passed over.
  WriteDataFile(data + "SN4711_a.zuvrec", {{"Temp", 3}, {"Hum", 2}});
  WriteDataFile(data + "SN4711_B.ZUVREC", {{"Temp", 1}}, 60 * S);
  WriteDataFile(data + "sub/deep.zuvrec", {{"Temp", 1}});
  std::ofstream(data + "notes.txt") << "not a data file";
  std::ofstream(data + "broken.zuvrec") << "garbage";

  auto cat = Make();
  ASSERT_TRUE(cat->initializeDB());
  Pump(*cat);
  EXPECT_EQ(Query(cat->MainConnection(), "pragma encoding"), std::vector<std::string>{"UTF-16le"});
  EXPECT_EQ(Query(cat->MainConnection(), "pragma journal_mode"), std::vector<std::string>{"wal"});
  const auto rows = Rows(*cat);
  ASSERT_EQ(rows.size(), 3u);
  // Paths compare exactly, so upper case sorts first.
  EXPECT_EQ(rows[0].substr(rows[0].find('|') + 1),
            "0|4711|Cellar|ZUV610|Temp|°C|2000-01-01 00:01:00.000|2000-01-01 00:01:00.000|" + data +
                "SN4711_B.ZUVREC|1|2000-01-01 00:01:00.000|2000-01-01 00:01:00.000");
  // The id before the first "|" is cut off. The recording ends at 2 s because Temp has three
  // values, one per second from 0, while Hum with two values ends at 1 s; the row keeps both ends
  // apart.
  EXPECT_EQ(rows[2].substr(rows[2].find('|') + 1),
            "1|4711|Cellar|ZUV610|Hum|°C|2000-01-01 00:00:00.000|2000-01-01 00:00:02.000|" + data +
                "SN4711_a.zuvrec|2|2000-01-01 00:00:00.000|2000-01-01 00:00:01.000");
  EXPECT_EQ(refreshes, std::vector<int>{2});
  EXPECT_TRUE(cat->Initialized());
  EXPECT_TRUE(cat->currentFilesList().empty());  // the first scan's files are not "recent"
  EXPECT_EQ(overlay.front(), "Checking indexed files... 0/0");
  // The total of 3 includes the broken file, which is counted although it yields no rows.
  EXPECT_EQ(overlay.back(), "Importing ZUV files... 0/3");
  const auto back = ParseCatalogueTime("2000-01-01 00:00:02.000");
  ASSERT_TRUE(back);
  EXPECT_EQ(DateTimeToNanoseconds(*back), 2 * S);

  // Nothing new: the second scan changes nothing and imports nothing, the
  // damaged file included.
  const auto marks = Query(cat->MainConnection(), "select data_file_path from zuv_unreadable_files");
  EXPECT_EQ(marks, std::vector<std::string>{data + "broken.zuvrec"});
  // SQLite changes this number when another connection commits to the database, so an equal value
  // after the second scan shows that no other connection wrote anything.
  const auto changesBefore = Query(cat->MainConnection(), "pragma data_version");
  overlay.clear();
  cat->verifyZUVFilesExist();
  Pump(*cat);
  EXPECT_EQ(Rows(*cat), rows);
  EXPECT_EQ(overlay, std::vector<std::string>{"Checking indexed files... 0/0"});
  EXPECT_EQ(refreshes, (std::vector<int>{2, 0}));
  EXPECT_EQ(Query(cat->MainConnection(), "pragma data_version"), changesBefore);

  // A damaged file that changes is tried again.
  std::ofstream(data + "broken.zuvrec") << "other garbage, longer";
  cat->verifyZUVFilesExist();
  Pump(*cat);
  EXPECT_EQ(overlay.back(), "Importing ZUV files... 0/1");
  // The file counts as new since the first scan although it still cannot be read.
  EXPECT_EQ(cat->currentFilesList(), std::vector<std::string>{data + "broken.zuvrec"});
}

TEST_F(Catalogue, ReimportUpdatesInPlaceAndDropsChannelsThatWent) {
  const std::string f = data + "SN1.zuvrec";
  WriteDataFile(f, {{"A", 2}, {"B", 2}, {"C", 2}});
  auto cat = Make();
  ASSERT_TRUE(cat->initializeDB());
  Pump(*cat);
  // The row ids are kept to tell an update from a delete followed by an insert.
  const auto ids = Query(cat->MainConnection(), "select id from zuv_data_files order by channel_id");
  ASSERT_EQ(ids.size(), 3u);

  WriteDataFile(f, {{"A2", 5}, {"B", 2}});  // one channel fewer, the first renamed
  cat->addNewZUVFileList({f}, true);
  cat->addNewZUVFileList({f}, true);  // twice in a row: two threads, one after the other
  EXPECT_EQ(cat->ImportQueueLength(), 2u);
  EXPECT_EQ(overlay.back(), "Importing ZUV files... 0/2");
  Pump(*cat);
  const auto rows = Query(cat->MainConnection(),
                          "select id, channel_id, channel, recorded_values from zuv_data_files order by channel_id");
  // Rows are matched by file and channel number, not by channel name: channel 0 keeps its id while
  // its name changes from A to A2 and its count from 2 to 5. The third row is gone because the
  // file has no channel 2 any more.
  EXPECT_EQ(rows, (std::vector<std::string>{ids[0] + "|0|A2|5", ids[1] + "|1|B|2"}));
  // The same file was queued twice and is listed twice.
  EXPECT_EQ(cat->currentFilesList().size(), 2u);
  EXPECT_EQ(cat->ImportFileTotal(), 0);
  EXPECT_EQ(cat->PendingImportFiles(), 0);
}

TEST_F(Catalogue, MissingFilesAreListedAndPurgedOnRequest) {
  WriteDataFile(data + "SN1.zuvrec", {{"A", 1}});
  WriteDataFile(data + "SN2.zuvrec", {{"A", 1}});
  auto cat = Make();
  ASSERT_TRUE(cat->initializeDB());
  Pump(*cat);
  fs::remove(data + "SN1.zuvrec");
  cat->verifyZUVFilesExist();
  Pump(*cat);
  EXPECT_EQ(cat->missingFilesList(), std::vector<std::string>{data + "SN1.zuvrec"});
  EXPECT_TRUE(purge);
  EXPECT_EQ(Rows(*cat).size(), 2u);  // kept until purged
  // Finding a file missing only lists it and enables purging; its rows go with this separate call,
  // and those of the other file stay.
  cat->DeleteFileRows(data + "SN1.zuvrec");
  EXPECT_EQ(Query(cat->MainConnection(), "select data_file_path from zuv_data_files"),
            std::vector<std::string>{data + "SN2.zuvrec"});
}

TEST_F(Catalogue, OldTableWithoutChannelIdIsRebuilt) {
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw,
                           "create table zuv_data_files (id integer primary key, data_file_path text);"
                           "insert into zuv_data_files(data_file_path) values ('/old/file.zuvrec');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The handle is closed before the catalogue opens the same file.
    sqlite3_close(raw);
  }
  WriteDataFile(data + "SN1.zuvrec", {{"A", 1}});
  auto cat = Make();
  ASSERT_TRUE(cat->initializeDB());
  Pump(*cat);
  // The row for /old/file.zuvrec is not carried over; the table holds only what the scan found in
  // the folder.
  EXPECT_EQ(Query(cat->MainConnection(), "select data_file_path, channel_id from zuv_data_files"),
            std::vector<std::string>{data + "SN1.zuvrec|0"});
}

TEST_F(Catalogue, UnopenableDatabaseIsReportedAndNothingRuns) {
  for (const std::string& bad : {dir + "/no/such/folder/dovrane.sqlite", std::string()}) {
    db = bad;  // empty: no application-data folder
    status.clear();
    auto cat = Make();
    EXPECT_FALSE(cat->initializeDB());
    EXPECT_EQ(status, kCatalogueOpenFailed);
    EXPECT_FALSE(cat->Busy());
  }
  // SQLite does not read a file's header when opening it, so the wrong content shows only at the
  // first real access. This case therefore takes another path through initializeDB than a file
  // that cannot be opened.
  std::ofstream(dir + "/text.sqlite") << "this is not a database, just text that is long enough to be read";
  db = dir + "/text.sqlite";
  auto cat2 = Make();
  status.clear();
  EXPECT_FALSE(cat2->initializeDB());
  EXPECT_EQ(status, kCatalogueOpenFailed);
}

TEST_F(Catalogue, ShutdownStopsImportsAndQueuedThreadsPostNothing) {
  std::vector<std::string> many;
  for (int i = 0; i < 30; ++i) {
    many.push_back(data + "SN" + std::to_string(i) + ".zuvrec");
    WriteDataFile(many.back(), {{"A", 100}});
  }
  auto cat = Make();
  ASSERT_TRUE(cat->initializeDB());
  Pump(*cat);
  cat->addNewZUVFileList(many, true);
  cat->addNewZUVFileList(many, true);
  ASSERT_EQ(cat->ImportQueueLength(), 2u);
  cat->Shutdown();
  EXPECT_FALSE(cat->Busy());
  EXPECT_EQ(cat->MainConnection(), nullptr);
  // Messages already queued are ignored now. A terminated thread posts no
  // end; only the first may have ended before it was stopped, and the
  // queued one, started only to see its termination, posts nothing.
  int ends = 0;
  // tryTake does not wait, so the loop only empties what was posted before Shutdown returned.
  while (auto m = view.tryTake()) {
    cat->HandleMessage(m->wparam, m->lparam);
    ends += m->wparam == kCatalogueImportEnded;
  }
  EXPECT_LE(ends, 1);
  cat->addNewZUVFileList(many, true);  // after shutdown nothing new starts
  EXPECT_FALSE(cat->Busy());
}

TEST_F(Catalogue, ClosingProgramStopsTheView) {
  auto cat = Make();
  ASSERT_TRUE(cat->initializeDB());
  Pump(*cat);
  // Set only after the first scan is finished, so that Busy() staying false can be put down to the
  // two calls below. The flag is global and is set back at the end for the tests that follow.
  ApplicationClosing = true;
  cat->verifyZUVFilesExist();
  cat->addNewZUVFileList({data + "x.zuvrec"}, true);
  EXPECT_FALSE(cat->Busy());
  ApplicationClosing = false;
}

TEST(CataloguePath, NamedAfterTheProgram) {
  // The file name is the last part of the program's path with ".sqlite" added: /opt/zuv/dovrane
  // gives dovrane.sqlite in the given folder.
  EXPECT_EQ(CatalogueDatabasePath("/home/u/.local/share/Zuvotec/Dovrane/", "/opt/zuv/dovrane"),
            "/home/u/.local/share/Zuvotec/Dovrane/dovrane.sqlite");
}

}  // namespace
