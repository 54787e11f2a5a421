// online and values.
#include <algorithm>
#include <thread>

#include <fmt/format.h>

#include "tarnic/internal/app/cli/app.h"
#include "tarnic/pkg/chanreader/chan.h"
#include "tarnic/pkg/zuv880/com/com.h"

namespace tarnic::cli {

namespace com = zuv880::com;
using reporter::Json;

namespace {

Error Fail(const Error& e) { return e.exitCode() ? e : e.WithExitCode(1); }

Json Line(const char* type, Json data) {
  Json j = Json::object();
  j["type"] = type;
  j["data"] = std::move(data);
  return j;
}

// The only consumer of the link's queue while online mode runs, and the
// only writer of output lines. Errors that end the command go to errs.
void ReadOnline(const Context& ctx, Cmd& cmd, const zuv880::Zuv880& model, serialcom::SerialPort& link,
                Chan<Error>& errs) {
  auto c = link.C();
  while (c) {
    auto f = c->Recv(ctx);
    if (!f) {
      // The queue ends with the link's reader. A frame the reader could not
      // take (a garbled packet) stops it too: the reader starts again on
      // fresh bytes and streaming goes on. A port that went away, the link
      // closing or the run ending stop streaming.
      if (ctx.Done() || link.Closing()) return;
      if (Error e = link.Lost()) {
        errs.TrySend(e);
        return;
      }
      link.StartReader(ctx);
      auto next = link.C();
      if (next == c) return;
      c = next;
      continue;
    }
    serialcom::PayloadReader r(f->Payload);
    Json line;
    if (f->Hdr.Cmd == com::kEvtOnlineData) {
      com::OnlineDataEvt e;
      if (e.Unpack(r)) continue;
      Json v = Json::object();
      v["uid"] = e.Uid.ToJson();
      v["time"] = zuv880::Rfc3339(e.time);
      v["channel"] = e.Channel;
      v["value"] = zuv880::Float32Json(e.Value);
      const zuv880::SensorChannel* ch = nullptr;
      if (e.Uid.Serial == model.Serial) {
        auto it = model.Channels.find(e.Channel);
        if (it != model.Channels.end()) ch = &it->second;
      } else {
        auto s = model.VamoSensors.find(e.Uid);
        if (s != model.VamoSensors.end()) {
          auto it = s->second.Channels.find(e.Channel);
          if (it != s->second.Channels.end()) ch = &it->second;
        }
      }
      if (ch && !ch->Name.empty()) v["name"] = ch->Name;
      if (ch && !ch->Unit.empty()) v["unit"] = ch->Unit;
      line = Line("measurement", v);
    } else if (f->Hdr.Cmd == com::kEvtOnlineSensor) {
      com::OnlineSensorEvt e;
      if (e.Unpack(r)) continue;
      line = Line("sensor", e.ToJson());
    } else {
      continue;
    }
    if (Error e = cmd.rep().WriteJSON(line)) {
      errs.TrySend(e.Wrap("could not write output: "));
      return;
    }
  }
}

Error cmdOnline(const Context& ctx, Cmd& cmd) {
  cmd.rep().StreamingJSON();
  auto opened = GetSerialPort(ctx, cmd);
  if (!opened) return Fail(opened.err);
  auto& link = *opened.value;
  // Declared before the clean-up, so that they outlive the reading task.
  zuv880::Zuv880 model;
  Chan<Error> errs(1);
  std::thread reader;
  // Runs last: the link closes first, which ends the reading task.
  struct Cleanup {
    serialcom::SerialPort& link;
    std::thread& reader;
    bool online = false;
    ~Cleanup() {
      if (online) {
        // A context of its own, so that this is sent after an interrupt too.
        com::OnlineReq off;
        off.Req = 2;
        serialcom::EmptyRsp rsp;
        link.SendRecv(Context::Background(), off, &rsp);
      }
      link.Close();
      if (reader.joinable()) reader.join();
    }
  } cleanup{link, reader};

  auto built = zuv880::com::CreateZuv880(ctx, link);
  if (!built) return Fail(built.err);
  model = std::move(built.value);
  reader = std::thread([&] { ReadOnline(ctx, cmd, model, link, errs); });

  com::OnlineReq on;
  on.Req = 1;
  serialcom::EmptyRsp rsp;
  auto x = link.SendRecv(ctx, on, &rsp);
  if (x.err) return Fail(x.err);
  if (x.status.IsError() && x.status.value != -16) return Fail(x.status.AsError().Wrap("error on logger: "));
  cleanup.online = true;
  while (true) {
    if (Error e = ctx.WaitDone(std::chrono::milliseconds(20))) return e;
    if (auto e = errs.TryRecv()) return e->WithExitCode(1);
  }
}

std::string ValueText(float v) { return zuv880::FormatFloat32(v); }

Error cmdValues(const Context& ctx, Cmd& cmd) {
  auto link = GetSerialPort(ctx, cmd);
  if (!link) return Fail(link.err);
  LinkCloser closer{link.value.get()};
  com::ValuesRsp rsp;
  auto x = link.value->SendRecv(ctx, com::ValuesReq{}, &rsp);
  if (Error e = CheckExchange(x)) return Fail(e);
  if (!x.unpacked) return Error::New("error on logger").WithExitCode(1);
  auto v = rsp.Values;
  std::stable_sort(v.begin(), v.end(), [](const com::ValuesEntry& a, const com::ValuesEntry& b) {
    if (a.Uid.Serial != b.Uid.Serial) return a.Uid.Serial < b.Uid.Serial;
    if (a.Uid.Hash != b.Uid.Hash) return a.Uid.Hash < b.Uid.Hash;
    return a.Channel < b.Channel;
  });
  if (cmd.flags().json) {
    Json a = Json::array();
    for (const auto& e : v) a.push_back(e.ToJson());
    return cmd.rep().WriteJSON(a);
  }
  std::string t;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i == 0 || v[i].Uid.Serial != v[i - 1].Uid.Serial) {
      t += v[i].Uid.Serial == 0 ? std::string("Internal Sensors:\n") : fmt::format("Vamo Sensor SN{}:\n", v[i].Uid.Serial);
    }
    t += fmt::format(" {}: {}\n", static_cast<std::uint8_t>(v[i].Channel + 1), ValueText(v[i].Value));
  }
  return cmd.Print(t);
}

}  // namespace

void RegisterOnlineCommands(Tree& t) {
  t.SetHandler(t.Add(&t.root(), "online", "Online mode"), cmdOnline);
  t.SetHandler(t.Add(&t.root(), "values", "Get values from the logger"), cmdValues);
}

}  // namespace tarnic::cli
