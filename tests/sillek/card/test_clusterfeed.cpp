// Reading clusters many at a time, and the feed that reads and checks them
// ahead for the decoder: the same clusters, checks and failures as reading
// them one by one.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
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

class ClusterFeed : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("sillek-feed-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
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
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& n) const { return (dir_ / n).string(); }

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

  fs::path dir_;
  TExtCard card_;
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
