// The Viewer view offscreen in the program's windows: files loaded through
// loader threads, cursor panels, grid edits, Cancel during a load, a broken
// file's warning, the CSV export of the visible channels in the visible span
// (across a change of daylight-saving time) and the JPEG image of a spike.
#include <QAbstractButton>
#include <QClipboard>
#include <QImage>
#include <QMessageBox>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "core/ubZuvZip.h"
#include "datafiles/gui/ufDataFiles.h"
#include "datafiles/gui/ufWizardExportConfig.h"
#include "datafiles/viewer/gui/ufViewer.h"
#include "shell/gui/ubGUIApplication.h"
#include "tests/core/gui/ScriptedAnswerer.h"
#include "tests/datafiles/TestDataFile.h"
#include "tests/shell/gui/gui_support.h"

namespace fs = std::filesystem;

namespace zuv::gui::test {
namespace {

using datafiles::TViewViewer;
// Data-file times count nanoseconds from 2000-01-01 UTC, whose Unix time is the 946684800
// subtracted below, so S is one second.
constexpr std::int64_t S = 1'000'000'000;
// 2026-03-01 00:00 UTC in data-file time.
constexpr std::int64_t kStart = (1772323200LL - 946684800LL) * S;
// 2026-10-25 00:59:00 UTC: one minute before clocks in Central Europe go back.
constexpr std::int64_t kAutumn = (1792889940LL - 946684800LL) * S;

// Reads in binary mode so that the CSV's "\r\n" line ends arrive unchanged. A file that cannot be
// opened gives an empty string, which the caller's searches then report.
std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// One channel with the given values, one a second from `start`.
void WriteValues(const std::string& path, const std::vector<std::pair<std::string, std::vector<float>>>& channels,
                 std::int64_t start) {
  // An ASSERT leaves only the function it stands in, so a failure here is recorded but the calling
  // test runs on.
  TZuvZipWriteFile w;
  ASSERT_TRUE(w.OpenFile(path));
  // The position in the list is the number given to the channel, so a test asks for the third
  // entry with id 2.
  for (std::size_t c = 0; c < channels.size(); ++c) {
    TZuvZipChannel* ch = w.AddChannel(static_cast<int>(c));
    ch->SetName(channels[c].first);
    ch->SetUnit("°C");
    ch->SetZuvName("Cellar");
    ch->SetZuvModel("ZUV610");
    ch->SetZuvSN("4711");
    // Value i lies exactly i seconds after `start`; the tests rely on it to turn an index into a
    // time, as with sample 123'457 of the spike.
    for (std::size_t i = 0; i < channels[c].second.size(); ++i)
      ch->AddValue(start + static_cast<std::int64_t>(i) * S, channels[c].second[i]);
  }
  // The file has to be closed before a loader thread opens it.
  w.CloseFile();
}

// A scripted step that presses Finish on the export page. It returns false for any other widget
// and true once the click is posted. The click is queued, so it runs from the event loop after the
// step has returned and not from within it.
ScriptedAnswerer::Step FinishExportPage() {
  return [](QWidget* m) {
    auto* w = dynamic_cast<datafiles::TWizardExportConfig*>(m);
    if (!w) return false;
    QMetaObject::invokeMethod(w->btnFinish, "click", Qt::QueuedConnection);
    return true;
  };
}

// Each test gets its own main form, application object and data folders, and starts on the data
// files view, which is where a cancelled load has to return to.
class ViewerView : public GuiFixture {
 protected:
  // The base class goes first because the paths below are built from `dir`.
  void SetUp() override {
    GuiFixture::SetUp();
    data = dir + "/Documents/Dovrane/data/";
    exports = dir + "/Documents/Dovrane/export/";
    fs::create_directories(data);
    fs::create_directories(exports);
    main = MakeMainForm();
    app = std::make_unique<TGUIApplication>(*main);
    // A plain pointer into what `app` provides: it has to be fetched again whenever `app` is
    // rebuilt, as the test of the stored choices does.
    viewer = dynamic_cast<TViewViewer*>(app->ViewerView());
    ASSERT_NE(viewer, nullptr);
    main->resize(1100, 700);
    main->show();
    // A definite current view is needed before any load, or the Cancel test could not tell that
    // the previous view came back.
    app->activateView(app->DataFilesView(), true);
    ASSERT_TRUE(WaitFor([&] { return app->CurrentView() == app->DataFilesView(); }, 5000));
  }
  // `app` was built on a reference to the main form, so it has to go first.
  void TearDown() override {
    app.reset();
    main.reset();
    GuiFixture::TearDown();
  }
  // Builds the request for a load without reading the file. Names come from the ids and not from
  // the file: id 0 becomes "T" and id 1 becomes "H1", although the file itself may call that
  // channel "H".
  std::shared_ptr<datafiles::TSelectedFileData> File(const std::string& path, std::vector<std::int64_t> ids) {
    auto f = std::make_shared<datafiles::TSelectedFileData>();
    f->FileName = path;
    for (std::int64_t id : ids) {
      datafiles::TZuvZipFileChannelInfoRecord c;
      c.ChannelID = id;
      c.Name = id == 0 ? "T" : "H" + std::to_string(id);
      c.ValueUnit = "°C";
      f->Channels.push_back(c);
    }
    return f;
  }
  // Handles events until the load has ended with the expected number of loggers. The idle mode
  // alone would not do, since a cancelled load also ends idle, but with an empty list.
  bool Loaded(std::size_t loggers) {
    return WaitFor([&] { return viewer->BusyMode() == datafiles::vbmNone && viewer->ViewerLoggerList().Count() == loggers; },
                   20000);
  }
  std::string data, exports;
  std::unique_ptr<TMainForm> main;
  std::unique_ptr<TGUIApplication> app;
  TViewViewer* viewer = nullptr;
};

TEST_F(ViewerView, TwoFilesShowTheirChannelsAndTheCursorValues) {
  // Values equal their index, so a.zuvrec holds 0..9 at 0..9 s and b.zuvrec holds 0..4 at 100..104
  // s. The gap lets one cursor time fall outside one file and inside the other.
  datafiles::testing::WriteDataFile(data + "a.zuvrec", {{"T", 10}, {"H", 10}}, kStart);
  datafiles::testing::WriteDataFile(data + "b.zuvrec", {{"T", 5}}, kStart + 100 * S);
  // The ids are given in descending order on purpose, to tell the order of the request from the
  // sorted order of the grid.
  viewer->InitializeFileView({File(data + "a.zuvrec", {1, 0}), File(data + "b.zuvrec", {0})}, false);
  EXPECT_EQ(viewer->BusyMode(), datafiles::vbmFileLoad);
  ASSERT_NE(viewer->Overlay(), nullptr);
  ASSERT_TRUE(Loaded(2));
  EXPECT_EQ(app->CurrentView(), viewer);
  EXPECT_EQ(viewer->Overlay(), nullptr);
  EXPECT_EQ(viewer->Chart()->SeriesCount(), 3);
  EXPECT_TRUE(viewer->ChartPanel()->isVisible());
  // Palette colours by grid row across loggers; rows sorted by channel id.
  const auto& loggers = viewer->ViewerLoggerList();
  // Sensors keep the order of the request, so Sensor(0) is H1 and Sensor(1) is T, while the first
  // grid row is T. H1 has the first colour, the one a lone channel gets, and b.zuvrec goes on with
  // the third instead of starting over.
  const datafiles::TZuvViewerSensor& aH = *loggers.Logger(0)->Sensor(0);
  const datafiles::TZuvViewerSensor& aT = *loggers.Logger(0)->Sensor(1);
  EXPECT_EQ(aH.Color, 0x0072FFu);
  EXPECT_EQ(aT.Color, 0xFF3B30u);
  EXPECT_EQ(loggers.Logger(1)->Sensor(0)->Color, 0x00B050u);
  QTreeWidgetItem* group = viewer->SettingsGrid()->topLevelItem(0);
  ASSERT_EQ(group->childCount(), 2);
  EXPECT_EQ(group->child(0)->text(0), "T");

  // Worked through for the last case: at 102 s a.zuvrec has ended at 9 s and keeps its last value
  // 9, while the third point of b.zuvrec lies exactly there and gives 2.
  struct Case {
    std::int64_t x;
    QString a0, b0;
  } cases[] = {
      {kStart + 3 * S + S / 2, "H1: 3°C", "T: 0°C"},  // last point at or left; b starts later: its first
      {kStart - 100 * S, "H1: 0°C", "T: 0°C"},        // left of every point: the first
      {kStart + 1000 * S, "H1: 9°C", "T: 4°C"},       // right of every point: the last
      {kStart + 102 * S, "H1: 9°C", "T: 2°C"},
  };
  for (const Case& c : cases) {
    viewer->UpdateCursorValuesAt(c.x);
    EXPECT_EQ(viewer->CursorPanel(0)->Label(0)->text(), c.a0) << c.x;
    EXPECT_EQ(viewer->CursorPanel(1)->Label(0)->text(), c.b0) << c.x;
  }
  // Grid edits: format, colour, visibility reach series and panel.
  viewer->SetSensorFormat(aH, "0.00");
  // The cursor is exactly on the point at 3 s, so the value 3 only changes its format, to 3.00.
  viewer->UpdateCursorValuesAt(kStart + 3 * S);
  EXPECT_EQ(viewer->CursorPanel(0)->Label(0)->text(), "H1: 3.00°C");
  // 29 selects a colour and is not an RGB value: read as RGB it would be the dark blue (0, 0, 29),
  // while black is expected.
  viewer->SetSensorColor(aH, 29);
  EXPECT_EQ(viewer->Chart()->SeriesColor(aH.SeriesId), QColor(0, 0, 0));
  // Taken before T is hidden, as the panel has to become narrower once only H1 is left.
  const int wide = viewer->CursorPanel(0)->width();
  viewer->SetSensorVisible(aT, false);
  EXPECT_FALSE(viewer->Chart()->SeriesVisible(aT.SeriesId));
  EXPECT_TRUE(viewer->CursorPanel(0)->Label(1)->isHidden());
  EXPECT_LT(viewer->CursorPanel(0)->width(), wide);
  // The table reads the series: rows as the longest series, two columns each.
  QApplication::clipboard()->clear();
  // The clipboard was emptied just before, so a null image afterwards proves that ExportChart(0),
  // the copy to the clipboard, did nothing.
  viewer->actTable->trigger();
  viewer->ExportChart(0);
  EXPECT_TRUE(QApplication::clipboard()->image().isNull()) << "no copy while the table is shown";
  EXPECT_FALSE(viewer->ChartPanel()->isVisible());
  EXPECT_TRUE(viewer->DataTable()->isVisible());
  EXPECT_FALSE(viewer->actClipboard->isEnabled());
  EXPECT_EQ(viewer->TableModel()->rowCount(), 10);
  // Three series with two columns each, the hidden T included. Columns 4 and 5 belong to b.zuvrec:
  // row 4 holds its fifth and last value 4, and row 7 lies past its five points and is therefore
  // invalid, not zero.
  EXPECT_EQ(viewer->TableModel()->columnCount(), 6);
  EXPECT_EQ(viewer->TableModel()->index(4, 5).data().toString(), "4");
  EXPECT_FALSE(viewer->TableModel()->index(7, 5).data().isValid());
  // The same export call now has to deliver an image, so the refusal above came from the table
  // being shown.
  viewer->actChart->trigger();
  EXPECT_TRUE(viewer->ChartPanel()->isVisible());
  viewer->ExportChart(0);
  EXPECT_FALSE(QApplication::clipboard()->image().isNull());
}

TEST_F(ViewerView, StoredChoicesAreAppliedAndKept) {
  // The stored position is the toggle's index for 1 and 2. The 5 lies beyond the four toggles and
  // falls back to index 0, Right.
  struct Case {
    bool cursor, legend, color;
    std::int64_t position;
    int checked;  // index of the position toggle: Right, Left, Top, Bottom
  } cases[] = {{false, true, false, 2, 2}, {true, false, true, 5, 0}, {true, true, true, 1, 1}};
  for (const Case& c : cases) {
    // The settings belong to the main form and outlive `app`. They are written while no viewer
    // exists, so the new one can only have taken them over while it was built.
    app.reset();
    shell::TApplicationSettings& s = main->Settings();
    s.FChartCursorShow->Value = c.cursor;
    s.FChartLegendShow->Value = c.legend;
    s.FChartLegendColColor->Value = c.color;
    s.FChartLegendPos->Value = c.position;
    app = std::make_unique<TGUIApplication>(*main);
    viewer = dynamic_cast<TViewViewer*>(app->ViewerView());
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->actCursor->isChecked(), c.cursor) << c.position;
    EXPECT_EQ(viewer->Chart()->CursorEnabled(), c.cursor);
    EXPECT_EQ(viewer->actLegend->isChecked(), c.legend);
    EXPECT_EQ(viewer->actLegendColor->isChecked(), c.color);
    // Column 5 is shown only while the legend's colour choice is on, hence the negation.
    EXPECT_EQ(viewer->SettingsGrid()->isColumnHidden(5), !c.color);
    EXPECT_TRUE(viewer->actLegendPositions[static_cast<std::size_t>(c.checked)]->isChecked()) << c.position;
    // A click stores the new state.
    viewer->actCursor->trigger();
    EXPECT_EQ(s.FChartCursorShow->AsBool(), !c.cursor);
    // None of the cases starts with index 3 checked, so the click is a real change each time.
    viewer->actLegendPositions[3]->trigger();
    EXPECT_EQ(s.FChartLegendPos->AsInteger(), 3);
  }
}

TEST_F(ViewerView, CancelDuringALoadShowsCancelingThenThePreviousViewWithNothingLoaded) {
  // Many points give the loader thread work that Cancel can interrupt.
  datafiles::testing::WriteDataFile(data + "big.zuvrec", {{"T", 300'000}}, kStart);
  viewer->InitializeFileView({File(data + "big.zuvrec", {0})}, false);
  ASSERT_NE(viewer->Overlay(), nullptr);
  EXPECT_EQ(app->CurrentView(), viewer);
  // click() runs its handler before it returns, so the text can be checked at once. Cancelling is
  // only requested here: the overlay stays, with its button disabled, until the load has reported
  // its end.
  viewer->Overlay()->btnCancel->click();
  EXPECT_EQ(viewer->Overlay()->Text(), "Canceling...");
  EXPECT_FALSE(viewer->Overlay()->btnCancel->isEnabled());
  ASSERT_TRUE(WaitFor([&] { return viewer->BusyMode() == datafiles::vbmNone; }, 20000));
  EXPECT_EQ(app->CurrentView(), app->DataFilesView());
  // Nothing of the partly read file may stay behind, neither in the model nor in the chart, the
  // grid or the list of sessions.
  EXPECT_TRUE(viewer->ViewerLoggerList().Empty());
  EXPECT_EQ(viewer->Chart()->SeriesCount(), 0);
  EXPECT_EQ(viewer->SettingsGrid()->topLevelItemCount(), 0);
  EXPECT_EQ(viewer->FileLoads().OpenSessions(), 0u);
}

TEST_F(ViewerView, ABrokenFileWarnsWithItsNameAndReasonAndIsMarked) {
  datafiles::testing::WriteDataFile(data + "good.zuvrec", {{"T", 5}}, kStart);
  { std::ofstream(data + "junk.zuvrec") << "not a zip archive"; }
  // The answer to the warning is set up before the load starts, because the box opens while the
  // waits below handle events.
  ScriptedAnswerer answerer;
  QString warning;
  answerer.add(BoxStep(&warning, "OK"));
  viewer->InitializeFileView({File(data + "junk.zuvrec", {0}), File(data + "good.zuvrec", {0})}, false);
  // A file that fails still gets its logger, so two are expected and not one.
  ASSERT_TRUE(Loaded(2));
  ASSERT_TRUE(WaitFor([&] { return answerer.done(); }, 20000));
  EXPECT_NE(warning.indexOf(QString::fromStdString(data + "junk.zuvrec")), -1) << warning.toStdString();
  EXPECT_NE(warning.indexOf("not loaded completely"), -1) << warning.toStdString();
  EXPECT_EQ(warning.indexOf("good.zuvrec"), -1);
  // Panels follow the order of the request: 0 is the junk file, 1 the good one.
  EXPECT_TRUE(viewer->CursorPanel(0)->Failed());
  EXPECT_FALSE(viewer->CursorPanel(1)->Failed());
  // Its settings row stays.
  EXPECT_EQ(viewer->SettingsGrid()->topLevelItemCount(), 2);
}

// Sets the process's time zone for one scope and restores it. The rule is written out in POSIX
// form, so no zone database is needed: CET is one hour ahead of UTC, and summer time ends on the
// last Sunday of October at 03:00 local time, which is 01:00 UTC.
class ZoneBerlin {
 public:
  ZoneBerlin() {
    // The old value is copied because setenv may invalidate the pointer from getenv. FHad tells a
    // variable that was unset from one that was empty.
    if (const char* old = getenv("TZ")) FOld = old, FHad = true;
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
  }
  ~ZoneBerlin() {
    // A variable that was not set before is removed again, since an empty TZ is not the same as
    // none.
    if (FHad) setenv("TZ", FOld.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::string FOld;
  bool FHad = false;
};

TEST_F(ViewerView, CsvExportHoldsTheVisibleChannelsInTheVisibleSpanAcrossTheAutumnChange) {
  ZoneBerlin zone;
  // Values 0..199, one a second; the clocks go back 60 s after the start.
  std::vector<float> ramp(200);
  // Each value equals its second, so a value found in the CSV tells which time its row belongs to.
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i);
  std::vector<float> other(200, 1000.0f);
  WriteValues(data + "autumn.zuvrec", {{"T", ramp}, {"H", other}, {"Dew", other}}, kAutumn);
  viewer->InitializeFileView({File(data + "autumn.zuvrec", {0, 1, 2})}, false);
  ASSERT_TRUE(Loaded(1));
  // Sensor(2) is the file's third channel, "Dew".
  viewer->SetSensorVisible(*viewer->ViewerLoggerList().Logger(0)->Sensor(2), false);
  // 50 s .. 80 s after the start: across 01:00 UTC, the repeated hour.
  viewer->Chart()->SetXRange(kAutumn + 50 * S, kAutumn + 80 * S);
  // The row count below depends on the exact ends, so the chart must not have rounded the range.
  ASSERT_EQ(viewer->Chart()->VisibleXMin(), kAutumn + 50 * S);
  ScriptedAnswerer answerer;
  QString done;
  // Steps in the order the export asks: the wizard page, the file name, then the closing message.
  answerer.add(FinishExportPage());
  answerer.add(ScriptedAnswerer::AcceptFile(QString::fromStdString(exports + "autumn.csv")));
  answerer.add(BoxStep(&done, "OK"));
  viewer->ExportVisibleChannels(datafiles::TZuvExportFormat::mefCSV);
  // Waits for the answered box and for the end of the export itself, so that the file is complete
  // when it is read.
  ASSERT_TRUE(WaitFor([&] { return answerer.done() && viewer->RunningExports() == 0; }, 20000));
  EXPECT_EQ(done, "Export completed successfully.");
  const std::string csv = ReadAll(exports + "autumn.csv");
  // The row search below cuts the text 15 characters after this marker, the marker's own length
  // with its line end, so it has to be present.
  ASSERT_NE(csv.find("*CHANNEL_DATA\r\n"), std::string::npos) << csv;
  EXPECT_EQ(csv.find("Dew"), std::string::npos) << "a hidden channel is not exported";
  // Rows for 50..80 s: the ramp's values 50..80 and nothing else.
  const std::string rows = csv.substr(csv.find("*CHANNEL_DATA\r\n") + 15);
  // Both ends count: 80 - 50 + 1 = 31 rows. Local time runs from 02:59:50 to 02:59:59 and then
  // jumps back to 02:00:00, so selecting rows by local time would lose or add some.
  EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 31) << rows;
  // The commas on both sides make the search match a whole field, so 150.000 could not pass for
  // 50.000. 65 lies after the clock change.
  for (const char* in : {",50.000,", ",65.000,", ",80.000,"}) EXPECT_NE(rows.find(in), std::string::npos) << in;
  for (const char* out : {",49.000,", ",81.000,"}) EXPECT_EQ(rows.find(out), std::string::npos) << out;
}

TEST_F(ViewerView, TheJpegImageShowsAOneSampleSpike) {
  // Even across the full 1100 pixels of the window about 180 samples share one pixel column, so
  // drawing only some of them could lose the spike.
  std::vector<float> flat(200'000, 0.0f);
  flat[123'457] = 100.0f;
  WriteValues(data + "spike.zuvrec", {{"T", flat}}, kStart);
  viewer->InitializeFileView({File(data + "spike.zuvrec", {0})}, false);
  ASSERT_TRUE(Loaded(1));
  ScriptedAnswerer answerer;
  answerer.add(ScriptedAnswerer::AcceptFile(QString::fromStdString(exports + "spike.jpg")));
  viewer->ExportChart(1);
  // No wait is needed: the image export has finished when ExportChart returns.
  ASSERT_TRUE(answerer.done());
  QImage image(QString::fromStdString(exports + "spike.jpg"));
  ASSERT_FALSE(image.isNull());
  datafiles::TZuvChart* chart = viewer->Chart();
  // With equal sizes the chart's own pixel positions can be used in the image.
  ASSERT_EQ(image.size(), chart->size());
  const int x = static_cast<int>(chart->PixelOfTime(kStart + 123'457 * S));
  const int base = static_cast<int>(chart->PixelOfValue(0.0));
  const int top = static_cast<int>(chart->PixelOfValue(100.0));
  int hits = 0;
  // One column on either side allows for rounding of the position. Rows count downwards, so `top`
  // is smaller than `base`; the last five rows are left out because the flat line itself is drawn
  // there in the same colour.
  for (int dx = -1; dx <= 1; ++dx)
    for (int y = top; y < base - 5; ++y) {
      const QColor c = image.pixelColor(x + dx, y);
      // The series blue (#0072FF) after JPEG's colour blur: clearly blue, not white or grey.
      if (c.blue() - c.red() > 60 && c.blue() > c.green() && c.lightness() < 200) ++hits;
    }
  EXPECT_GT(hits, (base - top) / 2) << "the spike's column holds the series colour above the baseline";
}

}  // namespace
}  // namespace zuv::gui::test

