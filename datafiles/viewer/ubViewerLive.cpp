/*
 * Turns the values a controller refresh leaves in its model into timed points of live series, and
 * exports those points. A refresh is requested per shown logger; when a controller message passes
 * the acceptance rules, the values are read under the controller's lock and can then be appended
 * with strictly increasing times. An export first copies the borrowed series into a snapshot, so
 * later steps no longer touch the loggers. The snapshot is either written by a worker thread as
 * one data file per logger, with progress and finish queued to the GUI thread, or served to the
 * export job under made-up source names.
 */
#include "datafiles/viewer/ubViewerLive.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "core/lang/LangRows.h"
#include "core/ubController.h"
#include "core/ubConvert.h"
#include "core/ubExceptions.h"
#include "core/ubFileUtils.h"
#include "core/ubZUV.h"
#include "core/ubZuvZip.h"
#include "core/ucLanguage.h"
#include "datafiles/chart/ubChartAxis.h"

namespace zuv::datafiles {

namespace fs = std::filesystem;

// ---- refresh intervals -----------------------------------------------------------

namespace {
// The position in this table is the interval index used throughout, so order matters: index 0
// selects a different order in RealtimeRefreshOrder, and kRealtimeIntervalDefault (1) must stay
// the 5000 ms row that TRealtimeRefreshState starts with. Too few rows would still compile and
// leave entries with a null Text.
constexpr std::array<TRealtimeIntervalItem, kRealtimeIntervalCount> kIntervals = {{
    {"1s", 1000},
    {"5s", 5000},
    {"10s", 10000},
    {"15 s", 15000},
    {"30 s", 30000},
    {"45 s", 45000},
    {"1 min", 60000},
    {"5 min", 300'000},
    {"15 min", 900'000},
    {"30 min", 1'800'000},
    {"1 hour", 3'600'000},
}};
// Progress counts are clamped to the 32-bit signed range, although the points themselves are
// counted in 64 bits.
constexpr std::int64_t kMaxOverlayCount = std::numeric_limits<std::int32_t>::max();
}  // namespace

const TRealtimeIntervalItem& RealtimeIntervalItem(int index) {
  if (!RealtimeIntervalValid(index)) throw std::out_of_range("live refresh interval index");
  return kIntervals[static_cast<std::size_t>(index)];
}

bool RealtimeIntervalValid(int index) { return index >= 0 && index < kRealtimeIntervalCount; }

TOrder RealtimeRefreshOrder(int index) { return index == 0 ? orderUpdateSensorData : orderUpdateSensorDataWait; }

// Index 6 sets the timer to 60000 ms. Index 20 is stored but leaves the timer as it was; Order()
// then still answers orderUpdateSensorDataWait, while looking that index up with
// RealtimeIntervalItem would throw.
void TRealtimeRefreshState::SetInterval(int index) {
  FIntervalIndex = index;
  if (RealtimeIntervalValid(index)) FTimerMs = RealtimeIntervalItem(index).IntervalMs;
}

// ---- which messages carry values ----------------------------------------------------

bool AcceptRealtimeValuesMessage(const TRealtimeControllerState& c, bool applicationClosing) {
  // The test on RunningOrder leaves out orderUpdateSensorDataWait, whose values are picked up
  // through AcceptRealtimeCompletion instead.
  return !applicationClosing && c.Exists && c.AcceptsOrders && c.OrderExecuting &&
         c.RunningOrder == orderUpdateSensorData && c.RespondsToViewer;
}

// Both refresh orders qualify here. Rejecting param 1 keeps a refresh whose values were already
// announced while it ran from being taken a second time.
bool AcceptRealtimeCompletion(bool acceptsOrders, TOrder order, TZuvMessage response, std::uint16_t param) {
  return response == msgOK && acceptsOrders && param != 1 &&
         (order == orderUpdateSensorData || order == orderUpdateSensorDataWait);
}

// SensorIndex is the position in sensorChannelIDs, not the channel id, so the result may have
// gaps. With ids {4, 9, 2}, a model of 6 channels and RTSkipPoint set on channel 2, only {0, value
// of channel 4} comes back.
std::vector<TRealtimeValue> CollectRealtimeValues(const TZUV& model, const std::vector<int>& sensorChannelIDs) {
  std::vector<TRealtimeValue> out;
  const TChannelListZUV& channels = model.Channels();
  for (std::size_t i = 0; i < sensorChannelIDs.size(); ++i) {
    const int k = sensorChannelIDs[i];
    if (k < 0 || k >= channels.Count()) continue;
    const TChannelZUV* ch = channels[k];
    if (ch->RTSkipPoint) continue;
    out.push_back({i, ch->fValue});
  }
  return out;
}

// ---- the controllers of the live view ---------------------------------------------

int CountRealtimeChannels(const TControllerList& list) {
  // A ticked channel counts only if its controller passes all three tests: it accepts orders, is
  // itself selected and has a model. Three ticked channels on a selected controller and two on an
  // unselected one give 3.
  int n = 0;
  for (int i = 0; i < list.Count(); ++i) {
    const TController* c = list.getItem(i);
    const TZUV* model = c->ZUVCurrent();
    if (!c->AcceptsLoggerOrders() || !c->RTSelected || model == nullptr) continue;
    for (int k = 0; k < model->Channels().Count(); ++k) n += model->Channels()[k]->RTSelected ? 1 : 0;
  }
  return n;
}

std::string RealtimeSeriesTitle(std::uint32_t sn, const std::string& sensorName) {
  return "SN" + std::to_string(sn) + "-" + sensorName;
}

int RequestRealtimeRefresh(const TControllerList& list, const std::vector<TLiveRefreshLogger>& loggers, int intervalIndex,
                           WindowHandle window, bool viewerVisible, bool manual) {
  // One order serves all loggers of the request. Loggers whose controller is gone or may not
  // refresh now are passed over without an error, so the result can be smaller than
  // loggers.size(), down to 0.
  const TOrder order = RealtimeRefreshOrder(intervalIndex);
  int asked = 0;
  for (const auto& l : loggers) {
    TController* c = list.findController(l.ControllerID);
    if (c == nullptr || !RealtimeRefreshAllowed(viewerVisible, c->AllowsBackgroundRealtimeRefresh())) continue;
    c->StartRealtimeRefresh(order, window, l.ChannelIDs, manual);
    ++asked;
  }
  return asked;
}

// Unlike the request, this does not look at visibility or background permission, so a refresh
// started while the viewer was shown can still be cancelled after it is hidden.
void CancelRealtimeRefreshAll(const TControllerList& list, const std::vector<TLiveRefreshLogger>& loggers) {
  for (const auto& l : loggers)
    if (TController* c = list.findController(l.ControllerID)) c->CancelRealtimeRefresh();
}

bool ReadRealtimeValues(TController& c, bool viewerVisible, const std::vector<int>& channelIDs,
                        std::vector<TRealtimeValue>& out) {
  // Cleared before the checks, so a false return leaves no values of an earlier read behind. True
  // with an empty list is possible too: the model was read but had nothing new for these sensors.
  out.clear();
  if (c.RealtimeRefreshCancelled() || !RealtimeRefreshAllowed(viewerVisible, c.AllowsBackgroundRealtimeRefresh()))
    return false;
  // The model is looked up only once the lock is held, and the lock lasts until the values are
  // copied into out, so the lookup and the reads belong to one critical section.
  std::lock_guard<std::mutex> lock(c.RealtimeLock());
  const TZUV* model = c.ZUVCurrent();
  if (model == nullptr) return false;
  out = CollectRealtimeValues(*model, channelIDs);
  return true;
}

// ---- live points ------------------------------------------------------------------------

std::int64_t CurrentUtcNanoseconds() {
  const auto now = std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
  // The system clock counts from 1970, so the seconds between 1970 and 2000 are subtracted, scaled
  // to nanoseconds, to reach the data-file epoch.
  return static_cast<std::int64_t>(now.time_since_epoch().count()) - kUnixTo2000Seconds * kNsPerSecond;
}

std::int64_t AppendLivePoint(TChartSeries& series, std::int64_t utcNs, float value) {
  // With a last time of 1000, an arrival at 990 is stored as 1001 and a following one at 995 as
  // 1002. Callers that need the stored time must use the return value, not the one they passed in.
  if (!series.Empty() && utcNs <= series.Times().back()) utcNs = series.Times().back() + 1;
  series.Append(utcNs, value);
  return utcNs;
}

// ---- the export snapshot --------------------------------------------------------------

std::int64_t TViewerRTExportFileSnapshot::PointCount() const {
  std::int64_t n = 0;
  for (const auto& c : Channels) n += static_cast<std::int64_t>(c.Points.size());
  return n;
}

std::int64_t TViewerRTExportSnapshot::PointCount() const {
  std::int64_t n = 0;
  for (const auto& f : Files) n += f.PointCount();
  return n;
}

bool TLiveExportLogger::HasExportableSensors() const {
  // A negative ControllerID rules the logger out even if its sensors hold points.
  return ControllerID >= 0 && std::any_of(Sensors.begin(), Sensors.end(), [](const auto& s) { return s.Exportable(); });
}

std::int64_t TLiveExportLogger::FirstPointTime() const {
  // The maximum stands for "no exportable sensor" and becomes 0 on return. Only the first time of
  // each series is looked at, which is enough because times within a series increase: series
  // starting at 500 and 300 give 300.
  std::int64_t t = std::numeric_limits<std::int64_t>::max();
  for (const auto& s : Sensors)
    if (s.Exportable()) t = std::min(t, s.Points->Times().front());
  return t == std::numeric_limits<std::int64_t>::max() ? 0 : t;
}

std::string RealtimeExportDefaultName(const TLiveExportLogger& logger) {
  return GetStampedFileName("SN", logger.ZuvSN, "", NanosecondsToDateTime(logger.FirstPointTime())) + ".zuvrec";
}

bool SameFilePath(const std::string& a, const std::string& b) {
  std::error_code ea, eb;
  // The target usually does not exist yet, and weakly_canonical accepts that: it resolves the part
  // of the path that exists and normalises the rest.
  const fs::path pa = fs::weakly_canonical(fs::absolute(a, ea), ea);
  const fs::path pb = fs::weakly_canonical(fs::absolute(b, eb), eb);
  // When a path cannot be resolved, the comparison falls back to the text alone, where
  // "x/../b.zuvrec" still equals "b.zuvrec" but symbolic links are not followed.
  if (ea || eb) return fs::path(a).lexically_normal() == fs::path(b).lexically_normal();
  return pa == pb;
}

namespace {

// Copies everything the export needs, so the result holds no pointer into the logger or its
// series. Sensors that are hidden or have no points are left out, which means channel positions in
// the snapshot can differ from sensor positions. The file name stays empty for table exports.
TViewerRTExportFileSnapshot CopyLogger(const TLiveExportLogger& logger, std::string fileName) {
  TViewerRTExportFileSnapshot file;
  file.FileName = std::move(fileName);
  file.ZuvName = logger.ZuvName;
  file.ZuvModel = logger.ZuvModel;
  file.ZuvSN = std::to_string(logger.ZuvSN);
  for (const auto& s : logger.Sensors) {
    if (!s.Exportable()) continue;
    TViewerRTExportChannelSnapshot ch;
    ch.ChannelID = s.ChannelID;
    ch.Name = s.Name;
    ch.ValueUnit = s.Unit;
    const auto& times = s.Points->Times();
    const auto& values = s.Points->Values();
    // Times and values are parallel arrays of the series; entry i of both makes point i.
    ch.Points.resize(times.size());
    for (std::size_t i = 0; i < times.size(); ++i) ch.Points[i] = {times[i], static_cast<double>(values[i])};
    file.Channels.push_back(std::move(ch));
  }
  return file;
}

}  // namespace

bool BuildRealtimeExportSnapshot(const std::vector<TLiveExportLogger>& loggers, const TLiveExportFileChooser& chooser,
                                 TViewerRTExportSnapshot& snapshot) {
  // Emptied before the first dialog, so each early false return leaves a snapshot without files.
  snapshot.Files.clear();
  // Holds pointers into the caller's vector, which therefore must not change while the dialogs are
  // open.
  std::vector<std::pair<const TLiveExportLogger*, std::string>> chosen;
  for (const auto& logger : loggers) {
    if (!logger.HasExportableSensors()) continue;
    std::string path = RealtimeExportDefaultName(logger);
    // Repeats for the same logger until its path differs from those chosen before it. The path is
    // passed by reference and not reset, so the next dialog starts from the refused choice. A
    // missing AskFile or an empty path counts as a cancel of the whole export.
    for (;;) {
      if (!chooser.AskFile || !chooser.AskFile(logger, path) || path.empty()) return false;
      const bool taken = std::any_of(chosen.begin(), chosen.end(),
                                     [&](const auto& c) { return SameFilePath(c.second, path); });
      if (!taken) break;
      if (chooser.PathTaken) chooser.PathTaken(path);
    }
    chosen.emplace_back(&logger, path);
  }
  for (auto& [logger, path] : chosen) snapshot.Files.push_back(CopyLogger(*logger, std::move(path)));
  return true;
}

// Loggers without exportable sensors get no entry, so the index given to RealtimeSourceName counts
// snapshot files, not loggers.
TViewerRTExportSnapshot RealtimeTableSnapshot(const std::vector<TLiveExportLogger>& loggers) {
  TViewerRTExportSnapshot snapshot;
  for (const auto& logger : loggers)
    if (logger.HasExportableSensors()) snapshot.Files.push_back(CopyLogger(logger, {}));
  return snapshot;
}

// ---- the export thread ------------------------------------------------------------------

TViewerRTZuvExportThread::TViewerRTZuvExportThread(std::uint32_t SessionID, std::function<bool()> IsCancelled,
                                                   std::unique_ptr<TViewerRTExportSnapshot> ASnapshot,
                                                   TViewerRTExportProgressEvent AOnProgress,
                                                   TViewerRTExportFinishedEvent AOnFinished, TViewerQueueToMain AQueue)
    : FSessionID(SessionID),
      FIsCancelled(std::move(IsCancelled)),
      FSnapshot(std::move(ASnapshot)),
      FOnProgress(std::move(AOnProgress)),
      FOnFinished(std::move(AOnFinished)),
      FQueue(std::move(AQueue)) {
  // Execute and Snapshot() dereference the snapshot unchecked, so null is replaced by an empty
  // one; such an export only sends the finish report.
  if (!FSnapshot) FSnapshot = std::make_unique<TViewerRTExportSnapshot>();
  // Calling an empty std::function would throw, so a missing check becomes one that never cancels.
  if (!FIsCancelled) FIsCancelled = [] { return false; };
}

TViewerRTZuvExportThread::~TViewerRTZuvExportThread() { WaitFor(); }

void TViewerRTZuvExportThread::Start() {
  // The thread stays joinable after its work ends until it is joined, so a second Start before
  // WaitFor does nothing.
  if (!FThread.joinable()) FThread = std::thread([this] { Execute(); });
}

void TViewerRTZuvExportThread::WaitFor() {
  // The id check keeps the export thread from joining itself, which std::thread reports as an
  // error.
  if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
}

void TViewerRTZuvExportThread::QueueProgress(std::int64_t current, std::int64_t total) {
  if (!FOnProgress || !FQueue) return;
  const std::string text = std::string(LoadLangString(rsExportingZUVRECFile)) + "...";
  // The callback, id and text are captured by value and not through this, so a queued call can
  // still run after the thread object is destroyed.
  FQueue([cb = FOnProgress, id = FSessionID, current, total, text] { cb(id, current, total, text); });
}

void TViewerRTZuvExportThread::QueueFinished(const std::string& error, bool cancelled) {
  if (!FOnFinished || !FQueue) return;
  FQueue([cb = FOnFinished, id = FSessionID, error, cancelled] { cb(id, error, cancelled); });
}

void TViewerRTZuvExportThread::Execute() {
  // The total covers all files together, so progress runs on across file boundaries instead of
  // restarting at each.
  const std::int64_t total = std::min(FSnapshot->PointCount(), kMaxOverlayCount);
  std::int64_t done = 0, lastReported = 0;
  // Declared outside the try block so that the handler can still abort the file being written. It
  // is null between files, when there is nothing to abort.
  std::unique_ptr<TZuvZipWriteFile> writer;
  try {
    for (const auto& file : FSnapshot->Files) {
      if (FIsCancelled()) {
        QueueFinished({}, true);
        return;
      }
      writer = std::make_unique<TZuvZipWriteFile>();
      bool opened = false;
      try {
        opened = writer->OpenFile(file.FileName);
      } catch (const std::exception&) {
        // An exception while opening is treated like a false result, so both end in the same
        // message.
        opened = false;
      }
      if (!opened) throw EZuv("Could not open target file.");
      for (const auto& ch : file.Channels) {
        // Cancelling only leaves the loops here; the file is aborted below, and the finish report
        // comes from the check before the next file or, for the last file, from the end of the
        // function.
        if (FIsCancelled()) break;
        TZuvZipChannel* out = writer->AddChannel(ch.ChannelID);
        if (out == nullptr) throw EZuv("Could not create channel export entry.");
        out->SetName(ch.Name);
        out->SetUnit(ch.ValueUnit);
        out->SetZuvName(file.ZuvName);
        out->SetZuvModel(file.ZuvModel);
        out->SetZuvSN(file.ZuvSN);
        for (const auto& p : ch.Points) {
          if (FIsCancelled()) break;
          // The values were widened from float when the snapshot was made, so narrowing them back
          // loses nothing.
          out->AddValue(p.TimeNS, static_cast<float>(p.Value));
          if (done < kMaxOverlayCount) ++done;
          // 600 points in total give reports at 250, 500 and 600; the comparison with total
          // provides the last one when the count is not a multiple of the step.
          if (done - lastReported >= kRealtimeExportProgressStep || done == total) {
            lastReported = done;
            QueueProgress(done, total);
          }
        }
      }
      if (FIsCancelled())
        writer->AbortFile();
      else
        writer->CloseFile();
      writer.reset();
    }
    QueueFinished({}, FIsCancelled());
  } catch (const std::exception& e) {
    if (writer) writer->AbortFile();
    writer.reset();
    // Ends the export: files after the failed one are not attempted, and the error text is the
    // only finish report sent.
    QueueFinished(e.what(), false);
  }
}

// ---- live CSV and XLSX --------------------------------------------------------------------

namespace {

class TSnapshotDataFile : public IExportDataFile {
 public:
  // FFile refers into the snapshot that FSnapshot keeps alive, and the initialisers run in member
  // order, so FSnapshot must stay declared before FFile, and FFile before FPos. An index outside
  // the snapshot throws from at().
  TSnapshotDataFile(std::shared_ptr<const TViewerRTExportSnapshot> snapshot, std::size_t index)
      : FSnapshot(std::move(snapshot)), FFile(FSnapshot->Files.at(index)), FPos(FFile.Channels.size(), 0) {}

  std::vector<TExportChannelDesc> ReadChannels() override {
    std::vector<TExportChannelDesc> out;
    for (const auto& c : FFile.Channels) {
      TExportChannelDesc d;
      d.ID = c.ChannelID;
      d.Name = c.Name;
      d.Unit = c.ValueUnit;
      d.ZuvName = FFile.ZuvName;
      d.ZuvModel = FFile.ZuvModel;
      d.ZuvSN = FFile.ZuvSN;
      d.HasRange = !c.Points.empty();
      if (d.HasRange) {
        d.Amount = static_cast<std::int64_t>(c.Points.size());
        d.StartNs = c.Points.front().TimeNS;
        d.EndNs = c.Points.back().TimeNS;
      }
      out.push_back(std::move(d));
    }
    return out;
  }
  bool GetRangeInfo(std::int64_t& amount, std::int64_t& tmin, std::int64_t& tmax) override {
    bool any = false;
    // The zeros are only the result for a file without points. The flag makes the first channel
    // with points set both limits, since otherwise the 0 would win the minimum against positive
    // times.
    amount = tmin = tmax = 0;
    for (const auto& c : FFile.Channels) {
      if (c.Points.empty()) continue;
      amount += static_cast<std::int64_t>(c.Points.size());
      tmin = any ? std::min(tmin, c.Points.front().TimeNS) : c.Points.front().TimeNS;
      tmax = any ? std::max(tmax, c.Points.back().TimeNS) : c.Points.back().TimeNS;
      any = true;
    }
    return any;
  }
  std::int64_t CountDataInfos(std::size_t ch) override {
    const std::size_t n = FFile.Channels.at(ch).Points.size();
    // Rounds up: one record more than a full block gives 2. For a channel with points this equals
    // the number of times GetNextValue sets newBlock; an empty channel still counts as 1.
    return n == 0 ? 1 : static_cast<std::int64_t>((n + kZuvZipBlockRecords - 1) / kZuvZipBlockRecords);
  }
  bool BeginReadout() override {
    // Rewinds every channel, so the same object can be read again from the start.
    std::fill(FPos.begin(), FPos.end(), 0);
    return !FFile.Channels.empty();
  }
  bool GetNextValue(std::size_t ch, std::int64_t& time, float& value, bool& newBlock) override {
    // Each channel has its own position, so a caller merging by time can advance one without
    // moving the others. At the end of a channel the output arguments are left untouched.
    std::size_t& p = FPos.at(ch);
    const auto& points = FFile.Channels[ch].Points;
    if (p >= points.size()) return false;
    newBlock = p % kZuvZipBlockRecords == 0;
    time = points[p].TimeNS;
    value = static_cast<float>(points[p].Value);
    ++p;
    return true;
  }

 private:
  std::shared_ptr<const TViewerRTExportSnapshot> FSnapshot;
  const TViewerRTExportFileSnapshot& FFile;
  std::vector<std::size_t> FPos;
};

constexpr std::string_view kSourcePrefix = "live:";

// The index a source name stands for, or -1.
long SourceIndex(const std::string& name, std::size_t count) {
  if (name.rfind(kSourcePrefix, 0) != 0) return -1;
  const std::string digits = name.substr(kSourcePrefix.size());
  // At most nine digits are accepted, so std::stol cannot overflow even where long has 32 bits.
  // "live:12" gives 12 if the snapshot has more than 12 files; "live:", "live:-1" and "live:1a"
  // give -1.
  if (digits.empty() || digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return -1;
  const long i = std::stol(digits);
  return static_cast<std::size_t>(i) < count ? i : -1;
}

}  // namespace

std::string RealtimeSourceName(std::size_t index) { return std::string(kSourcePrefix) + std::to_string(index); }

// Both functions hold their own reference to the snapshot, and each opened file takes another, so
// the points live as long as any of them. Names that SourceIndex rejects do not exist and open as
// null.
TExportFileSource RealtimeExportSource(std::shared_ptr<const TViewerRTExportSnapshot> snapshot) {
  TExportFileSource source;
  source.Exists = [snapshot](const std::string& path) { return SourceIndex(path, snapshot->Files.size()) >= 0; };
  source.Open = [snapshot](const std::string& path) -> std::unique_ptr<IExportDataFile> {
    const long i = SourceIndex(path, snapshot->Files.size());
    if (i < 0) return nullptr;
    return std::make_unique<TSnapshotDataFile>(snapshot, static_cast<std::size_t>(i));
  };
  return source;
}

void FillRealtimeExportJob(TZuvExportJob& job, std::shared_ptr<const TViewerRTExportSnapshot> snapshot) {
  job.Files().Clear();
  for (std::size_t i = 0; i < snapshot->Files.size(); ++i) job.Files().AddFile(RealtimeSourceName(i));
  // The snapshot is moved away here, so this has to follow the loop that reads its file count.
  job.Source = RealtimeExportSource(std::move(snapshot));
}

}  // namespace zuv::datafiles
