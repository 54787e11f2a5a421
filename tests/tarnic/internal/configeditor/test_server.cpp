// The settings editor's routes in-process as one table, then the same
// server over a real loopback socket for what its HTTP layer decides
// (body cap, shutdown by /api/exit).
#include <gtest/gtest.h>

#include <httplib.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "tarnic/internal/configeditor/server.h"

using namespace tarnic;
using namespace tarnic::configeditor;
using Json = nlohmann::ordered_json;

namespace {

// Exercises the editor's Server against fake logger operations that write each load, write, lock
// and unlock into a shared Calls log. The route table builds a fresh server per case, runs Init
// and SetPort, passes one request to Handle and compares the answer and the log. The remaining
// tests change the fakes' behaviour between requests, or bind real loopback ports with Listen and
// run Serve on a thread. The log shows whether a refused request got as far as an operation.
const char* const kCsv = R"({"csv":{"delimiter":";","decimal_point":",","newline":"\r\n","line_number_limit":0}})";

// Carries data both ways: the fakes append to log, and a test sets refuse or fail to steer what
// they return. Since the fakes hold a reference, a change made after the server is built takes
// effect on the next request.
struct Calls {
  std::vector<std::string> log;
  std::vector<std::string> refuse;
  bool fail = false;
};

// The lambdas capture c by reference, so the Calls object must outlive the Option and the server
// built from it. LockStatus and Logger give fixed answers and leave no log entry, which is why
// their routes expect no call.
Option Fake(Calls& c) {
  Option o;
  o.LoadConfig = [&c](const Context&) -> Result<config::V1Collection> {
    // Logged before the failure is returned, so a load that fails is still counted.
    c.log.push_back("load");
    if (c.fail) return Error::New("link down");
    return config::V1Collection::FromJson(Json::parse(kCsv)).value;
  };
  o.WriteConfig = [&c](const Context&, const config::V1Collection& col) -> Result<std::vector<std::string>> {
    c.log.push_back("write " + col.ToJson().dump());
    // These are the settings the logger refused. An empty list turns into a null permissionMsg in
    // the reply, a filled one into an array.
    return c.refuse;
  };
  o.Lock = [&c](const Context&, std::int8_t role, const std::string& pw) -> Error {
    // The brackets make blanks in the password visible: " pw " is logged as "lock 1 [ pw ]".
    c.log.push_back("lock " + std::to_string(role) + " [" + pw + "]");
    return {};
  };
  o.Unlock = [&c](const Context&, std::int8_t role, const std::string& pw) -> Error {
    c.log.push_back("unlock " + std::to_string(role) + " [" + pw + "]");
    return {};
  };
  o.LockStatus = [](const Context&) -> Result<std::pair<std::int8_t, bool>> { return std::make_pair(std::int8_t{1}, true); };
  o.Logger = [](const Context&) -> Result<zuv880::Zuv880> {
    zuv880::Zuv880 z;
    z.Serial = 123456;
    return z;
  };
  return o;
}

// The type is compared as a prefix because parameters such as a charset may follow it. The call is
// a prefix too, since a write is logged with its whole JSON after the word.
struct RouteCase {
  const char* name;
  Request req;
  int status;
  std::string type;      // prefix of the content type
  std::string body;      // a part of the body
  std::string call;      // the operation seen ("" none)
};

// Given both to the server and to the request helpers, so a request passes the token check unless
// a case alters it.
const std::string kTok = "0123456789abcdef0123456789abcdef";
// The port here must equal the one given to SetPort in the tests, or the host check refuses each
// request built by the helpers.
const std::string kHost = "127.0.0.1:18777";

// Sends neither an origin nor a content type, and is still accepted; the host and the token are
// enough for a GET.
Request Get(std::string path) { return {"GET", std::move(path), kHost, "", "", kTok, ""}; }
// Adds the origin and the JSON content type, so that a case can spoil one of them and leave the
// rest valid.
Request Post(std::string path, std::string body) {
  return {"POST", std::move(path), kHost, "http://127.0.0.1:18777", "application/json", kTok, std::move(body)};
}
// Works on its own copy of a valid request and changes one property, so a refusal can be traced to
// that property alone.
template <class F>
Request With(Request r, F f) {
  f(r);
  return r;
}

// The lock cases show how the body maps to an operation. Role text is trimmed and its case
// ignored, so "Owner " becomes -1, while operator is 1 and user 0. The password is passed on as
// sent, blanks included, but remove_password replaces it with an empty one: user with "x" logs
// "lock 0 []".
TEST(EditorRoutes, Table) {
  const std::string j = "application/json";
  const RouteCase cases[] = {
      {"schema", Get("/api/schema"), 200, j, "\"title\": \"ZUV880 Settings\"", ""},
      {"logger", Get("/api/logger"), 200, j, R"({"connected":true,"logger":{)", ""},
      {"config", Get("/api/config"), 200, j, R"({"csv":{"delimiter":";")", "load"},
      {"validate ok", Post("/api/config/validate", kCsv), 200, j, R"({"ok":true})", ""},
      {"validate refused", Post("/api/config/validate", R"({"device":{}})"), 422, j, R"({"error":)", ""},
      {"validate not json", Post("/api/config/validate", "{"), 422, j, R"({"error":)", ""},
      {"validate a period beyond any duration",
       Post("/api/config/validate", R"({"default_sample_period":{"internal_sensor":"1000000000h"}})"), 400, j,
       R"({"error":"internal_sensor: )", ""},
      {"write", Post("/api/config", kCsv), 200, j, R"({"ok":true,"permissionMsg":null})", "write "},
      {"lock trims the role, empty password is no role", Post("/api/lock", R"({"role":"Owner ","password":" "})"), 200, j,
       R"({"ok":true})", "lock -1 [ ]"},
      {"lock with password", Post("/api/lock", R"({"role":"operator","password":" pw "})"), 200, j, "", "lock 1 [ pw ]"},
      {"lock removes password", Post("/api/lock", R"({"role":"user","password":"x","remove_password":true})"), 200, j,
       "", "lock 0 []"},
      {"unlock unknown role", Post("/api/unlock", R"({"role":"admin","password":"x"})"), 400, j,
       R"({"error":"invalid role: \"admin\""})", ""},
      {"unlock", Post("/api/unlock", R"({"role":"user","password":"x"})"), 200, j, "", "unlock 0 [x]"},
      {"lock body not json", Post("/api/lock", "nope"), 400, j, R"({"error":)", ""},
      {"lock status", Get("/api/lock-status"), 200, j, R"({"ok":true,"role":1,"locked":true})", ""},
      {"unknown api path", Get("/api/unknown"), 404, j, R"({"error":"not found"})", ""},
      {"api path, wrong method", Get("/api/exit"), 404, j, R"({"error":"not found"})", ""},
      {"index", Get("/"), 200, "text/html", "<title>ZUV880 Config Editor</title>", ""},
      {"page route", Get("/some/page"), 200, "text/html", "<title>ZUV880 Config Editor</title>", ""},
      {"icon", Get("/favicon.svg"), 200, "image/svg+xml", "<svg", ""},
      {"script", Get("/assets/editor.js"), 200, "text/javascript", "X-Editor-Token", ""},
      // Refusals: nothing reaches the logger.
      {"foreign host", With(Get("/api/config"), [](Request& r) { r.host = "evil.example"; }), 403, j,
       R"({"error":"forbidden: unknown host"})", ""},
      {"rebinding host with our port", With(Get("/api/config"), [](Request& r) { r.host = "evil.example:18777"; }), 403, j,
       "", ""},
      {"localhost, other port", With(Get("/"), [](Request& r) { r.host = "localhost:80"; }), 403, j, "", ""},
      {"localhost", With(Get("/api/config"), [](Request& r) { r.host = "localhost:18777"; }), 200, j, "", "load"},
      {"foreign origin", With(Post("/api/lock", R"({"role":"owner","password":"x"})"), [](Request& r) {
         // Host and token stay valid here, so the 403 comes from the origin.
         r.origin = "http://evil.example";
       }), 403, j, R"({"error":"forbidden: foreign origin"})", ""},
      {"foreign origin on exit", With(Post("/api/exit", "{}"), [](Request& r) { r.origin = "null"; }), 403, j, "", ""},
      {"form post", With(Post("/api/config", kCsv), [](Request& r) { r.contentType = "text/plain"; }), 415, j, "", ""},
      {"json with charset", With(Post("/api/config", kCsv), [](Request& r) { r.contentType = "application/json; charset=utf-8"; }),
       200, j, "", "write "},
      {"no token", With(Get("/api/config"), [](Request& r) { r.token.clear(); }), 403, j,
       R"({"error":"forbidden: missing or wrong token"})", ""},
      {"wrong token", With(Get("/api/logger"), [](Request& r) { r.token[0] = 'x'; }), 403, j, "", ""},
      {"body over 1 MiB", Post("/api/config/validate", std::string(kMaxBody + 1, ' ')), 413, j, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Calls calls;
    // Calls is declared first and so is destroyed after the server whose fakes refer to it.
    Server s(Context::Background(), Fake(calls), kTok);
    ASSERT_FALSE(s.Init());
    // Takes the place of Listen: no socket is opened, but the host check needs a port to compare.
    // With 18777 set, localhost:18777 passes and localhost:80 is refused.
    s.SetPort(18777);
    const Response r = s.Handle(c.req);
    EXPECT_EQ(r.status, c.status) << r.body;
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(r.contentType.rfind(c.type, 0), 0u) << r.contentType;
    EXPECT_NE(r.body.find(c.body), std::string::npos) << r.body;
    if (c.type == j) {
      EXPECT_EQ(r.body.back(), '\n');
    }
    if (c.call.empty()) {
      EXPECT_TRUE(calls.log.empty()) << calls.log[0];
    } else {
      // Exactly one entry is required, so a route that ran its operation twice, or a second one
      // beside it, would fail here.
      ASSERT_EQ(calls.log.size(), 1u);
      EXPECT_EQ(calls.log[0].rfind(c.call, 0), 0u) << calls.log[0];
    }
  }
}

TEST(EditorRoutes, FailuresOfTheLoggerAre502AndRefusalsListed) {
  Calls calls;
  Server s(Context::Background(), Fake(calls), kTok);
  ASSERT_FALSE(s.Init());
  s.SetPort(18777);
  // Affects only LoadConfig. The write further down succeeds although the flag is still set.
  calls.fail = true;
  Response r = s.Handle(Get("/api/config"));
  EXPECT_EQ(r.status, 502);
  EXPECT_EQ(r.body, "{\"error\":\"link down\"}\n");
  // A refused setting does not turn the write into an error: the reply keeps ok true and names the
  // setting.
  calls.refuse = {"security.user_permission"};
  r = s.Handle(Post("/api/config", kCsv));
  EXPECT_EQ(r.body, "{\"ok\":true,\"permissionMsg\":[\"security.user_permission\"]}\n");
}

// Over the socket: the Host a client sends decides, the body cap
// answers with the error body, and /api/exit ends Serve.
TEST(EditorServer, OverLoopback) {
  Calls calls;
  Server s(Context::Background(), Fake(calls), kTok);
  ASSERT_FALSE(s.Init());
  // Port 0 lets the system choose a free one. Listen comes before the thread starts, so s.port()
  // is known and the client can connect even if Serve has not begun yet.
  ASSERT_FALSE(s.Listen(0));
  std::thread t([&] { s.Serve(); });
  httplib::Client cli("127.0.0.1", s.port());
  httplib::Headers tok = {{kTokenHeader, kTok}};
  auto r = cli.Get("/api/lock-status", tok);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->get_header_value("Content-Type"), "application/json");
  r = cli.Get("/api/lock-status", {{kTokenHeader, kTok}, {"Host", "evil.example"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 403);
  // Ten bytes over the cap, sent with a valid token and type, so the size alone decides.
  r = cli.Post("/api/config/validate", tok, std::string(kMaxBody + 10, ' '), "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 413);
  EXPECT_EQ(r->body, "{\"error\":\"request body too large\"}\n");
  // Has to be the last request, because it ends Serve. The client still gets its full reply.
  r = cli.Post("/api/exit", tok, "{}", "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "{\"ok\":true}\n");
  t.join();  // Serve returned
  // Read after the join, so the server thread can no longer write to the log. The lock status fake
  // does not log and the other requests never reached an operation.
  EXPECT_TRUE(calls.log.empty());
}

// While a holds the port, b fails with the system's message. With the second argument true it
// takes another port instead, and the same object can be used again after the failed attempt.
TEST(EditorServer, PortInUse) {
  Calls calls;
  Server a(Context::Background(), Fake(calls), kTok), b(Context::Background(), Fake(calls), kTok);
  ASSERT_FALSE(a.Listen(0));
  EXPECT_EQ(b.Listen(a.port()).text(), "listen tcp 127.0.0.1:" + std::to_string(a.port()) + ": bind: address already in use");
  ASSERT_FALSE(b.Listen(a.port(), true));
  EXPECT_NE(b.port(), a.port());
}

}  // namespace
