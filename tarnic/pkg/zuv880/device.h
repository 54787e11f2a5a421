// The value types that the command records, the page parser and the
// commands share, with the text and JSON forms users and the desktop
// program read.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tarnic/pkg/ctxmutex/error.h"
#include "tarnic/pkg/zuv880/timefmt.h"

namespace tarnic::zuv880 {

// Builds a JSON object from a map, keys in the order of their text form.
template <class M, class KeyText, class Val>
Json SortedObject(const M& m, KeyText keyText, Val val) {
  std::map<std::string, Json> tmp;
  for (const auto& [k, v] : m) tmp[keyText(k)] = val(v);
  // The keys are unique and in order: they are appended as they stand, as
  // a look-up per key in the ordered object would make a long list quadratic.
  Json o = Json::object();
  auto& items = static_cast<Json::object_t::Container&>(o.get_ref<Json::object_t&>());
  items.reserve(tmp.size());
  for (auto& [k, v] : tmp) items.emplace_back(k, std::move(v));
  return o;
}

// What started a recording.
struct Trigger {
  std::uint8_t v = 0;
  std::string String() const;
  Json ToJson() const;
  static Result<Trigger> FromJson(const Json& j);
};

struct EventId {
  std::uint8_t v = 0;
  std::string String() const;
};
constexpr std::uint8_t kEventRecordStopped = 1, kEventMarker = 2, kEventTimeChanged = 3,
                       kEventVamoAttached = 10, kEventVamoDetached = 11;

struct DisplayAccuracy {
  std::uint8_t Digits = 0;
  std::uint8_t Mode = 0;
  std::string Fmt;
  static DisplayAccuracy FromByte(std::uint8_t b);
  std::uint8_t ToByte() const { return static_cast<std::uint8_t>((Digits & 7) | ((Mode & 3) << 3)); }
  Json ToJson() const;
};

struct SensorChannel {
  std::string Symbol, Name, Unit;
  DisplayAccuracy Accuracy;
  Json ToJson() const;
};

struct VamoHash {
  std::array<std::uint8_t, 4> b{};
  std::string String() const;  // base32, no padding
  Json ToJson() const;         // base32 with padding
  bool IsZero() const { return b == std::array<std::uint8_t, 4>{}; }
  static Result<VamoHash> Parse(const std::string& text);  // with or without padding
  auto operator<=>(const VamoHash&) const = default;
};

struct VamoSensorId {
  std::uint32_t Serial = 0;
  VamoHash Hash;
  std::string String() const;  // "serial/hash"
  Json ToJson() const;
  bool IsZero() const { return Serial == 0 || Hash.IsZero(); }
  static Result<VamoSensorId> ParseText(std::string text);
  static Result<VamoSensorId> FromJson(const Json& j);
  auto operator<=>(const VamoSensorId&) const = default;
};

// A duration in tenths of a second; all bits set is "none".
struct DsDuration32 {
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  std::uint32_t v = 0;
  std::int64_t Nanoseconds() const { return static_cast<std::int64_t>(v) * 100000000LL; }
  std::string String() const { return DurationText(Nanoseconds()); }
  Json ToJson() const;
  static Result<DsDuration32> FromJson(const Json& j);
};

struct EventDataRecordStopped {
  Trigger trigger;
};
struct EventDataTimeChanged {
  Time PreviousTime, NewTime;
  Trigger trigger;
};
struct EventDataVamoSensor {
  VamoSensorId Id;
  std::uint8_t Port = 0;
};
using EventData = std::variant<std::monostate, EventDataRecordStopped, EventDataTimeChanged, EventDataVamoSensor,
                               std::vector<std::uint8_t>, Json>;

struct Event {
  EventId ID;
  Time time;
  EventData Data;
  Json ToJson() const;
  static Result<Event> FromJson(const Json& j);
};

struct VamoSensor {
  std::optional<int> Port;
  VamoSensorId Uid;
  std::string Name;
  std::uint16_t SwNumber = 0, SwMinor = 0, SwMajor = 0;
  std::map<std::uint8_t, SensorChannel> Channels;
  Json ToJson() const;
};

struct Sensor {
  std::uint16_t Id = 0;
  std::string Name, InternalName;
  std::uint8_t BaseChannel = 0;
  std::map<std::uint8_t, SensorChannel> Channels;
  DsDuration32 SamplePeriod;
  bool Active = false;
  std::string Info;
  Json ToJson() const;
};

struct NetCoreVersion {
  std::uint32_t Have = 0, Want = 0;
  Json ToJson() const { return Json{{"have", Have}, {"want", Want}}; }
};

struct Zuv880 {
  std::uint16_t InterfaceVersion = 0;
  std::uint32_t Serial = 0;
  std::string Name;
  std::uint16_t HwNumber = 0, SwNumber = 0, SwVersionMinor = 0, SwVersionMajor = 0, SwVersionPatch = 0;
  std::string SwVersionString;
  std::uint16_t SettingsVersion = 0;
  Time ConfigTime;
  std::uint32_t InternalStorageSize = 0;
  NetCoreVersion NetCore;
  std::map<VamoSensorId, VamoSensor> VamoSensors;
  std::map<std::uint16_t, Sensor> Sensors;
  std::map<std::string, Json> Settings;
  std::map<std::uint8_t, SensorChannel> Channels;  // never written
  void UpdateChannels();
  Json ToJson() const;
};

// The key the lock commands send for a password: BLAKE2s-256, salted with
// the serial number (4 bytes little-endian, 4 zero bytes).
std::array<std::uint8_t, 32> HashPassword(std::uint32_t serial, const std::string& password);
// The id of a recording from its start time stamp and flash address.
std::string RecordId(std::uint64_t timestamp, std::uint32_t address);
// Whether two firmware version texts name the same build.
// A text that does not parse is named on standard error (standard output
// belongs to the reporter).
bool EqualVersionString(const std::string& a, const std::string& b, bool dirtyDiffers);

}  // namespace tarnic::zuv880
