// settings edit as a program against the simulator's settings store: the
// API over its loopback socket, and the page in headless Chromium.
#include <gtest/gtest.h>

#include <httplib.h>
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "tests/sim/zuv880/settings/settingsstore.h"
#include "tests/sim/zuv880/sim.h"
#include "tests/tarnic/cmd/run.h"
#include "tests/tarnic/cmd_settings_edit/cdp.h"

using Json = nlohmann::json;

namespace {

std::vector<std::uint8_t> TestKey() {
  std::vector<std::uint8_t> k(28);
  for (std::size_t i = 0; i < k.size(); ++i) k[i] = static_cast<std::uint8_t>(0xA0 + i);
  return k;
}

std::string Hex(const std::vector<std::uint8_t>& b) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (auto c : b) {
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}

const char* const kCsvSemicolon = R"({"csv":{"delimiter":";","decimal_point":",","newline":"\r\n","line_number_limit":0}})";
const char* const kCsvComma = R"({"csv":{"delimiter":",","decimal_point":".","newline":"\r\n","line_number_limit":0}})";

struct Url {
  int port = 0;
  std::string token;
};

class SettingsEdit : public ::testing::Test {
 protected:
  SettingsEdit() {
    char tmpl[] = "/tmp/zuv-edit-XXXXXX";
    dir_ = mkdtemp(tmpl);
    env_ = {"XDG_CONFIG_HOME=" + dir_ + "/config", "HOME=" + dir_, "XDG_RUNTIME_DIR=" + dir_};
    mkdir((dir_ + "/config").c_str(), 0700);
    mkdir((dir_ + "/config/tarnic").c_str(), 0700);
    std::ofstream(dir_ + "/config/tarnic/settings-signing.key") << Hex(TestKey()) << "\n";
    zuvsim::SettingsState st;
    st.signingKey = TestKey();
    // The csv block as the logger holds it: ";" "," CR LF, no line limit.
    st.blocks[30] = {';', 0, ',', 0, '\r', '\n', 0, 0, 0, 0, 0};
    store_ = std::make_unique<zuvsim::SettingsAttachment>(sim_, st);
  }
  ~SettingsEdit() override {
    store_.reset();
    std::system(("rm -rf " + dir_).c_str());
  }

  // Runs `settings edit --json` and calls `body` with the URL once it is
  // printed; then ends the server through /api/exit.
  tarnictest::Run Edit(const std::function<void(const Url&)>& body,
                       const std::vector<std::string>& port = {"--http-port", "0"},
                       const std::vector<std::string>& more = {}) {
    bool done = false;
    std::vector<std::string> args = {"--json", "--port", sim_.Path(), "settings", "edit"};
    args.insert(args.end(), port.begin(), port.end());
    args.insert(args.end(), more.begin(), more.end());
    return tarnictest::Tarnic(
        args,
        [&](const std::string& out) {
          if (done || out.find('\n') == std::string::npos) return false;
          done = true;
          url_ = Json::parse(out.substr(0, out.find('\n')))["url"];
          const Url u = Resolve(url_);
          body(u);
          // Ends the server also when the body stopped at a failed check.
          httplib::Client c("127.0.0.1", u.port);
          c.set_connection_timeout(1);
          c.Post("/api/exit", {{"X-Editor-Token", u.token}}, "{}", "application/json");
          return false;
        },
        env_);
  }
  // The editor's port and token from the printed URL: the launch page, which
  // forwards to the editor with the token.
  static Url Resolve(const std::string& url) {
    std::string target = url;
    if (url.rfind("file://", 0) == 0) {
      std::ifstream in(url.substr(7));
      const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const auto at = page.find("url=");
      target = at == std::string::npos ? "" : page.substr(at + 4, page.find('"', at) - at - 4);
    }
    Url u;
    const auto host = target.find("127.0.0.1:");
    const auto tok = target.find("token=");
    if (host == std::string::npos || tok == std::string::npos) return u;
    u.port = std::atoi(target.c_str() + host + 10);
    u.token = target.substr(tok + 6);
    return u;
  }
  std::size_t CsvWrites() {
    std::size_t n = 0;
    for (const auto& w : store_->State().writes) n += w.size() > 2 && w[2] == 30;
    return n;
  }

  std::string dir_, url_;
  std::vector<std::string> env_;
  zuvsim::Simulator sim_;
  std::unique_ptr<zuvsim::SettingsAttachment> store_;
};

httplib::Headers Tok(const Url& u) { return {{"X-Editor-Token", u.token}}; }

// A bare connection to the editor, for requests that no well-behaved
// client sends.
class Raw {
 public:
  explicit Raw(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<std::uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~Raw() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  bool Send(const std::string& s) {
    for (std::size_t at = 0; at < s.size();) {
      const ssize_t n = send(fd_, s.data() + at, s.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return false;
      at += static_cast<std::size_t>(n);
    }
    return true;
  }
  bool Readable(int ms) {
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, ms) > 0;
  }
  // All the peer sends until it closes, or what came before the deadline.
  std::string ReadAll(int ms = 10000) {
    std::string out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      if (!Readable(100)) continue;
      char buf[4096];
      const ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }

 private:
  int fd_ = -1;
};

std::string StatusLine(const std::string& rsp) { return rsp.substr(0, rsp.find("\r\n")); }

// The tarnic process serving on this simulator's port, by its arguments.
pid_t TarnicPid(const std::string& simPath) {
  DIR* d = opendir("/proc");
  pid_t found = -1;
  while (dirent* e = d ? readdir(d) : nullptr) {
    std::ifstream in(std::string("/proc/") + e->d_name + "/cmdline", std::ios::binary);
    std::string cmd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (cmd.find(tarnictest::TarnicPath()) == 0 && cmd.find(simPath) != std::string::npos) found = std::atoi(e->d_name);
  }
  if (d) closedir(d);
  return found;
}

// The peak resident size of a process in KiB.
long PeakKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// A change written and then reverted is written both times: the editor
// remembers what it wrote.
TEST_F(SettingsEdit, WritesAgainstWhatWasLastWritten) {
  const auto r = Edit([&](const Url& u) {
    httplib::Client c("127.0.0.1", u.port);
    auto g = c.Get("/api/config", Tok(u));
    ASSERT_TRUE(g);
    ASSERT_EQ(g->status, 200) << g->body;
    EXPECT_EQ(Json::parse(g->body)["csv"]["delimiter"], ";");
    auto p = c.Post("/api/config", Tok(u), kCsvComma, "application/json");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->body, "{\"ok\":true,\"permissionMsg\":null}\n");
    EXPECT_EQ(CsvWrites(), 1u);
    p = c.Post("/api/config", Tok(u), kCsvSemicolon, "application/json");
    EXPECT_EQ(CsvWrites(), 2u);
    p = c.Post("/api/config", Tok(u), kCsvSemicolon, "application/json");
    EXPECT_EQ(p->body, "{\"ok\":true,\"permissionMsg\":null}\n");
    EXPECT_EQ(CsvWrites(), 2u);  // nothing differs
    EXPECT_EQ(store_->State().applied, 2);

    // Refusals change nothing.
    auto h = c.Post("/api/config", {{"X-Editor-Token", u.token}, {"Host", "evil.example"}}, kCsvComma,
                    "application/json");
    EXPECT_EQ(h->status, 403);
    h = c.Post("/api/config", {{"X-Editor-Token", u.token}, {"Origin", "https://evil.example"}}, kCsvComma,
               "application/json");
    EXPECT_EQ(h->status, 403);
    h = c.Post("/api/config", {}, kCsvComma, "application/json");
    EXPECT_EQ(h->status, 403);
    EXPECT_EQ(CsvWrites(), 2u);
    auto x = c.Post("/api/exit", Tok(u), "{}", "application/json");
    EXPECT_EQ(x->body, "{\"ok\":true}\n");
  });
  EXPECT_EQ(r.code, 0) << r.err;
}

// A write with nothing read yet reads the logger first and writes only
// what differs.
TEST_F(SettingsEdit, WriteBeforeAnyRead) {
  const auto r = Edit([&](const Url& u) {
    httplib::Client c("127.0.0.1", u.port);
    auto p = c.Post("/api/config", Tok(u), kCsvSemicolon, "application/json");
    EXPECT_EQ(p->status, 200);
    EXPECT_EQ(CsvWrites(), 0u);
    p = c.Post("/api/config", Tok(u), kCsvComma, "application/json");
    EXPECT_EQ(CsvWrites(), 1u);
    c.Post("/api/exit", Tok(u), "{}", "application/json");
  });
  EXPECT_EQ(r.code, 0) << r.err;
}

// The page in a real browser: it shows the logger's settings, and a value
// changed in its form and written reaches the logger.
TEST_F(SettingsEdit, PageInHeadlessChromium) {
  if (std::system("command -v chromium > /dev/null 2>&1") != 0) GTEST_SKIP() << "chromium not installed";
  std::string failure;
  const auto r = Edit([&](const Url& u) {
    cdptest::Browser b(dir_ + "/chromium");
    ASSERT_TRUE(b.ok());
    const std::string s = b.Open(url_);
    ASSERT_FALSE(s.empty());
    ASSERT_TRUE(b.WaitFor(s, "document.body && document.body.getAttribute('data-ready')", "1", 15000))
        << "page not ready: " << b.Eval(s, "document.body ? document.body.innerText : ''").value_or("").dump();
    EXPECT_EQ(b.Eval(s, "document.title").value_or(""), "ZUV880 Config Editor");
    EXPECT_EQ(b.Eval(s, "document.querySelector('[data-path=\"/csv/delimiter\"]').value").value_or(""), ";");
    b.Eval(s, "(() => { const i = document.querySelector('[data-path=\"/csv/delimiter\"]'); i.value = '|';"
              " document.getElementById('write').click(); return true; })()");
    EXPECT_TRUE(b.WaitFor(s, "document.getElementById('status').textContent", "Settings written.", 10000))
        << b.Eval(s, "document.getElementById('status').textContent").value_or("").dump();
    const auto st = store_->State();
    ASSERT_TRUE(st.blocks.count(30));
    EXPECT_EQ(st.blocks.at(30)[0], '|');
    httplib::Client c("127.0.0.1", u.port);
    c.Post("/api/exit", Tok(u), "{}", "application/json");
  });
  EXPECT_EQ(r.code, 0) << r.err;
}

// Heads the server refuses before any route sees them: two Host headers
// (which one names the server depends on who reads it), too many header
// lines, one line too long.
TEST_F(SettingsEdit, RefusedHeads) {
  const auto r = Edit([&](const Url& u) {
    const std::string host = "Host: 127.0.0.1:" + std::to_string(u.port) + "\r\n";
    const std::string tok = "X-Editor-Token: " + u.token + "\r\n";
    std::string many;
    for (int i = 0; i < 200; ++i) many += "X-N" + std::to_string(i) + ": 1\r\n";
    const struct {
      const char* name;
      std::string req;
      const char* status;
    } cases[] = {
        {"one host", "GET /api/logger HTTP/1.1\r\n" + host + tok + "\r\n", "HTTP/1.1 200 OK"},
        {"two hosts", "GET /api/logger HTTP/1.1\r\n" + host + "Host: evil.example:" + std::to_string(u.port) + "\r\n" +
                          tok + "\r\n",
         "HTTP/1.1 400 Bad Request"},
        {"many header lines", "GET / HTTP/1.1\r\n" + host + many + "\r\n", "HTTP/1.1 431 Request Header Fields Too Large"},
        {"one long line", "GET / HTTP/1.1\r\n" + host + "X-Long: " + std::string(20000, 'a') + "\r\n\r\n",
         "HTTP/1.1 431 Request Header Fields Too Large"},
        {"body of unknown length", "POST /api/config/validate HTTP/1.1\r\n" + host + tok +
                                       "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n",
         "HTTP/1.1 411 Length Required"},
        {"two body lengths", "POST /api/config/validate HTTP/1.1\r\n" + host + tok +
                                 "Content-Type: application/json\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}",
         "HTTP/1.1 400 Bad Request"},
        {"body over 1 MiB, refused before it is sent", "POST /api/config/validate HTTP/1.1\r\n" + host + tok +
                                 "Content-Type: application/json\r\nContent-Length: 1048577\r\n\r\n",
         "HTTP/1.1 413 Payload Too Large"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      Raw raw(u.port);
      ASSERT_TRUE(raw.ok());
      raw.Send(c.req);
      const std::string rsp = raw.ReadAll();
      EXPECT_EQ(StatusLine(rsp), c.status) << rsp.substr(0, 200);
    }
  });
  EXPECT_EQ(r.code, 0) << r.err;
}

// A head of 32 MiB in small lines is refused as soon as it passes the cap,
// and what was sent after that is not kept.
TEST_F(SettingsEdit, EndlessHeadIsNotStored) {
  const auto r = Edit([&](const Url& u) {
    const pid_t pid = TarnicPid(sim_.Path());
    ASSERT_GT(pid, 0);
    const long before = PeakKiB(pid);
    Raw raw(u.port);
    ASSERT_TRUE(raw.ok());
    raw.Send("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(u.port) + "\r\n");
    std::string chunk;
    while (chunk.size() < (64u << 10)) chunk += "X-A: b\r\n";
    bool answered = false;
    for (std::size_t sent = 0; sent < (32u << 20) && !answered; sent += chunk.size()) {
      if (!raw.Send(chunk)) break;
      answered = raw.Readable(0);
    }
    if (!answered) raw.Send("\r\n");
    EXPECT_EQ(StatusLine(raw.ReadAll()), "HTTP/1.1 431 Request Header Fields Too Large");
    EXPECT_LT(PeakKiB(pid) - before, 16 * 1024) << "KiB before: " << before;
    httplib::Client c("127.0.0.1", u.port);
    auto g = c.Get("/api/logger", Tok(u));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->status, 200);
  });
  EXPECT_EQ(r.code, 0) << r.err;
}

// Clients that send their heads a byte at a time hold no worker: a normal
// request is answered while 64 of them are connected, and each of them is
// sent away once its head is overdue.
TEST_F(SettingsEdit, SlowClientsDoNotStopTheServer) {
  const auto r = Edit([&](const Url& u) {
    std::vector<std::unique_ptr<Raw>> slow;
    for (int i = 0; i < 64; ++i) {
      slow.push_back(std::make_unique<Raw>(u.port));
      ASSERT_TRUE(slow.back()->ok());
      slow.back()->Send("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(u.port) + "\r\nX-Slow: ");
    }
    std::mutex mu;
    std::condition_variable cv;
    bool stop = false;
    // One byte per client and second: each stays well within any
    // per-read time-out, and never finishes its head.
    std::thread trickle([&] {
      std::unique_lock<std::mutex> lk(mu);
      while (!cv.wait_for(lk, std::chrono::seconds(1), [&] { return stop; }))
        for (auto& s : slow) s->Send("a");
    });
    httplib::Client c("127.0.0.1", u.port);
    c.set_read_timeout(10);
    auto g = c.Get("/api/logger", Tok(u));
    EXPECT_TRUE(g && g->status == 200);
    int sentAway = 0;
    for (auto& s : slow) sentAway += StatusLine(s->ReadAll(15000)) == "HTTP/1.1 408 Request Timeout";
    {
      std::lock_guard<std::mutex> lk(mu);
      stop = true;
    }
    cv.notify_all();
    trickle.join();
    EXPECT_EQ(sentAway, 64);
  });
  EXPECT_EQ(r.code, 0) << r.err;
}

// Any local user may hold the default port: the editor then serves on a
// free one and says so. A port the user named is not replaced.
TEST_F(SettingsEdit, TakenPorts) {
  // Held here, unless someone else holds it already.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(18777);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool held = bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 && listen(fd, 1) == 0;
  ASSERT_TRUE(held || errno == EADDRINUSE) << std::strerror(errno);
  int served = 0;
  auto r = Edit([&](const Url& u) { served = u.port; }, {});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_GT(served, 0);
  EXPECT_NE(served, 18777);
  EXPECT_NE(r.err.find("HTTP port 18777 is in use; serving on port " + std::to_string(served) + " instead"),
            std::string::npos)
      << r.err;
  close(fd);

  httplib::Server other;
  const int taken = other.bind_to_any_port("127.0.0.1");
  ASSERT_GT(taken, 0);
  r = Edit([&](const Url&) { ADD_FAILURE() << "served on a taken port"; }, {"--http-port", std::to_string(taken)});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("listen tcp 127.0.0.1:" + std::to_string(taken) + ": bind: address already in use"),
            std::string::npos)
      << r.err;
}

// The token opens the API, so it stands in no command line (any local user
// reads those) and in no output: the browser is opened on a page that only
// this user can read, and the page goes when the editor ends.
TEST_F(SettingsEdit, TokenStaysPrivate) {
  // A browser opener that notes what it was given and fails, so that the
  // program prints its URL as well.
  mkdir((dir_ + "/bin").c_str(), 0700);
  std::ofstream(dir_ + "/bin/xdg-open") << "#!/bin/sh\necho \"$@\" > " << dir_ << "/opened\nexit 3\n";
  chmod((dir_ + "/bin/xdg-open").c_str(), 0700);
  env_.push_back("PATH=" + dir_ + "/bin:/usr/bin:/bin");
  std::string token, page;
  const auto r = Edit(
      [&](const Url& u) {
        token = u.token;
        ASSERT_EQ(url_.rfind("file://" + dir_ + "/", 0), 0u) << url_;
        page = url_.substr(7);
        struct stat st{};
        ASSERT_EQ(stat(page.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        ASSERT_EQ(stat(page.substr(0, page.rfind('/')).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        httplib::Client c("127.0.0.1", u.port);
        auto g = c.Get("/api/logger", Tok(u));
        ASSERT_TRUE(g);
        EXPECT_EQ(g->status, 200);
      },
      {"--http-port", "0"}, {"--open-browser"});
  EXPECT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(token.size(), 32u);
  std::ifstream in(dir_ + "/opened");
  const std::string opened((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(opened, url_ + "\n");
  for (const std::string* s : {&r.out, &r.err, &opened}) EXPECT_EQ(s->find(token), std::string::npos) << *s;
  struct stat st{};
  EXPECT_NE(stat(page.substr(0, page.rfind('/')).c_str(), &st), 0) << "the page's folder is left behind";
}

}  // namespace
