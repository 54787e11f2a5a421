// The settings schema carried inside the program and the check of a
// settings document against it.
#pragma once
#include <cstddef>
#include <string>

#include "tarnic/pkg/zuv880/config/config.h"
#include "tarnic/pkg/zuv880/config/jsonschema.h"

namespace tarnic::zuv880::config {

// The schema's text, as served to the settings editor.
const char* SettingsSchemaText();
// Compiled on first use; a schema that does not compile ends the program,
// since it is part of it.
const JsonSchema& SettingsSchema();

// Parses one JSON document (numbers kept exact) and checks it against the
// settings schema: the parse error, the list of failures, or nothing. The
// document is not read into a collection.
Error ValidateJson(const std::string& bytes);
// The same check of a document already parsed, for callers that go on to
// read it into a collection without parsing the bytes twice.
Error ValidateJsonValue(const Json& doc);
// The parse of one JSON document with a readable error.
Result<Json> ParseJson(const std::string& bytes);

// The largest settings document the program reads, from a file, a pipe or
// the editor's requests. A whole document is a few kilobytes.
constexpr std::size_t kMaxDocumentSize = std::size_t{1} << 20;

// A settings document checked as writing it needs: parsed, checked against
// the schema, and every value read into its field, where the ranges of the
// fields (durations, counts) are checked. Validating and writing both go
// through it, so a document that validates is one that can be written.
struct CheckedSettings {
  enum Fault { None, NotValid, DoesNotFit };
  V1Collection collection;
  Error err;
  Fault fault = None;  // NotValid: not JSON or refused by the schema
};
CheckedSettings CheckSettings(const std::string& bytes);

}  // namespace tarnic::zuv880::config
