// The settings schema check: one document per schema rule, and our
// validator and python3-jsonschema agree on every one of them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "tarnic/pkg/zuv880/config/jsonschema.h"
#include "tarnic/pkg/zuv880/config/schema.h"

using namespace tarnic;
using namespace tarnic::zuv880;
using namespace tarnic::zuv880::config;

namespace {

// The three fields that every channel entry in the Ch rows has. There is no closing brace, so that
// more fields can follow.
const char* const kCh = R"("gid":1,"channel":0,"sample_cache_size":1)";

// Wraps the common fields and rest into a complete document with a single entry "1-0". The text in
// rest must bring its own leading comma, and the three braces close the entry, the section and the
// document.
std::string Ch(const std::string& rest) { return std::string(R"({"channel_config":{"1-0":{)") + kCh + rest + "}}}"; }

// One document and the verdict that both validators have to reach on it.
struct Row {
  std::string doc;
  bool valid;
};

// An invalid row should break a single rule, since a second fault would hide that the first one is
// no longer noticed. That is why the permission rows share a complete set of nine and the channel
// rows are built with Ch.
std::vector<Row> Rows() {
  const std::string perm9 =
      R"("config":true,"start_record":true,"stop_record":false,"list_record":true,"read_record":true,"online":false,"format_store":false,"read_sensor":true,"read_vamo_sensor":true)";
  // Several rows mark a border. A number with no fractional part passes as an integer, so 2.0 and
  // 1e3 are valid and 1.5 is not. Text length counts characters, so 16 accented letters fit a
  // name. A period may be "1500ms" but not "1.5s", and -1 but not -2. Flags decide how many
  // thresholds are needed: "above" with none fails, as does "between" with one, and "above"
  // together with "below" is refused.
  return {
      // top level
      {R"({})", true},
      {R"([])", false},
      {R"({"unknown":1})", false},
      // device
      {R"({"device":{"name":"LAB"}})", true},
      {R"({"device":{}})", false},
      {R"({"device":{"name":"0123456789abcdef"}})", true},
      {R"({"device":{"name":"0123456789abcdefg"}})", false},
      {R"({"device":{"name":"ÄÖÜäöüßéèêáàâíìî"}})", true},
      {R"({"device":{"name":"a","record_store_mode":"linear_once"}})", true},
      {R"({"device":{"name":"a","record_store_mode":2}})", true},
      {R"({"device":{"name":"a","record_store_mode":2.0}})", true},
      {R"({"device":{"name":"a","record_store_mode":3}})", false},
      {R"({"device":{"name":"a","record_store_mode":"LINEAR"}})", false},
      {R"({"device":{"name":"a","color":"red"}})", false},
      {R"({"device":{"name":5}})", false},
      // security
      {R"({"security":{"user_permission":{"active":true,"permission":{)" + perm9 + "}}}}", true},
      {R"({"security":{"operator_permission":{"active":true,"permission":{"config":true}}}})", false},
      {R"({"security":{"user_permission":{"permission":{)" + perm9 + "}}}}", false},
      {R"({"security":{"user_permission":{"active":1,"permission":{)" + perm9 + "}}}}", false},
      {R"({"security":{"owner_permission":{}}})", false},
      // sample periods
      {R"({"default_sample_period":{"internal_sensor":"5s","vamo_sensor":"1m30s"}})", true},
      {R"({"default_sample_period":{"internal_sensor":"1500ms"}})", true},
      {R"({"default_sample_period":{"internal_sensor":"1.5s"}})", false},
      {R"({"default_sample_period":{"internal_sensor":"1h3m"}})", true},
      {R"({"default_sample_period":{"internal_sensor":"5"}})", false},
      {R"({"default_sample_period":{"internal_sensor":"5d"}})", false},
      {R"({"default_sample_period":{"internal_sensor":""}})", true},
      {R"({"default_sample_period":{"internal_sensor":"-"}})", true},
      {R"({"default_sample_period":{"internal_sensor":"--"}})", false},
      {R"({"default_sample_period":{"internal_sensor":-1}})", true},
      {R"({"default_sample_period":{"internal_sensor":-2}})", false},
      {R"({"default_sample_period":{"internal_sensor":10}})", true},
      {R"({"default_sample_period":{"internal_sensor":1.5}})", false},
      {R"({"default_sample_period":{"internal_sensor":true}})", false},
      {R"({"default_sample_period":{"other":"5s"}})", false},
      // internal sensors
      {R"({"internal_sensor":{"1":{"sample_period":"1s"},"16":{"sample_period":2}}})", true},
      {R"({"internal_sensor":{"x1":{"sample_period":"1s"}}})", false},
      {R"({"internal_sensor":{"1":{}}})", false},
      {R"({"internal_sensor":{"1":{"sample_period":"1s","gid":1}}})", false},
      // Vamo ports
      {R"({"vamo_port":{"0":{"sample_period":"1s","channel_config_gid":3},"7":{"sample_period":"-"}}})", true},
      {R"({"vamo_port":{"8":{"sample_period":"1s"}}})", false},
      {R"({"vamo_port":{"0":{"sample_period":"1s","channel_config_gid":-1}}})", false},
      {R"({"vamo_port":{"0":{"channel_config_gid":1}}})", false},
      // Vamo sensor rules
      {R"({"vamo_sensor":[{"serial":5,"sample_period":"1s"},{"sw_number":7,"sample_period":0,"channel_config_gid":2}]})", true},
      {R"({"vamo_sensor":[{"serial":5,"sw_number":7,"sample_period":"1s"}]})", false},
      {R"({"vamo_sensor":[{"sample_period":"1s"}]})", false},
      {R"({"vamo_sensor":[{"serial":5}]})", false},
      {R"({"vamo_sensor":[{"serial":"5","sample_period":"1s"}]})", false},
      {R"({"vamo_sensor":{}})", false},
      // channel configuration
      {Ch(R"(,"flags":[])"), true},
      {Ch(R"(,"flags":["above"],"threshold":[{"activate":1.5,"deactivate":1}])"), true},
      {Ch(R"(,"flags":["above"])"), false},
      {Ch(R"(,"flags":["above"],"threshold":[])"), false},
      {Ch(R"(,"flags":["between"],"threshold":[{"activate":1,"deactivate":0}])"), false},
      {Ch(R"(,"flags":["outside","sink"],"threshold":[{"activate":1,"deactivate":0},{"activate":5,"deactivate":6}])"), true},
      {Ch(R"(,"flags":["above","below"],"threshold":[{"activate":1,"deactivate":0}])"), false},
      {Ch(R"(,"flags":["sink","sink"])"), false},
      {Ch(R"(,"flags":["upward"])"), false},
      {Ch(R"(,"flags":[],"threshold":[{"activate":1}])"), false},
      {Ch(R"(,"flags":[],"threshold":[{"activate":1,"deactivate":0},{"activate":1,"deactivate":0},{"activate":1,"deactivate":0}])"), false},
      {R"({"channel_config":{"1-0":{"gid":0,"channel":0,"sample_cache_size":1,"flags":[]}}})", false},
      {R"({"channel_config":{"1-0":{"gid":1,"channel":0,"sample_cache_size":0,"flags":[]}}})", false},
      {R"({"channel_config":{"1-0":{"gid":1,"channel":0,"sample_cache_size":1}}})", false},
      {R"({"channel_config":{"0-1":{"gid":1,"channel":0,"sample_cache_size":1,"flags":[]}}})", false},
      {R"({"channel_config":{"1-x":{"gid":1,"channel":0,"sample_cache_size":1,"flags":[]}}})", false},
      // csv
      {R"({"csv":{"delimiter":";","decimal_point":",","newline":"\r\n","line_number_limit":0}})", true},
      {R"({"csv":{"delimiter":";","decimal_point":",","newline":"\r\n"}})", false},
      {R"({"csv":{"delimiter":";","decimal_point":",","newline":"\r\n","line_number_limit":-1}})", false},
      {R"({"csv":{"delimiter":";","decimal_point":",","newline":"\r\n","line_number_limit":1e3}})", true},
      // ble
      {R"({"ble":{"mode":"always_on","adv":[{"interval_min":0,"interval_max":65535,"extra_name":"0123456789"}]}})", true},
      {R"({"ble":{"mode":1,"adv":[]}})", true},
      {R"({"ble":{"mode":"sometimes","adv":[]}})", false},
      {R"({"ble":{"mode":1}})", false},
      {R"({"ble":{"mode":1,"adv":[{"interval_min":0,"interval_max":65536,"extra_name":""}]}})", false},
      {R"({"ble":{"mode":1,"adv":[{"interval_min":0,"interval_max":1,"extra_name":"01234567890"}]}})", false},
      {R"({"ble":{"mode":1,"adv":[{"interval_min":0,"interval_max":1}]}})", false},
      {R"({"ble":{"mode":1,"adv":[{"interval_min":0,"interval_max":1,"extra_name":""},{"interval_min":0,"interval_max":1,"extra_name":""},{"interval_min":0,"interval_max":1,"extra_name":""}]}})", false},
  };
}

std::string TempDir() {
  // mkdtemp replaces the six X in place, so the template must be a writable array and not a
  // pointer to a literal.
  char tmpl[] = "/tmp/zuv-schema-XXXXXX";
  const char* d = mkdtemp(tmpl);
  // The pointer leads into the local array, so the name is copied into a string before the
  // function returns. A failure gives an empty string, which the caller has to check.
  return d ? d : "";
}

TEST(SettingsSchema, CompilesAndRefusesUnknownKeywords) {
  EXPECT_NO_FATAL_FAILURE(SettingsSchema());
  // The compiler rejects a keyword it does not implement. If it ignored "format", a rule added to
  // the schema later could go unchecked without anyone noticing.
  auto s = JsonSchema::Compile(Json::parse(R"({"type":"object","format":"email"})"));
  EXPECT_FALSE(s);
  EXPECT_NE(s.err.text().find("format"), std::string::npos);
  // A reference without a target fails when the schema is compiled, not at the first document that
  // reaches it.
  auto bad = JsonSchema::Compile(Json::parse(R"({"$ref":"#/$defs/missing"})"));
  EXPECT_FALSE(bad);
}

// Writes the schema, the documents and a small script to a temporary directory, runs Python once
// over all rows, and then compares its answers with ValidateJson row by row. Starting Python once
// per row would be much slower.
TEST(SettingsSchema, AgreesWithPythonJsonschema) {
  const auto rows = Rows();
  const std::string dir = TempDir();
  ASSERT_FALSE(dir.empty());
  {
    std::ofstream(dir + "/schema.json") << SettingsSchemaText();
    // The stream is closed at the end of this block, so all documents are on disk before the
    // script opens the file.
    std::ofstream docs(dir + "/docs.ndjson");
    // Parsing and dumping puts each document on one line, as some literals could contain line
    // breaks. One line per row is what ties an answer to its row; 1e3 is written as 1000.0 and so
    // still tests the same rule.
    for (const auto& r : rows) docs << Json::parse(r.doc).dump() << "\n";
  }
  // The script first checks that the schema itself is valid for draft 2020-12; if not, Python ends
  // with an error and no verdict is compared. After that it prints 1 or 0 for each line, in order.
  const std::string script =
      "import json,sys,jsonschema\n"
      "s=json.load(open(sys.argv[1]+'/schema.json'))\n"
      "jsonschema.Draft202012Validator.check_schema(s)\n"
      "v=jsonschema.Draft202012Validator(s)\n"
      "for line in open(sys.argv[1]+'/docs.ndjson'):\n"
      "  print('1' if v.is_valid(json.loads(line)) else '0')\n";
  {
    std::ofstream(dir + "/check.py") << script;
  }
  const std::string cmd = "python3 " + dir + "/check.py " + dir;
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  // pclose comes after the output has been read to its end, waits for Python, and returns its
  // status. A missing module or a refused schema shows up here as a nonzero value.
  const int rc = pclose(p);
  ASSERT_EQ(rc, 0) << "python3-jsonschema is needed (scripts/deps/test-readers.txt)";
  std::istringstream lines(out);
  std::string line;
  std::size_t i = 0;
  // The line count from Python is not trusted: the loop stops at the shorter of the two lists, so
  // rows is not indexed past its end.
  for (; std::getline(lines, line) && i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].doc);
    const bool py = line == "1";
    const Error ours = ValidateJson(rows[i].doc);
    // Both verdicts are compared with the expected one, not just with each other; otherwise a
    // mistake shared by both validators would pass.
    EXPECT_EQ(py, rows[i].valid) << "python3-jsonschema";
    EXPECT_EQ(ours.ok(), rows[i].valid) << ours.text();
  }
  // If the script stopped early, the remaining rows would never have been compared, so the count
  // must reach the end.
  EXPECT_EQ(i, rows.size());
  std::system(("rm -rf " + dir).c_str());
}

TEST(SettingsSchema, FailureTextsNameThePlace) {
  // The document has two faults in different places. Both must appear in one text, each with its
  // path, so validation does not stop at the first.
  Error e = ValidateJson(R"({"device":{},"bogus":1})");
  ASSERT_FALSE(e.ok());
  EXPECT_NE(e.text().find("at /device: missing property \"name\""), std::string::npos) << e.text();
  EXPECT_NE(e.text().find("at /: unknown property \"bogus\""), std::string::npos) << e.text();
  // The text breaks off after the colon, so it fails in the parser before any schema rule applies.
  // The message must not carry the JSON library's own exception prefix.
  e = ValidateJson("{\"device\":");
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.text().find("[json.exception"), std::string::npos) << e.text();
  // "$" ends the text: a line feed after a period does not slip through.
  EXPECT_FALSE(ValidateJson(R"({"default_sample_period":{"internal_sensor":"5s\n"}})").ok());
}

}  // namespace
