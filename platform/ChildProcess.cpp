/*
 * Runs a program with its standard output and error collected through one pipe and, if asked, a
 * secret handed to its standard input. Start spawns and registers the child, WaitExit alternates
 * between draining the pipe and polling for the exit, and Stop escalates from waiting to SIGTERM
 * to SIGKILL. Live process ids sit in a set shared by all objects, so that EndAllChildren can end
 * them without knowing their owners. A child leaves the set when it is reaped.
 */
#include "platform/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <set>

extern char** environ;

namespace zuv::platform {

namespace {

// Guards g_live, which holds each child from a successful spawn until it is reaped.
std::mutex g_mu;
std::set<pid_t> g_live;

void Track(pid_t pid) {
  std::lock_guard<std::mutex> lk(g_mu);
  g_live.insert(pid);
}
void Untrack(pid_t pid) {
  std::lock_guard<std::mutex> lk(g_mu);
  g_live.erase(pid);
}

using Clock = std::chrono::steady_clock;

// Rounds down to whole milliseconds and never goes below 0, so 0.9 ms left already counts as
// expired.
int MsLeft(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

ChildProcess::~ChildProcess() { Stop(0, 2000); }

bool ChildProcess::Start(const std::vector<std::string>& argv, std::string& error, const std::string* secret) {
  // A child from an earlier Start is ended and reaped before its fields are reset, otherwise its
  // process id would be lost.
  Stop(0, 2000);
  FPid = -1;
  FReaped = false;
  FOutput.clear();
  FExitCode.reset();
  FSignal = 0;
  error.clear();
  if (argv.empty() || argv[0].empty()) {
    error = "no program given";
    return false;
  }
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    return false;
  }
  int in[2] = {-1, -1};
  if (secret && pipe2(in, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    close(out[0]);
    close(out[1]);
    return false;
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (secret)
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  else
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  // dup2 clears close-on-exec on the copies, so descriptors 1 and 2 survive the exec while the
  // original pipe ends close.
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, out[1], 2);
  // The child starts with default signal handling and an empty mask, even
  // when the calling thread blocks or ignores some (SIGPIPE, say).
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // The handling of SIGKILL and SIGSTOP cannot be changed, so they are left out of the set.
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn returns the error number instead of setting errno, and takes argv[0] as a path
  // without searching PATH.
  const int rc = posix_spawn(&pid, argv[0].c_str(), &fa, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  // While the parent held this write end open, reading the output would never reach end of file.
  close(out[1]);
  if (secret) close(in[0]);
  if (rc != 0) {
    error = std::strerror(rc);
    close(out[0]);
    if (secret) close(in[1]);
    return false;
  }
  FPid = pid;
  Track(pid);
  FOut = out[0];
  // Lets DrainOutput return when the pipe is empty instead of waiting for the child.
  fcntl(FOut, F_SETFL, fcntl(FOut, F_GETFL) | O_NONBLOCK);
  if (secret) {
    // A secret is a few bytes: it fits the pipe's buffer. Non-blocking, so a
    // child that never reads cannot hold us; MSG_NOSIGNAL has no pipe form,
    // hence the check of EPIPE instead of a signal handler of our own.
    fcntl(in[1], F_SETFL, fcntl(in[1], F_GETFL) | O_NONBLOCK);
    std::size_t off = 0;
    sigset_t pipeSet, old;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    // With SIGPIPE blocked, writing to a child that has already closed its input fails with EPIPE
    // instead of ending this process.
    pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
    while (off < secret->size()) {
      const ssize_t n = write(in[1], secret->data() + off, secret->size() - off);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      off += static_cast<std::size_t>(n);
    }
    // A SIGPIPE raised by a failed write stays pending on this thread:
    // take it away before the mask comes back.
    timespec zero{0, 0};
    while (sigtimedwait(&pipeSet, nullptr, &zero) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    // Gives the child end of file right after the secret.
    close(in[1]);
  }
  return true;
}

// True means the pipe is open but empty for now; end of file or a read error closes it and gives
// false.
bool ChildProcess::DrainOutput() {
  if (FOut < 0) return false;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(FOut, buf, sizeof buf);
    if (n > 0) {
      FOutput.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    closeOutput();
    return false;
  }
}

void ChildProcess::closeOutput() {
  if (FOut >= 0) close(FOut);
  FOut = -1;
}

void ChildProcess::reaped(int status) {
  FReaped = true;
  Untrack(FPid);
  if (WIFEXITED(status))
    FExitCode = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    FSignal = WTERMSIG(status);
}

// Also does the reaping: the call that first sees the child gone records its exit code or signal.
// A waitpid result of 0 means it is still running.
bool ChildProcess::Running() {
  if (FPid <= 0 || FReaped) return false;
  int st = 0;
  const pid_t r = waitpid(FPid, &st, WNOHANG);
  if (r == FPid) {
    reaped(st);
    return false;
  }
  if (r < 0 && errno != EINTR) {
    // Reaped elsewhere (EndAllChildren at exit): nothing left to wait for.
    FReaped = true;
    Untrack(FPid);
    return false;
  }
  return true;
}

bool ChildProcess::WaitExit(int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    // Draining comes first in each round, because a child blocked on a full pipe would never exit.
    // The exit check precedes the deadline check, so ms == 0 still looks once.
    DrainOutput();
    if (!Running()) return true;
    const int left = MsLeft(end);
    if (left == 0) return false;
    if (FOut >= 0) {
      pollfd p{FOut, POLLIN, 0};
      // Output wakes this early, but an exit may not, as a process started by the child can hold
      // the pipe open. Hence the 10 ms cap; with 4 ms left it waits 4.
      poll(&p, 1, left < 10 ? left : 10);
    } else {
      usleep(static_cast<useconds_t>((left < 10 ? left : 10) * 1000));
    }
  }
}

void ChildProcess::Stop(int graceMs, int termMs) {
  if (FPid > 0 && !FReaped) {
    if (!WaitExit(graceMs)) {
      kill(FPid, SIGTERM);
      if (!WaitExit(termMs)) {
        kill(FPid, SIGKILL);
        int st = 0;
        pid_t r;
        // Can block without a limit of its own, since SIGKILL cannot be caught or ignored.
        do r = waitpid(FPid, &st, 0);
        while (r < 0 && errno == EINTR);
        if (r == FPid)
          reaped(st);
        else {
          FReaped = true;
          Untrack(FPid);
        }
      }
    }
  }
  // Fetches what the child wrote just before it ended.
  DrainOutput();
  closeOutput();
}

void EndAllChildren(int graceMs) {
  std::set<pid_t> pids;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    // Works on a copy because Untrack takes the same non-recursive mutex, and so that the lock is
    // not held while waiting.
    pids = g_live;
  }
  for (pid_t p : pids) kill(p, SIGTERM);
  // One deadline covers all children together, not each in turn.
  const auto end = Clock::now() + std::chrono::milliseconds(graceMs);
  while (!pids.empty()) {
    for (auto it = pids.begin(); it != pids.end();) {
      int st = 0;
      const pid_t r = waitpid(*it, &st, WNOHANG);
      // ECHILD means the child was reaped elsewhere, so it counts as ended too.
      if (r == *it || (r < 0 && errno == ECHILD)) {
        Untrack(*it);
        it = pids.erase(it);
      } else {
        ++it;
      }
    }
    if (pids.empty()) break;
    if (MsLeft(end) == 0) {
      for (pid_t p : pids) {
        kill(p, SIGKILL);
        int st = 0;
        waitpid(p, &st, 0);
        Untrack(p);
      }
      break;
    }
    usleep(5000);
  }
}

std::size_t LiveChildCount() {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_live.size();
}

std::string OwnExecutableFolder() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  // readlink adds no terminator, so the length comes from n. "/usr/bin/x" gives "/usr/bin/" with
  // the slash kept; failure gives an empty string.
  std::string p(buf, static_cast<std::size_t>(n));
  const auto slash = p.rfind('/');
  if (slash == std::string::npos) return {};
  return p.substr(0, slash + 1);
}

}  // namespace zuv::platform
