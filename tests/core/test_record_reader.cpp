// The walk over a logger's page ring that lists its recordings, and the
// read-out of one recording, against an in-memory page ring.
#include <gtest/gtest.h>

#include <map>

#include "core/ubCommand.h"
#include "core/ubRecordReader.h"
#include "tests/core/fake_family.h"

namespace zuv {
namespace {

using test::kFakeClass;

constexpr int kPage = 1056;

// 8192 pages, erased (0xFF: overflow count 3) unless written.
class RingCommand : public TComCommand {
 public:
  std::map<std::uint32_t, std::vector<std::uint8_t>> pages;
  std::vector<std::uint32_t> reads;

  void readMemoryPage(std::uint32_t pageNo) override {
    reads.push_back(pageNo);
    TPacket& p = PacketPage();
    std::fill(p.Data.begin(), p.Data.end(), 0xFF);
    p.Data[0] = 11;
    auto it = pages.find(pageNo);
    if (it == pages.end()) return;
    for (std::size_t i = 0; i < it->second.size() && i + 1 < p.Data.size(); ++i) p.Data[i + 1] = it->second[i];
  }
  void write(std::uint32_t real, bool start, std::uint32_t startPage, std::uint64_t time) {
    std::vector<std::uint8_t> b(kPage, 0);
    b[0] = start ? 0x20 : 0x00;
    b[1] = static_cast<std::uint8_t>(time >> 32);
    for (int i = 0; i < 4; ++i) b[2 + i] = static_cast<std::uint8_t>(time >> (8 * i));
    b[6] = static_cast<std::uint8_t>(startPage);
    b[7] = static_cast<std::uint8_t>(startPage >> 8);
    b[8] = static_cast<std::uint8_t>(real);  // a payload the decoder can check
    pages[real] = b;
  }
  // A recording on real pages first..last (wrapping), start page first.
  void recording(std::uint32_t first, std::uint32_t count, std::uint64_t t0) {
    for (std::uint32_t i = 0; i < count; ++i) write((first + i) % 8192, i == 0, first, t0 + i);
  }
};

// Remembers which pages it decoded.
class RecordingPage : public TPage {
 public:
  using TPage::TPage;
  static inline std::vector<std::uint32_t> decoded;
  static inline int begun = 0, finished = 0;
  static inline std::uint32_t refused = 0xFFFFFFFF;  // a page the decoder fails on
  void beginReading() override { ++begun; }
  void finishReading() override { ++finished; }
  void readData(std::uint32_t pageNo) override {
    if (pageNo == refused) throw EZuv("bad page");
    setPosition(8);
    EXPECT_EQ(ReadByte(), static_cast<std::uint8_t>(pageNo));
    decoded.push_back(pageNo);
  }
};

class RingModel : public test::FakeModel {
 public:
  TPageRef getREF_Page() const override { return TPageRef::of<RecordingPage>(); }
  std::unique_ptr<TBaseZUV> createCopy() const override {
    auto c = CreateObject<RingModel>();
    c->copyFrom(*this);
    return c;
  }
};

class RingController : public test::FakeController {
 public:
  using FakeController::FakeController;
  TCommandRef getREF_CMD() const override { return TCommandRef::of<RingCommand>(); }
  TZuvRef getREF_ZUV() const override { return TZuvRef::of<RingModel>(); }
  RingCommand& ring() { return static_cast<RingCommand&>(*CMDBase()); }
};

struct RecordReader : ::testing::Test {
  std::unique_ptr<RingController> c = CreateObject<RingController>(false);

  std::vector<std::array<std::int64_t, 5>> list(std::uint32_t last) {
    c->ZUVWork()->MemInfo().setLastPageNo(last);
    c->RecordInfoList()->Clear();
    TRecordReader r;
    r.Controller = c.get();
    r.readRecordInfo();
    std::vector<std::array<std::int64_t, 5>> out;
    for (int i = 0; i < c->RecordInfoList()->Count(); ++i) {
      auto* it = static_cast<TRecordInfoZUV*>(c->RecordInfoList()->GetItem(i));
      out.push_back({it->getFirstPage(), it->getLastPage(), it->getStartPage(), it->getStartTime(),
                     it->getLastPageTime()});
    }
    return out;
  }
};

using Rec = std::array<std::int64_t, 5>;

TEST_F(RecordReader, ListsIntactRecordingsNewestFirst) {
  c->ring().recording(90, 6, 1000);  // real 90..95
  c->ring().recording(96, 5, 2000);  // real 96..100, the newest
  // Virtual = real + (8191 - 100) for pages up to the last written one.
  EXPECT_EQ(list(100), (std::vector<Rec>{{8187, 8191, 96, 2000, 2004}, {8181, 8186, 90, 1000, 1005}}));
  // Only the headers were read: two reads per recording, then the erased page.
  EXPECT_EQ(c->ring().reads.size(), 5u);
}

TEST_F(RecordReader, NewestPageAloneIsAOnePageRecording) {
  c->ring().recording(90, 10, 1000);  // real 90..99
  c->ring().write(100, true, 100, 5000);
  EXPECT_EQ(list(100), (std::vector<Rec>{{8191, 8191, 100, 5000, 5000}, {8181, 8190, 90, 1000, 1009}}));
}

TEST_F(RecordReader, OverwrittenStartRunsFromTheOldestReadablePage) {
  // A full ring: the newest recording on real 0..100, an older one on
  // 101..8191 whose start page (50) the newest has overwritten.
  for (std::uint32_t r = 101; r < 8192; ++r) c->ring().write(r, false, 50, 100 + r);
  c->ring().recording(0, 101, 90000);
  EXPECT_EQ(list(100), (std::vector<Rec>{{8091, 8191, 0, 90000, 90100}, {0, 8090, 50, 201, 8291}}));
  // Virtual page 0 unreadable: from virtual page 1.
  c->ring().pages.erase(101);
  EXPECT_EQ(list(100), (std::vector<Rec>{{8091, 8191, 0, 90000, 90100}, {1, 8090, 50, 202, 8291}}));
  // Neither readable: nothing for it.
  c->ring().pages.erase(102);
  EXPECT_EQ(list(100), (std::vector<Rec>{{8091, 8191, 0, 90000, 90100}}));
}

TEST_F(RecordReader, GarbageEndsTheWalkWithoutLosingWhatWasFound) {
  c->ring().recording(96, 5, 2000);
  // A start-page number beyond the ring.
  c->ring().write(95, false, 9000, 1);
  EXPECT_EQ(list(100).size(), 1u);
  EXPECT_TRUE(list(8191).empty());  // newest page erased
}

TEST_F(RecordReader, ReadsEveryPageOfTheActiveRecording) {
  c->ring().recording(8190, 4, 7000);  // real 8190, 8191, 0, 1: wraps
  auto items = list(1);
  ASSERT_EQ(items.size(), 1u);
  c->RecordInfoList()->GetItem(0)->bSelected = true;
  ASSERT_TRUE(c->RecordInfoList()->Start());
  RecordingPage::decoded.clear();
  RecordingPage::begun = RecordingPage::finished = 0;
  c->ring().reads.clear();
  TRecordReader r;
  r.Controller = c.get();
  r.readRecordData();
  EXPECT_EQ(RecordingPage::decoded, (std::vector<std::uint32_t>{8190, 8191, 0, 1}));
  EXPECT_EQ(c->ring().reads.size(), 4u);  // one read per page
  EXPECT_EQ(RecordingPage::begun, 1);
  EXPECT_EQ(RecordingPage::finished, 1);
  c->RecordInfoList()->setActiveRecNo(-1);
  EXPECT_THROW(r.readRecordData(), EZuv);
}

TEST_F(RecordReader, PagesAreDecodedInReadOrderAndADecodingFailureEndsTheReadOut) {
  c->ring().recording(7894, 300, 9000);  // many more pages than are decoded behind the reads; wraps to 1
  ASSERT_EQ(list(1).size(), 1u);
  c->RecordInfoList()->GetItem(0)->bSelected = true;
  ASSERT_TRUE(c->RecordInfoList()->Start());
  std::vector<std::uint32_t> all;
  for (std::uint32_t i = 0; i < 300; ++i) all.push_back((7894 + i) % 8192);
  TRecordReader r;
  r.Controller = c.get();
  for (const std::uint32_t refused : {0xFFFFFFFFu, 7994u}) {
    RecordingPage::decoded.clear();
    RecordingPage::begun = RecordingPage::finished = 0;
    RecordingPage::refused = refused;
    c->ring().reads.clear();
    if (refused == 0xFFFFFFFFu) {
      r.readRecordData();
      EXPECT_EQ(RecordingPage::decoded, all);
      EXPECT_EQ(c->ring().reads.size(), 300u);
      EXPECT_EQ(RecordingPage::finished, 1);
    } else {
      // The failure passes on; nothing after the refused page is decoded,
      // and the reads stop within the pages queued behind it.
      EXPECT_THROW(r.readRecordData(), EZuv);
      const std::size_t at = refused - 7894;
      EXPECT_EQ(RecordingPage::decoded, std::vector<std::uint32_t>(all.begin(), all.begin() + at));
      EXPECT_LE(c->ring().reads.size(), at + 1 + 64 + 1);
      EXPECT_EQ(RecordingPage::finished, 0);
    }
  }
  RecordingPage::refused = 0xFFFFFFFF;
}

}  // namespace
}  // namespace zuv
