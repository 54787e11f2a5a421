/*
 * Converts settings items to JSON objects and back, with each writer paired to a reader that must
 * use the same key names. The readers go through JsonField, which skips absent or null members, so
 * a partial object works as an update. A wrong kind or range throws, possibly after earlier fields
 * were set; DeserializeSerialItem therefore reads channels and tasks into a scratch item and
 * copies the result back at the end.
 */
#include "drivers/serial/uSerialItemJson.h"

namespace zuv {

using nlohmann::json;

void BadSettingsItem(const std::string& what) { throw EZuv("Invalid settings item: " + what); }

json ChannelInfoToJson(const TZuvChannelInfo& i) {
  return json{{"bEnabled", i.bEnabled}, {"sName", i.sName}, {"sUnit", i.sUnit}, {"dGain", i.dGain},
              {"dOfs", i.dOfs},         {"nDispFmt", i.nDispFmt}, {"nOption", i.nOption}, {"chID", i.chID}};
}

void ChannelInfoFromJson(const json& j, TZuvChannelInfo& i) {
  // Without this check a number or text would pass as an object with no members, since find on a
  // non-object finds nothing.
  if (!j.is_object()) BadSettingsItem("channel quantity is not an object");
  JsonField(j, "bEnabled", i.bEnabled);
  JsonField(j, "sName", i.sName);
  JsonField(j, "sUnit", i.sUnit);
  JsonField(j, "dGain", i.dGain);
  JsonField(j, "dOfs", i.dOfs);
  JsonField(j, "nDispFmt", i.nDispFmt);
  JsonField(j, "nOption", i.nOption);
  JsonField(j, "chID", i.chID);
}

void ChannelInfoMember(const json& j, const char* key, TZuvChannelInfo& info) {
  const auto it = j.find(key);
  // A null member is refused here as not being an object, unlike a null plain field, which
  // JsonField skips.
  if (it != j.end()) ChannelInfoFromJson(*it, info);
}

json ChannelCalToJson(const TZuvChannelCal& c) {
  return json{{"bEnabled", c.bEnabled}, {"P1S", c.P1S}, {"P1I", c.P1I}, {"P2S", c.P2S}, {"P2I", c.P2I}};
}

void ChannelCalFromJson(const json& j, TZuvChannelCal& c) {
  if (!j.is_object()) BadSettingsItem("Cal is not an object");
  JsonField(j, "bEnabled", c.bEnabled);
  JsonField(j, "P1S", c.P1S);
  JsonField(j, "P1I", c.P1I);
  JsonField(j, "P2S", c.P2S);
  JsonField(j, "P2I", c.P2I);
}

json LimitToJson(const TZuvChannelLimit& l) {
  return json{{"rec_condition", l.rec_condition},
              {"alarm_condition", l.alarm_condition},
              {"global_trigger_enabled", l.global_trigger_enabled},
              {"ble_condition", l.ble_condition},
              {"limit_L1", l.limit_L1},
              {"limit_L2", l.limit_L2},
              {"bReaderRead", l.bReaderRead}};
}

void LimitFromJson(const json& j, TZuvChannelLimit& l) {
  // Starting from the current limit lets absent members keep their values while the new ones are
  // checked on the scratch copy.
  TZuvChannelLimit v;
  v.copyFrom(l);
  JsonField(j, "rec_condition", v.rec_condition);
  JsonField(j, "alarm_condition", v.alarm_condition);
  JsonField(j, "global_trigger_enabled", v.global_trigger_enabled);
  JsonField(j, "ble_condition", v.ble_condition);
  JsonField(j, "limit_L1", v.limit_L1);
  JsonField(j, "limit_L2", v.limit_L2);
  JsonField(j, "bReaderRead", v.bReaderRead);
  // This runs before the copy back: a condition of 7 passes, while 8 throws and leaves l as it
  // was.
  if (v.rec_condition > 7 || v.alarm_condition > 7) BadSettingsItem("limit condition out of range 0-7");
  l.copyFrom(v);
}

json BaseChannelToJson(const TChannelZUV& c) {
  return json{{"Enabled", c.Enabled},
              {"Math", c.Math},
              {"RTSelected", c.RTSelected},
              {"RTSkipPoint", c.RTSkipPoint},
              {"VamoChannelType", c.VamoChannelType},
              {"VamoChannelSN", c.VamoChannelSN},
              {"RecActive", c.RecActive},
              {"MTaskNo", c.MTaskNo},
              {"bCalAllowed", c.bCalAllowed},
              {"RecMask", c.RecMask.bits},
              {"fValue", c.fValue},
              {"Info", ChannelInfoToJson(c.Info)},
              {"Cal", ChannelCalToJson(c.Cal)}};
}

void BaseChannelFromJson(const json& j, TChannelZUV& v) {
  JsonField(j, "Enabled", v.Enabled);
  JsonField(j, "Math", v.Math);
  JsonField(j, "RTSelected", v.RTSelected);
  JsonField(j, "RTSkipPoint", v.RTSkipPoint);
  JsonField(j, "VamoChannelType", v.VamoChannelType);
  JsonField(j, "VamoChannelSN", v.VamoChannelSN);
  JsonField(j, "RecActive", v.RecActive);
  JsonField(j, "MTaskNo", v.MTaskNo);
  JsonField(j, "bCalAllowed", v.bCalAllowed);
  // The mask travels as a plain byte. It starts from the current bits so that an absent member
  // leads back to them, and JsonField refuses 256 or more.
  std::uint8_t mask = v.RecMask.bits;
  JsonField(j, "RecMask", mask);
  v.RecMask = TChannelZUV::ByteToMask(mask);
  JsonField(j, "fValue", v.fValue);
  ChannelInfoMember(j, "Info", v.Info);
  if (const auto it = j.find("Cal"); it != j.end()) ChannelCalFromJson(*it, v.Cal);
}

json BaseTaskToJson(const TMTaskZUV& t) { return json{{"SN", t.SN}, {"ID", t.ID}, {"Name", t.Name}}; }

void BaseTaskFromJson(const json& j, TMTaskZUV& t) {
  JsonField(j, "SN", t.SN);
  JsonField(j, "ID", t.ID);
  JsonField(j, "Name", t.Name);
}

// Parsing without exceptions turns malformed text into a value that is no array, hence 0. Elements
// of every kind count, so ["a",1] gives 2 although ListFromJSON later skips the number.
std::size_t JsonArrayLength(const std::string& Data) {
  const auto a = json::parse(Data, nullptr, false);
  return a.is_array() ? a.size() : 0;
}

}  // namespace zuv
