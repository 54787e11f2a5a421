/*
 * Checks the text forms used in JSON output: floats, times, escaped strings and base64. Fixed
 * cases pin the exact spelling, while random floats and several time zones compare the fast
 * routines with strtof and the shared time formatter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

#include "tarnic/pkg/zuv880/record/jsontext.h"

using namespace tarnic::record;

// The fixed cases mark where the notation changes: 1e-6 and 1e20 are written out, 1e-7 and 1e21
// take an exponent.
TEST(Float32Text, ShortestRoundTrip) {
  const std::pair<float, const char*> cases[] = {
      {0.1f, "0.1"},        {1.0f, "1"},        {-2.5f, "-2.5"},       {100.0f, "100"},
      {1e-7f, "1e-7"},      {1e-6f, "0.000001"}, {1e21f, "1e+21"},     {1e20f, "100000000000000000000"},
      {3.4028235e38f, "3.4028235e+38"},        {21.37f, "21.37"},   {0.0f, "0"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(Float32Text(v), text);
  std::mt19937 rng(3);
  for (int i = 0; i < 20000; ++i) {
    // Random bit patterns reach all magnitudes and denormals, which random values would hardly do;
    // the fixed seed makes a failure repeatable.
    std::uint32_t bits = rng();
    float f;
    std::memcpy(&f, &bits, 4);
    if (!std::isfinite(f)) continue;
    const std::string s = Float32Text(f);
    EXPECT_EQ(std::strtof(s.c_str(), nullptr), f) << s;
  }
  EXPECT_EQ(Float32Json(3.0f).dump(), "3");
  // Widened to double, 0.1f would print as 0.10000000149011612.
  EXPECT_EQ(Float32Json(0.1f).dump(), "0.1");
}

// The fast time text of the value lists must be the text of every other
// time Tarnic writes.
TEST(TimeText, SameAsTheSharedForm) {
  const std::int64_t t0 = 1740819600LL * kNsPerSec;  // 2025-03-01 09:00:00 UTC
  // St. John's and Kolkata have half-hour offsets, and the time 120 days on falls into summer time
  // where a zone has it.
  for (const char* zone : {"UTC", "Europe/Berlin", "America/St_Johns", "Asia/Kolkata"}) {
    setenv("TZ", zone, 1);
    tzset();
    for (std::int64_t t : std::initializer_list<std::int64_t>{t0, t0 + kNsPerTenth, t0 + 123456789, t0 + 120LL * 86400 * kNsPerSec,
                           std::int64_t(1711846800) * kNsPerSec /* Berlin's spring change */, -kNsPerSec}) {
      std::string s;
      AppendTime(s, t);
      EXPECT_EQ(s, tarnic::zuv880::Rfc3339(FromNs(t))) << zone;
    }
  }
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  std::string s;
  AppendTime(s, t0 + kNsPerTenth);
  EXPECT_EQ(s, "2025-03-01T10:00:00.1+01:00");
  // TZ outlives the test, so it is set back for those that follow.
  setenv("TZ", "UTC", 1);
  tzset();
}

TEST(JsonText, EscapesAndReplaces) {
  Json j = Json::object();
  j["a"] = "<b>&\xE2\x80\xA8\xE2\x80\xA9";
  j["bad"] = "x\xFFy";
  // The invalid byte becomes U+FFFD. Its bytes stand in an ordinary literal because raw strings do
  // not read escapes.
  EXPECT_EQ(DumpJson(j), R"({"a":"\u003cb\u003e\u0026\u2028\u2029","bad":"x)" "\xEF\xBF\xBD" R"(y"})");
  EXPECT_EQ(Base64Encode("ab"), "YWI=");
  EXPECT_EQ(Base64Encode("abc"), "YWJj");
}
