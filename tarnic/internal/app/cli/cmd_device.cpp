// info, reset, time set and time get.
#include <charconv>

#include <fmt/format.h>

#include "tarnic/internal/app/cli/app.h"
#include "tarnic/pkg/zuv880/com/com.h"

namespace tarnic::cli {

namespace com = zuv880::com;
using zuv880::Time;

namespace {

// Keeps an exit code other than 0 and turns 0 into 1.
Error Fail(const Error& e) { return e.exitCode() ? e : e.WithExitCode(1); }

Error cmdInfo(const Context& ctx, Cmd& cmd) {
  auto link = GetSerialPort(ctx, cmd);
  if (!link) return Fail(link.err);
  // Declared after link, so it is destroyed first and closes a link that still exists, whichever
  // return below is taken.
  LinkCloser closer{link.value.get()};
  com::InfoRsp rsp;
  // Covers the transport error and the negative status alike, so rsp is read only after a good
  // reply.
  if (Error e = CheckExchange(link.value->SendRecv(ctx, com::InfoReq{}, &rsp))) return Fail(e);
  if (cmd.flags().json) return cmd.rep().WriteJSON(rsp.ToJson());
  std::string t;
  t += fmt::format("Serial: {}\n", rsp.Serial);
  t += fmt::format("Name: {}\n", rsp.Name);
  t += fmt::format("Interface Version: {}\n", rsp.InterfaceVersion);
  t += fmt::format("Software Number: {}\n", rsp.SWNumber);
  t += fmt::format("Hardware Number: {}\n", rsp.HWNumber);
  t += fmt::format("Software Version: {}.{}.{} ({})\n", rsp.SwVersionMajor, rsp.SwVersionMinor, rsp.SwVersionPatch,
                   rsp.SwVersion);
  t += fmt::format("Settings Version: {}\n", rsp.SettingsVersion);
  // Whole kB, rounded down: 1536 bytes print as 1kB.
  t += fmt::format("Internal Storage Size: {}kB\n", rsp.InternalStorageSize / 1024);
  // A Have of 0 prints no line at all; the wanted version appears only when it differs.
  if (rsp.NetCore.Have != 0) {
    if (rsp.NetCore.Have == rsp.NetCore.Want) t += fmt::format("Net Core Version: {}\n", rsp.NetCore.Have);
    else t += fmt::format("Net Core Version: {} (want {})\n", rsp.NetCore.Have, rsp.NetCore.Want);
  }
  if (!rsp.ConfigTime.IsZero()) {
    Time c = rsp.ConfigTime;
    // Rounds to the nearest second: 12.5 s becomes 13 s and 12.4 s becomes 12 s, so the text shows
    // no fraction.
    if (c.nsec >= 500000000) ++c.sec;
    c.nsec = 0;
    t += fmt::format("Config Time: {}\n", zuv880::TextTime(c));
  }
  t += fmt::format("Free Space: {}kB\n", rsp.FreeSpace / 1024);
  return cmd.Print(t);
}

struct ResetArgs {
  // Kept as typed, so that a refusal names the code as the user wrote it
  // (an unsigned parse would turn -1 into 18446744073709551615).
  std::string code = "1";
  bool listCodes = false;
};

Error cmdReset(const Context& ctx, Cmd& cmd, const ResetArgs& a) {
  // The list needs no logger, so it is printed before a port is opened; a code given along with
  // the flag is ignored.
  if (a.listCodes) {
    std::string t = "Reset codes:\n";
    // The upper bound 3 has to match the range check on the code below.
    for (std::uint8_t c = 1; c <= 3; ++c) t += fmt::format(" {} - {}\n", c, com::ResetCode{c}.String());
    return cmd.Print(t);
  }
  auto link = GetSerialPort(ctx, cmd);
  if (!link) return Fail(link.err);
  LinkCloser closer{link.value.get()};
  // Only the documented codes go to the logger; any other number is refused
  // as given, never cut to its low byte (257 would become a cold reset).
  int code = 0;
  const char* end = a.code.data() + a.code.size();
  const auto [p, ec] = std::from_chars(a.code.data(), end, code);
  // from_chars stops at the first character that is no digit, so "2x" fails on p != end. An empty
  // text or "+1" fails on ec, as does a number too large for int. "-1" parses and is caught by the
  // range.
  if (ec != std::errc() || p != end || code < 1 || code > 3)
    return Error::New(fmt::format("invalid reset code: {}", a.code)).WithExitCode(1);
  com::ResetReq req;
  req.Code.v = static_cast<std::uint8_t>(code);
  serialcom::EmptyRsp rsp;
  if (Error e = CheckExchange(link.value->SendRecv(ctx, req, &rsp))) return Fail(e);
  return {};
}

Error cmdSetTime(const Context& ctx, Cmd& cmd) {
  auto link = GetSerialPort(ctx, cmd);
  if (!link) return Fail(link.err);
  LinkCloser closer{link.value.get()};
  com::SetTimeReq req;
  // Taken once the link is open, so the time spent on finding and opening the port does not make
  // the sent time late.
  req.time = Time::Now();
  serialcom::EmptyRsp rsp;
  if (Error e = CheckExchange(link.value->SendRecv(ctx, req, &rsp))) return Fail(e);
  return {};
}

Error cmdGetTime(const Context& ctx, Cmd& cmd) {
  auto link = GetSerialPort(ctx, cmd);
  if (!link) return Fail(link.err);
  LinkCloser closer{link.value.get()};
  // Taken before the request goes out, so the duration of the exchange is part of the difference.
  const Time now = Time::Now();
  com::GetTimeRsp rsp;
  if (Error e = CheckExchange(link.value->SendRecv(ctx, com::GetTimeReq{}, &rsp))) return Fail(e);
  std::int64_t diff = Sub(now, rsp.time);
  // The difference is in nanoseconds and loses its fraction of a second: 1.9 s becomes 1 s and
  // -0.9 s becomes 0. The JSON output carries the result as a nanosecond count.
  diff = diff / 1000000000LL * 1000000000LL;  // towards zero
  if (cmd.flags().json) {
    reporter::Json j = reporter::Json::object();
    j["time"] = zuv880::Rfc3339(rsp.time);
    j["diff"] = diff;
    return cmd.rep().WriteJSON(j);
  }
  return cmd.Print(fmt::format("Time on logger: {} (diff {})\n", zuv880::TextTime(rsp.time), zuv880::DurationText(diff)));
}

}  // namespace

void RegisterDeviceCommands(Tree& t) {
  CLI::App* info = t.Add(&t.root(), "info", "Get information like version etc. from the logger");
  t.SetHandler(info, cmdInfo);

  // The group itself gets no handler; only its leaves set and get do.
  CLI::App* time = t.Add(&t.root(), "time", "Get or set time on the logger");
  t.SetHandler(t.Add(time, "set", "Set time on the logger to the current time"), cmdSetTime);
  t.SetHandler(t.Add(time, "get", "Get time from the logger"), cmdGetTime);
}

// reset stands after online and values in help, so it registers apart.
void RegisterResetCommand(Tree& t) {
  CLI::App* reset = t.Add(&t.root(), "reset", "Reset device");
  reset->footer(
      "Reset device. By default, a cold reset will be performed. Use the --list-codes flag to list all available "
      "reset codes.");
  // CLI11 keeps references to these fields and fills them when it parses, long after this function
  // has returned. The handler's copy of the pointer keeps them alive.
  auto args = std::make_shared<ResetArgs>();
  // Not required: without an argument the code stays at its default "1".
  reset->add_option("code", args->code, "Reset code")->type_name("[code]");
  reset->add_flag("--list-codes", args->listCodes, "List reset codes");
  t.SetHandler(reset, [args](const Context& ctx, Cmd& cmd) { return cmdReset(ctx, cmd, *args); });
}

}  // namespace tarnic::cli
