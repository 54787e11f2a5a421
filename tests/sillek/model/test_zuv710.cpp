/*
 * Checks the TZUV710 model from outside: raw channel words become values, units and texts, wanted
 * values go back to raw limit words, and settings are written to an INI file. Several tests start
 * from one helper that sets known gains, then change flags, calibration points or versions and
 * compare with tables of worked results. Degenerate settings must end in defined fault results,
 * namely no value, a raw limit of 0 or a gain of 1. The unit-text and range-check switches are
 * global, so a test that changes them has to put them back.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/IniFile.h"

#include "sillek/common/uTicks.h"
#include "sillek/model/uValueText.h"
#include "sillek/model/uZUV710.h"

using namespace sillek;

namespace {

TZUV710 Zuv710(std::uint16_t ver = 0x0205) {
  TZUV710 z;
  z.ID_CLASS = 0x6606;
  z.ID_VER = z.ID_VER_PC = ver;
  z.X2G_GAIN_USR = 0.5f;
  z.X2G_OFS_USR = 1.0f;
  z.A_GAIN_USR[1] = 2.0f;
  z.A_OFS_USR[1] = -3.0f;
  return z;
}

// The cases sit on both sides of the range ends: for class 0x6606, version 0x0001 is known and
// 0x0002 is not, 0x0224 is known and 0x0225 is not. The same pairs go through the factory, so
// model and factory have to agree.
TEST(Zuv710Model, ClassFinderByPcVersion) {
  struct Case {
    std::uint16_t cls, pc;
    bool known;
  } cases[] = {{0x6606, 0x0000, true},  {0x6606, 0x0001, true},  {0x6606, 0x0002, false}, {0x6607, 0x0100, true},
               {0x6607, 0x0158, true},  {0x6607, 0x0159, false}, {0x6606, 0x0224, true},  {0x6606, 0x0225, false},
               {0x6606, 0x0300, false}, {0x6601, 0x0200, false}};
  for (const auto& c : cases) {
    TZUV710 z;
    EXPECT_EQ(z.IsKnownVersion(c.cls, c.pc), c.known) << std::hex << c.cls << " " << c.pc;
    // The object returned by CreateZUV lives until the end of this full expression, so just the
    // result of the null test is kept, not the pointer.
    const bool made = dynamic_cast<TZUV710*>(CreateZUV(DeviceClassFromId(c.cls, c.pc), c.pc).get()) != nullptr;
    EXPECT_EQ(made, c.known && c.cls != 0x6601) << std::hex << c.cls << " " << c.pc;
  }
  // The name follows ID_CLASS at the moment of the call, so one object can change its name; a
  // class that is not its own gives a question mark.
  TZUV710 z;
  z.ID_CLASS = 0x6606;
  EXPECT_EQ(z.GetName(), "ZUV710");
  z.ID_CLASS = 0x6607;
  EXPECT_EQ(z.GetName(), "ZUV700");
  z.ID_CLASS = 0x6601;
  EXPECT_EQ(z.GetName(), "?");
}

// Value, limit value and raw limit per channel kind, with the edge values.
TEST(Zuv710Model, ConversionsPerChannelKind) {
  // A value takes the top bit of a short word as its sign, a limit does not. On channel 2, 0x3FFF
  // is -1 as a value, giving 0.5, but 16383 as a limit, giving 8192.5. On channel 7, 0x1FFF is
  // likewise -1 against 8191.
  TZUV710 z = Zuv710();
  struct Case {
    std::uint32_t ch;
    std::int16_t x;
    float value, limit;
  } cases[] = {
      {0, 1234, 123.4f, 123.4f},                                      // built-in sensor: tenths of mbar
      {1, -405, -40.5f, -40.5f},                                      // T(p)
      {2, 0x3FFF, -1 * 0.5f + 1, 16383 * 0.5f + 1},                  // 14-bit axis word
      {2, 0x1FFF, 8191 * 0.5f + 1, 8191 * 0.5f + 1},
      {5, 4550, 45.5f, 45.5f},                                        // RH
      {6, -1234, -12.34f, -12.34f},                                   // T(RH)
      {7, 0x1FFF, -0.0625f, 511.9375f},                               // 13-bit temperature word
      {7, 400, 25.0f, 25.0f},
      {8, 100, 400.0f, 400.0f},                                       // lux
      {10, 7, 11.0f, 11.0f},                                          // A2 line
      {17, 4095, 6.0f, 6.0f},                                         // battery
      {13, -5, -5.0f, -5.0f},                                         // any other channel as it is
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(z.CalcChValue(c.ch, c.x), c.value) << c.ch << " " << c.x;
    EXPECT_FLOAT_EQ(z.GetLimitValue(c.ch, c.x), c.limit) << c.ch << " " << c.x;
  }
  // The way back subtracts the offset, divides by the gain, rounds halves to even and clamps to
  // 32000 either way: 4000 on channel 7 would be 64000 raw. Channel 13 has no way back and gives
  // 0, although its forward conversion passes the raw word through.
  struct Inv {
    std::uint32_t ch;
    float y;
    std::int16_t raw;
  } inv[] = {
      {7, 4000.0f, 32000},   {7, -4000.0f, -32000}, {7, 25.0f, 400},  {1, 0.25f, 2},   // 2.5 rounds to even
      {1, 0.36f, 4},         {5, 45.5f, 4550},      {2, 1.5f, 1},     {8, 10.0f, 2},  // 2.5 to even
      {10, 11.0f, 7},        {17, 6.0f, 4095},      {13, 5.0f, 0},
  };
  for (const auto& c : inv) EXPECT_EQ(z.GetInvLimitValue(c.ch, c.y), c.raw) << c.ch << " " << c.y;
  EXPECT_FLOAT_EQ(z.getChGain(7), 0.0625f);
  // The battery scale maps 4095 counts to 6 V, so one count is 6 / 4095.
  EXPECT_FLOAT_EQ(z.getChGain(17), 0.0014652015f);
  EXPECT_FLOAT_EQ(z.getChGain(2), 0.5f);
  EXPECT_FLOAT_EQ(z.getChOffset(2), 1.0f);
  EXPECT_FLOAT_EQ(z.getChGain(10), 2.0f);
  EXPECT_FLOAT_EQ(z.getChOffset(10), -3.0f);
  EXPECT_FLOAT_EQ(z.getChGain(13), 1.0f);
}

// Below version 2.02 the sensor record is ignored and the 14 bar flag alone picks tenths or whole
// millibars. From 2.02 on a valid record decides by its code, and an invalid one falls back to the
// built-in scale, as the last case shows with the unknown code 99.
TEST(Zuv710Model, PressureRuleBySensor) {
  struct Case {
    std::uint16_t ver;
    bool valid;
    std::uint8_t code;
    bool bar14;
    float value, gain;
    std::int16_t raw;  // of 12.0
    const char *unit, *text;
  } cases[] = {
      {0x0201, true, 34, false, 123.4f, 0.1f, 120, "mbar", "123.4"},  // before 2.02: no extended sensor
      {0x0201, true, 34, true, 1234.0f, 1.0f, 12, "mbar", "1234"},
      {0x0202, true, 1, false, 1234.0f, 1.0f, 12, "mbar", "1234"},
      {0x0202, true, 35, false, 123.4f, 0.1f, 120, "mbar", "123.4"},
      {0x0202, true, 34, false, 123.4f, 0.1f, 120, "bar", "123.4"},
      {0x0202, true, 99, false, 0.0f, 0.0f, 0, "mbar", ""},  // unknown sensor: 0 and no text
      {0x0202, false, 99, false, 123.4f, 0.1f, 120, "mbar", "123.4"},
  };
  for (const auto& c : cases) {
    TZUV710 z = Zuv710(c.ver);
    z.EXT_PSENSOR = {c.valid, c.code, 0};
    // This replaces the whole configuration word, so no other flag is set in these cases.
    if (c.bar14) z.INT_CFG = 1u << TZUV710::cINT_MS_14BAR;
    const float v = z.CalcChValue(0, 1234);
    EXPECT_FLOAT_EQ(v, c.value) << c.code;
    EXPECT_FLOAT_EQ(z.getChGain(0), c.gain) << c.code;
    EXPECT_EQ(z.GetInvLimitValue(0, 12.0f), c.raw) << c.code;
    EXPECT_EQ(z.GetChUnit(0), c.unit) << c.code;
    // The text depends on the sensor as well as on the number: the unknown sensor yields the value
    // 0 but an empty text, not "0".
    EXPECT_EQ(z.GetValueStr(0, v), c.text) << c.code;
  }
}

TEST(Zuv710Model, CalibrationLinesAndTheirFaults) {
  // The two points give slope (92 - 12) / (90 - 10) = 1 and intercept 12 - 10 = 2. Raw 5000 is 50
  // % before the line and 52 % after it, and the inverse has to undo both steps.
  TZUV710 z = Zuv710();
  z.CAL_RH = true;
  z.CAL_RH_ACT_LO = 10;
  z.CAL_RH_SET_LO = 12;
  z.CAL_RH_ACT_HI = 90;
  z.CAL_RH_SET_HI = 92;  // +2 %
  EXPECT_FLOAT_EQ(z.CalcChValue(5, 5000), 52.0f);
  EXPECT_EQ(z.GetInvLimitValue(5, 52.0f), 5000);
  EXPECT_FLOAT_EQ(z.getChGain(5), 0.01f);
  EXPECT_FLOAT_EQ(z.getChOffset(5), 2.0f);
  // Coinciding measured points divide by zero: no value, raw limit 0,
  // gain 1; never a trap.
  z.CAL_RH_ACT_HI = 10;
  // With both measured points at 10 the slope would be 80 / 0. The flag CAL_RH is still set here,
  // so the conversion itself has to cope, before CheckCalMode has had a chance to clear it.
  EXPECT_TRUE(IsNaNValue(z.CalcChValue(5, 5000)));
  EXPECT_TRUE(IsNaNValue(z.GetLimitValue(5, 5000)));
  EXPECT_EQ(z.GetInvLimitValue(5, 50.0f), 0);
  EXPECT_FLOAT_EQ(z.getChGain(5), 1.0f);
  EXPECT_FALSE(z.IsValidValue(5, z.CalcChValue(5, 5000)));
  // ... and the parser's check switches such a calibration off.
  z.CheckCalMode();
  EXPECT_FALSE(z.CAL_RH);
  EXPECT_FLOAT_EQ(z.CalcChValue(5, 5000), 50.0f);
  // A zero axis or input gain: raw limit 0.
  z.X2G_GAIN_USR = 0;
  EXPECT_EQ(z.GetInvLimitValue(2, 1.0f), 0);
  z.A_GAIN_USR[0] = std::numeric_limits<float>::infinity();
  // Infinity times 0 is not a number, so raw 0 already shows the fault.
  EXPECT_TRUE(IsNaNValue(z.CalcChValue(9, 0)));  // inf * 0
  EXPECT_FLOAT_EQ(z.getChGain(9), 1.0f);

  // The temperature line serves T(RH) with CAL_T_RH and T with CAL_T.
  TZUV710 t = Zuv710();
  // Slope (101 - 1) / 100 = 1 and intercept 1, so the line adds one degree. Both flags are still
  // off, and points alone change nothing: 400 * 0.0625 stays 25.
  t.CAL_T_ACT_LO = 0;
  t.CAL_T_SET_LO = 1;
  t.CAL_T_ACT_HI = 100;
  t.CAL_T_SET_HI = 101;
  EXPECT_FLOAT_EQ(t.CalcChValue(7, 400), 25.0f);
  t.CAL_T = true;
  EXPECT_FLOAT_EQ(t.CalcChValue(7, 400), 26.0f);
  // CAL_T leaves channel 6 alone; the same line reaches it once CAL_T_RH is set.
  EXPECT_FLOAT_EQ(t.CalcChValue(6, 2500), 25.0f);
  EXPECT_FLOAT_EQ(t.getChOffset(7), 1.0f);
  t.CAL_T_RH = true;
  EXPECT_FLOAT_EQ(t.CalcChValue(6, 2500), 26.0f);
  t.CAL_T_SET_HI = 1;  // set points equal: both temperature calibrations off
  t.CheckCalMode();
  EXPECT_FALSE(t.CAL_T);
  EXPECT_FALSE(t.CAL_T_RH);
}

TEST(Zuv710Model, NamesUnitsTextsAndRanges) {
  TZUV710 z = Zuv710();
  z.A_NAME_USR[0] = "Door";
  z.A_UNIT_USR[0] = "V";
  // Codes 3 and 5 print two and four decimals, code 0 prints exponent form. The entries belong to
  // channels 9 to 12 in order.
  z.A_FMT = {3, 0, 5, 1};
  EXPECT_EQ(z.GetChName(0), "p");
  EXPECT_EQ(z.GetChName(1), "T(p)");
  EXPECT_EQ(z.GetChName(4), "ACC z");
  EXPECT_EQ(z.GetChName(6), "T(RH)");
  EXPECT_EQ(z.GetChName(9), "Door");
  EXPECT_EQ(z.GetChName(10), "A2");
  EXPECT_EQ(z.GetChName(14), "");
  EXPECT_EQ(z.GetChName(16), "Marker");
  EXPECT_EQ(z.GetChName(22), "block dt");
  EXPECT_EQ(z.GetChName(23), "");
  EXPECT_EQ(z.GetChUnit(7), "\xC2\xB0" "C");
  EXPECT_EQ(z.GetChUnit(9), "V");
  EXPECT_EQ(z.GetChUnit(13), "");
  z.Set(TZUV710::cINT_LIGHT, true);
  EXPECT_EQ(z.GetChName(9), "L1");  // even with a user name
  EXPECT_EQ(z.GetValueStr(9, 1.5f), "1.50");
  // 1234.5 lies halfway between two four-digit results and rounds to the even one, hence 1.234 and
  // not 1.235.
  EXPECT_EQ(z.GetValueStr(10, 1234.5f), "1.234E+03");
  EXPECT_EQ(z.GetValueStr(11, 1.5f), "1.5000");
  EXPECT_EQ(z.GetValueStr(2, 1.5f), "1.500");
  EXPECT_EQ(z.GetValueStr(17, 3.14159f), "3.14");
  EXPECT_EQ(z.GetValueStr(13, 0.1f), "0.1");
  SetAsianUnitText(true);
  EXPECT_EQ(z.GetChUnit(1), "*C");
  // The switch has to go back: a later test expects the degree sign in its text.
  SetAsianUnitText(false);

  // The lower end of the temperature range belongs to it: -55 passes, -55.1 does not.
  EXPECT_TRUE(z.IsValidValue(7, -55));
  EXPECT_FALSE(z.IsValidValue(7, -55.1f));
  EXPECT_TRUE(z.IsValidValue(2, 200));
  // The flag changes both the valid range of the axes and their text: 200 is no longer accepted,
  // and 1.5 is printed with one decimal instead of three.
  z.Set(TZUV710::cINT_200G, true);
  EXPECT_FALSE(z.IsValidValue(2, 200));
  EXPECT_EQ(z.GetValueStr(2, 1.5f), "1.5");
  SetCheckRange(false);
  EXPECT_TRUE(z.IsValidValue(2, 200));
  // Turning the range check off lifts the bounds but does not make a missing value valid.
  EXPECT_FALSE(z.IsValidValue(2, NoValue()));
  SetCheckRange(true);

  // The gap word counts on channels 3 and 12 but is ordinary data on channel 7, and the word just
  // below it is no gap.
  EXPECT_TRUE(z.IsGAPValue(3, 0x7FF0));
  EXPECT_TRUE(z.IsGAPValue(12, 0x7FF0));
  EXPECT_FALSE(z.IsGAPValue(7, 0x7FF0));
  EXPECT_FALSE(z.IsGAPValue(3, 0x7FEF));
}

TEST(Zuv710Model, CurrentValueTextAndShockMode) {
  TZUV710 z;
  z.FillDemoMode();
  float v;
  std::string text;
  EXPECT_TRUE(z.GetChValue(7, v, text));
  // The demo data hold raw 1031 on channel 7: 1031 * 0.0625 = 64.4375, shown with one decimal.
  EXPECT_FLOAT_EQ(v, 1031 * 0.0625f);
  EXPECT_EQ(text, "64.4 \xC2\xB0" "C");
  // Raw 32002 is a marker on an axis and gets its own text. On channel 5 the same word is plain
  // data, 320.02 %, and the text is a question mark.
  z.CH[3] = 32002;
  EXPECT_FALSE(z.GetChValue(3, v, text));
  EXPECT_EQ(text, "shock mode");
  z.CH[5] = 32002;
  EXPECT_FALSE(z.GetChValue(5, v, text));
  EXPECT_EQ(text, "?");
  EXPECT_FALSE(z.GetChValue(14, v, text));  // no name
}

TEST(Zuv710Model, LimitsModesAndCapabilities) {
  TZUV710 z = Zuv710(0x0224);
  z.SetLimit(7, 2, 3, 10, 20);
  z.SetLimit(18, 1, 1, 1, 1);  // beyond the table: ignored
  EXPECT_EQ(z.LIMITS[7].enabled, 1);
  EXPECT_EQ(z.LIMITS[7].AL, 2);
  EXPECT_EQ(z.LIMITS[7].RL, 3);
  z.ClearLimits();
  EXPECT_EQ(z.LIMITS[7].enabled, 0);

  // Enabling the two channels is not enough for a fast input mode; the trigger flag has to be set
  // as well.
  z.CH_EN[9] = z.CH_EN[10] = true;
  EXPECT_EQ(z.GetAdcMode(), TZUV710::cADC_NONE);
  z.Set(TZUV710::cINT_POSTRIG, true);
  EXPECT_EQ(z.GetAdcMode(), TZUV710::cADC_A4);
  z.SetInternAdcMode(TZUV710::cADC_A4);
  // 0x0600 has bits 9 and 10 set, the same two channels that were enabled above.
  EXPECT_EQ(z.CH_MASK, 0x0600);
  z.SetInternAdcMode(TZUV710::cADC_LIGHT);
  EXPECT_EQ(z.GetAdcMode(), TZUV710::cADC_LIGHT);
  z.SetInternAdcMode(TZUV710::cADC_NONE);
  // Going back to no mode has to undo what the light mode left behind, both the second mask and
  // the light flag.
  EXPECT_EQ(z.CH_MASK2, 0);
  EXPECT_FALSE(z.Has(TZUV710::cINT_LIGHT));

  // The fast mode decides which channels get a special kind of limit: the axes in shock mode, the
  // analogue inputs in ADC mode. Channel 9 stays standard in shock mode.
  z.REC_FAST = TZUV710::cFAST_SHOCK;
  EXPECT_EQ(z.IsLimit(3), TZUV710::cLT_ACC);
  EXPECT_EQ(z.IsLimit(9), TZUV710::cLT_STD);
  z.REC_FAST = TZUV710::cFAST_ADC;
  EXPECT_EQ(z.IsLimit(12), TZUV710::cLT_ADC);

  EXPECT_TRUE(z.IsMissionData());
  EXPECT_TRUE(z.HasADC_2_4_8Hz());
  EXPECT_FALSE(z.isShockAlarmSupported());
  EXPECT_TRUE(Zuv710(0x0233).isShockAlarmSupported());
  EXPECT_FALSE(Zuv710(0x01FF).IsMissionData());
  TZUV710 t = Zuv710(0x014F);
  // Version 0x014F alone does not give a record timer; its flag is needed too.
  EXPECT_FALSE(t.hasRecTimer());
  t.Set(TZUV710::cINT_RECTIMER, true);
  EXPECT_TRUE(t.hasRecTimer());
  t.RECTIMER_L = 5;
  // A high word of 0xFFFF means no timer is running, whatever the low word holds.
  t.RECTIMER_H = 0xFFFF;
  EXPECT_FALSE(t.isRecTimerActive());
  t.RECTIMER_H = 1;
  EXPECT_TRUE(t.isRecTimerActive());
  EXPECT_FALSE(Zuv710(0x014E).hasRecTimer());
}

}  // namespace

namespace {

TEST(Zuv710Model, ConfigurationFileSections) {
  TZUV710 z;
  z.FillDemoMode();
  z.SetLimit(7, 2, 1, 30.5f, -5);
  z.INT_CFG |= 1u << TZUV710::cINT_200G;  // above the three bits the file keeps
  // The process id keeps test processes running side by side from writing the same file.
  const std::string f = ::testing::TempDir() + "zuv710-" + std::to_string(::getpid()) + ".ini";
  std::string error;
  ASSERT_TRUE(z.SaveToFile(f, &error)) << error;
  zuv::platform::IniDocument ini;
  ASSERT_TRUE(ini.Load(f));
  std::remove(f.c_str());
  // Numbers are written in decimal: 26118 is 0x6606.
  EXPECT_EQ(ini.Get("A", "ID_CLASS"), "26118");
  EXPECT_EQ(ini.Get("A", "SN"), "200013");
  EXPECT_EQ(ini.Get("B", "VALID_DIFFTIME"), "1");
  EXPECT_EQ(ini.Get("B", "REC_PAGE"), "3015");
  EXPECT_EQ(ini.Get("F", "CH7"), "1031");
  EXPECT_EQ(ini.Get("F", "CH_EN8"), "0");
  EXPECT_EQ(ini.Get("F", "CH_EN9"), "1");
  EXPECT_EQ(ini.Get("H", "INT_CFG"), "2");
  EXPECT_EQ(ini.Get("J", "A2_FMT"), "2");
  EXPECT_EQ(ini.Get("J", "A4_UNIT_USR"), "mV");
  EXPECT_EQ(ini.Get("K", "NAME"), "logger");
  EXPECT_EQ(ini.Get("K", "VALIDATE"), "255");
  EXPECT_EQ(ini.Get("L7", "READ"), "1");
  EXPECT_EQ(ini.Get("L7", "AL"), "2");
  EXPECT_EQ(ini.Get("L7", "VALUE1"), "30.5");
  // Entry 17 is the last of the 18 limits; an unset one still gets its section, with READ at 0.
  EXPECT_EQ(ini.Get("L17", "READ"), "0");
  EXPECT_FALSE(ini.HasSection("L18"));
}

}  // namespace

namespace {

// The card worker may run with floating-point traps on: a degenerate
// calibration, a zero gain or a gain that is no number must still give the
// fault values, without a trap.
TEST(Zuv710Model, DegenerateLinesUnderFloatingPointTraps) {
  TZUV710 z = Zuv710();
  z.CAL_RH = z.CAL_T = z.CAL_T_RH = true;
  z.CAL_RH_ACT_LO = z.CAL_RH_ACT_HI = 5;  // zero span: slope divides by zero
  z.CAL_RH_SET_LO = 1;
  z.CAL_RH_SET_HI = 2;
  z.CAL_T_ACT_LO = 1;
  z.CAL_T_ACT_HI = 2;
  z.CAL_T_SET_LO = z.CAL_T_SET_HI = 3;  // zero slope: the inverse divides by zero
  z.X2G_GAIN_USR = 0;
  z.Y2G_GAIN_USR = std::numeric_limits<float>::infinity();
  z.Z2G_OFS_USR = std::numeric_limits<float>::quiet_NaN();
  // These gains go to channels 9 to 12: zero, a product that overflows, infinity, and a harmless
  // gain whose offset is not a number.
  z.A_GAIN_USR = {0.0f, std::numeric_limits<float>::max(), -std::numeric_limits<float>::infinity(), 1.0f};
  z.A_OFS_USR[3] = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> values;
  std::vector<std::int16_t> raws;
  std::vector<float> gains;
  // Flags left from earlier arithmetic are cleared before the traps go on, since a pending one
  // could fire at once.
  feclearexcept(FE_ALL_EXCEPT);
  feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  for (std::uint32_t ch = 0; ch <= 22; ++ch) {
    // Results are only gathered here and judged after the traps are off. Six values per channel
    // are stored, a value and a limit for each raw word, so values[ch * 6] is the value for raw 0.
    for (std::int16_t x : {std::int16_t{0}, std::int16_t{32767}, std::int16_t{-32768}}) {
      values.push_back(z.CalcChValue(ch, x));
      values.push_back(z.GetLimitValue(ch, x));
    }
    // Two entries per channel: raws[ch * 2] is for 1.0 and the next one for infinity; gains
    // likewise holds gain, then offset.
    raws.push_back(z.GetInvLimitValue(ch, 1.0f));
    raws.push_back(z.GetInvLimitValue(ch, std::numeric_limits<float>::infinity()));
    gains.push_back(z.getChGain(ch));
    gains.push_back(z.getChOffset(ch));
  }
  fedisableexcept(FE_ALL_EXCEPT);
  feclearexcept(FE_ALL_EXCEPT);
  // Channel 5 (zero span), 10 (overflowing single), 11 and 12 give no
  // value; the raw limits of the degenerate lines are 0, their gains 1.
  EXPECT_TRUE(IsNaNValue(values[5 * 6]));
  EXPECT_TRUE(IsNaNValue(values[3 * 6]));   // infinite axis gain
  EXPECT_TRUE(IsNaNValue(values[4 * 6]));   // no-number axis offset
  // Index + 2 is raw 32767; raw 0 would not overflow, since 0 times the largest float is 0.
  EXPECT_TRUE(IsNaNValue(values[10 * 6 + 2]));
  EXPECT_TRUE(IsNaNValue(values[11 * 6]));
  EXPECT_TRUE(IsNaNValue(values[12 * 6]));
  EXPECT_FALSE(IsNaNValue(values[7 * 6]));  // a zero slope is a valid line
  EXPECT_EQ(raws[7 * 2], 0);
  EXPECT_EQ(raws[2 * 2], 0);
  EXPECT_EQ(raws[9 * 2], 0);
  // An infinite limit gives 0, unlike a finite one that is too large, which is clamped.
  EXPECT_EQ(raws[1 * 2 + 1], 0);
  EXPECT_EQ(gains[5 * 2], 1.0f);
  EXPECT_EQ(gains[3 * 2], 1.0f);
  // An offset that is not a number is reported as 0.
  EXPECT_EQ(gains[4 * 2 + 1], 0.0f);
}

}  // namespace
