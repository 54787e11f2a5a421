// JSON forms of the settings blocks and of the collection.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include <fmt/format.h>

#include "tarnic/pkg/zuv880/config/config.h"

namespace tarnic::zuv880::config {

namespace {

// Converts each settings block and the whole collection to and from JSON. Writing builds a JSON
// value field by field and generally leaves out unused table rows. Reading passes every known
// member through Member to a typed getter, which checks type and range and names the field in its
// error; the first error ends the read and is handed straight up. V1Collection::FromJson creates
// its blocks through ReadBlock, so members missing from the JSON keep the defaults of a fresh
// block. The name tables are indexed by the stored mode number, flag bit or permission position,
// so their order is part of the conversion.
const char* const kFlagNames[7] = {"above", "below", "between", "outside", "sink", "global_source", "sensor_source"};
// The index is the stored mode value, so "ring" is 0 and "linear_once" is 2. GetMode and ModeText
// both assume exactly three names per table.
const char* const kStoreModes[3] = {"ring", "linear", "linear_once"};
const char* const kBleModes[3] = {"disabled", "always_on", "on_key_press"};

// Compact one-line text of a value for error messages. The replace handler substitutes invalid
// UTF-8; the default strict handler would throw while the message is being built.
std::string Shown(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

Error NotObject(const char* what, const Json& j) {
  return Error::New(fmt::format("{}: expected an object, got {}", what, Shown(j)));
}

// A number that must fit the field: integers, or floats without a fraction.
template <class T>
Error GetUint(const Json& j, const char* field, T& out) {
  // Exact as a double, since the fields read here have at most 32 bits and a double holds integers
  // up to 2^53 without loss.
  constexpr double kMax = static_cast<double>(std::numeric_limits<T>::max());
  if (j.is_number_unsigned() || j.is_number_integer()) {
    // The sign is tested before the value is read as unsigned, because -1 would otherwise wrap to
    // a huge number and the message would show that instead of what was written. An unsigned value
    // beyond the signed 64-bit range turns negative here and is refused as well.
    if (j.is_number_integer() && j.get<std::int64_t>() < 0) {
      return Error::New(fmt::format("{}: number {} does not fit an unsigned {}-bit field", field, Shown(j),
                                    sizeof(T) * 8));
    }
    const std::uint64_t v = j.get<std::uint64_t>();
    if (v > std::numeric_limits<T>::max()) {
      return Error::New(fmt::format("{}: number {} does not fit an unsigned {}-bit field", field, v, sizeof(T) * 8));
    }
    out = static_cast<T>(v);
    return {};
  }
  if (j.is_number_float()) {
    const double d = j.get<double>();
    // The range is tested before the cast, as converting an out-of-range double to an integer is
    // undefined. For an 8-bit field 10.0 is stored as 10, while 10.5, -1.0 and 256.0 fall through
    // to the error.
    if (d >= 0 && d <= kMax && std::floor(d) == d) {
      out = static_cast<T>(d);
      return {};
    }
    return Error::New(fmt::format("{}: number {} does not fit an unsigned {}-bit field", field, Shown(j),
                                  sizeof(T) * 8));
  }
  return Error::New(fmt::format("{}: expected a number, got {}", field, Shown(j)));
}

// Takes integers as well as fractions and narrows to float, so a value may be rounded to the
// nearest float. On an error out keeps its old value.
Error GetFloat(const Json& j, const char* field, float& out) {
  if (!j.is_number()) return Error::New(fmt::format("{}: expected a number, got {}", field, Shown(j)));
  const double d = j.get<double>();
  // Beyond the float range the value would turn into an infinity, which
  // has no JSON form to be read back from.
  if (std::fabs(d) > std::numeric_limits<float>::max())
    return Error::New(fmt::format("{}: number {} does not fit a 32-bit float", field, Shown(j)));
  out = static_cast<float>(d);
  return {};
}

// Strict about the type: the numbers 0 and 1 and the text "true" are errors, not converted.
Error GetBool(const Json& j, const char* field, bool& out) {
  if (!j.is_boolean()) return Error::New(fmt::format("{}: expected true or false, got {}", field, Shown(j)));
  out = j.get<bool>();
  return {};
}

Error GetString(const Json& j, const char* field, std::string& out) {
  if (!j.is_string()) return Error::New(fmt::format("{}: expected a text, got {}", field, Shown(j)));
  out = j.get<std::string>();
  return {};
}

// The parsing rules are those of DsDuration32::FromJson; this only puts the field name in front of
// its error and leaves out untouched on failure.
Error GetPeriod(const Json& j, const char* field, DsDuration32& out) {
  auto r = DsDuration32::FromJson(j);
  if (!r) return r.err.Wrap(std::string(field) + ": ");
  out = r.value;
  return {};
}

// Calls f for a member when present.
template <class F>
Error Member(const Json& o, const char* key, F f) {
  // A missing key is success and leaves the target as it was, so a caller that needs a default
  // must set it beforehand. A member that is present with the value null still goes to f. Callers
  // check that o is an object before coming here.
  auto it = o.find(key);
  if (it == o.end()) return {};
  return f(*it);
}

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// bytes above 0x7F can be where char is signed.
std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A mode as a number 0 to 255 as it is, or one of the names in any case.
Error GetMode(const Json& j, const char* const names[3], std::uint8_t& out) {
  if (j.is_string()) {
    const std::string s = j.get<std::string>();
    const std::string l = Lower(s);
    for (std::uint8_t i = 0; i < 3; ++i)
      if (l == names[i]) return out = i, Error{};
    return Error::New(fmt::format("invalid mode: {}", s));
  }
  if (j.is_number()) return GetUint(j, "mode", out);
  return Error::New(fmt::format("invalid mode: {}", Shown(j)));
}

// The bound check keeps the lookup inside the three-name table: with kBleModes 2 gives
// "on_key_press", and 7 gives "Mode(7)".
std::string ModeText(std::uint8_t v, const char* const names[3]) {
  return v < 3 ? names[v] : fmt::format("Mode({})", v);
}

// Decimal keys of map-like members: digits only, 0 to 255.
bool SmallKey(const std::string& k, unsigned& out) {
  // Three digits are enough for 255 and keep v at 999 or less, so the sum below cannot overflow.
  // Leading zeros pass: "007" gives 7.
  if (k.empty() || k.size() > 3) return false;
  unsigned v = 0;
  for (char c : k) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  // Refuses 256 to 999, which the length check lets through. The output is written only once the
  // whole key is accepted.
  if (v > 255) return false;
  out = v;
  return true;
}

}  // namespace

// The count is in tenths of a second: 15 becomes "1500ms", while 100 is a whole ten seconds and
// goes through String(). The kNone marker is handled first so that it never reaches this
// arithmetic, and it becomes the number -1. The cast to 64 bits comes before the multiplication,
// as in 32 bits a count above 42,949,672 would wrap.
Json PeriodJson(DsDuration32 d) {
  if (d.v == DsDuration32::kNone) return -1;
  // Whole seconds keep the usual text; tenths are written as milliseconds,
  // since the schema's duration texts have no decimal point.
  if (d.v % 10 != 0) return fmt::format("{}ms", static_cast<std::uint64_t>(d.v) * 100);
  return d.String();
}

std::string V1Device_RecordStoreMode::String() const { return ModeText(v, kStoreModes); }
std::string V1Ble_Mode::String() const { return ModeText(v, kBleModes); }

// --- device -----------------------------------------------------------------

Json V1Device::ToJson() const {
  Json j = Json::object();
  j["name"] = Name;
  j["record_store_mode"] = RecordStoreMode.String();
  return j;
}

// Members missing from j keep the values already in the block, so reading into a used block acts
// as a partial update. If the mode is invalid, a name read before it has already been stored.
Error V1Device::FromJson(const Json& j) {
  if (!j.is_object()) return NotObject("device", j);
  if (Error e = Member(j, "name", [&](const Json& v) { return GetString(v, "name", Name); })) return e;
  return Member(j, "record_store_mode", [&](const Json& v) { return GetMode(v, kStoreModes, RecordStoreMode.v); });
}

// --- default sample period ----------------------------------------------------

Json V1DefaultSamplePeriod::ToJson() const {
  Json j = Json::object();
  // A period of 0 is left out, and a fresh block reads the missing member back as 0. A block
  // already in use keeps its old period instead, because FromJson does not reset the two fields.
  if (InternalSensor.v != 0) j["internal_sensor"] = PeriodJson(InternalSensor);
  if (VamoSensor.v != 0) j["vamo_sensor"] = PeriodJson(VamoSensor);
  return j;
}

Error V1DefaultSamplePeriod::FromJson(const Json& j) {
  if (!j.is_object()) return NotObject("default_sample_period", j);
  if (Error e = Member(j, "internal_sensor", [&](const Json& v) { return GetPeriod(v, "internal_sensor", InternalSensor); }))
    return e;
  return Member(j, "vamo_sensor", [&](const Json& v) { return GetPeriod(v, "vamo_sensor", VamoSensor); });
}

// --- internal sensors -----------------------------------------------------------

Json V1IntSensor::ToJson() const {
  // The map orders the keys as text, so "10" to "16" come between "1" and "2". Keys count from 1:
  // the period in Sensor[0] is written under "1" and the one in Sensor[15] under "16".
  std::map<std::string, Json> m;
  for (std::size_t i = 0; i < Sensor.size(); ++i) {
    if (Sensor[i].SamplePeriod.v == 0) continue;
    Json e = Json::object();
    e["sample_period"] = PeriodJson(Sensor[i].SamplePeriod);
    m[std::to_string(i + 1)] = std::move(e);
  }
  Json j = Json::object();
  for (auto& [k, v] : m) j[k] = std::move(v);
  return j;
}

Error V1IntSensor::FromJson(const Json& j) {
  if (!j.is_object()) return NotObject("internal_sensor", j);
  // The table is replaced as a whole: sensors not named in j end with period 0. It is cleared
  // before the entries are checked, so after an error the block is partly filled.
  Sensor = {};
  for (auto it = j.begin(); it != j.end(); ++it) {
    unsigned n = 0;
    if (!SmallKey(it.key(), n)) return Error::New(fmt::format("internal_sensor: invalid sensor number {}", it.key()));
    // A valid number without a slot, 0 or 17 to 255, is skipped without looking at its value,
    // whereas a key such as "x" or "256" has already failed above. "1" and "01" mean the same
    // sensor, and the one visited later overwrites the period.
    if (n < 1 || n > Sensor.size()) continue;
    if (!it->is_object()) return NotObject("internal_sensor", *it);
    if (Error e = Member(*it, "sample_period",
                         [&](const Json& v) { return GetPeriod(v, "sample_period", Sensor[n - 1].SamplePeriod); }))
      return e;
  }
  return {};
}

// --- Vamo ports ---------------------------------------------------------------

Json V1VamoPort::ToJson() const {
  Json j = Json::object();
  for (std::size_t i = 0; i < Port.size(); ++i) {
    const auto& p = Port[i];
    // A port is left out only when both fields are 0. With just a channel_config_gid set it is
    // still written, including its sample_period of 0. Port keys count from 0, unlike the internal
    // sensors.
    if (p.SamplePeriod.v == 0 && p.ChannelConfigGid == 0) continue;
    Json e = Json::object();
    e["sample_period"] = PeriodJson(p.SamplePeriod);
    if (p.ChannelConfigGid != 0) e["channel_config_gid"] = p.ChannelConfigGid;
    j[std::to_string(i)] = std::move(e);
  }
  return j;
}

Error V1VamoPort::FromJson(const Json& j) {
  if (!j.is_object()) return NotObject("vamo_port", j);
  Port = {};
  for (std::size_t i = 0; i < Port.size(); ++i) {
    // Ports are looked up by their exact keys "0" to "7", so other keys such as "8" or "07" are
    // ignored without an error. Ports not found stay at the zeros set above.
    auto it = j.find(std::to_string(i));
    if (it == j.end()) continue;
    if (!it->is_object()) return NotObject("vamo_port", *it);
    auto& p = Port[i];
    if (Error e = Member(*it, "sample_period", [&](const Json& v) { return GetPeriod(v, "sample_period", p.SamplePeriod); }))
      return e;
    if (Error e = Member(*it, "channel_config_gid",
                         [&](const Json& v) { return GetUint(v, "channel_config_gid", p.ChannelConfigGid); }))
      return e;
  }
  return {};
}

// --- Vamo sensor rules ----------------------------------------------------------

Json V1VamoSensor::ToJson() const {
  Json a = Json::array();
  for (const auto& s : Sensor) {
    // A slot with neither serial nor sw_number counts as unused, whatever its period or gid. The
    // list keeps the order of the rules but not their slot numbers: rules in slots 0 and 3 become
    // elements 0 and 1.
    if (s.Serial == 0 && s.SwNumber == 0) continue;
    Json e = Json::object();
    if (s.Serial != 0) e["serial"] = s.Serial;
    if (s.SwNumber != 0) e["sw_number"] = s.SwNumber;
    e["sample_period"] = PeriodJson(s.SamplePeriod);
    if (s.ChannelConfigGid != 0) e["channel_config_gid"] = s.ChannelConfigGid;
    a.push_back(std::move(e));
  }
  return a;
}

Error V1VamoSensor::FromJson(const Json& j) {
  if (!j.is_array()) return Error::New(fmt::format("vamo_sensor: expected a list, got {}", Shown(j)));
  Sensor = {};
  std::size_t slot = 0;
  for (const auto& el : j) {
    // Elements beyond the 32nd are ignored and not even checked for their type. Each earlier
    // element takes the next slot, including an empty object, which leaves its slot at zeros.
    if (slot == Sensor.size()) break;
    if (!el.is_object()) return NotObject("vamo_sensor", el);
    auto& s = Sensor[slot++];
    if (Error e = Member(el, "serial", [&](const Json& v) { return GetUint(v, "serial", s.Serial); })) return e;
    if (Error e = Member(el, "sw_number", [&](const Json& v) { return GetUint(v, "sw_number", s.SwNumber); })) return e;
    if (Error e = Member(el, "sample_period", [&](const Json& v) { return GetPeriod(v, "sample_period", s.SamplePeriod); }))
      return e;
    if (Error e = Member(el, "channel_config_gid",
                         [&](const Json& v) { return GetUint(v, "channel_config_gid", s.ChannelConfigGid); }))
      return e;
  }
  return {};
}

// --- channel configuration ------------------------------------------------------

Json V1ChannelConfig::ToJson() const {
  std::map<std::string, Json> m;
  for (const auto& e : Entry) {
    // Gid 0 marks an unused entry.
    if (e.Gid == 0) continue;
    Json o = Json::object();
    o["gid"] = e.Gid;
    o["channel"] = e.Channel;
    o["sample_cache_size"] = e.SampleCacheSize;
    Json flags = Json::array();
    // The position in kFlagNames is the bit number: "outside" at index 3 stands for 1 << 3, which
    // is 0x0008.
    for (int i = 0; i < 7; ++i)
      if (e.Flags.v & (1u << i)) flags.push_back(kFlagNames[i]);
    o["flags"] = std::move(flags);
    using F = V1ChannelConfig_Entry_Flags;
    std::size_t pairs = 0;
    // Above and Below use one threshold pair, Between and Outside two. The first test wins, so
    // Above together with Between writes one pair. With none of the four the member is left out
    // altogether.
    if (e.Flags.Has(F::Above) || e.Flags.Has(F::Below)) pairs = 1;
    else if (e.Flags.Has(F::Between) || e.Flags.Has(F::Outside)) pairs = 2;
    if (pairs) {
      Json t = Json::array();
      for (std::size_t k = 0; k < pairs; ++k) {
        Json p = Json::object();
        p["activate"] = Float32Json(e.Threshold[k].Activate);
        p["deactivate"] = Float32Json(e.Threshold[k].Deactivate);
        t.push_back(std::move(p));
      }
      o["threshold"] = std::move(t);
    }
    // The key is for the reader of the JSON; FromJson takes gid and channel from the members
    // instead. Entries with the same gid and channel share a key, and the later one stays. The
    // keys sort as text, so "10-0" comes before "2-0".
    std::string key = fmt::format("{}-{}", e.Gid, e.Channel);
    m[key] = std::move(o);
  }
  Json j = Json::object();
  for (auto& [k, v] : m) j[k] = std::move(v);
  return j;
}

Error V1ChannelConfig::FromJson(const Json& j) {
  if (!j.is_object()) return NotObject("channel_config", j);
  // Entries are gathered here first and Entry is replaced only after all of them were read, so an
  // error leaves the block unchanged. Iterating over the object yields its values; the keys are
  // not looked at.
  std::vector<V1ChannelConfig_Entry> all;
  for (const auto& el : j) {
    if (!el.is_object()) return NotObject("channel_config", el);
    V1ChannelConfig_Entry e;
    if (Error x = Member(el, "gid", [&](const Json& v) { return GetUint(v, "gid", e.Gid); })) return x;
    if (Error x = Member(el, "channel", [&](const Json& v) { return GetUint(v, "channel", e.Channel); })) return x;
    if (Error x = Member(el, "sample_cache_size",
                         [&](const Json& v) { return GetUint(v, "sample_cache_size", e.SampleCacheSize); }))
      return x;
    if (Error x = Member(el, "flags", [&](const Json& v) -> Error {
          if (!v.is_array()) return Error::New(fmt::format("flags: expected a list, got {}", Shown(v)));
          for (const auto& f : v) {
            int bit = -1;
            if (f.is_string()) {
              const std::string s = f.get<std::string>();
              // Flag names must match exactly, including case, unlike mode names. An unknown name
              // has to return before the shift below, since shifting by -1 is undefined. Naming a
              // flag twice has no further effect, as the bit is set with an or.
              for (int i = 0; i < 7; ++i)
                if (s == kFlagNames[i]) bit = i;
              if (bit < 0) return Error::New(fmt::format("invalid flag: {}", s));
            } else {
              return Error::New(fmt::format("invalid flag: {}", Shown(f)));
            }
            e.Flags.v |= static_cast<std::uint16_t>(1u << bit);
          }
          return {};
        }))
      return x;
    if (Error x = Member(el, "threshold", [&](const Json& v) -> Error {
          if (!v.is_array()) return Error::New(fmt::format("threshold: expected a list, got {}", Shown(v)));
          std::size_t k = 0;
          for (const auto& p : v) {
            // At most two pairs are read and further ones are ignored. The pairs are stored
            // whatever the flags say, so their number is not compared with the flags here.
            if (k == e.Threshold.size()) break;
            if (!p.is_object()) return NotObject("threshold", p);
            auto& t = e.Threshold[k++];
            if (Error y = Member(p, "activate", [&](const Json& n) { return GetFloat(n, "activate", t.Activate); }))
              return y;
            if (Error y = Member(p, "deactivate", [&](const Json& n) { return GetFloat(n, "deactivate", t.Deactivate); }))
              return y;
          }
          return {};
        }))
      return x;
    all.push_back(e);
  }
  // Restores numeric order, since the keys may arrive in text order: gid 2 comes before gid 10
  // again. Entries equal in gid and channel keep the order in which they were visited.
  std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
    return a.Gid != b.Gid ? a.Gid < b.Gid : a.Channel < b.Channel;
  });
  Entry = {};
  // Only the first 32 entries after sorting fit, so surplus ones with the highest gid and channel
  // are dropped without an error, though they were checked like the rest.
  for (std::size_t i = 0; i < all.size() && i < Entry.size(); ++i) Entry[i] = all[i];
  return {};
}

// --- CSV ----------------------------------------------------------------------

Json V1Csv::ToJson() const {
  Json j = Json::object();
  j["delimiter"] = Delimiter;
  j["decimal_point"] = DecimalPoint;
  j["newline"] = Newline;
  j["line_number_limit"] = LineNumberLimit;
  return j;
}

// The three texts are taken at whatever length they have; this step checks only that they are
// texts. Missing members keep their present values.
Error V1Csv::FromJson(const Json& j) {
  if (!j.is_object()) return NotObject("csv", j);
  if (Error e = Member(j, "delimiter", [&](const Json& v) { return GetString(v, "delimiter", Delimiter); })) return e;
  if (Error e = Member(j, "decimal_point", [&](const Json& v) { return GetString(v, "decimal_point", DecimalPoint); }))
    return e;
  if (Error e = Member(j, "newline", [&](const Json& v) { return GetString(v, "newline", Newline); })) return e;
  return Member(j, "line_number_limit",
                [&](const Json& v) { return GetUint(v, "line_number_limit", LineNumberLimit); });
}

// --- BLE ----------------------------------------------------------------------

Json V1Ble::ToJson() const {
  Json j = Json::object();
  j["mode"] = Mode.String();
  Json a = Json::array();
  for (const auto& x : Adv) {
    // Only an element with both intervals 0 and no extra name is skipped. The "adv" member itself
    // is written even when its list is empty.
    if (x.IntervalMin == 0 && x.IntervalMax == 0 && x.ExtraName.empty()) continue;
    Json e = Json::object();
    e["interval_min"] = x.IntervalMin;
    e["interval_max"] = x.IntervalMax;
    e["extra_name"] = x.ExtraName;
    a.push_back(std::move(e));
  }
  j["adv"] = std::move(a);
  return j;
}

Error V1Ble::FromJson(const Json& j) {
  if (!j.is_object()) return NotObject("ble", j);
  if (Error e = Member(j, "mode", [&](const Json& v) { return GetMode(v, kBleModes, Mode.v); })) return e;
  return Member(j, "adv", [&](const Json& v) -> Error {
    if (!v.is_array()) return Error::New(fmt::format("adv: expected a list, got {}", Shown(v)));
    // Reached only when "adv" is present: an empty list clears both elements, while a missing
    // member leaves them alone. A third element and those after it are ignored.
    Adv = {};
    std::size_t k = 0;
    for (const auto& el : v) {
      if (k == Adv.size()) break;
      if (!el.is_object()) return NotObject("adv", el);
      auto& a = Adv[k++];
      if (Error e = Member(el, "interval_min", [&](const Json& n) { return GetUint(n, "interval_min", a.IntervalMin); }))
        return e;
      if (Error e = Member(el, "interval_max", [&](const Json& n) { return GetUint(n, "interval_max", a.IntervalMax); }))
        return e;
      if (Error e = Member(el, "extra_name", [&](const Json& n) { return GetString(n, "extra_name", a.ExtraName); }))
        return e;
    }
    return {};
  });
}

// --- permissions ----------------------------------------------------------------

namespace {
// The order must match the field arrays in both ToJson and FromJson below. Moving a name in one
// place only would attach its value to a different permission while everything still compiles.
const char* const kPermNames[9] = {"config",      "start_record", "stop_record", "list_record",     "read_record",
                                   "online",      "format_store", "read_sensor", "read_vamo_sensor"};
}

template <class T, std::uint16_t K>
Json V1SecurityPermissionBlock<T, K>::ToJson() const {
  const bool f[9] = {Config, StartRecord, StopRecord, ListRecord, ReadRecord, Online, FormatStore, ReadSensor,
                     ReadVamoSensor};
  Json p = Json::object();
  for (int i = 0; i < 9; ++i) p[kPermNames[i]] = f[i];
  Json j = Json::object();
  j["active"] = Active;
  j["permission"] = std::move(p);
  return j;
}

template <class T, std::uint16_t K>
Error V1SecurityPermissionBlock<T, K>::FromJson(const Json& j) {
  // BlockName comes from a base class that depends on T, so without this-> the compiler would not
  // look for it there.
  if (!j.is_object()) return NotObject(this->BlockName(), j);
  if (Error e = Member(j, "active", [&](const Json& v) { return GetBool(v, "active", Active); })) return e;
  return Member(j, "permission", [&](const Json& v) -> Error {
    if (!v.is_object()) return NotObject("permission", v);
    // Pointers to the fields let one loop read the nine permissions by name. Each is optional and
    // keeps its value when missing, so {"online": true} changes Online alone.
    bool* f[9] = {&Config, &StartRecord, &StopRecord, &ListRecord, &ReadRecord, &Online, &FormatStore, &ReadSensor,
                  &ReadVamoSensor};
    for (int i = 0; i < 9; ++i)
      if (Error e = Member(v, kPermNames[i], [&](const Json& b) { return GetBool(b, kPermNames[i], *f[i]); })) return e;
    return {};
  });
}

// The member definitions above exist only in this source file, so the blocks used elsewhere need
// these instantiations to link. They have to follow the definitions, and a further permission
// block would need its own line.
template class V1SecurityPermissionBlock<V1SecurityPermissionUser, 103>;
template class V1SecurityPermissionBlock<V1SecurityPermissionOperator, 104>;

// --- collection -------------------------------------------------------------------

Json V1Collection::ToJson() const {
  Json j = Json::object();
  if (Device) j["device"] = Device->ToJson();
  if (!Security.IsZero()) {
    Json s = Json::object();
    if (Security.UserPermission) s["user_permission"] = Security.UserPermission->ToJson();
    if (Security.OperatorPermission) s["operator_permission"] = Security.OperatorPermission->ToJson();
    j["security"] = std::move(s);
  }
  if (DefaultSamplePeriod) j["default_sample_period"] = DefaultSamplePeriod->ToJson();
  if (IntSensor) j["internal_sensor"] = IntSensor->ToJson();
  if (VamoPort) j["vamo_port"] = VamoPort->ToJson();
  if (VamoSensor) j["vamo_sensor"] = VamoSensor->ToJson();
  if (ChannelConfig) j["channel_config"] = ChannelConfig->ToJson();
  if (Csv) j["csv"] = Csv->ToJson();
  if (Ble) j["ble"] = Ble->ToJson();
  return j;
}

namespace {
template <class T>
Error ReadBlock(const Json& j, const char* key, std::shared_ptr<T>& dst) {
  auto it = j.find(key);
  if (it == j.end()) return {};
  // The block is filled before it is handed to dst, so dst never points to a half-read block. A
  // missing key leaves dst as it is, which means absent for the collection built below. A null
  // under the key is not treated as missing.
  auto b = std::make_shared<T>();
  if (Error e = b->FromJson(*it)) return e;
  dst = std::move(b);
  return {};
}
}  // namespace

Result<V1Collection> V1Collection::FromJson(const Json& j) {
  if (!j.is_object()) return NotObject("settings", j);
  // Blocks collect in a local value, so the first error discards those already read and the caller
  // receives either a complete collection or just the error. Keys that are not asked for here are
  // ignored, and an empty object gives a collection without blocks.
  V1Collection c;
  if (Error e = ReadBlock(j, "device", c.Device)) return e;
  if (auto it = j.find("security"); it != j.end()) {
    if (!it->is_object()) return NotObject("security", *it);
    if (Error e = ReadBlock(*it, "user_permission", c.Security.UserPermission)) return e;
    if (Error e = ReadBlock(*it, "operator_permission", c.Security.OperatorPermission)) return e;
  }
  if (Error e = ReadBlock(j, "default_sample_period", c.DefaultSamplePeriod)) return e;
  if (Error e = ReadBlock(j, "internal_sensor", c.IntSensor)) return e;
  if (Error e = ReadBlock(j, "vamo_port", c.VamoPort)) return e;
  if (Error e = ReadBlock(j, "vamo_sensor", c.VamoSensor)) return e;
  if (Error e = ReadBlock(j, "channel_config", c.ChannelConfig)) return e;
  if (Error e = ReadBlock(j, "csv", c.Csv)) return e;
  if (Error e = ReadBlock(j, "ble", c.Ble)) return e;
  return c;
}

}  // namespace tarnic::zuv880::config
