// Caps the size of the files this process writes, for tests of a failed
// temporary write: writes beyond the cap fail with EFBIG (the signal is
// ignored) until the guard goes, which puts the old limit and signal back,
// also when an assertion ends the test early.
#pragma once
#include <sys/resource.h>

#include <csignal>

namespace testfs {

class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(rlim_t bytes) {
    FOk = ::getrlimit(RLIMIT_FSIZE, &FOld) == 0;
    FOldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = FOld;
    small.rlim_cur = bytes;
    FOk = FOk && ::setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  ~TFileSizeLimit() {
    if (FOk) ::setrlimit(RLIMIT_FSIZE, &FOld);
    std::signal(SIGXFSZ, FOldSignal);
  }
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;
  // False when the cap could not be set.
  bool Ok() const { return FOk; }

 private:
  rlimit FOld{};
  void (*FOldSignal)(int) = SIG_DFL;
  bool FOk = false;
};

}  // namespace testfs
