// The viewer's model and file loads without windows: block counts, the
// grid's look-ups, the export names and channel lists, and loads of real
// data files through loader threads (span, progress, cancel, replaced loads,
// damaged and missing files).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "datafiles/viewer/ubViewerFileLoad.h"
#include "tests/datafiles/TestDataFile.h"

namespace fs = std::filesystem;

namespace zuv::datafiles {
namespace {

constexpr std::int64_t S = 1'000'000'000;
constexpr std::int64_t kStart = 1709251200LL * S;

// Only the two ends are set, which are all that the span cases below vary.
TZuvZipChannelDataInfo Block(std::int64_t tmin, std::int64_t tmax) {
  TZuvZipChannelDataInfo b;
  b.Tmin = tmin;
  b.Tmax = tmax;
  return b;
}

// Blocks and spans include both of their ends. For 9..20 the first block touches at 9, the second
// lies inside and the third touches at 20, which makes 3; a span within a single block still
// counts that block.
TEST(ViewerModel, BlockCountOfASpan) {
  const std::vector<TZuvZipChannelDataInfo> blocks = {Block(0, 9), Block(10, 19), Block(20, 29), Block(30, 39)};
  struct Case {
    std::int64_t tmin, tmax, expected;
  } cases[] = {
      {0, 39, 4}, {10, 19, 1},
      {9, 20, 3},    // a block ending at the start and one beginning at the end both count
      {12, 15, 1}, {40, 50, 0}, {-5, -1, 0}, {19, 19, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(GetBlockCount(blocks, c.tmin, c.tmax), c.expected) << c.tmin << ".." << c.tmax;
  EXPECT_EQ(GetBlockCount({}, 0, 100), 0);
}

TEST(ViewerModel, GridLookUpIsExactAndCaseSensitive) {
  TViewerLoggerList list;
  // Two paths that differ only in case, both with channel id 3, so only an exact comparison of the
  // path can tell their sensors apart.
  for (const char* name : {"/d/A.zuvrec", "/d/a.zuvrec"}) {
    auto l = std::make_shared<TViewerSensorList>(static_cast<std::int32_t>(list.Count()), name);
    l->Add(std::make_unique<TZuvViewerSensor>(3, std::string("T") + name, "°C", "0.##"));
    list.Append(l);
  }
  // The owner is an optional result; the later look-ups leave it out.
  TViewerSensorList* owner = nullptr;
  TZuvViewerSensor* s = list.FindSensor("/d/a.zuvrec", 3, &owner);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(owner, list.Logger(1));
  EXPECT_EQ(list.FindSensor("/d/A.ZUVREC", 3), nullptr);
  EXPECT_EQ(list.FindSensor("/d/A.zuvrec", 4), nullptr);
  EXPECT_EQ(list.findLoggerByFileName("/d/A.zuvrec"), list.Logger(0));
}

TEST(ViewerModel, ExportNamesAndFilesOfTheVisibleRows) {
  using Rows = std::vector<TViewerGridRow>;
  // Unlike the grid's look-up, the common file name ignores case and returns the spelling of the
  // first visible row. Hidden rows do not count: with two.zuvrec hidden, one.zuvrec is common.
  // Without a common file the export name is built from the time stamp.
  struct Case {
    Rows rows;
    std::string common, name;
  } cases[] = {
      {{{"/d/SN1_a.zuvrec", 0, true}, {"/d/sn1_A.ZUVREC", 1, true}}, "/d/SN1_a.zuvrec", "SN1_a"},
      {{{"/d/one.zuvrec", 0, true}, {"/d/two.zuvrec", 0, true}}, "", "export_20260327_101500"},
      {{{"/d/one.zuvrec", 0, true}, {"/d/two.zuvrec", 0, false}}, "/d/one.zuvrec", "one"},
      {{{"/d/one.zuvrec", 0, false}}, "", "export_20260327_101500"},
      {{}, "", "export_20260327_101500"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetCommonVisibleFileName(c.rows), c.common);
    EXPECT_EQ(DefaultJobExportName(c.rows, "20260327_101500"), c.name);
  }
  EXPECT_EQ(ExportTimeStamp(EncodeDateTime(2026, 3, 27, 10, 15, 0)), "20260327_101500");

  // Only visible channels, each once per file, files in the order met.
  const Rows rows = {{"/d/b", 2, true}, {"/d/a", 1, true}, {"/d/b", 0, false}, {"/d/b", 2, true}, {"/d/b", 5, true}};
  // Traced: /d/b comes first with channel 2, then /d/a with 1. Channel 0 of /d/b is hidden, its
  // second 2 is a duplicate, and 5 joins the entry that already exists.
  const std::vector<TViewerExportFile> files = VisibleExportFiles(rows);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].Path, "/d/b");
  EXPECT_EQ(files[0].ChannelIDs, (std::vector<std::int32_t>{2, 5}));
  EXPECT_EQ(files[1].Path, "/d/a");
  EXPECT_EQ(files[1].ChannelIDs, (std::vector<std::int32_t>{1}));
}

TEST(ViewerModel, CsvExtensionAndFilter) {
  // Blanks around the extension are dropped, a missing dot is added, and nothing or only blanks
  // means .csv. The filter shows the extension in capitals but matches it as written.
  struct Case {
    std::string in, ext, filter;
  } cases[] = {
      {".csv", ".csv", "CSV (*.csv)|*.csv"},
      {"txt", ".txt", "TXT (*.txt)|*.txt"},
      {"  .dat ", ".dat", "DAT (*.dat)|*.dat"},
      {"", ".csv", "CSV (*.csv)|*.csv"},
      {"   ", ".csv", "CSV (*.csv)|*.csv"},
  };
  for (const Case& c : cases) {
    std::string ext, filter;
    CsvExtensionAndFilter(c.in, ext, filter);
    EXPECT_EQ(ext, c.ext) << c.in;
    EXPECT_EQ(filter, c.filter) << c.in;
  }
}

// ---- loads ----------------------------------------------------------------------------------------

// The reports of the loader threads, handled on the test's thread.
class Loads : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the generated name into its argument, so it needs a changeable string and not
    // a temporary.
    std::string tmpl = (fs::temp_directory_path() / "zuvview.XXXXXX").string();
    dir = mkdtemp(tmpl.data());
    // The first function is called on the loader threads and only queues the report under the
    // lock. The hooks run when the test's thread handles a report, so what they write needs no
    // lock.
    loads = std::make_unique<TViewerFileLoads>(
        [this](TViewerLoadMessage m) {
          std::lock_guard lock(mutex);
          queue.push_back(std::move(m));
          cv.notify_all();
        },
        TViewerFileLoads::THooks{
            [this](std::int64_t pos, std::int64_t max) { progress.emplace_back(pos, max); },
            [this](TViewerLoggerList l) {
              finished = std::move(l);
              ++ends;
            },
            [this] {
              cancelled = true;
              ++ends;
            }});
  }
  // The loader threads use this fixture's queue and the files in `dir`, so they have to end before
  // either goes away.
  void TearDown() override {
    loads.reset();
    fs::remove_all(dir);
  }
  // Handles reports until `done` holds (or 20 s pass).
  template <class F>
  bool Pump(F done) {
    // One deadline for the whole call, not a new one for each report.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      // `done` is checked before each report is taken, so reports left over stay queued for the
      // next Pump.
      std::unique_lock lock(mutex);
      // The condition also covers a report queued before the wait began, whose notification would
      // otherwise be missed.
      if (!cv.wait_until(lock, deadline, [&] { return !queue.empty(); })) return false;
      TViewerLoadMessage m = std::move(queue.front());
      queue.pop_front();
      // Released before handling, so that loader threads can go on queueing reports meanwhile.
      lock.unlock();
      loads->Handle(m);
    }
    return true;
  }
  // Builds a request without opening the file, so it works for missing files too. The times matter
  // to the loads that are started with `true`.
  std::shared_ptr<TSelectedFileData> File(const std::string& path, std::vector<std::int64_t> ids,
                                          std::int64_t t1 = 0, std::int64_t t2 = 0) {
    auto f = std::make_shared<TSelectedFileData>();
    f->FileName = path;
    f->SelStartTime = t1;
    f->SelEndTime = t2;
    for (std::int64_t id : ids) {
      TZuvZipFileChannelInfoRecord c;
      c.ChannelID = id;
      c.Name = "ch" + std::to_string(id);
      c.ValueUnit = "°C";
      f->Channels.push_back(c);
    }
    return f;
  }

  std::string dir;
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<TViewerLoadMessage> queue;
  // Declared after the mutex and the queue, so it would be destroyed before them; TearDown resets
  // it while the hooks' targets below still exist as well.
  std::unique_ptr<TViewerFileLoads> loads;
  std::vector<std::pair<std::int64_t, std::int64_t>> progress;
  TViewerLoggerList finished;
  bool cancelled = false;
  // Counts finished and cancelled loads alike, so a test can see that each load reports its end
  // exactly once.
  int ends = 0;
};

TEST_F(Loads, TwoFilesKeepTheirUtcTimesAndCountTheirBlocks) {
  // 25'000 points make three blocks, so the total is 3 + 1 + 1 = 5.
  testing::WriteDataFile(dir + "/a.zuvrec", {{"T", 25'000}, {"H", 3}}, kStart);
  testing::WriteDataFile(dir + "/b.zuvrec", {{"T", 5}}, kStart + 3600 * S);
  ASSERT_TRUE(loads->Start({File(dir + "/a.zuvrec", {0, 1}), File(dir + "/b.zuvrec", {0}), File(dir + "/a.zuvrec", {})},
                           false));
  // Sessions are numbered from 1, and -1 means that no load is active.
  EXPECT_EQ(loads->ActiveSessionID(), 1);
  ASSERT_TRUE(Pump([&] { return ends == 1; }));
  ASSERT_EQ(finished.Count(), 2u);  // the second mention of a.zuvrec joins its logger
  const TViewerSensorList& a = *finished.Logger(0);
  ASSERT_EQ(a.Count(), 2u);
  EXPECT_EQ(a.LoadError, "");
  const TChartSeries& t = *a.Sensor(0)->LineSeries;
  ASSERT_EQ(t.Size(), 25'000u);
  EXPECT_EQ(t.Time(0), kStart);
  EXPECT_EQ(t.Time(24'999), kStart + 24'999 * S);
  EXPECT_EQ(t.Value(24'999), 24'999.0f);
  float lo = 0, hi = 0;
  ASSERT_TRUE(t.ValueRange(lo, hi));
  EXPECT_EQ(hi, 24'999.0f);
  EXPECT_EQ(a.Sensor(1)->LineSeries->Size(), 3u);
  EXPECT_EQ(finished.Logger(1)->Sensor(0)->LineSeries->Time(0), kStart + 3600 * S);
  // Three blocks of T, one of H, one of b's T.
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), std::make_pair(std::int64_t{5}, std::int64_t{5}));
  EXPECT_EQ(loads->OpenSessions(), 0u);
  EXPECT_EQ(loads->ActiveSessionID(), -1);
}

TEST_F(Loads, ASpanKeepsItsEndsAndCountsOverlappingBlocks) {
  testing::WriteDataFile(dir + "/a.zuvrec", {{"T", 35'000}}, kStart);
  // Both ends lie exactly on a point and are kept, which gives 20'000 - 12'000 + 1 = 8'001 points.
  const std::int64_t t1 = kStart + 12'000 * S, t2 = kStart + 20'000 * S;
  auto f = File(dir + "/a.zuvrec", {0}, t1, t2);
  TZuvZipReadFile r;
  ASSERT_TRUE(r.OpenFile(f->FileName));
  r.ReadChannels();
  TZuvZipChannelDataInfo info;
  // The file's own block list goes into the request, as the blocks overlapping the span are
  // counted from it.
  ASSERT_TRUE(r.Channel(0)->BeginReadoutDataInfo());
  while (r.Channel(0)->GetNextDataInfo(info)) f->Channels[0].BlockInfoList.push_back(info);
  ASSERT_TRUE(loads->Start({f}, true));
  ASSERT_TRUE(Pump([&] { return ends == 1; }));
  const TZuvViewerSensor& s = *finished.Logger(0)->Sensor(0);
  EXPECT_EQ(s.BlockCount, 2);
  ASSERT_EQ(s.LineSeries->Size(), 8'001u);
  EXPECT_EQ(s.LineSeries->Time(0), t1);
  EXPECT_EQ(s.LineSeries->Time(8'000), t2);
  // The progress runs to the two overlapping blocks and not to all blocks of the file.
  EXPECT_EQ(progress.back().second, 2);
}

TEST_F(Loads, DamagedAndMissingFilesKeepTheirPointsAndReportWhy) {
  testing::WriteDataFile(dir + "/broken.zuvrec", {{"T", 50'000}}, kStart);
  {
    // Flips bytes inside the data blocks: the file opens, then breaks.
    std::fstream f(dir + "/broken.zuvrec", std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(0, std::ios::end);
    const auto size = static_cast<std::streamoff>(f.tellg());
    // Starting at six tenths of the size leaves earlier blocks intact, whose points have to
    // survive.
    for (std::streamoff at = size * 6 / 10; at < size * 6 / 10 + 64; ++at) {
      f.seekp(at);
      f.put('\x5a');
    }
  }
  testing::WriteDataFile(dir + "/good.zuvrec", {{"T", 4}}, kStart);
  // The good file comes last, which shows that a failed file does not stop the ones after it.
  ASSERT_TRUE(loads->Start({File(dir + "/missing.zuvrec", {0}), File(dir + "/broken.zuvrec", {0}),
                            File(dir + "/good.zuvrec", {0})},
                           false));
  ASSERT_TRUE(Pump([&] { return ends == 1; }));
  ASSERT_EQ(finished.Count(), 3u);
  const TViewerSensorList& missing = *finished.Logger(0);
  EXPECT_NE(missing.LoadError, "");
  EXPECT_EQ(missing.Count(), 1u);  // its settings row stays
  EXPECT_EQ(missing.Sensor(0)->LineSeries->Size(), 0u);
  const TViewerSensorList& broken = *finished.Logger(1);
  EXPECT_NE(broken.LoadError, "");
  const std::size_t kept = broken.Sensor(0)->LineSeries->Size();
  // Strictly between nothing and everything: the points before the damage are kept, those from it
  // on are not.
  EXPECT_GT(kept, 0u);
  EXPECT_LT(kept, 50'000u);
  EXPECT_EQ(finished.Logger(2)->LoadError, "");
  EXPECT_EQ(finished.Logger(2)->Sensor(0)->LineSeries->Size(), 4u);
}

TEST_F(Loads, CancelAndReplacedLoadsShowNothingOfThemselves) {
  testing::WriteDataFile(dir + "/a.zuvrec", {{"T", 40'000}}, kStart);
  testing::WriteDataFile(dir + "/b.zuvrec", {{"T", 7}}, kStart);
  // Cancelled: the Cancelled hook, nothing handed over.
  ASSERT_TRUE(loads->Start({File(dir + "/a.zuvrec", {0})}, false));
  // Reports are handled only in Pump, so the cancel comes before any of them is seen, even if the
  // thread has already read everything.
  EXPECT_TRUE(loads->CancelActive());
  ASSERT_TRUE(Pump([&] { return ends == 1; }));
  EXPECT_TRUE(cancelled);
  EXPECT_TRUE(finished.Empty());
  EXPECT_EQ(loads->OpenSessions(), 0u);

  // Replaced: the first load's reports move nothing, only the second shows.
  progress.clear();
  ASSERT_TRUE(loads->Start({File(dir + "/a.zuvrec", {0})}, false));
  ASSERT_TRUE(loads->Start({File(dir + "/b.zuvrec", {0})}, false));
  // The cancelled load was 1 and the replaced one 2.
  EXPECT_EQ(loads->ActiveSessionID(), 3);
  // A replaced load calls neither end hook, so `ends` rises by one only. Its thread may finish
  // later than the second load, hence the wait for the open sessions too.
  ASSERT_TRUE(Pump([&] { return ends == 2 && loads->OpenSessions() == 0; }));
  ASSERT_EQ(finished.Count(), 1u);
  EXPECT_EQ(finished.Logger(0)->Name, dir + "/b.zuvrec");
  // b.zuvrec has a single block, so a larger total could only come from a.zuvrec.
  for (const auto& [pos, max] : progress) EXPECT_LE(max, 1) << "a block of the replaced load was counted";

  // No files: nothing starts; a file without channels still gets its logger.
  EXPECT_FALSE(loads->Start({}, false));
  ASSERT_TRUE(loads->Start({File(dir + "/b.zuvrec", {})}, false));
  ASSERT_TRUE(Pump([&] { return ends == 3; }));
  ASSERT_EQ(finished.Count(), 1u);
  EXPECT_EQ(finished.Logger(0)->Count(), 0u);
}

TEST_F(Loads, GoingAwayWhileLoadingWaitsForItsThreads) {
  testing::WriteDataFile(dir + "/a.zuvrec", {{"T", 60'000}}, kStart);
  // Three loads are replaced and the fourth is active; none of their reports is handled, as
  // nothing calls Pump.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(loads->Start({File(dir + "/a.zuvrec", {0})}, false));
  loads.reset();  // cancels, joins; the sanitizers see any use after free
  // Destruction calls no end hook, so a window being closed is not called back.
  EXPECT_EQ(ends, 0);
}

}  // namespace
}  // namespace zuv::datafiles
