/*
 * Feeds hand-built data pages to the page decoders of several device models and checks what
 * arrives in the global lists: sample buffers, FIFO records, SE pages, radio modules and channel
 * descriptions. A test puts a model into the list and makes it active, builds a page from byte
 * records, reads it, then collects the samples by channel. The decoder has to fit the active
 * model, and the lists are shared, so the fixture empties them before each test. The last test
 * checks the radio module classes directly, without pages.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "sillek/buffers/uBuffers.h"
#include "sillek/model/uZUVChannelModels.h"
#include "sillek/pages/uFifoSE.h"
#include "sillek/pages/uPageChannelList.h"

using namespace sillek;

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::int64_t kStart = 10'000'000;  // page time in 1/1024 s

// Comparison is exact, floats included, so expected values must be ones the decoder reproduces bit
// for bit.
struct Sample {
  std::int64_t t;
  float v;
  bool operator==(const Sample&) const = default;
};
// GoogleTest uses this operator to print samples when a comparison fails.
std::ostream& operator<<(std::ostream& o, const Sample& s) { return o << "(" << s.t << ", " << s.v << ")"; }

// The header takes 8 bytes: flags first, the start time low byte first in bytes 2 to 5, records
// from byte 8 on. kStart is 0x989680, stored as 80 96 98 00. The rest of the page stays 0xFF,
// which adds no samples.
Bytes Page(const Bytes& records, std::uint8_t flags = 0) {
  Bytes b(kPageSize, 0xFF);
  b[0] = flags;
  b[1] = 0;
  for (int i = 0; i < 4; ++i) b[2 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(kStart >> (8 * i));
  b[6] = b[7] = 0;
  // What does not fit is cut off at the page's end.
  std::copy_n(records.begin(), std::min<std::size_t>(records.size(), kPageSize - 8), b.begin() + 8);
  return b;
}

// A value record is the channel byte and the upper three bytes of the float; the lowest mantissa
// byte is lost. 1.0f is 0x3F800000 and becomes ch, 00, 80, 3F. Test values need a zero low byte to
// come back unchanged.
Bytes Value(std::uint8_t ch, float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  return {ch, static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
}
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// TearDown drops buffers and models; the FIFO and SE lists keep their content until the next
// SetUp.
class ChannelPages : public ::testing::Test {
 protected:
  void SetUp() override {
    ZUVList().Clear();
    ReadBufferList().ClearAll();
    FifoDataList().Clear();
    SEPageList().Clear();
  }
  void TearDown() override {
    ReadBufferList().ClearAll();
    ZUVList().Clear();
  }
  // The global list owns the model, so the returned pointer is good until ZUVList is cleared. Call
  // this before Read, as the decoder works on the active model.
  template <class M>
  M* Use() {
    auto* z = static_cast<M*>(ZUVList().Add(std::make_unique<M>()));
    ReadBufferList().SetActiveZUV(z);
    return z;
  }
  // Binding and decoding happen in one call, while a temporary page passed in is still alive. A
  // size below the vector's length moves the page end forward without changing the bytes.
  void Read(TPage& p, const Bytes& page, int size = kPageSize) {
    p.New(0, page.data(), static_cast<std::uint16_t>(size));
    p.ReadData();
  }
  // Ends the read and switches the list to saving, so call it after the last page. The tests clear
  // the buffers before they read further pages.
  std::map<std::uint32_t, std::vector<Sample>> Values() {
    std::map<std::uint32_t, std::vector<Sample>> out;
    auto& l = ReadBufferList();
    l.EndRead();
    l.BeginSave();
    for (int i = 0; i < l.Count(); ++i) {
      auto* b = l.GetItem(i);
      float v;
      // A negative save time means the buffer has no more samples. Fetching a value moves on to
      // the next one, without which this loop would not end.
      while (b->GetSaveTime() >= 0) {
        const std::int64_t t = b->GetSaveTime();
        EXPECT_TRUE(b->GetSaveSingleValue(t, v));
        out[b->Channel()].push_back({t, v});
      }
    }
    l.EndSave();
    return out;
  }
};

// Buffer times count thousandths of the page's time unit, hence the factor 1000 here and in the
// expected steps.
constexpr std::int64_t T0 = kStart * 1000;

TEST_F(ChannelPages, StepsAndValuesPerDecoder) {
  struct Case {
    const char* name;
    Bytes records;
    bool unsignedSteps;
    std::vector<Sample> expect;  // on channel 5
  };
  // A short step has 13 bits: 0x9000 leaves 0x1000, which is -4096 signed and +4096 unsigned. A
  // long step has 29 signed bits, the high word first but the low word low byte first: A0 01 02 03
  // is 0x00010302 = 66306. An unknown record ends the page just as the end mark does, so the 9.0
  // behind it is missing.
  const std::vector<Case> cases = {
      {"value", Value(5, 1.0f), false, {{T0, 1.0f}}},
      {"short step back", Bytes{0x90, 0x00} + Value(5, 2.0f), false, {{T0 - 4096 * 1000, 2.0f}}},
      {"short step forward", Bytes{0x90, 0x00} + Value(5, 2.0f), true, {{T0 + 4096 * 1000, 2.0f}}},
      {"long step", Bytes{0xA0, 0x01, 0x02, 0x03} + Value(5, 3.0f), false, {{T0 + 66'306'000, 3.0f}}},
      {"long step beyond 32 bits", Bytes{0xAF, 0xFF, 0xFF, 0xFF} + Value(5, 4.0f), false,
       {{T0 + 268'435'455'000, 4.0f}}},
      {"negative long step", Bytes{0xBF, 0xFF, 0xFF, 0xFF} + Value(5, 4.0f), false, {{T0 - 1000, 4.0f}}},
      {"end of data", Value(5, 1.0f) + Bytes{0xE0} + Value(5, 9.0f), false, {{T0, 1.0f}}},
      {"no own record", Value(5, 1.0f) + Bytes{0xC0, 0, 0, 0} + Value(5, 9.0f), false, {{T0, 1.0f}}},
  };
  for (const Case& c : cases) {
    // GoogleTest runs SetUp once for the whole test, so it is called again here; otherwise buffers
    // of the previous case would show up in this one.
    SetUp();
    std::unique_ptr<TPage> p;
    if (c.unsignedSteps) {
      Use<TZUV58>();
      p = std::make_unique<TPageZUV58>();
    } else {
      Use<TZUV6x0W>();
      p = std::make_unique<TPageZUV6x0W>();
    }
    Read(*p, Page(c.records));
    auto v = Values();
    // Indexing a missing channel inserts an empty list, so a decoder that stored nothing fails the
    // comparison instead of crashing.
    EXPECT_EQ(v[5], c.expect) << c.name;
  }
}

TEST_F(ChannelPages, RecordCutAtThePageEndAndOtherModel) {
  Use<TZUV71>();
  TPageZUV71 p;
  Bytes page = Page({});
  // A value record whose last byte lies beyond the bound page.
  const int size = kPageSize - 1;
  std::copy_n(Value(3, 1.0f).begin(), 3, page.begin() + size - 3);
  page[8] = 0xBF;  // a long step of -1 in front keeps the stream going
  page[9] = page[10] = page[11] = 0xFF;
  // Short steps of 0 fill the space up to the cut record, so the decoder really gets there and
  // does not stop on filler bytes.
  for (int at = 12; at < size - 3; at += 2) {
    page[static_cast<std::size_t>(at)] = 0x80;
    page[static_cast<std::size_t>(at) + 1] = 0;
  }
  Read(p, page, size);
  // Not even an empty buffer may be left behind by the incomplete record.
  EXPECT_EQ(ReadBufferList().Count(), 0);

  ZUVList().Clear();
  Use<TZUV58>();
  TPageZUV71 wrong;
  EXPECT_THROW(Read(wrong, Page(Value(1, 1.0f))), std::bad_cast);
  // Nor does a decoder that read pages of a model of its class before
  // (the new model may lie where the old one lay).
  EXPECT_THROW(Read(p, Page(Value(1, 1.0f))), std::bad_cast);
}

TEST_F(ChannelPages, ExtendedHeaderLimitsAndPlugInSensors) {
  auto* z = Use<TZUV610WxD>();
  z->ID_VER = Ver(2, 30);
  // Channels 0 and 1 exist, so the sensor and the first limit find their targets, while the limit
  // for channel 7 has none.
  for (int i = 0; i < 2; ++i) z->Channels.Add(std::make_unique<chlist::TZuvChannel>(chlist::TUnit::ZUV6x0W));
  // 0x1B is 011 011 in binary: 3 in the lowest bits and 3 again from bit 3 up.
  Bytes limit{1, 0x1B};  // rec 3, alarm 3
  float l1 = 20.5f, l2 = -4.25f;
  Bytes f(8);
  std::memcpy(f.data(), &l1, 4);
  std::memcpy(f.data() + 4, &l2, 4);
  limit = limit + f + Bytes{7, 0x09, 0, 0, 0, 0, 0, 0, 0, 0};  // channel 7: skipped
  // Channel 0, serial number 0x04D2 = 1234, then six bytes each for name and unit. Spaces and
  // unprintable bytes around T1 have to go, and the single byte 0xB0 has to become the two-byte
  // UTF-8 degree sign.
  Bytes sensor{0, 0, 0xD2, 0x04, 0, 0, ' ', 'T', '1', 0x01, 0xFF, ' ', 0xB0, 'C', ' ', ' ', ' ', ' '};
  // Each block starts with its type and its length in 16-bit words: 20 bytes of limits are 10
  // words, the sensor's 18 bytes are 9. The block of type 9 stands for an unknown one that must be
  // stepped over by its length.
  Bytes area = Bytes{1, 0, static_cast<std::uint8_t>(limit.size() / 2), 0} + limit + Bytes{3, 0, 9, 0} + sensor +
               Bytes{9, 0, 1, 0, 0xAA, 0xAA};
  Bytes head = Bytes{0xE0, 0x00, static_cast<std::uint8_t>(area.size() / 2), 0} + area;
  TPageZUV6x0W p;
  // Flag 0x10 announces the extended header. The value record behind it shows that decoding
  // resumes right after the area.
  Read(p, Page(head + Value(1, 7.0f), 0x10));
  const auto& lim = *z->Channels.GetItem(1)->Limit;
  EXPECT_TRUE(lim.bReaderRead);
  EXPECT_EQ(lim.rec_condition, 3);
  EXPECT_EQ(lim.alarm_condition, 3);
  EXPECT_EQ(lim.limit_L1, 20.5);
  EXPECT_EQ(lim.limit_L2, -4.25);
  auto* c0 = z->Channels.GetItem(0);
  EXPECT_EQ(c0->Info.sName, "T1");
  EXPECT_EQ(c0->Info.sUnit, "\xC2\xB0" "C");
  EXPECT_EQ(c0->VamoChannelSN, 1234u);
  EXPECT_EQ(z->GetChName(0), "T1 Vamo1234");
  EXPECT_EQ(Values()[1], (std::vector<Sample>{{T0, 7.0f}}));

  // A wrong marker or an area longer than the page gives nothing.
  ReadBufferList().ClearAll();
  ReadBufferList().SetActiveZUV(z);
  Read(p, Page(Bytes{0xE1, 0x00, 0, 0} + Value(1, 7.0f), 0x10));
  // 0x7FFF words are 65534 bytes, far beyond the page. The value record behind the bad header must
  // not be decoded either.
  Read(p, Page(Bytes{0xE0, 0x00, 0xFF, 0x7F} + Value(1, 7.0f), 0x10));
  EXPECT_EQ(ReadBufferList().Count(), 0);
}

TEST_F(ChannelPages, ZUV630WDPlugInEntries) {
  auto* z = Use<TZUV630WD>();
  for (int i = 0; i < 3; ++i) z->Channels.Add(std::make_unique<chlist::TZuvChannel>(chlist::TUnit::ZUV630WD));
  // Byte 1 is the channel, and 0x9C40 is the serial number; name and unit follow with six bytes
  // each, padded with spaces.
  Bytes e1{0x03, 2, 0x40, 0x9C, 'P', 'r', 'e', 's', ' ', ' ', 'm', 'b', 'a', 'r', ' ', ' '};  // sn 40000
  Bytes none(16, 0);
  // The ten entries take 160 bytes even when nine are empty, so the value record starts at byte
  // 168.
  Bytes entries = e1;
  for (int i = 1; i < 10; ++i) entries = entries + none;
  TPageZUV630WD p;
  Read(p, Page(entries + Value(2, 5.0f), 0x20));  // a start page: ten entries
  EXPECT_EQ(z->Channels.GetItem(2)->Info.sName, "Pres");
  EXPECT_EQ(z->Channels.GetItem(2)->Info.sUnit, "mbar");
  EXPECT_EQ(z->Channels.GetItem(2)->Info.chID, 14465);
  EXPECT_EQ(Values()[2], (std::vector<Sample>{{T0, 5.0f}}));
}

TEST_F(ChannelPages, FifoAndAlarmRecords) {
  auto* z = Use<TZUV620C>();
  z->SN = 620;
  // tag, state, record time, channel byte h, packed value
  auto rec = [](std::uint8_t state, std::uint8_t h, float v) {
    Bytes b{0xC0, state, 0x10, 0x00, 0x00, 0x00, h};
    const Bytes val = Value(0, v);
    return b + Bytes(val.begin() + 1, val.end());
  };
  TPageZUV620c p;
  p.BeginRead();
  // Both records carry channel byte 70 and end up in one FIFO channel, 24. In the buffers the
  // first fills 24 with its value and 25 with its state, the second 26 and 27.
  Read(p, Page(Value(9, 1.0f) + rec(0x00, 70, 2.5f) + rec(0x01, 70, 3.5f)));
  auto v = Values();
  EXPECT_EQ(v.count(9), 0u);  // value records are dropped here
  EXPECT_EQ(v[24], (std::vector<Sample>{{T0, 2.5f}}));
  EXPECT_EQ(v[25], (std::vector<Sample>{{T0, 0.0f}}));
  EXPECT_EQ(v[26], (std::vector<Sample>{{T0, 3.5f}}));
  EXPECT_EQ(v[27], (std::vector<Sample>{{T0, 1.0f}}));
  ASSERT_EQ(FifoDataList().Count(), 1);
  const TFifoChannel* fc = FifoDataList().getItem(0);
  EXPECT_EQ(fc->channel, 24);
  EXPECT_EQ(fc->SN, 620u);
  EXPECT_EQ(fc->channelID, 0x3FFF);
  // No sensor description was read for this channel, so name and unit are its number with a
  // question mark.
  EXPECT_EQ(fc->sName, "24?");
  EXPECT_EQ(fc->sUnit, "24?");
  ASSERT_EQ(fc->Count(), 2);
  EXPECT_EQ(fc->getItem(1)->time, 16u);
  EXPECT_EQ(fc->getItem(1)->state, 1);
  EXPECT_EQ(fc->getItem(1)->value, 3.5f);
  // A new recording starts with an empty FIFO list.
  p.BeginRead();
  EXPECT_EQ(FifoDataList().Count(), 0);

  ZUVList().Clear();
  ReadBufferList().ClearAll();
  Use<TZUV58>();
  TPageZUV58 a;
  Read(a, Page(rec(0x00, 70, 2.5f)));
  // With this model the same record becomes a plain sample on channel 280, four times the channel
  // byte.
  EXPECT_EQ(Values()[280], (std::vector<Sample>{{T0, 2.5f}}));
}

TEST_F(ChannelPages, RadioModuleRecords) {
  auto* z = Use<TZUV590C>();
  // n = 2 values, module 1 at position 2, sn 0x1234, counter 5, cfg 0x07
  const Bytes rec{0xC0, 0, 0x02, 0x21, 0x34, 0x12, 5, 0, 0, 0x07, 0xE8, 0x03, 0x10, 0x00};
  TPageZUV590c p;
  // The record comes twice: the module must be listed once, while its channels get two samples
  // with the same time.
  Read(p, Page(rec + rec));
  ASSERT_EQ(z->FRFSModulList.Count(), 1);
  const TRFSModul& m = *z->FRFSModulList.GetItem(0);
  EXPECT_EQ(m.sn, 0x1234);
  EXPECT_EQ(m.position, 2);
  EXPECT_EQ(m.modul_no, 1);
  auto& l = ReadBufferList();
  // Just the two values sent get buffers, plus the counter, although configuration 0x07 describes
  // more channels.
  ASSERT_EQ(l.Count(), 3);  // P1, T and the counter
  EXPECT_EQ(l.GetItem(0)->Channel(), 64u);
  EXPECT_EQ(l.GetItem(0)->channel_sn, 0x1234u);  // the first buffer of the list too
  EXPECT_EQ(l.GetItem(0)->channel_id, 5);
  EXPECT_EQ(l.GetItem(2)->Channel(), 64u + 5);
  EXPECT_EQ(l.GetItem(2)->channel_id, 20);
  auto v = Values();
  // The raw words count tenths: 0x03E8 is 1000, so 100.0, and 0x0010 is 16, so 1.6.
  EXPECT_EQ(v[64], (std::vector<Sample>{{T0, 100.0f}, {T0, 100.0f}}));
  EXPECT_EQ(v[65], (std::vector<Sample>{{T0, 1.6f}, {T0, 1.6f}}));
  EXPECT_EQ(v[69], (std::vector<Sample>{{T0, 5.0f}, {T0, 5.0f}}));
  EXPECT_EQ(z->GetChName(64), "P1");
  EXPECT_EQ(z->GetModulName(64), "SM-4660");

  // A record longer than the rest of the page is not taken.
  ReadBufferList().ClearAll();
  ReadBufferList().SetActiveZUV(z);
  Bytes page = Page({});
  // 15 values of two bytes and the 10 bytes in front make 40, but the record starts 20 bytes
  // before the page end. Zero steps lead the decoder there.
  const Bytes cut{0xC0, 0, 0x0F, 0x21, 0x34, 0x12, 5, 0, 0, 0x07};
  std::copy(cut.begin(), cut.end(), page.end() - 20);
  for (std::size_t at = 8; at + 20 < page.size(); at += 2) {
    page[at] = 0x80;
    page[at + 1] = 0;
  }
  Read(p, page);
  EXPECT_EQ(ReadBufferList().Count(), 0);
}

TEST_F(ChannelPages, SEPages) {
  Use<TZUV71>();
  TPageZUV71 p;
  // Job and index take four bytes each, low byte first, with order and page between them; 1024
  // data bytes follow the 12 bytes.
  Bytes se{0xC0, 0, 1, 0, 0, 0, 2, 3, 4, 0, 0, 0};
  Bytes data(1024);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
  p.BeginRead();
  Read(p, Page(se + data + Value(1, 1.0f)));
  ASSERT_EQ(SEPageList().Count(), 1);
  const TSEPage* s = SEPageList().GetItem(0);
  EXPECT_EQ(s->job, 1u);
  EXPECT_EQ(s->order, 2);
  EXPECT_EQ(s->page, 3);
  EXPECT_EQ(s->index, 4u);
  EXPECT_EQ(s->Data, data);
  EXPECT_EQ(ReadBufferList().Count(), 0);  // nothing after it is decoded

  // Further in, the data no longer fit: the page joins the list empty.
  Read(p, Page(Value(1, 1.0f) + Value(1, 2.0f) + Value(1, 3.0f) + Value(1, 4.0f) + se + data));
  ASSERT_EQ(SEPageList().Count(), 2);
  EXPECT_TRUE(SEPageList().GetItem(1)->Data.empty());
  p.BeginRead();
  EXPECT_EQ(SEPageList().Count(), 0);
}

TEST(RadioModules, ChannelsFromConfiguration) {
  TRFSModul a(0, 1, 0x07, 0, 0, 5, 0);
  a.Initialize();
  std::vector<int> kinds;
  for (int i = 0; i < a.getChannels(); ++i) kinds.push_back(a.Channel(i)->ID);
  // Five measured channels, then the counter as kind 20.
  EXPECT_EQ(kinds, (std::vector<int>{5, 4, 1, 2, 3, 20}));
  EXPECT_EQ(a.getRFSChannels(), 5);
  EXPECT_EQ(a.Channel(5)->rfsID, 256);

  TRFSModul b(0, 1, 0x39, 0, 0, 1, 0);
  b.Initialize();
  EXPECT_EQ(b.Channel(0)->ID, 0);
  // Kind 0 has no name of its own, so its number serves as the name.
  EXPECT_EQ(b.getChannelName(0), "0");
  EXPECT_EQ(b.getChannelUnit(0), "");
  EXPECT_FLOAT_EQ(b.calcChValue(0, 10), 1.0f);

  TRFSModul t(0, 1, 0xF0, 0, 0, 3, 0x80);
  t.Initialize();
  std::vector<int> ids;
  // Goes from the position in the record to the channel index, the way incoming values are
  // assigned.
  for (int pos = 0; pos < 3; ++pos) ids.push_back(t.Channel(t.getChannelIndex(pos))->rfsID);
  EXPECT_EQ(ids, (std::vector<int>{14, 15, 18}));
  EXPECT_EQ(t.tm_channels, 3);

  TRFSModul k(0, 1, 0, 0, 0, 0, 0);
  // Kind 10 is a signed 14-bit word in quarters: 0x2001 is 8193 - 16384 = -8191, so -2047.75.
  // 0x1001 has the sign bit clear and is 4097 / 4.
  EXPECT_FLOAT_EQ(TRFSModul::KindValue(10, 0x2001), -2047.75f);
  EXPECT_FLOAT_EQ(TRFSModul::KindValue(10, 0x1001), 1024.25f);
  EXPECT_EQ(k.getRateSec(), 1);
  EXPECT_EQ(k.getBatStr(), "SL-550 (800 mAh)");
  EXPECT_EQ(k.getBatCAP(), 800);

  a.setRFSChannelValue(1, 215);
  float y = 0;
  std::string text;
  EXPECT_TRUE(a.getValidValue(1, y, text));
  EXPECT_FLOAT_EQ(y, 21.5f);
  EXPECT_EQ(text, "21.5");
  // Fetching a value uses it up, so a second call finds nothing until a new one is set.
  EXPECT_FALSE(a.getValidValue(1, y, text));
  EXPECT_FALSE(a.getValidValue(40, y, text));
  a.setRFSChannelValue(40, 1);  // outside: ignored

  TRFSModulList list;
  // Serial number and position run in different orders, so the first item tells the two sort
  // orders apart: Initialize(1) sorts by serial number, Initialize(0) by position.
  for (auto [sn, pos] : {std::pair<int, int>{30, 1}, {10, 3}, {20, 2}})
    list.Add(std::make_unique<TRFSModul>(0, sn, 0, pos, 0, 0, 0));
  list.Initialize(1);
  EXPECT_EQ(list.GetItem(0)->sn, 10);
  list.Initialize(0);
  EXPECT_EQ(list.GetItem(0)->sn, 30);
  EXPECT_EQ(list.findModulSN(20), 1);
  EXPECT_EQ(list.getModulName(5), "");
}

}  // namespace
