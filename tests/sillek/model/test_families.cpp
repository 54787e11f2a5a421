/*
 * Checks the card models whose channels have fixed numbers, mainly TZUV610, and with them TZUV610C
 * and the ZUV64 family. Raw words are turned into values, texts and limits and compared with
 * numbers worked out by hand, while configuration bits and the version word switch between
 * conversions. One test writes a whole model to an INI file and reads it back through the INI
 * reader; the last one checks which class the factory builds for a version. Models are set up
 * directly through their fields, without a card.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "sillek/common/uTicks.h"
#include "sillek/model/uZUV610.h"
#include "sillek/model/uZUV610C.h"
#include "sillek/model/uZUV64.h"
#include "core/ubFileUtils.h"
#include "platform/FileVersion.h"
#include "platform/IniFile.h"

using namespace sillek;

namespace {

// Sets the card's version and the PC version to the same word, high byte major and low byte minor,
// so 0x050E is 5.14. The model is returned by value, and tests copy it to vary one setting at a
// time.
TZUV610 Zuv610(std::uint16_t ver) {
  TZUV610 z;
  z.ID_CLASS = 0x6601;
  z.ID_VER = z.ID_VER_PC = ver;
  return z;
}

TEST(Zuv610Model, TemperatureWordByMode) {
  TZUV610 std514 = Zuv610(0x050E);  // 5.14: temperature modes by the EXT bits
  EXPECT_EQ(std514.GetTMode(), cT_STD);
  // Bit 14 marks the newer format; the remaining 400 counts sixteenths of a degree, 400 / 16 = 25.
  const std::int16_t word = 0x4000 | 400;
  EXPECT_FLOAT_EQ(std514.CalcChValue(7, word), 25.0f);                      // 1/16 degree
  // Without bit 14 the old scale applies: 1023 / 2047 * 70 - 10 is about 24.98 degrees. Both
  // formats can thus be told apart word by word.
  EXPECT_FLOAT_EQ(std514.CalcChValue(7, 1023), static_cast<float>(1023 / 2047.0 * 70 - 10));  // old scale
  EXPECT_TRUE(IsNaNValue(std514.CalcChValue(7, 0x2000)));  // the old format's "no value"
  EXPECT_FALSE(std514.IsValidValue(7, std514.CalcChValue(7, 0x2000)));
  TZUV610 thermo = std514;
  // The cINT constants are bit numbers, not masks, and have to be shifted before they go into
  // INT_CFG.
  thermo.INT_CFG = 1u << cINT_T_EXT1;
  EXPECT_EQ(thermo.GetTMode(), cT_THERMO1);
  EXPECT_FLOAT_EQ(thermo.CalcChValue(7, 100), 25.0f);  // 1/4 degree
  // As a signed word 0x82FF is -32001, a quarter of which would be -8000.25; the model gives -8000
  // without the fraction.
  EXPECT_FLOAT_EQ(thermo.CalcChValue(7, static_cast<std::int16_t>(0x82FF)), -8000.0f);
  EXPECT_EQ(thermo.GetChName(7), "T");
  TZUV610 light = std514;
  light.INT_CFG = 1u << cINT_T_EXT0;
  // In light mode the same word 100 counts in steps of 4, and name and unit of channel 7 change
  // with the mode.
  EXPECT_FLOAT_EQ(light.CalcChValue(7, 100), 400.0f);
  EXPECT_EQ(light.GetChName(7), "L1");
  EXPECT_EQ(light.GetChUnit(7), "lux");
  // One minor version earlier, 5.13, there is no such mode yet.
  EXPECT_EQ(Zuv610(0x050D).GetTMode(), cT_NONE);
}

TEST(Zuv610Model, AccelerationRangeBitAndCalibration) {
  TZUV610 z = Zuv610(0x0500);
  z.X2G_GAIN_USR = 0.004f;
  z.X2G_OFS_USR = -0.25f;
  z.X10G_GAIN_USR = 0.02f;
  z.X10G_OFS_USR = -0.5f;
  // A sample with bit 14 uses the 10 g line even when 2 g is configured.
  EXPECT_FLOAT_EQ(z.CalcChValue(2, 0x4000 | 100), static_cast<float>(100 * 0.02f - 0.5));
  EXPECT_FLOAT_EQ(z.CalcChValue(2, 100), static_cast<float>(100 * 0.004f - 0.25));
  // The low 14 bits are a signed number: all of them set is -1, so the result is -0.004 - 0.25 =
  // -0.254. Bit 14 is clear, so the 2 g line is used.
  EXPECT_FLOAT_EQ(z.CalcChValue(2, 0x3FFF), static_cast<float>(-1 * 0.004f - 0.25));  // 14-bit sign
  // These calls get no raw word and so cannot see bit 14; they follow the configured range in
  // SMB_CFG instead.
  EXPECT_FLOAT_EQ(z.getChGain(2), 0.004f);
  z.SMB_CFG = 1u << cSMB_HIGH_G;
  EXPECT_FLOAT_EQ(z.getChGain(2), 0.02f);
  EXPECT_FLOAT_EQ(z.getChOffset(2), -0.5f);
}

TEST(Zuv610Model, HumidityCalibrationAndHold) {
  TZUV610 z = Zuv610(0x0306);
  EXPECT_FLOAT_EQ(z.CalcChValue(5, 4000), 40.0f);  // no points: unchanged
  z.CAL_RH = true;
  z.CAL_RH_ACT_LO = 10;
  z.CAL_RH_SET_LO = 12;
  z.CAL_RH_ACT_HI = 90;
  z.CAL_RH_SET_HI = 92;
  // The raw word counts hundredths: 4000 is 40 %. The points 10 to 12 and 90 to 92 give gain 1 and
  // offset 2, hence 42.
  EXPECT_FLOAT_EQ(z.CalcChValue(5, 4000), 42.0f);
  EXPECT_FLOAT_EQ(z.CalcChValue(5, 10230), 100.0f);  // 104.3 held
  EXPECT_FLOAT_EQ(z.GetLimitValue(5, 10230), 104.3f);  // a limit is not held
  // Gain and offset apply to the raw word, so the hundredth is already in the gain. The sum must
  // agree with the direct conversion up to float rounding.
  EXPECT_NEAR(z.getChGain(5) * 4000 + z.getChOffset(5), z.CalcChValue(5, 4000), 1e-4);
  // A degenerate pair switches calibration off.
  z.CAL_RH_SET_HI = z.CAL_RH_SET_LO;
  // Changing the points alone does not switch anything; CAL_RH falls only when this check is run.
  z.CheckCalMode();
  EXPECT_FALSE(z.CAL_RH);
  // A zero span that is used anyway gives no value, not a crash.
  z.CAL_RH = true;
  // Both spans are now zero, the set points from above and the actual points from here, so the
  // line would be 0 / 0.
  z.CAL_RH_ACT_HI = z.CAL_RH_ACT_LO;
  EXPECT_TRUE(IsNaNValue(z.CalcChValue(5, 4000)));
  // Where the value call answers "no value", the gain call falls back to a neutral 1.
  EXPECT_EQ(z.getChGain(5), 1.0f);
}

TEST(Zuv610Model, InverseLimitsAndNames) {
  TZUV610 z = Zuv610(0x0402);
  // Channel 0 counts in tenths here: 400 becomes 4000, while 5000 would become 50000, more than a
  // signed 16-bit word holds, and stops at 32000. With the 14 bar sensor below the step is 1 and
  // 400 stays 400.
  EXPECT_EQ(z.GetInvLimitValue(0, 400.0f), 4000);
  EXPECT_EQ(z.GetInvLimitValue(0, 5000.0f), 32000);  // held
  EXPECT_EQ(z.GetInvLimitValue(1, -4000.0f), -32000);
  EXPECT_EQ(z.GetInvLimitValue(14, 3.0f), 2048);  // 2047.5: halves to even
  z.INT_CFG = 1u << cINT_MS_14BAR;
  EXPECT_EQ(z.GetInvLimitValue(0, 400.0f), 400);
  z.SetLimit(40, 1, 1, 1, 1);  // beyond the channels: ignored
  z.SetLimit(31, 1, 2, 3, 4);
  EXPECT_EQ(z.LIMITS[31].enabled, 1);
  z.A_NAME_USR[1] = "Druck";
  // Channel 10 takes its name from index 1 of the user names at 4.2; at 4.0 the built-in name is
  // used.
  EXPECT_EQ(z.GetChName(10), "Druck");
  EXPECT_EQ(Zuv610(0x0400).GetChName(10), "A2");
  EXPECT_EQ(z.GetChName(40), "");
  EXPECT_EQ(z.GetName(), "ZUV610B");
  EXPECT_TRUE(z.IsKnownVersion(0x6601, 0x0402));
  EXPECT_FALSE(z.IsKnownVersion(0x6601, 0x0405));
  EXPECT_FALSE(z.IsKnownVersion(0x6601, 0x0201));
  EXPECT_TRUE(TZUV610::AcceptsVersion(0x0588));  // 5.136
  EXPECT_FALSE(TZUV610::AcceptsVersion(0x0589));
}

TEST(Zuv610Model, ExtendedPressureSensorCodes) {
  TZUV610 z = Zuv610(0x0578);  // 5.120: the extended pressure sensor exists
  z.EXT_PSENSOR.bValid = true;
  // Codes 1 and 33 take the word as it is, the other three divide it by ten: 1013 gives 101.3.
  // Scale and unit are independent, as 2 and 34 share the scale but not the unit.
  struct Case { std::uint8_t code; float value; const char* text; const char* unit; } cases[] = {
      {1, 1013.0f, "1013", "mbar"}, {33, 1013.0f, "1013", "mbar"}, {2, 101.3f, "101.3", "mbar"},
      {34, 101.3f, "101.3", "bar"}, {36, 101.3f, "101.3", "bar"}};
  for (const auto& c : cases) {
    z.EXT_PSENSOR.INT_PINT = c.code;
    EXPECT_FLOAT_EQ(z.CalcChValue(0, 1013), c.value) << int(c.code);
    EXPECT_EQ(z.GetValueStr(0, c.value), c.text) << int(c.code);
    EXPECT_EQ(z.GetChUnit(0), c.unit) << int(c.code);
  }
  z.EXT_PSENSOR.INT_PINT = 99;  // unknown: no value, empty text, no limit
  EXPECT_TRUE(IsNaNValue(z.CalcChValue(0, 1013)));
  EXPECT_EQ(z.GetValueStr(0, 1.0f), "");
  EXPECT_EQ(z.GetInvLimitValue(0, 5.0f), 0);
}

TEST(Zuv610Model, ExtendedChannels) {
  TZUV610 z = Zuv610(0x0500);
  z.INT_CFG = 1u << cINT_CHX;
  z.INT_CH_EXT = 0x10 | (2 << 1);  // humidity mode, two sensors
  EXPECT_EQ(z.GetExtentedChannelMode(), cCHX_RH);
  EXPECT_EQ(z.GetExtendedSensors(), 2);
  // The first three channels occupy device places 0 to 2, so the extended channels 16 and 17 get
  // the next free places, 3 and 4. CH_DEVICE is kept in both directions: entry 16 holds 3 and
  // entry 3 holds 16.
  for (int k : {0, 1, 2}) z.CH_EN[static_cast<std::size_t>(k)] = true;
  EXPECT_EQ(z.ExpandExtendedChannels(2), 2);
  EXPECT_TRUE(z.CH_EN[16]);
  EXPECT_EQ(z.CH_DEVICE[16], 3);
  EXPECT_EQ(z.CH_DEVICE[3], 16);
  EXPECT_EQ(z.CH_DEVICE[17], 4);
  EXPECT_EQ(z.GetChName(17), "T_RH2");
  EXPECT_FLOAT_EQ(z.CalcChValue(16, 4550), 45.5f);
  // The return value is the number of channels placed; a count of 9 is refused with 0.
  EXPECT_EQ(z.ExpandExtendedChannels(9), 0);
}

TEST(Zuv610Model, SaveToFileWritesEverySection) {
  TZUV610 z;
  z.FillDemoMode();
  z.TASK[15] = 9;
  // Above 2147483647, so a writer that treats the timer as a signed 32-bit number would show up.
  // CH31 below does the reverse with a negative value.
  z.TMR[7] = 4000000000u;
  z.CH[31] = -5;
  z.CH_ONL[2] = true;
  // Bits 1 and 4 remain, 2 + 16 = 18 in the file. SMB_CFG keeps its lowest three bits, so 0xFF is
  // written as 7.
  z.INT_CFG = (1u << cINT_MS_TC) | (1u << 4) | (1u << cINT_MAX31855);  // only elements 0 to 4 are kept
  z.SMB_CFG = 0xFF;
  // Holds the characters with a meaning in INI files; the unit must come back whole.
  z.A_UNIT_USR[3] = "m=s;[x]";
  z.NAME = "K\xC3\xBChl";
  z.SetLimit(31, 2, 3, -1.5f, 80.25f);
  // The process id keeps test programs running at the same time out of each other's directory.
  const auto dir = std::filesystem::temp_directory_path() / ("sillek-ini-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "model.ini").string();
  std::string error;
  ASSERT_TRUE(z.SaveToFile(file, &error)) << error;
  zuv::platform::IniDocument d;
  ASSERT_TRUE(d.Load(file));
  // Twelve sections A to L, plus L0 to L31 for the limits of the 32 channels.
  EXPECT_EQ(d.SectionNames().size(), 12u + 32u);
  const struct {
    const char *section, *key, *value;
  } want[] = {
      {"A", "ID_CLASS", "26113"},         {"A", "SN", "200013"},          {"A", "ID_TYPE", "2"},
      {"B", "VALID_DIFFTIME", "1"},       {"B", "REC_PAGE", "3015"},      {"C", "MARKER_OPT", "0"},
      {"D", "TASK15", "9"},               {"D", "TMR7", "4000000000"},    {"E", "FASTADC", "0"},
      {"F", "CH_MASK", "65535"},          {"F", "CH0", "9487"},           {"F", "CH_EN0", "1"},
      {"F", "CH_EN11", "0"},              {"F", "CH31", "-5"},            {"F", "CH_ONL2", "1"},
      {"G", "MARKER_OPT", "0"},           {"H", "INT_CFG", "18"},         {"I", "SMB_CFG", "7"},
      {"I", "X2G_OFS_INT", "-0.25535583"}, {"I", "Z10G_GAIN_USR", "0.01869154"}, {"J", "A1_GAIN_USR", "1"},
      {"J", "A4_UNIT_USR", "m=s;[x]"},    {"J", "A2_FMT", "2"},           {"K", "NAME", "K\xC3\xBChl"},
      {"K", "CAL_INFO", "cal"},           {"K", "CAL_RH", "0"},           {"K", "CAL_T_ACT_HI", "0"},
      {"K", "VALIDATE", "255"},           {"L", "LIMITS_MODE", "0"},      {"L31", "READ", "1"},
      {"L31", "RL", "3"},                 {"L31", "AL", "2"},             {"L31", "VALUE1", "-1.5"},
      {"L31", "VALUE2", "80.25"},         {"L0", "READ", "0"},
  };
  for (const auto& w : want) EXPECT_EQ(d.Get(w.section, w.key).value_or("<none>"), w.value) << w.section << "." << w.key;
  // Compared exactly: the written text needs enough digits to restore the same double.
  EXPECT_EQ(std::stod(d.Get("B", "REC_STARTTIME").value()), z.REC_STARTTIME);
  EXPECT_EQ(std::stod(d.Get("K", "CAL_DATE").value()), z.CAL_DATE);
  EXPECT_EQ(d.KeyNames("I").size(), 2u + 24u);
  // CH_MASK once, then CH, CH_EN and CH_ONL for each of the 32 channels: 97 keys.
  EXPECT_EQ(d.KeyNames("F").size(), 1u + 3u * 32u);

  // An unwritable place: false with the reason, nothing left; the file
  // beside the program is the program's name with ".ini".
  EXPECT_FALSE(z.SaveToFile((dir / "missing" / "model.ini").string(), &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
  const std::string beside = zuv::ChangeFileExtension(zuv::OwnProgramFile(), ".ini");
  // A file left from an earlier run would satisfy the check below even if nothing was written.
  std::filesystem::remove(beside);
  z.SaveToFile();
  EXPECT_TRUE(std::filesystem::exists(beside));
  std::filesystem::remove(beside);
  std::filesystem::remove_all(dir);
}

TEST(Zuv610cModel, ChannelsAndHold) {
  TZUV610C z;
  for (std::uint16_t id : {5, 4}) {
    auto c = std::make_unique<TZuvChannel>();
    c->Info.chID = id;
    c->Info.dGain = 0.01f;
    c->Info.sName = TZUV610C::getChNameFromID(id);
    z.Channels.Add(std::move(c));
  }
  // Both channels have the same gain and word, 105 after scaling. Only id 5, humidity, is held at
  // 100; the choice goes by the channel's id, not its place in the list.
  EXPECT_FLOAT_EQ(z.CalcChValue(0, 10500), 100.0f);
  EXPECT_FLOAT_EQ(z.CalcChValue(1, 10500), 105.0f);
  // Beyond the list there is no line to apply, so the raw word is returned.
  EXPECT_FLOAT_EQ(z.CalcChValue(5, 17), 17.0f);
  EXPECT_EQ(z.GetChName(5), "5?");
  EXPECT_EQ(z.getChID(5), 0x3FFF);
  EXPECT_EQ(z.getChID(1), 4);
  EXPECT_TRUE(z.hasUTC());
  EXPECT_TRUE(z.IsKnownVersion(0x6601, 0x0606));
  EXPECT_FALSE(z.IsKnownVersion(0x6601, 0x0607));
  z.bReadMTaskInfo = true;
  auto copy = z.CreateCopy();
  EXPECT_TRUE(copy->bReadMTaskInfo);
  EXPECT_EQ(copy->Channels.Count(), 2);
  EXPECT_EQ(TZUV610C::getChUnitFromID(12), "%rH");
  EXPECT_EQ(TZUV610C::getChNameFromID(99), "");
}

TEST(Zuv64Models, NamesConversionsAndTimers) {
  TZUV64b b;
  b.ID_CLASS = 0x661D;
  b.setExtSensSN(23, 1234);
  EXPECT_EQ(b.GetChName(23), "RH1234");
  EXPECT_EQ(b.GetChUnit(23), "%");
  // Eight numbers above the humidity channel lies the temperature of the same sensor, 23 + 8 = 31,
  // so one serial number serves both.
  EXPECT_EQ(b.GetChName(31), "T_RH1234");
  // The literal is split because C is a hex digit and would otherwise be read as part of the
  // escape before it.
  EXPECT_EQ(b.GetChUnit(31), "\xC2\xB0" "C");
  EXPECT_EQ(b.GetChName(24), "?");
  EXPECT_EQ(b.GetChUnit(24), "");
  b.setExtSensSN(40, 5);  // pressure sensors are the ZUV64C's only
  EXPECT_FALSE(b.isValidExtChannel(40));

  TZUV64c c;
  c.setExtSensSN(40, 77);
  EXPECT_FLOAT_EQ(c.CalcChValue(40, 1013), 1013.0f);
  EXPECT_EQ(c.GetValueStr(40, 1013.0f), "1013");
  // 48 is the temperature belonging to pressure sensor 40, in hundredths of a degree.
  EXPECT_FLOAT_EQ(c.CalcChValue(48, 2150), 21.5f);
  EXPECT_EQ(c.GetValueStr(48, 21.5f), "21.50");
  EXPECT_EQ(c.GetChName(13), "D-Bus-2");
  std::uint8_t h, m, s;
  c.getMainTimerRate(0, h, m, s);
  EXPECT_EQ((std::array<int, 3>{h, m, s}), (std::array<int, 3>{0, 0, 1}));
  c.setMainTimerRate(0, 1, 30, 0);
  // 1 h 30 min is 5400 s, and the timer counts 512 per second: 5400 * 512 = 2764800.
  EXPECT_EQ(c.TMR[0], 2764800u);
  // A marker: the value 6 below is not accepted, and the 99 must survive the call.
  c.TMR[4] = 99;
  c.setMTaskP(6);
  EXPECT_EQ(c.TASK[9], 0);
  EXPECT_EQ(c.TMR[4], 99u);
  c.setMTaskP(2);
  EXPECT_EQ(c.getMTaskP(), 2);

  TZUV64 a;
  a.SetLimit(3, 2, 1, 0, 0);
  EXPECT_EQ(a.LIMITS[3].enabled, 1);
  a.SetLimit(15, 2, 1, 0, 0);  // ignored
  EXPECT_FLOAT_EQ(a.CalcChValue(0, 1000), 3.9f);
  EXPECT_EQ(a.GetChName(12), "?");
  EXPECT_TRUE(a.IsKnownVersion(0x661D, 0x0106));
  EXPECT_FALSE(a.IsKnownVersion(0x661D, 0x0200));
}

TEST(CardModelFactory, VersionWordChoosesTheClass) {
  // The temporary model lives until the end of the statement, long enough for the comparison with
  // null; the pointer must not be kept.
  EXPECT_NE(dynamic_cast<TZUV610*>(CreateZUV(DeviceClassFromId(0x6601, 0x0402), 0x0402).get()), nullptr);
  EXPECT_NE(dynamic_cast<TZUV610C*>(CreateZUV(DeviceClassFromId(0x6601, 0x0603), 0x0603).get()), nullptr);
  EXPECT_NE(dynamic_cast<TZUV64c*>(CreateZUV(DeviceClassFromId(0x661D, 0x0300), 0x0300).get()), nullptr);
  // A version the family does not know gives the neutral base.
  auto unknown = CreateZUV(DeviceClassFromId(0x6601, 0x0609), 0x0609);
  EXPECT_EQ(dynamic_cast<TZUV610C*>(unknown.get()), nullptr);
  EXPECT_FALSE(unknown->IsKnownVersion(0x6601, 0x0609));
}

}  // namespace
