// Start and end of every Tarnic run: the early scan of the arguments, the
// version text, the output target, the command tree under an interruptible
// context, and the one exit code.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "tarnic/internal/app/cli/app.h"

namespace tarnic::cli {

// Version values recorded by the build.
struct BuildInfo {
  std::string version = "v1.0";
  std::string gitVersion;  // git describe: v0.3-12-g1a2b3c4
  std::string buildTime;   // RFC 3339
  std::string revision;    // full commit id, empty when unknown
  std::string modified;    // "true" or "false"
  std::string toolchain;   // compiler version text, empty when unknown
};

struct VersionInfo {
  std::string Version;
  std::string GitVersion;
  std::string Toolchain;
  std::string BuildTime;  // as given (RFC 3339), or the zero time
  std::string VersionString;
  reporter::Json ToJson() const;
};

VersionInfo GenVersion(const BuildInfo& b);

// Pre-scans of the raw arguments (without the program name).
bool InternalArgument(const std::vector<std::string>& args);
Result<std::string> StdoutPipeArgument(const std::vector<std::string>& args);
bool MachineReadableArgument(const std::vector<std::string>& args);

// Runs Tarnic; returns the process exit code. With installSignals, SIGINT
// and SIGTERM cancel the run.
int Main(const std::vector<std::string>& args, Env env, const BuildInfo& build, bool installSignals);

// The context an interrupt cancels (for commands that wait for one).
Context RunContext();

}  // namespace tarnic::cli
