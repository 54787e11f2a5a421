// Tarnic's command tree and the things every handler shares: the root flags,
// the run's reporter, the device link and the command's output.
#pragma once
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "tarnic/internal/reporter/reporter.h"
#include "tarnic/pkg/ctxmutex/context.h"
#include "tarnic/pkg/serialcom/link.h"
#include "tarnic/pkg/serialcom/serial/serial.h"

namespace tarnic::cli {

constexpr const char* kProgramName = "Tarnic";

// What the program needs of its surroundings; tests replace the parts.
struct Env {
  reporter::Output* out = nullptr;  // standard output
  reporter::Output* err = nullptr;  // standard error
  serial::PortLister lister = serial::GetDetailedPortsList;
  serialcom::Opener opener = serial::Open;
  // Firmware upgrade: the package verification key (PEM; empty for the
  // built-in one) and how the logger is looked for after its reset.
  std::string fwupdKey;
  std::chrono::milliseconds rediscoverInterval{2000};
  std::chrono::milliseconds rediscoverDeadline{120000};
};

struct RootFlags {
  int verbose = 0;
  std::string port;
  std::string serial;
  bool pretty = false;
  bool noColor = false;
  bool forceColor = false;
  bool json = false;
  bool noProgressBar = false;
  bool machineReadable = false;
  bool internal = false;
  std::string stdoutPipe;
  bool version = false;
};

class Tree;

// One running command, as its handler sees it.
class Cmd {
 public:
  Cmd(Tree& tree, CLI::App* app, std::string path) : tree_(tree), app_(app), path_(std::move(path)) {}
  RootFlags& flags();
  Env& env();
  reporter::Reporter& rep() { return *rep_; }
  // The command's output writer: the reporter while the handler runs.
  Error Print(const std::string& text) { return rep_->Write(text); }
  const std::string& path() const { return path_; }
  CLI::App* app() const { return app_; }
  void SetReporter(reporter::Reporter* r) { rep_ = r; }
  Tree& tree() { return tree_; }

 private:
  Tree& tree_;
  CLI::App* app_;
  std::string path_;
  reporter::Reporter* rep_ = nullptr;
};

using Handler = std::function<Error(const Context& ctx, Cmd& cmd)>;

// The command tree: CLI11 apps plus the handler of each leaf.
class Tree {
 public:
  Tree(Env env, bool hideInternal);
  CLI::App& root() { return *root_; }
  RootFlags& flags() { return flags_; }
  Env& env() { return env_; }
  bool hideInternal() const { return hideInternal_; }

  // A sub-command of parent with Tarnic's settings (root flags inherited).
  CLI::App* Add(CLI::App* parent, const std::string& name, const std::string& usage,
                const std::vector<std::string>& aliases = {}, bool internal = false);
  void SetHandler(CLI::App* app, Handler h) { handlers_[app] = std::move(h); }
  const Handler* HandlerOf(CLI::App* app) const {
    auto it = handlers_.find(app);
    return it == handlers_.end() ? nullptr : &it->second;
  }
  // Names from the first level down, joined by blanks.
  static std::string PathOf(CLI::App* app);

 private:
  std::unique_ptr<CLI::App> root_;
  RootFlags flags_;
  Env env_;
  bool hideInternal_;
  std::map<CLI::App*, Handler> handlers_;
};

// Builds the whole tree. Each command group registers itself in its own
// unit; a new group adds its Register function to the list in tree.cpp.
std::unique_ptr<Tree> CliCommand(Env env, bool hideInternal);

void RegisterListCommand(Tree& t);
void RegisterDeviceCommands(Tree& t);  // info, time, reset
void RegisterSensorCommands(Tree& t);  // sensor, vamo
void RegisterOnlineCommands(Tree& t);  // online, values
void RegisterResetCommand(Tree& t);

// The action wrapper: one reporter per run, start and end events.
Error RunAction(const Context& ctx, Tree& t, CLI::App* leaf);

// --- the device link ----------------------------------------------------------

struct Port {
  std::string Name;
  std::string SerialNumber;
};

// Opens the link of --port, or of the ZUV880 found by discovery.
Result<std::unique_ptr<serialcom::SerialPort>> GetSerialPort(const Context& ctx, Cmd& cmd);
Error FindZUV880Port(const Context& ctx, Cmd& cmd);
Result<Port> FirstZUV880Port(const Context& ctx, Cmd& cmd, std::string serial, const std::string& port);
std::string NormaliseSerial(std::string s);
bool IsZUV880(const serial::PortDetails& p);

// Closes the link when the handler returns.
struct LinkCloser {
  serialcom::SerialPort* link;
  ~LinkCloser() {
    if (link) link->Close();
  }
};

// The usual handling of an exchange's three results: the transport error,
// then a negative status as "error on logger: %w".
Error CheckExchange(const serialcom::Exchange& x);

}  // namespace tarnic::cli
