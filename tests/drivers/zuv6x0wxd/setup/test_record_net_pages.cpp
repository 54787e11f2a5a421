// The record wizard's Wi-Fi and BLE pages: what each shows of the module
// words, what it writes back (every bit it does not edit kept), the
// couplings of the base-station boxes, the password rule and the page
// changes.
#include <gtest/gtest.h>

#include <vector>

#include "drivers/zuv6x0wxd/setup/uRecordNetPagesZUV6x0WxD.h"

namespace zuv {
namespace {

constexpr std::uint16_t kWlanAutoStartFirmware = 0x022B;  // above 2.42
constexpr std::uint16_t kWlanFirmware = 0x0200;          // a module, no auto-start
constexpr std::uint16_t kBleFirmware = 0x022B;           // limits and base station
constexpr std::uint16_t kOldBleFirmware = 0x0110;         // no base station yet

// Builds a model with only the two fields that decide which pages apply. In these tests a `keType`
// of 2 brings the Wi-Fi page, 1 the BLE pages, and 0 is used for a logger without Wi-Fi.
std::unique_ptr<TZUV6x0WxD> Model(std::uint16_t version, std::uint16_t keType) {
  auto m = CreateObject<TZUV6x0WxD>();
  m->ID.VER = version;
  m->KE_TYPE = keType;
  return m;
}

// The Wi-Fi words of one model as a value, so a test can set and compare them together. The member
// order is the order of the numbers in the tables. Time words hold the hour in the high byte and
// the minute in the low byte: 0x111E is 17:30.
struct TWlanWords {
  std::uint16_t cfg = 0, timeCfg = 0, from = 0, to = 0, from2 = 0, to2 = 0;
  bool operator==(const TWlanWords&) const = default;
};

void Put(TZUV6x0WxD& m, const TWlanWords& w) {
  m.WLAN_CFG = w.cfg;
  m.WLAN_TIME_CFG = w.timeCfg;
  m.WLAN_TIME_FROM = w.from;
  m.WLAN_TIME_TO = w.to;
  m.WLAN_TIME_FROM2 = w.from2;
  m.WLAN_TIME_TO2 = w.to2;
}

// Must list the words in the member order of `TWlanWords`; the braces match by position, and two
// swapped words would still compile.
TWlanWords Words(const TZUV6x0WxD& m) {
  return {m.WLAN_CFG, m.WLAN_TIME_CFG, m.WLAN_TIME_FROM, m.WLAN_TIME_TO, m.WLAN_TIME_FROM2, m.WLAN_TIME_TO2};
}

// Lets the trace and failure messages show the words in hex, the same form as in the tables.
std::ostream& operator<<(std::ostream& os, const TWlanWords& w) {
  return os << std::hex << "cfg " << w.cfg << " time " << w.timeCfg << " " << w.from << "-" << w.to << " "
            << w.from2 << "-" << w.to2;
}

// The BLE counterpart of `TWlanWords`. It has a single time window, with the same hour and minute
// bytes.
struct TBleWords {
  std::uint16_t cfg = 0, timeCfg = 0, from = 0, to = 0;
  bool operator==(const TBleWords&) const = default;
};

void PutBle(TZUV6x0WxD& m, const TBleWords& w) {
  m.BLE_CFG = w.cfg;
  m.BLE_TIME_CFG = w.timeCfg;
  m.BLE_TIME_FROM = w.from;
  m.BLE_TIME_TO = w.to;
}

TBleWords BleWords(const TZUV6x0WxD& m) { return {m.BLE_CFG, m.BLE_TIME_CFG, m.BLE_TIME_FROM, m.BLE_TIME_TO}; }

std::ostream& operator<<(std::ostream& os, const TBleWords& w) {
  return os << std::hex << "cfg " << w.cfg << " time " << w.timeCfg << " " << w.from << "-" << w.to;
}

// ---- Wi-Fi ------------------------------------------------------------------------------------

TEST(WlanTransferPageZUV6x0WxD, ShowsTheModeDaysAndWindowsOfTheModel) {
  // Bits 0, 1 and 2 of the first word select page full, hourly and schedule, and the lowest set
  // bit wins: 0x0007 is page full, 0x0006 hourly. Bit 4 is power-saving and bit 5 auto-start. Days
  // and windows are taken from the words only in schedule mode; off shows 00:00 to 23:59, page
  // full and hourly show 00:00 throughout. An hour or minute out of range is clamped, so 0x1A3C,
  // which is 26:60, becomes 23:59.
  const struct {
    const char* what;
    std::uint16_t version;
    TWlanWords words;
    int mode;
    // One bit per weekday. 0x3E, bits 1 to 5, is Monday to Friday, and 0x41 is the two days of the
    // weekend.
    std::uint8_t days;
    TTimeOfDay from1, to1, from2, to2;
    // `window2` is false when the second window repeats the first, and also when both of its words
    // are zero, as in the clamped case.
    bool window2, lowPower, autoStartShown, autoStart;
  } cases[] = {
      {"off: no day, whole days", kWlanAutoStartFirmware, {0, 0x3E, 0x0800, 0x1100, 0x1200, 0x1300},
       wacOff, 0, {0, 0}, {23, 59}, {0, 0}, {23, 59}, false, false, true, false},
      {"page full wins over the rest", kWlanAutoStartFirmware, {0x0007, 0x80, 0x0800, 0x1100, 0, 0},
       wacPageFull, 0, {0, 0}, {0, 0}, {0, 0}, {0, 0}, false, false, true, false},
      {"hourly wins over the schedule, windows 00:00", kWlanAutoStartFirmware, {0x0006, 0x3E, 0x0800, 0x1100, 0, 0},
       wacHourly, 0, {0, 0}, {0, 0}, {0, 0}, {0, 0}, false, false, true, false},
      {"schedule with a second window", kWlanAutoStartFirmware, {0x0034, 0x3E, 0x0800, 0x0C00, 0x0D00, 0x111E},
       wacSchedule, 0x3E, {8, 0}, {12, 0}, {13, 0}, {17, 30}, true, true, true, true},
      {"window 2 equal to window 1 is off", kWlanAutoStartFirmware, {0x0004, 0x41, 0x0800, 0x1100, 0x0800, 0x1100},
       wacSchedule, 0x41, {8, 0}, {17, 0}, {8, 0}, {17, 0}, false, false, true, false},
      {"clamped words", kWlanAutoStartFirmware, {0x0004, 0x01, 0x1A3C, 0x1A3C, 0, 0},
       wacSchedule, 0x01, {23, 59}, {23, 59}, {0, 0}, {0, 0}, false, false, true, false},
      {"bit 5 without auto-start firmware is not shown", kWlanFirmware, {0x0020, 0, 0, 0, 0, 0},
       wacOff, 0, {0, 0}, {23, 59}, {0, 0}, {23, 59}, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto m = Model(c.version, 2);
    Put(*m, c.words);
    TWlanTransferPage p;
    p.Fill(*m);
    EXPECT_TRUE(p.shown);
    EXPECT_EQ(p.mode, c.mode);
    EXPECT_EQ(p.days, c.days);
    EXPECT_EQ(p.from1, c.from1);
    EXPECT_EQ(p.to1, c.to1);
    EXPECT_EQ(p.from2, c.from2);
    EXPECT_EQ(p.to2, c.to2);
    EXPECT_EQ(p.window2, c.window2);
    EXPECT_EQ(p.lowPower, c.lowPower);
    EXPECT_EQ(p.autoStartShown, c.autoStartShown);
    EXPECT_EQ(p.autoStart, c.autoStart);
    // The edit fields have no state of their own to keep in step: the schedule fields depend on
    // the mode and the second window's fields on its box.
    EXPECT_EQ(p.ScheduleEnabled(), c.mode == wacSchedule);
    EXPECT_EQ(p.Window2EditsEnabled(), c.window2);
  }
}

// Every form the page writes, with bits it does not know beside, comes
// back bit for bit when nothing is edited.
TEST(WlanTransferPageZUV6x0WxD, FillThenStoreWithoutEditsChangesNothing) {
  // The page knows bits 0, 1, 2, 4 and 5 of the first word, so 0xFFC8 sets exactly those it does
  // not know. In the time word the low byte carries the days and bit 7, and the high byte is
  // unknown to it.
  const struct {
    std::uint16_t version;
    TWlanWords words;
  } cases[] = {
      {kWlanAutoStartFirmware, {0x0000, 0x0000, 0, 0, 0, 0}},
      {kWlanAutoStartFirmware, {0x0001, 0x0080, 0, 0, 0, 0}},
      {kWlanAutoStartFirmware, {0x0002, 0x0000, 0, 0, 0, 0}},
      {kWlanAutoStartFirmware, {0x0034, 0x003E, 0x0800, 0x0C00, 0x0D00, 0x1100}},
      {kWlanAutoStartFirmware, {0x0004, 0x0041, 0x0800, 0x1100, 0x0800, 0x1100}},
      {kWlanAutoStartFirmware, {0xFFC8, 0xFF00, 0, 0, 0, 0}},                      // unknown bits, off
      {kWlanAutoStartFirmware, {0x8049, 0xA580, 0, 0, 0, 0}},                      // unknown bits, page full
      {kWlanAutoStartFirmware, {0x0F14, 0x7F7F, 0x0000, 0x173B, 0x0000, 0x173B}},  // unknown bits, schedule
      {kWlanFirmware, {0x0022, 0x0100, 0, 0, 0, 0}},  // bit 5 where the page does not show it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.words);
    auto m = Model(c.version, 2);
    Put(*m, c.words);
    TWlanTransferPage p;
    p.Fill(*m);
    auto written = Model(c.version, 2);
    // The target is a second model with all bits set, not the one that was read. The result
    // matches only if `Store` writes each word completely and takes the unknown bits from what
    // `Fill` saw, not from the target.
    Put(*written, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
    p.Store(*written);
    EXPECT_EQ(Words(*written), c.words);
  }
}

TEST(WlanTransferPageZUV6x0WxD, StoresTheChosenModeAndKeepsTheOtherBits) {
  // Leaves `window2` alone, so the second window stays off. It is then stored as a copy of the
  // first, 0x0800 to 0x1100 twice, which is a form `Fill` reads as switched off.
  const auto schedule = [](TWlanTransferPage& p) {
    p.mode = wacSchedule;
    p.days = 0x3E;
    p.from1 = {8, 0};
    p.to1 = {17, 0};
  };
  const struct {
    const char* what;
    std::uint16_t version;
    TWlanWords before;
    // A plain function pointer, so the lambdas in the table, and `schedule` above, must not
    // capture anything.
    void (*edit)(TWlanTransferPage&);
    TWlanWords after;
  } cases[] = {
      {"hourly as it was", kWlanAutoStartFirmware, {0x0002, 0, 0, 0, 0, 0}, [](TWlanTransferPage&) {},
       {0x0002, 0, 0, 0, 0, 0}},
      {"page full writes bit 7 beside", kWlanAutoStartFirmware, {0x0100, 0x0200, 0, 0, 0, 0},
       [](TWlanTransferPage& p) { p.mode = wacPageFull; }, {0x0101, 0x0280, 0, 0, 0, 0}},
      {"Mon-Fri 08:00-17:00, window 2 off: a copy", kWlanAutoStartFirmware, {0x0040, 0x0100, 0, 0, 0, 0},
       schedule, {0x0044, 0x013E, 0x0800, 0x1100, 0x0800, 0x1100}},
      {"window 2 switched on", kWlanAutoStartFirmware, {0x0004, 0, 0, 0, 0, 0},
       [](TWlanTransferPage& p) {
         // The first word already has the schedule bit, so only days and windows matter here. With
         // the box checked the second window is stored as its own pair: 16:00 to 19:45 becomes
         // 0x1000 and 0x132D.
         p.mode = wacSchedule;
         p.from1 = {6, 0};
         p.to1 = {9, 15};
         p.window2 = true;
         p.from2 = {16, 0};
         p.to2 = {19, 45};
       },
       {0x0004, 0, 0x0600, 0x090F, 0x1000, 0x132D}},
      {"whole day, no day checked", kWlanAutoStartFirmware, {0, 0, 0, 0, 0, 0},
       [](TWlanTransferPage& p) {
         // `from1` needs no edit because a page opened as off starts at 00:00. No day is checked,
         // yet the schedule bit is still written, beside an empty day mask.
         p.mode = wacSchedule;
         p.to1 = {23, 59};
       },
       {0x0004, 0, 0x0000, 0x173B, 0x0000, 0x173B}},
      {"schedule to off clears days and windows only", kWlanAutoStartFirmware,
       {0x8034, 0x413E, 0x0800, 0x1100, 0x1200, 0x1300}, [](TWlanTransferPage& p) { p.mode = wacOff; },
       {0x8030, 0x4100, 0, 0, 0, 0}},
      {"power-saving and auto-start off", kWlanAutoStartFirmware, {0x0032, 0, 0, 0, 0, 0},
       [](TWlanTransferPage& p) {
         // Each box clears only its own bit: 0x0032 loses 0x0010 and 0x0020 and keeps 0x0002, so
         // the hourly mode survives.
         p.lowPower = false;
         p.autoStart = false;
       },
       {0x0002, 0, 0, 0, 0, 0}},
      {"auto-start not shown: bit 5 kept either way", kWlanFirmware, {0x0020, 0, 0, 0, 0, 0},
       [](TWlanTransferPage& p) {
         // On this firmware `autoStart` is not shown, so its value must be ignored and bit 5 taken
         // from the word that was read. `lowPower` still counts, which turns 0x0020 into 0x0030.
         p.autoStart = true;
         p.lowPower = true;
       },
       {0x0030, 0, 0, 0, 0, 0}},
      {"auto-start not shown: a clear bit 5 stays clear", kWlanFirmware, {0x0000, 0, 0, 0, 0, 0},
       [](TWlanTransferPage& p) { p.autoStart = true; }, {0x0000, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto m = Model(c.version, 2);
    Put(*m, c.before);
    TWlanTransferPage p;
    p.Fill(*m);
    c.edit(p);
    // Here the page writes back into the model it was filled from, as a wizard run on one model
    // would, so the words in `after` are `before` plus the edit.
    p.Store(*m);
    EXPECT_EQ(Words(*m), c.after);
  }
}

TEST(WlanTransferPageZUV6x0WxD, ALoggerWithoutWlanKeepsItsWords) {
  const TWlanWords words{0x0034, 0x003E, 0x0800, 0x0C00, 0x0D00, 0x1100};
  for (std::uint16_t keType : {0, 1}) {
    auto m = Model(kBleFirmware, keType);
    Put(*m, words);
    TWlanTransferPage p;
    p.Fill(*m);
    EXPECT_FALSE(p.shown);
    // Without this edit the test would pass even if the hidden page wrote its values. With it, any
    // write would lose the schedule bit in 0x0034.
    p.mode = wacOff;
    p.Store(*m);
    EXPECT_EQ(Words(*m), words);
  }
}

// ---- BLE --------------------------------------------------------------------------------------

TEST(BleTransferPagesZUV6x0WxD, ShowBroadcastingBaseStationAndPassword) {
  // Broadcasting needs bit 2 of the first word. With it, bit 7 of the time word means hourly and
  // wins over days, as in 0x00BE, which is 0x80 plus 0x3E. Without bit 7 at least one day must be
  // set for a time frame; otherwise the page shows off and ignores the stored window. Bits 0, 1, 4
  // and 5 are the four base-station boxes, read only when the firmware has a base station.
  const struct {
    const char* what;
    std::uint16_t version;
    TBleWords words;
    int mode;
    std::uint8_t days;
    TTimeOfDay from, to;
    bool baseShown, record, recordAdvertise, fifo, fifoAdvertise;
  } cases[] = {
      {"off", kBleFirmware, {0x0000, 0x003E, 0x0800, 0x1100}, bbOff, 0, {0, 0}, {0, 0}, true, false, false, false,
       false},
      {"hourly wins over days", kBleFirmware, {0x0004, 0x00BE, 0x0800, 0x1100}, bbHourly, 0, {0, 0}, {0, 0}, true,
       false, false, false, false},
      {"time frame", kBleFirmware, {0x0004, 0x0041, 0x0715, 0x1A3C}, bbTimeFrame, 0x41, {7, 21}, {23, 59}, true,
       false, false, false, false},
      {"time frame without a day is off", kBleFirmware, {0x0004, 0x0000, 0x0800, 0x1100}, bbOff, 0, {0, 0}, {0, 0},
       true, false, false, false, false},
      {"days without bit 2 are off", kBleFirmware, {0x0000, 0x0041, 0x0800, 0x1100}, bbOff, 0, {0, 0}, {0, 0}, true,
       false, false, false, false},
      {"base-station boxes", kBleFirmware, {0x0031, 0, 0, 0}, bbOff, 0, {0, 0}, {0, 0}, true, true, true, true,
       false},
      {"base-station boxes, the other two", kBleFirmware, {0x0002, 0, 0, 0}, bbOff, 0, {0, 0}, {0, 0}, true, false,
       false, false, true},
      {"no base station: boxes clear", kOldBleFirmware, {0x0033, 0, 0, 0}, bbOff, 0, {0, 0}, {0, 0}, false, false,
       false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto m = Model(c.version, 1);
    PutBle(*m, c.words);
    // A value other than "0000", which the page would show as empty.
    m->BLE_PWD = "4711";
    TBleTransferPages p;
    p.Fill(*m);
    EXPECT_TRUE(p.shown);
    EXPECT_EQ(p.broadcast.mode, c.mode);
    EXPECT_EQ(p.broadcast.days, c.days);
    EXPECT_EQ(p.broadcast.from, c.from);
    EXPECT_EQ(p.broadcast.to, c.to);
    EXPECT_EQ(p.broadcast.TimeFrameEnabled(), c.mode == bbTimeFrame);
    EXPECT_EQ(p.baseStation.shown, c.baseShown);
    EXPECT_EQ(p.baseStation.record, c.record);
    EXPECT_EQ(p.baseStation.recordAdvertise, c.recordAdvertise);
    EXPECT_EQ(p.baseStation.fifo, c.fifo);
    EXPECT_EQ(p.baseStation.fifoAdvertise, c.fifoAdvertise);
    EXPECT_EQ(p.password.pin, "4711");
    // Holds for the case with checked base-station boxes too. `Fill` alone neither disables nor
    // empties the password; that happens when the password page is entered and when
    // `TRecordNetPagesZUV6x0WxD` stores.
    EXPECT_TRUE(p.password.enabled);
  }
}

// Covers the password as well as the words. The last case has base-station bits that its firmware
// does not show: they must come back unchanged, and the password beside them must be kept.
TEST(BleTransferPagesZUV6x0WxD, FillThenStoreWithoutEditsChangesNothing) {
  const struct {
    std::uint16_t version;
    TBleWords words;
    const char* pin;
  } cases[] = {
      {kBleFirmware, {0x0000, 0x0000, 0, 0}, ""},
      {kBleFirmware, {0x0004, 0x0080, 0, 0}, "0000"},
      {kBleFirmware, {0x0004, 0x003E, 0x0800, 0x1100}, "1234"},
      {kBleFirmware, {0x0003, 0x0000, 0, 0}, "9876"},  // connect, send nothing: as the logger has it
      {kBleFirmware, {0xFFC8, 0xFF00, 0, 0}, ""},      // unknown bits
      {kBleFirmware, {0x8F0C, 0x1241, 0x0000, 0x173B}, "1111"},
      {kOldBleFirmware, {0x0037, 0x0080, 0, 0}, "2222"},  // base-station bits where the page is missing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.words);
    auto m = Model(c.version, 1);
    PutBle(*m, c.words);
    m->BLE_PWD = c.pin;
    TBleTransferPages p;
    p.Fill(*m);
    auto written = Model(c.version, 1);
    PutBle(*written, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
    // Differs from every `pin` in the table, so a store that skipped the password would show. For
    // "0000" the edit field is empty, so the value written back has to come from what the page
    // remembered in `Fill`.
    written->BLE_PWD = "5555";
    p.Store(*written);
    EXPECT_EQ(BleWords(*written), c.words);
    EXPECT_EQ(written->BLE_PWD, c.pin);
  }
}

TEST(BleTransferPagesZUV6x0WxD, StoresTheChosenBroadcastingAndKeepsTheOtherBits) {
  // `after` shows which bits belong to the broadcasting choice. Hourly adds 0x0004 to the first
  // word and 0x0080 to the time word. Going to off removes the mode bit, the days and the window,
  // so 0x4014 becomes 0x4010 and 0x123E becomes 0x1200.
  const struct {
    const char* what;
    TBleWords before;
    void (*edit)(TBleTransferPages&);
    TBleWords after;
    int reopened;  // the broadcasting mode when filled again
  } cases[] = {
      {"hourly", {0x0100, 0x0200, 0, 0}, [](TBleTransferPages& p) { p.broadcast.mode = bbHourly; },
       {0x0104, 0x0280, 0, 0}, bbHourly},
      {"time frame Mon-Fri", {0x0100, 0x0200, 0, 0},
       [](TBleTransferPages& p) {
         // Monday to Friday goes into the low byte beside the unknown 0x0200, giving 0x023E, and
         // 0x0100 gains the mode bit to become 0x0104.
         p.broadcast.mode = bbTimeFrame;
         p.broadcast.days = 0x3E;
         p.broadcast.from = {8, 0};
         p.broadcast.to = {17, 0};
       },
       {0x0104, 0x023E, 0x0800, 0x1100}, bbTimeFrame},
      {"time frame without a day reads as off", {0, 0, 0, 0},
       [](TBleTransferPages& p) {
         // No day is set. The mode bit and the window are stored all the same, but the empty day
         // mask makes the next `Fill` show off, as `reopened` expects.
         p.broadcast.mode = bbTimeFrame;
         p.broadcast.from = {8, 0};
         p.broadcast.to = {17, 0};
       },
       {0x0004, 0x0000, 0x0800, 0x1100}, bbOff},
      {"time frame to off clears days and window only", {0x4014, 0x123E, 0x0800, 0x1100},
       [](TBleTransferPages& p) { p.broadcast.mode = bbOff; }, {0x4010, 0x1200, 0, 0}, bbOff},
      {"base-station boxes", {0x0008, 0, 0, 0},
       [](TBleTransferPages& p) {
         // Sets the fields directly instead of through `SetRecord` and `SetFifo`, so no coupling
         // takes part. The four boxes add 0x0033 to the 0x0008 that was there, which gives 0x003B.
         p.baseStation.record = p.baseStation.fifo = true;
         p.baseStation.recordAdvertise = p.baseStation.fifoAdvertise = true;
       },
       {0x003B, 0, 0, 0}, bbOff},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto m = Model(kBleFirmware, 1);
    PutBle(*m, c.before);
    TBleTransferPages p;
    p.Fill(*m);
    c.edit(p);
    p.Store(*m);
    EXPECT_EQ(BleWords(*m), c.after);
    // A fresh page object, so the mode comes from the stored words alone and not from the edit
    // just made.
    TBleTransferPages again;
    again.Fill(*m);
    EXPECT_EQ(again.broadcast.mode, c.reopened);
  }
}

TEST(BleTransferPagesZUV6x0WxD, ALoggerWithoutBleKeepsItsWordsAndPassword) {
  auto m = Model(kWlanAutoStartFirmware, 2);
  PutBle(*m, {0x0034, 0x003E, 0x0800, 0x1100});
  m->BLE_PWD = "1234";
  TBleTransferPages p;
  p.Fill(*m);
  EXPECT_FALSE(p.shown);
  // Changes both a word and the password, so that writing either one from the hidden pages would
  // be seen below.
  p.broadcast.mode = bbHourly;
  p.password.pin.clear();
  p.Store(*m);
  EXPECT_EQ(BleWords(*m), (TBleWords{0x0034, 0x003E, 0x0800, 0x1100}));
  EXPECT_EQ(m->BLE_PWD, "1234");
}

// The indented boxes: usable while the box above is checked, and with
// broadcasting off they follow it.
TEST(BleBaseStationPageZUV6x0WxD, IndentedBoxesFollowTheirBoxWhileBroadcastingIsOff) {
  // `checked` is the new state of the box above. It alone decides whether the indented box is
  // usable, while `broadcastOff` decides whether the indented box also takes over that state. With
  // broadcasting scheduled a box can therefore stay checked although it is disabled, as in the
  // fourth row.
  const struct {
    bool advertiseBefore, checked, broadcastOff;
    bool advertiseAfter, enabled;
  } cases[] = {
      {false, true, true, true, true},     // off: follows
      {true, false, true, false, false},   // off: follows
      {false, true, false, false, true},   // scheduled: free
      {true, false, false, true, false},   // scheduled: keeps its state, disabled
      {true, true, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.advertiseBefore << c.checked << c.broadcastOff);
    TBleBaseStationPage r;
    // No `Fill` runs here, so the page is marked as shown by hand.
    r.shown = true;
    r.recordAdvertise = c.advertiseBefore;
    r.SetRecord(c.checked, c.broadcastOff);
    EXPECT_EQ(r.recordAdvertise, c.advertiseAfter);
    EXPECT_EQ(r.RecordAdvertiseEnabled(), c.enabled);

    // A second page runs the same table for the other pair of boxes, which has to follow the same
    // rule.
    TBleBaseStationPage f;
    f.shown = true;
    f.fifoAdvertise = c.advertiseBefore;
    f.SetFifo(c.checked, c.broadcastOff);
    EXPECT_EQ(f.fifoAdvertise, c.advertiseAfter);
    EXPECT_EQ(f.FifoAdvertiseEnabled(), c.enabled);
  }
}

TEST(BleBaseStationPageZUV6x0WxD, EnteringThePageAllowsOnlineValuesOnlyWhenTheyCanBeSent) {
  // Two rules meet on entry. If online values are not allowed, `fifo` is cleared and disabled
  // together with its indented box. If broadcasting is off, each indented box takes the state of
  // the box above it. In the last row `fifo` goes from true to false and its indented box stays
  // clear, while `recordAdvertise` turns true because `record` is checked.
  const struct {
    bool onlineAllowed, broadcastOff;
    bool fifo, fifoAdvertise, fifoEnabled, fifoAdvertiseEnabled;
    bool recordAdvertise;
  } cases[] = {
      {true, false, true, false, true, true, false},
      {true, true, true, true, true, true, true},
      {false, false, false, false, false, false, false},  // scheduled: the indented box keeps its (clear) state
      {false, true, false, false, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.onlineAllowed << c.broadcastOff);
    TBleBaseStationPage p;
    p.shown = true;
    // Both upper boxes start checked and both indented ones clear, so a change made by `Enter` can
    // be seen in either direction.
    p.record = true;
    p.fifo = true;
    p.Enter(c.onlineAllowed, c.broadcastOff);
    EXPECT_EQ(p.fifo, c.fifo);
    EXPECT_EQ(p.fifoAdvertise, c.fifoAdvertise);
    EXPECT_EQ(p.FifoEnabled(), c.fifoEnabled);
    EXPECT_EQ(p.FifoAdvertiseEnabled(), c.fifoAdvertiseEnabled);
    // The online rule must not touch this box, whatever the arguments are.
    EXPECT_TRUE(p.record);
    EXPECT_EQ(p.recordAdvertise, c.recordAdvertise);
  }
}

TEST(BleBaseStationPageZUV6x0WxD, OnlineValuesNeedThresholdsAndABleCondition) {
  // All conditions must hold: firmware with limits, thresholds in use, and at least one row whose
  // BLE condition is not 0. One such row is enough, so {0, 2} is allowed, while {0, 0} and an
  // empty list are not.
  const struct {
    const char* what;
    std::uint16_t version;
    bool useLimits;
    std::vector<int> ble;  // the rows' BLE conditions
    bool allowed;
  } cases[] = {
      {"thresholds with a BLE condition", kBleFirmware, true, {0, 2}, true},
      {"every condition never", kBleFirmware, true, {0, 0}, false},
      {"no rows", kBleFirmware, true, {}, false},
      {"thresholds not used", kBleFirmware, false, {3}, false},
      {"no limits in the firmware", 0x0217, true, {3}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto m = Model(c.version, 1);
    TLimitsPage limits;
    // Taken from the model, so the case with version 0x0217 tests a limits page that is not shown
    // although its box and row are set.
    limits.shown = m->hasLimits();
    limits.useLimits = c.useLimits;
    for (int b : c.ble) {
      TLimitRowModel row;
      row.ble = b;
      limits.rows.push_back(row);
    }
    EXPECT_EQ(OnlineValuesAllowed(*m, limits), c.allowed);
  }
}

TEST(BlePasswordPageZUV6x0WxD, EmptyOrFourDigits) {
  const struct {
    const char* pin;
    bool valid;
  } cases[] = {
      {"", true}, {"4711", true}, {"123", false}, {"12a4", false}, {"12345", false}, {" 123", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pin);
    auto m = Model(kBleFirmware, 1);
    m->BLE_PWD = c.pin;
    TBleTransferPages p;
    p.Fill(*m);  // a longer value from the model is shown as it is, and refused
    EXPECT_EQ(p.password.pin, c.pin);
    EXPECT_EQ(p.password.Valid(), c.valid);
  }
}

// The logger reports "0000" when it has no password: that is shown as no
// password, and an empty edit writes it back as it was.
TEST(BlePasswordPageZUV6x0WxD, TheNoPasswordValueShowsEmpty) {
  // "0000" is written back only if the logger held it and the field is still empty when stored. A
  // real password that the user deletes is stored as an empty string instead, as in the fourth
  // row. The third row shows that a base-station transfer does not turn a held "0000" into an
  // empty string either.
  const struct {
    const char* held;
    const char* shown;
    const char* typed;  // null: left as shown
    bool transfer;
    const char* stored;
  } cases[] = {
      {"0000", "", nullptr, false, "0000"},
      {"0000", "", "4711", false, "4711"},
      {"0000", "", nullptr, true, "0000"},
      {"4711", "4711", "", false, ""},
      {"", "", nullptr, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.held << " " << (c.typed ? c.typed : "-") << " " << c.transfer);
    auto m = Model(kBleFirmware, 1);
    m->BLE_PWD = c.held;
    TRecordNetPagesZUV6x0WxD pages;
    pages.Fill(*m);
    EXPECT_EQ(pages.ble.password.pin, c.shown);
    // Typed before the page change below, so the transfer rule applied on entering the password
    // page sees the edited value.
    if (c.typed) pages.ble.password.pin = c.typed;
    pages.ble.baseStation.record = c.transfer;
    pages.PageChanging(npBLEBaseStation, npBLEPassword, true, false);
    pages.Store(*m);
    EXPECT_EQ(m->BLE_PWD, c.stored);
  }
}

TEST(BlePasswordPageZUV6x0WxD, ABaseStationTransferClearsAndDisablesThePassword) {
  // Either box alone counts as a transfer and is enough to empty and disable the password.
  const struct {
    bool record, fifo;
    bool enabled;
    const char* stored;
  } cases[] = {
      {false, false, true, "4711"},
      {true, false, false, ""},
      {false, true, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.record << c.fifo);
    auto m = Model(kBleFirmware, 1);
    m->BLE_PWD = "4711";
    TRecordNetPagesZUV6x0WxD pages;
    pages.Fill(*m);
    pages.ble.baseStation.record = c.record;
    pages.ble.baseStation.fifo = c.fifo;
    // Entering the password page is what applies the rule. The last argument allows online values.
    EXPECT_FALSE(pages.PageChanging(npBLEBaseStation, npBLEPassword, true, true).refuse);
    EXPECT_EQ(pages.ble.password.enabled, c.enabled);
    EXPECT_EQ(pages.ble.password.pin, c.enabled ? "4711" : "");
    pages.Store(*m);
    EXPECT_EQ(m->BLE_PWD, c.stored);
  }
  // Finish stores no password beside a transfer even when the page was
  // never entered again after the choice.
  auto m = Model(kBleFirmware, 1);
  m->BLE_PWD = "4711";
  // The transfer comes from the model itself and no `PageChanging` call follows, so it must be
  // `Store` that drops the password.
  m->BLE_CFG = kBleCfgRecord;
  TRecordNetPagesZUV6x0WxD pages;
  pages.Fill(*m);
  pages.Store(*m);
  EXPECT_EQ(m->BLE_PWD, "");
}

// ---- page changes -----------------------------------------------------------------------------

TEST(RecordNetPagesZUV6x0WxD, PageChangesCheckThePasswordAndSkipTheNotesForwardOnly) {
  // The password is checked only when its page is left forward, so a user can go back with a bad
  // one. The notes page is skipped only forward too, otherwise going back could never show it.
  // When both rules apply the refusal wins and `skipForward` stays false.
  const struct {
    const char* what;
    const char* pin;
    bool skipInfo;
    TNetPage current, next;
    bool forward;
    bool refuse, skipForward;
  } cases[] = {
      {"bad password forward", "123", false, npBLEPassword, npOther, true, true, false},
      {"bad password backward", "123", false, npBLEPassword, npBLEBaseStation, false, false, false},
      {"good password forward", "4711", false, npBLEPassword, npOther, true, false, false},
      {"empty password forward", "", false, npBLEPassword, npOther, true, false, false},
      {"notes skipped forward", "", true, npWLAN, npBLEInfo, true, false, true},
      {"notes shown backward", "", true, npBLESettings, npBLEInfo, false, false, false},
      {"notes shown when not skipped", "", false, npOther, npBLEInfo, true, false, false},
      {"bad password is checked before the notes", "12345", true, npBLEPassword, npBLEInfo, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto m = Model(kBleFirmware, 1);
    m->BLE_PWD = c.pin;
    TRecordNetPagesZUV6x0WxD pages;
    pages.Fill(*m);
    // Set after `Fill`, since the choice is made on the page and each case needs its own value.
    pages.ble.info.skip = c.skipInfo;
    const TNetPageStep step = pages.PageChanging(c.current, c.next, c.forward, true);
    EXPECT_EQ(step.refuse, c.refuse);
    EXPECT_EQ(step.skipForward, c.skipForward);
    // The text is compared exactly, including the space at its end, and has to be empty when the
    // change is allowed.
    EXPECT_EQ(step.error, c.refuse ? "The password must be empty or consist of exactly 4 digits. " : "");
  }
}

TEST(RecordNetPagesZUV6x0WxD, EnteringTheBaseStationPageAppliesTheOnlineRule) {
  auto m = Model(kBleFirmware, 1);
  // Online values are checked in the logger but will be refused on entry, and the advertise bit
  // for full pages is missing, so the step has something to clear and something to set.
  m->BLE_CFG = kBleCfgFifo | kBleCfgFifoAdvertise | kBleCfgRecord;
  TRecordNetPagesZUV6x0WxD pages;
  pages.Fill(*m);
  // The rest depends on this: only with broadcasting off do the indented boxes follow the boxes
  // above them.
  ASSERT_EQ(pages.ble.broadcast.mode, bbOff);
  pages.PageChanging(npBLESettings, npBLEBaseStation, true, false);
  EXPECT_FALSE(pages.ble.baseStation.fifo);
  EXPECT_FALSE(pages.ble.baseStation.fifoAdvertise);
  EXPECT_FALSE(pages.ble.baseStation.FifoEnabled());
  EXPECT_TRUE(pages.ble.baseStation.recordAdvertise);  // broadcasting off: follows "full pages"
  pages.Store(*m);
  // The entry step changes the page only; the model gets the result through `Store`. Both fifo
  // bits are gone and the advertise bit for full pages has been added.
  EXPECT_EQ(m->BLE_CFG, kBleCfgRecord | kBleCfgRecordAdvertise);

  // A failed password check runs no entry step.
  m->BLE_PWD = "12";
  pages.Fill(*m);
  // Has to be set by hand: the model was stored without the fifo bits above, so `Fill` has just
  // cleared this box.
  pages.ble.baseStation.fifo = true;
  EXPECT_TRUE(pages.PageChanging(npBLEPassword, npBLEBaseStation, true, false).refuse);
  // Online values are not allowed in the call above, so entering the base-station page would have
  // cleared this box. That it is still checked proves the refusal came first.
  EXPECT_TRUE(pages.ble.baseStation.fifo);
}

}  // namespace
}  // namespace zuv
