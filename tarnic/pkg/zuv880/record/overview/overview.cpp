/*
 * Collects a record's metadata, channel statistics and events in one JSON tree, and writes such a
 * tree as YAML. Sensors, internal channels and events are added to the metadata only when there
 * are some. The YAML side walks the tree recursively and sends keys and string values alike
 * through the same quoting check.
 */
#include "tarnic/pkg/zuv880/record/overview/overview.h"

#include <cctype>
#include <cstdlib>

#include <yaml-cpp/yaml.h>

namespace tarnic::overview {

using record::Json;

namespace {

Json TimeValueJson(const record::TimeValue& tv) {
  Json j = Json::object();
  j["value"] = record::Float32Json(tv.value);
  j["time"] = zuv880::Rfc3339(record::FromNs(tv.time));
  return j;
}

Json ChannelJson(const record::ChannelData& c) {
  const record::ValueStats s = record::ComputeStats(c);
  Json j = Json::object();
  j["name"] = c.Name;
  j["unit"] = c.Unit;
  j["symbol"] = c.Symbol;
  j["min"] = TimeValueJson(s.Min);
  j["max"] = TimeValueJson(s.Max);
  j["first"] = TimeValueJson(s.First);
  j["last"] = TimeValueJson(s.Last);
  j["count"] = s.Count;
  return j;
}

Json Channels(const std::map<std::uint8_t, record::ChannelData>& m) {
  // Sorts the channel numbers as texts, so 10 comes before 2.
  std::map<std::string, Json> with;
  for (const auto& [n, c] : m)
    if (!c.Value.empty()) with[std::to_string(unsigned(n))] = ChannelJson(c);
  Json o = Json::object();
  for (auto& [k, v] : with) o[k] = std::move(v);
  return o;
}

// Texts that a YAML reader would take for a number, a boolean or null are
// quoted, so that they read back as texts (channel numbers as map keys, a
// sensor named 123).
bool LooksLikeOtherScalar(const std::string& s) {
  // An empty plain scalar reads back as null.
  if (s.empty()) return true;
  std::string l;
  for (char c : s) l.push_back(char(std::tolower(static_cast<unsigned char>(c))));
  static const char* const kWords[] = {"true", "false", "yes", "no", "on", "off", "y", "n", "null", "~", ".inf", "-.inf", ".nan"};
  for (const char* w : kWords)
    if (l == w) return true;
  char* end = nullptr;
  std::strtod(s.c_str(), &end);
  // A number must use up the whole text: 123 and 1e5 are quoted, 12ab is not.
  return end && *end == '\0';
}

void EmitText(YAML::Emitter& out, const std::string& s) {
  // The quoting applies to the next text alone.
  if (LooksLikeOtherScalar(s)) out << YAML::DoubleQuoted << s;
  else out << s;
}

void Emit(YAML::Emitter& out, const Json& j) {
  switch (j.type()) {
    case Json::value_t::object:
      out << YAML::BeginMap;
      for (const auto& [k, v] : j.items()) {
        out << YAML::Key;
        EmitText(out, k);
        out << YAML::Value;
        Emit(out, v);
      }
      out << YAML::EndMap;
      break;
    case Json::value_t::array:
      out << YAML::BeginSeq;
      for (const auto& v : j) Emit(out, v);
      out << YAML::EndSeq;
      break;
    case Json::value_t::string: EmitText(out, j.get<std::string>()); break;
    case Json::value_t::boolean: out << j.get<bool>(); break;
    case Json::value_t::number_integer: out << j.get<std::int64_t>(); break;
    case Json::value_t::number_unsigned: out << j.get<std::uint64_t>(); break;
    // Every float here is a float32 value.
    case Json::value_t::number_float: out << record::Float32Text(float(j.get<double>())); break;
    // Values that are not finite arrive here, as Float32Json made them null.
    default: out << YAML::Null; break;
  }
}

}  // namespace

Json NewOverview(const record::Record& r) {
  const record::Data& d = r.data();
  Json j = static_cast<const record::MetaData&>(d).ToJson();
  if (!d.Vamo.empty()) {
    // Ordered by the text of the id, so a serial of 10 comes before 9.
    std::map<std::string, Json> sensors;
    for (const auto& [id, s] : d.Vamo) {
      Json o = static_cast<const record::VamoSensorMeta&>(s).ToJson();
      // Set even if no channel has a value, so the sensor still appears with an empty object; the
      // internal channels below are left out in that case.
      o["channels"] = Channels(s.Channels);
      sensors[id.String()] = std::move(o);
    }
    Json v = Json::object();
    for (auto& [k, o] : sensors) v[k] = std::move(o);
    j["vamo"] = std::move(v);
  }
  Json internal = Channels(d.Internal);
  if (!internal.empty()) j["internal"] = std::move(internal);
  if (!d.Events.empty()) {
    Json a = Json::array();
    for (const auto& e : d.Events) a.push_back(e.ToJson());
    j["events"] = std::move(a);
  }
  return j;
}

std::string ToYaml(const Json& doc) {
  YAML::Emitter out;
  Emit(out, doc);
  return out.c_str();
}

}  // namespace tarnic::overview
