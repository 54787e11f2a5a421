// Data files (.zuv) read back by Python's zlib and struct: block order per
// model, header values, value rows, time window, split files.
#include <cmath>

#include "WriterFixture.h"
#include "sillek/common/uTicks.h"
#include "sillek/model/uZUV610.h"
#include "sillek/model/uZUV610C.h"
#include "sillek/model/uZUV64.h"
#include "sillek/pages/uPageFamilies.h"

using namespace sillek;
using namespace sillek::test;

namespace {
constexpr std::int64_t S = kTicksPerSecond;
}

TEST_F(WriterTest, RowsCarryNoValueAndGapMarkers) {
  auto* z = Model();
  // Channel 0 at 0, 1, 2 s; channel 3 at 1 and 3 s, its 1 s value a gap.
  Add(z, 0, 0, 10);
  // The two channels give four distinct times, 0 to 3 s, and each becomes one row. At 1 s channel
  // 0 has a value while channel 3 has a gap, so that row needs both kinds of cell.
  Add(z, 0, 1 * S, 12);
  Add(z, 0, 2 * S, 14);
  Add(z, 3, 1 * S, 0x7FF0);
  Add(z, 3, 3 * S, -4);
  Choose(Path("rows.zuv"));
  Save(TSaveThreadClass::Base);
  EXPECT_EQ(LastKind(), smkDone);
  // The file of an unknown model has no block of names, so the script must be told the row width,
  // two channels.
  auto j = ReadZuv(Path("rows.zuv"), 2);
  EXPECT_EQ(j["types"], nlohmann::json({0, 8}));  // no header blocks for an unknown model
  ASSERT_EQ(j["rows"].size(), 4u);
  // Compares one row: the time in days, then the cells of channels 0 and 3 as bit patterns,
  // because the markers for no value and gap are told apart by their exact bits.
  const auto row = [&](int r, double days, std::uint32_t a, std::uint32_t b) {
    EXPECT_DOUBLE_EQ(j["rows"][r][0].get<double>(), days) << r;
    EXPECT_EQ(j["rows"][r][1], a) << r;
    EXPECT_EQ(j["rows"][r][2], b) << r;
  };
  row(0, 0, Bits(6.0f), Bits(NoValue()));
  row(1, TicksToDays(S), Bits(7.0f), Bits(GapValue()));
  row(2, TicksToDays(2 * S), Bits(8.0f), Bits(NoValue()));
  // Raw -4 gives -4 * 0.5 + 1 = -1; channel 0 has already ended and is filled with the marker.
  row(3, TicksToDays(3 * S), Bits(NoValue()), Bits(-1.0f));
  EXPECT_EQ(Files(), std::vector<std::string>{"rows.zuv"});
  EXPECT_EQ(saved, std::vector<std::string>{Path("rows.zuv")});
  // The gap does not count: the progress ends below 100 %.
  std::int64_t last = -1;
  for (const auto& r : reports)
    if (r.kind == smkProgress) last = r.value;
  // Five samples were read and four of them are values: 4 / 5 = 80 %.
  EXPECT_EQ(last, 80);
}

TEST_F(WriterTest, Zuv610HeaderBlocksAndRows) {
  auto* z = Model<TZUV610>();
  z->ID_CLASS = 0x6601;
  z->ID_VER = 0x0306;  // extended: the name is written
  z->ID_VER_PC = 0x0400;
  z->SN = 123456;
  z->NAME = "K\xC3\xBChlhaus";
  z->DIFFTIME = -42;
  // In the file the third number comes first and the second after it, then the two limits: {1, 2,
  // 3, 10.5, 20.25} is read back as 3, 2, 10.5, 20.25. The first number is not written.
  z->LIMITS[0] = {1, 2, 3, 10.5f, 20.25f};
  z->LIMITS[5] = {1, 0, 0, 7, 8};  // both conditions 0: zeros
  z->CAL_RH = true;
  z->CAL_T = true;
  z->CAL_T_RH = true;
  z->CAL_INFO = "cal";
  z->CAL_DATE = 9000.5;
  // All eight points differ, so a swap of low and high or of actual and set value would show in
  // the checks below.
  z->CAL_RH_ACT_LO = 11;
  z->CAL_RH_SET_LO = 10;
  z->CAL_RH_ACT_HI = 91;
  z->CAL_RH_SET_HI = 90;
  z->CAL_T_ACT_LO = 1;
  z->CAL_T_SET_LO = 2;
  z->CAL_T_ACT_HI = 3;
  z->CAL_T_SET_HI = 4;
  const std::int64_t t0 = 1000 * S;
  for (std::uint32_t ch : {0u, 5u, 6u, 7u})
    for (int k = 0; k < 3; ++k) Add(z, ch, t0 + k * S, static_cast<std::int16_t>(100 + k));
  Choose(Path("a.zuv"));
  // The class is chosen by the version 0x0400, while the file's block 5 carries ID_VER, 0x0306.
  Save(CreateSaveThreadClass(0x6601, 0x0400));
  ASSERT_EQ(LastKind(), smkDone);
  auto j = ReadZuv(Path("a.zuv"));
  EXPECT_EQ(j["types"], nlohmann::json({0, 20, 1, 2, 3, 13, 5, 15, 6, 7, 11, 12, 8}));
  EXPECT_EQ(j["b0"], nlohmann::json({"VELMORANT", 1, 0}));
  // The header keeps the absolute start, 1000 s. The row times further down count from it, so the
  // third row says 2 s.
  EXPECT_DOUBLE_EQ(j["b2"].get<double>(), TicksToDays(t0));
  EXPECT_EQ(j["b3"][0], "ZUV123456");
  EXPECT_EQ(j["b13"][0], "K\xC3\xBChlhaus");  // written in code page 1252, read back as such
  EXPECT_EQ(j["b5"][1], nlohmann::json({0x6601, 0x0306}));
  EXPECT_EQ(j["b15"][2], -42.0);
  EXPECT_EQ(j["b11"][0], nlohmann::json({3, 2, 10.5, 20.25}));
  // Entries follow the saved channels, not the channel numbers: index 1 is channel 5. The same
  // holds for the calibration block, where indexes 2 and 3 are channels 6 and 7.
  EXPECT_EQ(j["b11"][1], nlohmann::json({0, 0, 0.0, 0.0}));
  // Humidity on channel 5; with CAL_T the temperature points go to
  // channel 7 only.
  EXPECT_EQ(j["b12"][1], nlohmann::json({1, "cal", 9000.5, 11.0, 10.0, 91.0, 90.0}));
  EXPECT_EQ(j["b12"][2][0], 0);
  EXPECT_EQ(j["b12"][3], nlohmann::json({1, "cal", 9000.5, 1.0, 2.0, 3.0, 4.0}));
  ASSERT_EQ(j["rows"].size(), 3u);
  EXPECT_DOUBLE_EQ(j["rows"][2][0].get<double>(), TicksToDays(2 * S));
  const std::uint32_t chans[] = {0, 5, 6, 7};
  // Row 1 holds the second sample of each channel, raw 101, converted by the model's own rule for
  // that channel.
  for (int c = 0; c < 4; ++c) EXPECT_EQ(j["rows"][1][c + 1], Bits(z->CalcChValue(chans[c], 101))) << c;
  EXPECT_EQ(j["b6"].size(), 4u);
}

TEST_F(WriterTest, Zuv610BeforeExtendedHasNoNameAndTempCalOnChannel6) {
  auto* z = Model<TZUV610>();
  z->ID_CLASS = 0x6601;
  // One below 0x0306, the version with which the test above gets its name written.
  z->ID_VER = 0x0305;
  z->NAME = "Name";
  // CAL_T stays unset here, which moves the temperature calibration from channel 7 to channel 6.
  z->CAL_T_RH = true;
  Add(z, 6, 0, 1);
  Add(z, 7, 0, 1);
  Choose(Path("b.zuv"));
  Save(TSaveThreadClass::ZUV610);
  auto j = ReadZuv(Path("b.zuv"));
  EXPECT_EQ(j["b13"][0], "");
  // Index 0 is channel 6 and index 1 channel 7, as these are the only channels saved.
  EXPECT_EQ(j["b12"][0][0], 1);
  EXPECT_EQ(j["b12"][1][0], 0);
}

TEST_F(WriterTest, Zuv610cBlocksUtcIdentitiesAndNoGapTest) {
  auto* z = Model<TZUV610C>();
  z->ID_CLASS = 0x6601;
  z->ID_VER = 0x0602;
  z->ID_VER_PC = 0x0602;
  z->SN = 77;
  z->ZUVNAME = "Box";
  for (int i = 0; i < 2; ++i) {
    auto* c = z->Channels.Add(std::make_unique<TZuvChannel>());
    c->Info.sName = "C" + std::to_string(i);
    c->Limit->alarm_condition = 1;
    c->Limit->rec_condition = 2;
    c->Limit->limit_L1 = -1.5;
    c->Limit->limit_L2 = 2.5;
    // Both channels get the same limits, but only the first is marked as read. The second must
    // come out as zeros, which shows that the mark decides and not the numbers.
    c->Limit->bReaderRead = i == 0;
  }
  // Has to be set before Choose, which copies it to the save list.
  read.Utc = {true, 3600 * S};
  Add(z, 0, 5 * S, 0x7FF0);
  Add(z, 1, 5 * S, 3);
  Add(z, 4, 5 * S, 3);  // beyond the model's channels: zero limit
  Choose(Path("c.zuv"));
  // The save list is filled by Choose, so the buffer can be reached only from here on; item 0 is
  // that of channel 0.
  save.GetItem(0)->channel_sn = 0xDEADBEEF;
  Save(CreateSaveThreadClass(0x6601, 0x0602));
  ASSERT_EQ(LastKind(), smkDone);
  auto j = ReadZuv(Path("c.zuv"));
  EXPECT_EQ(j["types"], nlohmann::json({0, 20, 1, 2, 3, 13, 5, 25, 15, 6, 7, 26, 11, 8}));
  EXPECT_EQ(j["b13"][0], "Box");
  EXPECT_EQ(j["b25"][2], nlohmann::json({1, TicksToDays(3600 * S)}));
  EXPECT_EQ(j["b26"][0], 1);
  // The script reads the serial number as a signed 32-bit number, so the expected value is
  // converted in the same way.
  EXPECT_EQ(j["b26"][1][0][0], static_cast<std::int32_t>(0xDEADBEEF));
  EXPECT_EQ(j["b11"][0], nlohmann::json({1, 2, -1.5, 2.5}));
  EXPECT_EQ(j["b11"][1], nlohmann::json({0, 0, 0.0, 0.0}));  // not read from a page
  EXPECT_EQ(j["b11"][2], nlohmann::json({0, 0, 0.0, 0.0}));
  // The raw gap value is converted like any other value.
  EXPECT_EQ(j["rows"][0][1], Bits(z->CalcChValue(0, 0x7FF0)));
}

TEST_F(WriterTest, Zuv64FamilyLimitsAndDBusSideFiles) {
  auto* z = Model<TZUV64c>();
  z->ID_CLASS = 0x661D;
  z->ID_VER_PC = 0x0300;
  z->NAME = "Crate";
  z->LIMITS[0] = {1, 1, 1, 5, 6};  // the ZUV64C writes no limits
  Add(z, 0, 2 * S, 1);
  // The list is shared by the whole program. It is cleared before use and again right after the
  // save, ahead of the first ASSERT, so that no other test finds these blocks.
  DBusDataList().Clear();
  // The second argument is the order. File names count orders from 1, so order 0 goes to "order1"
  // and order 7 to "order8", while the column inside the file keeps the 0.
  auto* d = DBusDataList().addBlock(2 * S, 0, 0x1234ABCD);
  d->addData(1);
  d->addData(255);
  DBusDataList().addBlock(3 * S, 7, 0);
  DBusDataList().addBlock(3 * S, 9, 0);  // no side file for order 9
  Choose(Path("d.zuv"));
  Save(CreateSaveThreadClass(0x661D, 0x0300));
  DBusDataList().Clear();
  ASSERT_EQ(LastKind(), smkDone);
  EXPECT_EQ(Files(), (std::vector<std::string>{"d.zuv", "d_dbus_order1.csv", "d_dbus_order8.csv"}));
  auto j = ReadZuv(Path("d.zuv"));
  EXPECT_EQ(j["types"], nlohmann::json({0, 20, 1, 2, 3, 13, 5, 15, 6, 7, 11, 12, 8}));
  EXPECT_EQ(j["b13"][0], "Crate");
  // The limits set above carry distinct non-zero values, so zeros here prove that they were left
  // out.
  EXPECT_EQ(j["b11"][0], nlohmann::json({0, 0, 0.0, 0.0}));
  EXPECT_EQ(j["b12"][0][0], 0);
  // Opened as binary so that the carriage return before each line feed stays visible; getline
  // removes only the line feed.
  std::ifstream in(Path("d_dbus_order1.csv"), std::ios::binary);
  std::string head, line;
  std::getline(in, head);
  std::getline(in, line);
  EXPECT_EQ(head, "Time;Order;Start address;Size in bytes;Data;\r");
  // The time at the start of the line is skipped. The rest is order 0, the address, the size of 2
  // bytes and the two bytes 1 and 255, each closed by a semicolon.
  EXPECT_NE(line.find(";0;0x1234ABCD;2;1;255;\r"), std::string::npos) << line;
}

TEST_F(WriterTest, Zuv64FirstGenerationWritesLimits) {
  auto* z = Model<TZUV64>();
  z->ID_CLASS = 0x661D;
  z->LIMITS[1] = {1, 2, 1, 5, 6};
  Add(z, 1, 0, 1);
  Choose(Path("e.zuv"));
  // Version 0x0100 selects the first generation, which writes the limits that the test above found
  // missing for 0x0300.
  Save(CreateSaveThreadClass(0x661D, 0x0100));
  auto j = ReadZuv(Path("e.zuv"));
  EXPECT_EQ(j["b11"][0], nlohmann::json({1, 2, 5.0, 6.0}));
}

TEST_F(WriterTest, TimeWindowCutsExactlyAndFileTimesCountFromTheFirstRow) {
  auto* z = Model<TZUV64>();
  z->ID_CLASS = 0x661D;
  for (int k = 0; k < 10; ++k) Add(z, 0, k * S, static_cast<std::int16_t>(k));
  // The last channel's values all lie before the window.
  Add(z, 2, 0, 1);
  Choose(Path("w.zuv"));
  Save(TSaveThreadClass::ZUV64, 1, 3 * S, 6 * S);
  ASSERT_EQ(LastKind(), smkDone);
  auto j = ReadZuv(Path("w.zuv"));
  // The header names the first row's time, 3 s, and the rows count from there: the row for 5 s
  // says 2 s.
  EXPECT_DOUBLE_EQ(j["b2"].get<double>(), TicksToDays(3 * S));
  ASSERT_EQ(j["rows"].size(), 4u);  // 3, 4, 5 and 6 s: both ends belong to the window
  for (int r = 0; r < 4; ++r) {
    EXPECT_DOUBLE_EQ(j["rows"][r][0].get<double>(), TicksToDays(r * S));
    // Row r holds the sample taken at r + 3 seconds, whose raw value is r + 3 as well.
    EXPECT_EQ(j["rows"][r][1], Bits(z->CalcChValue(0, static_cast<std::int16_t>(r + 3))));
    EXPECT_EQ(j["rows"][r][2], Bits(NoValue()));
  }
  EXPECT_EQ(reports.back().kind, smkDone);
}

TEST_F(WriterTest, LongRecordingIsSplitIntoNumberedFiles) {
  auto* z = Model<TZUV64>();
  z->ID_CLASS = 0x661D;
  for (int k = 0; k < 2500; ++k) Add(z, 0, k * S / 4, static_cast<std::int16_t>(k));
  Choose(Path("s.zuv"));
  // The limit counts rows: 2500 of them give files of 1000, 1000 and 500. It needs no reset, since
  // SetUp sets it again for the next test.
  rec.SetMaxSize(1000);
  Save(TSaveThreadClass::ZUV64);
  ASSERT_EQ(LastKind(), smkDone);
  EXPECT_EQ(Files(), (std::vector<std::string>{"s.zuv", "s_E1.zuv", "s_E2.zuv"}));
  // The files are reported in the order of their making, which is also the order in time.
  EXPECT_EQ(saved, (std::vector<std::string>{Path("s.zuv"), Path("s_E1.zuv"), Path("s_E2.zuv")}));
  const std::size_t rows[] = {1000, 1000, 500};
  const char* names[] = {"s.zuv", "s_E1.zuv", "s_E2.zuv"};
  for (int f = 0; f < 3; ++f) {
    auto j = ReadZuv(Path(names[f]));
    // Every file starts with its own header and counts from its first row.
    EXPECT_DOUBLE_EQ(j["b2"].get<double>(), TicksToDays(f * 1000 * S / 4)) << f;
    ASSERT_EQ(j["rows"].size(), rows[f]) << f;
    EXPECT_EQ(j["rows"][0][0], 0.0);
    // The second row of file f is sample f * 1000 + 1, so no sample is lost or repeated at a
    // split: file 1 goes on with 1000 and 1001.
    EXPECT_EQ(j["rows"][1][1], Bits(z->CalcChValue(0, static_cast<std::int16_t>(f * 1000 + 1))));
  }
}

TEST_F(WriterTest, SplitEndingWithTheLastValueMakesNoEmptyFile) {
  auto* z = Model<TZUV64>();
  z->ID_CLASS = 0x661D;
  // 2000 rows fill two files of 1000 exactly. A new file may be started only once a further value
  // is there, or a third with nothing but a header would appear.
  for (int k = 0; k < 2000; ++k) Add(z, 0, k * S, 1);
  Choose(Path("x.zuv"));
  rec.SetMaxSize(1000);
  Save(TSaveThreadClass::ZUV64);
  ASSERT_EQ(LastKind(), smkDone);
  EXPECT_EQ(Files(), (std::vector<std::string>{"x.zuv", "x_E1.zuv"}));
}
