// The ZUV880 settings rules: the sample-period grammar, the rule objects of
// the settings JSON and the record-section check.
#include <gtest/gtest.h>

#include <string>

#include "drivers/zuv880/uSettingsZUV880.h"

namespace zuv {
namespace {

// Checks the settings functions on texts and JSON values alone, with no logger. A sample period
// goes from text to milliseconds and back to a normal form, and the functions for rules, ports and
// defaults build on that form. Many checks compare dump() texts, so the order of members counts as
// well as their values; TJsonZUV880 keeps the order in which members were added.
TJsonZUV880 J(const char* text) { return TJsonZUV880::parse(text); }

TEST(SettingsZUV880, SamplePeriodGrammar) {
  // Just a filler for the refused rows: the loop expects 0 milliseconds for them, not this value.
  constexpr std::int64_t kFail = -1;
  // A bare number counts seconds, also in hexadecimal: "0x10" is 16 s. Bare numbers and numbers
  // with a unit follow different rules: " 5" is accepted but " 5s" is not, and "1.5m" is accepted
  // but "1.5" is not. The limit is 9223372036854775807 ms, so 9223372036854775 s still fit and one
  // second more does not; 106751991168d would be 9223372036915200000 ms.
  struct Case {
    std::string text;
    TSamplePeriodParseZUV880 result;
    std::int64_t ms;
    // The normal form takes the largest of h, m, s and ms that gives a whole number: 5400000 ms
    // are 1.5 h, so "90m", and 1500 ms stay "1500ms". Days are read but not written, so "1d"
    // becomes "24h".
    std::string normal, display;
    // Stricter than a successful parse: a period of zero is read without error but is not valid.
    bool valid;
  } cases[] = {
      {"1h30m", sppOK, 5400000, "90m", "90 min", true},
      {"1.5m", sppOK, 90000, "90s", "90 s", true},
      {"0.5s", sppOK, 500, "500ms", "500 ms", true},
      {"1d", sppOK, 86400000, "24h", "24 h", true},
      {"3600", sppOK, 3600000, "1h", "1 h", true},
      {"90", sppOK, 90000, "90s", "90 s", true},
      {"0", sppOK, 0, "0s", "0 s", false},
      {"0s", sppOK, 0, "0s", "0 s", false},
      {"0ms", sppOK, 0, "0s", "0 s", false},
      {"1ms", sppOK, 1, "1ms", "1 ms", true},
      {"1m", sppOK, 60000, "1m", "1 min", true},
      {"1500ms", sppOK, 1500, "1500ms", "1500 ms", true},
      {"120m", sppOK, 7200000, "2h", "2 h", true},
      {"1s500ms", sppOK, 1500, "1500ms", "1500 ms", true},
      {".5s", sppOK, 500, "500ms", "500 ms", true},
      {" 5", sppOK, 5000, "5s", "5 s", true},
      {"+5", sppOK, 5000, "5s", "5 s", true},
      {"0x10", sppOK, 16000, "16s", "16 s", true},
      {"$10", sppOK, 16000, "16s", "16 s", true},
      {"X1f", sppOK, 31000, "31s", "31 s", true},
      {"9223372036854775", sppOK, 9223372036854775000, "9223372036854775s", "9223372036854775 s", true},
      // Refused: the text comes back unchanged, the display keeps its suffix rule.
      {"", sppMalformed, kFail, "", "", false},
      {"1.5", sppMalformed, kFail, "1.5", "1.5", false},
      {"1 s", sppMalformed, kFail, "1 s", "1  s", false},
      {"5S", sppMalformed, kFail, "5S", "5S", false},
      {"-5s", sppMalformed, kFail, "-5s", "-5 s", false},
      {" 5s", sppMalformed, kFail, " 5s", " 5 s", false},
      {"1.2.3s", sppMalformed, kFail, "1.2.3s", "1.2.3 s", false},
      {"10s5", sppMalformed, kFail, "10s5", "10s5", false},
      {"s", sppMalformed, kFail, "s", " s", false},
      {"0x", sppMalformed, kFail, "0x", "0x", false},
      {"0.0001s", sppNotWholeMs, kFail, "0.0001s", "0.0001 s", false},
      {"-5", sppNegative, kFail, "-5", "-5", false},
      // Out of range: the milliseconds do not fit into 64 bits.
      {"9223372036854776", sppOutOfRange, kFail, "9223372036854776", "9223372036854776", false},
      {"9223372036854775807", sppOutOfRange, kFail, "9223372036854775807", "9223372036854775807", false},
      {"99999999999999999999", sppOutOfRange, kFail, "99999999999999999999", "99999999999999999999", false},
      {"106751991168d", sppOutOfRange, kFail, "106751991168d", "106751991168d", false},
      {"9999999999999999999h", sppOutOfRange, kFail, "9999999999999999999h", "9999999999999999999 h", false},
      {"1" + std::string(400, '0') + "ms", sppOutOfRange, kFail, "1" + std::string(400, '0') + "ms",
       "1" + std::string(400, '0') + " ms", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    // Starts at a value that no row expects, so a parse that left ms untouched would show.
    std::int64_t ms = 123;
    EXPECT_EQ(ParseSamplePeriod(c.text, ms), c.result);
    // A refused text sets the result to 0 rather than leaving the old value.
    EXPECT_EQ(ms, c.result == sppOK ? c.ms : 0);
    EXPECT_EQ(TryParseSamplePeriod(c.text, ms), c.result == sppOK);
    EXPECT_EQ(NormalizeSamplePeriod(c.text), c.normal);
    EXPECT_EQ(SamplePeriodToText(c.text), c.display);
    EXPECT_EQ(IsValidSamplePeriod(c.text), c.valid);
  }
}

TEST(SettingsZUV880, OnlyTheExactTextZeroSecondsSwitchesOff) {
  EXPECT_FALSE(IsSamplePeriodActive("0s"));
  EXPECT_FALSE(IsSamplePeriodActive(""));
  // The text is compared and not its value: "0ms" and "0" also parse to zero but count as active
  // until they are normalized to "0s".
  EXPECT_TRUE(IsSamplePeriodActive("0ms"));
  EXPECT_TRUE(IsSamplePeriodActive("0"));
  EXPECT_TRUE(IsSamplePeriodActive("10s"));
}

TEST(SettingsZUV880, DeviceNameCountsUtf8Bytes) {
  EXPECT_TRUE(IsValidDeviceName(""));
  // The limit is 16 bytes: these 16 letters fit, and the 17 below do not.
  EXPECT_TRUE(IsValidDeviceName("ABCDEFGHIJKLMNOP"));
  EXPECT_FALSE(IsValidDeviceName("ABCDEFGHIJKLMNOPQ"));
  EXPECT_TRUE(IsValidDeviceName("\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4"));    // 8 x 2 bytes
  EXPECT_FALSE(IsValidDeviceName("\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac"));              // 6 x 3 bytes
  // A cut backs up to a character's start rather than split it.
  EXPECT_EQ(FitDeviceName("ABCDEFGHIJKLMNO\u20ac"), "ABCDEFGHIJKLMNO");
  // 14 letters and a two-byte character fill the 16 bytes exactly, so just the Z is cut.
  EXPECT_EQ(FitDeviceName("ABCDEFGHIJKLMN\u00e4Z"), "ABCDEFGHIJKLMN\u00e4");
  // Six characters of 3 bytes make 18. The cut at 16 would fall inside the sixth, so five remain,
  // 15 bytes.
  EXPECT_EQ(FitDeviceName("\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac"), "\u20ac\u20ac\u20ac\u20ac\u20ac");
  // The four-byte character would end at byte 19, so it is dropped whole.
  EXPECT_EQ(FitDeviceName("ABCDEFGHIJKLMNO\U0001F600"), "ABCDEFGHIJKLMNO");
  EXPECT_EQ(FitDeviceName("short"), "short");
}

TEST(SettingsZUV880, RecordStoreModeAndPeriodValues) {
  // Upper and lower case are treated alike, but the words must match: a blank in place of the
  // underscore gives rsmUnknown below.
  EXPECT_EQ(ReadRecordStoreMode(J(R"({"device":{"record_store_mode":"Linear_Once"}})")), rsmLinearOnce);
  EXPECT_EQ(ReadRecordStoreMode(J(R"({"device":{"record_store_mode":"RING"}})")), rsmRing);
  EXPECT_EQ(ReadRecordStoreMode(J(R"({"device":{"record_store_mode":"linear"}})")), rsmLinear);
  EXPECT_EQ(ReadRecordStoreMode(J(R"({"device":{"record_store_mode":"linear once"}})")), rsmUnknown);
  EXPECT_EQ(ReadRecordStoreMode(J(R"({"device":{"record_store_mode":null}})")), rsmUnknown);
  // A device that is no object, or settings that are an array, give rsmUnknown and no exception.
  EXPECT_EQ(ReadRecordStoreMode(J(R"({"device":"ring"})")), rsmUnknown);
  EXPECT_EQ(ReadRecordStoreMode(J("[]")), rsmUnknown);

  const TJsonZUV880 v = J(R"([90, "1.5m", 1.5, null, true, {}])");
  // A JSON number is read as bare text would be, in seconds, and normalized.
  EXPECT_EQ(SamplePeriodFromJson(&v[0]), "90s");
  EXPECT_EQ(SamplePeriodFromJson(&v[1]), "90s");
  // 1.5 becomes the text "1.5", which the grammar refuses without a unit, so it comes back
  // unchanged.
  EXPECT_EQ(SamplePeriodFromJson(&v[2]), "1.5");
  EXPECT_EQ(SamplePeriodFromJson(&v[3]), "");
  EXPECT_EQ(SamplePeriodFromJson(&v[4]), "");
  EXPECT_EQ(SamplePeriodFromJson(&v[5]), "");
  EXPECT_EQ(SamplePeriodFromJson(nullptr), "");
}

TEST(SettingsZUV880, NormalizingRulesKeepsShapedTextsAndMovesRewrittenOnes) {
  // Covers the three places that hold rules, plus "other", which has the same member but must not
  // be touched.
  TJsonZUV880 s = J(R"({"internal_sensor":{"t":{"sample_period":"1.5m","x":1}},
    "vamo_port":{"0":{"sample_period":"60s"},"1":{"sample_period":"0.5s","c":2},"2":{"sample_period":"bad"},"3":7},
    "vamo_sensor":[{"serial":1,"sample_period":"1h30m"},{"serial":2,"sample_period":10}],"other":{"sample_period":"1.5m"}})");
  // A period that is rewritten is removed and added again, so it moves behind its neighbours:
  // "1.5m" before "x" becomes "90s" after it. "60s" stays although its normal form is "1m",
  // because it already has the shape of a number and a unit; the number 10 and the unreadable
  // "bad" stay too.
  NormalizeSettingsSamplePeriods(s);
  EXPECT_EQ(s.dump(),
            R"({"internal_sensor":{"t":{"x":1,"sample_period":"90s"}},)"
            R"("vamo_port":{"0":{"sample_period":"60s"},"1":{"c":2,"sample_period":"500ms"},"2":{"sample_period":"bad"},"3":7},)"
            R"("vamo_sensor":[{"serial":1,"sample_period":"90m"},{"serial":2,"sample_period":10}],"other":{"sample_period":"1.5m"}})");

  TJsonZUV880 rule = J(R"({"sample_period":"1.5m","a":1})");
  EXPECT_TRUE(SetRuleSamplePeriod(rule, "90s"));  // same period: left where it is
  EXPECT_EQ(rule.dump(), R"({"sample_period":"1.5m","a":1})");
  // A different period is written anew, which moves the member to the end.
  EXPECT_TRUE(SetRuleSamplePeriod(rule, "10s"));
  EXPECT_EQ(rule.dump(), R"({"a":1,"sample_period":"10s"})");
  TJsonZUV880 notObject = 5;
  // A value that is no object cannot hold a rule: the call reports false.
  EXPECT_FALSE(SetRuleSamplePeriod(notObject, "10s"));
}

TEST(SettingsZUV880, MergeBringsThePortObjectInLineWithTheRules) {
  TSamplePeriodRulesZUV880 rules;
  rules.Set(0, "30s");
  rules.Set(1, "1m");
  rules.Set(3, "10s");
  // Each member is one case of the merge: a name that is no number, a port without a rule, a port
  // with further members, and a port whose value is no object.
  TJsonZUV880 s = J(R"({"a":1,"vamo_port":{"name":{"k":1},"9":{"sample_period":"1s"},)"
                    R"("0":{"sample_period":"10s","channels":{"x":1}},"1":5},"z":2})");
  MergeVamoPortRules(s, "vamo_port", rules);
  // The non-number member stays, 9 goes, 0 keeps its other members, 1 (no
  // object) is replaced, 3 is added.
  EXPECT_EQ(s.dump(), R"({"a":1,"vamo_port":{"name":{"k":1},"0":{"channels":{"x":1},"sample_period":"30s"},)"
                      R"("1":{"sample_period":"1m"},"3":{"sample_period":"10s"}},"z":2})");

  // An array in the port object's place is replaced as a whole by an object built from the rules.
  TJsonZUV880 bare = J(R"({"vamo_port":[1,2]})");
  MergeVamoPortRules(bare, "vamo_port", rules);
  EXPECT_EQ(bare.dump(), R"({"vamo_port":{"0":{"sample_period":"30s"},"1":{"sample_period":"1m"},)"
                         R"("3":{"sample_period":"10s"}}})");
}

TEST(SettingsZUV880, ReadingRulesTakesPortsAndTheFirstRuleOfASerial) {
  // Ports 2, 3 and 4 give no rule: no period, a null one, and a value that is no object; "a" is no
  // port number. Among the sensors, entries with a missing, negative or text serial are skipped,
  // as is 4294967296, which is one more than 32 bits hold. The second rule for serial 5 loses to
  // the first, and serial 6 has no period.
  const TJsonZUV880 s = J(R"({"vamo_port":{"0":{"sample_period":"1.5m"},"1":{"sample_period":10},"2":{},)"
                          R"("3":{"sample_period":null},"a":{"sample_period":"1s"},"4":"10s"},)"
                          R"("vamo_sensor":[{"serial":5,"sample_period":"10s"},{"serial":5,"sample_period":"20s"},)"
                          R"({"sw_number":3,"sample_period":"1s"},{"serial":-1,"sample_period":"1s"},)"
                          R"({"serial":"7","sample_period":"1s"},{"serial":4294967296,"sample_period":"1s"},)"
                          R"({"serial":4294967295,"sample_period":"3600"},{"serial":6}]})");
  TSamplePeriodRulesZUV880 ports, sensors;
  // The stale entries show that reading replaces the old rules and does not add to them.
  ports.Set(7, "stale");
  sensors.Set(9, "stale");
  ReadSamplePeriodRules(s, ports, sensors);
  TSamplePeriodRulesZUV880 wantPorts, wantSensors;
  wantPorts.Set(0, "90s");
  wantPorts.Set(1, "10s");
  wantSensors.Set(5, "10s");
  wantSensors.Set(-1, "1h");  // serial 4294967295 keeps its bits in the signed key
  EXPECT_TRUE(ports.SameRules(wantPorts));
  EXPECT_TRUE(sensors.SameRules(wantSensors));

  // Settings without any rules empty both lists rather than leave the last ones standing.
  ReadSamplePeriodRules(J("{}"), ports, sensors);
  EXPECT_EQ(ports.Count(), 0);
  EXPECT_EQ(sensors.Count(), 0);
}

TEST(SettingsZUV880, RecordSectionCheck) {
  // A complete set of ports 0 to 7. Port 7 has a number as its period, which is accepted like a
  // text.
  const std::string ports8 = R"("vamo_port":{"0":{"sample_period":"10s"},"1":{"sample_period":"10s"},)"
                             R"("2":{"sample_period":"10s"},"3":{"sample_period":"10s"},"4":{"sample_period":"10s"},)"
                             R"("5":{"sample_period":"10s"},"6":{"sample_period":"10s"},"7":{"sample_period":30}})";
  // Besides the ports, the section may have a device with a known record_store_mode and nothing
  // else; any further member makes it invalid.
  struct Case {
    std::string json;
    bool valid;
  } cases[] = {
      {"{" + ports8 + "}", true},
      {"{" + ports8 + R"(,"device":{"record_store_mode":"ring"}})", true},
      {"{" + ports8 + R"(,"x":1})", false},
      {"{" + ports8 + R"(,"device":{"record_store_mode":"ring","name":"a"}})", false},
      {"{" + ports8 + R"(,"device":{"record_store_mode":"round"}})", false},
      {"{" + ports8 + R"(,"device":"ring"})", false},
      {R"({"vamo_port":{"0":{"sample_period":"10s"}}})", false},
      {"[]", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const TJsonZUV880 v = J(c.json.c_str());
    EXPECT_EQ(IsValidRecordSection(&v), c.valid);
  }
  EXPECT_FALSE(IsValidRecordSection(nullptr));

  // Port by port: 7 members, an extra member, an off or empty period.
  const TJsonZUV880 good = J(("{" + ports8 + "}").c_str());
  // Each change is applied to a fresh copy of the valid section, so a refusal comes from that one
  // change.
  auto broken = [&](auto change) {
    TJsonZUV880 v = good;
    change(v["vamo_port"]);
    return IsValidRecordSection(&v);
  };
  EXPECT_FALSE(broken([](TJsonZUV880& p) { p.erase("7"); }));
  EXPECT_FALSE(broken([](TJsonZUV880& p) { p["3"]["x"] = 1; }));
  EXPECT_FALSE(broken([](TJsonZUV880& p) { p["3"]["sample_period"] = "0s"; }));
  EXPECT_FALSE(broken([](TJsonZUV880& p) { p["3"]["sample_period"] = ""; }));
  EXPECT_FALSE(broken([](TJsonZUV880& p) { p["3"]["sample_period"] = "9223372036854776"; }));
  EXPECT_FALSE(broken([](TJsonZUV880& p) { p["3"]["sample_period"] = true; }));
  // There are still eight ports, so the count alone would pass; the check has to look for the
  // names 0 to 7.
  EXPECT_FALSE(broken([](TJsonZUV880& p) { p.erase("3"); p["8"] = {{"sample_period", "1s"}}; }));
}

TEST(SettingsZUV880, BuiltPortObjectTakesActiveRulesElseTheDefault) {
  TSamplePeriodRulesZUV880 rules;
  // Port 0 has an active rule. Port 1 is switched off by "0s" and so gets the default, as the
  // ports without a rule do. Port 9 lies outside 0 to 7 and is left out.
  rules.Set(0, "30s");
  rules.Set(1, "0s");
  rules.Set(9, "1s");
  const TJsonZUV880 o = BuildVamoPortObject(rules, "5s");
  EXPECT_EQ(o.dump(), R"({"vamo_port":{"0":{"sample_period":"30s"},"1":{"sample_period":"5s"},)"
                      R"("2":{"sample_period":"5s"},"3":{"sample_period":"5s"},"4":{"sample_period":"5s"},)"
                      R"("5":{"sample_period":"5s"},"6":{"sample_period":"5s"},"7":{"sample_period":"5s"}}})");
  EXPECT_TRUE(IsValidRecordSection(&o));
  // Without a default the ports lacking an active rule have no usable period, so the object built
  // does not pass the record check.
  const TJsonZUV880 noDefault = BuildVamoPortObject(rules, "");
  EXPECT_FALSE(IsValidRecordSection(&noDefault));
}

TEST(SettingsZUV880, DefaultVamoPeriod) {
  // A missing default is no error: the call returns true and empties the old text.
  std::string p = "stale";
  EXPECT_TRUE(ReadDefaultVamoSamplePeriod(J("{}"), p));
  EXPECT_EQ(p, "");
  // The internal_sensor value is checked too although it is not returned: the number 5 is accepted
  // here, while an object there makes the call fail below.
  EXPECT_TRUE(ReadDefaultVamoSamplePeriod(J(R"({"default_sample_period":{"internal_sensor":5,"vamo_sensor":"1.5m"}})"), p));
  EXPECT_EQ(p, "90s");
  EXPECT_TRUE(ReadDefaultVamoSamplePeriod(J(R"({"default_sample_period":{"internal_sensor":"1s"}})"), p));
  EXPECT_EQ(p, "");
  EXPECT_FALSE(ReadDefaultVamoSamplePeriod(J(R"({"default_sample_period":5})"), p));
  EXPECT_FALSE(ReadDefaultVamoSamplePeriod(J(R"({"default_sample_period":{"internal_sensor":{}}})"), p));
  // A null period is refused, unlike a missing one, which just leaves the text empty.
  EXPECT_FALSE(ReadDefaultVamoSamplePeriod(J(R"({"default_sample_period":{"vamo_sensor":null}})"), p));
  EXPECT_EQ(p, "");
}

TEST(SettingsZUV880, CompactJsonEscapesEverythingOutsidePrintableAscii) {
  TJsonZUV880 v = TJsonZUV880::object();
  // Mixes a two-byte character, control characters, a backslash and a character beyond 16 bits.
  v["name"] = "\xC3\x84\n\t\x7F\x01 a\\n \xF0\x9F\x98\x80";
  v["list"] = {1, "x"};
  // Line feed and tab come out as four-digit escapes and not in the short form, while 0x7F passes
  // through as it is. The last character, U+1F600, needs a surrogate pair: less 0x10000 it is
  // 0xF600, whose upper ten bits give d83d and lower ten de00.
  EXPECT_EQ(CompactSettingsJson(v),
            "{\"name\":\"\\u00c4\\u000a\\u0009\x7F\\u0001 a\\\\n \\ud83d\\ude00\",\"list\":[1,\"x\"]}");
  // Escaping loses nothing: reading the compact text gives an equal value.
  EXPECT_EQ(ParseSettingsJson(CompactSettingsJson(v)), v);
  // Incomplete text gives a discarded value instead of an exception, so callers have to test for
  // it.
  EXPECT_TRUE(ParseSettingsJson("{\"a\":").is_discarded());
}

}  // namespace
}  // namespace zuv
