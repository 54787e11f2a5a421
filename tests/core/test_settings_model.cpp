/*
 * Checks the settings model, the page-ring arithmetic, the page header reader and the recording
 * list directly, without a controller or a worker thread. Two small subclasses stand in for a
 * logger family, so the copy test can tell a polymorphic deep copy from one that slices down to
 * the base classes. Each test builds its own objects, so no state passes between them. Within a
 * test the order matters: several checks depend on the status, link or cursor left by the lines
 * before.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "core/ubExceptions.h"
#include "core/ubMemInfo.h"
#include "core/ubPage.h"
#include "core/ubRecordInfo.h"
#include "core/ubZUV.h"

namespace zuv {
namespace {

// A family's own classes: copies must keep them.
class FamilyChannel : public TChannelZUV {
 public:
  int extra = 0;
  std::unique_ptr<TChannelZUV> createCopy() const override {
    auto c = CreateObject<FamilyChannel>();
    c->copyFrom(*this);
    return c;
  }
  // The base part is copied first, then the family's field. The reference cast throws
  // std::bad_cast for a source of another class, so a mixed copy fails instead of leaving extra
  // stale.
  void copyFrom(const TChannelZUV& s) override {
    TChannelZUV::copyFrom(s);
    extra = dynamic_cast<const FamilyChannel&>(s).extra;
  }
};

class FamilyModel : public TZUV {
 public:
  std::unique_ptr<TBaseZUV> createCopy() const override {
    auto c = CreateObject<FamilyModel>();
    c->copyFrom(*this);
    return c;
  }
  // Selects the memory-info class the model creates; the copy test checks that the copy holds this
  // class too.
  TMemInfoRef getREF_MemInfo() const override { return TMemInfoRef::of<TMemInfo2>(); }
};

TEST(SettingsModel, VersionGatesAndRecordingState) {
  TBaseZUV m;
  struct Case {
    std::uint16_t ver;
    bool cfgTime, cfgTime2;
  } cases[] = {{0x0204, false, false}, {0x0205, true, false}, {0x022D, true, false}, {0x022E, true, true}};
  // The cases sit on both sides of each threshold: the first gate opens at 0x0205, the second at
  // 0x022E, and both stay open above.
  for (const auto& c : cases) {
    m.ID.VER = c.ver;
    EXPECT_EQ(m.hasCfgTime(), c.cfgTime) << std::hex << c.ver;
    EXPECT_EQ(m.hasCfgTime2(), c.cfgTime2) << std::hex << c.ver;
  }
  m.RecordingStatus = rsChangeUnconfirmed;
  // An unconfirmed change outranks "unknown": setting unknown must not overwrite it, though the
  // state still counts as unknown. Only after the reset to rsKnown does the same call give
  // rsUnknown.
  m.setRecordStateUnknown(true);
  EXPECT_EQ(m.RecordingStatus, rsChangeUnconfirmed);
  EXPECT_TRUE(m.RecordStateUnknown());
  m.setRecordStateUnknown(false);
  EXPECT_EQ(m.RecordingStatus, rsKnown);
  m.setRecordStateUnknown(true);
  EXPECT_EQ(m.RecordingStatus, rsUnknown);
}

TEST(SettingsModel, RecordedValueConversionCoversEveryChannel) {
  auto m = CreateObject<TZUV>();
  for (int i = 0; i < 3; ++i) {
    auto ch = CreateObject<TChannelZUV>();
    // Value = raw * gain + offset, so raw 100 gives 10 - 5 = 5 on channel 0, then 6 and 7 as the
    // offset rises by one.
    ch->Info.dGain = 0.1f;
    ch->Info.dOfs = static_cast<float>(-5 + i);
    m->Channels().Add(std::move(ch));
  }
  EXPECT_EQ(m->Channels()[0]->CalcRecordedValue(100), 5.0f);
  // An index below zero or past the last channel yields 0 rather than an exception.
  EXPECT_EQ(m->calcRecordedValue(-1, 100), 0);
  EXPECT_EQ(m->calcRecordedValue(3, 100), 0);
  EXPECT_FLOAT_EQ(static_cast<float>(m->calcRecordedValue(1, 100)), 6.0f);
  // The last channel of the list converts like the others.
  EXPECT_FLOAT_EQ(static_cast<float>(m->calcRecordedValue(2, 100)), 7.0f);
}

TEST(SettingsModel, MasksAndNames) {
  // Only the low four bits are channel flags: 0xF5 keeps 0101, which sets current and max but not
  // min and avg. The way back likewise cuts 0xFF to 0x0F.
  const TSetZuvChannelMask m = TChannelZUV::ByteToMask(0xF5);
  EXPECT_TRUE(m.contains(tcmCurrent));
  EXPECT_TRUE(m.contains(tcmMax));
  EXPECT_FALSE(m.contains(tcmMin));
  EXPECT_FALSE(m.contains(tcmAvg));
  EXPECT_EQ(TChannelZUV::MaskToByte(TSetZuvChannelMask{0xFF}), 0x0F);

  TZUV z;
  EXPECT_TRUE(z.isEmptyString(std::string(12, '\xFF')));
  // C3 BF is the UTF-8 form of character 0xFF, so erased text is recognised after conversion too,
  // even behind readable letters.
  EXPECT_TRUE(z.isEmptyString("ab\xC3\xBF"));
  EXPECT_FALSE(z.isEmptyString("Logger 1"));
  EXPECT_EQ(TZUV::getLimitRecConditionText(6), "threshold of another channel ");
  EXPECT_EQ(TZUV::getLimitAlarmConditionText(6), "");
  EXPECT_EQ(TZUV::getLimitBleConditionText(-1), "");
}

TEST(SettingsModel, CopiesAreDeepAndKeepTheirClasses) {
  auto src = CreateObject<FamilyModel>();
  src->SN = 4711;
  src->ID = {0x6601, 0x0210, 0x0105};
  src->ZUVNAME = "Cold room";
  src->calTaskChannel = 2;
  src->MemInfo().setLastPageNo(77);
  src->ConfigSections().RecordSection().isChanged = true;
  auto ch = CreateObject<FamilyChannel>();
  ch->extra = 9;
  ch->Info.sName = "T1";
  src->Channels().Add(std::move(ch));
  auto task = CreateObject<TMTaskZUV>();
  task->ID = 0x0102;
  task->SN = 5;
  task->addChannel(0);
  src->MTasks().Add(std::move(task));

  // The copy is made through the base pointer type, so the casts below prove that the virtual
  // createCopy kept the family classes.
  std::unique_ptr<TBaseZUV> copy = src->createCopy();
  auto* c = dynamic_cast<FamilyModel*>(copy.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->SN, 4711u);
  EXPECT_EQ(c->ID, src->ID);
  EXPECT_EQ(c->ZUVNAME, "Cold room");
  EXPECT_EQ(c->calTaskChannel, 2);
  EXPECT_EQ(c->MemInfo().getLastPageNo(), 77u);
  EXPECT_NE(dynamic_cast<TMemInfo2*>(&c->MemInfo()), nullptr);
  EXPECT_TRUE(c->ConfigSections().Changed());
  ASSERT_EQ(c->Channels().Count(), 1);
  auto* cc = dynamic_cast<FamilyChannel*>(c->Channels()[0]);
  ASSERT_NE(cc, nullptr);
  EXPECT_EQ(cc->extra, 9);
  EXPECT_NE(cc, src->Channels()[0]);
  EXPECT_EQ(c->MTasks()[0]->SN, 0);  // a task's SN is not copied
  EXPECT_EQ(c->MTasks()[0]->getChannel(0), 0);
  // The search matches on the low 16 bits: 0x10102 finds the task with ID 0x0102 at index 0.
  EXPECT_EQ(c->MTasks().findTaskID(0x10102), 0);
  EXPECT_EQ(c->MTasks().findTaskID(7), -1);
  EXPECT_THROW(c->MTasks()[0]->getChannel(1), std::out_of_range);

  // Changing the copy and then looking at the source shows that neither channels nor section flags
  // are shared.
  cc->Info.sName = "changed";
  c->ConfigSections().ResetChangedStatus();
  EXPECT_EQ(src->Channels()[0]->Info.sName, "T1");
  EXPECT_TRUE(src->ConfigSections().Changed());

  // Copying into a model that already has channels replaces them.
  c->copyFrom(*src);
  EXPECT_EQ(c->Channels().Count(), 1);
  TBaseZUV plain;
  EXPECT_THROW(c->copyFrom(plain), std::bad_cast);
  EXPECT_THROW(c->SerializeItem(*cc), std::runtime_error);
}

TEST(MemoryGeometry, RingWalkBetweenRealAndVirtualPages) {
  TMemInfo m;
  m.setLastPageNo(100);
  // Virtual = (real + 8191 - last) mod 8192. With last = 100, real 101 gives 8192, which wraps to
  // 0, the oldest page; real 100 gives 8191, the newest.
  const std::pair<std::uint32_t, std::uint32_t> realToVirtual[] = {
      {101, 0}, {8191, 8090}, {0, 8091}, {100, 8191}, {50, 8141}};
  for (auto [real, virt] : realToVirtual) {
    EXPECT_EQ(m.getVirtualPageNo(real), virt) << real;
    EXPECT_EQ(m.getRealPageNo(virt), real) << virt;
  }
  EXPECT_TRUE(m.isValidPageNo(8191));
  EXPECT_FALSE(m.isValidPageNo(8192));
  m.setLastPageNo(8191);  // the ring's last page written: virtual 0 is real 0
  EXPECT_EQ(m.getRealPageNo(0), 0u);
  EXPECT_EQ(m.getVirtualPageNo(8191), 8191u);
}

TEST(MemoryPage, HeaderFieldsAndBoundedReaders) {
  std::vector<std::uint8_t> page(16, 0);
  // Flag byte: 0x20 marks a start page, 0x10 the extended header, and the top two bits hold the
  // overflow count, here 2.
  page[0] = 0x20 | 0x10 | (2 << 6);
  page[1] = 0x01;
  page[5] = 0x02;  // bytes 1..5 = 01 00 00 00 02
  page[6] = 0x34;
  page[7] = 0x12;
  page[8] = 0xAA;
  page[9] = 0xBB;
  TPage p(nullptr);
  p.setLink(5, page.data(), static_cast<int>(page.size()));
  // Byte 1 is the top byte of the time, while bytes 2..5 are little-endian: 0x02 in byte 5 adds 2
  // << 24 = 1 << 25.
  EXPECT_EQ(p.GetPageTime(), (1ull << 32) + (1ull << 25));
  EXPECT_EQ(p.getStartPageNo(), 0x1234);
  EXPECT_TRUE(p.isStartPage());
  EXPECT_TRUE(p.hasExtendedHeader());
  EXPECT_TRUE(p.isValid());
  EXPECT_EQ(p.GetOvfCnt(), 2);
  p.setPosition(8);
  EXPECT_EQ(p.ReadWordHL(), 0xAABB);
  p.setPosition(8);
  EXPECT_EQ(p.ReadWordLH(), 0xBBAA);
  // Overflow count 3 is what an erased page shows, so it means invalid. The page object sees this
  // write without a new setLink, because it reads the linked buffer in place; the buffer must
  // outlive its use.
  page[0] = 0xC0;
  EXPECT_FALSE(p.isValid());

  // A short page: reads past its valid bytes fail instead of running on.
  p.setLink(5, page.data(), 9);
  // With 9 valid bytes only byte 8 is left here, one short of a word.
  p.setPosition(8);
  EXPECT_THROW(p.ReadWordLH(), EZuv);
  p.setPosition(0);
  EXPECT_NO_THROW(p.ReadLongWordLH());
  TPage empty(nullptr);
  EXPECT_THROW(empty.ReadByte(), EZuv);
  float f = 1.5f;
  std::uint8_t b[4];
  std::memcpy(b, &f, 4);  // little-endian host
  p.setLink(0, b, 4);
  EXPECT_EQ(p.ReadSingle(), 1.5f);
}

TEST(Recordings, SelectionWalkAndSizeCounter) {
  TRecordInfoList l;
  for (int i = 0; i < 4; ++i) {
    auto r = std::make_unique<TRecordInfoZUV>();
    // First and last page are both included, so each recording spans 5 pages and the two selected
    // ones give 10.
    r->setInfo(static_cast<std::uint32_t>(10 * i), static_cast<std::uint32_t>(10 * i + 4), 0, 0, 0);
    r->bSelected = (i == 1 || i == 3);
    l.Add(std::move(r));
  }
  EXPECT_EQ(l.getActiveRecCount(), 2);
  EXPECT_EQ(l.GetSelectedPageCount(), 10u);
  ASSERT_TRUE(l.Start());
  EXPECT_EQ(l.ActiveRecNo(), 1);
  ASSERT_TRUE(l.Next());
  EXPECT_EQ(l.ActiveRecNo(), 3);
  EXPECT_EQ(l.ActiveRec()->getFirstPage(), 30u);
  // Running out of selected recordings also clears the cursor, so no stale recording stays active.
  EXPECT_FALSE(l.Next());
  EXPECT_EQ(l.ActiveRecNo(), -1);
  EXPECT_EQ(l.ActiveRec(), nullptr);
  EXPECT_THROW(l.GetItem(4), std::out_of_range);

  // Sizes below 1000 are raised to 1000; larger ones are kept.
  l.SetMaxSize(10);
  EXPECT_EQ(l.SizeMax(), 1000u);
  l.SetMaxSize(1500);
  EXPECT_EQ(l.SizeMax(), 1500u);
  l.SetMaxSize(1000);
  l.InitSize();
  // One step more than the 1000 available: the counter must still report full after passing its
  // end.
  for (int i = 0; i < 1001; ++i) l.DecSize();
  EXPECT_TRUE(l.IsFullSize());
}

}  // namespace
}  // namespace zuv
