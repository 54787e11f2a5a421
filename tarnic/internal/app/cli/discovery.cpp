// Finding the ZUV880 among the USB serial ports, opening its link, and the
// list command.
#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "tarnic/internal/app/cli/app.h"

namespace tarnic::cli {

namespace {

std::string Lower(std::string s) {
  // tolower is undefined for negative values, which a plain char can hold, hence the cast to
  // unsigned char first.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Forwards the link's diagnostics to the reporter by verbosity.
class SerialLogger : public serialcom::Logger {
 public:
  SerialLogger(reporter::Reporter* rep, int verbosity) : rep_(rep), v_(verbosity) {}
  // Errors and warnings need verbosity 1, info 2 and debug 3. Any other level is dropped, and at
  // verbosity 0 nothing gets through.
  void Log(const std::string& level, const std::string& text) override {
    int need;
    if (level == "error" || level == "warn") need = 1;
    else if (level == "info") need = 2;
    else if (level == "debug") need = 3;
    else return;
    if (v_ < need || !rep_) return;
    rep_->Log(level, "serial", text);
  }

 private:
  // Not owned: the reporter must outlive the link that holds this logger.
  reporter::Reporter* rep_;
  int v_;
};

}  // namespace

// The ids are compared as lower-case text, so "37E3" and "37e3" both match.
bool IsZUV880(const serial::PortDetails& p) {
  return p.IsUSB && Lower(p.VID) == "37e3" && Lower(p.PID) == "0015";
}

// Accepts the ways a user may write a serial number: " SN#0042 " is trimmed, lower-cased, then
// loses "sn" and "#", leaving "0042". The prefixes go in that order, once each. Blank input gives
// an empty string, which the search treats as no serial given.
std::string NormaliseSerial(std::string s) {
  if (s.empty()) return s;
  const auto b = s.find_first_not_of(" \t\r\n\v\f");
  const auto e = s.find_last_not_of(" \t\r\n\v\f");
  s = b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
  s = Lower(s);
  if (s.rfind("sn", 0) == 0) s.erase(0, 2);
  if (s.rfind("#", 0) == 0) s.erase(0, 1);
  return s;
}

Result<Port> FirstZUV880Port(const Context&, Cmd& cmd, std::string serialNo, const std::string& port) {
  auto list = cmd.env().lister();
  if (!list) return list.err;
  std::vector<serial::PortDetails> kept;
  for (const auto& p : list.value)
    if (IsZUV880(p)) kept.push_back(p);
  if (kept.size() > 1 && serialNo.empty()) {
    cmd.rep().Warn("Multiple ZUV880 devices found; using the first one. Use --serial or --port to select a specific device.");
  }
  for (const auto& p : kept) {
    // An empty serial or port places no condition; when both are given, both must match. The first
    // match in the lister's order wins.
    const bool match = (serialNo.empty() && port.empty()) || (serialNo == p.SerialNumber && port.empty()) ||
                       (port == p.Name && serialNo.empty()) || (port == p.Name && serialNo == p.SerialNumber);
    if (match) return Port{p.Name, p.SerialNumber};
  }
  return Error::New("no ZUV880 device found");
}

// Writes the port and serial found back into the shared root flags, so code that runs later works
// with the device chosen here.
Error FindZUV880Port(const Context& ctx, Cmd& cmd) {
  RootFlags& f = cmd.flags();
  auto p = FirstZUV880Port(ctx, cmd, NormaliseSerial(f.serial), f.port);
  if (!p) return p.err;
  f.port = p.value.Name;
  f.serial = p.value.SerialNumber;
  return {};
}

Result<std::unique_ptr<serialcom::SerialPort>> GetSerialPort(const Context& ctx, Cmd& cmd) {
  // A port the user named is opened as it stands, without a search of the USB ports.
  if (cmd.flags().port.empty()) {
    if (Error e = FindZUV880Port(ctx, cmd)) return e;
  }
  const std::string name = cmd.flags().port;
  auto logger = std::make_shared<SerialLogger>(&cmd.rep(), cmd.flags().verbose);
  auto link = serialcom::SerialPort::Open(
      name, cmd.env().opener, {serialcom::SerialPort::WithWaitForDSRReady(), serialcom::SerialPort::WithLogger(logger)});
  if (!link) return link.err.Wrap(fmt::format("open serial port: '{}' - ", name));
  // Old input is dropped before the reader starts; the other way round, the reader could pick up
  // stale bytes or lose fresh ones.
  link.value->ResetInputBuffer();
  link.value->StartReader(ctx);
  // The move must be spelled out, because a unique_ptr that is a member of a local is not moved by
  // a plain return.
  return std::move(link.value);
}

namespace {

Error cmdList(const Context&, Cmd& cmd) {
  auto list = cmd.env().lister();
  if (!list) return list.err.WithExitCode(1);
  std::vector<serial::PortDetails> kept;
  for (const auto& p : list.value)
    if (IsZUV880(p)) kept.push_back(p);
  if (cmd.flags().json) {
    // Made an array explicitly, so that with no device found the output is [] and not null. The
    // text form prints nothing in that case.
    reporter::Json a = reporter::Json::array();
    for (const auto& p : kept) {
      reporter::Json o = reporter::Json::object();
      o["port"] = p.Name;
      o["vid"] = p.VID;
      o["pid"] = p.PID;
      o["serial"] = p.SerialNumber;
      o["product"] = p.Product;
      a.push_back(o);
    }
    return cmd.rep().WriteJSON(a);
  }
  std::string text;
  for (const auto& p : kept) text += fmt::format("- {}: {} - SN{}\n", p.Name, p.Product, p.SerialNumber);
  if (text.empty()) return {};
  return cmd.Print(text);
}

}  // namespace

void RegisterListCommand(Tree& t) {
  CLI::App* list = t.Add(&t.root(), "list", "List all connected loggers", {"ls"});
  t.SetHandler(list, cmdList);
}

}  // namespace tarnic::cli
