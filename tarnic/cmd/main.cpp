// Tarnic, the command-line tool of the ZUV880 loggers.
#include <string>
#include <vector>

#include "tarnic/internal/app/cli/entry.h"
#include "tarnic/version_info.h"

int main(int argc, char** argv) {
  // Env holds only pointers to the two outputs, so they must live until cli::Main returns.
  tarnic::reporter::FdOutput out(1), err(2);
  tarnic::cli::Env env;
  env.out = &out;
  env.err = &err;
  tarnic::cli::BuildInfo b;
  b.gitVersion = TARNIC_GIT_VERSION;
  b.buildTime = TARNIC_BUILD_TIME;
  b.revision = TARNIC_REVISION;
  b.modified = TARNIC_MODIFIED;
  b.toolchain = TARNIC_TOOLCHAIN;
  // The arguments start at argv + 1, which leaves out the program name.
  return tarnic::cli::Main(std::vector<std::string>(argv + 1, argv + argc), env, b, true);
}
