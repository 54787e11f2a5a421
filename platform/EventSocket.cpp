/*
 * Listens on a Unix socket, admits one peer by its pid and uid, and cuts the bytes it sends into
 * lines. Create() has to succeed before Accept(), and ReadLines() answers Closed until Accept()
 * has put the connection into FConn. Both waits run the same way: try the non-blocking call, ask
 * the callback, check the deadline, then poll for at most 10 ms. FPartial and FSkipping carry an
 * unfinished line from one read to the next.
 */
#include "platform/EventSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include "platform/SingleInstance.h"

namespace zuv::platform {

namespace {

using Clock = std::chrono::steady_clock;

// How long the next poll may sleep: the time left, capped at 10 ms so the callback gets its turn.
// With 37 ms left it gives 10, with 4 left it gives 4. Fractions are cut, so less than 1 ms counts
// as 0, which the callers take as the deadline.
int StepMs(Clock::time_point end, bool unlimited) {
  if (unlimited) return 10;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  if (left <= 0) return 0;
  return left < 10 ? static_cast<int>(left) : 10;
}

}  // namespace

EventSocket::~EventSocket() { Close(); }

// Close() first, so a second call starts afresh; the counters FRefused and FOverlong run on.
bool EventSocket::Create(std::string& error, const std::string& parent) {
  Close();
  std::string base = parent;
  if (base.empty()) {
    try {
      base = RuntimeFolder();
    } catch (const std::system_error& e) {
      error = e.what();
      return false;
    }
  }
  if (base.back() != '/') base += '/';
  // mkdtemp replaces the six X in place, so it needs a writable string.
  std::string tmpl = base + "zuv880-XXXXXX";
  // mkdtemp makes the folder with mode 0700 under a name nobody can guess.
  if (!mkdtemp(tmpl.data())) {
    error = "cannot create a folder in " + base + ": " + std::strerror(errno);
    return false;
  }
  // Stored before the next step that can fail, because removeFiles() finds the folder through
  // FDir.
  FDir = tmpl;
  FPath = FDir + "/events";
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The terminating NUL needs a place too: if sun_path has 108 bytes, 107 characters are the
  // longest path.
  if (FPath.size() >= sizeof addr.sun_path) {
    error = "socket path too long: " + FPath;
    removeFiles();
    return false;
  }
  std::memcpy(addr.sun_path, FPath.c_str(), FPath.size() + 1);
  FListen = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (FListen < 0 || bind(FListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(FListen, 4) != 0) {
    // Composed before Close(), which clears FPath and may change errno.
    error = "cannot listen on " + FPath + ": " + std::strerror(errno);
    Close();
    return false;
  }
  return true;
}

EventSocket::Status EventSocket::Accept(pid_t pid, int timeoutMs, const PollProc& pollFn) {
  if (FConn >= 0) return Status::Ok;
  if (FListen < 0) return Status::Error;
  const bool unlimited = timeoutMs < 0;
  const auto end = Clock::now() + std::chrono::milliseconds(unlimited ? 0 : timeoutMs);
  for (;;) {
    // Empties the queue of waiting clients before any sleep, so a stranger ahead of the child
    // costs no poll step.
    for (;;) {
      const int c = accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        return Status::Error;
      }
      ucred cred{};
      socklen_t len = sizeof cred;
      if (getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.pid == pid && cred.uid == getuid()) {
        FConn = c;
        // On Linux an accepted socket does not inherit O_NONBLOCK from the listener; without it
        // the read in ReadLines() could block past its deadline.
        fcntl(FConn, F_SETFL, fcntl(FConn, F_GETFL) | O_NONBLOCK);
        // Nobody else can reach the stream from now on.
        close(FListen);
        FListen = -1;
        removeFiles();
        return Status::Ok;
      }
      close(c);
      ++FRefused;
    }
    if (pollFn && pollFn()) return Status::Cancelled;
    const int step = StepMs(end, unlimited);
    if (step == 0) return Status::Timeout;
    pollfd p{FListen, POLLIN, 0};
    poll(&p, 1, step);
  }
}

// With FMaxLine 4, "ab" and then "cdef\ngh\n" first leaves "ab" in FPartial, then grows it to 6
// bytes: it is dropped and counted once, the line feed ends the skipping, and only "gh" is
// delivered. A line of exactly FMaxLine bytes passes.
void EventSocket::addBytes(const char* p, std::size_t n, std::vector<std::string>& lines) {
  const char* endp = p + n;
  while (p < endp) {
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(endp - p)));
    const char* stop = lf ? lf : endp;
    if (!FSkipping) {
      FPartial.append(p, static_cast<std::size_t>(stop - p));
      if (FPartial.size() > FMaxLine) {
        FPartial.clear();
        FSkipping = true;
        ++FOverlong;
      }
    }
    if (!lf) break;
    if (!FSkipping) lines.push_back(std::move(FPartial));
    FPartial.clear();
    FSkipping = false;
    p = lf + 1;
  }
}

// Makes at most one successful read of up to 4096 bytes per call, so Ok may come with no new line.
// Lines already in the vector stay.
EventSocket::Status EventSocket::ReadLines(int timeoutMs, std::vector<std::string>& lines,
                                           const PollProc& pollFn) {
  if (FConn < 0) return Status::Closed;
  const bool unlimited = timeoutMs < 0;
  const auto end = Clock::now() + std::chrono::milliseconds(unlimited ? 0 : timeoutMs);
  for (;;) {
    char buf[4096];
    const ssize_t n = read(FConn, buf, sizeof buf);
    if (n > 0) {
      addBytes(buf, static_cast<std::size_t>(n), lines);
      return Status::Ok;
    }
    if (n == 0) {
      if (!FSkipping && !FPartial.empty()) lines.push_back(std::move(FPartial));
      FPartial.clear();
      FSkipping = false;
      close(FConn);
      FConn = -1;
      return Status::Closed;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      const bool reset = errno == ECONNRESET;
      close(FConn);
      FConn = -1;
      return reset ? Status::Closed : Status::Error;
    }
    if (pollFn && pollFn()) return Status::Cancelled;
    const int step = StepMs(end, unlimited);
    if (step == 0) return Status::Timeout;
    pollfd p{FConn, POLLIN, 0};
    ::poll(&p, 1, step);
  }
}

// The socket goes first, since rmdir only removes an empty folder. Clearing both names makes a
// later call do nothing, as when Close() follows a successful Accept().
void EventSocket::removeFiles() {
  if (!FPath.empty()) unlink(FPath.c_str());
  if (!FDir.empty()) rmdir(FDir.c_str());
  FPath.clear();
  FDir.clear();
}

void EventSocket::Close() {
  if (FConn >= 0) close(FConn);
  if (FListen >= 0) close(FListen);
  FConn = FListen = -1;
  FPartial.clear();
  FSkipping = false;
  removeFiles();
}

}  // namespace zuv::platform
