/*
 * Builds the command tree on CLI11 and runs the leaf the user picked. CliCommand creates the Tree,
 * whose constructor binds the root options to one shared set of flags, and passes it to the
 * register functions, which hang their commands on it. After parsing, RunAction looks up the
 * leaf's handler, copies the flags into a reporter and folds handler, cancellation and output
 * errors into one result.
 */
#include <fmt/format.h>

#include "tarnic/internal/app/cli/app.h"
#include "tarnic/internal/app/cli/firmware.h"
#include "tarnic/internal/app/cli/records.h"
#include "tarnic/internal/app/cli/settings.h"
#include "tarnic/internal/reporter/jsonout.h"

namespace tarnic::cli {

RootFlags& Cmd::flags() { return tree_.flags(); }
Env& Cmd::env() { return tree_.env(); }

Tree::Tree(Env env, bool hideInternal)
    : root_(std::make_unique<CLI::App>("ZUV880 Command Line Interface", kProgramName)),
      env_(std::move(env)),
      hideInternal_(hideInternal) {
  // Each option writes straight into a field of flags_, so the Tree has to stay at its address
  // while the parser is in use.
  CLI::App& r = *root_;
  r.set_help_flag("-h,--help", "help for Tarnic");
  // No subcommand is accepted too, so that a bare --version parses.
  r.require_subcommand(0, 1);
  r.add_flag("-v,--verbose", flags_.verbose,
             "Enable diagnostic logs: once for errors and warnings, twice for info, three times for debug");
  r.add_option("-p,--port", flags_.port, "Serial port to use");
  r.add_option("--serial,--sn", flags_.serial, "Logger to use, by serial number");
  r.add_flag("--pretty", flags_.pretty, "Prettify output");
  r.add_flag("--no-color", flags_.noColor, "Disable color");
  r.add_flag("--force-color", flags_.forceColor, "Force color");
  r.add_flag("--json", flags_.json, "Output as JSON (if applicable)");
  r.add_flag("--no-progress-bar", flags_.noProgressBar, "Disable progress-bar");
  r.add_flag("--machine-readable", flags_.machineReadable, "Output machine-readable data (if applicable)");
  // Added by the entry in the same way: accepted here, read from the
  // pre-scan.
  r.add_flag("--internal", flags_.internal, "Enable internal commands (for development)")->group("");
  r.add_option("--stdout-pipe,--stdout", flags_.stdoutPipe, "Write stdout to the given named pipe");
  r.add_flag("--version", flags_.version, "Print the version and exit");
}

CLI::App* Tree::Add(CLI::App* parent, const std::string& name, const std::string& usage,
                    const std::vector<std::string>& aliases, bool internal) {
  CLI::App* a = parent->add_subcommand(name, usage);
  for (const auto& al : aliases) a->alias(al);
  // Root options are also accepted after the subcommand, so "list --json" works like "--json
  // list".
  a->fallthrough();
  a->set_help_flag("-h,--help", "help for " + name);
  // An empty group name hides the command from the help; it can still be called.
  if (internal && hideInternal_) a->group("");
  return a;
}

// Climbs to the root, which has no parent and is left out: "edit" below "settings" gives "settings
// edit".
std::string Tree::PathOf(CLI::App* app) {
  std::vector<std::string> names;
  for (CLI::App* a = app; a && a->get_parent(); a = a->get_parent()) names.insert(names.begin(), a->get_name());
  std::string s;
  for (const auto& n : names) s += (s.empty() ? "" : " ") + n;
  return s;
}

std::unique_ptr<Tree> CliCommand(Env env, bool hideInternal) {
  auto t = std::make_unique<Tree>(std::move(env), hideInternal);
  // In help order.
  RegisterListCommand(*t);
  RegisterDeviceCommands(*t);
  RegisterFlashCommands(*t);
  RegisterSensorCommands(*t);
  RegisterRecordCommands(*t);
  RegisterSettingsCommands(*t);
  RegisterProtectionCommands(*t);
  RegisterOnlineCommands(*t);
  RegisterResetCommand(*t);
  RegisterFirmwareCommands(*t);
  RegisterCompletionCommand(*t);
  return t;
}

// A transport error comes before the device status and is passed on without the prefix.
Error CheckExchange(const serialcom::Exchange& x) {
  if (x.err) return x.err;
  if (x.status.IsError()) return x.status.AsError().Wrap("error on logger: ");
  return {};
}

Error RunAction(const Context& ctx, Tree& t, CLI::App* leaf) {
  const Handler* h = t.HandlerOf(leaf);
  RootFlags& f = t.flags();
  reporter::Flags rf;
  rf.machineReadable = f.machineReadable;
  rf.json = f.json;
  rf.pretty = f.pretty;
  rf.noColor = f.noColor;
  rf.forceColor = f.forceColor;
  rf.noProgressBar = f.noProgressBar;
  reporter::Reporter rep(rf, t.env().out, t.env().err);
  Cmd cmd(t, leaf, Tree::PathOf(leaf));
  cmd.SetReporter(&rep);
  rep.Start(cmd.path());
  // With a broken output the handler is not run at all.
  Error result = rep.OutputError();
  if (!result) result = (*h)(ctx, cmd);
  // An error with exit code 0 is a message: its text is shown and the run counts as successful.
  if (result && result.exitCode() && *result.exitCode() == 0) {
    rep.Info(result.text());
    result = Error{};
  }
  // A handler that ends quietly after an interrupt still yields the context's error.
  if (!result && ctx.Err()) result = ctx.Err();
  Error fin = rep.Finish(result);
  if (rep.machineReadable()) {
    if (Error se = rep.StreamError()) return se.AsStreamFailure();
    if (fin) return fin.AsReported();
  }
  return fin;
}

}  // namespace tarnic::cli
