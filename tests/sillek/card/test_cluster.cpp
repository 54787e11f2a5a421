/*
 * Builds card clusters in memory, runs them through CheckCardCluster and compares the result code
 * and decoded fields with the expected ones. The decoded info then feeds ContinuesRecording, which
 * decides whether a cluster belongs to a recording known by its last page and times. Both report
 * through the Code field of the info passed in, 0 for acceptance and another number for the
 * condition that failed. The last test asks the joining question again in dbm_dir mode, with
 * XDG_DATA_HOME pointed at a temporary directory.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "sillek/card/uExtCard.h"
#include "sillek/pages/uPage.h"
#include "sillek/ports/uDebugLog.h"
#include "tests/sillek/card/CardFixture.h"

using namespace sillek;
using cardfixture::Cluster;

namespace {

constexpr std::int64_t kSec = 1'024'000;
// A whole number of seconds, so Make's division by 2000 or 1000 ticks per unit loses nothing and
// times compare exactly.
const std::int64_t kT0 = std::int64_t{86400} * 9000 * kSec;  // some day in 2024

TCardClusterInfo Check(const Cluster& c, bool* ok = nullptr) {
  const auto bytes = cardfixture::Make(c);
  TCardClusterInfo info;
  const bool r = CheckCardCluster(bytes, info);
  if (ok) *ok = r;
  return info;
}

TEST(CardCluster, CheckCodes) {
  struct Case {
    const char* what;
    Cluster c;
    bool ok;
    int code;
  };
  Cluster good;
  good.ticks = kT0;
  good.page = 7;
  auto with = [&](auto f) {
    Cluster c = good;
    f(c);
    return c;
  };
  // The last row breaks both the kind and the end mark; getting -3 and not -4 pins that the kind
  // is tested first.
  const Case cases[] = {
      {"good", good, true, 0},
      {"kind 0x82", with([](Cluster& c) { c.kind = 0x82; }), true, 0},
      {"kind 0x84", with([](Cluster& c) { c.kind = 0x84; }), true, 0},
      {"start mark", with([](Cluster& c) { c.startMark = 0xE000; }), false, -1},
      {"kind 0x83", with([](Cluster& c) { c.kind = 0x83; }), false, -3},
      {"end mark 0xE002", with([](Cluster& c) { c.endMark = 0xE002; }), false, -4},
      {"page time 0", with([](Cluster& c) { c.ticks = 0; }), false, -6},
      {"all 0xFF kind first", with([](Cluster& c) { c.kind = 0xFF; c.endMark = 0xFFFF; }), false, -3},
  };
  for (const auto& k : cases) {
    bool ok = false;
    const auto info = Check(k.c, &ok);
    EXPECT_EQ(ok, k.ok) << k.what;
    EXPECT_EQ(info.Code, k.code) << k.what;
  }
  // Fewer bytes than a cluster: refused without reading past them.
  std::vector<std::uint8_t> shortBuf = cardfixture::Make(good);
  // One byte short cuts into the end mark while the start mark stays intact, yet the code must be
  // -1, not -4.
  shortBuf.resize(1535);
  TCardClusterInfo info;
  EXPECT_FALSE(CheckCardCluster(shortBuf, info));
  EXPECT_EQ(info.Code, -1);
}

TEST(CardCluster, IdentityPageWordAndTimes) {
  Cluster c;
  c.cls = 0x661D;
  c.ver = 0x0205;
  c.verPc = 0x0301;
  c.sn = 0x12345678;
  c.ticks = kT0 + 2000 * 77;
  c.startPage = 0x1ABC;
  c.start = true;
  c.shock = true;
  c.pageWordLow = 5;  // never part of the page number
  // With low bits 5 the stored word is (1 << 3) | 5 = 0x000D, and 0x000D >> 3 must give page 1
  // again.
  c.page = 1;
  const auto info = Check(c);
  EXPECT_EQ(info.ZUV_CLASS, 0x661D);
  EXPECT_EQ(info.ZUV_VER, 0x0205);
  EXPECT_EQ(info.ZUV_VER_PC, 0x0301);
  EXPECT_EQ(info.ZUV_SN, 0x12345678u);
  EXPECT_EQ(info.Page, 1);
  EXPECT_EQ(info.StartPage, 0x1ABC);
  EXPECT_TRUE(info.bStart);
  EXPECT_TRUE(info.bShock);
  EXPECT_EQ(info.Time, kT0 + 2000 * 77);

  // The page word is big-endian with the number in its upper 13 bits.
  for (auto [page, word] : {std::pair{1, 0x0008}, {2, 0x0010}, {0x1FFF, 0xFFF8}}) {
    Cluster p;
    p.ticks = kT0;
    p.page = static_cast<std::uint16_t>(page);
    const auto b = cardfixture::Make(p);
    EXPECT_EQ((b[475] << 8) | b[476], word);
    EXPECT_EQ(Check(p).Page, page);
  }

  // Families in 1/1024 s keep the base time unit.
  Cluster z710;
  z710.cls = 0x6606;
  z710.verPc = 300;
  // Stored as units of 1000 ticks; reading them as 2000 would double the time.
  z710.ticks = kT0 + 1000 * 3;
  EXPECT_EQ(Check(z710).Time, kT0 + 3000);

  // The same cluster, its shock bit still set, must now read as no shock. The setting is not tied
  // to the cluster, so it is switched back for later tests.
  SetForceExtZUV(true);
  EXPECT_FALSE(Check(c).bShock);
  SetForceExtZUV(false);
}

// The continuation test, condition by condition, against a recording whose
// last cluster was page 10 at kT0.
TEST(CardCluster, ContinuationConditions) {
  Cluster first;
  first.ticks = kT0;
  first.page = 10;
  first.startPage = 3;
  TCardRecord rec;
  rec.Info = Check(first);
  rec.LastPage = 10;
  rec.LastTime = rec.LastUtcTime = kT0;

  struct Case {
    const char* what;
    // Null marks the wrap case, which must also change the recording's last page, out of reach for
    // a function given only the info.
    void (*edit)(TCardClusterInfo&);
    bool ok;
    int code;
  };
  // Page 20 does not follow 10, so only time can join it: 5 * 1,024,000 = 5,120,000 ticks still
  // passes, one tick more gives 9.
  const Case cases[] = {
      {"next page", [](TCardClusterInfo& i) { i.Page = 11; i.Time = i.UtcTime = kT0 + 2000; }, true, 0},
      {"class", [](TCardClusterInfo& i) { i.ZUV_CLASS = 0x6606; }, false, 2},
      {"version", [](TCardClusterInfo& i) { i.ZUV_VER++; }, false, 3},
      {"pc version", [](TCardClusterInfo& i) { i.ZUV_VER_PC++; }, false, 4},
      {"serial", [](TCardClusterInfo& i) { i.ZUV_SN++; }, false, 5},
      {"start page flag", [](TCardClusterInfo& i) { i.Page = 11; i.bStart = true; }, false, 6},
      {"start page number", [](TCardClusterInfo& i) { i.Page = 11; i.StartPage = 4; }, false, 7},
      {"time goes back", [](TCardClusterInfo& i) { i.Page = 11; i.UtcTime = kT0 - 1; }, false, 8},
      {"gap of exactly 5 s", [](TCardClusterInfo& i) { i.Page = 20; i.UtcTime = kT0 + 5'120'000; }, true, 0},
      {"gap of 5 s and a tick", [](TCardClusterInfo& i) { i.Page = 20; i.UtcTime = kT0 + 5'120'001; }, false, 9},
      {"page 0x1FFF then 0", nullptr, true, 0},
  };
  for (const auto& k : cases) {
    TCardRecord r = rec;
    TCardClusterInfo i = rec.Info;
    // Above the largest page number 0x1FFF, so no case can pass as a repeat of an earlier page.
    i.ErrLastPage = 0xFFFF;
    if (k.edit) {
      k.edit(i);
    } else {
      r.LastPage = 0x1FFF;
      i.Page = 0;
      i.UtcTime = kT0 + 60 * kSec;  // far in time: only the page number joins
    }
    EXPECT_EQ(ContinuesRecording(&r, i), k.ok) << k.what;
    EXPECT_EQ(i.Code, k.code) << k.what;
  }
  TCardClusterInfo none = rec.Info;
  EXPECT_FALSE(ContinuesRecording(nullptr, none));
  EXPECT_EQ(none.Code, 1);
}

class DebugDirMode : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("sillek-dbg-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    ::setenv("XDG_DATA_HOME", dir_.c_str(), 1);
    SetDebugMode(dbm_dir);
  }
  void TearDown() override {
    DebugLogClose();
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
};

TEST_F(DebugDirMode, GapsStartNewRecordingsAndRepeatsKeepTheExpectation) {
  Cluster first;
  first.ticks = kT0;
  first.page = 10;
  TCardRecord rec;
  rec.Info = Check(first);
  rec.LastPage = 10;
  rec.LastTime = rec.LastUtcTime = kT0;

  TCardClusterInfo i = rec.Info;
  i.ErrLastPage = 0xFFFF;
  i.Page = 12;
  i.UtcTime = kT0 + 2000;  // close in time, but a page is missing
  // In this mode a short gap does not make up for a missing page, unlike the 5 s limit above that
  // joins page 20 to 10.
  EXPECT_FALSE(ContinuesRecording(&rec, i));
  EXPECT_EQ(i.Code, 9);

  // A repeated cluster (same page and time as the one before) continues
  // without the page test, and the next one must still be page + 1.
  TCardClusterInfo j = rec.Info;
  j.ErrLastPage = 10;
  j.ErrLastTime = kT0;
  j.Page = 10;
  j.UtcTime = kT0;
  EXPECT_TRUE(ContinuesRecording(&rec, j));
  j.Page = 12;
  j.UtcTime = kT0 + 4000;
  EXPECT_FALSE(ContinuesRecording(&rec, j));
  // Neither the repeat nor the refused page 12 may move the expectation: with only the page
  // changed, 11 still joins.
  j.Page = 11;
  EXPECT_TRUE(ContinuesRecording(&rec, j));
}

}  // namespace
