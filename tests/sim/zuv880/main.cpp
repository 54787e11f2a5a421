// The ZUV880 simulator as a program: prints the pseudo-terminal to open,
// optionally links it to a fixed path, and answers until SIGINT or SIGTERM.
// --class and --serial set the identity it reports, --settings-version the
// settings version of its "info".
#include <cerrno>
#include <csignal>
#include <cstdlib>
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

// A whole number in decimal or, with 0x, hexadecimal, within 0..max.
bool Number(const char* text, unsigned long max, unsigned long& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtoul(text, &end, 0);
  return errno == 0 && end != text && *end == '\0' && text[0] != '-' && value <= max;
}

int main(int argc, char** argv) {
  std::string link;
  zuvsim::Logger logger = zuvsim::DefaultLogger();
  for (int i = 1; i < argc; ++i) {
    unsigned long n = 0;
    if (std::strcmp(argv[i], "--link") == 0 && i + 1 < argc) {
      link = argv[++i];
    } else if (std::strcmp(argv[i], "--class") == 0 && i + 1 < argc && Number(argv[i + 1], 0xFFFF, n)) {
      // The device class the logger reports (0x6631 is the ZUV880's).
      logger.swNumber = static_cast<std::uint16_t>(n);
      ++i;
    } else if (std::strcmp(argv[i], "--serial") == 0 && i + 1 < argc && Number(argv[i + 1], 0xFFFFFFFF, n)) {
      logger.serial = static_cast<std::uint32_t>(n);
      ++i;
    } else if (std::strcmp(argv[i], "--settings-version") == 0 && i + 1 < argc && Number(argv[i + 1], 0xFFFF, n)) {
      logger.settingsVersion = static_cast<std::uint16_t>(n);
      ++i;
    } else {
      std::fprintf(stderr, "usage: %s [--link PATH] [--class N] [--serial N] [--settings-version N]\n", argv[0]);
      return 2;
    }
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  zuvsim::Simulator sim(logger);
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
