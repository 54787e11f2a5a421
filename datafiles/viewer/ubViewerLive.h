// Live mode of the Viewer view without a toolkit: the refresh intervals, the
// rules for which controller messages carry new values, the points that
// arrive per live channel, and the export of those points to one data file
// per logger (a snapshot copied on the GUI thread, written by a thread of
// its own) or, merged by time, to CSV and XLSX through the export job.
//
// Arrival times are kept as UTC nanoseconds since 2000-01-01 (the data-file
// unit) and only turned into local time for labels; a local wall time is not
// unique in the autumn hour, so it cannot key a point.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/ubMessages.h"
#include "core/utOrder.h"
#include "datafiles/chart/ubChartSeries.h"
#include "datafiles/ubZuvExport.h"

#include "core/ubClasses.h"

namespace zuv {
class TZUV;
class TController;
class TControllerList;
}

namespace zuv::datafiles {

// ---- refresh intervals -----------------------------------------------------------

struct TRealtimeIntervalItem {
  const char* Text;
  std::int32_t IntervalMs;
};
inline constexpr int kRealtimeIntervalCount = 11;
inline constexpr int kRealtimeIntervalDefault = 1;  // "5s" until rt_interval applies
// Index outside the table: std::out_of_range.
const TRealtimeIntervalItem& RealtimeIntervalItem(int index);
bool RealtimeIntervalValid(int index);
// orderUpdateSensorData at index 0 (values announced while the order runs),
// orderUpdateSensorDataWait at every other.
TOrder RealtimeRefreshOrder(int index);

// The "Real-time settings" group: the timer runs exactly while "Active" is
// on, "Refresh" is enabled exactly while it is off.
class TRealtimeRefreshState {
 public:
  bool Active() const { return FActive; }
  int IntervalIndex() const { return FIntervalIndex; }
  std::int32_t TimerMs() const { return FTimerMs; }
  bool TimerRunning() const { return FActive; }
  bool RefreshEnabled() const { return !FActive; }
  TOrder Order() const { return RealtimeRefreshOrder(FIntervalIndex); }
  void SetActive(bool on) { FActive = on; }
  // An index outside the table is only stored (the timer keeps its interval).
  void SetInterval(int index);

 private:
  bool FActive = true;
  int FIntervalIndex = kRealtimeIntervalDefault;
  std::int32_t FTimerMs = 5000;
};

// ---- which messages carry values ----------------------------------------------------

// What the viewer knows of a controller when a message arrives.
struct TRealtimeControllerState {
  bool Exists = false;
  bool AcceptsOrders = false;
  bool OrderExecuting = false;
  TOrder RunningOrder = orderReadInitialInfo;
  bool RespondsToViewer = false;  // the running order reports to the viewer
};

// The live-values message: only order 14, still running, reporting to the
// viewer; nothing once the program is closing.
bool AcceptRealtimeValuesMessage(const TRealtimeControllerState& c, bool applicationClosing);
// An order's finish: msgOK of order 14 or 15 whose values were not already
// announced (param 1 means they were).
bool AcceptRealtimeCompletion(bool acceptsOrders, TOrder order, TZuvMessage response, std::uint16_t param);
// Values are taken (and refreshes asked for) only while the viewer shows or
// the controller may be polled in the background.
inline bool RealtimeRefreshAllowed(bool viewerVisible, bool allowsBackground) {
  return viewerVisible || allowsBackground;
}

// One new value for the sensor at SensorIndex of a live logger.
struct TRealtimeValue {
  std::size_t SensorIndex;
  float Value;
};
// The values of the model's channels for the logger's sensors (their channel
// ids in sensor order): a channel the model does not have, or one that got
// no new value in this refresh, gives none.
std::vector<TRealtimeValue> CollectRealtimeValues(const TZUV& model, const std::vector<int>& sensorChannelIDs);

// ---- the controllers of the live view ---------------------------------------------

// The ticked channels over the controllers that accept orders and were
// chosen for the live view.
int CountRealtimeChannels(const TControllerList& list);
// "SN<serial>-<channel name>", a live series' title.
std::string RealtimeSeriesTitle(std::uint32_t sn, const std::string& sensorName);

// A shown live logger as the refresh sees it.
struct TLiveRefreshLogger {
  int ControllerID = -1;
  std::vector<int> ChannelIDs;  // the sensors' channel indices, in sensor order
};
// Asks each existing controller of the loggers for new values with the
// interval's order, where refreshing is allowed; the number asked.
int RequestRealtimeRefresh(const TControllerList& list, const std::vector<TLiveRefreshLogger>& loggers, int intervalIndex,
                           WindowHandle window, bool viewerVisible, bool manual);
void CancelRealtimeRefreshAll(const TControllerList& list, const std::vector<TLiveRefreshLogger>& loggers);
// The new values of a logger's sensors, read under the controller's live
// lock so that a worker cannot change them half-way. False when the
// controller's refresh was cancelled or may not run now.
bool ReadRealtimeValues(TController& c, bool viewerVisible, const std::vector<int>& channelIDs,
                        std::vector<TRealtimeValue>& out);

// ---- live points ------------------------------------------------------------------------

// The PC's clock as UTC nanoseconds since 2000-01-01.
std::int64_t CurrentUtcNanoseconds();

// Appends one live point to a channel's series. Times strictly increase: a
// clock that stands still or steps back gives the last time + 1 ns, so the
// data file the points go to stays ordered. Returns the time the point got.
std::int64_t AppendLivePoint(TChartSeries& series, std::int64_t utcNs, float value);

// ---- the export snapshot --------------------------------------------------------------

struct TViewerRTExportPoint {
  std::int64_t TimeNS;  // data-file time, UTC
  double Value;
};

struct TViewerRTExportChannelSnapshot {
  std::int32_t ChannelID = 0;
  std::string Name, ValueUnit;
  std::vector<TViewerRTExportPoint> Points;
};

struct TViewerRTExportFileSnapshot {
  std::string FileName;
  std::string ZuvName, ZuvModel, ZuvSN;  // serial as decimal text
  std::vector<TViewerRTExportChannelSnapshot> Channels;
  std::int64_t PointCount() const;
};

struct TViewerRTExportSnapshot {
  std::vector<TViewerRTExportFileSnapshot> Files;
  std::int64_t PointCount() const;
};

// A shown live logger as the snapshot sees it: the points are borrowed.
struct TLiveExportSensor {
  std::int32_t ChannelID = 0;
  std::string Name, Unit;
  bool Visible = true;
  const TChartSeries* Points = nullptr;
  bool Exportable() const { return Visible && Points != nullptr && !Points->Empty(); }
};
struct TLiveExportLogger {
  int ControllerID = -1;
  std::string ZuvName, ZuvModel;
  std::uint32_t ZuvSN = 0;
  std::vector<TLiveExportSensor> Sensors;
  bool HasExportableSensors() const;
  // The earliest first point over the exportable sensors (UTC ns).
  std::int64_t FirstPointTime() const;
};

// The proposed name of a logger's file: "SN", the serial, "_" and the UTC
// time stamp of its first point, with ".zuvrec".
std::string RealtimeExportDefaultName(const TLiveExportLogger& logger);

// How the snapshot asks for each logger's target file: the save dialog
// (False: cancelled) and the warning shown when the user picked a path that
// an earlier logger of the same export already has (then the dialog comes
// again, so the second file cannot replace the first).
struct TLiveExportFileChooser {
  std::function<bool(const TLiveExportLogger& logger, std::string& path)> AskFile;
  std::function<void(const std::string& path)> PathTaken;
};

// One file snapshot per logger with exportable sensors, one channel snapshot
// per exportable sensor. All the dialogs come first; the points are then
// copied in one go, without giving the event loop a turn, so nothing can
// free the loggers while they are walked. False (and no files) when a
// dialog was cancelled.
bool BuildRealtimeExportSnapshot(const std::vector<TLiveExportLogger>& loggers, const TLiveExportFileChooser& chooser,
                                 TViewerRTExportSnapshot& snapshot);

// Whether two paths name the same file (lexically normalised, symbolic links
// of existing folders resolved).
bool SameFilePath(const std::string& a, const std::string& b);

// ---- the export thread ------------------------------------------------------------------

using TViewerRTExportProgressEvent =
    std::function<void(std::uint32_t SessionID, std::int64_t ACurrent, std::int64_t ATotal, const std::string& AText)>;
using TViewerRTExportFinishedEvent =
    std::function<void(std::uint32_t SessionID, const std::string& AError, bool ACancelled)>;
// Hands a call to the GUI thread; calls run there in the order handed over.
using TViewerQueueToMain = std::function<void(std::function<void()>)>;

inline constexpr std::int64_t kRealtimeExportProgressStep = 250;

// Writes one data file per file snapshot, in order. Each goes to a temporary
// file renamed into place when complete; a cancel or an error drops the file
// being written and keeps those finished before. Progress is queued every
// 250 points and at the last one, the finish report after all of them.
class TViewerRTZuvExportThread {
 public:
  TViewerRTZuvExportThread(std::uint32_t SessionID, std::function<bool()> IsCancelled,
                           std::unique_ptr<TViewerRTExportSnapshot> ASnapshot, TViewerRTExportProgressEvent AOnProgress,
                           TViewerRTExportFinishedEvent AOnFinished, TViewerQueueToMain AQueue);
  // Waits for the thread.
  ~TViewerRTZuvExportThread();
  TViewerRTZuvExportThread(const TViewerRTZuvExportThread&) = delete;
  TViewerRTZuvExportThread& operator=(const TViewerRTZuvExportThread&) = delete;

  void Start();
  void WaitFor();
  std::uint32_t SessionID() const { return FSessionID; }
  const TViewerRTExportSnapshot& Snapshot() const { return *FSnapshot; }

 private:
  void Execute();
  void QueueProgress(std::int64_t current, std::int64_t total);
  void QueueFinished(const std::string& error, bool cancelled);

  std::uint32_t FSessionID;
  std::function<bool()> FIsCancelled;
  std::unique_ptr<TViewerRTExportSnapshot> FSnapshot;
  TViewerRTExportProgressEvent FOnProgress;
  TViewerRTExportFinishedEvent FOnFinished;
  TViewerQueueToMain FQueue;
  std::thread FThread;
};

// ---- live CSV and XLSX --------------------------------------------------------------------

// The snapshot as the export job's file source: file snapshot i is the file
// named RealtimeSourceName(i), its channels those of the snapshot. The
// snapshot is shared with the source so the job's worker may outlive the
// caller's copy.
TExportFileSource RealtimeExportSource(std::shared_ptr<const TViewerRTExportSnapshot> snapshot);
std::string RealtimeSourceName(std::size_t index);
// Gives the job every file and channel of the snapshot.
void FillRealtimeExportJob(TZuvExportJob& job, std::shared_ptr<const TViewerRTExportSnapshot> snapshot);
// All loggers and visible sensors with points, for CSV and XLSX (no dialogs).
TViewerRTExportSnapshot RealtimeTableSnapshot(const std::vector<TLiveExportLogger>& loggers);

}  // namespace zuv::datafiles
