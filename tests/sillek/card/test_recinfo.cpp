/*
 * Checks the list of card recordings and the records it holds, without reading a card. Rec builds
 * a record from a serial number, a first time and a selection mark; the tests add such records to
 * a TRecInfoList and exercise its size counter, its walk over selected entries and its sort. The
 * last test fills a lone TRecInfoZUV and checks its start time with and without a UTC offset.
 */
#include <gtest/gtest.h>

#include "sillek/card/uExtCard.h"
#include "sillek/card/uRecInfo.h"

using namespace sillek;

namespace {

std::unique_ptr<TCardRecord> Rec(std::uint32_t sn, std::int64_t first, bool selected = false) {
  auto r = std::make_unique<TCardRecord>();
  r->SN_CARD = sn;
  r->FFirstTime = first;
  r->Selected = selected;
  return r;
}

TEST(CardRecordings, PerFileCounter) {
  TRecInfoList l;
  EXPECT_EQ(l.MaxSize(), 0xFFFFFF00u);
  l.SetMaxSize(10);
  EXPECT_EQ(l.MaxSize(), 1000u);
  l.InitSize();
  // The limit of 10 was raised to 1000, so 999 calls leave one to go. The thousandth reports full,
  // and a further call must not wrap the counter.
  for (int i = 0; i < 999; ++i) l.DecSize();
  EXPECT_FALSE(l.IsFullSize());
  l.DecSize();
  EXPECT_TRUE(l.IsFullSize());
  l.DecSize();
  EXPECT_TRUE(l.IsFullSize());
}

TEST(CardRecordings, WalkingTheSelected) {
  TRecInfoList l;
  EXPECT_FALSE(l.Start());
  for (int i = 0; i < 3; ++i) l.Add(Rec(1, i));
  EXPECT_FALSE(l.Start());
  EXPECT_EQ(l.ActiveRecNo(), -1);
  EXPECT_EQ(l.ActiveRec(), nullptr);
  l.GetItem(2)->Selected = true;
  ASSERT_TRUE(l.Start());
  EXPECT_EQ(l.ActiveRecNo(), 2);
  EXPECT_FALSE(l.Next());
  EXPECT_EQ(l.ActiveRecNo(), -1);
  l.GetItem(0)->Selected = true;
  ASSERT_TRUE(l.Start());
  EXPECT_EQ(l.ActiveRecNo(), 0);
  ASSERT_TRUE(l.Next());
  EXPECT_EQ(l.ActiveRecNo(), 2);
  EXPECT_EQ(l.FindSelected(7), -1);
}

TEST(CardRecordings, SortBySerialThenFirstTime) {
  TRecInfoList l;
  l.Add(Rec(300, 5));
  l.Add(Rec(7, 900));
  l.Add(Rec(300, 1));
  l.Add(Rec(0xFFFFFFFFu, 0));  // serial numbers compare unsigned
  l.sortByTime();
  auto r = [&](int i) { return dynamic_cast<TRecInfoZUV*>(l.GetItem(i)); };
  EXPECT_EQ(r(0)->SN_CARD, 7u);
  EXPECT_EQ(r(1)->FFirstTime, 1);
  EXPECT_EQ(r(2)->FFirstTime, 5);
  EXPECT_EQ(r(3)->SN_CARD, 0xFFFFFFFFu);
  // Pos keeps the index from insertion: serial 7 was added second, so it holds 1 although it now
  // sits at 0.
  EXPECT_EQ(r(0)->Pos, 1);
  EXPECT_EQ(r(1)->Pos, 2);
  EXPECT_EQ(r(2)->Pos, 0);
}

TEST(CardRecordings, InfoStartTimeAndUtc) {
  TRecInfoZUV r;
  r.SetInfo(10, 19, 3, 88'473'600'000, 99, true);
  EXPECT_EQ(r.GetPageCount(), 10u);
  EXPECT_EQ(r.StartPage(), 3u);
  EXPECT_TRUE(r.ZuvShockExt);
  r.FUtc = {false, 99};
  // 88'473'600'000 ticks at 1'024'000 a second are 86400 s, so the result is in days. The offset
  // of 99 does not count while its flag is false.
  EXPECT_DOUBLE_EQ(r.GetStartTime(), 1.0);
  r.FUtc = {true, 88'473'600'000};
  EXPECT_DOUBLE_EQ(r.GetStartTime(), 2.0);
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  r.calcUtc(true);
  EXPECT_EQ(r.getUtc(), (TZuvUtc{true, 0}));
  r.calcUtc(false);
  EXPECT_EQ(r.getUtc(), (TZuvUtc{false, 0}));
}

}  // namespace
