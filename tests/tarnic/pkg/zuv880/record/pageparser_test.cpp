/*
 * Feeds hand-built flash pages to the page parser and checks the values, events and sensors it
 * reports. Walk sets the page, runs GetData and gathers what the three callbacks receive, together
 * with the returned error, in a Got. Times are worked out in tenths of a second from the start or
 * page time in the header. A parser used for several pages keeps the channel map it has read, so
 * tests that depend on this pass their own parser, and the others get a new one for each page.
 */
#include "tarnic/pkg/zuv880/record/pageparser.h"

#include <gtest/gtest.h>

#include <random>

#include "pagebytes.h"

using namespace tarnic::record;
using namespace tarnic::zuv880;
using tarnic::Error;
using pagebytes::Page;

namespace {

// Page times count seconds from 2024-01-01 00:00:00 UTC, held here as Unix nanoseconds.
constexpr std::int64_t kEpochNs = 1704067200LL * 1000000000LL;
constexpr std::int64_t kTenth = 100000000LL;
std::int64_t Sec(std::int64_t s) { return kEpochNs + s * 1000000000LL; }

struct Got {
  struct V {
    std::uint32_t serial;
    unsigned ch;
    std::int64_t t;
    std::optional<VamoSensorId> id;
    float v;
  };
  std::vector<V> values;
  std::vector<Event> events;
  std::vector<VamoSensor> sensors;
  Error err;
};

// Takes the parser by reference so that what it learns from one page is there for the next.
// Whatever was reported before a failure stays in the result next to the error.
Got Walk(PageParser& p, const std::string& page) {
  Got g;
  p.SetPageData(page);
  g.err = p.GetData(
      [&](std::uint32_t s, std::uint8_t c, std::int64_t t, const std::optional<VamoSensorId>& id, float v) {
        g.values.push_back({s, c, t, id, v});
      },
      [&](const Event& e) { g.events.push_back(e); }, [&](const VamoSensor& s) { g.sensors.push_back(s); });
  return g;
}

Got Walk(const std::string& page) {
  PageParser p;
  return Walk(p, page);
}

// Prints as AEBAGBA, which is base32 without padding: the bits of 01 02 03 04 fall into the
// five-bit groups 0, 4, 1, 0, 6, 1, 0.
const std::string kHash = std::string("\x01\x02\x03\x04", 4);

}  // namespace

TEST(PageParser, HeaderFields) {
  PageParser p;
  // Every field differs from the defaults of header(), so a field that is not read shows up. The
  // start time of 100 s and the page time of 160 s also tell the two apart.
  p.SetPageData(Page().header(100, 7, 160, false, 3, 4).pad().b);
  RecordHdr h;
  ASSERT_FALSE(p.GetHeader(h));
  EXPECT_EQ(h.Version, 1);
  EXPECT_FALSE(h.FirstPage);
  EXPECT_EQ(h.OverflowCnt, 3);
  EXPECT_EQ(h.StartPage, 7u);
  EXPECT_EQ(h.trigger.v, 4);
  EXPECT_EQ(Ns(h.StartTime), Sec(100));
  EXPECT_EQ(Ns(h.PageTime), Sec(160));
  EXPECT_EQ(DumpJson(h.ToJson()),
            R"({"version":1,"first_page":false,"overflow_cnt":3,"start_page":7,"start_time":")" +
                Rfc3339(FromNs(Sec(100))) + R"(","trigger":"ble"})");
}

TEST(PageParser, HeaderFailures) {
  // The cases fail at different depths: a wrong tag, a wrong version, no bytes, a good tag with
  // nothing after it, and a good header followed by an unknown block. The header takes 16 bytes,
  // which is why that block is reported at 0x10.
  struct Case {
    std::string page;
    std::string msg;
  } cases[] = {
      {Page().u8(0x00).pad().b, "unexpected start of data"},
      {Page().header(1, 1, 1, true, 0, 1, 2).pad().b, "unsupported page version: 2"},
      {"", "EOF"},
      {std::string("\x80", 1), "EOF"},
      {Page().header(1, 1, 1).u8(0x8F).pad().b, "unexpected data block at 0x10"},
  };
  for (const auto& c : cases) {
    Got g = Walk(c.page);
    EXPECT_EQ(g.err.text(), c.msg);
  }
}

// The padding is 0xFF, so the first byte after the header ends the page without an error.
TEST(PageParser, ErasedPageHasNoData) {
  Got g = Walk(Page().header(1, 0, 1).pad().b);
  EXPECT_FALSE(g.err);
  EXPECT_TRUE(g.values.empty() && g.events.empty() && g.sensors.empty());
}

TEST(PageParser, ValueBlocksAdvanceTheRunningTime) {
  // Steps add up from the page time of 10 s: +5 gives 10.5 s, -1 gives 10.4 s, and the long step
  // and the -8192 go on from there.
  Page pg;
  pg.header(0, 0, 10)
      .shortStep(5).pair(1, 1.5f).pair(2, 2.5f).endPairs()
      .u8(0x3F).u8(0xFF).pair(1, 3.0f).endPairs()        // step -1
      .longStep(4194303).pair(3, 4.0f).endPairs()
      .u8(0xC0)                                          // a byte of its own: skipped
      .shortStep(-8192).pair(4, 5.0f).endPairs();
  Got g = Walk(pg.pad().b);
  ASSERT_FALSE(g.err) << g.err.text();
  ASSERT_EQ(g.values.size(), 5u);
  EXPECT_EQ(g.values[0].t, Sec(10) + 5 * kTenth);
  // Pairs in one block share its time; only a new step moves it.
  EXPECT_EQ(g.values[1].t, g.values[0].t);
  EXPECT_EQ(g.values[2].t, Sec(10) + 4 * kTenth);
  // 4194303 is 22 one-bits. It has to count as a large forward step, since read as signed it would
  // be -1.
  EXPECT_EQ(g.values[3].t, g.values[2].t + 4194303 * kTenth);
  EXPECT_EQ(g.values[4].t, g.values[3].t - 8192 * kTenth);
  EXPECT_EQ(g.values[4].v, 5.0f);
  // No channel map was read, so the values carry serial 0 and no sensor id.
  for (const auto& v : g.values) {
    EXPECT_EQ(v.serial, 0u);
    EXPECT_FALSE(v.id);
  }
}

TEST(PageParser, ChannelMapAppliesToLaterPages) {
  PageParser p;
  // The map starts at 10 with span 2, so 11 becomes channel 1 and 12 becomes channel 2 of sensor
  // 1234. Channels 9 and 13 lie just outside and keep serial 0.
  Got g1 = Walk(p, Page().header(0, 0, 0).chMap(10, 1234, kHash, 2).shortStep(1).pair(11, 1).pair(13, 2).pair(9, 3)
                      .endPairs().pad().b);
  ASSERT_FALSE(g1.err);
  ASSERT_EQ(g1.values.size(), 3u);
  EXPECT_EQ(g1.values[0].serial, 1234u);
  EXPECT_EQ(g1.values[0].ch, 1u);
  ASSERT_TRUE(g1.values[0].id);
  EXPECT_EQ(g1.values[0].id->String(), "1234/AEBAGBA");
  EXPECT_EQ(g1.values[1].serial, 0u);  // 13 is past the span
  EXPECT_EQ(g1.values[1].ch, 13u);
  EXPECT_EQ(g1.values[2].serial, 0u);
  // This page has no map of its own; channel 12 resolves through the one read from the page
  // before.
  Got g2 = Walk(p, Page().header(0, 1, 5, false).shortStep(1).pair(12, 4).endPairs().pad().b);
  ASSERT_EQ(g2.values.size(), 1u);
  EXPECT_EQ(g2.values[0].serial, 1234u);
  EXPECT_EQ(g2.values[0].ch, 2u);
}

TEST(PageParser, ChannelMapNeverMaps255) {
  // 250 + 5 = 255 would never end; 250 + 10 wraps below its start.
  Got g = Walk(Page().header(0, 0, 0).chMap(250, 7, kHash, 5).chMap(100, 8, kHash, 200).shortStep(0).pair(254, 1)
                   .pair(100, 2).endPairs().pad().b);
  ASSERT_FALSE(g.err);
  ASSERT_EQ(g.values.size(), 2u);
  EXPECT_EQ(g.values[0].serial, 7u);
  EXPECT_EQ(g.values[0].ch, 4u);
  EXPECT_EQ(g.values[1].serial, 0u);
}

TEST(PageParser, EndOfPageInsideBlocks) {
  // Short step: the end in place of a channel number is a normal end.
  Got a = Walk(Page().header(0, 0, 0).shortStep(1).pair(1, 1).b);
  EXPECT_FALSE(a.err);
  EXPECT_EQ(a.values.size(), 1u);
  // Long step: the same end is the end-of-data failure.
  Got b = Walk(Page().header(0, 0, 0).longStep(1).pair(1, 1).b);
  EXPECT_TRUE(b.err.IsEof());
  EXPECT_EQ(b.values.size(), 1u);
  // A value cut off after two bytes reads its missing bytes as zero.
  Page c;
  c.header(0, 0, 0).shortStep(1).u8(1).u8(0x00).u8(0x00);
  Got cg = Walk(c.b);
  EXPECT_FALSE(cg.err);
  ASSERT_EQ(cg.values.size(), 1u);
  EXPECT_EQ(cg.values[0].v, 0.0f);
  // A value of which no byte is left fails.
  Got d = Walk(Page().header(0, 0, 0).shortStep(1).u8(1).b);
  EXPECT_TRUE(d.err.IsEof());
  EXPECT_TRUE(d.values.empty());
  // Event data declared past the end of the page ends with the page.
  Got big = Walk(Page().header(0, 0, 0).event(0, 7, 60000).raw("xyz").b);
  ASSERT_EQ(big.events.size(), 1u);
  // 60000 bytes were declared, but only the three that are left are handed over.
  EXPECT_EQ(std::get<std::vector<std::uint8_t>>(big.events[0].Data).size(), 3u);
  // An event header cut off.
  Got e = Walk(Page().header(0, 0, 0).u8(0xA0).u8(0).b);
  EXPECT_TRUE(e.err.IsEof());
}

TEST(PageParser, Events) {
  // Event steps move the same running time as value steps: from 100 s, +3, -2 and +1 give 100.3,
  // 100.1 and 100.2 s. The data lengths must match the fields that follow: 4 + 8 + 8 + 1 = 21 for
  // the time change and 4 + 4 + 1 = 9 for the sensor.
  Page pg;
  pg.header(0, 0, 100)
      .event(3, 2, 0)                                   // marker without data
      .event(-2, 1, 1).u8(2)                            // record stopped, RTC
      .event(1, 3, 21).u32(500).u64(0).u64(5000).u8(3)  // time changed
      .shortStep(2).pair(1, 1).endPairs()
      .event(0, 10, 9).u32(77).raw(kHash).u8(2)
      .event(0, 7, 3).raw("abc");
  Got g = Walk(pg.pad().b);
  ASSERT_FALSE(g.err) << g.err.text();
  ASSERT_EQ(g.events.size(), 5u);
  EXPECT_EQ(Ns(g.events[0].time), Sec(100) + 3 * kTenth);
  EXPECT_EQ(std::get<std::vector<std::uint8_t>>(g.events[0].Data).size(), 0u);
  EXPECT_EQ(Ns(g.events[1].time), Sec(100) + 1 * kTenth);
  EXPECT_EQ(std::get<EventDataRecordStopped>(g.events[1].Data).trigger.v, 2);
  // The time change itself is still stamped on the old clock.
  EXPECT_EQ(Ns(g.events[2].time), Sec(100) + 2 * kTenth);
  const auto& tc = std::get<EventDataTimeChanged>(g.events[2].Data);
  EXPECT_TRUE(tc.PreviousTime.IsZero());
  // 5000 tenths are the same 500 s as the first field of the event.
  EXPECT_EQ(Ns(tc.NewTime), kEpochNs + 5000 * kTenth);
  ASSERT_EQ(g.values.size(), 1u);
  // The new base drops the steps gathered so far: only the 2 tenths of this block count, not the 2
  // that had built up before it.
  EXPECT_EQ(g.values[0].t, Sec(500) + 2 * kTenth);  // from the new base
  const auto& vs = std::get<EventDataVamoSensor>(g.events[3].Data);
  EXPECT_EQ(vs.Id.String(), "77/AEBAGBA");
  EXPECT_EQ(vs.Port, 2);
  // Id 7 has no data type of its own here, so its bytes stay raw and appear in JSON as base64.
  EXPECT_EQ(g.events[4].ToJson()["data"], "YWJj");
  EXPECT_EQ(g.events[2].ToJson()["data"]["previous_time"], "0001-01-01T00:00:00Z");
  EXPECT_EQ(g.events[0].ToJson().dump(), R"({"id":2,"time":")" + Rfc3339(FromNs(Sec(100) + 3 * kTenth)) +
                                             R"(","data":"","name":"Marker"})");
}

TEST(PageParser, SensorDataBlock) {
  // A sensor data block counts from the start time of 1000 s, not from the page time of 2000 s.
  // Its own offset of -10 tenths puts the first block's base at 999 s.
  Page pg;
  pg.header(1000, 0, 2000)
      .u8(0xC1).u32(0).raw(std::string(4, '\0')).u32(std::uint32_t(-10))
      .u8(0x83).u8(0x00).u8(0x00).u8(0x05).f32(1)   // channel 3, +5
      .u8(0x7F).u8(0xFF).u8(0xFF).f32(2)            // -1 (23-bit)
      .u8(0xFF)
      .u8(0xC1).u32(55).raw(kHash).u32(0).u8(0x81).u8(0x00).u8(0x00).u8(0x01).f32(3).u8(0xFF)
      .shortStep(1).pair(9, 4).endPairs();
  Got g = Walk(pg.pad().b);
  ASSERT_FALSE(g.err) << g.err.text();
  ASSERT_EQ(g.values.size(), 4u);
  EXPECT_EQ(g.values[0].serial, 0u);
  EXPECT_FALSE(g.values[0].id);
  EXPECT_EQ(g.values[0].ch, 3u);
  EXPECT_EQ(g.values[0].t, Sec(1000) - 10 * kTenth + 5 * kTenth);
  // The step counts from the base of the block, not from the value before: -1 gives 998.9 s, where
  // adding it to the earlier +5 would give 999.4 s.
  EXPECT_EQ(g.values[1].t, Sec(1000) - 10 * kTenth - 1 * kTenth);
  EXPECT_EQ(g.values[2].serial, 55u);
  EXPECT_EQ(g.values[2].ch, 1u);
  ASSERT_TRUE(g.values[2].id);
  // The running time is untouched by sensor data blocks.
  EXPECT_EQ(g.values[3].t, Sec(2000) + kTenth);
}

TEST(PageParser, VamoSensorDescriptor) {
  // Fields are grouped by kind, not by channel: after the sensor name come all symbols, then all
  // names, all units and all accuracy bytes. A symbol fills two bytes, so the one-letter T is led
  // by a zero byte that must not reach the text.
  Page d;
  d.u32(1234).raw(kHash).u16(9).u16(2).u16(1).u8(2).str("T-Sensor")
      .raw(std::string("\0T", 2)).raw(std::string("RH", 2))
      .str("Temp").str("Hum").str("\xC2\xB0" "C").str("%").u8(0x0A).u8(0x00);
  Page pg;
  // The low four bits of the tag are the top of a 12-bit length, and the next byte is the rest.
  pg.header(0, 0, 0).u8(0x90 | (d.b.size() >> 8)).u8(d.b.size() & 0xFF).raw(d.b).pad();
  PageParser p;
  Got g = Walk(p, pg.b);
  ASSERT_FALSE(g.err) << g.err.text();
  ASSERT_EQ(g.sensors.size(), 1u);
  const VamoSensor& s = g.sensors[0];
  EXPECT_EQ(s.Uid.String(), "1234/AEBAGBA");
  EXPECT_EQ(s.Name, "T-Sensor");
  EXPECT_EQ(s.SwNumber, 9);
  EXPECT_EQ(s.SwMinor, 2);
  EXPECT_EQ(s.SwMajor, 1);
  ASSERT_EQ(s.Channels.size(), 2u);
  EXPECT_EQ(s.Channels.at(0).Symbol, "T");
  EXPECT_EQ(s.Channels.at(1).Symbol, "RH");
  // The literal is split because C is a hex digit and would be taken into the escape before it.
  EXPECT_EQ(s.Channels.at(0).Unit, "\xC2\xB0" "C");
  EXPECT_EQ(s.Channels.at(0).Accuracy.Fmt, "%0.2f");
  EXPECT_EQ(s.Channels.at(1).Accuracy.Fmt, "%g");
  EXPECT_FALSE(s.Port);
  // The parser also keeps the sensors it has reported.
  EXPECT_EQ(p.VamoSensors().size(), 1u);

  // Declared longer than the page: the rest is padded with zeros, so the
  // descriptor's strings read as empty and its accuracies as zero.
  Page cut;
  // 0x9F 0xFF declares 4095 bytes. The 20 that follow stop inside the sensor name, after its
  // length byte and T-Se.
  cut.header(0, 0, 0).u8(0x9F).u8(0xFF).raw(d.b.substr(0, 20));
  Got c = Walk(cut.b);
  ASSERT_FALSE(c.err) << c.err.text();
  ASSERT_EQ(c.sensors.size(), 1u);
  // A descriptor that ends before its display accuracies fails.
  Page shortDesc;
  // Drops one accuracy byte for each of the two channels. The page is padded afterwards, so it is
  // the declared length that ends the descriptor, not the end of the page.
  std::string body = d.b.substr(0, d.b.size() - 2);
  shortDesc.header(0, 0, 0).u8(0x90).u8(body.size()).raw(body).pad();
  Got s2 = Walk(shortDesc.b);
  EXPECT_EQ(s2.err.text(), "DisplayAccuracy: Unpack: to bew bytes");
}

TEST(PageParser, KnownHeaderIsSkippedAndParserStaysUsable) {
  PageParser p;
  const std::string good = Page().header(0, 0, 0).shortStep(1).pair(1, 1).endPairs().pad().b;
  p.SetPageData(good);
  RecordHdr h;
  ASSERT_FALSE(p.GetHeader(h));
  // The header was read already, and setting the same page again must still give its one value
  // exactly once.
  Got a = Walk(p, good);
  EXPECT_EQ(a.values.size(), 1u);
  Got bad = Walk(p, Page().u8(1).pad().b);
  EXPECT_EQ(bad.err.text(), "unexpected start of data");
  // The error belongs to the page before and must not stick to the parser.
  Got again = Walk(p, good);
  EXPECT_FALSE(again.err);
  EXPECT_EQ(again.values.size(), 1u);
}

TEST(PageParser, GarbageNeverCrashes) {
  // A fixed seed gives the same pages on every run, so a crash can be repeated.
  std::mt19937 rng(7);
  for (int i = 0; i < 3000; ++i) {
    // A valid tag and version get the parser past the header and into the random blocks.
    std::string page = Page().header(rng(), rng(), rng()).b;
    const std::size_t n = rng() % 4096;
    for (std::size_t k = 0; k < n; ++k) page.push_back(char(rng()));
    PageParser p;
    Got g = Walk(p, page);
    (void)g;
  }
}

TEST(RecordHdr, Text) {
  // The text shows local time, so the zone has to be fixed before String runs.
  setenv("TZ", "UTC", 1);
  RecordHdr h;
  h.StartPage = 3;
  h.FirstPage = true;
  h.OverflowCnt = 1;
  // 3661 s after the epoch is 01:01:01 on its first day.
  h.StartTime = FromNs(Sec(3600 + 61));
  h.trigger.v = 1;
  EXPECT_EQ(h.String(), "Page: 3 (first: true), OvflCnt: 1, StartTime: 01.01.24 01:01:01,Trigger: Button");
}
