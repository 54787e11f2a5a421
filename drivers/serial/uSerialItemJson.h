// JSON forms of the settings items of the serial families: each item is an
// object of its public fields under their field names; a list is a JSON
// array of strings, each string the JSON text of one item. Both families
// keep the same channel, task and limit fields, so one implementation
// serves both, templated on the family's channel and task class.
#pragma once
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "core/ubExceptions.h"
#include "core/ubZUV.h"
#include "drivers/serial/uSerialLimits.h"

namespace zuv {

[[noreturn]] void BadSettingsItem(const std::string& what);

// Reads member `key` of `j` into `v` when present; a value of the wrong kind
// or out of the field's range is refused instead of being wrapped around.
template <class T>
void JsonField(const nlohmann::json& j, const char* key, T& v) {
  const auto it = j.find(key);
  if (it == j.end() || it->is_null()) return;
  if constexpr (std::is_same_v<T, bool>) {
    if (!it->is_boolean()) BadSettingsItem(std::string(key) + " is not a Boolean");
    v = it->template get<bool>();
  } else if constexpr (std::is_integral_v<T>) {
    if (!it->is_number_integer()) BadSettingsItem(std::string(key) + " is not a whole number");
    if (it->is_number_unsigned()) {
      const auto u = it->template get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
        BadSettingsItem(std::string(key) + " is out of range");
      v = static_cast<T>(u);
    } else {
      const auto s = it->template get<std::int64_t>();
      if (s < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
          (s > 0 && static_cast<std::uint64_t>(s) > static_cast<std::uint64_t>(std::numeric_limits<T>::max())))
        BadSettingsItem(std::string(key) + " is out of range");
      v = static_cast<T>(s);
    }
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!it->is_number()) BadSettingsItem(std::string(key) + " is not a number");
    v = static_cast<T>(it->template get<double>());
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!it->is_string()) BadSettingsItem(std::string(key) + " is not a text");
    v = it->template get<std::string>();
  }
}

nlohmann::json ChannelInfoToJson(const TZuvChannelInfo& i);
void ChannelInfoFromJson(const nlohmann::json& j, TZuvChannelInfo& i);
nlohmann::json ChannelCalToJson(const TZuvChannelCal& c);
void ChannelCalFromJson(const nlohmann::json& j, TZuvChannelCal& c);
nlohmann::json LimitToJson(const TZuvChannelLimit& l);
// Condition ranges are checked; the limit changes only when all is valid.
void LimitFromJson(const nlohmann::json& j, TZuvChannelLimit& l);
// The fields of the core channel and task classes.
nlohmann::json BaseChannelToJson(const TChannelZUV& c);
void BaseChannelFromJson(const nlohmann::json& j, TChannelZUV& c);
nlohmann::json BaseTaskToJson(const TMTaskZUV& t);
void BaseTaskFromJson(const nlohmann::json& j, TMTaskZUV& t);
// The member `key` of `j`, when present, into a quantity.
void ChannelInfoMember(const nlohmann::json& j, const char* key, TZuvChannelInfo& info);

// One item of a family whose channels carry the three quantities and the
// record words, and whose tasks carry the task words.
template <class Channel, class Task>
std::string SerializeSerialItem(const TObject& Item) {
  nlohmann::json j;
  if (const auto* l = dynamic_cast<const TZuvChannelLimit*>(&Item)) {
    j = LimitToJson(*l);
  } else if (const auto* c = dynamic_cast<const TChannelZUV*>(&Item)) {
    j = BaseChannelToJson(*c);
    if (const auto* f = dynamic_cast<const Channel*>(c)) {
      j["Cfg"] = f->Cfg;
      j["RecRateL"] = f->RecRateL;
      j["RecRateH"] = f->RecRateH;
      j["DeviceInfo"] = ChannelInfoToJson(f->DeviceInfo);
      j["BaseInfo"] = ChannelInfoToJson(f->BaseInfo);
      j["DispInfo"] = ChannelInfoToJson(f->DispInfo);
    }
  } else if (const auto* t = dynamic_cast<const TMTaskZUV*>(&Item)) {
    j = BaseTaskToJson(*t);
    if (const auto* f = dynamic_cast<const Task*>(t)) {
      j["task_config"] = f->task_config;
      j["reg_config"] = f->reg_config;
      j["MeasRate"] = f->MeasRate;
      j["MeasRateMin"] = f->MeasRateMin;
      j["PreTime"] = f->PreTime;
      j["Options"] = f->Options;
    }
  } else {
    throw std::invalid_argument("not a settings item of this family");
  }
  // A float NaN has no JSON form; nlohmann writes null, which reads back as
  // "keep the current value".
  return j.dump(-1, ' ', true);
}

// Fills one item from its JSON text; nothing changes unless every member
// present is valid.
template <class Channel, class Task>
void DeserializeSerialItem(TObject& Item, const std::string& AValue) {
  const nlohmann::json j = nlohmann::json::parse(AValue, nullptr, false);
  if (!j.is_object()) BadSettingsItem("not a JSON object");
  if (auto* l = dynamic_cast<TZuvChannelLimit*>(&Item)) {
    LimitFromJson(j, *l);
  } else if (auto* c = dynamic_cast<TChannelZUV*>(&Item)) {
    auto v = c->createCopy();
    BaseChannelFromJson(j, *v);
    if (auto* f = dynamic_cast<Channel*>(v.get())) {
      JsonField(j, "Cfg", f->Cfg);
      JsonField(j, "RecRateL", f->RecRateL);
      JsonField(j, "RecRateH", f->RecRateH);
      ChannelInfoMember(j, "DeviceInfo", f->DeviceInfo);
      ChannelInfoMember(j, "BaseInfo", f->BaseInfo);
      ChannelInfoMember(j, "DispInfo", f->DispInfo);
    }
    c->copyFrom(*v);
  } else if (auto* t = dynamic_cast<TMTaskZUV*>(&Item)) {
    // Copying a task appends channels, so the fields are checked on a
    // scratch task and then set one by one.
    Task v;
    v.SN = t->SN;
    v.ID = t->ID;
    v.Name = t->Name;
    auto* f = dynamic_cast<Task*>(t);
    if (f != nullptr) {
      v.task_config = f->task_config;
      v.reg_config = f->reg_config;
      v.MeasRate = f->MeasRate;
      v.MeasRateMin = f->MeasRateMin;
      v.PreTime = f->PreTime;
      v.Options = f->Options;
    }
    BaseTaskFromJson(j, v);
    JsonField(j, "task_config", v.task_config);
    JsonField(j, "reg_config", v.reg_config);
    JsonField(j, "MeasRate", v.MeasRate);
    JsonField(j, "MeasRateMin", v.MeasRateMin);
    JsonField(j, "PreTime", v.PreTime);
    JsonField(j, "Options", v.Options);
    t->SN = v.SN;
    t->ID = v.ID;
    t->Name = v.Name;
    if (f != nullptr) {
      f->task_config = v.task_config;
      f->reg_config = v.reg_config;
      f->MeasRate = v.MeasRate;
      f->MeasRateMin = v.MeasRateMin;
      f->PreTime = v.PreTime;
      f->Options = v.Options;
    }
  } else {
    throw std::invalid_argument("not a settings item of this family");
  }
}

// A JSON array of strings, each the serialised text of one item, with every
// character outside printable ASCII escaped.
template <class List>
std::string ListToJSON(const TZUV& model, const List& list) {
  nlohmann::json a = nlohmann::json::array();
  for (int i = 0; i < list.Count(); ++i) a.push_back(model.SerializeItem(*list[i]));
  return a.dump(-1, ' ', true);
}

// Fills the first items of `list` from a JSON array of such strings; items
// are never added or removed. Text that is not a JSON array changes nothing.
template <class List>
void ListFromJSON(const TZUV& model, const std::string& Data, List& list) {
  const auto a = nlohmann::json::parse(Data, nullptr, false);
  if (!a.is_array()) return;
  for (std::size_t i = 0; i < a.size() && static_cast<int>(i) < list.Count(); ++i) {
    if (!a[i].is_string()) continue;
    model.DeserializeItem(*list[static_cast<int>(i)], a[i].template get<std::string>());
  }
}

// Number of elements of a JSON array text; 0 for anything else.
std::size_t JsonArrayLength(const std::string& Data);

}  // namespace zuv
