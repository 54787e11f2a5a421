// The ZUV880 simulator as a program: prints the pseudo-terminal to open,
// optionally links it to a fixed path, and answers until SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

#include "tests/sim/zuv880/flash/attach.h"
#include "tests/sim/zuv880/settings/settingsstore.h"
#include "tests/sim/zuv880/sim.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
  std::string link;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--link") == 0 && i + 1 < argc) {
      link = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--link PATH]\n", argv[0]);
      return 2;
    }
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  zuvsim::Simulator sim;
  // Three recordings in the store, the newest wrapping round its end.
  zuvsim::FlashAttachment flash(sim, zuvsim::SampleStore());
  // A settings store that takes blocks signed with Tarnic's default key.
  zuvsim::SettingsState settings;
  const char defaultKey[] = "ZUV880 settings signing key!";
  settings.signingKey.assign(defaultKey, defaultKey + sizeof defaultKey - 1);
  zuvsim::SettingsAttachment settingsStore(sim, settings);
  if (!link.empty()) {
    unlink(link.c_str());
    if (symlink(sim.Path().c_str(), link.c_str()) != 0) {
      std::perror("symlink");
      return 1;
    }
  }
  std::printf("%s\n", link.empty() ? sim.Path().c_str() : link.c_str());
  std::fflush(stdout);
  while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (!link.empty()) unlink(link.c_str());
  return 0;
}
