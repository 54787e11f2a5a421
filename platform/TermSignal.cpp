/*
 * Turns SIGTERM into a byte on a non-blocking pipe: CatchTermSignal sets it up once and returns
 * the end to poll, DrainTermSignal empties it for the next request.
 */
#include "platform/TermSignal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace zuv::platform {
namespace {
int gPipe[2] = {-1, -1};

void OnTerm(int) {
  // The handler may interrupt code between a failed call and its look at errno.
  const int saved = errno;
  const char c = 1;
  // A full pipe already holds a pending request.
  [[maybe_unused]] const ssize_t n = ::write(gPipe[1], &c, 1);
  errno = saved;
}
}  // namespace

int CatchTermSignal() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
      gPipe[0] = gPipe[1] = -1;
      return;
    }
    struct sigaction sa {};
    sa.sa_handler = OnTerm;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
  });
  return gPipe[0];
}

void DrainTermSignal() {
  if (gPipe[0] < 0) return;
  char buf[16];
  // Ends with EAGAIN once the pipe is empty.
  while (::read(gPipe[0], buf, sizeof buf) > 0) {
  }
}

}  // namespace zuv::platform
