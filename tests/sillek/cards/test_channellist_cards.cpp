// Cards of the channel-list loggers, from the container to the saved files:
// each card is scanned, decoded by the card-data worker and saved; the
// .zuvrec files are read back with the project's reader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "core/ubFileUtils.h"
#include "core/ubZuvZip.h"
#include "platform/FileVersion.h"
#include "sillek/card/uExtCard.h"
#include "sillek/model/uZUVChannelModels.h"
#include "sillek/pages/uFifoSE.h"
#include "sillek/threads/uCardThreads.h"
#include "tests/sillek/card/CardFixture.h"
#include "tests/sillek/writers/WriterFixture.h"

using namespace sillek;
using namespace sillek::test;
using cardfixture::Bytes;
using cardfixture::Cluster;

namespace {

// Card times count 1'024'000 ticks to the second.
constexpr std::int64_t kSec = 1'024'000;
const std::int64_t kT0 = std::int64_t{86400} * 9000 * kSec;  // a whole second

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// A value record is the channel number and the upper three bytes of the float, low byte first; the
// lowest mantissa byte is lost. 10.0f is 0x41200000 and becomes ch, 00, 20, 41. Test values need a
// zero low byte to come back exactly.
Bytes Value(std::uint8_t ch, float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  return {ch, static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
}
// One second forward as a long step (1024 units).
const Bytes kSecond{0xA0, 0x00, 0x00, 0x04};

struct Point {
  std::int64_t ns;
  float v;
  bool operator==(const Point&) const = default;
};
// Lets gtest print the points of a series that does not match, instead of raw bytes.
std::ostream& operator<<(std::ostream& o, const Point& p) { return o << "(" << p.ns << ", " << p.v << ")"; }
using Series = std::map<std::string, std::vector<Point>>;

// Divides before multiplying: kT0 times 1e9 would overflow 64 bits, while its 777'600'000 seconds
// times 1e9 fit. Fractions of a second are dropped, so pass whole seconds.
std::int64_t Ns(std::int64_t ticks) { return ticks / kSec * 1'000'000'000; }

class ChannelListCards : public WriterTest {
 protected:
  void SetUp() override {
    WriterTest::SetUp();
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // These lists are reached through global functions and outlive a test, so leftovers of an
    // earlier card would be saved with the next one.
    ZUVList().Clear();
    ReadBufferList().ClearAll();
    SaveBufferList().ClearAll();
  }
  void TearDown() override {
    // Emptied first because it was given the buffers of ReadBufferList.
    save.ClearAll();
    ReadBufferList().ClearAll();
    ZUVList().Clear();
    ::unsetenv("TZ");
    ::tzset();
    WriterTest::TearDown();
  }

  // Scans and decodes the card; true when the worker reports done.
  bool Decode(const std::vector<Cluster>& clusters) {
    cardfixture::WriteContainer(Path("zuv.dat"), clusters);
    card_.Clear();
    card_.Add(Path("zuv.dat"));
    list_.Clear();
    if (!ScanCard(card_, list_)) return false;
    // Selection decides which recordings the list's Start and Next visit, so each one found is
    // marked.
    for (int i = 0; i < list_.Count(); ++i) list_.GetItem(i)->Selected = true;
    int last = -1;
    // Each message overwrites the kind, so after WaitFor it is that of the last message, or -1 if
    // none came.
    TReadCardDataThread t(card_, list_, [&](int, int kind, std::int64_t) { last = kind; });
    t.Start();
    t.WaitFor();
    return last == cmkDone;
  }

  // Saves every decoded buffer into one file of that class.
  void SaveDecoded(TSaveThreadClass cls, const std::string& name) {
    auto& r = ReadBufferList();
    // Buffers are added to what save already holds; a test that saves a second card must clear
    // save first.
    for (int i = 0; i < r.Count(); ++i) save.Add(r.GetItem(i));
    save.Utc = r.Utc;
    SplitFileName(save.FileNameEx, Path(name));
    Save(cls);
    // A failed ASSERT leaves this helper but not the calling test, which goes on.
    ASSERT_EQ(LastKind(), smkDone);
  }

  Series ReadRec(const std::string& name, std::map<std::string, std::string>* model = nullptr) {
    Series out;
    zuv::TZuvZipReadFile f;
    EXPECT_TRUE(f.OpenFile(Path(name)));
    f.ReadChannels();
    EXPECT_TRUE(f.BeginReadout());
    for (std::size_t i = 0; i < f.ChannelCount(); ++i) {
      zuv::TZuvZipChannel* c = f.Channel(i);
      if (model) (*model)[c->GetName()] = c->GetZuvModel() + "/" + c->GetZuvSN();
      std::int64_t t;
      float v;
      bool nb;
      // Creates the entry even for a channel without values, so the size of the result counts the
      // distinct channel names.
      auto& s = out[c->GetName()];
      while (c->GetNextValue(t, v, nb)) s.push_back({t, v});
    }
    return out;
  }

  Cluster Base(std::uint16_t cls, std::uint16_t ver, std::uint16_t pc, std::uint32_t sn) {
    Cluster c;
    c.cls = cls;
    c.ver = ver;
    c.verPc = pc;
    c.sn = sn;
    c.start = true;
    c.ticks = kT0;
    return c;
  }
  // Page `page` of a recording, one second after the one before.
  Cluster Next(Cluster c, std::uint16_t page, const Bytes& payload) {
    c.page = page;
    c.start = page == 0;
    // Pages start ten seconds apart, page 2 at kT0 + 20 s, which leaves room for a one-second step
    // within a page. The start mark set by Base is replaced: page 0 alone carries it.
    c.ticks = kT0 + page * 10 * kSec;
    c.payload = payload;
    return c;
  }

  TExtCard card_;
  TRecInfoList list_;
};

TEST_F(ChannelListCards, EachFamilyDecodesIntoRecordFiles) {
  struct Family {
    const char* name;
    std::uint16_t cls, ver, pc;
    std::uint8_t flags;  // of the pages
    Bytes head;          // in front of the records of every page
    const char* model;
  };
  // The first page of a ZUV630WD carries ten of these 16-byte entries, 160 bytes in front of its
  // records; later pages carry one.
  Bytes vamo(16, 0);  // the ZUV630WD's plug-in entries, all unused
  Bytes vamoStart;
  for (int i = 0; i < 10; ++i) vamoStart = vamoStart + vamo;
  const std::vector<Family> families = {
      {"ZUV610WxD", 0x6617, Ver(1, 50), Ver(1, 50), 0, {}, "ZUV610WD"},
      {"ZUV630WxD", 0x6621, 0x0230, 0x0200, 0x10, Bytes{0xE0, 0, 0, 0}, "ZUV630WxD"},
      {"ZUV630WD", 0x6621, 0x0108, 0x0105, 0, {}, "ZUV630WD"},
      {"ZUV71", 0x6626, 0x0120, 0x0110, 0, {}, "ZUV71"},
      {"ZUV58", 0x6616, 0x0105, 0x0100, 0, {}, "ZUV58"},
      {"ZUV590C", 0x6615, 0x0310, 0x0300, 0, {}, "ZUV590WD"},
  };
  for (const Family& f : families) {
    SCOPED_TRACE(f.name);
    // Each family needs empty lists and files of its own, so the fixture is set up and torn down
    // in every pass, in addition to the calls gtest makes around the test.
    SetUp();
    Cluster base = Base(f.cls, f.ver, f.pc, 5000);
    base.flagBits = f.flags;
    std::vector<Cluster> pages;
    for (std::uint16_t p = 0; p < 3; ++p) {
      Bytes head = f.head;
      // ZUV630WxD and ZUV630WD share class 0x6621; the PC version below 0x200 tells the latter
      // apart.
      if (f.cls == 0x6621 && f.pc < 0x200) head = p == 0 ? vamoStart : vamo;
      const float v = static_cast<float>(p);
      // Channel 0 gets a value before and after the one-second step, channel 1 one before it. Page
      // 1 thus gives 11 and 21 at 10 s and 31 at 11 s.
      pages.push_back(Next(base, p, head + Value(0, 10 + v) + Value(1, 20 + v) + kSecond + Value(0, 30 + v)));
    }
    ASSERT_TRUE(Decode(pages));
    SaveDecoded(TSaveThreadClass::ZuvRec, std::string(f.name) + ".zuvrec");
    std::map<std::string, std::string> models;
    Series s = ReadRec(std::string(f.name) + ".zuvrec", &models);
    ASSERT_EQ(s.size(), 2u);
    // Channel 0 is "0?" with the names of the empty lists; 1 is "1?" or "0? min".
    std::vector<Point> ch0, ch1;
    for (int p = 0; p < 3; ++p) {
      const std::int64_t t = Ns(kT0 + p * 10 * kSec);
      ch0.push_back({t, 10.0f + p});
      ch0.push_back({t + 1'000'000'000, 30.0f + p});
      ch1.push_back({t, 20.0f + p});
    }
    ASSERT_TRUE(s.count("0?"));
    EXPECT_EQ(s["0?"], ch0);
    const std::string second = s.count("1?") ? "1?" : "0? min";
    EXPECT_EQ(s[second], ch1);
    EXPECT_EQ(models["0?"], std::string(f.model) + "/5000");
    TearDown();
  }
}

TEST_F(ChannelListCards, ZUV620CFifoBlocksAndZUV590CRadioIdentities) {
  Cluster base = Base(0x6619, 0x0110, 0x0105, 620);
  // Builds a FIFO block: marker, state, time, h, then the float without the channel byte that
  // Value puts in front. Two bytes of the time are written, so t must stay below 65536; 300
  // becomes 2C 01.
  auto fifo = [](std::uint8_t state, std::uint8_t h, float v, std::uint32_t t) {
    Bytes b{0xC0, state, static_cast<std::uint8_t>(t), static_cast<std::uint8_t>(t >> 8), 0, 0, h};
    const Bytes val = Value(0, v);
    return b + Bytes(val.begin() + 1, val.end());
  };
  ASSERT_TRUE(Decode({Next(base, 0, fifo(0, 2, 1.5f, 100) + kSecond + fifo(3, 2, 2.5f, 200))}));
  SaveDecoded(TSaveThreadClass::ZUV620c, "fifo.zuv");
  auto j = ReadZuv(Path("fifo.zuv"));
  EXPECT_EQ(j["types"], nlohmann::json({0, 20, 1, 2, 3, 13, 5, 25, 15, 6, 7, 26, 8, 28}));
  EXPECT_EQ(j["b6"], nlohmann::json({"8?", "9?", "10?", "11?"}));
  EXPECT_EQ(j["b7"], nlohmann::json({"8?", "", "10?", ""}));
  EXPECT_EQ(j["b26"], nlohmann::json({2, {{620, 8, 0x3FFF, "8?", "8?"}}}));
  // Each row is time, channel, state and value. The channel is four times h: 2 gives 8 here, and 1
  // gives 4 for the second card.
  EXPECT_EQ(j["b28"], nlohmann::json({{100, 8, 0, 1.5}, {200, 8, 3, 2.5}}));

  // A second card: its file carries its own FIFO entries only.
  save.ClearAll();
  // Decode clears just the card and the recording list, so the buffers and models of the card
  // before must be dropped here.
  ReadBufferList().ClearAll();
  ZUVList().Clear();
  ASSERT_TRUE(Decode({Next(base, 0, fifo(0, 1, 4.5f, 300))}));
  SaveDecoded(TSaveThreadClass::ZUV620c, "fifo2.zuv");
  j = ReadZuv(Path("fifo2.zuv"));
  EXPECT_EQ(j["b28"], nlohmann::json({{300, 4, 0, 4.5}}));

  save.ClearAll();
  ReadBufferList().ClearAll();
  ZUVList().Clear();
  Cluster radio = Base(0x6615, 0x0310, 0x0300, 590);
  const Bytes rec{0xC0, 0, 0x01, 0x00, 0xD2, 0x04, 1, 0, 0, 0x02, 0xD7, 0x00};  // sn 1234, T = 21.5
  ASSERT_TRUE(Decode({Next(radio, 0, rec)}));
  {
    // The names file sits beside the test program and gives logger SM-1234 its name. The inner
    // block closes the stream, so the text is on disk before saving starts.
    std::ofstream names(zuv::ChangeFileExtension(zuv::OwnProgramFile(), ".txt"));
    names << "[loggers]\nSM-1234=Cellar\n";
  }
  SaveDecoded(TSaveThreadClass::ZUV590c, "radio.zuv");
  // Removed at once so that later tests do not pick up the name.
  std::remove(zuv::ChangeFileExtension(zuv::OwnProgramFile(), ".txt").c_str());
  j = ReadZuv(Path("radio.zuv"));
  // The same blocks as for the ZUV620c, without the final 28 that held the FIFO entries.
  EXPECT_EQ(j["types"], nlohmann::json({0, 20, 1, 2, 3, 13, 5, 25, 15, 6, 7, 26, 8}));
  EXPECT_EQ(j["b3"], nlohmann::json({"Cellar [SM-1234]", "Cellar [SM-1234]"}));
  EXPECT_EQ(j["b6"], nlohmann::json({"T", "cap"}));
  EXPECT_EQ(j["b26"], nlohmann::json({3, {{1234, 0x6615, 0x0310, 4}, {1234, 0x6615, 0x0310, 20}}}));
  ASSERT_EQ(j["rows"].size(), 1u);
  EXPECT_EQ(j["rows"][0][1], Bits(21.5f));
  EXPECT_EQ(j["rows"][0][2], Bits(1.0f));
}

TEST_F(ChannelListCards, ZUV71SEPagesGoToTheSideFile) {
  Cluster base = Base(0x6626, 0x0120, 0x0110, 71);
  Bytes se{0xC0, 0, 7, 0, 0, 0, 1, 2, 3, 0, 0, 0};
  Bytes data(1024);
  // Multiples of 7 modulo 256 differ from byte to byte, so a shifted or swapped byte shows up in
  // the comparison.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  ASSERT_TRUE(Decode({Next(base, 0, Value(0, 1.0f) + se + data)}));
  SaveDecoded(TSaveThreadClass::ZUV71, "se.zuv");
  auto j = ReadZuv(Path("se.zuv"));
  EXPECT_EQ(j["types"], nlohmann::json({0, 20, 1, 2, 3, 13, 5, 25, 15, 6, 7, 26, 8}));
  // Opened as binary to keep the carriage return: getline strips just the newline, so the line
  // expected below ends in \r.
  std::ifstream csv(Path("se.csv"), std::ios::binary);
  ASSERT_TRUE(csv.good());
  std::string head, line;
  std::getline(csv, head);
  std::getline(csv, line);
  EXPECT_EQ(head.rfind(";job;order;index;page;size;+0;+1;", 0), 0u);
  // The head bytes 1, 2, 3 are order, page and index, but the columns put index before page, hence
  // 1;3;2. The 7 is the job and 1024 the size of the data.
  std::string expect = "0;7;1;3;2;1024";
  for (std::size_t i = 0; i < 1024; ++i) expect += ";" + std::to_string(data[i]);
  EXPECT_EQ(line, expect + "\r");
}

}  // namespace
