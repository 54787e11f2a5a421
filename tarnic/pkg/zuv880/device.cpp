/*
 * Converts device values to and from JSON and text, and computes password keys, recording ids and
 * version matches. Writing nests: the device object calls its sensors, they call their channels,
 * and those call their display accuracy. Reading reports the first bad member as an Error and
 * gives no partial value. An event's id is read before its data, because the id picks the type the
 * data is read into. UpdateChannels derives a flat channel table from the sensors, so it has to
 * run again after they change.
 */
#include "tarnic/pkg/zuv880/device.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <regex>

#include <blake2.h>
#include <fmt/format.h>

#include "platform/crc.h"

namespace tarnic::zuv880 {

namespace {

std::string Lower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // bytes above 127 have where char is signed.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Base64(const std::vector<std::uint8_t>& d) {
  static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string o;
  std::size_t i = 0;
  // Whole groups of three bytes become four characters; the branches after the loop handle one or
  // two bytes left over, and empty input gives an empty string.
  for (; i + 3 <= d.size(); i += 3) {
    const unsigned v = (d[i] << 16) | (d[i + 1] << 8) | d[i + 2];
    o += t[v >> 18];
    o += t[(v >> 12) & 63];
    o += t[(v >> 6) & 63];
    o += t[v & 63];
  }
  if (d.size() - i == 1) {
    // One byte holds 8 bits, so the second character carries 2 of them and 4 zero bits. For 0x4D,
    // v is 0x4D0000, the indexes are 19 and 16, and the result is "TQ==".
    const unsigned v = d[i] << 16;
    o += t[v >> 18];
    o += t[(v >> 12) & 63];
    o += "==";
  } else if (d.size() - i == 2) {
    const unsigned v = (d[i] << 16) | (d[i + 1] << 8);
    o += t[v >> 18];
    o += t[(v >> 12) & 63];
    o += t[(v >> 6) & 63];
    o += '=';
  }
  return o;
}

Result<Time> TimeFromJson(const Json& j) {
  if (!j.is_string()) return Error::New("invalid time");
  Time t;
  const std::string s = j.get<std::string>();
  // This text stands for the unset time and is mapped to a default Time without going through the
  // parser.
  if (s == "0001-01-01T00:00:00Z") return Time{};
  if (!ParseRfc3339(s, t)) return Error::New(fmt::format("parsing time \"{}\": invalid RFC 3339 time", s));
  return t;
}

}  // namespace

// --- Trigger, EventId --------------------------------------------------------

std::string Trigger::String() const {
  switch (v) {
    case 0: return "not triggered";
    case 1: return "Button";
    case 2: return "RTC";
    case 3: return "USB";
    case 4: return "BLE";
    default: return fmt::format("Trigger({})", v);
  }
}

// Written in lower case, while FromJson lowers its input before comparing, so "Button" and
// "button" are both read. A value above 4 is written as, for example, "trigger(7)", which FromJson
// refuses.
Json Trigger::ToJson() const { return Lower(String()); }

Result<Trigger> Trigger::FromJson(const Json& j) {
  // The replace handler makes dump substitute invalid UTF-8 instead of throwing, so building the
  // error message cannot fail on bad text.
  if (!j.is_string()) return Error::New(fmt::format("unknown trigger: {}", j.dump(-1, ' ', false, Json::error_handler_t::replace)));
  const std::string s = j.get<std::string>();
  // The index in this list is the trigger's value, so the order has to match the cases in
  // String().
  static const char* names[] = {"not triggered", "button", "rtc", "usb", "ble"};
  for (std::uint8_t i = 0; i < 5; ++i) {
    if (Lower(s) == names[i]) return Trigger{i};
  }
  return Error::New(fmt::format("unknown trigger: {}", s));
}

std::string EventId::String() const {
  switch (v) {
    case kEventRecordStopped: return "Record Stopped";
    case kEventMarker: return "Marker";
    case kEventTimeChanged: return "Time Changed";
    case kEventVamoAttached: return "VamoSensor Attached";
    case kEventVamoDetached: return "VamoSensor Detached";
    default: return fmt::format("EventID({})", v);
  }
}

// --- DisplayAccuracy, SensorChannel -----------------------------------------

DisplayAccuracy DisplayAccuracy::FromByte(std::uint8_t b) {
  // Bits 0 to 2 hold the digits and bits 3 to 4 the mode; the top three bits are dropped. For 0x0A
  // the digits are 2 and the mode is 1, which gives "%0.2f". Modes 0 and 3 both take the "g" form,
  // with a precision only when the digits are not zero.
  DisplayAccuracy d;
  d.Digits = b & 7;
  d.Mode = (b >> 3) & 3;
  if (d.Mode == 1) d.Fmt = fmt::format("%0.{}f", d.Digits);
  else if (d.Mode == 2) d.Fmt = fmt::format("%0.{}e", d.Digits);
  else if (d.Digits != 0) d.Fmt = fmt::format("%0.{}g", d.Digits);
  else d.Fmt = "%g";
  return d;
}

Json DisplayAccuracy::ToJson() const {
  Json j{{"digits", Digits}, {"mode", Mode}};
  if (!Fmt.empty()) j["fmt"] = Fmt;
  return j;
}

Json SensorChannel::ToJson() const {
  return Json{{"symbol", Symbol}, {"name", Name}, {"unit", Unit}, {"display_accuracy", Accuracy.ToJson()}};
}

// --- VamoHash, VamoSensorId -------------------------------------------------

std::string VamoHash::String() const { return zuv::Base32Encode(b.data(), b.size()); }

// Four bytes are 32 bits, which take seven base32 characters, so one "=" fills the group of eight.
Json VamoHash::ToJson() const { return String() + "="; }

Result<VamoHash> VamoHash::Parse(const std::string& text) {
  auto d = zuv::Base32Decode(text);
  // The length check has to come before the copy, as the array has room for exactly four bytes.
  if (!d || d->size() != 4) return Error::New(fmt::format("invalid hash: {}", text));
  VamoHash h;
  std::copy(d->begin(), d->end(), h.b.begin());
  return h;
}

std::string VamoSensorId::String() const { return fmt::format("{}/{}", Serial, Hash.String()); }

Json VamoSensorId::ToJson() const {
  Json j{{"serial", Serial}};
  // A zero hash is left out, and FromJson leaves the hash zero when the member is missing, so such
  // an id reads back the same.
  if (!Hash.IsZero()) j["hash"] = Hash.ToJson();
  return j;
}

Result<VamoSensorId> VamoSensorId::ParseText(std::string text) {
  // One pair of surrounding quotes is dropped, so an id copied out of JSON text is accepted too.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  const auto slash = text.find('/');
  if (slash == std::string::npos || text.find('/', slash + 1) != std::string::npos) {
    return Error::New("invalid format: serial_no/hash_str expected");
  }
  const std::string a = text.substr(0, slash), b = text.substr(slash + 1);
  // At most ten digits, and nothing but digits, keeps stoull from throwing: 9999999999 fits 64
  // bits. The 32-bit limit is checked separately below, where 4294967296 is refused as out of
  // range.
  if (a.empty() || a.size() > 10 || !std::all_of(a.begin(), a.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
    return Error::New(fmt::format("strconv.ParseUint: parsing \"{}\": invalid syntax", a));
  }
  const unsigned long long n = std::stoull(a);
  if (n > 0xFFFFFFFFull) return Error::New(fmt::format("strconv.ParseUint: parsing \"{}\": value out of range", a));
  auto h = VamoHash::Parse(b);
  if (!h) return h.err;
  return VamoSensorId{static_cast<std::uint32_t>(n), h.value};
}

Result<VamoSensorId> VamoSensorId::FromJson(const Json& j) {
  // Null and the empty string both mean no sensor and give the zero id, without an error.
  if (j.is_null()) return VamoSensorId{};
  if (j.is_string()) {
    const std::string s = j.get<std::string>();
    if (s.empty()) return VamoSensorId{};
    return ParseText(s);
  }
  if (!j.is_object()) return Error::New("invalid vamo sensor id");
  VamoSensorId id;
  if (j.contains("serial")) {
    // The type test refuses negative and fractional numbers first; the value is then compared at
    // 64 bits, since reading it straight into 32 bits would wrap a large serial.
    if (!j["serial"].is_number_unsigned() || j["serial"].get<std::uint64_t>() > 0xFFFFFFFFull) {
      return Error::New("invalid vamo sensor serial");
    }
    id.Serial = j["serial"].get<std::uint32_t>();
  }
  if (j.contains("hash")) {
    if (!j["hash"].is_string()) return Error::New("invalid vamo sensor hash");
    auto h = VamoHash::Parse(j["hash"].get<std::string>());
    if (!h) return h.err;
    id.Hash = h.value;
  }
  return id;
}

// --- DsDuration32 -----------------------------------------------------------

Json DsDuration32::ToJson() const {
  // None is written as the number -1, which FromJson turns back into none because it is below
  // zero.
  if (v == kNone) return -1;
  return String();
}

Result<DsDuration32> DsDuration32::FromJson(const Json& j) {
  if (j.is_number()) {
    const double s = j.get<double>();
    // Written as a negated comparison so that NaN, for which s >= 0 is false, also becomes none.
    if (!(s >= 0) || s >= 4294967295.0) return DsDuration32{kNone};
    // Seconds to tenths, truncated; the small bias keeps 2.55 at 25 in
    // spite of its binary form.
    const double t = std::floor(s * 10 + 1e-9);
    // Multiplying by ten can pass the limit even when the seconds did not: 500000000 s is
    // 5000000000 tenths, so it becomes none.
    if (t >= 4294967295.0) return DsDuration32{kNone};
    return DsDuration32{static_cast<std::uint32_t>(t)};
  }
  if (j.is_string()) {
    const std::string s = j.get<std::string>();
    if (s.empty()) return DsDuration32{0};
    if (s == "-") return DsDuration32{kNone};
    std::int64_t ns = 0;
    std::string err;
    if (!ParseDuration(s, ns, &err)) return Error::New(err);
    // Division drops what is below a tenth: 250000000 ns gives 2. A count that would reach the
    // none value or pass it becomes none instead of wrapping.
    const std::int64_t t = ns / 100000000LL;
    if (t < 0 || t >= 0xFFFFFFFFLL) return DsDuration32{kNone};
    return DsDuration32{static_cast<std::uint32_t>(t)};
  }
  return Error::New("invalid duration");
}

// --- Event ------------------------------------------------------------------

Json Event::ToJson() const {
  // An event holding no data matches none of the branches below, so it gets no "data" member. The
  // name is derived from the id and added after the data; FromJson does not read it back.
  Json j{{"id", ID.v}, {"time", Rfc3339(time)}};
  std::visit(
      [&](const auto& d) {
        using T = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<T, EventDataRecordStopped>) {
          j["data"] = Json{{"trigger", d.trigger.ToJson()}};
        } else if constexpr (std::is_same_v<T, EventDataTimeChanged>) {
          j["data"] = Json{{"previous_time", Rfc3339(d.PreviousTime)},
                           {"new_time", Rfc3339(d.NewTime)},
                           {"trigger", d.trigger.ToJson()}};
        } else if constexpr (std::is_same_v<T, EventDataVamoSensor>) {
          j["data"] = Json{{"vamo_sensor_id", d.Id.ToJson()}, {"port", d.Port}};
        } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
          j["data"] = Base64(d);
        } else if constexpr (std::is_same_v<T, Json>) {
          // A null document is treated like no data and is not written.
          if (!d.is_null()) j["data"] = d;
        }
      },
      Data);
  j["name"] = ID.String();
  return j;
}

Result<Event> Event::FromJson(const Json& j) {
  if (!j.is_object()) return Error::New("invalid event");
  Event e;
  if (j.contains("id")) {
    // The range is checked at 64 bits before narrowing to a byte; otherwise 257 would be read as
    // event 1.
    if (!j["id"].is_number_unsigned() || j["id"].get<std::uint64_t>() > 255) return Error::New("invalid event id");
    e.ID.v = j["id"].get<std::uint8_t>();
  }
  if (j.contains("time")) {
    auto t = TimeFromJson(j["time"]);
    if (!t) return t.err;
    e.time = t.value;
  }
  // Missing data is accepted for any id, and Data then stays in its empty state.
  if (!j.contains("data")) return e;
  const Json& d = j["data"];
  // A missing trigger is no error and leaves the target at its default of 0; a trigger that is
  // present has to parse.
  auto trig = [&](const Json& o, Trigger& out) -> Error {
    if (!o.contains("trigger")) return {};
    auto t = Trigger::FromJson(o["trigger"]);
    if (!t) return t.err;
    out = t.value;
    return {};
  };
  switch (e.ID.v) {
    case kEventRecordStopped: {
      if (!d.is_object()) return Error::New("invalid event data");
      EventDataRecordStopped r;
      if (Error er = trig(d, r.trigger)) return er;
      e.Data = r;
      break;
    }
    case kEventTimeChanged: {
      if (!d.is_object()) return Error::New("invalid event data");
      EventDataTimeChanged r;
      // Both times follow the same rule: a missing key keeps the default time, and a bad one fails
      // the whole event.
      for (auto [key, dst] : {std::pair{"previous_time", &r.PreviousTime}, std::pair{"new_time", &r.NewTime}}) {
        if (!d.contains(key)) continue;
        auto t = TimeFromJson(d[key]);
        if (!t) return t.err;
        *dst = t.value;
      }
      if (Error er = trig(d, r.trigger)) return er;
      e.Data = r;
      break;
    }
    case kEventVamoAttached:
    case kEventVamoDetached: {
      if (!d.is_object()) return Error::New("invalid event data");
      EventDataVamoSensor r;
      if (d.contains("vamo_sensor_id")) {
        auto id = VamoSensorId::FromJson(d["vamo_sensor_id"]);
        if (!id) return id.err;
        r.Id = id.value;
      }
      if (d.contains("port")) {
        if (!d["port"].is_number_unsigned() || d["port"].get<std::uint64_t>() > 255) return Error::New("invalid port");
        r.Port = d["port"].get<std::uint8_t>();
      }
      e.Data = r;
      break;
    }
    default:
      // Markers and unknown ids keep their data as plain JSON, whatever its type, and ToJson
      // writes it back unchanged. Bytes that were written as base64 therefore come back as a JSON
      // string, not as a byte vector.
      e.Data = d;
  }
  return e;
}

// --- Sensors and the device model -------------------------------------------

namespace {
// The keys are sorted as text, so channel 10 comes before channel 2.
Json ChannelMap(const std::map<std::uint8_t, SensorChannel>& m) {
  return SortedObject(m, [](std::uint8_t k) { return std::to_string(k); },
                      [](const SensorChannel& c) { return c.ToJson(); });
}
}  // namespace

Json VamoSensor::ToJson() const {
  Json j = Json::object();
  // A sensor without a known port gets no "port" member, which keeps it apart from one on port 0.
  if (Port) j["port"] = *Port;
  j["uid"] = Uid.ToJson();
  j["name"] = Name;
  j["sw_number"] = SwNumber;
  j["sw_minor"] = SwMinor;
  j["sw_major"] = SwMajor;
  j["channels"] = ChannelMap(Channels);
  return j;
}

Json Sensor::ToJson() const {
  Json j{{"id", Id}, {"name", Name}};
  if (!InternalName.empty()) j["internal_name"] = InternalName;
  j["base_channel"] = BaseChannel;
  j["channels"] = ChannelMap(Channels);
  j["sample_period"] = SamplePeriod.ToJson();
  j["active"] = Active;
  if (!Info.empty()) j["info"] = Info;
  return j;
}

void Zuv880::UpdateChannels() {
  // Clearing first removes the channels of sensors that are no longer active.
  Channels.clear();
  for (const auto& [id, s] : Sensors) {
    if (!s.Active) continue;
    // A channel's place in the table is its number within the sensor plus the sensor's base:
    // channel 2 at base 4 goes to 6. The sum is cut to 8 bits. Where two sensors share a place,
    // the one with the higher id wins, as the map is walked in id order.
    for (const auto& [k, ch] : s.Channels) Channels[static_cast<std::uint8_t>(k + s.BaseChannel)] = ch;
  }
}

Json Zuv880::ToJson() const {
  Json j{{"interface_version", InterfaceVersion},
         {"serial", Serial},
         {"name", Name},
         {"hw_number", HwNumber},
         {"sw_number", SwNumber},
         {"sw_version_minor", SwVersionMinor},
         {"sw_version_major", SwVersionMajor},
         {"sw_version_patch", SwVersionPatch},
         {"sw_version_string", SwVersionString},
         {"settings_version", SettingsVersion},
         {"config_time", Rfc3339(ConfigTime)},
         {"internal_storage_size", InternalStorageSize},
         {"net_core_version", NetCore.ToJson()}};
  // Empty maps are left out altogether, so a reader has to take a missing member as an empty one.
  if (!VamoSensors.empty()) {
    j["vamo_sensors"] = SortedObject(VamoSensors, [](const VamoSensorId& k) { return k.String(); },
                                     [](const VamoSensor& s) { return s.ToJson(); });
  }
  if (!Sensors.empty()) {
    j["sensors"] = SortedObject(Sensors, [](std::uint16_t k) { return std::to_string(k); },
                                [](const Sensor& s) { return s.ToJson(); });
  }
  if (!Settings.empty()) {
    j["settings"] = SortedObject(Settings, [](const std::string& k) { return k; }, [](const Json& v) { return v; });
  }
  return j;
}

// --- Functions --------------------------------------------------------------

std::array<std::uint8_t, 32> HashPassword(std::uint32_t serial, const std::string& password) {
  // The braces zero the whole block, and that matters because BLAKE2 mixes the block into its
  // starting state: a stray byte would change the key. The salt can be set only through this
  // block. Serial 0x01020304 gives the salt bytes 04 03 02 01 followed by four zeros.
  blake2s_param p{};
  p.digest_length = 32;
  p.key_length = 0;
  p.fanout = 1;
  p.depth = 1;
  for (int i = 0; i < 4; ++i) p.salt[i] = static_cast<std::uint8_t>(serial >> (8 * i));
  blake2s_state s;
  blake2s_init_param(&s, &p);
  blake2s_update(&s, reinterpret_cast<const std::uint8_t*>(password.data()), password.size());
  std::array<std::uint8_t, 32> out{};
  blake2s_final(&s, out.data(), out.size());
  return out;
}

std::string RecordId(std::uint64_t ts, std::uint32_t address) {
  // The id is built from the low 40 bits of the time stamp and bits 12 to 27 of the address, high
  // byte first. Addresses within the same 4096 bytes therefore give the same id for one time
  // stamp.
  std::vector<std::uint8_t> b = {
      static_cast<std::uint8_t>(ts >> 32),      static_cast<std::uint8_t>(ts >> 24),
      static_cast<std::uint8_t>(ts >> 16),      static_cast<std::uint8_t>(ts >> 8),
      static_cast<std::uint8_t>(ts),            static_cast<std::uint8_t>(address >> 20),
      static_cast<std::uint8_t>(address >> 12),
  };
  // Leading zero bytes are dropped to shorten the text. For ts 0x65000000 and address 0x00123000
  // the bytes are 00 65 00 00 00 01 23, and six of them are encoded. All zeros leave nothing to
  // encode.
  std::size_t i = 0;
  while (i < b.size() && b[i] == 0) ++i;
  return zuv::Base32Encode(b.data() + i, b.size() - i);
}

bool EqualVersionString(const std::string& a, const std::string& b, bool dirtyDiffers) {
  // Groups 1 and 3 are the two leading numbers, 5 the count, 6 the hash and 8 the suffix starting
  // with "d". "v1.4-12-gabc1234-dirty" gives 1, 4, 12, abc1234 and dirty. Each part is optional,
  // so an empty text parses too. The expression is static because compiling it is slow.
  static const std::regex re(R"(^v?([0-9]+)?(\.([0-9]+))?([\.-]([0-9]+)?-g?([0-9a-f]+))?(-(d.*))?$)",
                             std::regex::ECMAScript | std::regex::multiline);
  std::smatch ma, mb;
  if (!std::regex_search(a, ma, re)) {
    fmt::print(stderr, "invalid version string: {}\n", a);
    return false;
  }
  if (!std::regex_search(b, mb, re)) {
    fmt::print(stderr, "invalid version string: {}\n", b);
    return false;
  }
  // With dirtyDiffers set, a suffix on either side makes the two unequal, even when both texts are
  // identical.
  if (dirtyDiffers && (ma[8].length() > 0 || mb[8].length() > 0)) return false;
  // The parts are compared as text, so "1.04" and "1.4" differ; a part missing on both sides
  // counts as equal.
  if (ma[1].str() != mb[1].str() || ma[3].str() != mb[3].str() || ma[5].str() != mb[5].str()) return false;
  const std::string ha = ma[6].str(), hb = mb[6].str();
  // Hashes may be shortened to different lengths, so only the common length is compared: abc1234
  // matches abc1234f. A text without a hash matches any hash, as that length is then 0.
  const std::size_t n = std::min(ha.size(), hb.size());
  return ha.compare(0, n, hb, 0, n) == 0;
}

}  // namespace tarnic::zuv880
