// The settings editor's local web server: a JSON API over the six logger
// operations the command hands it, and the editor page compiled into the
// program. The server knows nothing of the serial link.
//
// Only this program's own page may use it: the Host must be this loopback
// address and port (no DNS rebinding), a POST must come from no foreign
// Origin and carry JSON, bodies are capped at 1 MiB, and every API request
// carries the per-run token that the launch page hands to the browser.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tarnic/pkg/ctxmutex/context.h"
#include "tarnic/pkg/zuv880/config/config.h"
#include "tarnic/pkg/zuv880/config/schema.h"
#include "tarnic/pkg/zuv880/device.h"

namespace tarnic::configeditor {

namespace config = zuv880::config;

struct Option {
  std::function<Result<config::V1Collection>(const Context&)> LoadConfig;
  std::function<Result<std::vector<std::string>>(const Context&, const config::V1Collection&)> WriteConfig;
  std::function<Error(const Context&, std::int8_t role, const std::string& password)> Unlock;
  std::function<Error(const Context&, std::int8_t role, const std::string& password)> Lock;
  std::function<Result<std::pair<std::int8_t, bool>>(const Context&)> LockStatus;
  std::function<Result<zuv880::Zuv880>(const Context&)> Logger;
};

constexpr std::size_t kMaxBody = config::kMaxDocumentSize;
constexpr const char* kTokenHeader = "X-Editor-Token";

struct Request {
  std::string method;  // "GET", "POST", ...
  std::string path;    // without the query
  std::string host, origin, contentType, token;
  std::string body;
};

struct Response {
  int status = 200;
  std::string contentType;
  std::string body;
};

// "user" 0, "operator" 1, "owner" 2 after trimming and lower-casing.
Result<std::int8_t> parseRole(const std::string& text);

// A fresh token of 32 hex digits from the system's random source.
std::string NewToken();

class Server {
 public:
  Server(Context ctx, Option opt, std::string token);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Fetches the device model once; an error means no server.
  Error Init();
  // The port the Host header must name (set by Listen; tests set it).
  void SetPort(int port) { port_ = port; }
  int port() const { return port_; }
  const std::string& token() const { return token_; }

  // One request through the checks and the routes.
  Response Handle(const Request& r);

  // Binds 127.0.0.1:port (0: any free port) and records the port. With
  // `orAnyFree`, a port that someone else holds gives way to a free one.
  Error Listen(int port, bool orAnyFree = false);
  // Serves until Shutdown, POST /api/exit or the end of the context.
  Error Serve();
  void Shutdown();

 private:
  Response route(const Request& r);
  struct Impl;
  Context ctx_;
  Option opt_;
  std::string token_;
  int port_ = 0;
  std::mutex mu_;  // every operation that talks to the logger
  std::optional<zuv880::Zuv880> logger_;
  std::unique_ptr<Impl> impl_;
  std::atomic<bool> exitRequested_{false};
};

// Start: Init, Listen on 127.0.0.1:port (another free port when that one
// is taken and `orAnyFree`), then `listening(url, port)` and Serve. The URL
// names the launch page, which alone holds the run's token; the page is
// removed when Start returns.
Error Start(const Context& ctx, int port, bool orAnyFree, Option opt,
            const std::function<void(const std::string& url, int port)>& listening);

}  // namespace tarnic::configeditor
