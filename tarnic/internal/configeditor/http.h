// The settings editor's HTTP/1.1 server on a loopback socket.
//
// One thread reads every connection without blocking until its request is
// whole, under caps on the head (size and number of header lines) and the
// body, and within a deadline (a few seconds for the head, a rate floor
// for the body). Only whole requests reach the few worker threads, so slow
// or idle clients hold no worker, and what a request may grow to is bounded
// before it is stored. Every answer closes its connection.
#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnic/pkg/ctxmutex/error.h"

namespace tarnic::configeditor {

struct HttpRequest {
  std::string method;  // "GET", "POST", ...
  std::string target;  // as sent: path and query
  std::string path;    // without the query
  std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
  std::string body;

  // The first value of a header (name in any case), "" when absent.
  std::string Header(std::string_view name) const;
  std::size_t Count(std::string_view name) const;
};

struct HttpResponse {
  int status = 200;
  std::string contentType;
  std::string body;
  bool last = false;  // the server stops once this answer has gone out
};

struct HttpLimits {
  std::size_t maxHeadBytes = 16 * 1024;  // request line and header lines
  std::size_t maxHeaders = 64;
  std::size_t maxBody = 1 << 20;
  std::chrono::milliseconds headDeadline{5000};  // from the connection's start
  std::size_t bodyBytesPerSecond = 64 * 1024;    // the floor after the head
  std::chrono::milliseconds writeDeadline{10000};
  std::size_t maxConnections = 256;
  int workers = 4;
};

// What the bytes a connection has sent so far make of its request head.
struct HeadRead {
  enum Kind { More, Refused, Whole };
  Kind kind = More;        // More: the head has not ended yet
  int status = 0;          // Refused: the answer's status
  std::string text;        //   and its text
  std::size_t bodyAt = 0;  // Whole: where the body starts in the bytes
  std::size_t bodyLen = 0; //   and its announced size
  bool expect = false;     //   the client waits for "100 Continue"
};

// Reads the head at the start of `in` into `req`, under the caps of `lim`;
// the blank line that ends it is looked for from `from` on (the bytes
// before have been searched already). The body is the `bodyLen` bytes from
// `bodyAt`, once they are there. The same bytes give the same answer
// however they were split into reads.
HeadRead ReadHead(std::string_view in, const HttpLimits& lim, HttpRequest& req, std::size_t from = 0);

class HttpServer {
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;
  // The answer to a request refused before it reached the handler.
  using Refusal = std::function<HttpResponse(int status, const std::string& text)>;

  explicit HttpServer(HttpLimits limits = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds 127.0.0.1:port (0: any free port). `inUse` tells whether the port
  // was taken by someone else.
  Error Bind(int port, bool* inUse = nullptr);
  int port() const { return port_; }
  // Serves on the calling thread until Stop or an answer marked last.
  void Serve(const Handler& handler, const Refusal& refusal);
  // From any thread; also before Serve.
  void Stop();

 private:
  struct Loop;
  HttpLimits limits_;
  int listenFd_ = -1;
  int wakeFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
};

}  // namespace tarnic::configeditor
