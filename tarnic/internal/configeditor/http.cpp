/*
 * Serves HTTP/1.x on the IPv4 loopback address, one request per connection, with a single poll
 * loop and a few worker threads. Bind opens the listening socket; Serve then runs a Loop until
 * Stop is called or an answer marked as last has gone out. The loop reads and parses requests and
 * queues them as jobs; a worker calls the handler, queues the response and wakes the loop through
 * an eventfd, and the loop sends it. Refused requests are answered by the loop itself. Connections
 * belong to the loop thread, while the queues and the quit flag are shared under one mutex.
 */
#include "tarnic/internal/configeditor/http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace tarnic::configeditor {

namespace {

using Clock = std::chrono::steady_clock;

// After its answer a connection is read and thrown away for a moment, so
// that a client still sending does not get a reset instead of the answer.
constexpr std::chrono::milliseconds kDrainTime{1000};

std::string Lower(std::string s) {
  // The cast matters: std::tolower is undefined for negative char values.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The range check also catches NUL, which strchr would otherwise find as the end of its own list.
bool IsToken(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (c <= 32 || c >= 127 || std::strchr("\"(),/:;<=>?@[\\]{}", c)) return false;
  return true;
}

const char* Reason(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 422: return "Unprocessable Entity";
    case 431: return "Request Header Fields Too Large";
    case 502: return "Bad Gateway";
    default: return "Status";
  }
}

// Content-Length counts the body even when it is left out, so a HEAD answer states the length a
// GET would have.
std::string Format(const HttpResponse& r, bool head) {
  std::string s = fmt::format(
      "HTTP/1.1 {} {}\r\nContent-Type: {}\r\nContent-Length: {}\r\nCache-Control: no-store\r\n"
      "X-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n",
      r.status, Reason(r.status), r.contentType, r.body.size());
  if (!head) s += r.body;
  return s;
}

// Parses the head (request line and header lines, without the blank line)
// into `req`, with what it says of the body.
HeadRead ParseHead(std::string_view head, const HttpLimits& lim, HttpRequest& req) {
  const auto refuse = [](int status, const char* text) { return HeadRead{HeadRead::Refused, status, text}; };
  std::vector<std::string_view> lines;
  while (!head.empty()) {
    const auto e = head.find("\r\n");
    // The last line has no CRLF of its own, as ReadHead cuts the head before the blank line;
    // substr then takes the rest.
    lines.push_back(head.substr(0, e));
    if (e == std::string_view::npos) break;
    head.remove_prefix(e + 2);
  }
  if (lines.empty()) return refuse(400, "malformed request line");
  if (lines.size() - 1 > lim.maxHeaders) return refuse(431, "too many header fields");
  // A CR or LF left in a line ends it for some readers and not for others,
  // and a NUL cuts a text short: such a head means different things to
  // different readers.
  for (const std::string_view l : lines)
    if (l.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
      return refuse(400, "bare CR, LF or NUL in the request head");
  const std::string_view line = lines[0];
  // The method ends at the first blank and the version starts after the last. "GET /x" has just
  // one blank, so a equals b and it is refused.
  const auto a = line.find(' '), b = line.rfind(' ');
  if (a == std::string_view::npos || a == b) return refuse(400, "malformed request line");
  req.method = std::string(line.substr(0, a));
  req.target = std::string(line.substr(a + 1, b - a - 1));
  const std::string_view version = line.substr(b + 1);
  if (!IsToken(req.method) || req.target.empty() || req.target[0] != '/' || version.rfind("HTTP/1.", 0) != 0 ||
      version.size() != 8)
    return refuse(400, "malformed request line");
  // "/a?x=1" gives the path "/a"; without a query or fragment the whole target is the path.
  req.path = req.target.substr(0, req.target.find_first_of("?#"));
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view l = lines[i];
    const auto c = l.find(':');
    // Folded lines and names with blanks are refused: they are read
    // differently by different parsers.
    if (c == std::string_view::npos || !IsToken(l.substr(0, c))) return refuse(400, "malformed header field");
    // Names are stored in lower case; Header and Count rely on that when they compare.
    req.headers.emplace_back(Lower(std::string(l.substr(0, c))), std::string(TrimBlanks(l.substr(c + 1))));
  }
  // Which of two Host headers names the server depends on who reads it.
  if (req.Count("host") > 1) return refuse(400, "more than one Host header");
  // With every transfer encoding refused, Content-Length alone decides where a body ends.
  if (req.Count("transfer-encoding") > 0) return refuse(411, "a request body needs a Content-Length");
  HeadRead r;
  r.kind = HeadRead::Whole;
  if (const std::size_t n = req.Count("content-length"); n > 0) {
    const std::string v = req.Header("content-length");
    // Twelve digits fit in 64 bits, so stoull below cannot overflow, and the digit check keeps out
    // the signs and blanks it would accept. A repeated header is refused even if both values
    // agree.
    if (n > 1 || v.empty() || v.size() > 12 || v.find_first_not_of("0123456789") != std::string::npos)
      return refuse(400, "malformed Content-Length");
    r.bodyLen = std::stoull(v);
    if (r.bodyLen > lim.maxBody) return refuse(413, "request body too large");
  }
  r.expect = Lower(req.Header("expect")) == "100-continue";
  return r;
}

}  // namespace

// The search for the blank line starts at `from`, so that a head arriving in pieces is not scanned
// from the start each time. The caller has to step back three bytes, since the four-byte mark may
// be split between two reads.
HeadRead ReadHead(std::string_view in, const HttpLimits& lim, HttpRequest& req, std::size_t from) {
  const auto end = in.find("\r\n\r\n", from);
  if (end == std::string_view::npos) {
    // Refused as soon as the head is too long or has too many lines,
    // without waiting for its end. Up to three bytes past the cap may be
    // the start of the blank line that ends a head within it.
    const std::size_t lines = static_cast<std::size_t>(std::count(in.begin(), in.end(), '\n'));
    if (in.size() > lim.maxHeadBytes + 3) return {HeadRead::Refused, 431, "request header fields too large"};
    // The request line adds one to the count: with maxHeaders 2, three line ends are still fine
    // while the blank line is awaited.
    if (lines > lim.maxHeaders + 1) return {HeadRead::Refused, 431, "too many header fields"};
    return {};
  }
  if (end > lim.maxHeadBytes) return {HeadRead::Refused, 431, "request header fields too large"};
  HeadRead r = ParseHead(in.substr(0, end), lim, req);
  r.bodyAt = end + 4;
  return r;
}

// Gives the first match. A missing header and an empty one both come back as an empty string;
// Count tells them apart.
std::string HttpRequest::Header(std::string_view name) const {
  const std::string key = Lower(std::string(name));
  for (const auto& [k, v] : headers)
    if (k == key) return v;
  return {};
}

std::size_t HttpRequest::Count(std::string_view name) const {
  const std::string key = Lower(std::string(name));
  return static_cast<std::size_t>(
      std::count_if(headers.begin(), headers.end(), [&](const auto& h) { return h.first == key; }));
}

// Non-blocking, so neither a read of an empty counter nor a write to a full one can stall a
// thread.
HttpServer::HttpServer(HttpLimits limits) : limits_(limits) { wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

HttpServer::~HttpServer() {
  if (listenFd_ >= 0) close(listenFd_);
  if (wakeFd_ >= 0) close(wakeFd_);
}

// An earlier listening socket is replaced once the new one listens; on failure it stays in use.
Error HttpServer::Bind(int port, bool* inUse) {
  if (inUse) *inUse = false;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return Error::New(fmt::format("listen tcp 127.0.0.1:{}: socket: {}", port, std::strerror(errno)));
  // Only SO_REUSEADDR (a restart within TIME_WAIT): never SO_REUSEPORT, so
  // that a second server on the port fails to bind instead of sharing it.
  int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<std::uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(fd, 128) != 0) {
    // Saved first, because close may change errno.
    const int e = errno;
    close(fd);
    if (inUse) *inUse = e == EADDRINUSE;
    const std::string why = e == EADDRINUSE ? "address already in use" : std::strerror(e);
    return Error::New(fmt::format("listen tcp 127.0.0.1:{}: bind: {}", port, why));
  }
  socklen_t len = sizeof sa;
  // Port 0 lets the kernel choose, so the real port is read back from the socket.
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  if (listenFd_ >= 0) close(listenFd_);
  listenFd_ = fd;
  port_ = ntohs(sa.sin_port);
  return {};
}

void HttpServer::Stop() {
  // Set before the wake-up, so that the loop finds the flag when poll returns.
  stop_ = true;
  const std::uint64_t one = 1;
  if (write(wakeFd_, &one, sizeof one) < 0) {
    // The counter is full: the loop is being woken anyway.
  }
}

// The state of one serving run: the connections (loop thread only) and the
// queues between the loop and the workers.
struct HttpServer::Loop {
  // A request passes through the states in this order; a refusal jumps from Head or Body to
  // Writing. A request without a body leaves Body in the same Read call.
  enum class State { Head, Body, Working, Writing, Draining };
  // Does not close fd when destroyed: code that erases a Conn has to close it first.
  struct Conn {
    int fd = -1;
    State state = State::Head;
    std::string in;
    std::size_t headEnd = 0, bodyLen = 0;
    HttpRequest req;
    std::string out;
    std::size_t sent = 0;
    // The deadline is set anew for the body, the answer and the draining, and is ignored while a
    // worker has the request. The opening time stays and decides which connection makes room in
    // Accept.
    Clock::time_point opened, deadline;
    bool last = false;
    bool headOnly = false;  // a HEAD request: the answer has no body
  };
  struct Done {
    std::uint64_t id;
    HttpResponse rsp;
  };

  HttpServer& s;
  const Handler& handler;
  const Refusal& refusal;
  std::map<std::uint64_t, Conn> conns;
  // Ids are not reused, unlike descriptor numbers, so an id noted before an eviction cannot match
  // a newcomer.
  std::uint64_t nextId = 1;
  bool stopping = false;

  // Guards jobs, done and quit.
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::pair<std::uint64_t, HttpRequest>> jobs;
  std::vector<Done> done;
  bool quit = false;
  std::vector<std::thread> workers;

  Loop(HttpServer& server, const Handler& h, const Refusal& r) : s(server), handler(h), refusal(r) {}

  void Work() {
    for (;;) {
      std::pair<std::uint64_t, HttpRequest> job;
      {
        std::unique_lock<std::mutex> lk(mu);
        cv.wait(lk, [&] { return quit || !jobs.empty(); });
        // Checked before the queue, so jobs still waiting at shutdown are dropped.
        if (quit) return;
        job = std::move(jobs.front());
        jobs.pop_front();
      }
      // Called without the lock; with several workers the handler has to stand parallel calls.
      HttpResponse rsp = handler(job.second);
      {
        std::lock_guard<std::mutex> lk(mu);
        done.push_back({job.first, std::move(rsp)});
      }
      // Written after the response is queued, so the loop finds it once it has read the counter.
      const std::uint64_t one = 1;
      if (write(s.wakeFd_, &one, sizeof one) < 0) {
      }
    }
  }

  void Answer(Conn& c, const HttpResponse& r, Clock::time_point now) {
    c.out = Format(r, c.headOnly);
    c.sent = 0;
    c.last = r.last;
    c.state = State::Writing;
    c.deadline = now + s.limits_.writeDeadline;
    c.in.clear();
    c.in.shrink_to_fit();
    // Tries to send at once, so the state may already be Draining when this returns.
    Flush(c, now);
  }

  void Refuse(Conn& c, int status, const std::string& text, Clock::time_point now) { Answer(c, refusal(status, text), now); }

  void Flush(Conn& c, Clock::time_point now) {
    while (c.sent < c.out.size()) {
      // MSG_NOSIGNAL turns a vanished client into an error instead of a SIGPIPE that could end the
      // process.
      const ssize_t n = send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      // The socket is full: the state stays Writing and Run polls for POLLOUT.
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (n <= 0) {
        // A failed send counts as finished, so that a last answer still stops the server.
        c.sent = c.out.size();
        break;
      }
      c.sent += static_cast<std::size_t>(n);
    }
    if (c.last) stopping = true;
    // Closing just the sending side shows the client the end of the answer while its remaining
    // bytes can still be read.
    shutdown(c.fd, SHUT_WR);
    c.out.clear();
    c.out.shrink_to_fit();
    c.state = State::Draining;
    c.deadline = now + kDrainTime;
  }

  // Reads what the connection has; false when it is to be closed.
  bool Read(Conn& c, Clock::time_point now) {
    const HttpLimits& lim = s.limits_;
    char buf[16384];
    // A few reads per turn, so that one fast sender cannot hold the loop.
    for (int turn = 0; turn < 16; ++turn) {
      std::size_t want = sizeof buf;
      // Never 0, which would make recv return 0 and look like a closed connection: a head still
      // incomplete holds at most maxHeadBytes + 3 bytes, and a full body has already left the Body
      // state.
      if (c.state == State::Head) want = std::min(want, lim.maxHeadBytes + 4 - c.in.size());
      if (c.state == State::Body) want = std::min(want, c.headEnd + c.bodyLen - c.in.size());
      const ssize_t n = recv(c.fd, buf, want, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      if (n <= 0) return false;  // the client went away or reset
      if (c.state == State::Draining) continue;
      const std::size_t from = c.in.size() < 3 ? 0 : c.in.size() - 3;
      c.in.append(buf, static_cast<std::size_t>(n));
      if (c.state == State::Head) {
        const HeadRead h = ReadHead(c.in, lim, c.req, from);
        if (h.kind == HeadRead::More) continue;
        // True keeps the connection open so that the refusal can be sent.
        if (h.kind == HeadRead::Refused) return Refuse(c, h.status, h.text, now), true;
        c.headEnd = h.bodyAt;
        c.bodyLen = h.bodyLen;
        c.state = State::Body;
        // The allowance grows with the body: 50000 bytes at 10000 bytes per second add 5000 ms.
        // The lower bound of 1 avoids a division by zero.
        c.deadline = now + lim.headDeadline +
                     std::chrono::milliseconds(c.bodyLen * 1000 / std::max<std::size_t>(1, lim.bodyBytesPerSecond));
        // Sent when no body byte has come yet; otherwise the client is not waiting for it.
        if (h.expect && c.bodyLen > 0 && c.in.size() == c.headEnd) {
          static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
          if (send(c.fd, kContinue, sizeof kContinue - 1, MSG_NOSIGNAL) < 0) {
          }
        }
      }
      if (c.state == State::Body && c.in.size() >= c.headEnd + c.bodyLen) {
        // Bytes beyond the stated length are dropped, since a connection carries one request.
        c.req.body = c.in.substr(c.headEnd, c.bodyLen);
        c.in.clear();
        c.in.shrink_to_fit();
        c.state = State::Working;
        return true;
      }
    }
    return true;
  }

  void Accept(Clock::time_point now) {
    for (;;) {
      const int fd = accept4(s.listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) return;
      if (conns.size() >= s.limits_.maxConnections) {
        // Full: the oldest connection that holds no request in work makes
        // room, so that a crowd of slow clients cannot lock others out.
        auto oldest = conns.end();
        for (auto it = conns.begin(); it != conns.end(); ++it) {
          if (it->second.state == State::Working || it->second.state == State::Writing) continue;
          if (oldest == conns.end() || it->second.opened < oldest->second.opened) oldest = it;
        }
        // Everyone is being worked for or written to, so the newcomer is closed without an answer.
        if (oldest == conns.end()) {
          close(fd);
          continue;
        }
        close(oldest->second.fd);
        conns.erase(oldest);
      }
      Conn c;
      c.fd = fd;
      c.opened = now;
      c.deadline = now + s.limits_.headDeadline;
      conns.emplace(nextId++, std::move(c));
    }
  }

  void Run() {
    for (int i = 0; i < std::max(1, s.limits_.workers); ++i) workers.emplace_back([this] { Work(); });
    std::vector<pollfd> pfd;
    std::vector<std::uint64_t> ids;
    while (!s.stop_ && !stopping) {
      auto now = Clock::now();
      pfd.clear();
      ids.clear();
      pfd.push_back({s.wakeFd_, POLLIN, 0});
      pfd.push_back({s.listenFd_, POLLIN, 0});
      auto next = now + std::chrono::seconds(1);
      for (auto& [id, c] : conns) {
        // Not polled: a client that hangs up would make poll return again and again, and the
        // answer arrives through wakeFd_ anyway.
        if (c.state == State::Working) continue;
        // Two fixed entries come first, so ids[i] belongs to pfd[i + 2].
        pfd.push_back({c.fd, static_cast<short>(c.state == State::Writing ? POLLOUT : POLLIN), 0});
        ids.push_back(id);
        next = std::min(next, c.deadline);
      }
      // The cast rounds down, so 1 is added: with 0.4 ms left, poll would otherwise get 0 and spin
      // until the deadline.
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1;
      poll(pfd.data(), pfd.size(), static_cast<int>(std::clamp<long long>(wait, 0, 1000)));
      now = Clock::now();
      if (pfd[0].revents & POLLIN) {
        std::uint64_t v = 0;
        // The read resets the counter, however many workers wrote to it. It comes before the swap,
        // so a response queued after the swap wakes the loop again.
        if (read(s.wakeFd_, &v, sizeof v) < 0) {
        }
        std::vector<Done> ready;
        {
          std::lock_guard<std::mutex> lk(mu);
          ready.swap(done);
        }
        for (auto& d : ready) {
          auto it = conns.find(d.id);
          if (it != conns.end()) Answer(it->second, d.rsp, now);
        }
      }
      if (pfd[1].revents & POLLIN) Accept(now);
      for (std::size_t i = 0; i < ids.size(); ++i) {
        const short ev = pfd[i + 2].revents;
        // Looked up again because Accept may have evicted the connection since poll.
        auto it = conns.find(ids[i]);
        if (!ev || it == conns.end()) continue;
        Conn& c = it->second;
        bool keep = true;
        if (c.state == State::Writing) {
          Flush(c, now);
        } else {
          keep = Read(c, now);
          if (keep && c.state == State::Working) {
            // Has to be noted before the request is moved into the queue.
            c.headOnly = c.req.method == "HEAD";
            {
              std::lock_guard<std::mutex> lk(mu);
              jobs.emplace_back(it->first, std::move(c.req));
            }
            cv.notify_one();
          }
        }
        if (!keep) {
          close(c.fd);
          conns.erase(it);
        }
      }
      // Deadlines are checked after the reads, so data that came in this turn still counts.
      for (auto it = conns.begin(); it != conns.end();) {
        Conn& c = it->second;
        if (c.state == State::Working || now < c.deadline) {
          ++it;
          continue;
        }
        if (c.state == State::Head && c.in.empty()) {
          // Never used (a browser's spare connection, say): closed quietly.
          close(c.fd);
          it = conns.erase(it);
          continue;
        }
        if (c.state == State::Head || c.state == State::Body) {
          // Too slow: the client gets its answer and the connection goes.
          Refuse(c, 408, "request not received in time", now);
          // If the refusal went out in one go, the drain time is skipped and the next turn closes
          // the connection.
          if (c.state == State::Draining) c.deadline = now;
          ++it;
          continue;
        }
        // A last answer that the client did not take in time stops the server all the same.
        if (c.last) stopping = true;
        close(c.fd);
        it = conns.erase(it);
      }
    }
    {
      // Set under the lock, so a worker about to wait cannot miss the notification.
      std::lock_guard<std::mutex> lk(mu);
      quit = true;
    }
    cv.notify_all();
    // Waits for running handlers to return; what they answer now is no longer sent.
    for (auto& w : workers) w.join();
    for (auto& [id, c] : conns) close(c.fd);
    conns.clear();
  }
};

// Blocks until the run ends and returns at once without a bound socket. Loop keeps references to
// both callbacks, which is fine because Run joins the workers before returning.
void HttpServer::Serve(const Handler& handler, const Refusal& refusal) {
  if (listenFd_ < 0) return;
  Loop loop(*this, handler, refusal);
  loop.Run();
}

}  // namespace tarnic::configeditor
