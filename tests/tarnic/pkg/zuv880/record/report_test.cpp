/*
 * Builds small records in memory and checks the two reports made from them: the JSON and YAML
 * overview, and the self-contained HTML page that carries the record as a zip in base64. Values go
 * in first, Finalize follows, and only then is a report made. The page is checked on two levels:
 * its text is taken apart and the zip read back, and headless Chromium renders it so that the
 * dumped DOM and log can be searched. The browser tests skip themselves when chromium is not
 * installed and work in folders under the build directory.
 */
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tarnic/pkg/zuv880/record/htmlfile/htmlfile.h"
#include "tarnic/pkg/zuv880/record/overview/overview.h"
#include "zipread.h"

using namespace tarnic;
using namespace tarnic::record;
using namespace tarnic::zuv880;

namespace {

// 2025-03-01 09:00:00 UTC in nanoseconds; the expected time texts below are written out from this
// instant, so changing it means changing them too.
constexpr std::int64_t kT0 = 1740819600LL * 1000000000LL;
// A tenth of a second in nanoseconds, so sample i lies at kT0 + i * kTenth and i = 3 reads as
// 09:00:00.3Z.
constexpr std::int64_t kTenth = 100000000LL;

// The expected texts end in Z, so the zone is pinned before each test. TZ belongs to the whole
// process, and tzset makes the C library take up the new value.
struct Report : ::testing::Test {
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
};

Event Ev(std::uint8_t id, std::int64_t ns, EventData d) {
  Event e;
  e.ID.v = id;
  e.time = FromNs(ns);
  e.Data = std::move(d);
  return e;
}
VamoHash H(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  VamoHash h;
  h.b = {a, b, c, d};
  return h;
}

// Collects six bits per character and puts out a byte as soon as eight are there. Characters
// outside the alphabet, the padding included, are skipped, and bits left at the end are dropped:
// "YWI=" brings 18 bits, which give the two bytes "ab" and leave two bits over.
std::string Base64Decode(std::string_view s) {
  auto val = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  unsigned buf = 0;
  int bits = 0;
  for (char c : s) {
    int v = val(c);
    if (v < 0) continue;
    // Bytes already put out stay in the upper bits and are shifted away in time; the unsigned type
    // makes that overflow well defined, and the mask below cuts them off.
    buf = (buf << 6) | unsigned(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(char((buf >> bits) & 0xFF));
    }
  }
  return out;
}

}  // namespace

TEST_F(Report, OverviewStatistics) {
  Record r("ID", 7, "Logger");
  r.WithStartTime(FromNs(kT0));
  // Both extremes occur twice, which fixes the rule for ties: the earliest sample wins. The
  // minimum 1 is dated .1 and not .2, the maximum 3 is dated .0 and not .3.
  const float vals[] = {3, 1, 1, 3};
  for (int i = 0; i < 4; ++i) r.AddInternalData(7, 1, kT0 + i * kTenth, vals[i]);
  r.Finalize();
  Json o = overview::NewOverview(r);
  // With no events and no Vamo sensors the keys are missing altogether, rather than present and
  // empty.
  EXPECT_FALSE(o.contains("events"));
  EXPECT_FALSE(o.contains("vamo"));
  EXPECT_EQ(DumpJson(o["internal"]),
            R"({"1":{"name":"","unit":"","symbol":"","min":{"value":1,"time":"2025-03-01T09:00:00.1Z"},)"
            R"("max":{"value":3,"time":"2025-03-01T09:00:00Z"},"first":{"value":3,"time":"2025-03-01T09:00:00Z"},)"
            R"("last":{"value":3,"time":"2025-03-01T09:00:00.3Z"},"count":4}})");
  // A Vamo channel that never got a value is left out; the sensor stays.
  VamoSensor s;
  // The hash appears in the key as base32 without padding: the bytes 1, 1, 1, 1 become AEAQCAI,
  // after the serial and a slash.
  s.Uid = VamoSensorId{5, H(1, 1, 1, 1)};
  s.Name = "P";
  s.Channels[0] = SensorChannel{};
  r.AddVamoSensor(s);
  r.AddEvent(Ev(kEventMarker, kT0, std::vector<std::uint8_t>{}));
  // The sensor and the event came in after Finalize; a new overview shows them without a second
  // call.
  o = overview::NewOverview(r);
  EXPECT_EQ(o["vamo"]["5/AEAQCAI"]["channels"], Json::object());
  EXPECT_EQ(o["events"].size(), 1u);

  // The YAML is read back by an independent parser, so quoting and nesting are checked by meaning;
  // the two text searches at the end cover the quotes, which parsing would hide.
  YAML::Node y = YAML::Load(overview::ToYaml(o));
  EXPECT_EQ(y["serial"].as<int>(), 7);
  EXPECT_EQ(y["internal"]["1"]["min"]["value"].as<std::string>(), "1");
  EXPECT_EQ(y["internal"]["1"]["min"]["time"].as<std::string>(), "2025-03-01T09:00:00.1Z");
  EXPECT_EQ(y["vamo"]["5/AEAQCAI"]["name"].as<std::string>(), "P");
  EXPECT_EQ(y["events"][0]["name"].as<std::string>(), "Marker");
  // Channel numbers stay texts when read back.
  EXPECT_NE(overview::ToYaml(o).find("\"1\":\n"), std::string::npos);
  // A bare empty value would read back as null in YAML, so the empty text has to keep its quotes.
  EXPECT_NE(overview::ToYaml(o).find("symbol: \"\""), std::string::npos);
}

TEST_F(Report, HtmlCarriesTheArchive) {
  const std::string_view page = htmlfile::ViewerPage();
  // First and last position being equal means at most one placeholder; it also holds when there is
  // none, as both searches then give npos, so the next check is needed as well.
  EXPECT_EQ(page.find(htmlfile::kPlaceholder), page.rfind(htmlfile::kPlaceholder));
  ASSERT_NE(page.find(htmlfile::kPlaceholder), std::string_view::npos);
  // The page has to work without a network, so it may not name a plain http address or a script
  // host.
  EXPECT_EQ(page.find("http://"), std::string_view::npos);
  EXPECT_EQ(page.find("https://cdn"), std::string_view::npos);

  // The name holds markup that would show up verbatim in the page if it were written there
  // unescaped.
  Record r("ID", 7, "<script>alert(1)</script>");
  for (int i = 0; i < 10; ++i) r.AddInternalData(7, 1, kT0 + i * kTenth, float(i));
  r.Finalize();
  std::string html;
  // Write reports failure through a text; an empty one means success.
  ASSERT_EQ(htmlfile::HtmlFile(r).Write(html), "");
  EXPECT_EQ(html.find(htmlfile::kPlaceholder), std::string::npos);
  EXPECT_EQ(html.find("<script>alert"), std::string::npos);
  const std::string key = "const DATA_B64 = \"";
  const std::size_t at = html.find(key);
  ASSERT_NE(at, std::string::npos);
  // Base64 never contains a quote, so the first one after the key ends the data.
  const std::size_t end = html.find('"', at + key.size());
  const std::string zip = Base64Decode(std::string_view(html).substr(at + key.size(), end - at - key.size()));
  // Entries gives an empty list for an archive it cannot open, so broken data also fails the
  // comparison of names below, which checks the order too.
  auto es = zipread::Entries(zip);
  std::vector<std::string> names;
  for (const auto& e : es) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"meta.json", "events.json", "layout.json", "internal/ch-1/meta.json",
                                             "internal/ch-1/values.json", "internal/ch-1/stats.json"}));
}

// The page in a real browser: it must run without a console error and draw
// one subplot per channel. Needs Debian's chromium.
TEST_F(Report, HtmlOpensInHeadlessChromium) {
  // The shell's command -v returns non-zero when the program is not on the path.
  if (std::system("command -v chromium > /dev/null 2>&1") != 0) GTEST_SKIP() << "chromium not installed";
  Record r("ID", 7, "Logger");
  r.WithStartTime(FromNs(kT0)).WithTrigger(Trigger{1});
  for (int i = 0; i < 20; ++i) r.AddInternalData(7, 1, kT0 + i * kTenth, float(i));
  // 6000 samples a tenth apart span ten minutes, far more than the two seconds of channel 1; the
  // stop event below sits on the last of them.
  for (int i = 0; i < 6000; ++i) r.AddInternalData(7, 2, kT0 + i * kTenth, float(i % 50));
  VamoSensor s;
  s.Uid = VamoSensorId{1234, H(1, 2, 3, 4)};
  s.Name = "Probe <b>";
  SensorChannel c;
  c.Name = "Temp";
  // The literal is split because C is a hex digit and would otherwise be read as part of the
  // escape before it.
  c.Unit = "\xC2\xB0" "C";
  s.Channels[0] = c;
  r.AddVamoSensor(s);
  for (int i = 0; i < 30; ++i) r.AddVamoData(1234, 0, kT0 + i * kTenth, 20.0f + float(i), H(1, 2, 3, 4));
  r.AddEvent(Ev(kEventRecordStopped, kT0 + 5999 * kTenth, EventDataRecordStopped{Trigger{1}}));
  r.Finalize();
  std::string html;
  ASSERT_EQ(htmlfile::HtmlFile(r).Write(html), "");
  const std::string dir = std::string(ZUV_BINARY_DIR) + "/report_chromium_test";
  // Starting from an empty folder keeps an old profile, DOM or log from influencing the result.
  std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
  const std::string path = dir + "/report.html";
  // The unnamed stream is closed at the end of this statement, so the whole page is on disk before
  // the browser opens it.
  std::ofstream(path, std::ios::binary) << html;
  // The virtual time budget lets the page's timers run ahead before the DOM is dumped. Should the
  // browser hang, timeout ends it after 60 seconds with a non-zero status, which the check below
  // turns into a failure.
  const std::string cmd = "cd '" + dir + "' && timeout 60 chromium --headless --no-sandbox --disable-gpu "
                          "--user-data-dir='" + dir + "/profile' --enable-logging=stderr --v=0 "
                          "--virtual-time-budget=5000 --dump-dom 'file://" + path + "' > dom.html 2> log.txt";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream domf(dir + "/dom.html"), logf(dir + "/log.txt");
  std::stringstream dom, log;
  dom << domf.rdbuf();
  log << logf.rdbuf();
  // Two internal channels and one Vamo channel make the three expected here and in the plot count.
  EXPECT_NE(dom.str().find("data-ready=\"3\""), std::string::npos) << dom.str().substr(0, 4000);
  std::size_t plots = 0;
  // The step by one moves past the start of the last match; without it the search would find the
  // same plot forever.
  for (std::size_t p = 0; (p = dom.str().find("class=\"plot\"", p)) != std::string::npos; ++p) ++plots;
  EXPECT_EQ(plots, 3u);
  // The sensor's name must arrive as text: had the page taken it as markup, the dumped DOM would
  // hold a real element instead of the escaped brackets.
  EXPECT_NE(dom.str().find("Probe &lt;b&gt;"), std::string::npos);
  EXPECT_NE(dom.str().find("data-mode=\"overview\""), std::string::npos);
  EXPECT_EQ(log.str().find("CONSOLE"), std::string::npos) << log.str();
  EXPECT_EQ(log.str().find("Uncaught"), std::string::npos) << log.str();
}

// Event labels and time-axis ticks of a three-hour recording, measured in
// the browser: a probe placed before the page's own script records what is
// drawn on the canvases (the tick labels) and, once the page has settled,
// where the event labels stand against the plot area.
TEST_F(Report, HtmlKeepsLabelsApartAndInsideThePlot) {
  if (std::system("command -v chromium > /dev/null 2>&1") != 0) GTEST_SKIP() << "chromium not installed";
  Record r("ID", 7, "Logger");
  r.WithStartTime(FromNs(kT0)).WithTrigger(Trigger{1});
  const std::int64_t second = 10 * kTenth;
  // One sample a second for three hours, 10800 in all, so that the time axis has to choose its
  // ticks over a long span.
  for (int i = 0; i < 3 * 3600; ++i) r.AddInternalData(7, 1, kT0 + i * second, float(i % 600));
  // The two events lie on the first and the last sample, where a label centred on its time would
  // stick out of the plot.
  r.AddEvent(Ev(kEventMarker, kT0, std::vector<std::uint8_t>{}));
  r.AddEvent(Ev(kEventRecordStopped, kT0 + (3 * 3600 - 1) * second, EventDataRecordStopped{Trigger{1}}));
  r.Finalize();
  std::string html;
  ASSERT_EQ(htmlfile::HtmlFile(r).Write(html), "");
  // A full clear of a canvas restarts its list, so only the latest drawing counts. Just the first
  // canvas is measured: centred texts of equal height form a row, and neighbours need a gap of 2
  // pixels. Labels 40 wide centred at 100 and 141 count as an overlap, since 121 is less than 122.
  // The result waits for data-ready plus two seconds and is left as JSON in an attribute of the
  // body, where the DOM dump carries it out.
  static const char kProbe[] = R"PROBE(<script>
(() => {
  const draws = new Map();
  const P = CanvasRenderingContext2D.prototype;
  const clear = P.clearRect, fill = P.fillText;
  P.clearRect = function (x, y, w, h) {
    if (x === 0 && y === 0 && w >= this.canvas.width && h >= this.canvas.height) draws.set(this.canvas, []);
    return clear.apply(this, arguments);
  };
  P.fillText = function (t, x, y) {
    const l = draws.get(this.canvas) || [];
    l.push({ t: String(t), x, y, align: this.textAlign, w: this.measureText(String(t)).width });
    draws.set(this.canvas, l);
    return fill.apply(this, arguments);
  };
  const report = () => {
    const res = { labels: [], overlaps: 0, events: [], outside: 0 };
    for (const [, list] of draws) {
      const rows = new Map();
      for (const d of list) if (d.align === "center") { if (!rows.has(d.y)) rows.set(d.y, []); rows.get(d.y).push(d); }
      for (const row of rows.values()) {
        row.sort((a, b) => a.x - b.x);
        for (let i = 0; i < row.length; i++) {
          res.labels.push(row[i].t);
          if (i && row[i].x - row[i].w / 2 < row[i - 1].x + row[i - 1].w / 2 + 2) res.overlaps++;
        }
      }
      break;
    }
    const over = document.querySelector(".u-over").getBoundingClientRect();
    for (const e of document.querySelectorAll("#events .ev")) {
      const r = e.getBoundingClientRect();
      res.events.push([e.textContent, r.left, r.right, over.left, over.right]);
      if (r.left < over.left - 0.5 || r.right > over.right + 0.5) res.outside++;
    }
    document.body.dataset.probe = JSON.stringify(res);
  };
  const wait = () => (document.body && document.body.dataset.ready ? setTimeout(report, 2000) : setTimeout(wait, 50));
  addEventListener("load", wait);
})();
</script>
)PROBE";
  const std::size_t body = html.find("<body>");
  ASSERT_NE(body, std::string::npos);
  // Six is the length of the body tag. Standing right behind it, the probe replaces the canvas
  // methods before later scripts draw anything.
  html.insert(body + 6, kProbe);
  const std::string dir = std::string(ZUV_BINARY_DIR) + "/report_labels_test";
  std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
  const std::string path = dir + "/report.html";
  std::ofstream(path, std::ios::binary) << html;
  // Widths at which the ticks once ran into each other, and a wide one.
  for (const char* size : {"700,700", "1060,700", "1400,900"}) {
    const std::string cmd = "cd '" + dir + "' && timeout 60 chromium --headless --no-sandbox --disable-gpu "
                            "--user-data-dir='" + dir + "/profile' --window-size=" + size +
                            " --virtual-time-budget=10000 --dump-dom 'file://" + path + "' > dom.html 2> log.txt";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream domf(dir + "/dom.html");
    std::stringstream dom;
    dom << domf.rdbuf();
    const std::string key = "data-probe=\"";
    const std::size_t at = dom.str().find(key);
    ASSERT_NE(at, std::string::npos) << dom.str().substr(0, 2000);
    // Quotes inside the attribute are written as entities in the dump, so the first plain quote
    // ends the value.
    std::string text = dom.str().substr(at + key.size(), dom.str().find('"', at + key.size()) - at - key.size());
    // Turns the entities back into quotes to get valid JSON; each pass removes one, so the loop
    // ends.
    for (std::size_t q; (q = text.find("&quot;")) != std::string::npos;) text.replace(q, 6, "\"");
    const Json probe = Json::parse(text);
    // Guards the overlap check, which would also pass if no tick labels had been recorded.
    EXPECT_GE(probe["labels"].size(), 3u) << size << ": " << text;
    EXPECT_EQ(probe["overlaps"], 0) << size << ": tick labels run into each other: " << text;
    EXPECT_EQ(probe["events"].size(), 2u) << size << ": " << text;
    EXPECT_EQ(probe["outside"], 0) << size << ": event labels cut at the plot's edges: " << text;
  }
}
