// Text forms of the record files that are written in bulk: RFC 3339 times
// in the PC's local zone, the shortest float32 texts and Tarnic's JSON text
// conventions (compact; <, >, &, U+2028 and U+2029 escaped; invalid UTF-8
// replaced).
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

#include "tarnic/pkg/zuv880/device.h"
#include "tarnic/pkg/zuv880/timefmt.h"

namespace tarnic::record {

using zuv880::Json;
using zuv880::Time;

inline constexpr std::int64_t kNsPerSec = 1000000000;
inline constexpr std::int64_t kNsPerTenth = 100000000;

// Nanoseconds since 1970 of a set time, and back. The values of a record
// carry their times this way: one number per value.
inline std::int64_t Ns(const Time& t) { return t.sec * kNsPerSec + t.nsec; }
inline Time FromNs(std::int64_t ns) {
  std::int64_t s = ns / kNsPerSec, f = ns % kNsPerSec;
  if (f < 0) {
    f += kNsPerSec;
    --s;
  }
  return Time::Unix(s, static_cast<std::int32_t>(f));
}
// Device epoch plus 32-bit seconds.
inline std::int64_t FromDeviceSeconds(std::uint32_t s) {
  return (zuv880::kDeviceEpochUnix + std::int64_t(s)) * kNsPerSec;
}

// The same text as zuv880::Rfc3339 of a set time, without asking the C
// library for every value (the zone offset is looked up once per quarter
// hour).
void AppendTime(std::string& out, std::int64_t ns);

// The shortest decimal text that reads back as the same float32: the plain
// form for magnitudes from 1e-6 to below 1e21, else the exponent form
// (1e-7, 1e+21), as JSON writers print floats.
void AppendFloat32(std::string& out, float v);
std::string Float32Text(float v);
// A JSON number whose text is Float32Text (whole numbers as integers).
Json Float32Json(float v);

// Compact JSON text with the conventions above.
std::string DumpJson(const Json& j);
// Escapes <, >, &, U+2028 and U+2029 in already valid JSON text.
std::string EscapeJsonText(std::string_view text);

// Base64, standard alphabet with padding.
std::string Base64Encode(std::string_view bytes);

}  // namespace tarnic::record
