/*
 * Start builds the server in a fixed order: token, device model, port, launch page, then Serve.
 * Serve turns an HttpRequest into a Request, Handle puts it through the access checks, and route
 * picks the operation from opt_ and shapes the answer. Handlers run on worker threads, so calls
 * that reach the logger take mu_, while token_, port_ and logger_ are set before serving and are
 * just read from then on. Listen has to come before Serve, because Handle refuses all requests
 * while port_ is 0.
 */
#include "tarnic/internal/configeditor/server.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <thread>

#include "tarnic/internal/configeditor/http.h"
#include "tarnic/internal/configeditor/launchpage.h"
#include "tarnic/internal/configeditor/webfiles.h"
#include "tarnic/internal/reporter/jsonout.h"
#include "tarnic/pkg/zuv880/config/schema.h"

namespace tarnic::configeditor {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kJson = "application/json";

Response JsonResponse(int status, const Json& j) { return {status, kJson, reporter::EncodeJson(j) + "\n"}; }
Response ApiError(int status, const std::string& text) { return JsonResponse(status, Json{{"error", text}}); }
Response Ok() { return JsonResponse(200, Json{{"ok", true}}); }

// Inner whitespace stays. A text of nothing but whitespace gives "", which the lock route relies
// on to spot a blank password.
std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n\v\f");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n\v\f");
  return s.substr(b, e - b + 1);
}

// The cast to unsigned char is needed because tolower is undefined for negative char values, which
// non-ASCII bytes can be.
std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The media type without its parameters.
std::string MediaType(const std::string& ct) { return Lower(Trim(ct.substr(0, ct.find(';')))); }

// CRYPTO_memcmp takes the same time wherever the first difference is, so timing does not tell how
// much of a guess was right. The sizes are compared first because it reads want.size() bytes from
// both sides.
bool TokenMatches(const std::string& got, const std::string& want) {
  return got.size() == want.size() && CRYPTO_memcmp(got.data(), want.data(), want.size()) == 0;
}

// Go's %q for the texts a role can hold.
std::string Quote(const std::string& s) { return reporter::QuoteJson(s); }

// Names in the table have no leading slash, so "/assets/editor.js" is looked up as
// "assets/editor.js"; "" and "/" mean index.html. An unknown path gives nullptr.
const WebFile* FindWebFile(const std::string& path) {
  const std::string name = path.empty() || path == "/" ? "index.html" : path.substr(1);
  for (std::size_t i = 0; i < kWebFileCount; ++i)
    if (name == kWebFiles[i].name) return &kWebFiles[i];
  return nullptr;
}

Response WebFileResponse(const WebFile& f) { return {200, f.type, std::string(f.data, f.size)}; }

}  // namespace

// " Owner " gives 2. An empty text is an error too, and the message quotes the text as it came,
// before trimming.
Result<std::int8_t> parseRole(const std::string& text) {
  const std::string r = Lower(Trim(text));
  if (r == "user") return std::int8_t{0};
  if (r == "operator") return std::int8_t{1};
  if (r == "owner") return std::int8_t{2};
  return Error::New(fmt::format("invalid role: {}", Quote(text)));
}

// Each of the 16 bytes becomes two digits, high half first, so 0xA7 adds "a7". When the random
// source fails the result is "", and callers must not serve with that: TokenMatches would accept a
// request that carries no token.
std::string NewToken() {
  unsigned char b[16];
  if (RAND_bytes(b, sizeof b) != 1) return {};
  static const char* d = "0123456789abcdef";
  std::string s;
  for (unsigned char c : b) {
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}

struct Server::Impl {
  HttpServer http;
};

Server::Server(Context ctx, Option opt, std::string token)
    : ctx_(std::move(ctx)), opt_(std::move(opt)), token_(std::move(token)), impl_(std::make_unique<Impl>()) {}

// Defined here because unique_ptr can destroy Impl only where the type is complete.
Server::~Server() = default;

// The model is kept for /api/logger, so that route needs neither the device nor mu_.
Error Server::Init() {
  auto m = opt_.Logger(ctx_);
  if (!m) return m.err;
  logger_ = std::move(m.value);
  return {};
}

// The checks run from the general to the particular: host, origin, page or API, token, content
// type, size. A request is answered by the first one it fails, and route sees just what passed
// them all.
Response Server::Handle(const Request& r) {
  // The Host names this server, or the request was made for some other
  // name that happens to resolve here (DNS rebinding).
  const std::string host = Lower(r.host);
  // The port is part of the comparison: with port 8080, "LOCALHOST:8080" passes after
  // lower-casing, but a bare "localhost" gets 403.
  if (port_ == 0 || (host != fmt::format("127.0.0.1:{}", port_) && host != fmt::format("localhost:{}", port_)))
    return ApiError(403, "forbidden: unknown host");
  // rfind from position 0 tests the start of the path alone. "/api" without the second slash
  // counts as a page path.
  const bool api = r.path.size() > 4 && r.path.rfind("/api/", 0) == 0;
  if (r.method != "GET" && r.method != "HEAD") {
    // A missing Origin passes, as clients other than browsers may send none; for API paths the
    // token is still required below.
    if (!r.origin.empty() && r.origin != fmt::format("http://127.0.0.1:{}", port_) &&
        r.origin != fmt::format("http://localhost:{}", port_)) {
      return ApiError(403, "forbidden: foreign origin");
    }
  }
  // Page files need no token, since the page has to load before its script can send one in a
  // header.
  if (!api) {
    if (r.method != "GET" && r.method != "HEAD") return ApiError(404, "not found");
    // Paths of the page's own routes get the page.
    const WebFile* f = FindWebFile(r.path);
    // The fallback is dereferenced without a test, so the table must contain index.html.
    return WebFileResponse(f ? *f : *FindWebFile("/"));
  }
  if (!TokenMatches(r.token, token_)) return ApiError(403, "forbidden: missing or wrong token");
  // Parameters are ignored, so "application/json; charset=utf-8" is accepted.
  if (r.method == "POST" && MediaType(r.contentType) != kJson)
    return ApiError(415, "unsupported content type: expected application/json");
  if (r.body.size() > kMaxBody) return ApiError(413, "request body too large");
  return route(r);
}

// A status of 502 means that the logger operation itself failed; 400 and 422 blame the request.
// HEAD passes Handle but matches no route here, so on an API path it ends in 404.
Response Server::route(const Request& r) {
  const std::string& p = r.path;
  const bool get = r.method == "GET", post = r.method == "POST";
  if (get && p == "/api/schema") return {200, kJson, std::string(config::SettingsSchemaText())};
  if (get && p == "/api/logger") {
    Json j = Json::object();
    j["connected"] = true;
    if (logger_) j["logger"] = logger_->ToJson();
    return JsonResponse(200, j);
  }
  if (get && p == "/api/config") {
    std::lock_guard<std::mutex> lk(mu_);
    auto c = opt_.LoadConfig(ctx_);
    if (!c) return ApiError(502, c.err.text());
    return JsonResponse(200, c.value.ToJson());
  }
  if (post && (p == "/api/config/validate" || p == "/api/config")) {
    // Not JSON or refused by the schema: 422; a value that does not fit its
    // field: 400. Validating checks all that writing checks.
    auto checked = config::CheckSettings(r.body);
    if (checked.err) return ApiError(checked.fault == config::CheckedSettings::NotValid ? 422 : 400, checked.err.text());
    if (p == "/api/config/validate") return Ok();
    // Taken only after the document has been checked, so a bad one is refused without waiting for
    // another logger operation.
    std::lock_guard<std::mutex> lk(mu_);
    auto refused = opt_.WriteConfig(ctx_, checked.collection);
    if (!refused) return ApiError(502, refused.err.text());
    Json j = Json::object();
    j["ok"] = true;
    // An empty list is sent as null, so the page can test the field directly.
    if (refused.value.empty()) j["permissionMsg"] = nullptr;
    else j["permissionMsg"] = refused.value;
    return JsonResponse(200, j);
  }
  if (post && (p == "/api/lock" || p == "/api/unlock")) {
    const bool lock = p == "/api/lock";
    // With false as the last argument a syntax error yields a discarded value instead of an
    // exception.
    Json body = Json::parse(r.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) return ApiError(400, "request body is not a JSON object");
    std::string roleText, password;
    bool remove = false;
    // A missing key gives the default, but a key of the wrong type throws. A missing role
    // therefore becomes "" and is refused by parseRole below.
    try {
      roleText = body.value("role", std::string());
      password = body.value("password", std::string());
      if (lock) remove = body.value("remove_password", false);
    } catch (const Json::exception& e) {
      return ApiError(400, e.what());
    }
    auto role = parseRole(roleText);
    if (!role) return ApiError(400, role.err.text());
    std::int8_t rv = role.value;
    // Removing keeps the role and passes an empty password. Otherwise a blank password turns the
    // role into -1: {"role":"owner","password":" "} calls Lock with -1, not 2. The role text must
    // be valid in either case.
    if (lock) {
      if (remove) password.clear();
      else if (Trim(password).empty()) rv = -1;
    }
    std::lock_guard<std::mutex> lk(mu_);
    Error e = lock ? opt_.Lock(ctx_, rv, password) : opt_.Unlock(ctx_, rv, password);
    if (e) return ApiError(502, e.text());
    return Ok();
  }
  if (get && p == "/api/lock-status") {
    std::lock_guard<std::mutex> lk(mu_);
    auto s = opt_.LockStatus(ctx_);
    if (!s) return ApiError(502, s.err.text());
    return JsonResponse(200, Json{{"ok", true}, {"role", s.value.first}, {"locked", s.value.second}});
  }
  if (post && p == "/api/exit") {
    // The handler in Serve reads this flag after Handle returns and marks the answer as the last.
    exitRequested_ = true;
    return Ok();
  }
  return ApiError(404, "not found");
}

// Just a taken port leads to the second try; other bind errors are returned. The port is read back
// from the server because binding to 0 lets the system choose it.
Error Server::Listen(int port, bool orAnyFree) {
  bool inUse = false;
  Error e = impl_->http.Bind(port, &inUse);
  if (e && inUse && orAnyFree) e = impl_->http.Bind(0);
  if (e) return e;
  port_ = impl_->http.port();
  return {};
}

Error Server::Serve() {
  // Ends the server when the command's context ends (Ctrl+C).
  std::atomic<bool> done{false};
  // The wait is cut into 50 ms pieces so that the thread also notices `done` when serving ends for
  // another reason.
  std::thread watch([this, &done] {
    while (!done && !ctx_.Done()) ctx_.WaitDone(std::chrono::milliseconds(50));
    if (!done) impl_->http.Stop();
  });
  impl_->http.Serve(
      [this](const HttpRequest& req) {
        Request r;
        r.method = req.method;
        r.path = req.path;
        r.host = req.Header("host");
        r.origin = req.Header("origin");
        r.contentType = req.Header("content-type");
        r.token = req.Header(kTokenHeader);
        r.body = req.body;
        Response out = Handle(r);
        // After /api/exit the server ends once its answer has gone out.
        return HttpResponse{out.status, std::move(out.contentType), std::move(out.body), exitRequested_};
      },
      [](int status, const std::string& text) {
        // Refusals made before the handler have the same {"error": ...} form as ApiError, so the
        // page reads both alike.
        return HttpResponse{status, kJson, reporter::EncodeJson(Json{{"error", text}}) + "\n", false};
      });
  // Must be set before the join, or the thread would go on waiting for the context to end.
  done = true;
  watch.join();
  return {};
}

void Server::Shutdown() { impl_->http.Stop(); }

Error Start(const Context& ctx, int port, bool orAnyFree, Option opt,
            const std::function<void(const std::string& url, int port)>& listening) {
  Server s(ctx, std::move(opt), NewToken());
  if (s.token().empty()) return Error::New("no random source for the access token");
  // Init comes before Listen, so a device that does not answer leaves no port bound.
  if (Error e = s.Init()) return e;
  if (Error e = s.Listen(port, orAnyFree)) return e;
  // The token goes in the fragment: a browser sends that to no server.
  auto page = LaunchPage::Create(fmt::format("http://127.0.0.1:{}/#token={}", s.port(), s.token()));
  if (!page) return page.err;
  if (listening) listening(page.value->Url(), s.port());
  // The page object lives until Serve returns, which keeps the file in place for as long as the
  // URL may be opened.
  return s.Serve();
}

}  // namespace tarnic::configeditor
