#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

#include "tarnic/pkg/zuv880/record/devtypes.h"
#include "tarnic/pkg/zuv880/record/jsontext.h"

using namespace zuv::tarnic::record;

namespace {
struct TzGuard {
  explicit TzGuard(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }
  ~TzGuard() {
    setenv("TZ", "UTC", 1);
    tzset();
  }
};
}  // namespace

TEST(Float32Text, ShortestRoundTrip) {
  const std::pair<float, const char*> cases[] = {
      {0.1f, "0.1"},        {1.0f, "1"},        {-2.5f, "-2.5"},       {100.0f, "100"},
      {1e-7f, "1e-7"},      {1e-6f, "0.000001"}, {1e21f, "1e+21"},     {1e20f, "100000000000000000000"},
      {3.4028235e38f, "3.4028235e+38"},        {21.37f, "21.37"},   {0.0f, "0"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(Float32Text(v), text);
  std::mt19937 rng(3);
  for (int i = 0; i < 20000; ++i) {
    std::uint32_t bits = rng();
    float f;
    std::memcpy(&f, &bits, 4);
    if (!std::isfinite(f)) continue;
    const std::string s = Float32Text(f);
    EXPECT_EQ(std::strtof(s.c_str(), nullptr), f) << s;
  }
}

TEST(TimeText, LocalZoneAndFraction) {
  const std::int64_t t = 1740819600LL * kNsPerSec;  // 2025-03-01 09:00:00 UTC
  {
    TzGuard tz("Europe/Berlin");
    EXPECT_EQ(FormatTime(t), "2025-03-01T10:00:00+01:00");
    EXPECT_EQ(FormatTime(t + kNsPerTenth), "2025-03-01T10:00:00.1+01:00");
    EXPECT_EQ(FormatTime(t + 120LL * 86400 * kNsPerSec), "2025-06-29T11:00:00+02:00");
  }
  {
    TzGuard tz("America/St_Johns");
    EXPECT_EQ(FormatTime(t), "2025-03-01T05:30:00-03:30");
  }
  {
    TzGuard tz("UTC");
    EXPECT_EQ(FormatTime(t + 123456789), "2025-03-01T09:00:00.123456789Z");
    EXPECT_EQ(FormatTime(Time{}), "0001-01-01T00:00:00Z");
    EXPECT_EQ(FormatTime(FromDeviceSeconds(0)), "2024-01-01T00:00:00Z");
  }
}

TEST(TimeText, ParseRoundTrip) {
  TzGuard tz("Europe/Berlin");
  for (std::int64_t t : {0LL, 1740819600LL * kNsPerSec + 5 * kNsPerTenth, -1LL * kNsPerSec, 4102444800LL * kNsPerSec}) {
    Time back;
    ASSERT_TRUE(ParseTime(FormatTime(t), back)) << FormatTime(t);
    EXPECT_EQ(back, Time{t});
  }
  Time z = 5;
  EXPECT_TRUE(ParseTime("0001-01-01T00:00:00Z", z));
  EXPECT_FALSE(z);
  for (const char* bad : {"", "2025-03-01", "2025-03-01T10:00:00", "2025-13-01T10:00:00Z", "2025-03-01T10:00:00.Z",
                          "2025-03-01T10:00:00+0100", "2025-03-01T10:00:00Zx", "9999999-01-01T00:00:00Z"}) {
    Time t;
    EXPECT_FALSE(ParseTime(bad, t)) << bad;
  }
}

TEST(JsonText, EscapesAndReplaces) {
  ojson j = ojson::object();
  j["a"] = "<b>&\xE2\x80\xA8\xE2\x80\xA9";
  j["bad"] = "x\xFFy";
  EXPECT_EQ(DumpJson(j), R"({"a":"\u003cb\u003e\u0026\u2028\u2029","bad":"x)" "\xEF\xBF\xBD" R"(y"})");
}

TEST(DeviceTypes, NamesAndIds) {
  EXPECT_EQ(TriggerName(7), "Trigger(7)");
  EXPECT_EQ(TriggerJsonText(0), "not triggered");
  EXPECT_EQ(TriggerJsonText(1), "button");
  Trigger t = 0;
  EXPECT_TRUE(ParseTrigger("USB", t));
  EXPECT_EQ(t, 3);
  EXPECT_FALSE(ParseTrigger("trigger(7)", t));
  EXPECT_EQ(EventIdName(5), "EventID(5)");
  EXPECT_EQ(RecordId(0x12345678ULL, 0x00123000u), "CI2FM6ABEM");
  const auto a = DisplayAccuracy::FromByte(0x1B);
  EXPECT_EQ(a.Digits, 3);
  EXPECT_EQ(a.Mode, 3);
  EXPECT_EQ(a.Fmt, "%0.3g");
  VamoSensorId id{1234, {1, 2, 3, 4}};
  EXPECT_EQ(id.ToJson().dump(), R"({"serial":1234,"hash":"AEBAGBA="})");
  EXPECT_EQ((VamoSensorId{1234, {}}).ToJson().dump(), R"({"serial":1234})");
  VamoSensorId back;
  EXPECT_EQ(VamoSensorId::Parse("\"1234/AEBAGBA=\"", back), "");
  EXPECT_EQ(back, id);
  EXPECT_EQ(VamoSensorId::Parse("1234", back), "invalid format: serial_no/hash_str expected");
  EXPECT_NE(VamoSensorId::Parse("x/AEBAGBA", back), "");
}
