/*
 * Checks the ZUV610c logger's model in memory, without a device: the run-time and current
 * predictions, the capability texts, the recording flags, the copy and the JSON form of items and
 * lists. Many tests start from oneTask, which ties one channel to one task, then change single
 * fields and read the result. No test leaves state for another, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/ubConvert.h"
#include "core/ubExceptions.h"
#include "drivers/serial/uSerialSensors.h"
#include "drivers/zuv610c/uZUV610c.h"
#include "shell/setup/ubRateTable.h"

namespace zuv {
namespace {

// A model with one task of `rate` (1/512 s) over channel 0, recording or not.
std::unique_ptr<TZUV610c> oneTask(std::uint32_t rate, bool recording, std::uint16_t id = 7) {
  auto m = CreateObject<TZUV610c>();
  auto c = CreateObject<TChannelZUV610c>();
  c->Enabled = true;
  c->RecActive = recording;
  m->Channels().Add(std::move(c));
  auto t = CreateObject<TMTaskZUV610c>();
  t->ID = id;
  t->MeasRate = rate;
  // Tasks name their channels by list position, so 0 means the channel added above.
  t->addChannel(0);
  m->MTasks().Add(std::move(t));
  return m;
}

TEST(ZUV610cModel, Predictions) {
  int err = 0;
  auto empty = CreateObject<TZUV610c>();
  // Without tasks, kind 0 still gives a figure and sets err to 1, while kinds 1 and 2 give 0.
  // After kind 2 err is -3.
  EXPECT_NEAR(empty->calculatePredictionTime(0, err), 33333.3, 0.05);
  EXPECT_EQ(err, 1);
  EXPECT_EQ(empty->calculatePredictionTime(1, err), 0);
  EXPECT_EQ(empty->calculatePredictionTime(2, err), 0);
  EXPECT_EQ(err, -3);

  // One recording channel at 1 s (512 units of 1/512 s): 4 bytes a second,
  // 264000 ms per page.
  auto m = oneTask(512, true);
  EXPECT_DOUBLE_EQ(m->Task(0)->getMeasureTime_s(), 1);
  EXPECT_DOUBLE_EQ(m->Task(0)->calculateBytesPerSeconds(*m), 4);
  // 264 s at 4 bytes a second are 1056 bytes, the length of a page. Dividing by 3600000 turns
  // milliseconds into hours, so the result is about 600.75.
  EXPECT_NEAR(m->calculatePredictionTime(1, err), 264000.0 / 3600000 * 8192, 1e-9);
  EXPECT_NEAR(m->calculatePredictionTime(1, err), 600.7, 0.05);
  // The interval the logger's own rate texts give a code is the one the
  // figures use.
  for (std::uint32_t code : {256u, 2560u, 30720u}) {
    auto q = oneTask(code, true);
    const std::string text = RateTableZUV610c().Text(code);
    // Any text but the first two counts as 60 s, so a changed text for 256 or 2560 fails the
    // comparison instead of passing unnoticed.
    const double seconds = text == "2Hz" ? 0.5 : text == "5s" ? 5 : 60;
    EXPECT_DOUBLE_EQ(q->Task(0)->getMeasureTime_s(), seconds) << text;
    EXPECT_DOUBLE_EQ(q->Task(0)->calculateBytesPerSeconds(*q), 4 / seconds) << text;
  }
  // The supply current follows the same interval: task 4 at 1 s.
  auto h = oneTask(512, true, 4);
  // 150 uA for 10 ms and 2 uA for the other 990 ms of the second: (1500 + 1980) / 1000 = 3.48 uA.
  EXPECT_DOUBLE_EQ(h->Task(0)->calculateCurrent_uA(*h), (150.0 * 10 + 2 * 990) / 1000);

  // Not recording, or no interval: idle current and no bytes.
  for (auto& q : {oneTask(1024, false), oneTask(0, true)}) {
    EXPECT_EQ(q->Task(0)->calculateBytesPerSeconds(*q), 0);
    EXPECT_EQ(q->Task(0)->calculateCurrent_uA(*q), 10);
  }
}

TEST(ZUV610cModel, SensorCurrents) {
  struct Case {
    std::uint16_t id, reg;
    double ms;
    bool peak;
    double expect;
  };
  // The mean weights two currents by time: 100 uA for 30 ms and 10 uA for the other 20 of 50 ms
  // give 3200 / 50 = 64. An interval within the active time, such as 20 ms, gives the active
  // current alone. For sensor 29 an interval of 0 gives the low current.
  const Case cases[] = {
      {1, 0x0001, 50, false, 1000},  // default constants: 50 ms is within the active time
      {1, 0x0100, 50, false, (100.0 * 30 + 10 * 20) / 50},
      {1, 0x0100, 20, false, 100},
      {4, 0, 1000, false, (150.0 * 10 + 2 * 990) / 1000},
      {29, 0, 0, false, 2},
      {29, 0, 1000, true, 1000},
      {99, 0, 200, false, (1000.0 * 100 + 10 * 100) / 200},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(getSensorCurrent_uA(c.id, c.reg, c.ms, c.peak), c.expect) << c.id << " " << c.ms;
}

TEST(ZUV610cModel, CapabilitiesAndTexts) {
  auto m = CreateObject<TZUV610c>();
  m->ID = {0x6601, 0x0600, 0x0600};
  EXPECT_EQ(m->getTypeStr(), "ZUV610c");
  // The version counts as well as the type number: 0x0563 gives "?" although 0x6601 is known.
  m->ID.VER = 0x0563;
  EXPECT_EQ(m->getTypeStr(), "?");
  m->ID = {0x6602, 0x0600, 0x0600};
  EXPECT_EQ(m->getTypeStr(), "?");

  m->REC_CAP = 42;
  // REC_CAP has no effect until REC_CTRL is 2; before that the text stays at 100%.
  EXPECT_EQ(m->getMemoryCapacity(), "100%");
  m->REC_CTRL = 2;
  EXPECT_EQ(m->getMemoryCapacity(), "42%");

  m->INT_CFG = TSetIntCfgZUV610c::FromConfigWord(0x1001);
  EXPECT_TRUE(m->hasSDCard());
  // 4097 is 0x1001, so the word survives the way into the flag set and back.
  EXPECT_EQ(m->INT_CFG.ToConfigWord(), 4097);
  EXPECT_FALSE(m->hasExternalControl());
  m->INT_CFG.include(cINT_CFG_EXT_CTRL);
  m->ID.VER = 0x0600;
  EXPECT_TRUE(m->hasExternalControl());

  EXPECT_TRUE(m->setZuvName("Twelve chars"));
  // A refused name returns false and leaves the stored one alone, which the next check relies on.
  EXPECT_FALSE(m->setZuvName("Thirteen char"));
  EXPECT_EQ(m->ZUVNAME, "Twelve chars");
  // The limit counts characters: twelve of them in fourteen UTF-8 bytes fit.
  EXPECT_TRUE(m->setZuvName("K\xC3\xBChlraum \xC2\xB0" "C1"));
  // The literal is split before C because a hex escape takes in every hex digit that follows it,
  // and C, 1 and 2 are hex digits.
  EXPECT_FALSE(m->setZuvName("K\xC3\xBChlraum \xC2\xB0" "C12"));
}

TEST(ZUV610cModel, RecActiveAndFastPeak) {
  auto m = oneTask(1024, false);
  EXPECT_FALSE(m->isRecActive(0));
  m->setRecActive(0, true);
  EXPECT_TRUE(m->isRecActive(0));
  // The model has one channel, so index 1 is out of range and reads as not recording.
  EXPECT_FALSE(m->isRecActive(1));
  m->setRecActive(5, false);  // beyond the list: nothing
  EXPECT_TRUE(m->isRecActive(0));

  auto* t = m->Task(0);
  t->setFastPeak(true);
  // The request has no effect until reg_config has bit 0x100. It is made again after the bit is
  // set, so the test does not depend on the first one being remembered.
  EXPECT_FALSE(t->isFastPeakActive());
  t->reg_config = 0x100;
  t->setFastPeak(true);
  EXPECT_TRUE(t->isFastPeakActive());
  EXPECT_EQ(t->calculateCurrent_uA(*m), 1000);  // peak current of the default sensor
}

TEST(ZUV610cModel, CopyKeepsEverything) {
  auto m = oneTask(2048, true);
  m->Limits().Add(std::make_unique<TZuvChannelLimit>())->limit_L2 = 3.5;
  m->REC_OPT2 = 0x55;
  m->CFG_TIME = 45000.25;
  m->Channel(0)->DispInfo.sName = "Temp";
  m->Task(0)->Options = 1;
  auto c = m->createCopy();
  // The reference cast throws std::bad_cast if the copy is of another class, which fails the test.
  auto& k = dynamic_cast<TZUV610c&>(*c);
  EXPECT_EQ(k.Limits()[0]->limit_L2, 3.5);
  EXPECT_EQ(k.REC_OPT2, 0x55);
  EXPECT_EQ(k.CFG_TIME, 45000.25);
  EXPECT_EQ(k.Channel(0)->DispInfo.sName, "Temp");
  EXPECT_EQ(k.Task(0)->Options, 1u);
  EXPECT_EQ(k.Task(0)->Channels(), std::vector<int>{0});
}

TEST(ZUV610cModel, ItemJson) {
  auto m = oneTask(1024, true);
  auto* ch = m->Channel(0);
  ch->BaseInfo = {true, "Tmp", "°C", 1.5f, -2.25f, 3, 4, 0x123};
  ch->RecMask.include(tcmMax);
  ch->Cal.P2I = 7.5f;
  ch->Cfg = 9;
  const std::string text = m->SerializeItem(*ch);
  EXPECT_NE(text.find("\"BaseInfo\""), std::string::npos);
  EXPECT_EQ(text.find("°"), std::string::npos) << "non-ASCII is escaped";

  auto back = CreateObject<TChannelZUV610c>();
  // DeserializeItem fills an item that already exists. This one is new, so the values checked
  // below must come from the text.
  m->DeserializeItem(*back, text);
  EXPECT_EQ(back->BaseInfo.sUnit, "°C");
  EXPECT_EQ(back->BaseInfo.chID, 0x123);
  EXPECT_EQ(back->BaseInfo.dOfs, -2.25f);
  EXPECT_TRUE(back->RecMask.contains(tcmMax));
  EXPECT_EQ(back->Cal.P2I, 7.5f);
  EXPECT_EQ(back->Cfg, 9);

  // Values that do not fit their field are refused and change nothing.
  TZuvChannelLimit l;
  l.rec_condition = 2;
  EXPECT_THROW(m->DeserializeItem(l, R"({"rec_condition":300})"), EZuv);
  EXPECT_THROW(m->DeserializeItem(l, R"({"alarm_condition":9})"), EZuv);
  EXPECT_THROW(m->DeserializeItem(l, R"({"limit_L1":"x"})"), EZuv);
  EXPECT_EQ(l.rec_condition, 2);
}

TEST(ZUV610cModel, ListJson) {
  auto m = CreateObject<TZUV610c>();
  TLimitList five;
  for (int i = 0; i < 5; ++i) five.Add(std::make_unique<TZuvChannelLimit>())->limit_L1 = i + 0.5;
  const std::string text = ListToJSON(*m, five);
  EXPECT_EQ(JsonArrayLength(text), 5u);

  TLimitList three;
  for (int i = 0; i < 3; ++i) three.Add(std::make_unique<TZuvChannelLimit>());
  // The target list sets the count: five entries in the text fill three items, and the last two
  // are dropped.
  ListFromJSON(*m, text, three);
  ASSERT_EQ(three.Count(), 3);
  EXPECT_EQ(three[2]->limit_L1, 2.5);

  ListFromJSON(*m, R"({"not":"an array"})", three);
  // Neither a JSON object nor plain garbage throws, and both leave the items as the first load set
  // them.
  ListFromJSON(*m, "garbage", three);
  EXPECT_EQ(three[0]->limit_L1, 0.5);
}

}  // namespace
}  // namespace zuv
