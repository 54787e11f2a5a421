/*
 * Converts ZUV880 payloads to typed values and JSON, and builds the device model from a series of
 * exchanges. SerialPort::SendRecv calls a response's Unpack on the payload and fails the exchange
 * unless exactly all its bytes were consumed. The order of the reads in an Unpack is thus the wire
 * layout, and moving one changes what the later fields receive. GetLoggerInfo performs a single
 * exchange; CreateZuv880 starts with it, then asks for the two sensor lists and for the details of
 * each listed sensor.
 */
#include "tarnic/pkg/zuv880/com/com.h"

#include <algorithm>

#include <fmt/format.h>

namespace tarnic::zuv880::com {

using serialcom::ReadPString;

// SendRecv passes a negative status through without making it an error, so callers here test the
// status themselves and turn it into one with this.
Error LoggerError(serialcom::Status st) { return st.AsError().Wrap("error on logger: "); }

namespace {

std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The shared JSON reading of the one-byte enumerations.
Result<std::uint8_t> EnumFromJson(const Json& j, const std::vector<std::string>& names, const char* type) {
  // Any number from 0 to 255 is accepted, even one without a name: 200 gives ResetCode{200}, which
  // String shows as "ResetCode(200)".
  if (j.is_number_integer() || j.is_number_unsigned()) {
    const auto v = j.get<std::int64_t>();
    if (v < 0 || v > 255) return Error::New(fmt::format("json: cannot unmarshal number {} into Go value of type uint8", v));
    return static_cast<std::uint8_t>(v);
  }
  if (j.is_string()) {
    const std::string s = j.get<std::string>();
    // The position in names is the value, so "Cold" is lowered to "cold" and gives 1 for
    // ResetCode. The names themselves must be lower case to match, and a position with an empty
    // name cannot be picked by text.
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (!names[i].empty() && Lower(s) == names[i]) return static_cast<std::uint8_t>(i);
    }
    return Error::New(fmt::format("invalid {}: {}", type, s));
  }
  // Fractions, booleans, null, arrays and objects end here. The replace handler keeps dump from
  // throwing on invalid UTF-8 while the message is being built.
  return Error::New(fmt::format("invalid {}: {}", type, j.dump(-1, ' ', false, Json::error_handler_t::replace)));
}

// Takes eight bytes, the serial number and then four bytes of hash; VamoInfoReq::payload writes
// the same order.
Error ReadVamoId(PayloadReader& r, VamoSensorId& id) {
  if (Error e = r.U32(id.Serial)) return e;
  return r.ReadFull(id.Hash.b.data(), 4);
}

}  // namespace

// This table and the list in FromJson must keep the same order, or a code written as text would be
// read back as another.
std::string ResetCode::String() const {
  static const char* n[] = {"none", "cold", "warm", "bootloader"};
  return v <= 3 ? n[v] : fmt::format("ResetCode({})", v);
}

Result<ResetCode> ResetCode::FromJson(const Json& j) {
  auto r = EnumFromJson(j, {"none", "cold", "warm", "bootloader"}, "ResetCode");
  if (!r) return r.err;
  return ResetCode{r.value};
}

std::string OnlineSensorType::String() const {
  if (v == 1) return "attached";
  if (v == 2) return "removed";
  return fmt::format("OnlineSensorType({})", v);
}

// The places in this list match the numbers in String: "attached" is 1 and "removed" is 2.
Result<OnlineSensorType> OnlineSensorType::FromJson(const Json& j) {
  auto r = EnumFromJson(j, {"", "attached", "removed"}, "OnlineSensorType");
  if (!r) return r.err;
  return OnlineSensorType{r.value};
}

Error ReadDeviceTime(PayloadReader& r, Time& t) {
  std::uint64_t v = 0;
  if (Error e = r.U64(v)) return e;
  t = Time::FromDevice(v);
  return {};
}

// The channels arrive column by column, not one after another: for n = 2 the order is symbol 0,
// symbol 1, name 0, name 1, unit 0, unit 1, accuracy 0, accuracy 1. That is why all n entries are
// created first and then filled in four passes. Keys run from 0 to n - 1, n = 0 leaves the map
// empty, and a failure part way leaves it partly filled.
Error ReadChannelGroups(PayloadReader& r, std::uint8_t n, std::map<std::uint8_t, SensorChannel>& out) {
  out.clear();
  for (std::uint8_t i = 0; i < n; ++i) out[i] = SensorChannel{};
  for (std::uint8_t i = 0; i < n; ++i)
    if (Error e = ReadPString(r, out[i].Symbol)) return e;
  for (std::uint8_t i = 0; i < n; ++i)
    if (Error e = ReadPString(r, out[i].Name)) return e;
  for (std::uint8_t i = 0; i < n; ++i)
    if (Error e = ReadPString(r, out[i].Unit)) return e;
  for (std::uint8_t i = 0; i < n; ++i) {
    std::uint8_t b = 0;
    if (r.U8(b)) return Error::New("DisplayAccuracy: Unpack: to bew bytes");
    out[i].Accuracy = DisplayAccuracy::FromByte(b);
  }
  return {};
}

// Object keys in JSON are strings, so channel 3 appears under "3".
Json ChannelsJson(const std::map<std::uint8_t, SensorChannel>& m) {
  return SortedObject(m, [](std::uint8_t k) { return std::to_string(k); },
                      [](const SensorChannel& c) { return c.ToJson(); });
}

// --- InfoRsp ------------------------------------------------------------------

Error InfoRsp::Unpack(PayloadReader& r) {
  std::uint8_t name[16], ver[32];
  if (Error e = r.U16(InterfaceVersion)) return e;
  if (Error e = r.U16(SWNumber)) return e;
  if (Error e = r.U16(HWNumber)) return e;
  if (Error e = r.U32(Serial)) return e;
  if (Error e = r.ReadFull(name, 16)) return e;
  Name = serialcom::TrimNul(name, 16);
  if (Error e = r.U16(SwVersionMajor)) return e;
  if (Error e = r.U16(SwVersionMinor)) return e;
  if (Error e = r.U16(SwVersionPatch)) return e;
  if (Error e = r.ReadFull(ver, 32)) return e;
  SwVersion = serialcom::TrimNul(ver, 32);
  if (Error e = r.U16(SettingsVersion)) return e;
  if (Error e = r.U32(InternalStorageSize)) return e;
  // The optional items each need their whole size.
  if (r.Len() >= 8) {
    if (Error e = r.U32(NetCore.Have)) return e;
    if (Error e = r.U32(NetCore.Want)) return e;
  }
  // Each item is judged by what the ones before it have left. With 20 bytes after the fixed part
  // the remainder goes 20, 12, 4, 0 and all three items are read; with 16, FreeSpace keeps its
  // earlier value. A remainder too short for an item, such as 2 bytes, stays unread, and SendRecv
  // then reports the exchange as failed.
  if (r.Len() >= 8) {
    if (Error e = ReadDeviceTime(r, ConfigTime)) return e;
  }
  if (r.Len() >= 4) {
    if (Error e = r.U32(FreeSpace)) return e;
  }
  return {};
}

Json InfoRsp::ToJson() const {
  return Json{{"interface_version", InterfaceVersion},
              {"sw_number", SWNumber},
              {"hw_number", HWNumber},
              {"serial", Serial},
              {"name", Name},
              {"sw_version_major", SwVersionMajor},
              {"sw_version_minor", SwVersionMinor},
              {"sw_version_patch", SwVersionPatch},
              {"sw_version", SwVersion},
              {"settings_version", SettingsVersion},
              {"internal_storage_size", InternalStorageSize},
              {"net_core_version", NetCore.ToJson()},
              {"config_time", Rfc3339(ConfigTime)},
              {"free_space", FreeSpace}};
}

// --- sensors ----------------------------------------------------------------

Error SensorListRsp::Unpack(PayloadReader& r) {
  std::uint8_t n = 0;
  if (Error e = r.U8(n)) return e;
  // The count is one byte, so at most 255 entries are created. If a read fails, the remaining
  // entries stay at their defaults, and the returned error is what marks the list as incomplete.
  Sensors.assign(n, SensorListSensor{});
  for (auto& s : Sensors) {
    if (Error e = r.U16(s.Id)) return e;
    if (Error e = r.Bool(s.Ready)) return e;
    if (Error e = ReadPString(r, s.Name)) return e;
  }
  return {};
}

Json SensorListRsp::ToJson() const {
  Json a = Json::array();
  for (const auto& s : Sensors) a.push_back(s.ToJson());
  return Json{{"sensors", a}};
}

Error SensorInfoRsp::Unpack(PayloadReader& r) {
  std::uint8_t n = 0;
  if (Error e = r.Bool(Ready)) return e;
  if (Error e = r.U32(SamplePeriod.v)) return e;
  if (Error e = r.U8(BaseChannel)) return e;
  // The channel count comes before the three strings but is needed only after two of them, hence
  // the local n.
  if (Error e = r.U8(n)) return e;
  if (Error e = ReadPString(r, Name)) return e;
  if (Error e = ReadPString(r, InternalName)) return e;
  if (Error e = ReadChannelGroups(r, n, Channels)) return e;
  return ReadPString(r, Info);
}

Json SensorInfoRsp::ToJson() const {
  return Json{{"ready", Ready},
              {"sample_period", SamplePeriod.ToJson()},
              {"base_channel", BaseChannel},
              {"name", Name},
              {"internal_name", InternalName},
              {"channels", ChannelsJson(Channels)},
              {"info", Info}};
}

// --- clock ------------------------------------------------------------------

std::vector<std::uint8_t> SetTimeReq::payload() const {
  serialcom::BufWriter w;
  // The cast keeps the bit pattern, so a time before 1970 survives: -1 goes out as 64 one bits,
  // which a signed read such as the one in GetTimeRsp takes as -1 again.
  w.U64(static_cast<std::uint64_t>(time.sec));
  return w.b;
}

Error GetTimeRsp::Unpack(PayloadReader& r) {
  std::int64_t s = 0;
  if (Error e = r.I64(s)) return e;
  // The clock answer is built with Time::Unix, while time stamps in values and events go through
  // Time::FromDevice; the two readings must not be swapped.
  time = Time::Unix(s);
  return {};
}

// --- values and online packets ----------------------------------------------

Error ValuesEntry::Unpack(PayloadReader& r) {
  // An entry takes 21 bytes: 8 for the time, 8 for the sensor id, 1 for the channel and 4 for the
  // value.
  if (Error e = ReadDeviceTime(r, time)) return e;
  if (Error e = ReadVamoId(r, Uid)) return e;
  if (Error e = r.U8(Channel)) return e;
  return r.F32(Value);
}

Json ValuesEntry::ToJson() const {
  return Json{{"time", Rfc3339(time)}, {"uid", Uid.ToJson()}, {"channel", Channel}, {"value", Float32Json(Value)}};
}

Error OnlineSensorEvt::Unpack(PayloadReader& r) {
  if (Error e = ReadDeviceTime(r, time)) return e;
  if (Error e = r.U8(Type.v)) return e;
  if (Error e = ReadVamoId(r, Uid)) return e;
  // The port is kept as received, so 255 stays 255 here, unlike in VamoListRsp and VamoInfoRsp,
  // where it becomes -1.
  return r.U8(Port);
}

Json OnlineSensorEvt::ToJson() const {
  return Json{{"time", Rfc3339(time)}, {"type", Type.ToJson()}, {"uid", Uid.ToJson()}, {"port", Port}};
}

std::string OnlineSensorEvt::String() const {
  return fmt::format("Type: {}, Port: {}, Uid: {}", Type.String(), Port, Uid.String());
}

Error ValuesRsp::Unpack(PayloadReader& r) {
  std::uint16_t n = 0;
  if (Error e = r.U16(n)) return e;
  // The 16-bit count limits this to 65535 entries, all created before the first is read. A payload
  // with 3 values is 2 + 3 * 21 = 65 bytes long.
  Values.assign(n, ValuesEntry{});
  for (auto& v : Values)
    if (Error e = v.Unpack(r)) return e;
  return {};
}

Json ValuesRsp::ToJson() const {
  Json a = Json::array();
  for (const auto& v : Values) a.push_back(v.ToJson());
  return Json{{"values", a}};
}

// --- Vamo sensors -------------------------------------------------------------

Error VamoListRsp::Unpack(PayloadReader& r) {
  std::uint8_t n = 0;
  if (Error e = r.U8(n)) return e;
  Sensors.assign(n, VamoListSensor{});
  for (auto& s : Sensors) {
    std::uint8_t port = 0;
    if (Error e = r.U8(port)) return e;
    // 255 on the wire becomes -1, and other numbers stay as they are, so port 3 remains 3.
    s.Port = port == 255 ? -1 : port;
    if (Error e = ReadVamoId(r, s.Uid)) return e;
    if (Error e = r.U16(s.SwNumber)) return e;
    if (Error e = ReadPString(r, s.Name)) return e;
  }
  return {};
}

Json VamoListRsp::ToJson() const {
  Json a = Json::array();
  for (const auto& s : Sensors) a.push_back(s.ToJson());
  return Json{{"sensors", a}};
}

std::vector<std::uint8_t> VamoInfoReq::payload() const {
  serialcom::BufWriter w;
  w.U32(Uid.Serial);
  w.Write(Uid.Hash.b.data(), 4);
  return w.b;
}

Error VamoInfoRsp::Unpack(PayloadReader& r) {
  std::uint8_t port = 0, n = 0, l = 0;
  if (Error e = r.U8(port)) return e;
  Port = port == 255 ? -1 : port;
  if (Error e = ReadVamoId(r, Uid)) return e;
  if (Error e = r.U32(SamplePeriod.v)) return e;
  if (Error e = ReadDeviceTime(r, Connected)) return e;
  if (Error e = r.U16(SwNumber)) return e;
  // Minor precedes major here, the reverse of InfoRsp, so these two lines must not be put into the
  // more familiar order.
  if (Error e = r.U16(SwVersionMinor)) return e;
  if (Error e = r.U16(SwVersionMajor)) return e;
  if (Error e = r.U8(n)) return e;
  // n counts the channels and l the bytes of the name. Both are read before the name, and the
  // channel groups come after it.
  if (Error e = r.U8(l)) return e;
  std::vector<std::uint8_t> name;
  if (Error e = r.Bytes(name, l)) return e;
  Name.assign(name.begin(), name.end());
  return ReadChannelGroups(r, n, Channels);
}

Json VamoInfoRsp::ToJson() const {
  return Json{{"uid", Uid.ToJson()},
              {"port", Port},
              {"sample_period", SamplePeriod.ToJson()},
              {"connected", Rfc3339(Connected)},
              {"sw_number", SwNumber},
              {"sw_version_major", SwVersionMajor},
              {"sw_version_minor", SwVersionMinor},
              {"name", Name},
              {"channels", ChannelsJson(Channels)}};
}

// --- logger info and device model -------------------------------------------

Result<LoggerInfo> GetLoggerInfo(const Context& ctx, serialcom::SerialPort& link) {
  InfoReq req;
  InfoRsp rsp;
  auto x = link.SendRecv(ctx, req, &rsp);
  // The order of the tests matters: the status means something only if the exchange itself worked.
  // An answer without payload leaves rsp at its defaults, so it is refused rather than returned as
  // an empty description.
  if (x.err) return x.err;
  if (x.status.IsError()) return LoggerError(x.status);
  if (!x.unpacked) return Error::New("error on logger");
  return rsp;
}

// Any failing exchange abandons the whole model; a partly filled one is not returned. Requests go
// out one after another, each under the link's own time-out: with 2 sensors and 1 Vamo sensor
// there are 6 exchanges, namely the info, two lists and three detail requests.
Result<Zuv880> CreateZuv880(const Context& ctx, serialcom::SerialPort& link) {
  Zuv880 m;
  auto info = GetLoggerInfo(ctx, link);
  if (!info) return info.err;
  const InfoRsp& i = info.value;
  m.Serial = i.Serial;
  m.Name = i.Name;
  m.HwNumber = i.HWNumber;
  m.SwNumber = i.SWNumber;
  m.SwVersionMajor = i.SwVersionMajor;
  m.SwVersionMinor = i.SwVersionMinor;
  m.SwVersionPatch = i.SwVersionPatch;
  m.SwVersionString = i.SwVersion;
  m.SettingsVersion = i.SettingsVersion;
  m.ConfigTime = i.ConfigTime;
  m.InternalStorageSize = i.InternalStorageSize;
  m.NetCore = i.NetCore;

  // Unlike GetLoggerInfo this does not look at unpacked, so a good status without payload counts
  // as success and leaves rs as it was passed in.
  auto exchange = [&](const serialcom::Request& rq, serialcom::Response& rs) -> Error {
    auto x = link.SendRecv(ctx, rq, &rs);
    if (x.err) return x.err;
    if (x.status.IsError()) return LoggerError(x.status);
    return {};
  };

  SensorListRsp list;
  if (Error e = exchange(SensorListReq{}, list)) return e;
  for (const auto& s : list.Sensors) {
    Sensor sn;
    sn.Id = s.Id;
    sn.Name = s.Name;
    // Keyed by id, so an id listed twice is kept once, with the later entry, and its details are
    // asked for once.
    m.Sensors[s.Id] = sn;
  }
  for (auto& [id, sn] : m.Sensors) {
    SensorInfoReq rq;
    rq.Id = id;
    // Created anew for each sensor, because an answer without payload leaves it untouched and a
    // shared one would carry over the previous sensor's values.
    SensorInfoRsp rs;
    if (Error e = exchange(rq, rs)) return e;
    sn.BaseChannel = rs.BaseChannel;
    sn.Active = rs.Ready;
    sn.SamplePeriod = rs.SamplePeriod;
    // Replaces the name from the list with the one from the details.
    sn.Name = rs.Name;
    sn.InternalName = rs.InternalName;
    sn.Info = rs.Info;
    for (const auto& [k, ch] : rs.Channels) sn.Channels[k] = ch;
  }

  VamoListRsp vl;
  if (Error e = exchange(VamoListReq{}, vl)) return e;
  for (const auto& s : vl.Sensors) {
    VamoSensor vs;
    vs.Uid = s.Uid;
    // This name stays, since the detail loop below does not copy rs.Name.
    vs.Name = s.Name;
    m.VamoSensors[s.Uid] = vs;
  }
  for (auto& [uid, vs] : m.VamoSensors) {
    VamoInfoReq rq;
    rq.Uid = uid;
    VamoInfoRsp rs;
    if (Error e = exchange(rq, rs)) return e;
    vs.SwNumber = rs.SwNumber;
    vs.SwMajor = rs.SwVersionMajor;
    vs.SwMinor = rs.SwVersionMinor;
    for (const auto& [k, ch] : rs.Channels) vs.Channels[k] = ch;
  }
  // Comes last, when both sensor maps have received their channels.
  m.UpdateChannels();
  return m;
}

}  // namespace tarnic::zuv880::com
