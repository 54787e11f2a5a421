#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <span>
#include <system_error>

#include "sillek/card/uClusterFeed.h"
#include "sillek/card/uExtCard.h"
#include "tests/sillek/card/CardFixture.h"

using namespace sillek;
using cardfixture::Cluster;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kSec = 1'024'000;
const std::int64_t kT0 = std::int64_t{86400} * 9000 * kSec;

class CardScan : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("sillek-scan-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& n) const { return (dir_ / n).string(); }

  // Scans the given containers into list_.
  void Scan(const std::vector<std::string>& files) {
    card_.Clear();
    for (const auto& f : files) card_.Add(f);
    list_.Clear();
    ASSERT_TRUE(ScanCard(card_, list_));
  }

  TCardRecord& Rec(int i) { return *dynamic_cast<TCardRecord*>(list_.GetItem(i)); }

  fs::path dir_;
  TExtCard card_;
  TRecInfoList list_;
};

Cluster Logger(std::uint32_t sn) {
  Cluster c;
  c.sn = sn;
  return c;
}

TEST_F(CardScan, TwoLoggersDamagedClustersRepeatsAndSortOrder) {
  std::vector<Cluster> v;
  Cluster a = Logger(300);
  cardfixture::Append(v, cardfixture::Run(a, 0, 5, kT0 + 100 * kSec, 2 * kSec));  // 0..4
  Cluster bad = a;
  bad.startMark = 0x1234;
  v.push_back(bad);                                                               // 5: damaged
  auto tail = cardfixture::Run(a, 5, 2, kT0 + 110 * kSec, 2 * kSec, false);
  v.push_back(tail[0]);                                                           // 6: page 5
  v.push_back(tail[0]);                                                           // 7: page 5 again
  v.push_back(tail[1]);                                                           // 8: page 6
  cardfixture::Append(v, cardfixture::Run(Logger(7), 0, 3, kT0 + 500 * kSec, kSec));  // 9..11
  Cluster badKind = a;
  badKind.kind = 0x83;
  v.push_back(badKind);                                                           // 12
  cardfixture::Append(v, cardfixture::Run(a, 40, 2, kT0, 2 * kSec));              // 13..14: earlier
  cardfixture::WriteContainer(Path("card.dat"), v);

  Scan({Path("card.dat")});
  ASSERT_EQ(list_.Count(), 3);
  // Logger 7 first whatever its time; logger 300's recordings by first time.
  EXPECT_EQ(Rec(0).SN_CARD, 7u);
  EXPECT_EQ(Rec(1).SN_CARD, 300u);
  EXPECT_EQ(Rec(1).FFirstTime, kT0);
  EXPECT_EQ(Rec(2).FFirstTime, kT0 + 100 * kSec);
  EXPECT_EQ(Rec(2).FirstPos, (TCardPosition{0, 0}));
  EXPECT_EQ(Rec(2).LastPos, (TCardPosition{0, 8}));
  EXPECT_EQ(Rec(2).LastPage, 6);
  EXPECT_EQ(Rec(2).LastTime, kT0 + 112 * kSec);
  EXPECT_EQ(Rec(0).FirstPos, (TCardPosition{0, 9}));
  EXPECT_EQ(Rec(0).LastPos, (TCardPosition{0, 11}));
  // Pos keeps the card order from before the sort.
  EXPECT_EQ(Rec(0).Pos, 1);
  EXPECT_EQ(Rec(1).Pos, 2);
  EXPECT_EQ(Rec(2).Pos, 0);
  EXPECT_FALSE(Rec(2).bMemoryCirculation);
  EXPECT_EQ(card_.CalcClusterSize(Rec(2).FirstPos, Rec(2).LastPos), 9);
}

TEST_F(CardScan, TimeGapsBetweenPages) {
  // Page numbers jump by two; only the time step decides. Page units of the
  // ZUV710 are 1/1024 s, so 5 s and 5 s + 1 ms are the closest two steps.
  for (auto [step, expected] : {std::pair{std::int64_t{5'120'000}, 1}, {5'121'000, 3}}) {
    Cluster c = Logger(5);
    c.cls = 0x6606;
    c.verPc = 300;
    auto v = cardfixture::Run(c, 0, 3, kT0, step);
    for (std::size_t i = 0; i < v.size(); ++i) v[i].page = static_cast<std::uint16_t>(2 * i);
    cardfixture::WriteContainer(Path("gap.dat"), v);
    Scan({Path("gap.dat")});
    EXPECT_EQ(list_.Count(), expected) << step;
  }
}

TEST_F(CardScan, RecordingThatWrapsRoundTheCardIsJoined) {
  Cluster a = Logger(1000);
  a.startPage = 8188;
  std::vector<Cluster> v;
  // The card's start holds the continuation: pages 0..2 after page 0x1FFF.
  cardfixture::Append(v, cardfixture::Run(a, 0, 3, kT0 + 8 * kSec, 2 * kSec, false));
  cardfixture::Append(v, cardfixture::Run(Logger(2000), 100, 4, kT0 - 50 * kSec, kSec));
  cardfixture::Append(v, cardfixture::Run(a, 8188, 4, kT0, 2 * kSec));  // 8188..8191, to the end
  cardfixture::WriteContainer(Path("zuv.dat"), {v.begin(), v.begin() + 5});
  cardfixture::WriteContainer(Path("zuv1.dat"), {v.begin() + 5, v.end()});

  Scan(CardContainerFiles(Path("zuv.dat")));
  ASSERT_EQ(list_.Count(), 2);
  TCardRecord& r = Rec(0);
  EXPECT_EQ(r.SN_CARD, 1000u);
  EXPECT_TRUE(r.bMemoryCirculation);
  EXPECT_EQ(r.FirstPos, (TCardPosition{1, 2}));
  EXPECT_EQ(r.LastPos, (TCardPosition{1, 5}));
  EXPECT_EQ(r.FirstPos2, (TCardPosition{0, 0}));
  EXPECT_EQ(r.LastPos2, (TCardPosition{0, 2}));
  EXPECT_EQ(card_.CalcClusterSize(r.FirstPos, r.LastPos) + card_.CalcClusterSize(r.FirstPos2, r.LastPos2), 7);
  EXPECT_FALSE(Rec(1).bMemoryCirculation);

  // Reading the two ranges again gives the pages in recording order.
  std::vector<int> pages;
  for (auto [from, to] : {std::pair{r.FirstPos, r.LastPos}, {r.FirstPos2, r.LastPos2}}) {
    card_.StartFromTo(from, to);
    TCardCluster c;
    TCardClusterInfo info;
    while (card_.GetCluster(c)) {
      ASSERT_TRUE(CheckCardCluster(c, info));
      pages.push_back(info.Page);
    }
  }
  EXPECT_EQ(pages, (std::vector<int>{8188, 8189, 8190, 8191, 0, 1, 2}));
}

TEST_F(CardScan, SingleRecordingIsNeverJoinedWithItself) {
  Cluster a = Logger(9);
  cardfixture::WriteContainer(Path("one.dat"), cardfixture::Run(a, 0, 4, kT0, kSec, false));
  Scan({Path("one.dat")});
  ASSERT_EQ(list_.Count(), 1);
  EXPECT_FALSE(Rec(0).bMemoryCirculation);
}

TEST_F(CardScan, ContainersWithSpareBytes) {
  Cluster a = Logger(11);
  cardfixture::WriteContainer(Path("zuv.dat"), cardfixture::Run(a, 0, 100, kT0, kSec), 700);
  cardfixture::WriteContainer(Path("zuv1.dat"), cardfixture::Run(a, 100, 50, kT0 + 100 * kSec, kSec, false), 1000);
  card_.Clear();
  for (const auto& f : CardContainerFiles(Path("zuv.dat"))) card_.Add(f);
  card_.StartAll();
  EXPECT_EQ(card_.GetClusterSize(), 150);
  int n = 0;
  TCardCluster c;
  TCardPosition last;
  while (card_.GetCluster(c)) {
    ++n;
    last = card_.GetClusterPosition();
  }
  EXPECT_EQ(n, 150);
  EXPECT_EQ(last, (TCardPosition{1, 49}));
  // The spare bytes split nothing: one recording over both containers.
  Scan(CardContainerFiles(Path("zuv.dat")));
  ASSERT_EQ(list_.Count(), 1);
  EXPECT_EQ(Rec(0).LastPos, (TCardPosition{1, 49}));
  EXPECT_EQ(card_.CalcClusterSize({0, 10}, {0, 10}), 1);
  EXPECT_EQ(card_.CalcClusterSize({0, 10}, {1, 4}), 95);
}

TEST_F(CardScan, RunsLongerThanOneReadBlock) {
  // More clusters than one read block holds, so reads continue block after
  // block; a range in the middle of a block starts where it should.
  const int n = static_cast<int>(TExtCard::kReadBlock / kClusterSize) * 2 + 37;
  Cluster a = Logger(12);
  cardfixture::WriteContainer(Path("big.dat"), cardfixture::Run(a, 0, n, kT0, kSec));
  Scan({Path("big.dat")});
  ASSERT_EQ(list_.Count(), 1);
  EXPECT_EQ(Rec(0).LastPos, (TCardPosition{0, n - 1}));
  card_.StartFromTo({0, 700}, {0, 702});
  TCardCluster c;
  TCardClusterInfo info;
  std::vector<int> pages;
  while (card_.GetCluster(c) && CheckCardCluster(c, info)) pages.push_back(info.Page);
  EXPECT_EQ(pages, (std::vector<int>{700, 701, 702}));
}

TEST_F(CardScan, NumberedContainersUpToTheFirstMissing) {
  for (const char* n : {"zuv.dat", "zuv1.dat", "zuv3.dat", "ZUV.DAT"})
    cardfixture::WriteContainer(Path(n), {});
  EXPECT_EQ(CardContainerFiles(Path("zuv.dat")), (std::vector<std::string>{Path("zuv.dat"), Path("zuv1.dat")}));
  EXPECT_EQ(CardContainerFiles(Path("ZUV.DAT")), (std::vector<std::string>{Path("ZUV.DAT")}));
  EXPECT_EQ(CardContainerFiles(Path("zuv1.dat")), (std::vector<std::string>{Path("zuv1.dat")}));
}

TEST_F(CardScan, EmptyMissingAndShortContainers) {
  cardfixture::WriteContainer(Path("empty.dat"), {}, 100);
  Scan({Path("empty.dat")});
  EXPECT_EQ(list_.Count(), 0);

  card_.Clear();
  card_.Add(Path("missing.dat"));
  EXPECT_THROW(card_.StartAll(), std::system_error);

  // A next container that holds less than a cluster ends the run.
  Cluster a = Logger(13);
  cardfixture::WriteContainer(Path("a.dat"), cardfixture::Run(a, 0, 2, kT0, kSec));
  cardfixture::WriteContainer(Path("b.dat"), {}, 10);
  cardfixture::WriteContainer(Path("c.dat"), cardfixture::Run(a, 2, 2, kT0 + 2 * kSec, kSec, false));
  card_.Clear();
  for (const char* f : {"a.dat", "b.dat", "c.dat"}) card_.Add(Path(f));
  card_.StartAll();
  int n = 0;
  TCardCluster c;
  while (card_.GetCluster(c)) ++n;
  EXPECT_EQ(n, 2);
}

TEST_F(CardScan, CancelStopsBeforeTheNextCluster) {
  Cluster a = Logger(14);
  cardfixture::WriteContainer(Path("c.dat"), cardfixture::Run(a, 0, 20, kT0, kSec));
  card_.Clear();
  card_.Add(Path("c.dat"));
  std::atomic<bool> cancel{false};
  std::int64_t seen = -1;
  TScanHooks hooks;
  hooks.cancel = &cancel;
  hooks.progress = [&](std::int64_t i) {
    seen = i;
    if (i == 4) cancel = true;
  };
  EXPECT_FALSE(ScanCard(card_, list_, hooks));
  EXPECT_EQ(seen, 4);
}

TEST_F(CardScan, Zuv610cRunAcrossTheAutumnChange) {
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  ::setenv("TZ", "Europe/Berlin", 1);
  ::tzset();
  // 2026-10-25 00:59:50 UTC: ten seconds before clocks go back from CEST.
  std::tm tm{};
  tm.tm_year = 126;
  tm.tm_mon = 9;
  tm.tm_mday = 25;
  tm.tm_hour = 0;
  tm.tm_min = 59;
  tm.tm_sec = 50;
  const std::int64_t utc = (static_cast<std::int64_t>(::timegm(&tm)) - kUnix2000) * kSec;
  Cluster c = Logger(610);
  c.verPc = 0x0600;
  c.ver = 0x0600;
  auto v = cardfixture::Run(c, 0, 10, utc, 4 * kSec);
  v[6].page = 9;  // a page gap after the change: the 4 s step still joins it
  for (std::size_t i = 7; i < v.size(); ++i) v[i].page = static_cast<std::uint16_t>(10 + i - 7);
  cardfixture::WriteContainer(Path("dst.dat"), v);
  Scan({Path("dst.dat")});
  ASSERT_EQ(list_.Count(), 1);
  // Shown in local time: summer offset at the start, winter at the end.
  EXPECT_EQ(Rec(0).FFirstTime, utc + 7200 * kSec);
  EXPECT_EQ(Rec(0).LastTime, utc + 36 * kSec + 3600 * kSec);
  if (old)
    ::setenv("TZ", saved.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

// Reading clusters many at a time, and the feed that reads and checks them
// ahead for the decoder: the same clusters, checks and failures as reading
// them one by one.
class ClusterFeed : public CardScan {
 protected:
  void SetUp() override {
    CardScan::SetUp();
    Cluster a;
    a.sn = 21;
    // a.dat: 1000 clusters and spare bytes, a repeated page at 40; b.dat:
    // less than a cluster; c.dat: 20 more clusters after a damaged one.
    auto run = cardfixture::Run(a, 0, 1000, kT0, kSec);
    run[40] = run[39];
    cardfixture::WriteContainer(Path("a.dat"), run, 700);
    cardfixture::WriteContainer(Path("b.dat"), {}, 100);
    auto more = cardfixture::Run(a, 1000, 21, kT0 + 1000 * kSec, kSec, false);
    more[0].endMark = 0x1234;
    cardfixture::WriteContainer(Path("c.dat"), more);
  }

  void Open(const std::vector<std::string>& names) {
    card_.Clear();
    for (const auto& n : names) card_.Add(Path(n));
  }
  // The run's clusters one at a time.
  std::vector<std::uint8_t> OneByOne(TCardPosition from, TCardPosition to) {
    std::vector<std::uint8_t> out;
    card_.StartFromTo(from, to);
    while (const std::uint8_t* p = card_.NextCluster()) out.insert(out.end(), p, p + kClusterSize);
    return out;
  }
};

TEST_F(ClusterFeed, ReadingManyAtATimeGivesTheClustersOfOneAtATime) {
  struct {
    std::vector<std::string> files;
    TCardPosition from, to;
  } runs[] = {
      {{"a.dat"}, {0, 0}, {0, 999}},
      {{"a.dat"}, {0, 17}, {0, 250}},
      {{"a.dat"}, {0, 990}, {0, 1100}},  // beyond the container's end
      {{"a.dat", "c.dat"}, {0, 5}, {1, 12}},
      {{"a.dat", "b.dat", "c.dat"}, {0, 950}, {2, 20}},  // ends at b.dat
  };
  for (const auto& r : runs) {
    Open(r.files);
    const auto expected = OneByOne(r.from, r.to);
    ASSERT_FALSE(expected.empty());
    for (std::size_t max : {1u, 7u, 128u, 1000u}) {
      card_.StartFromTo(r.from, r.to);
      std::vector<std::uint8_t> got, piece(max * kClusterSize);
      // Single clusters in between: reads ahead of NextCluster are used up first.
      bool single = false;
      for (;;) {
        std::size_t n;
        if (single) {
          const std::uint8_t* p = card_.NextCluster();
          n = p ? 1 : 0;
          if (p) std::memcpy(piece.data(), p, kClusterSize);
        } else {
          n = card_.ReadClusters(piece.data(), max);
          if (n > 0 && n < max) {
            EXPECT_EQ(card_.ReadClusters(piece.data() + n * kClusterSize, max - n), 0u);
          }
        }
        single = !single;
        if (n == 0) break;
        got.insert(got.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(n * kClusterSize));
      }
      EXPECT_EQ(got, expected) << r.from.Cluster << " " << max;
    }
  }
}

TEST_F(ClusterFeed, BlocksOfEachRecordingInOrderWithTheirChecks) {
  Open({"a.dat", "c.dat"});
  // The second recording reads its second run after its first, the repeat
  // told apart over both; more clusters than the feed's blocks hold.
  const std::vector<TClusterFeed::TRecording> recs = {
      {{{{0, 0}, {0, 9}}}},
      {{{{0, 35}, {1, 20}}, {{0, 10}, {0, 41}}}},
  };
  std::vector<std::vector<int>> expected;  // page number of each cluster, -1 where the check fails or repeats
  for (const auto& rec : recs) {
    auto& pages = expected.emplace_back();
    TCardClusterInfo info;
    info.ErrLastPage = 0xFFFF;
    for (const auto& [from, to] : rec.runs) {
      card_.StartFromTo(from, to);
      while (const std::uint8_t* p = card_.NextCluster()) {
        const bool taken = CheckCardCluster(std::span(p, kClusterSize), info) && !IsRepeatedPage(info);
        pages.push_back(taken ? info.Page : -1);
      }
    }
  }
  ASSERT_GT(expected[1].size(), TClusterFeed::kBlocks * TClusterFeed::kBlockClusters);
  EXPECT_EQ(std::count(expected[1].begin(), expected[1].end(), -1), 3);  // the damaged one and two repeats

  TClusterFeed feed(card_, recs);
  for (const auto& pages : expected) {
    std::vector<int> got;
    for (bool last = false; !last;) {
      const auto& b = feed.Take();
      last = b.last;
      for (std::size_t i = 0; i < b.count; ++i) {
        TCardClusterInfo info;
        const bool ok = CheckCardCluster(std::span(b.Cluster(i), kClusterSize), info);
        got.push_back(b.taken[i] && ok ? info.Page : -1);
        if (b.firstTaken == static_cast<std::ptrdiff_t>(i)) {
          EXPECT_EQ(b.info.Page, info.Page);
        }
      }
      feed.Give(b);
    }
    EXPECT_EQ(got, pages);
  }
}

TEST_F(ClusterFeed, FailureComesAfterTheRecordingsBeforeAndAStopEndsTheReading) {
  Open({"a.dat", "gone.dat"});
  {
    TClusterFeed feed(card_, {{{{{0, 0}, {0, 9}}}}, {{{{1, 0}, {1, 5}}}}});
    const auto& b = feed.Take();
    EXPECT_EQ(b.count, 10u);
    EXPECT_TRUE(b.last);
    feed.Give(b);
    EXPECT_THROW(feed.Take(), std::system_error);
  }
  // Given up after one block while the reader waits for room.
  Open({"a.dat"});
  TClusterFeed feed(card_, {{{{{0, 0}, {0, 999}}}}});
  feed.Give(feed.Take());
}

}  // namespace
