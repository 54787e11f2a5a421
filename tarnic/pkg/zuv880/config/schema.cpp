/*
 * Parses settings text, checks it against the built-in schema and reads it into a collection. The
 * steps run in that order, and the first one to fail supplies the error. The compiled schema is
 * shared by all checks and built by whichever needs it first.
 */
#include "tarnic/pkg/zuv880/config/schema.h"

#include <cstdio>
#include <cstdlib>

#include "tarnic/pkg/zuv880/config/settings_schema.h"

namespace tarnic::zuv880::config {

const char* SettingsSchemaText() { return kSettingsSchemaText; }

const JsonSchema& SettingsSchema() {
  // A local static is initialised once, even with several threads calling, so the returned
  // reference stays good until the program exits.
  static const std::unique_ptr<JsonSchema> schema = [] {
    auto doc = ParseJson(kSettingsSchemaText);
    if (!doc) {
      std::fprintf(stderr, "settings schema: %s\n", doc.err.text().c_str());
      std::abort();
    }
    auto s = JsonSchema::Compile(doc.value);
    if (!s) {
      std::fprintf(stderr, "settings schema: %s\n", s.err.text().c_str());
      std::abort();
    }
    return std::move(s.value);
  }();
  return *schema;
}

Result<Json> ParseJson(const std::string& bytes) {
  try {
    return Json::parse(bytes);
  } catch (const Json::exception& e) {
    // Without the library's "[json.exception.parse_error.101] " in front.
    std::string t = e.what();
    // For "[a.b.101] syntax error" the cut starts two past the "]", leaving "syntax error"; a text
    // without "] " is kept whole.
    if (!t.empty() && t[0] == '[') {
      const auto p = t.find("] ");
      if (p != std::string::npos) t = t.substr(p + 2);
    }
    return Error::New(t);
  }
}

Error ValidateJson(const std::string& bytes) {
  auto doc = ParseJson(bytes);
  if (!doc) return doc.err;
  return SettingsSchema().Validate(doc.value);
}

Error ValidateJsonValue(const Json& doc) { return SettingsSchema().Validate(doc); }

CheckedSettings CheckSettings(const std::string& bytes) {
  CheckedSettings r;
  auto doc = ParseJson(bytes);
  r.err = doc ? ValidateJsonValue(doc.value) : doc.err;
  if (r.err) {
    r.fault = CheckedSettings::NotValid;
    return r;
  }
  auto c = V1Collection::FromJson(doc.value);
  if (!c) {
    r.err = c.err;
    r.fault = CheckedSettings::DoesNotFit;
    return r;
  }
  r.collection = std::move(c.value);
  return r;
}

}  // namespace tarnic::zuv880::config
