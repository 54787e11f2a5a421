// sensor list, info, channels and vamo list, info, channels.
#include <algorithm>

#include <fmt/format.h>

#include "platform/crc.h"
#include "tarnic/internal/app/cli/app.h"
#include "tarnic/pkg/zuv880/com/com.h"

namespace tarnic::cli {

namespace com = zuv880::com;
using reporter::Json;

namespace {

// Puts the sensor and vamo commands on the command line and carries them out over a serial link.
// Each handler opens the port, sends a request, passes a failed exchange through Fail, and then
// writes either JSON or text. The two channels commands first fetch a list and then ask for the
// details of each listed sensor on the same link, so they collect and sort before they print.
// Channel and port numbers count from zero in the replies and in the JSON built here, and from one
// in text. Fail keeps an exit code that is already set and uses 1 otherwise.
Error Fail(const Error& e) { return e.exitCode() ? e : e.WithExitCode(1); }

// Shared by both channels commands, so their JSON describes a channel with the same keys. The
// number is stored as passed in, counting from zero, while the text output of the same channel
// shows one more.
Json ChannelInfo(std::uint8_t channel, const zuv880::SensorChannel& c) {
  Json j = Json::object();
  j["channel"] = channel;
  j["symbol"] = c.Symbol;
  j["name"] = c.Name;
  j["unit"] = c.Unit;
  j["display_accuracy"] = c.Accuracy.ToJson();
  return j;
}

Error cmdSensorList(const Context& ctx, Cmd& cmd) {
  auto link = GetSerialPort(ctx, cmd);
  if (!link) return Fail(link.err);
  // Declared after link and therefore destroyed before it, so the raw pointer it holds is still
  // valid on whichever return path is taken.
  LinkCloser closer{link.value.get()};
  com::SensorListRsp rsp;
  // The exchange is kept in a variable because the JSON branch still needs x.unpacked after the
  // error check.
  auto x = link.value->SendRecv(ctx, com::SensorListReq{}, &rsp);
  if (Error e = CheckExchange(x)) return Fail(e);
  if (cmd.flags().json) {
    // A reply without a payload becomes JSON null, which a reader can tell apart from the empty
    // array of a logger that listed no sensors.
    if (!x.unpacked) return cmd.rep().WriteJSON(nullptr);
    Json a = Json::array();
    for (const auto& s : rsp.Sensors) a.push_back(s.ToJson());
    return cmd.rep().WriteJSON(a);
  }
  std::string t = "Internal sensors:\n";
  for (const auto& s : rsp.Sensors) {
    // A sensor that is not ready stays in the list but is marked: struck through with escape codes
    // on a terminal, or with plain words elsewhere, so that piped output holds no control
    // characters.
    if (s.Ready) t += fmt::format(" {} - {}\n", s.Id, s.Name);
    else if (cmd.rep().OutputIsTerminal()) t += fmt::format(" {} - \x1b[9m{}\x1b[0m\n", s.Id, s.Name);
    else t += fmt::format(" {} - {} (not available)\n", s.Id, s.Name);
  }
  return cmd.Print(t);
}

Error cmdSensorInfo(const Context& ctx, Cmd& cmd, std::uint16_t id) {
  auto link = GetSerialPort(ctx, cmd);
  if (!link) return Fail(link.err);
  LinkCloser closer{link.value.get()};
  // Zero is also the value the option has when no id was given, so this one test covers both a
  // missing id and an explicit 0.
  if (id == 0) return Error::New("no or invalid sensor id").WithExitCode(1);
  com::SensorInfoReq req;
  req.Id = id;
  com::SensorInfoRsp rsp;
  auto x = link.value->SendRecv(ctx, req, &rsp);
  // Must come before CheckExchange, which would report the status without naming the id. Testing
  // x.err first keeps a failed transfer from being reported as a wrong id.
  if (!x.err && x.status.value == -2) return Error::New(fmt::format("invalid sensor id: {}", id)).WithExitCode(1);
  if (Error e = CheckExchange(x)) return Fail(e);
  if (cmd.flags().json) return cmd.rep().WriteJSON(rsp.ToJson());
  std::string t;
  t += fmt::format("Ready: {}\n", rsp.Ready);
  t += fmt::format("Sample period: {}\n", rsp.SamplePeriod.String());
  t += fmt::format("Base channel: {}\n", rsp.BaseChannel);
  t += fmt::format("Name: {}\n", rsp.Name);
  if (cmd.flags().verbose > 0) t += fmt::format("Internal Name: {}\n", rsp.InternalName);
  t += "Channels:\n";
  for (std::size_t i = 0; i < rsp.Channels.size(); ++i) {
    auto it = rsp.Channels.find(static_cast<std::uint8_t>(i));
    if (it == rsp.Channels.end()) continue;
    t += fmt::format("  {}: {}, {}, {}\n", i + 1, it->second.Symbol, it->second.Name, it->second.Unit);
  }
  t += fmt::format("Info: {}\n", rsp.Info);
  return cmd.Print(t);
}

// Merges the channels of the ready sensors into one list with logger-wide numbers. Nothing is
// printed until all sensors have answered, so a failure halfway gives an error and no partial
// list.
Error cmdSensorChannels(const Context& ctx, Cmd& cmd) {
  auto link = GetSerialPort(ctx, cmd);
  if (!link) return Fail(link.err);
  LinkCloser closer{link.value.get()};
  com::SensorListRsp list;
  if (Error e = CheckExchange(link.value->SendRecv(ctx, com::SensorListReq{}, &list))) return Fail(e);
  std::vector<std::pair<std::uint8_t, zuv880::SensorChannel>> entries;
  for (const auto& s : list.Sensors) {
    com::SensorInfoReq req;
    req.Id = s.Id;
    com::SensorInfoRsp info;
    if (Error e = CheckExchange(link.value->SendRecv(ctx, req, &info))) return Fail(e);
    // Readiness is taken from the info reply, not from the earlier list, so it reflects the
    // sensor's state at the moment its channels are read.
    if (!info.Ready) continue;
    // The map key is relative to the sensor and the base channel shifts it. Key 3 with base 32
    // gives 35, which appears as 35 in JSON and as 36 in text.
    for (const auto& [k, ch] : info.Channels) entries.emplace_back(static_cast<std::uint8_t>(k + info.BaseChannel), ch);
  }
  // Sensors may be listed in an order that differs from their base channels. The sort is stable,
  // so entries with equal numbers stay in the order in which they were read.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  if (cmd.flags().json) {
    Json a = Json::array();
    for (const auto& [ch, c] : entries) a.push_back(ChannelInfo(ch, c));
    return cmd.rep().WriteJSON(a);
  }
  std::string t = "Internal channels:\n";
  for (const auto& [ch, c] : entries) t += fmt::format(" {}: {}, {} [{}]\n", ch + 1, c.Name, c.Symbol, c.Unit);
  return cmd.Print(t);
}

Error cmdVamoList(const Context& ctx, Cmd& cmd, bool all) {
  auto link = GetSerialPort(ctx, cmd);
  if (!link) return Fail(link.err);
  LinkCloser closer{link.value.get()};
  com::VamoListRsp rsp;
  if (Error e = CheckExchange(link.value->SendRecv(ctx, com::VamoListReq{}, &rsp))) return Fail(e);
  std::vector<com::VamoListSensor> kept;
  // Entries with serial number 0 are dropped before either output is built, so they appear neither
  // in JSON nor in text.
  for (const auto& s : rsp.Sensors)
    if (s.Uid.Serial != 0) kept.push_back(s);
  if (cmd.flags().json) {
    // The JSON form carries connected and disconnected sensors alike. The all flag affects the
    // text form alone.
    Json a = Json::array();
    for (const auto& s : kept) a.push_back(s.ToJson());
    return cmd.rep().WriteJSON(a);
  }
  std::vector<com::VamoListSensor> on, off;
  // A negative port marks a sensor that is not plugged in. The split lets the connected ones be
  // sorted by port while the others keep the order of the reply.
  for (const auto& s : kept) (s.Port >= 0 ? on : off).push_back(s);
  std::stable_sort(on.begin(), on.end(), [](const auto& a, const auto& b) { return a.Port < b.Port; });
  // With nothing to show, the command succeeds silently instead of printing a heading with no
  // lines below it.
  if (on.empty() && (off.empty() || !all)) return {};
  std::string t = "Vamo sensors:\n";
  for (const auto& s : on) t += fmt::format(" Port {} - {} - {}\n", s.Port + 1, s.Name, s.Uid.String());
  if (all) {
    // The eight spaces are as wide as " Port 1 ", so the names line up with those of connected
    // sensors on single-digit ports.
    for (const auto& s : off) t += fmt::format("        - {} - {}\n", s.Name, s.Uid.String());
  }
  return cmd.Print(t);
}

// The position of the first byte that is not base32 without padding.
std::string Base32Problem(const std::string& s) {
  // The index reported is zero-based: "AB1C" fails at byte 2, because the digits 0, 1, 8 and 9 are
  // not in the alphabet.
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '2' && c <= '7');
    if (!ok) return fmt::format("illegal base32 data at input byte {}", i);
  }
  // Eight characters carry five bytes. A last group of 2, 4, 5 or 7 characters carries 1, 2, 3 or
  // 4 bytes, so remainders 1, 3 and 6 cannot come from whole bytes. The position given is then the
  // end of the text.
  const std::size_t rem = s.size() % 8;
  if (rem == 1 || rem == 3 || rem == 6) return fmt::format("illegal base32 data at input byte {}", s.size());
  return {};
}

// Takes "serial" or "serial/hash". The serial must be a decimal number from 1 to 4294967295, and
// the hash, if given, is base32 text of which the first four bytes go into the request.
Error cmdVamoInfo(const Context& ctx, Cmd& cmd, const std::string& arg) {
  auto link = GetSerialPort(ctx, cmd);
  if (!link) return Fail(link.err);
  LinkCloser closer{link.value.get()};
  if (arg.empty()) return Error::New("no sensor specified").WithExitCode(1);
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const auto slash = arg.find('/', start);
    // Without a further slash, find returns npos and the length becomes very large, which substr
    // cuts to the end of the text. "123/ABCDEFG" gives "123" and "ABCDEFG", and parts holds at
    // least one entry even without a slash.
    parts.push_back(arg.substr(start, slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  const std::string& sn = parts[0];
  // The limit of ten digits keeps stoull from throwing. It still lets 9999999999 through, which
  // the comparison with 0xFFFFFFFF then rejects.
  const bool digits = !sn.empty() && sn.size() <= 10 &&
                      std::all_of(sn.begin(), sn.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!digits || std::stoull(sn) == 0 || std::stoull(sn) > 0xFFFFFFFFull) {
    return Error::New("invalid serial number").WithExitCode(1);
  }
  com::VamoInfoReq req;
  req.Uid.Serial = static_cast<std::uint32_t>(std::stoull(sn));
  // With no slash in the argument, the hash in the request keeps its default value. With a
  // trailing slash the hash is empty text and is rejected below.
  if (parts.size() > 1) {
    const std::string& h = parts[1];
    std::string problem = Base32Problem(h);
    std::optional<std::vector<std::uint8_t>> bytes;
    // The own check runs first because it can name the exact position of a wrong character. The
    // decoder only tells that it failed, so the length of the text stands in as the position.
    if (problem.empty()) {
      bytes = zuv::Base32Decode(h);
      if (!bytes) problem = fmt::format("illegal base32 data at input byte {}", h.size());
    }
    if (!problem.empty()) return Error::New(fmt::format("invalid hash: {} ({})", problem, h)).WithExitCode(1);
    // Fewer than four bytes cannot be a sensor's hash.
    if (bytes->size() < 4) return Error::New(fmt::format("invalid hash: too short ({})", h)).WithExitCode(1);
    // The size check above makes reading four bytes valid. Seven base32 characters are the
    // shortest text that yields them, and bytes after the fourth are ignored.
    std::copy(bytes->begin(), bytes->begin() + 4, req.Uid.Hash.b.begin());
  }
  com::VamoInfoRsp rsp;
  if (Error e = CheckExchange(link.value->SendRecv(ctx, req, &rsp))) return Fail(e);
  if (cmd.flags().json) return cmd.rep().WriteJSON(rsp.ToJson());
  std::string t;
  t += rsp.Port < 0 ? std::string("Port: not connected\n") : fmt::format("Port: {}\n", rsp.Port + 1);
  t += fmt::format("Sample period {}\n", rsp.SamplePeriod.String());
  t += fmt::format("Last plugged in: {}\n", zuv880::TextTime(rsp.Connected));
  t += fmt::format("Serial '{}'\n", rsp.Uid.String());
  t += fmt::format("SWNumber: {}\n", rsp.SwNumber);
  t += fmt::format("Version: {}.{}\n", rsp.SwVersionMajor, rsp.SwVersionMinor);
  t += fmt::format("Name: {}\n", rsp.Name);
  t += "Channel(s):\n";
  for (const auto& [k, c] : rsp.Channels) t += fmt::format("  {}: {} ({}) in '{}'\n", k + 1, c.Name, c.Symbol, c.Unit);
  return cmd.Print(t);
}

// Unlike the list command, this one asks for each listed sensor's details and groups the channels
// by sensor, since the channel keys are used as they come, without a base offset.
Error cmdVamoChannels(const Context& ctx, Cmd& cmd) {
  auto link = GetSerialPort(ctx, cmd);
  if (!link) return Fail(link.err);
  LinkCloser closer{link.value.get()};
  com::VamoListRsp list;
  if (Error e = CheckExchange(link.value->SendRecv(ctx, com::VamoListReq{}, &list))) return Fail(e);
  struct Info {
    zuv880::VamoSensorId uid;
    int port;
    std::vector<std::pair<std::uint8_t, zuv880::SensorChannel>> channels;
  };
  std::vector<Info> infos;
  for (const auto& s : list.Sensors) {
    com::VamoInfoReq req;
    req.Uid = s.Uid;
    com::VamoInfoRsp rsp;
    if (Error e = CheckExchange(link.value->SendRecv(ctx, req, &rsp))) return Fail(e);
    // The port of the info reply decides whether the sensor counts as connected. Disconnected ones
    // are left out of both outputs.
    if (rsp.Port < 0) continue;
    Info i{s.Uid, rsp.Port, {}};
    for (const auto& [k, c] : rsp.Channels) i.channels.emplace_back(k, c);
    infos.push_back(i);
  }
  // Sorting by id makes the output order independent of ports and of the order of the list reply.
  std::stable_sort(infos.begin(), infos.end(), [](const Info& a, const Info& b) { return a.uid < b.uid; });
  if (cmd.flags().json) {
    Json a = Json::array();
    for (const auto& i : infos) {
      Json o = Json::object();
      o["uid"] = i.uid.ToJson();
      o["port"] = i.port;
      Json chs = Json::array();
      for (const auto& [k, c] : i.channels) chs.push_back(ChannelInfo(k, c));
      o["channels"] = chs;
      a.push_back(o);
    }
    return cmd.rep().WriteJSON(a);
  }
  std::string t = "VamoSensor channels:\n";
  for (const auto& i : infos) {
    t += fmt::format("- {}\n", i.uid.String());
    for (const auto& [k, c] : i.channels) t += fmt::format("   {}: {}, {} [{}]\n", k + 1, c.Name, c.Symbol, c.Unit);
  }
  return cmd.Print(t);
}

}  // namespace

void RegisterSensorCommands(Tree& t) {
  CLI::App* sensor = t.Add(&t.root(), "sensor", "Sensor commands");
  t.SetHandler(t.Add(sensor, "list", "List internal sensors", {"ls"}), cmdSensorList);
  CLI::App* info = t.Add(sensor, "info", "Get information about an internal sensor", {"i"});
  // The option writes into this variable when the command line is parsed, after this function has
  // returned. The handler's copy of the shared pointer keeps it alive until then, and the same
  // holds for all and uid below.
  auto id = std::make_shared<std::uint16_t>(0);
  info->add_option("sensor-id", *id, "Sensor id");
  t.SetHandler(info, [id](const Context& ctx, Cmd& cmd) { return cmdSensorInfo(ctx, cmd, *id); });
  t.SetHandler(t.Add(sensor, "channels", "List all channels with name and unit of the available internal sensors.", {"ch"}),
               cmdSensorChannels);

  CLI::App* vamo = t.Add(&t.root(), "vamo", "Vamo sensor commands");
  CLI::App* vl = t.Add(vamo, "list", "List Vamo-Sensors", {"ls"});
  auto all = std::make_shared<bool>(false);
  vl->add_flag("--all", *all, "List all sensors, including disconnected ones (cached)");
  t.SetHandler(vl, [all](const Context& ctx, Cmd& cmd) { return cmdVamoList(ctx, cmd, *all); });
  CLI::App* vi = t.Add(vamo, "info", "Get information about a Vamo-Sensor", {"i"});
  // Stays empty when no argument is given, which cmdVamoInfo reports as a missing sensor.
  auto uid = std::make_shared<std::string>();
  vi->add_option("serial-uid", *uid, "Sensor id")->type_name("serial/uid");
  t.SetHandler(vi, [uid](const Context& ctx, Cmd& cmd) { return cmdVamoInfo(ctx, cmd, *uid); });
  t.SetHandler(t.Add(vamo, "channels", "List all channels with name and unit of the currently connected Vamo sensors.", {"ch"}),
               cmdVamoChannels);
}

}  // namespace tarnic::cli
