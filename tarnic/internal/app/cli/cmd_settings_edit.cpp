// settings edit: hands the editor server the six operations on the logger.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "tarnic/internal/app/cli/settings.h"
#include "tarnic/internal/app/cli/settings_edit.h"
#include "tarnic/internal/configeditor/server.h"
#include "tarnic/pkg/zuv880/com/com.h"

extern char** environ;

namespace tarnic::cli {

namespace com = zuv880::com;

// Runs xdg-open without a shell, so the URL goes over as one argument whatever characters it
// holds. Success means xdg-open ended with status 0 or was still running after the wait of about 5
// seconds (100 rounds of 50 ms).
Error OpenBrowser(const std::string& url) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The child gets /dev/null for all three standard streams, so its output can't mix with this
  // command's own, such as the JSON form, and it can't read the terminal.
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  std::string prog = "xdg-open", arg = url;
  char* argv[] = {prog.data(), arg.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, prog.c_str(), &fa, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&fa);
  // posix_spawnp returns the error number itself and need not set errno, so the text is made from
  // rc.
  if (rc != 0) return Error::New(fmt::format("exec: \"xdg-open\": {}", std::strerror(rc)));
  // xdg-open hands the URL on and ends; one that stays (a terminal browser)
  // is reaped in the background.
  for (int i = 0; i < 100; ++i) {
    int st = 0;
    const pid_t w = waitpid(pid, &st, WNOHANG);
    if (w == pid) {
      if (WIFEXITED(st) && WEXITSTATUS(st) == 0) return {};
      // Death by signal is shown the way a shell does it, as 128 plus the signal number: SIGTERM
      // (15) gives 143.
      return Error::New(fmt::format("xdg-open: exit status {}", WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st)));
    }
    if (w < 0) return Error::New(fmt::format("xdg-open: {}", std::strerror(errno)));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The pid is captured by value because this frame is gone before the detached thread ends.
  // Without the waitpid the child would stay a zombie once it exits.
  std::thread([pid] {
    int st = 0;
    waitpid(pid, &st, 0);
  }).detach();
  return {};
}

namespace {

// Gives an error exit code 1 unless it already carries a non-zero one, which is kept.
Error Fail(const Error& e) { return e.exitCode() ? e : e.WithExitCode(1); }

// The option pointers are kept next to the values because only their count() tells a default from
// the same value typed by the user.
struct EditArgs {
  std::uint16_t port = 18777;
  bool openBrowser = true;
  CLI::Option* portOpt = nullptr;
  CLI::Option* openOpt = nullptr;
};

// Folds the two ways an exchange can fail into one Error. The link error goes first; the status
// sent back is looked at only when the exchange itself worked.
Error DeviceError(const serialcom::Exchange& x) {
  if (x.err) return x.err;
  if (x.status.IsError()) return x.status.AsError();
  return {};
}

// Loads the key before opening the port, so a missing key fails without touching the logger. The
// callbacks below capture locals of this function by reference and must not run after it returns.
Error cmdSettingsEdit(const Context& ctx, Cmd& cmd, const EditArgs& a) {
  const bool json = cmd.flags().json;
  // An explicit --open-browser value wins. Without one, the browser opens in normal runs and stays
  // shut with JSON output.
  const bool wantBrowser = a.openOpt && a.openOpt->count() > 0 ? a.openBrowser : !json;
  auto key = LoadSigningKey();
  if (!key) return Fail(key.err);
  auto opened = GetSerialPort(ctx, cmd);
  if (!opened) return Fail(opened.err);
  serialcom::SerialPort& link = *opened.value;
  // Declared after opened, so it is destroyed first, while the port it points to still exists.
  LinkCloser closer{&link};
  auto model = com::CreateZuv880(ctx, link);
  if (!model) return Fail(model.err);
  const std::uint32_t serial = model.value.Serial;

  // The settings as last read or written; changes are written against it.
  std::optional<config::V1Collection> remembered;
  // The logger created above answers the first Logger call without another exchange; later calls
  // query the link again.
  bool firstLogger = true;
  configeditor::Option opt;
  opt.LoadConfig = [&](const Context& c) -> Result<config::V1Collection> {
    ReadSettingsResult r = readSettings(c, link);
    if (r.err) return r.err;
    remembered = r.collection;
    return r.collection;
  };
  opt.WriteConfig = [&](const Context& c, const config::V1Collection& doc) -> Result<std::vector<std::string>> {
    // With nothing read yet there is nothing to compare with: read first, so
    // only real changes go out.
    if (!remembered) {
      auto r = opt.LoadConfig(c);
      if (!r) return r.err;
    }
    // The order matters: remembered is the old side and doc the wanted one. An empty diff returns
    // before anything is sent, the apply request included.
    auto diff = config::Diff(&*remembered, &doc);
    if (!diff || diff->IsZero()) return std::vector<std::string>{};
    // The value returned names the blocks that were refused. A refusal is not an error here: the
    // apply request still goes out for the rest, and the names go back to the caller.
    auto refused = writeSettings(c, link, *diff, serial, key.value);
    if (!refused) return refused.err;
    serialcom::EmptyRsp rsp;
    // If the apply fails, remembered keeps its old content, so the next save finds the same
    // differences and sends them again.
    if (Error e = DeviceError(link.SendRecv(c, com::SettingsApplyReq{}, &rsp))) return e;
    // What was written is now what the logger holds: a later change back to
    // the old value differs again and is written.
    for (const auto& b : diff->Blocks()) {
      if (!b) continue;
      bool wasRefused = false;
      for (const auto& n : refused.value) wasRefused = wasRefused || n == b->BlockName();
      // Refused blocks stay at their old value in remembered, so saving the same document again
      // tries them once more. The clone gives remembered a block of its own, apart from the diff.
      if (!wasRefused) remembered->Set(std::shared_ptr<config::Block>(b->Clone()));
    }
    return refused.value;
  };
  opt.Unlock = [&](const Context& c, std::int8_t role, const std::string& pw) -> Error {
    com::UnlockReq req;
    req.role.v = role;
    // The hash takes in the serial number as well as the password. With an empty password, Key is
    // left as the request sets it up.
    if (!pw.empty()) req.Key = zuv880::HashPassword(serial, pw);
    serialcom::EmptyRsp rsp;
    return DeviceError(link.SendRecv(c, req, &rsp));
  };
  opt.Lock = [&](const Context& c, std::int8_t role, const std::string& pw) -> Error {
    com::LockReq req;
    req.role.v = role;
    if (!pw.empty()) req.Key = zuv880::HashPassword(serial, pw);
    serialcom::EmptyRsp rsp;
    return DeviceError(link.SendRecv(c, req, &rsp));
  };
  opt.LockStatus = [&](const Context& c) -> Result<std::pair<std::int8_t, bool>> {
    com::LockStatusRsp rsp;
    const serialcom::Exchange x = link.SendRecv(c, com::LockStatusReq{}, &rsp);
    if (Error e = DeviceError(x)) return e;
    return std::make_pair(rsp.role.v, rsp.Locked);
  };
  opt.Logger = [&](const Context& c) -> Result<zuv880::Zuv880> {
    if (firstLogger) {
      firstLogger = false;
      return model.value;
    }
    return com::CreateZuv880(c, link);
  };

  reporter::Reporter& rep = cmd.rep();
  // Anyone may hold the default port; a port the user named is theirs to
  // choose, so that one failing is an error.
  const bool portNamed = a.portOpt && a.portOpt->count() > 0;
  // The third argument permits another port and is true only when --http-port was not given.
  // Naming 18777 explicitly therefore rules the fallback out, although it equals the default.
  Error err = configeditor::Start(ctx, a.port, !portNamed, opt, [&](const std::string& url, int port) {
    // Port 0 asks for whichever port is free, so a different number is expected then and gets no
    // notice.
    if (port != a.port && a.port != 0)
      rep.Info(fmt::format("HTTP port {} is in use; serving on port {} instead", a.port, port));
    bool opened = false;
    if (wantBrowser) {
      if (Error e = OpenBrowser(url)) rep.Info(fmt::format("could not open browser automatically: {}", e.text()));
      else opened = true;
    }
    // The URL is printed whenever no browser was opened, be it by choice or after a failure, so
    // the user can still reach the editor.
    if (!opened) {
      if (json) rep.WriteJSON(reporter::Json{{"url", url}});
      else rep.Info(fmt::format("The web interface is available at this URL: {}", url));
    }
    if (!json) rep.Info("Press Ctrl+C to exit.");
  });
  if (err) return Fail(err);
  return {};
}

}  // namespace

void RegisterSettingsEditCommand(Tree& t, CLI::App* g) {
  // The parser writes into these fields through references, long after this function has returned.
  // The handler's copy of the shared pointer keeps them alive until then.
  auto args = std::make_shared<EditArgs>();
  CLI::App* ed = t.Add(g, "edit", "[preview] Start the embedded web UI for editing settings");
  args->portOpt = ed->add_option("--http-port", args->port, "HTTP listen port")->default_str("18777");
  args->openOpt = ed->add_flag("--open-browser", args->openBrowser, "Open the editor URL in the default browser");
  t.SetHandler(ed, [args](const Context& ctx, Cmd& cmd) { return cmdSettingsEdit(ctx, cmd, *args); });
}

}  // namespace tarnic::cli
