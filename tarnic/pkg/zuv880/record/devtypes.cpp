/*
 * Converts triggers, events, sensor ids and display settings between their values and the text and
 * JSON forms used for records. Most readers fill an output argument and report failure by false or
 * by an error text, where an empty text means success. Event::FromJson leads the reading: it takes
 * the id first, then uses it to choose how the data is read, calling the trigger, time and sensor
 * id parsers. Results are built in local values and handed over at the end, so a failed read
 * leaves the caller's event or sensor id as it was.
 */
#include "tarnic/pkg/zuv880/record/devtypes.h"

#include <cctype>
#include <charconv>

#include <fmt/format.h>

#include "platform/crc.h"

namespace zuv::tarnic::record {

std::string TriggerName(Trigger t) {
  switch (t) {
    case 0: return "not triggered";
    case 1: return "Button";
    case 2: return "RTC";
    case 3: return "USB";
    case 4: return "BLE";
    // The cast makes the number print as an integer whatever the underlying type of the trigger.
    default: return fmt::format("Trigger({})", unsigned(t));
  }
}

std::string TriggerJsonText(Trigger t) {
  std::string s = TriggerName(t);
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Letter case is ignored. The output is set only on a match, so callers keep their earlier value
// when the text is unknown.
bool ParseTrigger(std::string_view text, Trigger& out) {
  std::string s(text);
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  // The position in this list becomes the trigger's value, so its order has to follow the cases in
  // TriggerName.
  static const char* const kNames[] = {"not triggered", "button", "rtc", "usb", "ble"};
  for (unsigned i = 0; i < 5; ++i) {
    if (s == kNames[i]) {
      out = Trigger(i);
      return true;
    }
  }
  return false;
}

std::string EventIdName(std::uint8_t id) {
  switch (id) {
    case kEventRecordStopped: return "Record Stopped";
    case kEventMarker: return "Marker";
    case kEventTimeChanged: return "Time Changed";
    case kEventVamoAttached: return "VamoSensor Attached";
    case kEventVamoDetached: return "VamoSensor Detached";
    default: return fmt::format("EventID({})", unsigned(id));
  }
}

DisplayAccuracy DisplayAccuracy::FromByte(std::uint8_t b) {
  DisplayAccuracy a;
  // The low three bits are the digits and the next two the mode. For 0x13 that is 3 digits and
  // mode 2, giving "%0.3e"; for 0 it is plain "%g".
  a.Digits = b & 7;
  a.Mode = (b >> 3) & 3;
  if (a.Mode == 1) a.Fmt = fmt::format("%0.{}f", unsigned(a.Digits));
  else if (a.Mode == 2) a.Fmt = fmt::format("%0.{}e", unsigned(a.Digits));
  else if (a.Digits != 0) a.Fmt = fmt::format("%0.{}g", unsigned(a.Digits));
  else a.Fmt = "%g";
  return a;
}

ojson DisplayAccuracy::ToJson() const {
  ojson j = ojson::object();
  j["digits"] = Digits;
  j["mode"] = Mode;
  if (!Fmt.empty()) j["fmt"] = Fmt;
  return j;
}

// Reading is lenient: a member that is missing or of the wrong type keeps its default, and no
// error is reported. The format text is taken as given and not rebuilt from digits and mode.
DisplayAccuracy DisplayAccuracy::FromJson(const ojson& j) {
  DisplayAccuracy a;
  if (!j.is_object()) return a;
  if (auto it = j.find("digits"); it != j.end() && it->is_number_unsigned()) a.Digits = std::uint8_t(it->get<unsigned>());
  if (auto it = j.find("mode"); it != j.end() && it->is_number_unsigned()) a.Mode = std::uint8_t(it->get<unsigned>());
  if (auto it = j.find("fmt"); it != j.end() && it->is_string()) a.Fmt = it->get<std::string>();
  return a;
}

ojson SensorChannel::ToJson() const {
  ojson j = ojson::object();
  j["symbol"] = Symbol;
  j["name"] = Name;
  j["unit"] = Unit;
  j["display_accuracy"] = Accuracy.ToJson();
  return j;
}

std::string HashText(const VamoHash& h) { return Base32Encode(h.data(), h.size()); }

std::string HashJson(const VamoHash& h) {
  // Padding fills the text to a multiple of eight: the four hash bytes make seven characters, so
  // one "=" is added.
  std::string s = HashText(h);
  while (s.size() % 8) s.push_back('=');
  return s;
}

bool ParseHash(std::string_view text, VamoHash& out) {
  auto bytes = Base32Decode(text);
  // A text that decodes to any other length is refused before the copy, which would otherwise run
  // past the array or leave part of it unset.
  if (!bytes || bytes->size() != out.size()) return false;
  std::copy(bytes->begin(), bytes->end(), out.begin());
  return true;
}

std::string VamoSensorId::String() const { return fmt::format("{}/{}", Serial, HashText(Hash)); }

// Either half being zero makes the id count as unset, so serial 5 with a zero hash is zero here,
// though ToJson still writes its serial.
bool VamoSensorId::IsZero() const { return Serial == 0 || Hash == VamoHash{}; }

ojson VamoSensorId::ToJson() const {
  ojson j = ojson::object();
  j["serial"] = Serial;
  if (Hash != VamoHash{}) j["hash"] = HashJson(Hash);
  return j;
}

std::string VamoSensorId::Parse(std::string_view text, VamoSensorId& out) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  const auto slash = text.find('/');
  // Exactly one slash is required: "12" and "12/a/b" both fail here.
  if (slash == std::string_view::npos || text.find('/', slash + 1) != std::string_view::npos)
    return "invalid format: serial_no/hash_str expected";
  const std::string_view ser = text.substr(0, slash), hash = text.substr(slash + 1);
  std::uint32_t serial = 0;
  // from_chars takes no sign or leading space and reports overflow through ec, so 4294967296 is
  // refused. It stops at the first character that is not a digit, so the end pointer has to be
  // compared as well, or "12a" would pass as 12.
  auto r = std::from_chars(ser.data(), ser.data() + ser.size(), serial);
  if (ser.empty() || r.ec != std::errc() || r.ptr != ser.data() + ser.size())
    return fmt::format("invalid serial number: {}", ser);
  VamoHash h{};
  if (!ParseHash(hash, h)) return fmt::format("invalid hash: {}", hash);
  // Both halves are stored only after both have parsed, so an error cannot leave a new serial
  // beside an old hash.
  out.Serial = serial;
  out.Hash = h;
  return {};
}

std::string VamoSensorId::FromJson(const ojson& j, VamoSensorId& out) {
  if (j.is_string()) {
    const auto& s = j.get_ref<const std::string&>();
    // An empty string means no sensor and resets the output. Null is neither a string nor an
    // object, so it is refused below.
    if (s.empty()) {
      out = {};
      return {};
    }
    return Parse(s, out);
  }
  if (!j.is_object()) return "invalid vamo sensor id";
  VamoSensorId id;
  if (auto it = j.find("serial"); it != j.end()) {
    // The value is read at 64 bits for the comparison, because a direct 32-bit read would wrap
    // 4294967296 to 0.
    if (!it->is_number_unsigned() || it->get<std::uint64_t>() > 0xFFFFFFFFu) return "invalid vamo sensor serial";
    id.Serial = it->get<std::uint32_t>();
  }
  if (auto it = j.find("hash"); it != j.end()) {
    if (!it->is_string() || !ParseHash(it->get_ref<const std::string&>(), id.Hash)) return "invalid vamo sensor hash";
  }
  out = id;
  return {};
}

ojson Event::ToJson() const {
  ojson j = ojson::object();
  j["id"] = ID;
  j["time"] = FormatTime(time);
  // The stored type decides the shape of the data, not the id. An event with no data, or with a
  // null document, gets no "data" member.
  std::visit(
      [&](const auto& d) {
        using T = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<T, EventDataRecordStopped>) {
          j["data"] = ojson{{"trigger", TriggerJsonText(d.trigger)}};
        } else if constexpr (std::is_same_v<T, EventDataTimeChanged>) {
          ojson o = ojson::object();
          o["previous_time"] = FormatTime(d.PreviousTime);
          o["new_time"] = FormatTime(d.NewTime);
          o["trigger"] = TriggerJsonText(d.trigger);
          j["data"] = o;
        } else if constexpr (std::is_same_v<T, EventDataVamoSensor>) {
          ojson o = ojson::object();
          o["vamo_sensor_id"] = d.Id.ToJson();
          o["port"] = d.Port;
          j["data"] = o;
        } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
          // Raw bytes are viewed as characters without a copy and written as base64, since a JSON
          // string cannot hold arbitrary bytes.
          j["data"] = Base64Encode(std::string_view(reinterpret_cast<const char*>(d.data()), d.size()));
        } else if constexpr (std::is_same_v<T, ojson>) {
          if (!d.is_null()) j["data"] = d;
        }
      },
      Data);
  j["name"] = EventIdName(ID);
  return j;
}

std::string Event::FromJson(const ojson& j, Event& out) {
  if (!j.is_object()) return "invalid event";
  Event e;
  if (auto it = j.find("id"); it != j.end()) {
    if (!it->is_number_unsigned() || it->get<std::uint64_t>() > 255) return "invalid event id";
    e.ID = it->get<std::uint8_t>();
  }
  if (auto it = j.find("time"); it != j.end()) {
    if (!it->is_string() || !ParseTime(it->get_ref<const std::string&>(), e.time)) return "invalid event time";
  }
  // A missing key counts as success and leaves the default, while a key that is present has to be
  // a string that parses. The time helper below follows the same rule.
  auto trig = [](const ojson& o, Trigger& t) {
    auto it = o.find("trigger");
    if (it == o.end()) return true;
    return it->is_string() && ParseTrigger(it->get_ref<const std::string&>(), t);
  };
  auto time = [](const ojson& o, const char* key, Time& t) {
    auto it = o.find(key);
    if (it == o.end()) return true;
    return it->is_string() && ParseTime(it->get_ref<const std::string&>(), t);
  };
  if (auto it = j.find("data"); it != j.end()) {
    const ojson& d = *it;
    // The four ids with typed data need an object here, which also lets the helpers search it for
    // keys. Other ids accept any JSON value.
    if (e.ID == kEventRecordStopped || e.ID == kEventTimeChanged || e.ID == kEventVamoAttached ||
        e.ID == kEventVamoDetached) {
      if (!d.is_object()) return "invalid event data";
    }
    if (e.ID == kEventRecordStopped) {
      EventDataRecordStopped r;
      if (!trig(d, r.trigger)) return "invalid event data";
      e.Data = r;
    } else if (e.ID == kEventTimeChanged) {
      EventDataTimeChanged r;
      if (!trig(d, r.trigger) || !time(d, "previous_time", r.PreviousTime) || !time(d, "new_time", r.NewTime))
        return "invalid event data";
      e.Data = r;
    } else if (e.ID == kEventVamoAttached || e.ID == kEventVamoDetached) {
      EventDataVamoSensor r;
      if (auto v = d.find("vamo_sensor_id"); v != d.end()) {
        // The sensor id's own error text is passed on, which tells more than the general message
        // used for the other members.
        if (auto err = VamoSensorId::FromJson(*v, r.Id); !err.empty()) return err;
      }
      if (auto p = d.find("port"); p != d.end()) {
        if (!p->is_number_unsigned() || p->get<std::uint64_t>() > 255) return "invalid event data";
        r.Port = p->get<std::uint8_t>();
      }
      e.Data = r;
    } else {
      // Markers and unknown ids keep the document as it is, so ToJson can write it back without
      // knowing its layout.
      e.Data = d;
    }
  }
  out = std::move(e);
  return {};
}

ojson VamoSensor::ToJson() const {
  ojson j = ojson::object();
  // The port is written only when it is known, so port 0 stays distinct from no port.
  if (Port) j["port"] = *Port;
  j["uid"] = Uid.ToJson();
  j["name"] = Name;
  j["sw_number"] = SwNumber;
  j["sw_minor"] = SwMinor;
  j["sw_major"] = SwMajor;
  j["channels"] = SortedObject(Channels, [](const SensorChannel& c) { return c.ToJson(); });
  return j;
}

std::string RecordId(std::uint64_t stamp, std::uint32_t address) {
  // Five bytes come from the stamp and two from address bits 12 to 27, high byte first. The low 12
  // address bits do not count.
  const std::uint8_t b[7] = {
      std::uint8_t(stamp >> 32), std::uint8_t(stamp >> 24), std::uint8_t(stamp >> 16), std::uint8_t(stamp >> 8),
      std::uint8_t(stamp),       std::uint8_t(address >> 20), std::uint8_t(address >> 12),
  };
  // Leading zeros are skipped to keep the id short. With stamp 0 and address 0x5000 only the last
  // byte, 05, is encoded; if all seven are zero, the length passed on is 0.
  std::size_t i = 0;
  while (i < 7 && b[i] == 0) ++i;
  return Base32Encode(b + i, 7 - i);
}

}  // namespace zuv::tarnic::record
