/*
 * Runs one command line from raw arguments to exit code. A few flags are read by hand before the
 * parser runs, because they decide where output goes, how errors look and which commands are
 * hidden. Then the signal handlers are set up, the command tree is built and parsed, and control
 * goes to help, version or the command's handler. Errors from all of these meet at the end of
 * Main, which reports them once, as text or as JSON events, and turns them into the exit code. The
 * signal handler and the running command share one cancellable context.
 */
#include "tarnic/internal/app/cli/entry.h"

#include <csignal>
#include <ctime>
#include <regex>

#include <fmt/format.h>

#include "tarnic/internal/npipe/npipe.h"
#include "tarnic/pkg/zuv880/timefmt.h"

namespace tarnic::cli {

namespace {

// Shared by the signal handler, Main and RunContext. Until Main replaces it, this is the plain
// background context.
Context g_run = Context::Background();

void OnSignal(int) { g_run.CancelFromSignal(); }

// Returns whether the text was recognised and leaves out untouched if not. The comma expressions
// set out and then return true.
bool ParseBoolText(const std::string& v, bool& out) {
  static const char* t[] = {"1", "t", "T", "TRUE", "true", "True"};
  static const char* f[] = {"0", "f", "F", "FALSE", "false", "False"};
  for (auto* x : t)
    if (v == x) return out = true, true;
  for (auto* x : f)
    if (v == x) return out = false, true;
  return false;
}

std::string LocalStamp(std::int64_t sec) {
  const time_t t = static_cast<time_t>(sec);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  strftime(buf, sizeof buf, "%a %b %e %H:%M:%S %Z %Y", &tm);
  return buf;
}

// A mistyped command: the closest command name, if any is close.
std::string Suggest(CLI::App* app, const std::string& word) {
  // Edit distance kept in two rows: prev[j] is the cost of turning the part of a handled so far
  // into the first j letters of b. Inserting, deleting or replacing a letter costs 1, so "lsit" to
  // "list" is 2.
  auto dist = [](const std::string& a, const std::string& b) {
    std::vector<std::size_t> prev(b.size() + 1), cur(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) prev[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
      cur[0] = i;
      for (std::size_t j = 1; j <= b.size(); ++j) {
        cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      }
      prev.swap(cur);
    }
    return prev[b.size()];
  };
  std::string best;
  // Starting at 3 with a strict comparison accepts at most two edits, and the first of equally
  // close names stays.
  std::size_t bestD = 3;
  for (CLI::App* s : app->get_subcommands([](CLI::App*) { return true; })) {
    if (s->get_group().empty()) continue;
    const std::string n = s->get_name();
    std::size_t d = dist(word, n);
    // A typed prefix counts as a perfect match: "set" is five letters short of "settings" but
    // still suggests it.
    if (n.rfind(word, 0) == 0) d = 0;
    if (d < bestD) {
      bestD = d;
      best = n;
    }
  }
  return best;
}

// Follows the sub-commands actually parsed to the deepest one. It also works after a failed parse,
// where it gives the command reached before the error.
CLI::App* Leaf(CLI::App* root) {
  CLI::App* a = root;
  while (true) {
    auto subs = a->get_subcommands();
    if (subs.empty()) return a;
    a = subs.front();
  }
}

// Makes the parse error of a mistyped command name readable.
Error ParseError(CLI::App* root, const CLI::ParseError& e) {
  CLI::App* leaf = Leaf(root);
  // Inherited flags make a word the sub-command did not take fall through
  // to its parents: look for it from the leaf upwards.
  std::vector<std::string> extras;
  for (CLI::App* a = leaf; a && extras.empty(); a = a->get_parent()) extras = a->remaining();
  // Only a word without a leading dash, under a command that has sub-commands, is taken for a
  // mistyped command. Everything else keeps the parser's own message.
  if (!extras.empty() && extras.front().rfind("-", 0) != 0 && !leaf->get_subcommands([](CLI::App*) { return true; }).empty()) {
    std::string msg = fmt::format("unknown command \"{}\" for \"{}\"", extras.front(),
                                  leaf == root ? std::string(kProgramName) : Tree::PathOf(leaf));
    const std::string s = Suggest(leaf, extras.front());
    if (!s.empty()) msg += fmt::format("\n\nDid you mean this?\n\t{}", s);
    return Error::New(msg);
  }
  return Error::New(e.what());
}

}  // namespace

Context RunContext() { return g_run; }

reporter::Json VersionInfo::ToJson() const {
  reporter::Json j = reporter::Json::object();
  j["version"] = Version;
  j["git_version"] = GitVersion;
  j["toolchain_version"] = Toolchain;
  j["build_time"] = BuildTime;
  return j;
}

VersionInfo GenVersion(const BuildInfo& b) {
  VersionInfo v;
  std::string version = b.version;
  if (!b.gitVersion.empty()) {
    static const std::regex re("v([0-9]+(.[0-9]+)*)-([0-9]+)-g([0-9a-f]+)");
    std::smatch m;
    if (std::regex_search(b.gitVersion, m, re)) {
      version = "v" + m[1].str();
      if (m[3].str() != "0") version += "." + m[3].str();
    } else {
      version = b.gitVersion;
    }
  }
  v.Version = version;
  v.GitVersion = b.gitVersion;
  zuv880::Time bt;
  const bool haveTime = zuv880::ParseRfc3339(b.buildTime, bt);
  // A build time that can't be parsed becomes the zero time in the JSON and is left out of the
  // version text.
  v.BuildTime = haveTime ? b.buildTime : "0001-01-01T00:00:00Z";
  std::string text = version;
  if (!b.revision.empty()) {
    // Only the exact text "false" counts as unmodified and keeps the full revision. Any other
    // value, an empty one included, gives seven characters plus "-dirty".
    v.GitVersion = b.modified == "false" ? b.revision : b.revision.substr(0, 7) + "-dirty";
    text += " (" + v.GitVersion + ")";
  }
  if (!b.toolchain.empty()) {
    text += " (" + b.toolchain + ")";
    v.Toolchain = b.toolchain;
  }
  if (haveTime) text += " (" + LocalStamp(bt.sec) + ")";
  v.VersionString = text;
  return v;
}

bool InternalArgument(const std::vector<std::string>& args) {
  for (const auto& a : args)
    if (a == "--internal") return true;
  return false;
}

// Gives the pipe path, or an empty string if the flag is absent. With several, the last wins, and
// a "--" ends the search. The value may follow "=" or be the next word, unless that word is empty
// or starts with "--", which counts as a missing path.
Result<std::string> StdoutPipeArgument(const std::vector<std::string>& args) {
  std::string path;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") break;
    const auto eq = a.find('=');
    // Without a "=", eq is npos and substr returns the whole word.
    const std::string flag = a.substr(0, eq);
    if (flag != "--stdout-pipe" && flag != "--stdout") continue;
    if (eq != std::string::npos) {
      const std::string v = a.substr(eq + 1);
      if (v.empty()) return Error::New(fmt::format("{} requires a pipe path", flag));
      path = v;
    } else if (i + 1 < args.size() && !args[i + 1].empty() && args[i + 1].rfind("--", 0) != 0) {
      path = args[++i];
    } else {
      return Error::New(fmt::format("{} requires a pipe path", flag));
    }
  }
  return path;
}

bool MachineReadableArgument(const std::vector<std::string>& args) {
  bool mr = false;
  for (const auto& a : args) {
    if (a == "--") break;
    if (a == "--machine-readable") {
      mr = true;
    } else if (a.rfind("--machine-readable=", 0) == 0) {
      bool v;
      // 19 is the length of "--machine-readable=". A value that is not a known boolean leaves the
      // earlier result in place.
      if (ParseBoolText(a.substr(19), v)) mr = v;
    }
  }
  return mr;
}

int Main(const std::vector<std::string>& args, Env env, const BuildInfo& build, bool installSignals) {
  const VersionInfo version = GenVersion(build);
  const bool hideInternal = !InternalArgument(args);
  auto pipePath = StdoutPipeArgument(args);
  const bool machineReadable = MachineReadableArgument(args);
  if (!pipePath) {
    env.err->Write(pipePath.err.text() + "\n");
    return 1;
  }
  // Owns the pipe while env.out is just a raw pointer to it, so it has to live until Main returns.
  std::unique_ptr<reporter::Output> pipe;
  if (!pipePath.value.empty()) {
    auto p = npipe::OpenNamedPipe(pipePath.value);
    if (!p) {
      env.err->Write(fmt::format("Error opening output file: {}\n", p.err.text()));
      return 1;
    }
    pipe = std::move(p.value);
    env.out = pipe.get();
  }

  // Set before the handlers are installed, so a signal can't reach the handler while it still
  // holds the background context.
  g_run = Context::Background().WithCancel();
  if (installSignals) {
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // A reader that goes away (tarnic online | head -1) makes writes fail
    // with EPIPE, which the commands report and clean up after (online
    // mode switched off), instead of the signal ending the process.
    std::signal(SIGPIPE, SIG_IGN);
  }
  const Context ctx = g_run;

  auto tree = CliCommand(env, hideInternal);
  CLI::App& root = tree->root();
  RootFlags& flags = tree->flags();
  // The parser's own help command.
  CLI::App* help = root.add_subcommand("help", "Help about any command");
  // Lets the words after "help" through as leftovers, which are walked as a command path further
  // down.
  help->allow_extras();

  // CLI11 takes a vector of arguments in reverse order, as it consumes them from the back.
  std::vector<std::string> rev(args.rbegin(), args.rend());
  Error err;
  CLI::App* leaf = nullptr;
  bool showHelp = false;
  try {
    root.parse(rev);
    leaf = Leaf(&root);
  } catch (const CLI::CallForHelp&) {
    // Both help exceptions derive from ParseError, so they must be caught before it, or a request
    // for help would be treated as an error.
    leaf = Leaf(&root);
    showHelp = true;
  } catch (const CLI::CallForAllHelp&) {
    leaf = Leaf(&root);
    showHelp = true;
  } catch (const CLI::ParseError& e) {
    err = ParseError(&root, e);
    if (!machineReadable) env.err->Write(Leaf(&root)->help());
  }
  // Must come before the handler runs, since commands read json and noColor from these same flags.
  if (flags.machineReadable) {
    flags.json = true;
    flags.noColor = true;
  }
  if (flags.forceColor) reporter::SetNoColorEnv(false);

  // Collects output failures of the help and version paths; it becomes the result below if nothing
  // failed earlier.
  Error versionErr;
  // Help texts: plain on the output, or in machine-readable runs one
  // "output" event between "start" and "end", so that the stream stays one
  // JSON object per line.
  auto writeHelp = [&](CLI::App* of) {
    if (!machineReadable) {
      env.out->Write(of->help());
      return;
    }
    reporter::Flags rf;
    rf.machineReadable = true;
    rf.json = true;
    reporter::Reporter rep(rf, env.out, env.err);
    rep.Start(of == &root ? std::string(kProgramName) : Tree::PathOf(of));
    rep.Write(of->help());
    Error fin = rep.Finish(Error{});
    // A broken stream is marked apart from an error already reported, and it takes precedence.
    // Both marks stop the closing code from writing a second set of events.
    if (Error se = rep.StreamError()) versionErr = se.AsStreamFailure();
    else if (fin) versionErr = fin.AsReported();
  };
  if (!err) {
    if (leaf == help) {
      CLI::App* target = &root;
      for (const auto& w : help->remaining()) {
        CLI::App* next = nullptr;
        for (CLI::App* s : target->get_subcommands([](CLI::App*) { return true; })) {
          // Descends one level per word, so "help settings edit" shows the help of edit. An
          // unknown word ends the walk, and the last command matched is shown.
          if (s->check_name(w)) next = s;
        }
        if (!next) break;
        target = next;
      }
      writeHelp(target);
    } else if (showHelp) {
      writeHelp(leaf);
    } else if (flags.version) {
      if (machineReadable) {
        reporter::Flags rf;
        rf.machineReadable = true;
        rf.json = true;
        reporter::Reporter rep(rf, env.out, env.err);
        rep.Start("version");
        rep.WriteJSON(version.ToJson());
        Error fin = rep.Finish(Error{});
        if (Error se = rep.StreamError()) versionErr = se.AsStreamFailure();
        else if (fin) versionErr = fin.AsReported();
      } else if (!flags.json) {
        env.out->Write(fmt::format("{} version {}\n", kProgramName, version.VersionString));
      } else {
        reporter::Flags rf;
        rf.json = true;
        rf.noColor = flags.noColor;
        rf.pretty = flags.pretty;
        reporter::Reporter rep(rf, env.out, env.err);
        versionErr = rep.WriteJSON(version.ToJson());
      }
    } else if (tree->HandlerOf(leaf)) {
      err = RunAction(ctx, *tree, leaf);
    } else {
      // A group without a sub-command, or no command at all.
      writeHelp(leaf);
    }
  }
  if (!err) err = versionErr;
  // Catches errors that no reporter has announced yet, such as a parse error, and gives them their
  // own start and end events, so a reader of the stream still gets a complete run.
  if (err && machineReadable && !err.reported() && !err.streamFailure()) {
    reporter::Flags rf;
    rf.machineReadable = true;
    rf.json = true;
    reporter::Reporter rep(rf, env.out, env.err);
    rep.Start(kProgramName);
    Error fin = rep.Finish(err);
    if (Error se = rep.StreamError()) err = se.AsStreamFailure();
    else if (fin) err = fin.AsReported();
    else err = Error{};
  }
  // After success the default actions return, so a later Ctrl+C ends the process directly and does
  // not just cancel a finished context.
  if (installSignals && !err) {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
  }
  if (!err) return 0;
  // An error already reported is not printed again, but it still sets the exit code.
  if (!err.reported()) env.err->Write(err.text() + "\n");
  return err.ProcessExitCode();
}

}  // namespace tarnic::cli
