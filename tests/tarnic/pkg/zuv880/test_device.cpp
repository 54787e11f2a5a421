/*
 * Pins the text, JSON and byte forms of the device model's value types, mostly by converting fixed
 * values and, where there is a reader, converting them back. Further tests cover the model's
 * channel table, sorted map keys, password hashes, record ids and version comparison. All of them
 * run in a fixture that sets the zone to UTC, since times are printed in local time.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "tarnic/pkg/zuv880/device.h"

using namespace tarnic::zuv880;

namespace {

// SetUp runs before every test, so one that switches the zone does not affect the next.
class Utc : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
};

TEST_F(Utc, TriggerAndEventNames) {
  EXPECT_EQ(Trigger{7}.String(), "Trigger(7)");
  EXPECT_EQ(Trigger{7}.ToJson(), "trigger(7)");
  EXPECT_EQ(Trigger{0}.ToJson(), "not triggered");
  // Reading ignores case: the written form of trigger 3 is lower-case usb.
  EXPECT_EQ(Trigger::FromJson("USB").value.v, 3);
  EXPECT_EQ(Trigger::FromJson("Hand").err.text(), "unknown trigger: Hand");
  EXPECT_EQ(EventId{5}.String(), "EventID(5)");
}

TEST_F(Utc, DisplayAccuracyBytes) {
  // The low three bits are the digits and the bits above them the mode: 0x14 is 10 100 in binary,
  // so mode 2 with 4 digits. The mode picks the format letter, and mode 0 prints without a
  // precision.
  const struct { std::uint8_t b; int digits, mode; const char* fmt; } cases[] = {
      {0x0A, 2, 1, "%0.2f"}, {0x00, 0, 0, "%g"}, {0x1B, 3, 3, "%0.3g"}, {0x14, 4, 2, "%0.4e"},
  };
  for (const auto& c : cases) {
    auto d = DisplayAccuracy::FromByte(c.b);
    EXPECT_EQ(d.Digits, c.digits);
    EXPECT_EQ(d.Mode, c.mode);
    EXPECT_EQ(d.Fmt, c.fmt);
    EXPECT_EQ(d.ToByte(), c.b);
  }
}

TEST_F(Utc, VamoSensorIdForms) {
  // The four hash bytes are written in base32. The text form drops the padding and the JSON form
  // keeps it; reading accepts both.
  VamoSensorId id{1234, VamoHash{{1, 2, 3, 4}}};
  EXPECT_EQ(id.String(), "1234/AEBAGBA");
  EXPECT_EQ(id.ToJson().dump(), R"({"serial":1234,"hash":"AEBAGBA="})");
  const Json obj = Json::parse(R"({"serial":1234,"hash":"AEBAGBA="})");
  EXPECT_EQ(VamoSensorId::FromJson(obj).value, id);
  EXPECT_EQ(VamoSensorId::FromJson("1234/AEBAGBA").value, id);
  EXPECT_EQ(VamoSensorId::FromJson("1234/AEBAGBA=").value, id);
  // A hash left at its default is omitted from the JSON object, yet the text form cannot be read
  // without its slash and hash part.
  const VamoSensorId noHash{1234, {}};
  EXPECT_EQ(noHash.ToJson().dump(), R"({"serial":1234})");
  EXPECT_EQ(VamoSensorId::FromJson("1234").err.text(), "invalid format: serial_no/hash_str expected");
  EXPECT_TRUE(VamoSensorId::FromJson("").value.IsZero());
  // Serials are compared before hashes, so 5 comes before 6 even with the larger hash.
  EXPECT_LT((VamoSensorId{5, VamoHash{{9, 9, 9, 9}}}), (VamoSensorId{6, {}}));
}

TEST_F(Utc, DurationForms) {
  // The number counts tenths of a second: 36005 is 3600.5 seconds, or 1h0m0.5s. The special value
  // for no duration is written as -1.
  const struct { std::uint32_t v; const char* json; } out[] = {
      {5, "\"500ms\""}, {15, "\"1.5s\""}, {600, "\"1m0s\""}, {36005, "\"1h0m0.5s\""}, {0, "\"0s\""},
      {DsDuration32::kNone, "-1"},
  };
  for (const auto& c : out) EXPECT_EQ(DsDuration32{c.v}.ToJson().dump(), c.json);
  // Plain numbers are seconds: 2.55 would be 25.5 tenths, and the half is lost.
  EXPECT_EQ(DsDuration32::FromJson(2.55).value.v, 25u);
  EXPECT_EQ(DsDuration32::FromJson("-").value.v, DsDuration32::kNone);
  EXPECT_EQ(DsDuration32::FromJson(-1).value.v, DsDuration32::kNone);
  EXPECT_EQ(DsDuration32::FromJson("1m30s").value.v, 900u);
  // An empty text means zero, unlike the dash and -1, which mean no duration.
  EXPECT_EQ(DsDuration32::FromJson("").value.v, 0u);
  EXPECT_EQ(DsDuration32::FromJson(true).err.text(), "invalid duration");
  EXPECT_FALSE(DsDuration32::FromJson("5 parsecs").err.ok());
}

TEST_F(Utc, TimesAndTexts) {
  // Device time counts tenths of a second from the start of 2024 in UTC, so 36000 is one hour
  // later. Zero is no date but the empty time.
  EXPECT_EQ(Rfc3339(Time::FromDevice(1)), "2024-01-01T00:00:00.1Z");
  EXPECT_EQ(Rfc3339(Time::FromDevice(36000)), "2024-01-01T01:00:00Z");
  EXPECT_EQ(Rfc3339(Time::FromDevice(0)), "0001-01-01T00:00:00Z");
  EXPECT_EQ(TextTime(Time::Unix(0)), "1970-01-01 00:00:00 +0000 UTC");
  // A POSIX rule spells out the zone itself, so the test does not depend on an installed zone
  // database.
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  EXPECT_EQ(Rfc3339(Time::FromDevice(36000)), "2024-01-01T02:00:00+01:00");
  EXPECT_EQ(TextTime(Time::Unix(1740826800)), "2025-03-01 12:00:00 +0100 CET");
  Time t;
  int off = 0;
  ASSERT_TRUE(ParseRfc3339("2025-03-05T14:02:09+01:00", t, &off));
  // The parser gives the instant in UTC seconds and hands back the written offset separately, also
  // in seconds: 14:02:09 at +01:00 is 13:02:09 UTC.
  EXPECT_EQ(off, 3600);
  EXPECT_EQ(t.sec, 1741179729);
  EXPECT_FALSE(ParseRfc3339("2025-03-05 14:02", t));
}

TEST_F(Utc, FloatTexts) {
  // Here the exponent starts much earlier than in the JSON form and has at least two digits:
  // 100000 stays plain, 1e6 does not, and 0.0001 is the last small case written out.
  const struct { float v; const char* text; } cases[] = {
      {21.5f, "21.5"}, {1e6f, "1e+06"}, {100000.f, "100000"}, {0.1f, "0.1"}, {1234567.f, "1.234567e+06"},
      {0.0001f, "0.0001"}, {0.00001f, "1e-05"}, {-2.25f, "-2.25"}, {0.f, "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFloat32(c.v), c.text);
  EXPECT_EQ(Float32Json(0.1f).dump(), "0.1");
}

TEST_F(Utc, EventJson) {
  Event e;
  e.ID.v = kEventTimeChanged;
  e.time = Time::FromDevice(10);
  e.Data = EventDataTimeChanged{Time{}, Time::FromDevice(20), Trigger{3}};
  const auto j = e.ToJson();
  EXPECT_EQ(j.dump(),
            R"({"id":3,"time":"2024-01-01T00:00:01Z","data":{"previous_time":"0001-01-01T00:00:00Z",)"
            R"("new_time":"2024-01-01T00:00:02Z","trigger":"usb"},"name":"Time Changed"})");
  auto back = Event::FromJson(Json::parse(j.dump()));
  ASSERT_TRUE(back.err.ok()) << back.err.text();
  // Comparing the JSON of both sides covers the event's data as well, without needing an equality
  // operator for it.
  EXPECT_EQ(back.value.ToJson(), j);
  Event m;
  m.ID.v = kEventMarker;
  m.Data = std::vector<std::uint8_t>{1, 2, 3, 4};
  // Raw event bytes are carried as padded base64; an event without data has no such key at all.
  EXPECT_EQ(m.ToJson()["data"], "AQIDBA==");
  Event none;
  none.ID.v = kEventMarker;
  EXPECT_FALSE(none.ToJson().contains("data"));
}

TEST_F(Utc, ModelChannelsAndJson) {
  Zuv880 m;
  Sensor a;
  a.Id = 1;
  a.Active = true;
  // The sensor's three channels are numbered from its base, giving 4, 5 and 6. Its inactive copy
  // would add 20 to 22 and must not, though it still appears in the JSON.
  a.BaseChannel = 4;
  for (std::uint8_t k = 0; k < 3; ++k) a.Channels[k].Name = "c" + std::to_string(k);
  Sensor b = a;
  b.Id = 2;
  b.Active = false;
  b.BaseChannel = 20;
  m.Sensors = {{1, a}, {2, b}};
  m.UpdateChannels();
  ASSERT_EQ(m.Channels.size(), 3u);
  EXPECT_EQ(m.Channels.begin()->first, 4);
  EXPECT_EQ(m.Channels.rbegin()->first, 6);
  const auto j = m.ToJson();
  EXPECT_FALSE(j.contains("vamo_sensors"));
  EXPECT_FALSE(j.contains("channels"));
  EXPECT_TRUE(j["sensors"].contains("2"));
}

TEST_F(Utc, MapKeysSortAsText) {
  std::map<std::uint8_t, int> m{{2, 0}, {10, 1}};
  auto j = SortedObject(m, [](std::uint8_t k) { return std::to_string(k); }, [](int v) { return v; });
  // Keys are ordered as texts, not as numbers: "10" comes before "2" because 1 sorts before 2.
  EXPECT_EQ(j.dump(), R"({"10":1,"2":0})");
}

TEST_F(Utc, Functions) {
  EXPECT_NE(HashPassword(1, "secret"), HashPassword(2, "secret"));
  EXPECT_EQ(HashPassword(1, "secret"), HashPassword(1, "secret"));
  // The id is base32 over six bytes: the first number as 12 34 56 78, then 01 from bits 20 to 27
  // and 23 from bits 12 to 19 of the second.
  EXPECT_EQ(RecordId(0x12345678ULL, (0x01u << 20) | (0x23u << 12)), "CI2FM6ABEM");
  // A leading v is ignored, and hashes of unequal length match when the shorter begins the longer.
  // The last argument decides whether a dirty mark counts.
  EXPECT_TRUE(EqualVersionString("1.2.3-gabcdef1", "v1.2.3-gabcdef1234", true));
  EXPECT_FALSE(EqualVersionString("1.2.3-gabcdef1-dirty", "1.2.3-gabcdef1", true));
  EXPECT_TRUE(EqualVersionString("1.2.3-gabcdef1-dirty", "1.2.3-gabcdef1", false));
  // A version with an additional number before the hash does not match even itself.
  EXPECT_FALSE(EqualVersionString("v1.2.3-0-gabc", "v1.2.3-0-gabc", false));
  EXPECT_FALSE(EqualVersionString("1.2.4-gabc", "1.2.3-gabc", false));
}

}  // namespace
