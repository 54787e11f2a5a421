// The chart data as HTML, XML and JSON: names and units from files are
// escaped, times are UTC, every point is there.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "datafiles/viewer/ubViewerChartText.h"

namespace zuv::datafiles {
namespace {

// One second in the nanoseconds of data-file time.
constexpr std::int64_t S = 1'000'000'000;

// One logger with a filled and an empty series. Its texts hold quotes, angle brackets, an
// ampersand, a backslash, a line break and the control character 1, which XML 1.0 does not allow.
// The degree sign is a literal of its own, since the C after it would otherwise be read as part of
// the hex escape.
TViewerLoggerList Loggers() {
  TViewerLoggerList list;
  auto l = std::make_shared<TViewerSensorList>(0, "/d/<Cellar> & \"Attic\".zuvrec");
  TZuvViewerSensor* s = l->Add(std::make_unique<TZuvViewerSensor>(0, "T'1\x01\n</table>", "\xC2\xB0" "C\\", "0.##"));
  s->LineSeries->Assign({0, 90 * S}, {1.5f, -2.25f});
  l->Add(std::make_unique<TZuvViewerSensor>(1, "empty", "%", "0.##"));
  list.Append(l);
  return list;
}

// parse() throws on malformed text, so a missing escape fails the test by itself. Time 0 is the
// start of 2000, and 90 s later is 00:01:30. -2.25 is exact in binary, so plain equality works.
TEST(ChartText, JsonParsesBackWithEveryPointAndName) {
  const nlohmann::json j = nlohmann::json::parse(ChartDataText(TViewerChartTextKind::JSON, Loggers(), "Date/time"));
  ASSERT_EQ(j["series"].size(), 2u);
  const auto& s = j["series"][0];
  EXPECT_EQ(s["logger"], "/d/<Cellar> & \"Attic\".zuvrec");
  EXPECT_EQ(s["title"], "T'1\x01\n</table>");
  EXPECT_EQ(s["unit"], "\xC2\xB0" "C\\");
  ASSERT_EQ(s["points"].size(), 2u);
  EXPECT_EQ(s["points"][0]["time"], "2000-01-01T00:00:00.000Z");
  EXPECT_EQ(s["points"][1]["time"], "2000-01-01T00:01:30.000Z");
  EXPECT_EQ(s["points"][1]["value"], -2.25);
  EXPECT_TRUE(j["series"][1]["points"].empty());
}

TEST(ChartText, MarkupCarriesNoRawOutsideText) {
  for (TViewerChartTextKind kind : {TViewerChartTextKind::HTML, TViewerChartTextKind::XML}) {
    // The axis title comes from outside too, and therefore carries a tag of its own.
    const std::string text = ChartDataText(kind, Loggers(), "Date <time>");
    for (const char* raw : {"<Cellar>", "& \"", "\x01", "<time>"})
      EXPECT_EQ(text.find(raw), std::string::npos) << raw << " in\n" << text;
    EXPECT_NE(text.find("&lt;Cellar&gt; &amp; &quot;Attic&quot;"), std::string::npos) << text;
    EXPECT_NE(text.find("&lt;/table&gt;"), std::string::npos);
    EXPECT_NE(text.find("2000-01-01T00:01:30.000Z"), std::string::npos);
    EXPECT_NE(text.find("-2.25"), std::string::npos);
  }
}

}  // namespace
}  // namespace zuv::datafiles
