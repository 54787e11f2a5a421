// A headless Chromium driven over its DevTools pipe (descriptors 3 and 4,
// messages ended by a NUL byte): open a page, evaluate expressions in it.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// Starts a Chromium process and talks to it in JSON messages over two pipes, one for each
// direction. A command goes out through Call(), which numbers it and reads messages through Next()
// until the one with the same number arrives. Open() creates a page and returns its session, which
// Eval() and WaitFor() need to address that page. Calls share the number and the read buffer
// without a lock, so a Browser belongs to one thread at a time.
extern char** environ;

namespace cdptest {

class Browser {
 public:
  // Does not throw when the start fails: pid_ stays or becomes -1, so check ok() before using the
  // object.
  explicit Browser(const std::string& profileDir) {
    int toChrome[2], fromChrome[2];
    // O_CLOEXEC keeps the pipe ends from leaking into the browser under their own numbers; the
    // copies made as 3 and 4 stay open across the exec.
    if (pipe2(toChrome, O_CLOEXEC) != 0 || pipe2(fromChrome, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, toChrome[0], 3);
    posix_spawn_file_actions_adddup2(&fa, fromChrome[1], 4);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, (profileDir + ".log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Must come after descriptor 1 has been opened on the log file, so that both output streams
    // land there.
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    std::vector<std::string> args = {"chromium",         "--headless",       "--no-sandbox",
                                     "--disable-gpu",    "--no-first-run",   "--user-data-dir=" + profileDir,
                                     "--remote-debugging-pipe", "about:blank"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "chromium", &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    // The parent has to drop the browser's ends. If it kept the write end, a read would not report
    // the end of the stream after the browser has gone.
    close(toChrome[0]);
    close(fromChrome[1]);
    out_ = toChrome[1];
    in_ = fromChrome[0];
  }
  ~Browser() {
    if (pid_ > 0) {
      Call("Browser.close", nlohmann::json::object());
      // Waits up to 100 times 50 ms, about 5 s, for a clean exit before killing. Both ways end in
      // waitpid, so no zombie process is left.
      for (int i = 0; i < 100; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
          pid_ = -1;
          break;
        }
        poll(nullptr, 0, 50);
      }
      if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
    }
    if (out_ >= 0) close(out_);
    if (in_ >= 0) close(in_);
  }
  bool ok() const { return pid_ > 0; }

  // One command; the answer's "result" (nullopt on error or after 20 s).
  std::optional<nlohmann::json> Call(const std::string& method, const nlohmann::json& params,
                                     const std::string& session = "") {
    nlohmann::json m{{"id", ++id_}, {"method", method}, {"params", params}};
    if (!session.empty()) m["sessionId"] = session;
    std::string text = m.dump();
    text.push_back('\0');
    if (write(out_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      auto msg = Next(deadline);
      if (!msg) return std::nullopt;
      // Events carry no id and come out as -1, which is never a command's number because those
      // start at 1. Skipped messages are dropped, and the deadline is not extended for them.
      if (msg->value("id", -1) != id_) continue;  // an event, or another answer
      if (msg->contains("error")) return std::nullopt;
      return (*msg)["result"];
    }
    return std::nullopt;
  }

  // Opens url in a new page and returns the page's session.
  std::string Open(const std::string& url) {
    auto t = Call("Target.createTarget", {{"url", url}});
    if (!t) return {};
    // With flatten the page's commands travel over this same pipe, told apart by the sessionId
    // that Call() adds at the top level.
    auto s = Call("Target.attachToTarget", {{"targetId", (*t)["targetId"]}, {"flatten", true}});
    return s ? (*s)["sessionId"].get<std::string>() : std::string();
  }

  // The value of an expression (promises awaited).
  std::optional<nlohmann::json> Eval(const std::string& session, const std::string& expr) {
    auto r = Call("Runtime.evaluate", {{"expression", expr}, {"returnByValue", true}, {"awaitPromise", true}}, session);
    if (!r || r->contains("exceptionDetails")) return std::nullopt;
    // An expression that gives undefined has no "value" and comes back as JSON null, which differs
    // from nullopt for a failed call or a thrown exception.
    return (*r)["result"].value("value", nlohmann::json());
  }

  // Polls until the expression gives `want` or the time has passed.
  bool WaitFor(const std::string& session, const std::string& expr, const nlohmann::json& want, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
      auto v = Eval(session, expr);
      // A failed evaluation counts as not there yet, so waiting may begin while the page is still
      // loading. The time is checked between evaluations, not during one.
      if (v && *v == want) return true;
      poll(nullptr, 0, 50);
    }
    return false;
  }

 private:
  std::optional<nlohmann::json> Next(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
      // One read may bring part of a message or several at once. Whatever follows the first NUL
      // stays in buf_ for the next call.
      const auto z = buf_.find('\0');
      if (z != std::string::npos) {
        std::string one = buf_.substr(0, z);
        buf_.erase(0, z + 1);
        return nlohmann::json::parse(one, nullptr, false);
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{in_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char b[65536];
      const ssize_t n = read(in_, b, sizeof b);
      if (n <= 0) return std::nullopt;
      buf_.append(b, static_cast<std::size_t>(n));
    }
  }

  pid_t pid_ = -1;
  int out_ = -1, in_ = -1;
  int id_ = 0;
  std::string buf_;
};

}  // namespace cdptest
