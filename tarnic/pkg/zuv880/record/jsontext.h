// Text forms shared by the record files: RFC 3339 times in the PC's local
// zone, the shortest float32 texts and the JSON text conventions (compact,
// <, >, &, U+2028 and U+2029 escaped, invalid UTF-8 replaced).
#pragma once

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zuv::tarnic::record {

using ojson = nlohmann::ordered_json;

// A point in time as nanoseconds since 1970-01-01 00:00:00 UTC; empty is the
// zero time ("no time"), which sorts before every set time.
using Time = std::optional<std::int64_t>;

// 2024-01-01 00:00:00 UTC, the start of the logger's clock.
inline constexpr std::int64_t kDeviceEpochUnix = 1704067200;
inline constexpr std::int64_t kNsPerSec = 1000000000;
inline constexpr std::int64_t kNsPerTenth = 100000000;

// Device epoch plus seconds / tenths of a second.
inline std::int64_t FromDeviceSeconds(std::uint32_t s) { return (kDeviceEpochUnix + std::int64_t(s)) * kNsPerSec; }
// Saturates at the end of what 64-bit nanoseconds hold (the year 2262):
// damaged pages may carry any 64-bit stamp.
inline std::int64_t FromDeviceTenths(std::uint64_t t) {
  constexpr std::uint64_t kMax = std::uint64_t((INT64_MAX - kDeviceEpochUnix * kNsPerSec) / kNsPerTenth);
  if (t > kMax) t = kMax;
  return kDeviceEpochUnix * kNsPerSec + std::int64_t(t) * kNsPerTenth;
}
// A 64-bit device time stamp in tenths; 0 stands for no time.
inline Time DeviceStamp(std::uint64_t t) { return t == 0 ? Time{} : Time{FromDeviceTenths(t)}; }

// RFC 3339 with the fraction only as long as needed and the local zone's
// numeric offset ("Z" when the offset is 0). The zero time is
// 0001-01-01T00:00:00Z.
std::string FormatTime(const Time& t);
void AppendTime(std::string& out, std::int64_t ns);
// Parses what FormatTime writes (any offset, any fraction up to 9 digits).
// The zero time reads back as the empty Time. False on a malformed text.
bool ParseTime(std::string_view text, Time& out);

// The shortest decimal text that reads back as the same float32, in the
// plain form for magnitudes from 1e-6 to below 1e21 and in exponent form
// outside (1e-7, 1e+21).
void AppendFloat32(std::string& out, float v);
std::string Float32Text(float v);
// A float as a JSON number whose text is that of AppendFloat32.
ojson Float32Json(float v);

// Compact JSON text with the conventions above.
std::string DumpJson(const ojson& j);
// Escapes <, >, &, U+2028 and U+2029 in already valid JSON text.
std::string EscapeJsonText(std::string_view text);

// Base64, standard alphabet with padding.
std::string Base64Encode(std::string_view bytes);

}  // namespace zuv::tarnic::record
