#include "tarnic/pkg/zuv880/record/overview/overview.h"

#include <yaml-cpp/yaml.h>

namespace zuv::tarnic::overview {

using record::ojson;

namespace {

ojson TimeValueJson(const record::TimeValue& tv) {
  ojson j = ojson::object();
  j["value"] = record::Float32Json(tv.value);
  j["time"] = record::FormatTime(tv.time);
  return j;
}

ojson ChannelJson(const record::ChannelData& c) {
  const record::ValueStats s = record::ComputeStats(c);
  ojson j = ojson::object();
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

ojson Channels(const std::map<std::uint8_t, record::ChannelData>& m) {
  std::map<std::uint8_t, record::ChannelData const*> with;
  for (const auto& [n, c] : m)
    if (!c.Value.empty()) with[n] = &c;
  return record::SortedObject(with, [](const record::ChannelData* c) { return ChannelJson(*c); });
}

void Emit(YAML::Emitter& out, const ojson& j) {
  switch (j.type()) {
    case ojson::value_t::object:
      out << YAML::BeginMap;
      for (const auto& [k, v] : j.items()) {
        out << YAML::Key << k << YAML::Value;
        Emit(out, v);
      }
      out << YAML::EndMap;
      break;
    case ojson::value_t::array:
      out << YAML::BeginSeq;
      for (const auto& v : j) Emit(out, v);
      out << YAML::EndSeq;
      break;
    case ojson::value_t::string: out << j.get<std::string>(); break;
    case ojson::value_t::boolean: out << j.get<bool>(); break;
    case ojson::value_t::number_integer: out << j.get<std::int64_t>(); break;
    case ojson::value_t::number_unsigned: out << j.get<std::uint64_t>(); break;
    // Every float here is a float32 value.
    case ojson::value_t::number_float: out << record::Float32Text(float(j.get<double>())); break;
    default: out << YAML::Null; break;
  }
}

}  // namespace

ojson NewOverview(const record::Record& r) {
  const record::Data& d = r.data();
  ojson j = static_cast<const record::MetaData&>(d).ToJson();
  if (!d.Vamo.empty()) {
    j["vamo"] = record::SortedObject(d.Vamo, [](const record::RecVamoSensor& s) {
      ojson o = static_cast<const record::VamoSensorMeta&>(s).ToJson();
      o["channels"] = Channels(s.Channels);
      return o;
    });
  }
  ojson internal = Channels(d.Internal);
  if (!internal.empty()) j["internal"] = std::move(internal);
  if (!d.Events.empty()) {
    ojson a = ojson::array();
    for (const auto& e : d.Events) a.push_back(e.ToJson());
    j["events"] = std::move(a);
  }
  return j;
}

std::string ToYaml(const ojson& doc) {
  YAML::Emitter out;
  Emit(out, doc);
  return out.c_str();
}

}  // namespace zuv::tarnic::overview
