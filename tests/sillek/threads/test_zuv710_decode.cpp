// ZUV710 recordings through the card worker: the older pages' bursts
// across clusters, and a mission record that belongs to one read only.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "sillek/buffers/uBuffers.h"
#include "sillek/card/uExtCard.h"
#include "sillek/model/uZUV710.h"
#include "sillek/threads/uCardThreads.h"
#include "tests/sillek/card/CardFixture.h"

using namespace sillek;
using namespace cardfixture;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kSec = 1'024'000;
const std::int64_t kT0 = std::int64_t{86400} * 9000 * kSec;

class Zuv710Decode : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("sillek-z710-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    ZUVList().Clear();
    ReadBufferList().ClearAll();
    ReadBufferList().SetUseFileStream(false);
  }
  void TearDown() override {
    ReadBufferList().ClearAll();
    ZUVList().Clear();
    fs::remove_all(dir_);
  }
  int Decode(const std::vector<Cluster>& clusters) {
    WriteContainer((dir_ / "zuv.dat").string(), clusters);
    card_.Clear();
    card_.Add((dir_ / "zuv.dat").string());
    list_.Clear();
    EXPECT_TRUE(ScanCard(card_, list_));
    for (int i = 0; i < list_.Count(); ++i) list_.GetItem(i)->Selected = true;
    int last = -1;
    TReadCardDataThread t(card_, list_, [&](int, int kind, std::int64_t) { last = kind; });
    t.Start();
    t.WaitFor();
    return last;
  }
  std::vector<std::pair<std::int64_t, std::int16_t>> Raw(std::uint32_t ch) {
    std::vector<std::pair<std::int64_t, std::int16_t>> out;
    auto& l = ReadBufferList();
    l.BeginSave();
    for (int i = 0; i < l.Count(); ++i) {
      auto* b = l.GetItem(i);
      if (b->Channel() != ch) continue;
      std::int16_t v;
      while (b->GetSaveTime() >= 0) {
        const std::int64_t t = b->GetSaveTime();
        b->GetSaveIntValue(t, v);
        out.push_back({t, v});
      }
    }
    l.EndSave();
    return out;
  }
  fs::path dir_;
  TExtCard card_;
  TRecInfoList list_;
};

TEST_F(Zuv710Decode, OlderPagesBurstAcrossClusters) {
  // PC version 1.16: the older pages. Two pretrigger lines end the first
  // cluster's page; the trigger line opens the second's.
  Cluster c = Zuv710Cluster(0x0110, 1 << 2);
  auto run = cardfixture::Run(c, 0, 2, kT0, kSec);
  run[0].payload = Concat(Z7BurstV1(1, 0x1, 1, 0, 0, 0, {10}),
                         Z7BurstV1(1, 0x1, 2, 0, 9, 0, {0x8000 | 20, 0x8000 | 21}));
  run[1].payload = Z7BurstV1(1, 0x1, 2, 0, 0xFFF0, 0, {22, 23});
  ASSERT_EQ(Decode(run), cmkDone);
  ASSERT_NE(dynamic_cast<TZUV710*>(ZUVList().Active()), nullptr);
  const std::int64_t T2 = kT0 + kSec;  // restart at the second page's time
  EXPECT_EQ(Raw(2), (std::vector<std::pair<std::int64_t, std::int16_t>>{
                        {kT0, 10}, {T2 - 2 * 320 - 1, 0x7FF0}, {T2 - 2 * 320, 20}, {T2 - 320, 21}, {T2, 22},
                        {T2 + 320, 23}}));
}

TEST_F(Zuv710Decode, MissionRecordBelongsToItsOwnRead) {
  Cluster a = Zuv710Cluster(0x0200, 1 << 7);
  a.start = true;
  a.ticks = kT0;
  Z7MissionBody m;
  m.title = "first";
  a.payload = Concat(Z7Mission(1, 43, m.Make()), Z7Std(1, 0, 1 << 7, {400}));
  ASSERT_EQ(Decode({a}), cmkDone);
  EXPECT_TRUE(ReadBufferList().MissionData.bValid);
  EXPECT_EQ(ReadBufferList().MissionData.sTitle, "first");

  // A later decode of a recording without a mission record: nothing of the
  // first one's record stays, and the start time is this recording's.
  ReadBufferList().ClearAll();
  Cluster b = a;
  b.ticks = kT0 + 3600 * kSec;
  b.payload = Z7Std(1, 0, 1 << 7, {401});
  ASSERT_EQ(Decode({b}), cmkDone);
  const TMissionData& d = ReadBufferList().MissionData;
  EXPECT_FALSE(d.bValid);
  EXPECT_EQ(d.sTitle, "");
  EXPECT_TRUE(d.bValidStartTime);
  EXPECT_DOUBLE_EQ(d.StartTime, zuv::kEpoch2000 + TicksToDays(kT0 + 3600 * kSec));
}

}  // namespace
