// firmware upgrade and firmware upgrade-core.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "tarnic/internal/app/cli/firmware.h"
#include "tarnic/pkg/fwupd/fwupd.h"
#include "tarnic/pkg/zuv880/com/com.h"
#include "tarnic/pkg/zuv880/com/fwupd.h"
#include "tarnic/pkg/zuv880/device.h"

namespace tarnic::cli {

namespace com = zuv880::com;

namespace {

using Link = std::unique_ptr<serialcom::SerialPort>;

Error Fail(const Error& e) { return e.exitCode() ? e : e.WithExitCode(1); }

// Whatever is not the application is labelled network core, so doFwupdWithUi checks the image type
// before it asks for a label.
const char* ImageLabel(std::int16_t image) { return image == com::kImageApplication ? "application" : "network core"; }

// Opens each ZUV880 the lister shows (only those of the USB serial number
// when it is known) and takes the one whose logger serial number is the
// one noted before the reset. Another logger on the bus is closed again
// and left alone.
Result<Link> ReconnectSameLogger(const Context& ctx, Cmd& cmd, const std::string& usbSerial,
                                 std::uint32_t loggerSerial, bool& skippedOther) {
  // Listed anew on each call, because the logger may come back under another port name.
  auto list = cmd.env().lister();
  if (!list) return list.err;
  bool any = false;
  for (const auto& p : list.value) {
    if (!IsZUV880(p)) continue;
    if (!usbSerial.empty() && p.SerialNumber != usbSerial) continue;
    any = true;
    // GetSerialPort takes its port from the flags, so each candidate is put there for the one call
    // and removed again; a failed candidate leaves no port behind.
    cmd.flags().port = p.Name;
    auto link = GetSerialPort(ctx, cmd);
    cmd.flags().port.clear();
    if (!link) continue;  // not ready yet: the next tick tries again
    auto info = com::GetLoggerInfo(ctx, *link.value);
    if (!info) {
      // A logger that opens but does not answer yet is closed, so that a later round can open it
      // again.
      link.value->Close();
      continue;
    }
    if (info.value.Serial != loggerSerial) {
      link.value->Close();
      skippedOther = true;
      continue;
    }
    // Kept on success: a following image transfer reads the USB serial number from the flags for
    // its own rediscovery.
    cmd.flags().port = p.Name;
    cmd.flags().serial = p.SerialNumber;
    return std::move(link.value);
  }
  // doFwupdWithUi compares this text and the next one literally to decide whether to go on
  // waiting, so a change here must be made there too.
  if (!any) return Error::New("no ZUV880 device found");
  return Error::New("logger not ready");
}

// Transfers one image, marks it ready, resets the logger and waits until the
// same logger is back on USB.
Result<Link> doFwupdWithUi(const Context& ctx, Cmd& cmd, Link link, const fwupd::Fwupd& pkg, std::int16_t image,
                           std::uint32_t loggerSerial) {
  // Checked before anything is sent, since the choice of label and bytes below knows only two
  // cases.
  if (image != com::kImageApplication && image != com::kImageNetwork)
    return Error::New(fmt::format("invalid image type: {}", image));
  const char* label = ImageLabel(image);
  const std::vector<std::uint8_t>& bytes = image == com::kImageApplication ? pkg.Application : pkg.Network;
  reporter::Reporter& rep = cmd.rep();

  auto bar = rep.NewProgressBarPercent(static_cast<std::int64_t>(bytes.size()),
                                       fmt::format("write {} firmware file", label));
  Error e = com::FwupdWriteFile(ctx, *link, image, bytes,
                                [&](std::size_t sent, std::size_t) { bar->SetCurrent(static_cast<std::int64_t>(sent)); });
  if (e) {
    bar->Abort(false);
    // The caller has moved its link in here and holds null, so its Closer cannot help: the failing
    // paths from here to the reset close the link themselves.
    link->Close();
    return e.Wrap(fmt::format("could not write {} firmware file: ", label));
  }
  bar->Complete();
  // Reached only after the whole image was written, so a broken transfer is never marked as ready.
  if (Error m = com::FwupdMarkReady(ctx, *link, image)) {
    link->Close();
    return m.Wrap(fmt::format("could not mark {} firmware as ready: ", label));
  }

  auto spin = rep.NewSpinner(fmt::format("reset device and wait until {} update completes", label), "", "- done");
  com::ResetReq reset;
  reset.Code.v = 2;  // warm reset
  serialcom::EmptyRsp rsp;
  const serialcom::Exchange x = link->SendRecv(ctx, reset, &rsp);
  // Tested by hand instead of with CheckExchange, because the transport error gets its own prefix.
  if (x.err || x.status.IsError()) {
    spin->Abort(false);
    link->Close();
    if (x.err) return x.err.Wrap("could not reset device: ");
    return com::LoggerError(x.status);
  }
  // The old link is given up before the search, so that the port can be opened afresh.
  link->Close();
  link.reset();

  // Discovery by USB serial number when it is known; the logger's own serial
  // number decides, so that a second logger on the bus never gets the next
  // image.
  const std::string usbSerial = cmd.flags().serial;
  cmd.flags().port.clear();
  // One deadline covers the whole wait, sleeps and exchanges together. With the defaults of 2000
  // ms and 120000 ms that is at most about 60 rounds.
  const Context dl = ctx.WithTimeout(cmd.env().rediscoverDeadline);
  bool warned = false;
  for (;;) {
    // Sleeping comes first, so that the logger is not looked for right after the reset request. It
    // is also where an expired deadline or a cancelled context ends the loop.
    if (Error w = dl.Sleep(cmd.env().rediscoverInterval)) {
      spin->Abort(false);
      return w;
    }
    bool other = false;
    auto found = ReconnectSameLogger(dl, cmd, usbSerial, loggerSerial, other);
    if (found) {
      spin->Complete();
      return std::move(found.value);
    }
    // The search may meet the other logger in every round; warned limits this to one message.
    if (other && !warned) {
      warned = true;
      rep.Warn(fmt::format("another ZUV880 found while waiting for the logger {}; it is left alone", loggerSerial));
    }
    const std::string& t = found.err.text();
    // Both texts mean that the logger may still come back. Any other error, such as a failed port
    // listing, ends the wait.
    if (t == "no ZUV880 device found" || t == "logger not ready") continue;
    // When the context has ended, its own error is returned rather than the one that followed from
    // it.
    if (dl.Err()) {
      spin->Abort(false);
      return dl.Err();
    }
    spin->Abort(false);
    return found.err;
  }
}

// The identity after a restart: up to three attempts a second apart.
Result<com::LoggerInfo> InfoAfterRestart(const Context& ctx, serialcom::SerialPort& link) {
  Result<com::LoggerInfo> info;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      // The pause stands before the second and third attempts only, so a first success costs no
      // time and the last failure is returned at once.
      if (Error e = ctx.Sleep(std::chrono::seconds(1))) return e;
    }
    info = com::GetLoggerInfo(ctx, link);
    if (info) return info;
  }
  // Holds the error of the third attempt.
  return info;
}

// When --port was given, discovery never filled in the USB serial number:
// look it up, so that rediscovery after the reset waits for this logger.
void NoteUsbSerial(Cmd& cmd) {
  // Nothing to look up when the serial number is known, or when no port was named and discovery
  // will choose one.
  if (!cmd.flags().serial.empty() || cmd.flags().port.empty()) return;
  auto list = cmd.env().lister();
  // A failed listing is not fatal: the serial number stays empty, and ReconnectSameLogger then
  // asks every ZUV880 for its logger serial number.
  if (!list) return;
  for (const auto& p : list.value)
    if (IsZUV880(p) && p.Name == cmd.flags().port) cmd.flags().serial = p.SerialNumber;
}

struct UpgradeArgs {
  std::string file;
};

// Updates the application first and the network core second, each only if needed. The order
// matters: the wanted core version is read from the logger, and after an application update it is
// the new application that reports it.
Error cmdFwupdWithArchive(const Context& ctx, Cmd& cmd, const UpgradeArgs& a) {
  // Loaded before a port is opened, so an unusable package ends the command without touching the
  // logger.
  auto pkg = fwupd::NewFwupdFromFile(a.file, cmd.env().fwupdKey);
  if (!pkg) return Fail(pkg.err.Wrap("error creating fwupd context from file: "));
  const fwupd::Fwupd& p = pkg.value;
  // Has to run while the port flag is still set, because doFwupdWithUi clears it before
  // rediscovery.
  NoteUsbSerial(cmd);
  auto opened = GetSerialPort(ctx, cmd);
  if (!opened) return Fail(opened.err);
  Link link = std::move(opened.value);
  // Whichever link the handler holds at the end is closed.
  struct Closer {
    // A reference to the variable, since link is replaced after each transfer. It is null after a
    // failed transfer, and then there is nothing to close.
    Link& l;
    ~Closer() {
      if (l) l->Close();
    }
  } closer{link};

  auto info = com::GetLoggerInfo(ctx, *link);
  if (!info) return Fail(info.err);
  // Noted before the first reset; it identifies the same logger after both restarts.
  const std::uint32_t serial = info.value.Serial;
  const std::string& want = p.Metadata.Application.Version;

  const bool appEqual = zuv880::EqualVersionString(info.value.SwVersion, want, true);
  // Both parts must match. With an equal application but a differing core the run goes on and
  // transfers only the core.
  if (appEqual && info.value.NetCore.Have == info.value.NetCore.Want)
    return Error::New("logger is already up to date, no update needed").WithExitCode(0);

  if (!appEqual) {
    auto next = doFwupdWithUi(ctx, cmd, std::move(link), p, com::kImageApplication, serial);
    if (!next) return Fail(next.err);
    link = std::move(next.value);
    // Replaces the identity read at the start, so the version check and the core comparison below
    // see the restarted logger.
    info = InfoAfterRestart(ctx, *link);
    if (!info) return Fail(info.err);
    if (!zuv880::EqualVersionString(info.value.SwVersion, want, false))
      return Fail(Error::New(
          fmt::format("application update failed, expected version {}, got {}", want, info.value.SwVersion)));
  }

  const auto net = info.value.NetCore;
  if (net.Want != net.Have) {
    // A package without a core image is refused only here, where the logger needs one.
    if (!p.Metadata.Network)
      return Fail(Error::New(fmt::format(
          "fwupd file contains no network core image, but the logger wants network core version {}", net.Want)));
    // The version must be exactly the wanted one: with Have 3 and Want 5, a package holding 4 is
    // refused although it is newer than 3.
    if (net.Want != p.Metadata.Network->Version)
      return Fail(Error::New(fmt::format("fwupd file contains unsupported network core version, expected version {}, got {}",
                                         net.Want, p.Metadata.Network->Version)));
    auto next = doFwupdWithUi(ctx, cmd, std::move(link), p, com::kImageNetwork, serial);
    if (!next) return Fail(next.err);
    link = std::move(next.value);
    info = InfoAfterRestart(ctx, *link);
    if (!info) return Fail(info.err);
    if (info.value.NetCore.Have != info.value.NetCore.Want)
      return Fail(Error::New(fmt::format("network core update failed, expected version {}, got {}",
                                         info.value.NetCore.Want, info.value.NetCore.Have)));
  }
  // Success is returned as an Error with exit code 0, and not through Fail, which would turn the 0
  // into 1.
  return Error::New("firmware update completed successfully").WithExitCode(0);
}

// app and net are flag forms of type; the handler folds all three into type before the struct is
// used.
struct CoreArgs {
  std::string file;
  std::string type;
  bool app = false, net = false;
};

// Writes an image no signature covers: only for development, so it runs
// only under --internal, and says so.
Error cmdFwupdWithFile(const Context& ctx, Cmd& cmd, const CoreArgs& a) {
  // Stands first, so that without the flag neither the file nor the logger is opened.
  if (!cmd.flags().internal)
    return Error::New("firmware upgrade-core writes an unsigned image and needs --internal").WithExitCode(1);
  // The handler has already reduced type to "app" or "net"; anything but "net" would be taken as
  // the application.
  const std::int16_t image = a.type == "net" ? com::kImageNetwork : com::kImageApplication;
  std::ifstream in(a.file, std::ios::binary);
  if (!in) return Fail(Error::New(fmt::format("could not open firmware file: open {}: {}", a.file, std::strerror(errno))));
  // The extra parentheses around the first iterator keep this from being read as a function
  // declaration.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return Fail(Error::New("could not read firmware file: read error"));
  cmd.rep().Warn("the image is not signature-checked; write only images you built yourself");
  auto link = GetSerialPort(ctx, cmd);
  if (!link) return Fail(link.err);
  LinkCloser closer{link.value.get()};
  auto bar = cmd.rep().NewProgressBarPercent(static_cast<std::int64_t>(bytes.size()), "write firmware file");
  Error e = com::FwupdWriteFile(ctx, *link.value, image, bytes,
                                [&](std::size_t sent, std::size_t) { bar->SetCurrent(static_cast<std::int64_t>(sent)); });
  if (e) {
    bar->Abort(false);
    return Fail(e.Wrap("could not write firmware file: "));
  }
  bar->Complete();
  // The image is only marked here; unlike doFwupdWithUi, this command sends no reset and does not
  // wait for the logger.
  if (Error m = com::FwupdMarkReady(ctx, *link.value, image)) return Fail(m.Wrap("could not mark firmware as ready: "));
  cmd.rep().Info("mark update ready");
  return {};
}

}  // namespace

void RegisterFirmwareCommands(Tree& t) {
  CLI::App* g = t.Add(&t.root(), "firmware", "Firmware operations");
  g->footer("Perform firmware related operations.");

  // Shared with the handler, because CLI11 writes into the fields after this function has
  // returned.
  auto core = std::make_shared<CoreArgs>();
  CLI::App* uc = t.Add(g, "upgrade-core", "Firmware upgrade", {}, true);
  uc->footer("Perform a firmware upgrade using the specified file.");
  uc->add_option("file", core->file, "Firmware file to update.")->required();
  auto* ty = uc->add_option("-t,--type", core->type, "Image type: application (app) or network (net)");
  auto* ap = uc->add_flag("--app", core->app, "Image type: application");
  auto* nt = uc->add_flag("--net", core->net, "Image type: network");
  // The three options exclude each other in pairs, so at most one reaches the handler. With none
  // of them type stays empty and the handler refuses the run.
  ty->excludes(ap)->excludes(nt);
  ap->excludes(nt);
  t.SetHandler(uc, [core](const Context& ctx, Cmd& cmd) {
    // The type as app or net, whichever way it was given.
    if (core->app) core->type = "app";
    else if (core->net) core->type = "net";
    else if (core->type == "application" || core->type == "app") core->type = "app";
    else if (core->type == "network" || core->type == "net") core->type = "net";
    else return Error::New("unsupported value for image type. Use only 'app' or 'net' with --type").WithExitCode(1);
    return cmdFwupdWithFile(ctx, cmd, *core);
  });

  auto up = std::make_shared<UpgradeArgs>();
  CLI::App* u = t.Add(g, "upgrade", "Firmware upgrade");
  u->footer("Perform a firmware upgrade.");
  u->add_option("file", up->file, "Firmware package")->type_name("*.fwupd-file")->required();
  t.SetHandler(u, [up](const Context& ctx, Cmd& cmd) { return cmdFwupdWithArchive(ctx, cmd, *up); });
}

}  // namespace tarnic::cli
