// The ZUV72 model: class finder, channel names and units per input and
// fixed channel, conversions per channel kind, gap test and texts.
#include <gtest/gtest.h>

#include <cmath>

#include "sillek/common/uTicks.h"
#include "sillek/model/uValueText.h"
#include "sillek/model/uZUV72.h"

using namespace sillek;

namespace {

TZUV72 Zuv72() {
  TZUV72 z;
  z.ID_CLASS = 0x6628;
  z.ID_VER = z.ID_VER_PC = 0x0200;
  z.AIN[3].chGAIN = 0.5f;
  z.AIN[3].chOFS = 10.0f;
  z.AIN[3].chNAME = "Flow";
  z.AIN[3].chUNIT = "l/h";
  z.AIN[3].chFMT = 2;
  z.Y2G_GAIN_USR = 0.25f;
  z.Y2G_OFS_USR = -1.0f;
  return z;
}

TEST(Zuv72Model, ClassFinderByPcVersion) {
  struct Case {
    std::uint16_t cls, pc;
    bool known;
  } cases[] = {{0x6628, 0x0000, true},  {0x6628, 0x0001, true},  {0x6628, 0x0002, false},
               {0x6628, 0x0100, true},  {0x6628, 0x0158, true},  {0x6628, 0x0159, false},
               {0x6628, 0x0200, true},  {0x6628, 0x0201, false}, {0x6628, 0x0300, false},
               {0x6607, 0x0200, true},  {0x6606, 0x0200, false}};
  for (const auto& c : cases) {
    TZUV72 z;
    EXPECT_EQ(z.IsKnownVersion(c.cls, c.pc), c.known) << std::hex << c.cls << " " << c.pc;
  }
  // The card road's finder: 0x6628 gives the ZUV72, 0x6607 stays the ZUV710's.
  EXPECT_NE(dynamic_cast<TZUV72*>(CreateZUV(DeviceClassFromId(0x6628, 0x0200), 0x0200).get()), nullptr);
  EXPECT_EQ(dynamic_cast<TZUV72*>(CreateZUV(DeviceClassFromId(0x6628, 0x0201), 0x0201).get()), nullptr);
  EXPECT_EQ(dynamic_cast<TZUV72*>(CreateZUV(DeviceClassFromId(0x6607, 0x0200), 0x0200).get()), nullptr);
  TZUV72 z;
  z.ID_CLASS = 0x6628;
  EXPECT_EQ(z.GetName(), "ZUV72");
  z.ID_CLASS = 0x6607;
  EXPECT_EQ(z.GetName(), "?");
}

TEST(Zuv72Model, NamesAndUnits) {
  TZUV72 z = Zuv72();
  struct Case {
    std::uint32_t ch;
    const char* name;
    std::string unit;
  } cases[] = {
      // Unnamed inputs are named by their place, each its own name.
      {0, "A1", ""},          {1, "A2", ""},         {2, "A3", ""},     {3, "Flow", "l/h"},   {4, "A5", ""},
      {5, "A6", ""},          {6, "A7", ""},         {7, "A8", ""},     {8, "ACC x", "G"},    {9, "ACC y", "G"},
      {10, "ACC z", "G"},     {11, "T", DegreeUnit()}, {12, "p", "mbar"}, {13, "RH", "%"},    {14, "L", "lux"},
      {15, "Marker", ""},     {16, "BAT", "V"},      {17, "FSC", ""},   {18, "zuv time", ""}, {22, "block dt", ""},
      {23, "", ""},           {1000, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(z.GetChName(c.ch), c.name) << c.ch;
    EXPECT_EQ(z.GetChUnit(c.ch), c.unit) << c.ch;
  }
  z.AIN[5].chUNIT = "mV";
  EXPECT_EQ(z.GetChUnit(5), "mV");
}

// Value, limit value, raw limit, gain and offset per channel kind.
TEST(Zuv72Model, ConversionsPerChannelKind) {
  TZUV72 z = Zuv72();
  z.CAL_T = true;  // T line: measured 0 -> 1, 10 -> 12 (slope 1.1, intercept 1)
  z.CAL_T_ACT_LO = 0, z.CAL_T_SET_LO = 1, z.CAL_T_ACT_HI = 10, z.CAL_T_SET_HI = 12;
  struct Case {
    std::uint32_t ch;
    std::int16_t x;
    float value, limit;
    float y;
    std::int16_t raw;
    float gain, ofs;
  } cases[] = {
      {3, 100, 60.0f, 60.0f, 60.0f, 100, 0.5f, 10.0f},      // input 3: x * 0.5 + 10
      {0, 123, 123.0f, 123.0f, 7.0f, 7, 1.0f, 0.0f},        // unconfigured input: raw
      {9, 0x3FFF, -1.25f, 4094.75f, -0.5f, 2, 0.25f, -1.0f}, // axis: S14 for the value, plain for the limit
      {8, 100, 100.0f, 100.0f, 3.0f, 3, 1.0f, 0.0f},        // uncalibrated axis: counts
      {11, 0x1FF0, -0.1f, 1.0f + 0x1FF0 * 0.0625f * 1.1f, 12.0f, 160, 0.06875f, 1.0f},  // T: S13, calibrated
      {12, 10132, 1013.2f, 1013.2f, 1013.2f, 10132, 0.1f, 0.0f},  // pressure without 14 bar
      {13, 5000, 50.0f, 50.0f, 50.0f, 5000, 0.01f, 0.0f},
      {14, 25, 100.0f, 100.0f, 100.0f, 25, 4.0f, 0.0f},
      {16, 4095, 6.0f, 6.0f, 3.0f, 2048, 0.0014652015f, 0.0f},  // 3 * 4095 / 6 = 2047.5: halves to even
      {15, 1, 1.0f, 1.0f, 1.0f, 0, 1.0f, 0.0f},
      {17, 7, 7.0f, 7.0f, 7.0f, 0, 1.0f, 0.0f},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(z.CalcChValue(c.ch, c.x), c.value, 1e-3) << c.ch;
    EXPECT_NEAR(z.GetLimitValue(c.ch, c.x), c.limit, 1e-2) << c.ch;
    EXPECT_EQ(z.GetInvLimitValue(c.ch, c.y), c.raw) << c.ch;
    EXPECT_FLOAT_EQ(z.getChGain(c.ch), c.gain) << c.ch;
    EXPECT_FLOAT_EQ(z.getChOffset(c.ch), c.ofs) << c.ch;
  }
  // 14 bar sensor: whole millibars.
  z.Set(TZUV72::cINT_MS_14BAR, true);
  EXPECT_FLOAT_EQ(z.CalcChValue(12, 10132), 10132.0f);
  EXPECT_EQ(z.GetInvLimitValue(12, 10132.0f), 10132);
  EXPECT_EQ(z.GetValueStr(12, 1013.0f), "1013");
  // Raw limits are clamped; a degenerate input gain gives no value, raw 0.
  EXPECT_EQ(z.GetInvLimitValue(14, 1e9f), 32000);
  z.AIN[2].chGAIN = 0;
  EXPECT_EQ(z.GetInvLimitValue(2, 5.0f), 0);
  z.AIN[2].chGAIN = std::nanf("");
  EXPECT_TRUE(IsNaNValue(z.CalcChValue(2, 5)));
}

TEST(Zuv72Model, GapValueOnEveryBurstChannel) {
  TZUV72 z;
  for (std::uint32_t ch = 0; ch < 24; ++ch) {
    const bool burst = ch <= 10 || ch == 17;  // the inputs, the axes and the fourth acceleration slot
    EXPECT_EQ(z.IsGAPValue(ch, 0x7FF0), burst) << ch;
    EXPECT_FALSE(z.IsGAPValue(ch, 0x7FEF)) << ch;
  }
}

TEST(Zuv72Model, TextsRangesAndLimits) {
  TZUV72 z = Zuv72();
  EXPECT_EQ(z.GetValueStr(12, 1013.2f), "1013.2");
  EXPECT_EQ(z.GetValueStr(3, 1.5f), "1.5");  // format code 2: one decimal
  EXPECT_EQ(z.GetValueStr(9, 1.5f), "1.500");
  z.Set(TZUV72::cINT_200G, true);
  EXPECT_EQ(z.GetValueStr(9, 1.5f), "1.5");
  EXPECT_EQ(z.GetValueStr(16, 3.0f), "3.00");
  EXPECT_EQ(z.GetValueStr(15, 1.0f), "1");
  // The shock-mode text on the axes.
  z.CH[9] = 32002;
  float v;
  std::string text;
  EXPECT_FALSE(z.GetChValue(9, v, text));
  EXPECT_EQ(text, "shock mode");
  z.CH[13] = 32002;
  EXPECT_FALSE(z.GetChValue(13, v, text));
  EXPECT_EQ(text, "?");
  // Limits by channel, cleared per read.
  z.SetLimit(12, 2, 3, 900.0f, 1100.0f);
  z.SetLimit(18, 1, 1, 0, 0);  // no such limit entry
  EXPECT_EQ(z.LIMITS[12].enabled, 1);
  EXPECT_EQ(z.LIMITS[12].AL, 2);
  EXPECT_EQ(z.LIMITS[12].RL, 3);
  z.ClearLimits();
  EXPECT_EQ(z.LIMITS[12].enabled, 0);
  // Limit kinds by fast mode.
  z.REC_FAST = TZUV72::cFAST_ADC;
  EXPECT_EQ(z.IsLimit(3), TZUV72::cLT_ADC);
  EXPECT_EQ(z.IsLimit(4), TZUV72::cLT_STD);
  z.REC_FAST = TZUV72::cFAST_SHOCK;
  EXPECT_EQ(z.IsLimit(10), TZUV72::cLT_ACC);
  EXPECT_EQ(z.IsLimit(11), TZUV72::cLT_STD);
}

}  // namespace
