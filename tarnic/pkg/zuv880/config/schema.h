// The settings schema carried inside the program and the check of a
// settings document against it.
#pragma once
#include <string>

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

}  // namespace tarnic::zuv880::config
