// A ZUV72 card from the container to the saved files: scanned, decoded by
// the card-data worker, saved as .zuvrec and read back with the project's
// reader; the data file's header blocks are checked as well.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "core/ubZuvZip.h"
#include "sillek/card/uExtCard.h"
#include "sillek/common/uTicks.h"
#include "sillek/model/uZUV72.h"
#include "sillek/threads/uCardThreads.h"
#include "tests/sillek/card/CardFixture.h"
#include "tests/sillek/writers/WriterFixture.h"

using namespace sillek;
using namespace sillek::test;
using namespace cardfixture;

namespace {

// Ticks in one second. With this rate 320 ticks are exactly 312500 ns and 2000 ticks exactly
// 1953125 ns, so the times below convert without a remainder.
constexpr std::int64_t kSec = 1'024'000;
// 9000 whole days in ticks, about 7.96e14. Multiplied by 10^9 in one go this would overflow 64
// bits, which is why Ns converts whole seconds and the rest apart.
const std::int64_t kT0 = std::int64_t{86400} * 9000 * kSec;

struct Point {
  std::int64_t ns;
  float v;
  // Values are compared exactly, without a tolerance, so an expected number must be the very float
  // the reader returns.
  bool operator==(const Point&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Point& p) { return o << "(" << p.ns << ", " << p.v << ")"; }
using Series = std::map<std::string, std::vector<Point>>;

// Ticks to nanoseconds; the fixture's times are whole nanoseconds.
std::int64_t Ns(std::int64_t ticks) { return ticks / kSec * 1'000'000'000 + ticks % kSec * 1'000'000'000 / kSec; }

// A test calls Decode first, which fills the shared read buffers, then SaveDecoded, which hands
// them to a writer, and then reads the file back.
class Zuv72Card : public WriterTest {
 protected:
  void SetUp() override {
    WriterTest::SetUp();
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // These lists are reached through free functions and outlive a single test, so they are
    // emptied before and after each one.
    ZUVList().Clear();
    ReadBufferList().ClearAll();
    SaveBufferList().ClearAll();
  }
  void TearDown() override {
    // The save list was filled from the read buffers, so it is emptied before them.
    save.ClearAll();
    ReadBufferList().ClearAll();
    ZUVList().Clear();
    ::unsetenv("TZ");
    ::tzset();
    WriterTest::TearDown();
  }

  bool Decode(const std::vector<Cluster>& clusters) {
    WriteContainer(Path("zuv.dat"), clusters);
    card_.Clear();
    card_.Add(Path("zuv.dat"));
    list_.Clear();
    if (!ScanCard(card_, list_)) return false;
    // Selects all recordings found by the scan for the worker to read.
    for (int i = 0; i < list_.Count(); ++i) list_.GetItem(i)->Selected = true;
    // Stays -1 if the worker reports nothing. It is looked at only after WaitFor, and the last
    // message decides: anything but cmkDone makes Decode return false.
    int last = -1;
    TReadCardDataThread t(card_, list_, [&](int, int kind, std::int64_t) { last = kind; });
    t.Start();
    t.WaitFor();
    return last == cmkDone;
  }

  void SaveDecoded(TSaveThreadClass cls, const std::string& name, bool shock = false) {
    // Starting from an empty list lets a test save several times without the same buffers being
    // listed twice.
    save.ClearAll();
    auto& r = ReadBufferList();
    for (int i = 0; i < r.Count(); ++i) save.Add(r.GetItem(i));
    save.Utc = r.Utc;
    save.SaveCardShockID = shock;
    SplitFileName(save.FileNameEx, Path(name));
    Save(cls);
    ASSERT_EQ(LastKind(), smkDone);
  }

  // Gathers the points by channel name. The model text is overwritten for each channel, so the
  // caller gets that of the last one; with no channels it stays untouched.
  Series ReadRec(const std::string& name, std::string* model) {
    Series out;
    zuv::TZuvZipReadFile f;
    EXPECT_TRUE(f.OpenFile(Path(name)));
    f.ReadChannels();
    EXPECT_TRUE(f.BeginReadout());
    for (std::size_t i = 0; i < f.ChannelCount(); ++i) {
      zuv::TZuvZipChannel* c = f.Channel(i);
      *model = c->GetZuvModel() + "/" + c->GetZuvSN() + "/" + c->GetZuvName();
      std::int64_t t;
      float v;
      bool nb;
      // Indexing creates the entry even when the channel has no values, so an empty channel still
      // shows up in the comparison.
      auto& s = out[c->GetName()];
      while (c->GetNextValue(t, v, nb)) s.push_back({t, v});
    }
    return out;
  }

  TExtCard card_;
  TRecInfoList list_;
};

TEST_F(Zuv72Card, RecordingDecodesIntoARecordFile) {
  Cluster c;
  c.cls = 0x6628;
  c.ver = 0x0205;
  c.verPc = 0x0200;
  c.sn = 72001;
  c.start = true;
  c.ticks = kT0;
  // Page 0: temperature, pressure and humidity, an acceleration burst of
  // two lines on all eight slots, the battery and a pressure limit.
  c.payload = Concat(Z7Std(1, 0, (1u << 11) | (1u << 12) | (1u << 13), {0x0190, 10132, 5000}),
                     Z7BurstV2(1, 0, 0, 0xFF, 0, 0, 100, 2,
                               {0x0010, 0x7FFF, 3, 4, 5, 6, 7, 8, 0x0011, 0x2000, 13, 14, 15, 16, 17, 18}),
                     Z7Battery(0, 2730), Z7Limit(12, 1, 2, 9000, 11000));
  // The copy keeps class, versions and serial number, so this page continues the same recording
  // ten seconds later with a temperature only.
  Cluster c1 = c;
  c1.page = 1;
  c1.start = false;
  c1.ticks = kT0 + 10 * kSec;
  c1.payload = Z7Std(1, 0, 1u << 11, {0x0020});
  ASSERT_TRUE(Decode({c, c1}));
  auto* z = dynamic_cast<TZUV72*>(ZUVList().Active());
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z->LIMITS[12].enabled, 1);

  SaveDecoded(TSaveThreadClass::ZuvRec, "z72.zuvrec");
  std::string model;
  Series s = ReadRec("z72.zuvrec", &model);
  EXPECT_EQ(model, "ZUV72/72001/-");  // the reader shows an empty name as "-"
  // The second burst line comes 320 ticks after the first. Temperatures count sixteenths of a
  // degree: 0x0190 is 400, giving 25.0, and 0x0020 gives 2.0.
  const std::int64_t t0 = Ns(kT0), t1 = Ns(kT0 + 10 * kSec), b = Ns(kT0 + 320) - t0;
  const Series want = {
      {"T", {{t0, 25.0f}, {t1, 2.0f}}},
      {"p", {{t0, 1013.2f}}},
      {"RH", {{t0, 50.0f}}},
      // Uncalibrated axes give sensor counts (14-bit two's complement).
      {"ACC x", {{t0, 16.0f}, {t0 + b, 17.0f}}},
      {"ACC y", {{t0, -1.0f}, {t0 + b, -8192.0f}}},
      {"ACC z", {{t0, 3.0f}, {t0 + b, 13.0f}}},
      {"FSC", {{t0, 4.0f}, {t0 + b, 14.0f}}},
      {"BAT", {{t0, static_cast<float>(2730 * 2.0 / 4095.0 * 3.0)}}},
  };
  // The maps must agree in their keys too, so a missing or an additional channel fails. Of the
  // eight burst slots the first four appear; 0x7FFF keeps its low 14 bits, 0x3FFF, and reads as
  // -1, while 0x2000 reads as -8192.
  EXPECT_EQ(s, want);

  // The data file: no program text block, the ZUV72's names and limits.
  SaveDecoded(TSaveThreadClass::ZUV72, "z72.zuv");
  auto j = ReadZuv(Path("z72.zuv"));
  EXPECT_EQ(j["types"], nlohmann::json({0, 1, 2, 3, 13, 5, 15, 6, 7, 11, 12, 8}));
  EXPECT_EQ(j["b6"], nlohmann::json({"ACC x", "ACC y", "ACC z", "T", "p", "RH", "BAT", "FSC"}));
  EXPECT_EQ(j["b5"][0], nlohmann::json({0x6628, 0x0205}));
  EXPECT_EQ(j["b3"][0], "ZUV72001");
  // The same decoded data is saved again with the shock flag set; the title in block 1 then
  // differs by the suffix.
  SaveDecoded(TSaveThreadClass::ZUV72, "z72.zuvshock", true);
  auto shock = ReadZuv(Path("z72.zuvshock"));
  EXPECT_EQ(shock["b1"][0], j["b1"][0].get<std::string>() + " (zuvshock)");
}

TEST_F(Zuv72Card, AnalogBurstsReachTheEightInputs) {
  Cluster c;
  c.cls = 0x6628;
  c.ver = 0x0205;
  c.verPc = 0x0110;
  c.sn = 72002;
  c.start = true;
  c.ticks = kT0;
  // Rate code 2: 2000 ticks a line; inputs 0 and 7 (mask 0x81), unnamed.
  c.payload = Z7BurstV2(2, 0, 2, 0x81, 0, 0, 10, 3, {1, 71, 2, 72, 3, 73});
  ASSERT_TRUE(Decode({c}));
  SaveDecoded(TSaveThreadClass::ZuvRec, "a.zuvrec");
  std::string model;
  Series s = ReadRec("a.zuvrec", &model);
  const std::int64_t t0 = Ns(kT0), d = Ns(kT0 + 2000) - t0;
  // The burst values lie line by line, input 0 before input 7: 1 and 71, then 2 and 72. Mask bits
  // 0 and 7 come out as channels A1 and A8.
  EXPECT_EQ(s, (Series{{"A1", {{t0, 1}, {t0 + d, 2}, {t0 + 2 * d, 3}}},
                       {"A8", {{t0, 71}, {t0 + d, 72}, {t0 + 2 * d, 73}}}}));
}

}  // namespace
