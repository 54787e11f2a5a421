// settings edit as a program against the simulator's settings store: the
// API over its loopback socket, and the page in headless Chromium.
#include <gtest/gtest.h>

#include <httplib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <functional>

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
  tarnictest::Run Edit(const std::function<void(const Url&)>& body) {
    bool done = false;
    return tarnictest::Tarnic(
        {"--json", "--port", sim_.Path(), "settings", "edit", "--http-port", "0"},
        [&](const std::string& out) {
          if (done || out.find('\n') == std::string::npos) return false;
          done = true;
          const std::string url = Json::parse(out.substr(0, out.find('\n')))["url"];
          Url u;
          const auto colon = url.rfind(':');
          u.port = std::stoi(url.substr(colon + 1));
          u.token = url.substr(url.find("token=") + 6);
          url_ = url;
          body(u);
          // Ends the server also when the body stopped at a failed check.
          httplib::Client c("127.0.0.1", u.port);
          c.set_connection_timeout(1);
          c.Post("/api/exit", {{"X-Editor-Token", u.token}}, "{}", "application/json");
          return false;
        },
        {"XDG_CONFIG_HOME=" + dir_ + "/config", "HOME=" + dir_});
  }
  std::size_t CsvWrites() {
    std::size_t n = 0;
    for (const auto& w : store_->State().writes) n += w.size() > 2 && w[2] == 30;
    return n;
  }

  std::string dir_, url_;
  zuvsim::Simulator sim_;
  std::unique_ptr<zuvsim::SettingsAttachment> store_;
};

httplib::Headers Tok(const Url& u) { return {{"X-Editor-Token", u.token}}; }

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
  EXPECT_NE(url_.find("http://127.0.0.1:"), std::string::npos);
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

}  // namespace
