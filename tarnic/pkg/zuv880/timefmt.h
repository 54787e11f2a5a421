// Points in time as Tarnic shows them: Unix seconds and nanoseconds, shown
// in the PC's local zone. The zero time stands for "no time" and is written
// as 0001-01-01T00:00:00Z.
#pragma once
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace tarnic::zuv880 {

using Json = nlohmann::ordered_json;

// 2024-01-01 00:00:00 UTC, the epoch of the logger's time stamps.
constexpr std::int64_t kDeviceEpochUnix = 1704067200;

struct Time {
  bool zero = true;
  std::int64_t sec = 0;   // Unix seconds
  std::int32_t nsec = 0;  // 0 .. 999999999

  static Time Unix(std::int64_t s, std::int32_t ns = 0) { return Time{false, s, ns}; }
  // A device time stamp: 100 ms steps since the device epoch; 0 is no time.
  static Time FromDevice(std::uint64_t tenths);
  static Time Now();
  bool IsZero() const { return zero; }
  // Nanoseconds between two times (a - b); both non-zero.
  friend std::int64_t Sub(const Time& a, const Time& b) {
    return (a.sec - b.sec) * 1000000000LL + (a.nsec - b.nsec);
  }
  bool operator==(const Time& o) const = default;
};

// RFC 3339 with the local offset ("Z" for UTC) and as many fraction digits
// as needed.
std::string Rfc3339(const Time& t);
// "2006-01-02 15:04:05 -0700 MST" in the local zone (with fraction digits
// when the time has them).
std::string TextTime(const Time& t);
// Parses RFC 3339 (any offset); false on a malformed text.
bool ParseRfc3339(const std::string& s, Time& out, int* offsetSeconds = nullptr);

// Duration text with units h, m, s, ms, us, ns: 1.5s, 1m0s, 100ms, 0s.
std::string DurationText(std::int64_t ns);
// Parses a duration text ("1h2m", "-1.5s", "300ms"); false on error.
bool ParseDuration(const std::string& s, std::int64_t& ns, std::string* err = nullptr);

// Shortest text of a float that reads back as the same single-precision
// number, switching to exponent form as %g does.
std::string FormatFloat32(float v);
// A JSON number that prints as FormatFloat32 would.
Json Float32Json(float v);

}  // namespace tarnic::zuv880
