// Live mode of the Viewer view: the start of the live view over the
// channels ticked in the live-channel wizard, the refresh timer with its
// Active, Refresh and Interval controls, the values that come back with the
// live-values message or the order's finish, and the exports of the points
// (one data file per logger by a thread of its own, CSV and XLSX through the
// export job). The view hosts it: the chart, the grid rows, the busy overlay
// and the switching of views stay the view's (IViewerLiveHost).
//
// The live start and the snapshot never give the event loop a turn while
// they walk the loggers, so nothing the user clicks can free them half-way.
#pragma once
#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/ubController.h"
#include "datafiles/chart/gui/ufChart.h"
#include "datafiles/viewer/ubViewerLive.h"

namespace zuv::datafiles {

struct TLiveSensor {
  int ChannelID = 0;  // the channel's index in the logger's channel list
  std::string Name, Unit;
  std::string NumberFormat = "0.##";
  std::shared_ptr<TChartSeries> Series = std::make_shared<TChartSeries>();
  int ChartId = -1;
  std::string LatestValue;  // "Latest value" cell
};

struct TLiveLogger {
  int ControllerID = -1;
  std::string ZuvName, ZuvModel;
  std::uint32_t ZuvSN = 0;
  std::string Name;  // "SN: " + serial
  std::vector<TLiveSensor> Sensors;
};

// The busy modes of the view that live mode uses (the view's numbers).
enum TLiveBusyMode : int { lbmRealtimeInit = 2, lbmRealtimeExportSnapshot = 3, lbmRealtimeExportWrite = 4 };

class IViewerLiveHost {
 public:
  virtual ~IViewerLiveHost() = default;
  virtual TZuvChart* LiveChart() = 0;
  virtual WindowHandle LiveWindow() const = 0;
  // The viewer is the shown view.
  virtual bool LiveVisible() const = 0;
  virtual std::uint32_t LiveNewSessionID() = 0;
  virtual void LiveEnterBusy(int mode, const QString& text, bool cancellable) = 0;
  virtual void LiveUpdateBusy(std::int64_t position, std::int64_t maximum, const QString& text) = 0;
  virtual void LiveLeaveBusy() = 0;
  // Live mode on, the viewer activated, the view cleared, no grid rows.
  virtual void LiveBegin() = 0;
  // A sensor got its series: its grid row.
  virtual void LiveSensorAdded(const TLiveLogger& logger, std::size_t sensor) = 0;
  // A logger has all its sensors: its cursor panel.
  virtual void LiveLoggerAdded(const TLiveLogger& logger) = 0;
  // The start succeeded: grid grouped, the view refreshed (updateView 2).
  virtual void LiveShown() = 0;
  // The start failed or was cancelled: view cleared, previous view back.
  virtual void LiveAbandoned() = 0;
  // New points and "Latest value" texts of the logger.
  virtual void LiveValuesApplied(const TLiveLogger& logger) = 0;
  virtual void LiveShowChart() = 0;
};

class TViewerLive : public QObject {
  Q_OBJECT

 public:
  explicit TViewerLive(IViewerLiveHost& host, QObject* parent = nullptr);
  // Cancels a running export; its later reports never reach this object.
  ~TViewerLive() override;

  // ---- the live start ------------------------------------------------------
  // Builds the live view for the ticked channels; False when nothing shows.
  bool InitializeRT();
  bool InitializingRealtime() const { return FInitializing; }
  bool IsRealTime() const { return FIsRealTime; }
  // Leaves live mode (file mode starts): the loggers and the timer go.
  void SetFileMode();
  const std::vector<TLiveLogger>& Loggers() const { return FLoggers; }

  // ---- refresh -------------------------------------------------------------
  void RequestRealtimeRefresh(bool manual);
  void CancelRealtimeRefreshAll();
  // "Active": the timer runs exactly while on; switching off cancels the
  // controllers' refreshes.
  void SetActive(bool on);
  bool Active() const { return FState.Active(); }
  bool RefreshEnabled() const { return FState.RefreshEnabled(); }
  // "Interval": the table's timer interval; stored in rt_interval.
  void SetInterval(int index);
  int IntervalIndex() const { return FState.IntervalIndex(); }
  const TRealtimeRefreshState& RefreshState() const { return FState; }
  QTimer& Timer() { return FTimer; }
  // The timer's state saved before an export comes back.
  void RestoreRealtimeRefresh();
  // Exit and ClearView: the timer stops, Active off, the loggers go.
  void Clear();

  // ---- values --------------------------------------------------------------
  // WM_USER+13 (wParam = controller id).
  void WMRealtimeValues(int controllerID);
  void orderCompleted(TBaseController* controller, TOrder order, TZuvMessage response, std::uint16_t param);
  void ApplyRealtimeValues(TController& controller);

  // ---- exports -------------------------------------------------------------
  // "File" of live mode: one data file per logger.
  void ExportRealtimeToDataFiles();
  // CSV or XLSX of all live series, merged by time, to `path`; the job runs
  // in its worker and reports like the view's other exports.
  void ExportRealtimeTable(bool xlsx, const std::string& path);
  // The same after the save dialog ("Save chart as CSV file" / "... XLS
  // file"), which starts in the export folder with "Real-Time_Chart_" and
  // the local time as name. The job writes XLSX, so the dialog offers
  // .xlsx rather than a .xls the file would not be.
  void ExportChartLiveTable(bool xlsx);
  bool ExportActive() const { return FExportSession != nullptr; }
  // The overlay's Cancel in one of live mode's busy modes.
  void CancelBusy(int mode);
  // Ends when every export thread has ended (tests).
  bool ExportThreadsIdle() const { return FExportThreads.empty(); }

 signals:
  // The data-file export reported its end (after the message box).
  void RealtimeExportEnded(bool ok);
  void RealtimeValuesApplied(int controllerID);

 private:
  struct TSession {
    std::uint32_t ID = 0;
    std::atomic<bool> Cancelled{false};
  };
  std::vector<TLiveRefreshLogger> RefreshLoggers() const;
  std::vector<TLiveExportLogger> ExportLoggers() const;
  void AddRealtimeSensor(TLiveLogger& logger, const TChannelZUV& channel, int k);
  void RealtimeExportProgress(std::uint32_t id, std::int64_t current, std::int64_t total, const std::string& text);
  void RealtimeExportFinished(std::uint32_t id, const std::string& error, bool cancelled);
  void EndExportSession();

  IViewerLiveHost& FHost;
  std::vector<TLiveLogger> FLoggers;
  TRealtimeRefreshState FState;
  QTimer FTimer;
  bool FIsRealTime = false;
  bool FInitializing = false;
  bool FRealtimeRefreshWasEnabled = false;
  std::shared_ptr<TSession> FExportSession;
  std::vector<std::unique_ptr<TViewerRTZuvExportThread>> FExportThreads;
  std::unique_ptr<TZuvExportJob> FTableJob;
};

}  // namespace zuv::datafiles
