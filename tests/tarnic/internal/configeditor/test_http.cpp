// The editor's HTTP layer reading request heads: what it lets through,
// what it refuses and with which status, and that how the bytes arrive
// does not change the answer.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "tarnic/internal/configeditor/http.h"

using namespace tarnic::configeditor;

namespace {

const std::string kLine = "POST /api/config HTTP/1.1\r\nHost: 127.0.0.1:18777\r\n";

// Reads `bytes` as the server reads a connection, at most `step` bytes at
// a time, until the head has ended or is refused.
HeadRead Feed(const std::string& bytes, std::size_t step, const HttpLimits& lim = {}) {
  HttpRequest req;
  std::string in;
  HeadRead r;
  while (in.size() < bytes.size()) {
    const std::size_t from = in.size() < 3 ? 0 : in.size() - 3;
    in += bytes.substr(in.size(), std::min(step, lim.maxHeadBytes + 4 - in.size()));
    r = ReadHead(in, lim, req, from);
    if (r.kind != HeadRead::More) break;
  }
  return r;
}

}  // namespace

// Heads that could frame the body in two ways, or that other readers would
// split into other lines, are refused; plain ones give their body length.
TEST(EditorHttpHead, BodyFramingAndLines) {
  const struct {
    const char* name;
    std::string head;
    int status;  // 0: let through
    std::size_t bodyLen;
  } cases[] = {
      {"no body", kLine + "\r\n", 0, 0},
      {"length", kLine + "Content-Length: 12\r\n\r\n", 0, 12},
      {"length with leading zeros and blanks", kLine + "Content-Length: \t007 \r\n\r\n", 0, 7},
      {"name in other case", kLine + "CONTENT-length: 3\r\n\r\n", 0, 3},
      {"signed length", kLine + "Content-Length: +5\r\n\r\n", 400, 0},
      {"negative length", kLine + "Content-Length: -1\r\n\r\n", 400, 0},
      {"hex length", kLine + "Content-Length: 0x10\r\n\r\n", 400, 0},
      {"length list", kLine + "Content-Length: 5, 5\r\n\r\n", 400, 0},
      {"empty length", kLine + "Content-Length:\r\n\r\n", 400, 0},
      {"length past 64 bits", kLine + "Content-Length: 18446744073709551617\r\n\r\n", 400, 0},
      {"length over the cap", kLine + "Content-Length: 1048577\r\n\r\n", 413, 0},
      {"two lengths", kLine + "Content-Length: 2\r\nContent-Length: 2\r\n\r\n", 400, 0},
      {"chunked", kLine + "Transfer-Encoding: chunked\r\n\r\n", 411, 0},
      {"chunked in other case, with a length", kLine + "Content-Length: 2\r\ntRANSFER-eNCODING: gzip, Chunked\r\n\r\n",
       411, 0},
      {"folded line", kLine + "Content-Length: 2\r\n 3\r\n\r\n", 400, 0},
      {"blank before the colon", kLine + "Content-Length : 2\r\n\r\n", 400, 0},
      {"two hosts", kLine + "Host: evil.example\r\n\r\n", 400, 0},
      {"absolute form", "GET http://evil.example/ HTTP/1.1\r\nHost: 127.0.0.1:18777\r\n\r\n", 400, 0},
      {"bare LF ends a line for others", kLine + "X-A: b\nContent-Length: 5\r\n\r\n", 400, 0},
      {"bare LF in the target", "GET /\nHost: evil.example HTTP/1.1\r\nHost: 127.0.0.1:18777\r\n\r\n", 400, 0},
      {"bare CR", kLine + "X-A: b\rContent-Length: 5\r\n\r\n", 400, 0},
      {"NUL in a value", kLine + std::string("X-Editor-Token: a\0b\r\n\r\n", 23), 400, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpRequest req;
    const HeadRead r = ReadHead(c.head, {}, req);
    if (c.status == 0) {
      ASSERT_EQ(r.kind, HeadRead::Whole) << r.status << " " << r.text;
      EXPECT_EQ(r.bodyAt, c.head.size());
      EXPECT_EQ(r.bodyLen, c.bodyLen);
    } else {
      EXPECT_EQ(r.kind, HeadRead::Refused);
      EXPECT_EQ(r.status, c.status) << r.text;
    }
  }
}

// A head as long as the cap allows is let through, also when the first
// read ends inside the blank line that closes it.
TEST(EditorHttpHead, SameAnswerHoweverTheBytesArrive) {
  HttpLimits lim;
  lim.maxHeadBytes = 512;
  std::string head = kLine + "X-Fill: ";
  head += std::string(lim.maxHeadBytes - head.size(), 'a');
  head += "\r\n\r\n";
  for (const std::size_t step : {std::size_t{1}, lim.maxHeadBytes + 1, lim.maxHeadBytes + 2, lim.maxHeadBytes + 3,
                                 head.size()}) {
    SCOPED_TRACE(step);
    const HeadRead r = Feed(head, step, lim);
    EXPECT_EQ(r.kind, HeadRead::Whole) << r.status << " " << r.text;
    EXPECT_EQ(r.bodyAt, head.size());
  }
  const std::string over = kLine + "X-Fill: " + std::string(lim.maxHeadBytes, 'a') + "\r\n\r\n";
  for (const std::size_t step : {std::size_t{100}, over.size()}) EXPECT_EQ(Feed(over, step, lim).status, 431);
  // Many lines end in a bare LF: refused, however they arrive.
  std::string lines = kLine;
  for (int i = 0; i < 80; ++i) lines += "X-A: b\n";
  lines += "\r\n\r\n";
  for (const std::size_t step : {std::size_t{100}, lines.size()}) EXPECT_EQ(Feed(lines, step).kind, HeadRead::Refused);
}

namespace {

int Connect(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<std::uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// What the peer sends until it closes (or 5 s pass).
std::string ReadAll(int fd) {
  std::string out;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

// Closes with a reset instead of an orderly end.
void Reset(int fd) {
  linger l{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  close(fd);
}

std::size_t OpenFds() {
  std::size_t n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

}  // namespace

// Clients that reset in the middle of a head, of a body or while their
// request is in work leave no descriptor behind; at the connection cap the
// oldest idle connection makes room for a new one.
TEST(EditorHttpServer, VanishingClientsAndTheCap) {
  HttpLimits lim;
  lim.maxConnections = 4;
  HttpServer http(lim);
  ASSERT_FALSE(http.Bind(0));
  std::mutex mu;
  std::condition_variable cv;
  bool release = false;
  std::thread t([&] {
    http.Serve(
        [&](const HttpRequest& r) {
          if (r.path == "/hold") {
            std::unique_lock<std::mutex> lk(mu);
            cv.wait(lk, [&] { return release; });
          }
          return HttpResponse{200, "text/plain", r.path, false};
        },
        [](int status, const std::string& text) { return HttpResponse{status, "text/plain", text, false}; });
  });
  const std::string get = "GET /a HTTP/1.1\r\nHost: x\r\n\r\n";
  const std::size_t before = OpenFds();
  for (const std::string& part : {std::string("GET /a HTTP/1.1\r\nHo"), std::string("POST /a HTTP/1.1\r\nContent-Length: 9\r\n\r\n{"),
                                 std::string("GET /hold HTTP/1.1\r\n\r\n")}) {
    const int fd = Connect(http.port());
    ASSERT_GE(fd, 0);
    send(fd, part.data(), part.size(), MSG_NOSIGNAL);
    Reset(fd);
  }
  {
    std::lock_guard<std::mutex> lk(mu);
    release = true;
  }
  cv.notify_all();
  // Answered after the server took the connections above.
  const int later = Connect(http.port());
  ASSERT_GE(later, 0);
  send(later, get.data(), get.size(), MSG_NOSIGNAL);
  EXPECT_NE(ReadAll(later), "");
  close(later);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (OpenFds() > before && std::chrono::steady_clock::now() < end) std::this_thread::yield();
  EXPECT_EQ(OpenFds(), before);

  int idle[4];
  for (int& fd : idle) {
    fd = Connect(http.port());
    ASSERT_GE(fd, 0);
    send(fd, "G", 1, MSG_NOSIGNAL);
  }
  const int fresh = Connect(http.port());
  ASSERT_GE(fresh, 0);
  send(fresh, get.data(), get.size(), MSG_NOSIGNAL);
  const std::string rsp = ReadAll(fresh);
  EXPECT_EQ(rsp.substr(0, rsp.find("\r\n")), "HTTP/1.1 200 OK");
  EXPECT_NE(rsp.find("\r\nConnection: close\r\n"), std::string::npos);
  EXPECT_EQ(ReadAll(idle[0]), "");  // dropped unanswered
  for (int fd : idle) close(fd);
  close(fresh);
  http.Stop();
  t.join();
}
