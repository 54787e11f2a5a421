// Tarnic's JSON text: compact, or indented with short arrays kept on one
// line; <, >, &, U+2028 and U+2029 escaped, invalid UTF-8 replaced by U+FFFD;
// optionally coloured for a terminal.
#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace tarnic::reporter {

using Json = nlohmann::ordered_json;

std::string EncodeJson(const Json& j);
// The pretty and/or coloured form of a value.
std::string FormatJson(const Json& j, bool pretty, bool color);
// A string literal with Tarnic's escaping, quotes included.
std::string QuoteJson(const std::string& s);

// Colour is off for the whole run when NO_COLOR was set at start, unless
// --force-color cleared that.
void SetNoColorEnv(bool on);
bool NoColorEnv();

}  // namespace tarnic::reporter
