/*
 * Calls the ZUV610C's request functions one at a time through `cmd` and checks them against a
 * simulated logger. Reading tests put values into the logger with `setSettings` and compare what
 * the calls return. Writing tests go the other way: they clear a section, send the parts, activate
 * the section and then look at `logger.settings()`. Where the traffic itself matters, the log kept
 * by `sim` is searched for requests, and `clearLog` limits such a count to the calls after it.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "core/ubExceptions.h"
#include "link610_support.h"

namespace zuv::test {
namespace {

using Command610 = Sim610Fixture;

TEST_F(Command610, DeviceInformationAndChannels) {
  auto s = logger.settings();
  s.channels[0].name = "\xFF\xFF\xFF\xFF\xFF\xFF";  // erased
  s.channels[1].name = " Tin ";
  s.channels[1].enabled = false;
  s.channels[2].math = true;
  s.channels[2].id = 0xABC;
  s.channels[0].L2 = std::bit_cast<float>(0xFFFFFFFFu);  // erased float
  // Both patterns are NaNs, so a plain NaN test cannot tell them apart. Only all ones is read as
  // 0; this one must come back as a NaN.
  s.channels[1].L2 = std::bit_cast<float>(0x7FC00001u);  // a NaN that is not erased
  s.channels[2].L2 = -1.5f;
  logger.setSettings(s);
  logger.setConfigWord(0x1021);

  std::uint32_t sn = 0;
  std::uint16_t app = 0, c0 = 0, c1 = 0, c2 = 0;
  cmd.F1_3_GetSN(sn, app);
  EXPECT_EQ(sn, 610001u);
  cmd.F1_4_0_getCfg(c0, c1, c2);
  EXPECT_EQ(c0, 0x1021);
  EXPECT_EQ(cmd.F1_4_2_getAccuInfo(), 1200);
  EXPECT_EQ(cmd.F5_0_GetTasks(), 2);
  EXPECT_EQ(cmd.F7_0_GetChannels(), 3);

  EXPECT_EQ(cmd.F7_2_GetChannelName(0), "");
  EXPECT_EQ(cmd.F7_2_GetChannelName(1), "Tin");
  std::uint16_t id = 0;
  // Both start as true so that the false results for channel 1 can only come from the call.
  bool en = true, math = true;
  float gain = 0;
  cmd.F7_4_GetChannelCtrlGain(1, id, en, math, gain);
  EXPECT_FALSE(en);
  EXPECT_FALSE(math);
  EXPECT_FLOAT_EQ(gain, 0.01f);
  cmd.F7_4_GetChannelCtrlGain(2, id, en, math, gain);
  EXPECT_TRUE(en);
  EXPECT_TRUE(math);
  EXPECT_EQ(id, 0xABC);

  EXPECT_EQ(cmd.F7_22_getLimitL2(0), 0.0f);
  EXPECT_TRUE(std::isnan(cmd.F7_22_getLimitL2(1)));
  EXPECT_EQ(cmd.F7_22_getLimitL2(2), -1.5f);

  // The name comes in two parts, which keep their padding: five letters and three blanks make
  // eight characters. Channel names are trimmed instead, as " Tin " shows.
  EXPECT_EQ(cmd.F5_16_GetTaskName1(1) + cmd.F5_17_GetTaskName2(1), "Humid   ");
  std::uint16_t reg = 0;
  std::uint32_t rate = 0;
  cmd.F5_2_GetTaskConfigMeasRate(1, reg, rate);
  EXPECT_EQ(reg, 0x100);
  EXPECT_EQ(rate, 1024u);  // 2 s in 1/512 s
}

TEST_F(Command610, AdjustmentEnableByte) {
  // The byte counts as a signed number that must be above zero: 127 is the last enabled value,
  // while 128 is -128 and 255 is -1.
  const std::pair<std::uint8_t, bool> cases[] = {{0, false}, {1, true}, {127, true}, {128, false}, {255, false}};
  for (auto [byte, enabled] : cases) {
    auto s = logger.settings();
    s.channels[0].calEnable = byte;
    s.channels[0].P1S = 2.5f;
    logger.setSettings(s);
    bool e = !enabled;
    float p = 0;
    cmd.F7_32_GetChannelCalP1S(0, e, p);
    EXPECT_EQ(e, enabled) << int(byte);
    EXPECT_EQ(p, 2.5f);
  }
}

TEST_F(Command610, WritesTakeEffectOnlyWhenTheSectionIsActivated) {
  cmd.F2_17_ClearSection(2);
  const std::string name = "Cold store 12";
  // Thirteen characters are cut to twelve, and each call sends the four that start at its offset.
  // Reading back below uses offsets 0 and 6, thus six characters a call.
  for (std::uint8_t off : {0, 4, 8}) cmd.F4_13_SetZuvName(off, name.substr(0, 12));
  cmd.F6_16_SetTaskName1(0, "Outdoor");
  cmd.F6_17_SetTaskName2(0, "Outdoor");
  EXPECT_EQ(logger.settings().name, "ZUV610 sim");
  cmd.F2_16_ActivateSection(2);
  EXPECT_EQ(logger.settings().name, "Cold store 1");
  EXPECT_EQ(logger.settings().tasks[0].name, "Outdoor");
  EXPECT_EQ(cmd.F3_13_GetZuvName(0) + cmd.F3_13_GetZuvName(6), "Cold store 1");

  // Base quantity: disabled, empty name goes out as blanks.
  cmd.F2_17_ClearSection(4);
  cmd.SetQuantityFormatName(TQuantity610::Base, 1, false, 3, "");
  cmd.SetQuantityCfgName(TQuantity610::Base, 1, 7, "");
  cmd.SetQuantityUnit1(TQuantity610::Base, 1, "mbar");
  cmd.SetQuantityUnit2(TQuantity610::Base, 1, "mbar");
  cmd.SetQuantityGain(TQuantity610::Base, 1, 2.0f);
  cmd.SetQuantityOfs(TQuantity610::Base, 1, -3.0f);
  const auto frames = sim.frames();
  bool sawBlanks = false;
  // The last matching request decides. Its format byte is 0x83: format 3 with the top bit set,
  // because the quantity is disabled.
  for (const auto& f : frames)
    if (f.kind == sim::SimFrame::request && f.bytes[0] == 0x88 && f.bytes[1] == 2)
      sawBlanks = f.bytes[3] == (3 | 0x80) && f.bytes[4] == ' ' && f.bytes[5] == ' ' && f.bytes[6] == ' ';
  EXPECT_TRUE(sawBlanks);
  cmd.F2_16_ActivateSection(4);
  std::uint8_t fmt = 0, cfg = 0;
  bool enabled = true;
  float ofs = 0;
  cmd.GetQuantityOfs(TQuantity610::Base, 1, fmt, cfg, enabled, ofs);
  EXPECT_EQ(fmt, 3);
  EXPECT_EQ(cfg, 7);
  EXPECT_FALSE(enabled);
  EXPECT_EQ(ofs, -3.0f);
  EXPECT_EQ(cmd.GetQuantityUnit(TQuantity610::Base, 1), "mbar");
  // The blanks sent for the empty name are read back as an empty name again.
  EXPECT_EQ(cmd.GetQuantityName(TQuantity610::Base, 1), "");
}

// The logger holds one Latin-1 byte per character; the program UTF-8.
TEST_F(Command610, TextsAreLatin1OnTheLinkAndUtf8InTheProgram) {
  auto s = logger.settings();
  // The literal is split because C is a hex digit and would otherwise be taken into the escape.
  s.channels[0].unit = "\xB0" "C";
  s.channels[1].disp.unit = "\xB5S/cm";
  s.tasks[0].name = "K\xFChl";
  logger.setSettings(s);
  EXPECT_EQ(cmd.F7_3_GetChannelUnit(0), "\xC2\xB0" "C");
  EXPECT_EQ(cmd.GetQuantityUnit(TQuantity610::Display, 1), "\xC2\xB5S/cm");
  EXPECT_EQ(cmd.F5_16_GetTaskName1(0), "K\xC3\xBChl");

  // Positions count characters: the second half of a name starts at its
  // fifth character, not its fifth byte.
  const std::string name = "\xC2\xB0K\xC3\xBChlraum 12";  // 12 characters, 14 bytes
  cmd.F2_17_ClearSection(2);
  // The whole name is passed each time and the offset picks the part. Cutting after four bytes
  // instead would tear the two bytes of the ü apart.
  for (std::uint8_t off : {0, 4, 8}) cmd.F4_13_SetZuvName(off, name);
  cmd.F6_16_SetTaskName1(0, "R\xC3\xA4ume 12");
  cmd.F6_17_SetTaskName2(0, "R\xC3\xA4ume 12");
  cmd.F2_16_ActivateSection(2);
  EXPECT_EQ(logger.settings().name, "\xB0K\xFChlraum 12");
  EXPECT_EQ(logger.settings().tasks[0].name, "R\xE4ume 12");
  cmd.F2_17_ClearSection(4);
  cmd.SetQuantityUnit1(TQuantity610::Base, 0, "\xC2\xB0" "F");
  cmd.SetQuantityUnit2(TQuantity610::Base, 0, "\xC2\xB0" "F");
  cmd.F2_16_ActivateSection(4);
  EXPECT_EQ(logger.settings().channels[0].base.unit, "\xB0" "F");
  EXPECT_EQ(cmd.GetQuantityUnit(TQuantity610::Base, 0), "\xC2\xB0" "F");

  // A character the logger cannot hold is refused before the request goes out.
  sim.clearLog();
  try {
    cmd.SetQuantityUnit1(TQuantity610::Base, 0, "\xE2\x82\xAC");
    ADD_FAILURE() << "the euro sign must be refused";
  } catch (const EZuv& e) {
    EXPECT_NE(std::string(e.what()).find("U+20AC"), std::string::npos) << e.what();
  }
  EXPECT_EQ(sim.count(sim::SimFrame::request), 0);
}

TEST_F(Command610, ClockAndRecordMode) {
  const TDateTime now = CurrentDateTime();
  // A TDateTime counts days, so 1/24 is an hour, and a difference times 86400 gives seconds. The
  // tolerances leave room for the time that passes during the test.
  cmd.F4_16_SetRtcTimeLocal(now + 1.0 / 24);  // an hour ahead
  EXPECT_NEAR(static_cast<double>(logger.clockOffset()), 3600, 2);
  TDateTime clock = 0;
  ASSERT_TRUE(cmd.F3_16_GetRtcTimeLocal(clock));
  EXPECT_NEAR((clock - now) * 86400, 3600, 2);

  logger.setResults(5, 0);
  cmd.F2_17_ClearSection(7);
  // The logger's result code, set to 5 above, is returned to the caller and not thrown. The
  // simulated logger still takes the mode on activation, as the values read back show.
  EXPECT_EQ(cmd.F4_2_SetRecordMode(2, 0, 0x0045), 5);
  cmd.F4_17_SetRtcStartTimeLocal(now + 1);
  cmd.F2_16_ActivateSection(7);
  // The odd start value 9 shows that the 0 read later was really written by the call.
  std::uint8_t start = 0, stop = 9;
  std::uint16_t opt = 0;
  cmd.F3_2_GetRecordMode(start, stop, opt);
  EXPECT_EQ(start, 2);
  EXPECT_EQ(stop, 0);
  EXPECT_EQ(opt, 0x45);
  TDateTime st = 0;
  cmd.F3_17_GetRtcStartTimeLocal(st);
  EXPECT_NEAR((st - now) * 86400, 86400, 1);
}

TEST_F(Command610, PagesAndRecordState) {
  logger.loadRecordings({{512 * 100, {{0, 512 * 100 + 1, 7}, {2, 512 * 101, -3}}}});
  std::uint8_t ctrl = 9, cap = 0;
  std::uint16_t page = 9, pos = 9;
  cmd.F1_32_GetRecordStateCap(ctrl, cap, page, pos);
  EXPECT_EQ(ctrl, 0);
  EXPECT_EQ(page, 0);
  cmd.setMemoryPageSize(1056 + 2);
  cmd.readMemoryPage(0);
  const std::uint8_t* p = cmd.getMemoryPagePointer();
  // A page opens with an 8-byte header, so the first record starts at byte 8 and its raw value at
  // byte 10. With two samples stored, byte 16 already lies behind the last record.
  EXPECT_EQ(p[0], 0x20);             // first page of a recording
  EXPECT_EQ(p[8 + 2], 7);            // first raw value
  EXPECT_EQ(p[8 + 8], 0xFF);         // erased after the last record
  EXPECT_EQ(sim.countRequests(11, 0), 1);

  // Only the header, as the recording list reads it.
  cmd.setMemoryPageSize(8 + 2);
  cmd.readMemoryPage(0);
  EXPECT_EQ(cmd.PacketPage().size(), 10u);
}

}  // namespace
}  // namespace zuv::test
