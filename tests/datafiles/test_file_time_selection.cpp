/*
 * Checks how a time span is chosen for data files and how many values it covers. The first tests
 * feed hand-made blocks, spans and channel records to the counting, snapping and filtering
 * functions. The BlockReader tests write real files and start readers that fill a shared selection
 * with block information and report through a message queue. Value counts are recalculated only
 * after that report, since they are worked out from the blocks the reader stored.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "core/ubMessages.h"
#include "datafiles/ubFileTimeSelection.h"
#include "tests/datafiles/TestDataFile.h"

namespace fs = std::filesystem;
using namespace zuv;
using namespace zuv::datafiles;

namespace {

constexpr std::int64_t S = 1'000'000'000;

// Tmin and Tmax are the first and last time a block covers, both included; the tests above real
// files use small plain numbers for them.
TZuvZipChannelDataInfo Block(std::int64_t tmin, std::int64_t tmax, std::int64_t values) {
  TZuvZipChannelDataInfo b;
  b.Tmin = tmin;
  b.Tmax = tmax;
  b.Values = values;
  return b;
}

TEST(FileTimeSelection, CountsWholeBlocksThatOverlapTheSpanBothEndsIncluded) {
  // The blocks touch without sharing a time, so a span of 19 to 20 meets the last time of the
  // second and the first of the third: 10 + 5 = 15 values.
  const std::vector<TZuvZipChannelDataInfo> blocks{Block(0, 9, 10), Block(10, 19, 10), Block(20, 29, 5)};
  const struct {
    std::int64_t start, end, count;
  } cases[] = {
      {0, 29, 25},   // everything
      {9, 10, 20},   // a block whose Tmax is the start and one whose Tmin is the end
      {11, 18, 10},  // inside one block: the whole block
      {30, 40, 0},   // after the data
      {-5, -1, 0},   // before it
      {19, 20, 15},
  };
  for (const auto& c : cases) EXPECT_EQ(CountValuesInSpan(blocks, c.start, c.end), c.count) << c.start << ".." << c.end;
  EXPECT_EQ(CountValuesInSpan({}, 0, 100), 0);
}

TEST(FileTimeSelection, SpansSnapToWholeMinutesInsideTheFile) {
  const TDateTime day = EncodeDateTime(2024, 3, 1);
  // TDateTime counts days, so a minute is 1/1440 and a second 1/86400. The tolerance of 1e-9 days
  // used below is less than a tenth of a millisecond.
  const TDateTime m = 1.0 / 1440, s = 1.0 / 86400;
  const TSpan limits{day, day + 60 * m};
  // The start is rounded down and the end up, so the snapped span still covers the wanted one: 5
  // min 20 s to 7 min 1 s becomes 5 to 8 minutes. The file's limits then cut off what lies
  // outside.
  const struct {
    TSpan wanted, snapped;
  } cases[] = {
      {{day + 5 * m + 20 * s, day + 7 * m + 1 * s}, {day + 5 * m, day + 8 * m}},
      {{day + 5 * m, day + 7 * m}, {day + 5 * m, day + 7 * m}},  // whole minutes stay
      {{day - 3 * m, day + 90 * m}, {day, day + 60 * m}},          // kept inside the file
  };
  for (const auto& c : cases) {
    const TSpan got = SnapSpanToMinutes(c.wanted, limits);
    EXPECT_NEAR(got.Start, c.snapped.Start, 1e-9);
    EXPECT_NEAR(got.End, c.snapped.End, 1e-9);
  }
  // Going to local time and back must give the same instant, whatever time zone the test machine
  // uses.
  EXPECT_EQ(LocalToFileTime(UtcToLocal(day)), DateTimeToNanoseconds(day));
}

TEST(FileTimeSelection, ThresholdsLooksAndDroppedChannels) {
  // A count of -1 means not yet known. The threshold of 100 itself is still within, and a failed
  // read wins over the count, here 5.
  const struct {
    std::int64_t count;
    bool failed;
    TCountLook look;
  } cases[] = {{-1, false, TCountLook::Calculating}, {100, false, TCountLook::Within}, {101, false, TCountLook::Over},
               {0, false, TCountLook::Within},       {5, true, TCountLook::Failed}};
  for (const auto& c : cases) EXPECT_EQ(CountCellLook(c.count, 100, c.failed), c.look) << c.count;

  // Each further channel starts one day later and ends one day earlier, so channel 0 has the
  // widest span and sets the file's span of 10 to 20.
  auto file = [](std::vector<std::int64_t> counts) {
    auto f = std::make_shared<TSelectedFileData>();
    for (std::size_t i = 0; i < counts.size(); ++i) {
      TZuvZipFileChannelInfoRecord c;
      c.ChannelID = static_cast<std::int64_t>(i);
      c.ValueCount = counts[i];
      c.StartTime = 10.0 + static_cast<double>(i);
      c.EndTime = 20.0 - static_cast<double>(i);
      f->Channels.push_back(c);
    }
    return f;
  };
  TSelectedFiles files{file({5, 0, 7}), file({0}), file({101})};
  EXPECT_FALSE(NeedsSpanChoice(*files[0], 100));
  EXPECT_TRUE(NeedsSpanChoice(*files[2], 100));
  TDateTime start = 0, end = 0;
  ASSERT_TRUE(FileSpan(*files[0], start, end));
  EXPECT_EQ(start, 10.0);
  EXPECT_EQ(end, 20.0);
  // The first file loses its channel with 0 values and keeps IDs 0 and 2. The second has no
  // channel left and is removed whole, so two files remain.
  DropEmptyChannels(files);
  ASSERT_EQ(files.size(), 2u);
  ASSERT_EQ(files[0]->Channels.size(), 2u);
  EXPECT_EQ(files[0]->Channels[1].ChannelID, 2);
}

class BlockReader : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "zuvspan.XXXXXX").string();
    dir = mkdtemp(tmpl.data());
  }
  void TearDown() override { fs::remove_all(dir); }
  // The ValueCount of 1 is only a start value that a recalculation replaces. Channels keep the
  // order of ids, which need not be the order in the file.
  std::shared_ptr<TSelectedFileData> Selection(const std::string& path, std::vector<std::int64_t> ids) {
    auto f = std::make_shared<TSelectedFileData>();
    f->FileName = path;
    for (std::int64_t id : ids) {
      TZuvZipFileChannelInfoRecord c;
      c.ChannelID = id;
      c.ValueCount = 1;
      f->Channels.push_back(c);
    }
    return f;
  }
  // Waits for one reader message. If none comes, the test is marked as failed and 99 is returned,
  // so the empty result is not dereferenced.
  WParam Report() {
    auto m = queue.take(20000);
    EXPECT_TRUE(m) << "the reader never reported";
    return m ? m->wparam : WParam(99);
  }
  std::string dir;
  MessageQueue queue;
};

TEST_F(BlockReader, CountsOfTwoFilesMatchTheFilesOwnValues) {
  const std::string a = dir + "/a.zuvrec", b = dir + "/b.zuvrec";
  zuv::datafiles::testing::WriteDataFile(a, {{"Temp", 30'000}, {"Hum", 700}}, 0);
  zuv::datafiles::testing::WriteDataFile(b, {{"Temp", 12'345}}, 100'000 * S);
  // Hum, with ID 1, is asked for before Temp, so the results must be matched by ID and not by
  // position.
  auto fa = Selection(a, {1, 0});
  auto fb = Selection(b, {0});
  {
    // Both readers post to one queue. Their reports may come in either order, which does not
    // matter because the same result is expected from each.
    TZuvZipFileAddToFileSelector ra(queue.handle(), fa), rb(queue.handle(), fb);
    EXPECT_EQ(Report(), kBlockInfosRead);
    EXPECT_EQ(Report(), kBlockInfosRead);
  }
  // The whole span: every value of each channel.
  fa->SelStartTime = 0;
  fa->SelEndTime = 30'000 * S;
  RecalculateValueCounts(*fa);
  EXPECT_EQ(fa->Channels[0].ValueCount, 700);  // Hum, asked first
  EXPECT_EQ(fa->Channels[1].ValueCount, 30'000);
  EXPECT_GT(fa->Channels[1].BlockInfoList.size(), 1u) << "the case needs several blocks";
  fb->SelStartTime = 100'000 * S;
  fb->SelEndTime = 200'000 * S;
  RecalculateValueCounts(*fb);
  EXPECT_EQ(fb->Channels[0].ValueCount, 12'345);
  // A span before the file holds nothing; a part of it at most its blocks' values.
  fb->SelStartTime = 0;
  // The second file starts at second 100,000, so this span ends one second before its first value.
  fb->SelEndTime = 99'999 * S;
  RecalculateValueCounts(*fb);
  EXPECT_EQ(fb->Channels[0].ValueCount, 0);
  fa->SelEndTime = 10 * S;
  RecalculateValueCounts(*fa);
  // Seconds 0 to 10 hold eleven values, the least the count can be. Whole blocks are counted, so
  // it may be higher, but the later blocks must stay out.
  EXPECT_GE(fa->Channels[1].ValueCount, 11);
  EXPECT_LT(fa->Channels[1].ValueCount, 30'000);
}

TEST_F(BlockReader, AFileThatDoesNotOpenReportsFailureAndTheSelectionMayGoFirst) {
  std::ofstream(dir + "/broken.zuvrec") << "not a data file";
  for (const std::string& path : {dir + "/broken.zuvrec", dir + "/gone.zuvrec"}) {
    // The test keeps no reference of its own to this selection, so the reader has to cope with
    // being the only possible owner.
    TZuvZipFileAddToFileSelector r(queue.handle(), Selection(path, {0}));
    EXPECT_EQ(Report(), kBlockInfosFailed) << path;
  }
  // The window lets go of its selection while the reader still runs.
  const std::string a = dir + "/a.zuvrec";
  zuv::datafiles::testing::WriteDataFile(a, {{"Temp", 50'000}}, 0);
  auto f = Selection(a, {0});
  std::weak_ptr<TSelectedFileData> watch = f;
  TZuvZipFileAddToFileSelector r(queue.handle(), f);
  // From here only the weak pointer is left in the test, which lets it see whether the selection
  // still exists without keeping it alive.
  f.reset();
  EXPECT_EQ(Report(), kBlockInfosRead);
  r.WaitFor();
  // Both outcomes are right: the selection is already gone, or it is still held and has its
  // blocks.
  EXPECT_TRUE(watch.expired() || watch.lock()->Channels[0].BlockInfoList.size() > 0);
}

}  // namespace
