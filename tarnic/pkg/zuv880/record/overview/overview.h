// Per-channel statistics of a record (smallest, largest, first and last
// value and the count) with the record's metadata and events, as JSON or
// YAML.
#pragma once

#include <string>

#include "tarnic/pkg/zuv880/record/record.h"

namespace tarnic::overview {

// The document; channels that never got a value are left out (they have no
// statistics).
record::Json NewOverview(const record::Record& r);
// YAML text of the same document with the same keys.
std::string ToYaml(const record::Json& doc);

}  // namespace tarnic::overview
