// Shared helpers of the ZUV880 driver tests: the folder the event sockets
// are made in, and a look at what is left there after a command.
#pragma once
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/ubController.h"
#include "drivers/zuv880/uCliZUV880.h"
#include "drivers/zuv880/uControllerZUV880.h"
#include "platform/ChildProcess.h"

namespace zuv880test {

// A private runtime folder for the test program, so that leftovers of a
// command can be seen. It goes away when the test program ends.
inline const std::string& RuntimeDir() {
  static const std::string dir = [] {
    std::string t = "/tmp/zuv880-test-XXXXXX";
    if (!mkdtemp(t.data())) return std::string();
    setenv("XDG_RUNTIME_DIR", t.c_str(), 1);
    return t;
  }();
  static const bool cleanup = [] {
    if (!dir.empty())
      std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
      });
    return true;
  }();
  (void)cleanup;
  return dir;
}

// While it lives, the bridge's connect and inactivity limits are stretched,
// so that a test run beside many others waits for a tool that the busy
// machine starts late instead of failing the command. Tests of the limits
// themselves do without.
struct StretchedToolLimits {
  explicit StretchedToolLimits(int factor = 10) { zuv::TCliZUV880::SetLimitScale(factor); }
  ~StretchedToolLimits() { zuv::TCliZUV880::SetLimitScale(1); }
  StretchedToolLimits(const StretchedToolLimits&) = delete;
  StretchedToolLimits& operator=(const StretchedToolLimits&) = delete;
};

// The controller the family registry makes for the simulated logger on
// `path` (serial 123456, version 1.4, unlocked), with its port active; the
// port record is the caller's.
inline zuv::TControllerZUV880* AddSimulated880(zuv::TControllerList& list, zuv::TZuvPort& port,
                                               const std::string& path) {
  port.comport = path;
  port.useCLI = true;
  port.id_class = zuv::kZUV880ClassID;
  port.id_ver_pc = 0x0104;
  port.id_sn = 123456;
  port.CliDetection = zuv::cpdLoggerUnlocked;
  bool isNew = false;
  auto* c = dynamic_cast<zuv::TControllerZUV880*>(list.addZuv(port, isNew));
  if (c) c->setActivePort(true);
  return c;
}

inline std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> v;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") v.push_back(e->d_name);
    closedir(d);
  }
  return v;
}

inline std::string WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

}  // namespace zuv880test
