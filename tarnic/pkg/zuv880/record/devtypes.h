// The logger's value types as the flash pages and the record files carry
// them: start trigger, events, display accuracy, Vamo sensor identity and
// description, and the record id.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tarnic/pkg/zuv880/record/jsontext.h"

namespace zuv::tarnic::record {

// What started a recording.
using Trigger = std::uint8_t;
std::string TriggerName(Trigger t);        // "Button", "Trigger(7)"
std::string TriggerJsonText(Trigger t);    // lower case: "button", "trigger(7)"
// Reads the lower-case name in any case; false for anything else.
bool ParseTrigger(std::string_view text, Trigger& out);

enum EventIdValue : std::uint8_t {
  kEventRecordStopped = 1,
  kEventMarker = 2,
  kEventTimeChanged = 3,
  kEventVamoAttached = 10,
  kEventVamoDetached = 11,
};
std::string EventIdName(std::uint8_t id);  // "Record Stopped", "EventID(5)"

struct DisplayAccuracy {
  std::uint8_t Digits = 0;
  std::uint8_t Mode = 0;
  std::string Fmt;
  static DisplayAccuracy FromByte(std::uint8_t b);
  ojson ToJson() const;
  static DisplayAccuracy FromJson(const ojson& j);
  bool operator==(const DisplayAccuracy&) const = default;
};

struct SensorChannel {
  std::string Symbol, Name, Unit;
  DisplayAccuracy Accuracy;
  ojson ToJson() const;
};

using VamoHash = std::array<std::uint8_t, 4>;
std::string HashText(const VamoHash& h);   // base32 without padding
std::string HashJson(const VamoHash& h);   // base32 with padding
bool ParseHash(std::string_view text, VamoHash& out);

struct VamoSensorId {
  std::uint32_t Serial = 0;
  VamoHash Hash{};
  std::string String() const;  // "1234/AEBAGBA"
  bool IsZero() const;
  ojson ToJson() const;        // {"serial", "hash" unless all zero}
  // The text form ("serial/hash", quotes allowed around it). Empty on
  // success, else the failure text.
  static std::string Parse(std::string_view text, VamoSensorId& out);
  static std::string FromJson(const ojson& j, VamoSensorId& out);
  auto operator<=>(const VamoSensorId&) const = default;
};

struct EventDataRecordStopped {
  Trigger trigger = 0;
};
struct EventDataTimeChanged {
  Time PreviousTime, NewTime;
  Trigger trigger = 0;
};
struct EventDataVamoSensor {
  VamoSensorId Id;
  std::uint8_t Port = 0;
};
// Raw bytes for ids without a layout; a plain JSON value for such ids when
// read back from a file.
using EventData = std::variant<std::monostate, EventDataRecordStopped, EventDataTimeChanged, EventDataVamoSensor,
                               std::vector<std::uint8_t>, ojson>;

struct Event {
  std::uint8_t ID = 0;
  Time time;
  EventData Data;
  ojson ToJson() const;
  static std::string FromJson(const ojson& j, Event& out);
};

struct VamoSensor {
  std::optional<int> Port;
  VamoSensorId Uid;
  std::string Name;
  std::uint16_t SwNumber = 0, SwMinor = 0, SwMajor = 0;
  std::map<std::uint8_t, SensorChannel> Channels;
  ojson ToJson() const;
};

// The id of a recording from its start time stamp (tenths since the device
// epoch) and a flash address: base32 without padding of seven bytes with the
// leading zero bytes dropped.
std::string RecordId(std::uint64_t stamp, std::uint32_t address);

// Object keys in the order JSON writers sort them (as texts).
template <class Map, class F>
ojson SortedObject(const Map& m, F&& value) {
  std::vector<std::pair<std::string, const typename Map::mapped_type*>> items;
  for (const auto& [k, v] : m) {
    if constexpr (std::is_same_v<typename Map::key_type, VamoSensorId>) items.emplace_back(k.String(), &v);
    else if constexpr (std::is_same_v<typename Map::key_type, std::string>) items.emplace_back(k, &v);
    else items.emplace_back(std::to_string(unsigned(k)), &v);
  }
  std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  ojson o = ojson::object();
  for (const auto& [k, v] : items) o[k] = value(*v);
  return o;
}

}  // namespace zuv::tarnic::record
