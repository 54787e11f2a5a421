// Live mode without a window: intervals, which messages carry values, the
// points per channel, the export snapshot, the data-file export thread and
// the live CSV through the export job.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>

#include "core/ubConvert.h"
#include "core/ubZUV.h"
#include "core/ubZuvZip.h"
#include "datafiles/viewer/ubViewerLive.h"

namespace zuv::datafiles {
namespace {

namespace fs = std::filesystem;
// Exercises the live-mode rules with fixed inputs and follows live points from arrival to file.
// AppendLivePoint fills a TChartSeries, loggers that point at such series become a snapshot, and
// the snapshot goes either to the export thread, which writes .zuvrec files, or to the CSV export
// job. The LiveExport fixture keeps the thread's reports in a queue until the test drains it.
// Times are nanoseconds counted from 2000-01-01 UTC, and S is one second of them.
constexpr std::int64_t S = 1'000'000'000;

TEST(LiveIntervals, TableOrderAndSwitches) {
  // Index 0, the 1 s step, is the only row here with orderUpdateSensorData; the longer steps
  // tested use the waiting order.
  const struct { int index; std::int32_t ms; TOrder order; } cases[] = {
      {0, 1000, orderUpdateSensorData},        {1, 5000, orderUpdateSensorDataWait},
      {3, 15000, orderUpdateSensorDataWait},   {7, 300'000, orderUpdateSensorDataWait},
      {10, 3'600'000, orderUpdateSensorDataWait},
  };
  for (const auto& c : cases) {
    TRealtimeRefreshState st;
    st.SetInterval(c.index);
    EXPECT_EQ(st.TimerMs(), c.ms) << c.index;
    EXPECT_EQ(st.Order(), c.order) << c.index;
  }
  EXPECT_STREQ(RealtimeIntervalItem(3).Text, "15 s");

  TRealtimeRefreshState st;  // starts at "5s", active, Refresh off
  EXPECT_EQ(st.TimerMs(), 5000);
  EXPECT_TRUE(st.TimerRunning());
  EXPECT_FALSE(st.RefreshEnabled());
  st.SetInterval(2);
  st.SetInterval(42);  // outside the table: only the index is kept
  EXPECT_EQ(st.IntervalIndex(), 42);
  EXPECT_EQ(st.TimerMs(), 10000);
  // Refresh is the counterpart of the timer: switching the live update off stops the timer and
  // enables Refresh.
  st.SetActive(false);
  EXPECT_FALSE(st.TimerRunning());
  EXPECT_TRUE(st.RefreshEnabled());
  // Index 10 is accepted above and 11 is past the end. The lookup throws there, while SetInterval
  // took 42 without complaint.
  EXPECT_THROW(RealtimeIntervalItem(11), std::out_of_range);
}

TEST(LiveMessages, ValuesMessageAndCompletion) {
  const TRealtimeControllerState ok{true, true, true, orderUpdateSensorData, true};
  // Copies the accepting state and changes one field, so each refused row below fails for exactly
  // one reason.
  auto with = [&](std::function<void(TRealtimeControllerState&)> f) {
    TRealtimeControllerState s = ok;
    f(s);
    return s;
  };
  const struct { TRealtimeControllerState s; bool closing; bool accept; } msgCases[] = {
      {ok, false, true},
      {ok, true, false},
      {with([](auto& s) { s.RunningOrder = orderUpdateSensorDataWait; }), false, false},
      {with([](auto& s) { s.RespondsToViewer = false; }), false, false},
      {with([](auto& s) { s.OrderExecuting = false; }), false, false},
      {with([](auto& s) { s.AcceptsOrders = false; }), false, false},
      {with([](auto& s) { s.Exists = false; }), false, false},
  };
  for (std::size_t i = 0; i < std::size(msgCases); ++i)
    EXPECT_EQ(AcceptRealtimeValuesMessage(msgCases[i].s, msgCases[i].closing), msgCases[i].accept) << i;

  // Unlike the values message, a completion is taken for both live orders. It still needs an
  // accepting controller, msgOK and a parameter of 0.
  const struct { bool accepts; TOrder order; TZuvMessage resp; std::uint16_t param; bool take; } doneCases[] = {
      {true, orderUpdateSensorData, msgOK, 0, true},
      {true, orderUpdateSensorDataWait, msgOK, 0, true},
      {true, orderUpdateSensorData, msgOK, 1, false},  // announced already
      {true, orderUpdateSensorDataWait, msgEXCEPTION, 0, false},
      {false, orderUpdateSensorDataWait, msgOK, 0, false},
      {true, orderReadSetup, msgOK, 0, false},
  };
  for (const auto& c : doneCases)
    EXPECT_EQ(AcceptRealtimeCompletion(c.accepts, c.order, c.resp, c.param), c.take) << int(c.order) << c.param;
}

TEST(LiveValues, ChannelsOutsideTheModelOrSkippedGiveNoPoint) {
  auto model = CreateObject<TZUV>();
  for (float v : {1.5f, 2.5f, 3.5f}) {
    auto ch = CreateObject<TChannelZUV>();
    ch->fValue = v;
    model->Channels().Add(std::move(ch));
  }
  model->Channels()[1]->RTSkipPoint = true;
  // SensorIndex is the position in this list, not the channel number. Position 0 names channel 2
  // and gives 3.5, position 3 names channel 0 and gives 1.5. Position 1 holds -1, position 2 names
  // the skipped channel 1, and position 4 names channel 3, which a model of three channels does
  // not have.
  const auto got = CollectRealtimeValues(*model, {2, -1, 1, 0, 3});
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].SensorIndex, 0u);
  EXPECT_FLOAT_EQ(got[0].Value, 3.5f);
  EXPECT_EQ(got[1].SensorIndex, 3u);
  EXPECT_FLOAT_EQ(got[1].Value, 1.5f);
}

TEST(LivePoints, TimesStrictlyIncreaseWhateverTheClockDoes) {
  TChartSeries p;
  const struct { std::int64_t clock, stored; } cases[] = {
      {100, 100}, {200, 200}, {200, 201}, {150, 202}, {1000, 1000},
  };
  // The stored time is the clock, or the last stored time plus 1 ns if the clock has not passed
  // it. So a second 200 becomes 201, a clock set back to 150 gives 202, and 1000 is taken as it
  // is.
  for (const auto& c : cases) EXPECT_EQ(AppendLivePoint(p, c.clock, 1.0f), c.stored) << c.clock;
  EXPECT_EQ(p.Size(), std::size(cases));
  const auto now = CurrentUtcNanoseconds();
  EXPECT_GT(now, 26LL * 365 * 86400 * S);  // after 2026 in data-file time
}

// A temporary folder and a queue standing in for the GUI thread.
class LiveExport : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so it needs a writable buffer and not a
    // literal.
    std::string tmpl = (fs::temp_directory_path() / "zuvlive.XXXXXX").string();
    dir = mkdtemp(tmpl.data());
  }
  void TearDown() override { fs::remove_all(dir); }

  // The returned function may be called from the export thread, so the mutex guards the deque. It
  // captures the fixture, which must outlive it.
  TViewerQueueToMain Queue() {
    return [this](std::function<void()> f) {
      std::lock_guard<std::mutex> lock(mutex);
      queued.push_back(std::move(f));
    };
  }
  // The lock is held while the callbacks run, so a callback must not queue another one: the mutex
  // is not recursive.
  void Drain() {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& f : queued) f();
    queued.clear();
  }
  // Runs the export thread to its end and hands its reports over.
  void RunExport(std::unique_ptr<TViewerRTExportSnapshot> snap, std::function<bool()> cancelled = {}) {
    // The id 7 is arbitrary, but both reports must bring it back. Draining after WaitFor, while t
    // still exists, runs the queued reports on the test's own thread, so the fields they fill need
    // no lock.
    TViewerRTZuvExportThread t(
        7, std::move(cancelled), std::move(snap),
        [this](std::uint32_t id, std::int64_t cur, std::int64_t total, const std::string&) {
          EXPECT_EQ(id, 7u);
          progress.push_back(std::to_string(cur) + "/" + std::to_string(total));
        },
        [this](std::uint32_t id, const std::string& e, bool c) {
          EXPECT_EQ(id, 7u);
          ++finished;
          error = e;
          cancelledReport = c;
        },
        Queue());
    t.Start();
    t.WaitFor();
    Drain();
  }
  std::string Path(const std::string& name) const { return (fs::path(dir) / name).string(); }

  // The sensors hold pointers to the test's series, which must stay alive while a snapshot is
  // built from them.
  static TLiveExportLogger Logger(int id, std::uint32_t sn, std::vector<TLiveExportSensor> sensors) {
    return TLiveExportLogger{id, "Cellar", "ZUV610C", sn, std::move(sensors)};
  }

  std::string dir;
  std::mutex mutex;
  std::deque<std::function<void()>> queued;
  std::vector<std::string> progress;
  int finished = 0;
  // Starts with a text no export reports, so an empty error proves that a finish report came in.
  // RunExport does not reset these fields; a test that runs it twice must clear what it checks
  // again.
  std::string error = "<none>";
  bool cancelledReport = false;
};

TEST_F(LiveExport, SnapshotTakesVisibleChannelsWithPointsAndRefusesAChosenPathTwice) {
  TChartSeries a, b, empty;
  AppendLivePoint(a, 10 * S, 1.0f);
  AppendLivePoint(a, 11 * S, 2.0f);
  AppendLivePoint(b, 5 * S, 7.0f);
  const std::vector<TLiveExportLogger> loggers = {
      Logger(1, 4711, {{0, "T1", "°C", true, &a}, {1, "T2", "°C", false, &b}, {2, "T3", "%", true, &empty}}),
      Logger(2, 99, {{0, "Hidden", "°C", false, &a}, {1, "None", "°C", true, &empty}}),  // no file
      Logger(-1, 5, {{0, "Gone", "°C", true, &a}}),                                         // not a logger
      Logger(3, 815, {{3, "P", "hPa", true, &b}, {1, "Q", "hPa", true, &a}}),
  };
  std::vector<std::string> asked, refused;
  // The second answer spells the first file differently, so comparing the path strings alone would
  // miss the clash. The third answer replaces it.
  std::deque<std::string> answers = {Path("one.zuvrec"), Path("./one.zuvrec"), Path("two.zuvrec")};
  TLiveExportFileChooser chooser{[&](const TLiveExportLogger&, std::string& path) {
                                   asked.push_back(path);
                                   path = answers.front();
                                   answers.pop_front();
                                   return true;
                                 },
                                 [&](const std::string& p) { refused.push_back(p); }};
  TViewerRTExportSnapshot snap;
  ASSERT_TRUE(BuildRealtimeExportSnapshot(loggers, chooser, snap));
  // Default names: serial and the UTC stamp of the earliest first point.
  EXPECT_EQ(asked, (std::vector<std::string>{"SN4711_20000101_000010.zuvrec", "SN815_20000101_000005.zuvrec",
                                             Path("./one.zuvrec")}));
  EXPECT_EQ(refused, std::vector<std::string>{Path("./one.zuvrec")});
  ASSERT_EQ(snap.Files.size(), 2u);
  EXPECT_EQ(snap.Files[0].FileName, Path("one.zuvrec"));
  EXPECT_EQ(snap.Files[0].ZuvSN, "4711");
  ASSERT_EQ(snap.Files[0].Channels.size(), 1u);
  EXPECT_EQ(snap.Files[0].Channels[0].Name, "T1");
  EXPECT_EQ(snap.Files[1].FileName, Path("two.zuvrec"));
  ASSERT_EQ(snap.Files[1].Channels.size(), 2u);
  EXPECT_EQ(snap.Files[1].Channels[0].ChannelID, 3);
  // Two points of T1, one of P and two of Q; hidden and empty channels add nothing.
  EXPECT_EQ(snap.PointCount(), 5);

  // A cancelled second dialog exports nothing.
  int calls = 0;
  // Accepts the first file and declines the second. The snapshot still holds the earlier result
  // here, so the empty list below shows that it is cleared too.
  TLiveExportFileChooser cancelSecond{[&](const TLiveExportLogger&, std::string& path) {
                                        path = Path("x.zuvrec");
                                        return ++calls == 1;
                                      },
                                      {}};
  EXPECT_FALSE(BuildRealtimeExportSnapshot(loggers, cancelSecond, snap));
  EXPECT_TRUE(snap.Files.empty());
}

TEST_F(LiveExport, FileReadsBackWithArrivalTimesThroughTheRepeatedAutumnHour) {
  // Central European time: 2026-10-25 03:00 CEST falls back to 02:00 CET.
  const char* oldTz = getenv("TZ");
  // Copied because the setenv below may invalidate the pointer that getenv returned.
  const std::string saved = oldTz ? oldTz : "";
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  struct tm utc{};
  // struct tm counts years from 1900 and months from 0, so this is 25 October 2026. Subtracting
  // 946,684,800 s moves the Unix time to the 2000 epoch.
  utc.tm_year = 126;
  utc.tm_mon = 9;
  utc.tm_mday = 25;
  const std::int64_t midnightUtc = (static_cast<std::int64_t>(timegm(&utc)) - 946'684'800LL) * S;
  TChartSeries t1, t2;
  std::vector<std::int64_t> arrivals;
  for (int m = 15; m < 120; m += 30) arrivals.push_back(midnightUtc + m * 60 * S);  // 00:15 .. 01:45 UTC
  for (std::size_t i = 0; i < arrivals.size(); ++i) {
    AppendLivePoint(t1, arrivals[i], static_cast<float>(i));
    // One nanosecond later than T1, so the read-back also shows that each channel keeps its own
    // exact times.
    AppendLivePoint(t2, arrivals[i] + 1, static_cast<float>(10 + i));
  }
  // The local labels repeat 02:15 and 02:45...
  const auto local = [](std::int64_t ns) { return FormatDateTime("hh:nn", UtcToLocal(NanosecondsToDateTime(ns))); };
  // 00:15 UTC is 02:15 in summer time and 01:15 UTC is 02:15 in winter time. A file that went
  // through local time could not tell them apart.
  EXPECT_EQ(local(arrivals[0]), local(arrivals[2]));
  EXPECT_EQ(local(arrivals[1]), local(arrivals[3]));

  auto snap = std::make_unique<TViewerRTExportSnapshot>();
  TLiveExportFileChooser chooser{[&](const TLiveExportLogger&, std::string& p) {
                                   p = Path("autumn.zuvrec");
                                   return true;
                                 },
                                 {}};
  ASSERT_TRUE(BuildRealtimeExportSnapshot({Logger(1, 4711, {{0, "T1", "°C", true, &t1}, {4, "T2", "%", true, &t2}})},
                                          chooser, *snap));
  RunExport(std::move(snap));
  // The time zone belongs to the whole process, so it is put back before the file is checked;
  // tzset makes the C library read it again.
  if (oldTz) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(error, "");

  // ...but the file holds the arrival times, in order.
  TZuvZipReadFile r;
  ASSERT_TRUE(r.OpenFile(Path("autumn.zuvrec")));
  r.ReadChannels();
  ASSERT_EQ(r.ChannelCount(), 2u);
  EXPECT_EQ(r.Channel(0)->GetName(), "T1");
  EXPECT_EQ(r.Channel(1)->GetUnit(), "%");
  EXPECT_EQ(r.Channel(1)->GetZuvSN(), "4711");
  EXPECT_EQ(r.Channel(1)->GetZuvModel(), "ZUV610C");
  for (std::size_t c = 0; c < 2; ++c) {
    r.Channel(c)->BeginReadout();
    std::int64_t t;
    float v;
    bool nb;
    std::vector<std::int64_t> times;
    while (r.Channel(c)->GetNextValue(t, v, nb)) {
      // The number of times read so far is the index of this point, so T1 must give 0, 1, 2, 3 and
      // T2 10, 11, 12, 13.
      EXPECT_FLOAT_EQ(v, static_cast<float>(c * 10 + times.size()));
      times.push_back(t);
    }
    ASSERT_EQ(times.size(), arrivals.size());
    for (std::size_t i = 0; i < times.size(); ++i) EXPECT_EQ(times[i], arrivals[i] + static_cast<std::int64_t>(c));
  }
}

TEST_F(LiveExport, ProgressEvery250PointsThenOneFinishReport) {
  TChartSeries p;
  for (int i = 0; i < 1000; ++i) AppendLivePoint(p, i * S, static_cast<float>(i));
  auto snap = std::make_unique<TViewerRTExportSnapshot>();
  // RealtimeTableSnapshot asks for no paths, so the test sets the file name itself.
  snap->Files.push_back(RealtimeTableSnapshot({Logger(1, 1, {{0, "T", "°C", true, &p}})}).Files.at(0));
  snap->Files[0].FileName = Path("p.zuvrec");
  RunExport(std::move(snap));
  EXPECT_EQ(progress, (std::vector<std::string>{"250/1000", "500/1000", "750/1000", "1000/1000"}));
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(error, "");
  EXPECT_TRUE(fs::exists(Path("p.zuvrec")));
}

TEST_F(LiveExport, CancelAndFailureKeepFinishedFilesAndLeaveNoPartialOne) {
  TChartSeries p;
  for (int i = 0; i < 600; ++i) AppendLivePoint(p, i * S, 1.0f);
  const auto make = [&](std::vector<std::string> names) {
    auto snap = std::make_unique<TViewerRTExportSnapshot>();
    for (const auto& n : names) {
      snap->Files.push_back(RealtimeTableSnapshot({Logger(1, 1, {{0, "T", "°C", true, &p}})}).Files.at(0));
      snap->Files.back().FileName = n;
    }
    return snap;
  };
  // Cancelled while the second file is being written (after 900 points).
  std::atomic<int> checks{0};
  // Each file has 600 points. The predicate turns true at its 906th call, too late to stop the
  // first file but before the second is complete. The counter is atomic because the predicate is
  // handed to the export thread.
  RunExport(make({Path("a.zuvrec"), Path("b.zuvrec")}), [&] { return ++checks > 905; });
  EXPECT_EQ(finished, 1);
  EXPECT_TRUE(cancelledReport);
  EXPECT_TRUE(fs::exists(Path("a.zuvrec")));
  EXPECT_FALSE(fs::exists(Path("b.zuvrec")));

  // A target folder that does not exist ends the export with the error.
  finished = 0;
  // The files are written in order: c is finished and stays, d fails, and e is never begun.
  RunExport(make({Path("c.zuvrec"), Path("missing/d.zuvrec"), Path("e.zuvrec")}));
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(error, "Could not open target file.");
  EXPECT_FALSE(cancelledReport);
  EXPECT_TRUE(fs::exists(Path("c.zuvrec")));
  EXPECT_FALSE(fs::exists(Path("e.zuvrec")));
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_EQ(e.path().extension(), ".zuvrec") << e.path();  // no temporary left
}

TEST_F(LiveExport, CsvOfTwoLoggersThroughTheExportJob) {
  TChartSeries a, b;
  AppendLivePoint(a, 0, 1.5f);
  AppendLivePoint(a, 2 * S, 2.5f);
  AppendLivePoint(b, 1 * S, 7.0f);
  auto snap = std::make_shared<const TViewerRTExportSnapshot>(
      RealtimeTableSnapshot({Logger(1, 11, {{0, "T", "°C", true, &a}}), Logger(2, 22, {{1, "H", "%", true, &b}})}));
  TZuvExportOptions options = TZuvExportOptions::CreateDefaultCSV();
  options.OutputDirectory = dir;
  options.BaseFileName = "live.csv";
  auto job = std::make_unique<TZuvExportJob>(options);
  FillRealtimeExportJob(*job, snap);
  // Set after the job is filled, so filling cannot replace it. With a decimal comma the fields are
  // separated by semicolons.
  job->System.Format.DecimalSeparator = ',';
  std::string err = "<none>";
  job->OnFinished = [&](TZuvExportJob&, const std::string& e) { err = e; };
  job->ExecuteSync();
  EXPECT_EQ(err, "");
  std::ifstream in(Path("live.csv"), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  const std::size_t at = s.find("*CHANNEL_DATA\r\n");
  ASSERT_NE(at, std::string::npos) << s;
  // The marker line is 15 characters long with its CR LF. Rows are merged by time over both
  // loggers, and a channel without a point at that time leaves its field empty: at 1 s only H has
  // a value.
  EXPECT_EQ(s.substr(at + 15), "0,000000;1,500;\r\n1,000000;;7,000\r\n2,000000;2,500;\r\n");
}

}  // namespace
}  // namespace zuv::datafiles
