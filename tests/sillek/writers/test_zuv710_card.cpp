// A ZUV710 card from the container bytes to every output: scanned, decoded
// by the card worker, saved by the save worker and read back by outside
// readers (Python's zlib for the data file, scipy for the MAT-file, unzip
// and the core's container reader for the record file).
#include <cmath>
#include <cstring>

#include "WriterFixture.h"
#include "core/ubZuvZip.h"
#include "sillek/card/uExtCard.h"
#include "sillek/common/uTicks.h"
#include "sillek/model/uZUV710.h"
#include "sillek/threads/uCardThreads.h"
#include "sillek/writers/uSaveZUV710.h"
#include "tests/sillek/card/CardFixture.h"

using namespace sillek;
using namespace sillek::test;
using namespace cardfixture;

namespace {

constexpr std::int64_t S = kTicksPerSecond;
// Day 9000 counted from 2000-01-01, at midnight. The mission start, the record file's nanoseconds
// and the day numbers below all derive from this one moment.
const std::int64_t kT0 = std::int64_t{86400} * 9000 * S;  // 2024-08-22 00:00:00

// Prints a single JSON object. NaN becomes None, since the parser on the C++ side rejects a bare
// NaN, and an empty cell becomes an empty string so that the join has text to work on.
const char* kMatReader = R"PY(
import sys, json, math
import scipy.io as sio
m = sio.loadmat(sys.argv[1], uint16_codec='utf_16_le')
cell = lambda k: [''.join(x.flatten().tolist()) if x.size else '' for x in m[k][:, 0]]
print(json.dumps({
  'start2000': float(m['InfoStartTime_2000_01_01'][0][0]),
  'names': cell('InfoChannelNames'), 'units': cell('InfoChannelUnits'),
  'z': [[None if math.isnan(v) else v for v in row] for row in m['ZUV'].tolist()],
}))
)PY";

// The ZUV, read and save lists are reached through global accessors and outlive a test, so they
// are emptied on both sides of it. Decode fills the read list and cards, and SaveCard may then run
// repeatedly on that result.
class Zuv710Card : public WriterTest {
 protected:
  // The zone is pinned to UTC so that a conversion through local time cannot shift the expected
  // dates by the machine's own offset.
  void SetUp() override {
    WriterTest::SetUp();
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    ZUVList().Clear();
    ReadBufferList().ClearAll();
    SaveBufferList().ClearAll();
    ReadBufferList().SetUseFileStream(true);
  }
  void TearDown() override {
    // The save list goes first because SaveCard fills it with items taken from the read list.
    SaveBufferList().ClearAll();
    ReadBufferList().ClearAll();
    ZUVList().Clear();
    ::unsetenv("TZ");
    ::tzset();
    WriterTest::TearDown();
  }

  // Scans and decodes the card as the workers do; true when the decode
  // ended without a failure.
  bool Decode(const std::vector<Cluster>& clusters) {
    WriteContainer(Path("zuv.dat"), clusters);
    card.Clear();
    card.Add(Path("zuv.dat"));
    cards.Clear();
    if (!ScanCard(card, cards)) return false;
    // Every recording the scan found is selected, so the whole card goes to the worker.
    for (int i = 0; i < cards.Count(); ++i) cards.GetItem(i)->Selected = true;
    bool failed = false;
    // The failure flag is sticky: a later report cannot clear it. It is a plain bool captured by
    // reference, so it is read only after WaitFor, when the thread has ended.
    TReadCardDataThread t(card, cards, [&](int, int kind, std::int64_t) { failed |= kind == cmkFailed; });
    t.Start();
    t.WaitFor();
    return !failed;
  }

  // Every decoded channel goes to the save list; the save runs to `file`.
  void SaveCard(const std::string& file, bool shock = false) {
    auto& read = ReadBufferList();
    auto& save = SaveBufferList();
    // One test saves several times; without this the channels of the previous save would still be
    // listed.
    save.ClearAll();
    for (int i = 0; i < read.Count(); ++i) save.Add(read.GetItem(i));
    save.CopyFrom(read);
    save.SaveCardShockID = shock;
    SplitFileName(save.FileNameEx, Path(file));
    // The extension keeps its dot and picks the thread class. A file name without a dot would make
    // substr throw.
    const std::string ext = file.substr(file.rfind('.'));
    auto t = CreateSaveThread(SaveThreadClassForExtension(ext, 0x6606, 0x0200),
                              [&](int kind, std::int64_t value) { reports.push_back({kind, value}); }, {}, {});
    // The thread gets a pointer to the fixture's own list, so cards must stay alive and unchanged
    // until WaitFor returns.
    t->RecList = &cards;
    // Emptied before Start, so the reports left afterwards belong to this save alone.
    reports.clear();
    t->Start();
    t->WaitFor();
  }

  TExtCard card;
  TRecInfoList cards;
};

TEST_F(Zuv710Card, ExtremeTemperatureReachesEveryOutput) {
  // One recording of a ZUV710 (PC version 2.00: the newer pages) whose
  // page holds the temperature's raw extreme 0x1FFF, -0.0625 degrees.
  Cluster c = Zuv710Cluster(0x0200, (1 << 7) | (1 << 14));
  c.start = true;
  c.ticks = kT0;
  c.payload = Z7Std(1, 0, 1 << 7, {0x1FFF});
  Cat(c.payload, Z7Battery(2, 2048));
  Z7MissionBody mission;
  mission.title = "Transport";
  mission.op = "Eva";
  // In seconds, unlike the ticks of c.ticks, yet the same moment as kT0.
  mission.start = 9000 * 86400;
  mission.rate = 3;
  mission.levelOn = 16;
  Cat(c.payload, Z7Mission(2, 43, mission.Make()));
  Cat(c.payload, Z7EndTime(kT0 + 60 * S));
  ASSERT_TRUE(Decode({c}));
  auto* z = dynamic_cast<TZUV710*>(ZUVList().Active());
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z->NAME, "Z710");
  EXPECT_TRUE(z->CH_EN[7]);
  // Read as 13-bit two's complement, 0x1FFF is 8191 - 8192 = -1, and one step is 0.0625. The
  // result is -1/16, which a float holds exactly, so the outputs can be compared without a
  // tolerance.
  const float want = -0.0625f;

  SaveCard("t.zuv");
  ASSERT_EQ(LastKind(), smkDone);
  auto j = ReadZuv(Path("t.zuv"));
  EXPECT_EQ(j["types"], nlohmann::json({0, 20, 1, 2, 3, 13, 5, 15, 6, 7, 11, 12, 27, 8}));
  EXPECT_DOUBLE_EQ(j["b2"].get<double>(), TicksToDays(kT0));
  EXPECT_EQ(j["b6"], nlohmann::json({"T", "BAT"}));
  EXPECT_EQ(j["b13"][0], "Z710");
  EXPECT_EQ(j["b5"][0], nlohmann::json({0x6606, 0x0205}));
  EXPECT_EQ(j["b3"][0], "ZUV200013");
  ASSERT_GE(j["rows"].size(), 1u);
  // Row times are offsets from the start in b2, so the first sample is at zero.
  EXPECT_EQ(j["rows"][0][0], 0.0);
  EXPECT_EQ(j["rows"][0][1], Bits(want));
  // The mission record, its identity with the first page's time.
  const auto& b27 = j["b27"];
  // The size is asserted first because indexing a const JSON array past its end is undefined.
  ASSERT_EQ(b27.size(), 22u);
  EXPECT_EQ(b27[1], 2);
  EXPECT_EQ(b27[2], "ZUV710");
  EXPECT_EQ(b27[3], "2.05");
  EXPECT_EQ(b27[4], "200013-20240822000000");
  EXPECT_EQ(b27[5], "Transport");
  EXPECT_EQ(b27[6], "Eva");
  EXPECT_DOUBLE_EQ(b27[7].get<double>(), zuv::kEpoch2000 + 9000);
  // 60 seconds are 60 / 86400 of a day, so the end is about day 9000.000694 after the epoch.
  EXPECT_DOUBLE_EQ(b27[8].get<double>(), zuv::kEpoch2000 + TicksToDays(kT0 + 60 * S));
  EXPECT_EQ(b27[15], 1.0);                                 // 16 x 0.0625 g
  // The float is widened to double, which differs slightly from the double literal 0.0025 and
  // would fail an exact comparison.
  EXPECT_EQ(b27[17], static_cast<double>(0.0025f));        // rate code 3

  // The shock file: the same blocks, the program name marked.
  SaveCard("t.zuvshock", true);
  ASSERT_EQ(LastKind(), smkDone);
  const auto shock = ReadZuv(Path("t.zuvshock"));
  EXPECT_EQ(shock["types"], j["types"]);
  const std::string name = shock["b20"][0];
  EXPECT_EQ(name, j["b20"][0].get<std::string>() + " (zuvshock)");
  EXPECT_EQ(shock["b1"][0], name);

  SaveCard("t.mat");
  ASSERT_EQ(LastKind(), smkDone);
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before Python starts.
  std::ofstream(Path("r.py")) << kMatReader;
  int rc = 0;
  // Error output joins the captured text, so a failed run shows Python's message in the assertion.
  const std::string out = RunCmd("/usr/bin/python3 " + Path("r.py") + " " + Path("t.mat") + " 2>&1", &rc);
  ASSERT_EQ(rc, 0) << out;
  auto m = nlohmann::json::parse(out);
  EXPECT_DOUBLE_EQ(m["start2000"].get<double>(), TicksToDays(kT0));
  EXPECT_EQ(m["names"], nlohmann::json({"time", "T", "BAT"}));
  // The literal is split because C is a hex digit and would otherwise be taken into the escape.
  EXPECT_EQ(m["units"][1], "\xC2\xB0" "C");
  // Row 0 of the matrix holds the times and row 1 the temperature, in the order of the names.
  EXPECT_EQ(m["z"][0][0], 0.0);
  EXPECT_EQ(m["z"][1][0], want);

  SaveCard("t.zuvrec");
  ASSERT_EQ(LastKind(), smkDone);
  zuv::TZuvZipReadFile f;
  ASSERT_TRUE(f.OpenFile(Path("t.zuvrec")));
  f.ReadChannels();
  ASSERT_EQ(f.ChannelCount(), 2u);
  zuv::TZuvZipChannel* t = f.Channel(0);
  EXPECT_EQ(t->GetName(), "T");
  EXPECT_EQ(t->GetZuvModel(), "ZUV710");
  EXPECT_EQ(t->GetZuvName(), "Z710");
  ASSERT_TRUE(f.BeginReadout());
  std::int64_t ns;
  float v;
  bool nb;
  ASSERT_TRUE(t->GetNextValue(ns, v, nb));
  // Dividing first gives 777,600,000 seconds, and the product 7.776e17 fits in 64 bits.
  EXPECT_EQ(ns, kT0 / S * 1'000'000'000);
  EXPECT_EQ(v, want);
  EXPECT_FALSE(t->GetNextValue(ns, v, nb));

  SaveCard("t.bin");
  ASSERT_EQ(LastKind(), smkDone);
  std::ifstream in(Path("t_C7.bin"), std::ios::binary);
  const std::string s((std::istreambuf_iterator<char>(in)), {});
  const std::string mark = "ZUV_BINARY_DATA_2Byte_INT@";
  const auto at = s.find(mark);
  ASSERT_NE(at, std::string::npos);
  // Exactly one 2-byte sample follows the marker, which also keeps the two index reads below in
  // range.
  ASSERT_EQ(s.size(), at + mark.size() + 2);
  // The raw value is stored low byte first, FF then 1F. The unsigned casts stop a negative char
  // from spreading its sign over the high bits.
  EXPECT_EQ(static_cast<unsigned char>(s[at + mark.size()]) | (static_cast<unsigned char>(s[at + mark.size() + 1]) << 8),
            0x1FFF);

  // .bin2: the day offset and the physical value of each sample.
  SaveCard("t.bin2");
  ASSERT_EQ(LastKind(), smkDone);
  std::ifstream in2(Path("t_C7.bin2"), std::ios::binary);
  const std::string s2((std::istreambuf_iterator<char>(in2)), {});
  const std::string mark2 = "ZUV_BINARY_TIME_8Byte_Double_DATA_4Byte_Single@";
  const auto at2 = s2.find(mark2);
  ASSERT_NE(at2, std::string::npos);
  // One sample is 12 bytes, an 8-byte double and a 4-byte float without padding, hence the memcpy
  // calls.
  ASSERT_EQ(s2.size(), at2 + mark2.size() + 12);
  double days;
  float value;
  std::memcpy(&days, s2.data() + at2 + mark2.size(), 8);
  std::memcpy(&value, s2.data() + at2 + mark2.size() + 8, 4);
  EXPECT_EQ(days, 0.0);
  EXPECT_EQ(value, want);
}

}  // namespace
