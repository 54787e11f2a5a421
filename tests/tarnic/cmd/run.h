// Runs the real tarnic program with arguments and collects what it wrote.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace tarnictest {

struct Run {
  int code = -1;
  std::string out, err;
};

inline std::string TarnicPath() { return std::string(ZUV_BINARY_DIR) + "/tarnic/cmd/tarnic"; }

// What happens once `until` answers true.
enum class Then { Interrupt, CloseOutput };

// `until` is asked after every chunk of standard output; when it answers
// true, SIGINT is sent once (or, with Then::CloseOutput, the reading end of
// standard output is closed, as a `| head -1` does). With `input`, standard
// input is a pipe that carries it (and then ends); with `stdinPath`, that
// file (a terminal, say); otherwise /dev/null. A program still running after
// 20 s is killed, so that a hang fails the test instead of stalling it.
inline Run Tarnic(const std::vector<std::string>& args, std::function<bool(const std::string&)> until = nullptr,
                  std::vector<std::string> extraEnv = {}, const std::string* input = nullptr,
                  const char* stdinPath = nullptr, Then then = Then::Interrupt) {
  int o[2], e[2], in[2] = {-1, -1};
  pipe2(o, O_CLOEXEC);
  pipe2(e, O_CLOEXEC);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, o[1], 1);
  posix_spawn_file_actions_adddup2(&fa, e[1], 2);
  if (input) {
    pipe2(in, O_CLOEXEC);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  } else {
    posix_spawn_file_actions_addopen(&fa, 0, stdinPath ? stdinPath : "/dev/null", stdinPath ? O_RDWR : O_RDONLY, 0);
  }
  std::vector<std::string> all = {TarnicPath()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  // A setting in extraEnv replaces the default of the same name.
  std::vector<std::string> envs;
  for (std::string d : {"TZ=UTC", "PATH=/usr/bin:/bin"}) {
    bool given = false;
    for (const auto& x : extraEnv) given = given || x.rfind(d.substr(0, d.find('=') + 1), 0) == 0;
    if (!given) envs.push_back(d);
  }
  envs.insert(envs.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> envp;
  for (auto& v : envs) envp.push_back(v.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  close(o[1]);
  close(e[1]);
  if (input) {
    // Test inputs are small: they fit the pipe's buffer. A program that
    // ends without reading must not take the test down with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    close(in[0]);
    if (write(in[1], input->data(), input->size()) < 0) {
    }
    close(in[1]);
  }
  Run r;
  bool sent = false;
  pollfd p[2] = {{o[0], POLLIN, 0}, {e[0], POLLIN, 0}};
  int open = 2;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (open > 0 && std::chrono::steady_clock::now() < deadline) {
    if (poll(p, 2, 100) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (p[i].fd < 0 || !(p[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      const ssize_t n = read(p[i].fd, buf, sizeof buf);
      if (n <= 0) {
        close(p[i].fd);
        p[i].fd = -1;
        --open;
        continue;
      }
      (i == 0 ? r.out : r.err).append(buf, static_cast<std::size_t>(n));
      if (i == 0 && until && !sent && until(r.out)) {
        sent = true;
        if (then == Then::Interrupt) {
          kill(pid, SIGINT);
        } else {
          close(p[0].fd);
          p[0].fd = -1;
          --open;
        }
      }
    }
  }
  if (open > 0) kill(pid, SIGKILL);
  for (auto& x : p)
    if (x.fd >= 0) close(x.fd);
  int st = 0;
  waitpid(pid, &st, 0);
  r.code = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return r;
}

}  // namespace tarnictest
