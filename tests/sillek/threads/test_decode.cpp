/*
 * Writes small card images built from Cluster records, runs them through the card scan and the
 * decode worker, and compares the resulting models, channel names, units, limits and samples with
 * values worked out by hand. The CardDecode fixture carries the path: Decode writes the container,
 * scans it into list_, selects the recordings and runs the worker; Channels then reads one model's
 * buffers back through that model's conversion. Models and buffers live in the process-wide
 * ZUVList() and ReadBufferList(), so both must be emptied between decodes. One test feeds a page
 * reader directly, and the last ones run the scan worker for its progress, cancel and error
 * reports.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>

#include "sillek/buffers/uBuffers.h"
#include "sillek/card/uExtCard.h"
#include "sillek/model/uZUV610.h"
#include "sillek/model/uZUV610C.h"
#include "sillek/model/uZUV64.h"
#include "sillek/pages/uPageFamilies.h"
#include "sillek/threads/uCardThreads.h"
#include "tests/sillek/card/CardFixture.h"

using namespace sillek;
using namespace cardfixture;
namespace fs = std::filesystem;

namespace {

// Ticks per second. A page unit is 2000 ticks in the expectations below, so 512 units make one
// second (512 * 2000 = 1'024'000).
constexpr std::int64_t kSec = 1'024'000;
// Tick zero is the start of the year 2000, so this is midnight 9000 days later. The int64 cast
// comes first because the product does not fit 32 bits.
const std::int64_t kT0 = std::int64_t{86400} * 9000 * kSec;

// One converted sample: time in ticks and the value after the model's scaling.
struct Sample {
  std::int64_t t;
  float v;
  // Compares the float exactly, with no tolerance, so an expected value must be the very float
  // that the conversion yields.
  bool operator==(const Sample&) const = default;
};
// Lets gtest print samples in a failure message; it stands in the type's own namespace so that
// argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& o, const Sample& s) { return o << "(" << s.t << ", " << s.v << ")"; }

// What Channels() gathers for one channel number: the model's name and unit for it and the samples
// in reading order.
struct Channel {
  std::string name, unit;
  std::vector<Sample> samples;
};

// Owns a scratch directory, the card and the recording list for one test, and resets the global
// lists around it.
class CardDecode : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep the directories of tests running in parallel apart.
    dir_ = fs::temp_directory_path() / ("sillek-decode-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    ZUVList().Clear();
    ReadBufferList().ClearAll();
    // Set again for each test, because one of them switches to memory buffers and the list
    // outlives the fixture.
    ReadBufferList().SetUseFileStream(true);
  }
  void TearDown() override {
    // Buffers point to a model through LinkZUV(), so they are dropped while the models still
    // exist.
    ReadBufferList().ClearAll();
    ZUVList().Clear();
    fs::remove_all(dir_);
  }

  // Writes the clusters as one container, scans it, selects every recording
  // and decodes them; returns the reports.
  std::vector<std::pair<int, std::int64_t>> Decode(const std::vector<Cluster>& clusters, bool cancelAtOnce = false) {
    WriteContainer((dir_ / "zuv.dat").string(), clusters);
    // Only the card and the recording list are reset here. Models and buffers from an earlier
    // decode stay, so a test that decodes twice clears those itself.
    card_.Clear();
    card_.Add((dir_ / "zuv.dat").string());
    list_.Clear();
    EXPECT_TRUE(ScanCard(card_, list_));
    for (int i = 0; i < list_.Count(); ++i) list_.GetItem(i)->Selected = true;
    std::vector<std::pair<int, std::int64_t>> reports;
    // The callback needs the thread it is being passed to, which does not exist yet. The pointer
    // is filled in after construction and before Start(), so no report can meet it null.
    TReadCardDataThread* self = nullptr;
    TReadCardDataThread t(card_, list_, [&](int, int kind, std::int64_t v) {
      reports.push_back({kind, v});
      if (cancelAtOnce && kind == cmkProgress) self->Terminate();
    });
    self = &t;
    t.Start();
    // The callback writes to the local reports vector, so the worker must have ended before the
    // vector is returned.
    t.WaitFor();
    return reports;
  }

  // The decoded channels of one model, converted by it.
  std::map<std::uint32_t, Channel> Channels(TZUV* zuv) {
    std::map<std::uint32_t, Channel> out;
    auto& l = ReadBufferList();
    // BeginSave() and EndSave() bracket the reading of the whole list, including the buffers of
    // other models that are skipped below.
    l.BeginSave();
    for (int i = 0; i < l.Count(); ++i) {
      auto* b = l.GetItem(i);
      if (b->LinkZUV() != zuv) continue;
      // Creates the entry on first sight, so a channel with a buffer but no samples still counts
      // in the map's size.
      Channel& c = out[b->Channel()];
      c.name = zuv->GetChName(b->Channel());
      c.unit = zuv->GetChUnit(b->Channel());
      std::int16_t raw;
      // A negative time means the buffer is used up. GetSaveIntValue() takes the record at that
      // time and moves on; without that call the loop would not end.
      while (b->GetSaveTime() >= 0) {
        const std::int64_t t = b->GetSaveTime();
        EXPECT_TRUE(b->GetSaveIntValue(t, raw));
        c.samples.push_back({t, zuv->CalcChValue(b->Channel(), raw)});
      }
    }
    l.EndSave();
    return out;
  }

  fs::path dir_;
  TExtCard card_;
  TRecInfoList list_;
};

// A ZUV610 snapshot with RH, T and analog input 1 recording.
Cluster Zuv610(std::uint16_t ver, float a1Gain) {
  Cluster c;
  c.cls = 0x6601;
  c.ver = c.verPc = ver;
  c.sn = 4711;
  // Bit n stands for channel n: 5 is RH, 7 is T and 9 is analog input 1, the same numbers the
  // records carry.
  const std::uint16_t mask = (1 << 5) | (1 << 7) | (1 << 9);
  Bytes a1 = Text("Pres", 4);
  Cat(a1, Text("bar", 4));
  // Offset first, then gain: value = 1.0 + gain * raw, so raw 100 with a gain of 0.5 gives 51.0.
  Cat(a1, Packed(1.0f));
  Cat(a1, Packed(a1Gain));
  // Pairs of byte offset and bytes. The name holds the single byte 0xFC for its umlaut, which the
  // model must hand out as the two UTF-8 bytes C3 BC.
  c.snapshot = {{78, LE16(mask)}, {80, LE16(0xFFFF)}, {82, LE16(0)}, {84, a1}, {162, Text("K\xFChl", 6)}};
  return c;
}

TEST_F(CardDecode, Zuv610V3PagesWithLimits) {
  Cluster a = Zuv610(0x0402, 0.5f);
  Cluster p1 = a, p2 = a;
  p1.page = 0;
  p1.start = true;
  p1.ticks = kT0;
  p1.flagBits = 0x01;  // limit packets: 15 on a start page
  Cat(p1.payload, Limit6(5, 1, 2, 1000, 9000));
  // Fills up to the 15 packets the flag announces, one above and 14 here. With fewer, the reader
  // would take the sample records for limits.
  for (int i = 1; i < 15; ++i) Cat(p1.payload, Limit6(8, 0, 0, 0, 0));
  Cat(p1.payload, {0, 0});
  Cat(p1.payload, Rec11(5, 0, 5000));
  Cat(p1.payload, Rec11(7, 0, 0x4000 | 400));  // 1/16 degree steps: 25.0
  Cat(p1.payload, Rec11(9, 10, 100));
  Cat(p1.payload, End11());
  // Not a start page, so no limit packets come before the two skipped bytes. Its times count from
  // its own page time, not from the last record of page 0.
  p2.page = 1;
  p2.ticks = kT0 + kSec;
  Cat(p2.payload, {0, 0});
  Cat(p2.payload, Rec11(5, 5, 5100));
  Cat(p2.payload, Rec11(9, 0x7FF, 200));  // -1 unit
  Cat(p2.payload, Rec11(9, 1, 300, true));  // x 512 units
  // No end mark: the page is read to its last whole record (0xFF fill is
  // channel 15 with bits set, an end mark as well).
  const auto reports = Decode({p1, p2});
  ASSERT_EQ(reports.back().first, cmkDone);
  ASSERT_EQ(ZUVList().Count(), 1);
  auto* z = dynamic_cast<TZUV610*>(ZUVList().Active());
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z->SN, 4711u);
  EXPECT_EQ(z->NAME, "K\xC3\xBChl");
  EXPECT_EQ(z->LIMITS[5].enabled, 1);
  EXPECT_EQ(z->LIMITS[5].RL, 1);
  EXPECT_EQ(z->LIMITS[5].AL, 2);
  // Limits are stored in hundredths here: 1000 becomes 10.0 and 9000 becomes 90.0.
  EXPECT_FLOAT_EQ(z->LIMITS[5].Limit1, 10.0f);
  EXPECT_FLOAT_EQ(z->LIMITS[5].Limit2, 90.0f);

  auto ch = Channels(z);
  // Checked before the lookups, since operator[] would add a missing channel and change the size.
  ASSERT_EQ(ch.size(), 3u);
  EXPECT_EQ(ch[5].name, "RH");
  EXPECT_EQ(ch[5].unit, "%");
  EXPECT_EQ(ch[5].samples, (std::vector<Sample>{{kT0, 50.0f}, {kT0 + kSec + 5 * 2000, 51.0f}}));
  EXPECT_EQ(ch[7].name, "T");
  // The literal is split because a hex escape runs on over hex digits: without the break the C
  // would become part of the escape.
  EXPECT_EQ(ch[7].unit, "\xC2\xB0" "C");
  EXPECT_EQ(ch[7].samples, (std::vector<Sample>{{kT0, 25.0f}}));
  EXPECT_EQ(ch[9].name, "Pres");
  EXPECT_EQ(ch[9].unit, "bar");
  // Steps add up over all channels of a page. Channel 5's step of 5 units moves the clock to t2,
  // the next record goes back one unit, and the last goes 512 units on from there.
  const std::int64_t t2 = kT0 + kSec + 5 * 2000;
  EXPECT_EQ(ch[9].samples, (std::vector<Sample>{{kT0 + 10 * 2000, 51.0f},
                                                {t2 - 2000, 101.0f},
                                                {t2 - 2000 + 512 * 2000, 151.0f}}));
}

// Drives TPage_V1 directly, without card or worker, so each case can place exact records on a page
// and look at the times alone.
TEST_F(CardDecode, Zuv610V1FirstRecordsStepsAndJumps) {
  auto zuv = std::make_unique<TZUV610>();
  zuv->ID_CLASS = 0x6601;
  zuv->ID_VER = zuv->ID_VER_PC = 0x0106;  // not yet 1 s resolution: scale 1024
  ZUVList().Add(std::move(zuv));
  ReadBufferList().SetUseFileStream(false);
  // The page reader is given no model, so the active one must be set before ReadData().
  ReadBufferList().SetActiveZUV(ZUVList().Active());
  struct Case {
    const char* what;
    Bytes records;
    std::vector<std::int64_t> times;  // of channel 1, in page units after the page time
  } cases[] = {
      {"first record with a step is skipped", [] { Bytes b = Rec11(1, 3, 0); Cat(b, Rec11(1, 2, 0)); return b; }(), {2}},
      {"end mark first: read on", [] { Bytes b = End11(); Cat(b, Rec11(1, 0, 0)); return b; }(), {0}},
      {"step 0x7FF is -1", [] { Bytes b = Rec11(1, 0, 0); Cat(b, Rec11(1, 0x7FF, 0)); return b; }(), {0, -1}},
      {"scaled step", [] { Bytes b = Rec11(1, 0, 0); Cat(b, Rec11(1, 1, 0, true)); return b; }(), {0, 1024}},
      {"jump backwards", [] { Bytes b = Rec11(1, 0, 0); Cat(b, Jump11(-256)); Cat(b, Rec11(1, 0, 0)); return b; }(),
       {0, -256}},
  };
  // Each case starts with an empty buffer list, so item 0 is the buffer of that case's channel 1.
  for (const auto& c : cases) {
    ReadBufferList().ClearAll();
    // The 0xFF fill after the records reads as an end mark, so the page ends where the case's
    // records do.
    Bytes page(kPageSize, 0xFF);
    page[0] = 0;
    page[1] = 0;
    page[2] = 0xE8;  // page time: 1000 units
    page[3] = 0x03;
    page[4] = page[5] = 0;
    // Records start after the 8 byte page header.
    std::copy(c.records.begin(), c.records.end(), page.begin() + 8);
    TPage_V1 p;
    p.New(0, page.data(), kPageSize);
    p.ReadData();
    std::vector<std::int64_t> got;
    auto* b = ReadBufferList().GetItem(0);
    ASSERT_NE(b, nullptr) << c.what;
    // No worker runs here to finish the buffer, so the test ends the reading phase itself before
    // it starts the saving phase.
    b->EndRead();
    b->BeginSave();
    std::int16_t v;
    while (b->GetSaveTime() >= 0) {
      // Back from ticks to units relative to the page: with the page at 1000 units, a sample one
      // unit earlier is stored at 999 * 2000 and gives -1.
      got.push_back(b->GetSaveTime() / 2000 - 1000);
      b->GetSaveIntValue(b->GetSaveTime(), v);
    }
    EXPECT_EQ(got, c.times) << c.what;
  }
}

TEST_F(CardDecode, Zuv610cChannelListLimitsAndLocalTime) {
  const char* old = std::getenv("TZ");
  ::setenv("TZ", "Europe/Berlin", 1);
  ::tzset();
  std::tm tm{};
  tm.tm_year = 124;
  tm.tm_mon = 6;
  tm.tm_mday = 1;
  // Midnight UTC on 1 July 2024, counted in ticks from 2000; tm_year counts from 1900 and tm_mon
  // from 0. A July date puts Berlin on summer time.
  const std::int64_t utc = (static_cast<std::int64_t>(::timegm(&tm)) - kUnix2000) * kSec;

  Cluster c;
  c.cls = 0x6601;
  c.ver = c.verPc = 0x0603;
  c.sn = 610;
  Bytes recs;
  // One record per channel: id, gain, offset. Samples name a channel by its position in this list,
  // not by its id, so id 99 is channel 2.
  for (auto [id, gain] : {std::pair<std::uint16_t, float>{5, 0.01f}, {7, 1.0f}, {99, 2.0f}}) {
    Cat(recs, LE16(id));
    Cat(recs, F32(gain));
    Cat(recs, F32(0.0f));
  }
  c.snapshot = {{78, Text("Kammer", 12)}, {90, {0, 3}}, {92, recs}};
  Cluster p1 = c, p2 = c;
  p1.start = true;
  p1.ticks = utc;
  p1.flagBits = 0x10;  // extended header
  Bytes limitBody = Limit10(0, 3, 4, 20.5f, 80.25f);
  Cat(limitBody, Limit10(40, 1, 1, 1, 1));  // beyond the channels: ignored
  // The limits sit behind another section of 10 bytes, so they are found only if the reader steps
  // over that one by its length.
  p1.payload = ExtHeader({{3, Bytes(10, 0xAB)}, {1, limitBody}});
  Cat(p1.payload, Rec10(0, 0, 10500));
  Cat(p1.payload, Rec10(1, 4, 300));
  Cat(p1.payload, Rec10(2, 0x3FF, 7));  // -1 unit
  Cat(p1.payload, End10());
  p2.page = 1;
  // Were this page read, channel 0 would get a second sample one second later; the single expected
  // sample proves that it is dropped.
  p2.ticks = utc + kSec;
  p2.flagBits = 0x10;
  p2.payload = LE16(0x00E1);  // a wrong marker: the page gives nothing
  Cat(p2.payload, Bytes(2, 0));
  Cat(p2.payload, Rec10(0, 0, 1));

  const auto reports = Decode({p1, p2});
  ASSERT_EQ(reports.back().first, cmkDone);
  auto* z = dynamic_cast<TZUV610C*>(ZUVList().Active());
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z->ZUVNAME, "Kammer");
  ASSERT_EQ(z->Channels.Count(), 32);
  // Packet 0 must reach channel 0's limit object. The values 20.5 and 80.25 have exact binary
  // forms, so comparing them with EXPECT_EQ holds.
  const auto& lim = *z->Channels.GetItem(0)->Limit;
  EXPECT_TRUE(lim.bReaderRead);
  EXPECT_EQ(lim.rec_condition, 3);
  EXPECT_EQ(lim.alarm_condition, 4);
  EXPECT_EQ(lim.limit_L1, 20.5);
  EXPECT_EQ(lim.limit_L2, 80.25);

  // Page times are UTC on the card but local in the buffers: two hours are added, and the same
  // shift is kept in the buffer's Utc field.
  const std::int64_t local = utc + 7200 * kSec;  // summer time
  auto ch = Channels(z);
  ASSERT_EQ(ch.size(), 3u);
  EXPECT_EQ(ch[0].name, "RH");
  EXPECT_EQ(ch[0].unit, "%rH");
  EXPECT_EQ(ch[0].samples, (std::vector<Sample>{{local, 100.0f}}));  // 105 held at 100
  EXPECT_EQ(ch[1].name, "L");
  EXPECT_EQ(ch[1].unit, "lux");
  EXPECT_EQ(ch[1].samples, (std::vector<Sample>{{local + 4 * 2000, 300.0f}}));
  // Id 99 has no known name or unit, so the name is made from the channel's position and the unit
  // stays empty. Its gain still applies: 7 * 2.0 = 14.0.
  EXPECT_EQ(ch[2].name, "CH2");
  EXPECT_EQ(ch[2].unit, "");
  // The clock stood at 4 units after channel 1, and the step of -1 brings it to 3.
  EXPECT_EQ(ch[2].samples, (std::vector<Sample>{{local + 3 * 2000, 14.0f}}));
  EXPECT_EQ(ReadBufferList().GetItem(0)->Utc, (TZuvUtc{true, 7200 * kSec}));
  if (old)
    ::setenv("TZ", old, 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

TEST_F(CardDecode, Zuv64cExternalSensorsAndDBus) {
  Cluster c;
  c.cls = 0x661D;
  c.ver = 0x0302;
  c.verPc = 0x0302;
  c.sn = 64;
  c.start = true;
  c.ticks = kT0;
  c.payload = {0, 0};  // no limit packets (bit 0 clear), then the 2 skipped bytes
  // A start page carries 24 external-sensor packets.
  Bytes ext;
  // A packet is a channel number and a sensor number. Channels 16 and 18 are set up and the other
  // 22 packets are zero.
  Cat(ext, LE16(16));
  Cat(ext, LE16(1234));
  Cat(ext, LE16(18));
  Cat(ext, LE16(99));
  for (int i = 2; i < 24; ++i) Cat(ext, LE32(0));
  Cat(c.payload, ext);
  // External-sensor block, kind 1, sensors 0 and 2, 3 units later.
  Cat(c.payload, {0x05, (12 << 4) | 1, 3, 0, 0, 0});
  Cat(c.payload, LE16(4500));  // sensor 0: humidity
  Cat(c.payload, LE16(2150));  // sensor 0: temperature
  Cat(c.payload, LE16(5000));
  Cat(c.payload, LE16(1900));
  // D-bus block: L = 5, order 7, 1 unit later, address 0x1234.
  Cat(c.payload, {0x85, 0xD3, 1, 0, 0, 0});
  Cat(c.payload, LE32(0x1234));
  // The 0xEE pads the five data bytes to an even count. It must be skipped, not stored, or the
  // battery record behind it would be misread.
  Cat(c.payload, {1, 2, 3, 4, 5, 0xEE});
  Cat(c.payload, Rec11(14, 2, 2048));  // battery
  Cat(c.payload, End11());

  const auto reports = Decode({c});
  ASSERT_EQ(reports.back().first, cmkDone);
  auto* z = dynamic_cast<TZUV64c*>(ZUVList().Active());
  ASSERT_NE(z, nullptr);
  auto ch = Channels(z);
  // The sensor block's step. The D-bus block adds one more unit, hence t + 2000 for channel 13,
  // whose sample value is the order number.
  const std::int64_t t = kT0 + 3 * 2000;
  EXPECT_EQ(ch[16].name, "RH1234");
  EXPECT_EQ(ch[16].unit, "%");
  EXPECT_EQ(ch[16].samples, (std::vector<Sample>{{t, 45.0f}}));
  // A sensor's temperature is kept 8 channels above its humidity: 16 goes with 24, and 18 with 26.
  EXPECT_EQ(ch[24].name, "T_RH1234");
  EXPECT_EQ(ch[24].samples, (std::vector<Sample>{{t, 21.5f}}));
  EXPECT_EQ(ch[18].name, "RH99");
  EXPECT_EQ(ch[26].samples, (std::vector<Sample>{{t, 19.0f}}));
  EXPECT_EQ(ch[13].name, "D-Bus-2");
  EXPECT_EQ(ch[13].samples, (std::vector<Sample>{{t + 2000, 7.0f}}));
  EXPECT_EQ(ch[14].samples.size(), 1u);
  EXPECT_EQ(z->GetChName(25), "?");  // no packet for channel 17
  ASSERT_EQ(DBusDataList().Count(), 1);
  EXPECT_EQ(DBusDataList().GetItem(0)->Addr, 0x1234u);
  EXPECT_EQ(DBusDataList().GetItem(0)->Data, (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
}

TEST_F(CardDecode, Zuv64AndZuv64bChannels12And13) {
  // First generation: channels 12 and 13 are ordinary samples. ZUV64B: 12
  // is an external-sensor block, 13 ordinary.
  Cluster a;
  a.cls = 0x661D;
  a.ver = a.verPc = 0x0105;
  a.sn = 1;
  a.start = true;
  a.ticks = kT0;
  a.payload = {0, 0};
  Cat(a.payload, Rec11(12, 0, 33));
  Cat(a.payload, Rec11(13, 1, 44));
  Cat(a.payload, End11());
  Cluster b = a;
  b.ver = b.verPc = 0x0200;
  b.sn = 2;
  b.payload = {0, 0};
  Cat(b.payload, LE16(33));
  Cat(b.payload, LE16(555));
  // This generation's start page has 16 sensor packets, not 24: one for channel 33 and 15 empty
  // ones.
  for (int i = 1; i < 16; ++i) Cat(b.payload, LE32(0));
  // Mask 0x02 picks sensor 1 alone, whose temperature lands in channel 33 as 2345 / 100 = 23.45.
  Cat(b.payload, {0x02, (12 << 4) | 2, 0, 0, 0, 0});  // kind 2: a temperature word per sensor
  Cat(b.payload, LE16(2345));
  Cat(b.payload, {0x01, (12 << 4) | 3, 0, 0, 0, 0});  // kind 3 is the ZUV64C's only: ends the page
  Cat(b.payload, LE16(1));
  Cat(b.payload, LE16(1));
  Decode({a, b});
  ASSERT_EQ(ZUVList().Count(), 2);
  auto first = Channels(ZUVList().GetItem(0));
  EXPECT_EQ(first[12].samples, (std::vector<Sample>{{kT0, 33.0f}}));
  EXPECT_EQ(first[13].samples, (std::vector<Sample>{{kT0 + 2000, 44.0f}}));
  EXPECT_EQ(first[13].name, "FSC");
  auto second = Channels(ZUVList().GetItem(1));
  // Only the kind 2 block left a channel; the kind 3 block after it must add none.
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[33].name, "T555");  // external sensor 1's temperature
  EXPECT_EQ(second[33].samples, (std::vector<Sample>{{kT0, 23.45f}}));
}

TEST_F(CardDecode, EachRecordingWithItsOwnConfiguration) {
  // Two recordings of one logger whose analog gain changed in between.
  Cluster a = Zuv610(0x0402, 0.5f), b = Zuv610(0x0402, 2.0f);
  a.start = b.start = true;
  a.ticks = kT0;
  b.ticks = kT0 + 100 * kSec;
  b.page = 1;
  // The recording starts at its own page, so the scan keeps it apart from the first although both
  // have the same serial number.
  b.startPage = 1;
  for (Cluster* c : {&a, &b}) {
    c->payload = {0, 0};
    Cat(c->payload, Rec11(9, 0, 100));
    Cat(c->payload, End11());
  }
  Decode({a, b});
  ASSERT_EQ(ZUVList().Count(), 2);
  auto first = Channels(ZUVList().GetItem(0));
  auto second = Channels(ZUVList().GetItem(1));
  // The same raw 100 in both: 1 + 0.5 * 100 = 51 and 1 + 2 * 100 = 201. Sharing one configuration
  // would make the two values equal.
  EXPECT_EQ(first[9].samples, (std::vector<Sample>{{kT0, 51.0f}}));
  EXPECT_EQ(second[9].samples, (std::vector<Sample>{{kT0 + 100 * kSec, 201.0f}}));
}

TEST_F(CardDecode, RecordingsWithOneSetUpJoinAndOthersStayApart) {
  // Four recordings of one logger: the first, second and fourth alike, the
  // third with another analog gain.
  const float gains[] = {0.5f, 0.5f, 2.0f, 0.5f};
  std::vector<Cluster> clusters;
  for (int r = 0; r < 4; ++r) {
    Cluster c = Zuv610(0x0402, gains[r]);
    c.start = true;
    c.page = c.startPage = static_cast<std::uint16_t>(r);
    c.ticks = kT0 + r * 100 * kSec;
    c.payload = {0, 0};
    // The raw values carry the recording's number, so each expected sample shows which recording
    // it came from, for example 401 / 16 = 25.0625 for the second.
    Cat(c.payload, Rec11(5, 0, static_cast<std::uint16_t>(5000 + r)));
    Cat(c.payload, Rec11(7, 0, static_cast<std::uint16_t>(0x4000 | (400 + r))));
    Cat(c.payload, Rec11(9, 0, static_cast<std::uint16_t>(100 + r)));
    Cat(c.payload, End11());
    clusters.push_back(c);
  }
  ASSERT_EQ(Decode(clusters).back().first, cmkDone);
  ASSERT_EQ(ZUVList().Count(), 4);
  TZUV* first = ZUVList().GetItem(0);
  TZUV* third = ZUVList().GetItem(2);
  auto joined = Channels(first);
  auto apart = Channels(third);
  ASSERT_EQ(joined.size(), 3u);
  ASSERT_EQ(apart.size(), 3u);
  // All four recordings keep a model, but the second and fourth put their samples in the first
  // one's buffers, so their own models have none.
  EXPECT_TRUE(Channels(ZUVList().GetItem(1)).empty());
  EXPECT_TRUE(Channels(ZUVList().GetItem(3)).empty());
  const auto at = [](int r) { return kT0 + r * 100 * kSec; };
  EXPECT_EQ(joined[5].samples, (std::vector<Sample>{{at(0), 50.0f}, {at(1), 50.01f}, {at(3), 50.03f}}));
  EXPECT_EQ(joined[7].samples, (std::vector<Sample>{{at(0), 25.0f}, {at(1), 25.0625f}, {at(3), 25.1875f}}));
  EXPECT_EQ(joined[9].samples, (std::vector<Sample>{{at(0), 51.0f}, {at(1), 51.5f}, {at(3), 52.5f}}));
  EXPECT_EQ(apart[9].samples, (std::vector<Sample>{{at(2), 205.0f}}));
  EXPECT_EQ(apart[5].samples, (std::vector<Sample>{{at(2), 50.02f}}));

  // The outputs' order: each set-up's channels together, in their own order.
  auto& l = ReadBufferList();
  ASSERT_EQ(l.Count(), 6);
  l.BeginSave();
  std::vector<std::pair<TZUV*, std::uint32_t>> order;
  for (int i = 0; i < l.Count(); ++i) order.push_back({l.GetItem(i)->LinkZUV(), l.GetItem(i)->Channel()});
  l.EndSave();
  EXPECT_EQ(order, (std::vector<std::pair<TZUV*, std::uint32_t>>{
                       {first, 5}, {first, 7}, {first, 9}, {third, 5}, {third, 7}, {third, 9}}));
}

TEST_F(CardDecode, FamiliesWithoutDecoderGiveNothingAndCancelLeavesNoFile) {
  Cluster other;
  other.cls = 0x6699;  // a class no model here knows
  // The scan accepts an unknown class, and the decode ends as done with no buffers rather than as
  // failed.
  other.verPc = 0x100;
  other.start = true;
  other.ticks = kT0;
  auto reports = Decode({other});
  EXPECT_EQ(reports.back().first, cmkDone);
  EXPECT_EQ(ReadBufferList().Count(), 0);

  std::vector<Cluster> many;
  Cluster a = Zuv610(0x0402, 1.0f);
  for (int i = 0; i < 50; ++i) {
    Cluster c = a;
    c.page = static_cast<std::uint16_t>(i);
    c.start = i == 0;
    c.ticks = kT0 + i * kSec;
    c.payload = {0, 0};
    for (unsigned ch : {5u, 7u, 9u}) Cat(c.payload, Rec11(ch, 0, 10));
    many.push_back(c);
  }
  ZUVList().Clear();
  reports = Decode(many, true);
  // Cancelling at the first progress report ends in cmkFailed with value 3, and the buffers begun
  // by then are discarded.
  EXPECT_EQ(reports.back(), (std::pair<int, std::int64_t>{cmkFailed, 3}));
  EXPECT_EQ(ReadBufferList().Count(), 0);
  for (const auto& e : fs::directory_iterator(TempBufferFolder()))
    EXPECT_EQ(e.path().filename(), "F0.zuvt") << "left behind";
}

TEST_F(CardDecode, UnknownFirmwareVersionFailsWithItsErrorBeforeDecoding) {
  // A known recording first: nothing of it is decoded either.
  Cluster good = Zuv610(0x0402, 1.0f);
  good.start = true;
  good.ticks = kT0;
  good.payload = {0, 0};
  Cat(good.payload, Rec11(5, 0, 10));
  Cat(good.payload, End11());
  const struct {
    std::uint16_t cls, ver;
  } unknown[] = {{0x6601, 0x0405}, {0x6601, 0x0609}, {0x661D, 0x0205}};
  for (const auto& u : unknown) {
    Cluster bad = good;
    bad.cls = u.cls;
    bad.ver = bad.verPc = u.ver;
    bad.sn = 99;
    // A later page and time than the good recording, so the failure cannot come merely from the
    // bad one being met first.
    bad.page = 7;
    bad.ticks = kT0 + 100 * kSec;
    // Decode() keeps models and buffers, so those of the previous round would spoil the count
    // below.
    ReadBufferList().ClearAll();
    ZUVList().Clear();
    const auto reports = Decode({good, bad});
    EXPECT_EQ(reports.back(), (std::pair<int, std::int64_t>{cmkFailed, kErrUnknownVersion})) << u.ver;
    EXPECT_EQ(ReadBufferList().Count(), 0) << u.ver;
  }
}

}  // namespace

namespace {

// Scans 300 clusters, more than one per percent, so no percentage is passed over.
TEST_F(CardDecode, ScanWorkerReportsProgressAndCancels) {
  std::vector<Cluster> v;
  Cluster a = Zuv610(0x0402, 1.0f);
  for (int i = 0; i < 300; ++i) {
    Cluster c = a;
    c.page = static_cast<std::uint16_t>(i);
    c.start = i == 0;
    c.ticks = kT0 + i * kSec;
    v.push_back(c);
  }
  WriteContainer((dir_ / "zuv.dat").string(), v);
  card_.Clear();
  card_.Add((dir_ / "zuv.dat").string());
  std::vector<std::pair<int, std::int64_t>> reports;
  {
    TReadCardDirThread t(card_, list_, [&](int msg, int kind, std::int64_t value) {
      EXPECT_EQ(msg, kMsgCardDir);
      reports.push_back({kind, value});
    });
    t.Start();
    t.WaitFor();
  }
  ASSERT_GE(reports.size(), 3u);
  EXPECT_EQ(reports.front(), (std::pair<int, std::int64_t>{cmkStarted, 0}));
  // Every percentage from 0 to 99 once, in order (never 100).
  for (std::size_t i = 1; i + 1 < reports.size(); ++i)
    EXPECT_EQ(reports[i], (std::pair<int, std::int64_t>{cmkProgress, static_cast<std::int64_t>(i - 1)}));
  EXPECT_EQ(reports[reports.size() - 2], (std::pair<int, std::int64_t>{cmkProgress, 99}));
  EXPECT_EQ(reports.back(), (std::pair<int, std::int64_t>{cmkDone, 0}));
  EXPECT_EQ(list_.Count(), 1);

  reports.clear();
  list_.Clear();
  TReadCardDirThread* self = nullptr;
  TReadCardDirThread t(card_, list_, [&](int, int kind, std::int64_t value) {
    reports.push_back({kind, value});
    // Only cluster 0 is marked as a start, so all 300 form one recording, and a stop at 10 percent
    // falls inside it.
    if (kind == cmkProgress && value == 10) self->Terminate();
  });
  self = &t;
  t.Start();
  t.WaitFor();
  EXPECT_EQ(reports.back(), (std::pair<int, std::int64_t>{cmkFailed, 3}));
  EXPECT_EQ(list_.Count(), 0);  // the recording was still open
}

TEST_F(CardDecode, MissingContainerFailsWithoutNumber) {
  card_.Clear();
  card_.Add((dir_ / "gone.dat").string());
  std::vector<std::pair<int, std::int64_t>> reports;
  TReadCardDirThread t(card_, list_, [&](int, int kind, std::int64_t value) { reports.push_back({kind, value}); });
  t.Start();
  t.WaitFor();
  // Value 0 means a failure without an error number, unlike the 3 of a cancel; the reason is found
  // in LastError(), which names the file.
  EXPECT_EQ(reports.back(), (std::pair<int, std::int64_t>{cmkFailed, 0}));
  EXPECT_NE(t.LastError().find("gone.dat"), std::string::npos);
}

}  // namespace
