// The Viewer view: data files (file mode) or live values (live mode) in one
// chart, the channel settings grid beside it as the legend, one panel of
// cursor values per shown logger, and a table of the plotted points over
// the series (a virtual model, no copy). Long operations run behind the busy
// overlay with a Cancel button. Live mode's bodies are in ufViewerLive.cpp.
#pragma once
#include <QAbstractTableModel>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "datafiles/chart/gui/ufChart.h"
#include "datafiles/chart/ubChartStyle.h"
#include "datafiles/gui/ufExportRuns.h"
#include "datafiles/ubFileTimeSelection.h"
#include "datafiles/viewer/ubViewerFileLoad.h"
#include "datafiles/viewer/ubViewerModel.h"
#include "shell/gui/ufLoadingOverlay.h"
#include "shell/gui/ufViews.h"

namespace zuv::datafiles {

enum TViewerBusyMode : std::uint8_t {
  vbmNone = 0,
  vbmFileLoad = 1,
  vbmRealtimeInit = 2,
  vbmRealtimeExportSnapshot = 3,
  vbmRealtimeExportWrite = 4,
};

// The cursor values of one shown logger: a title and one label per sensor.
class TFrameViewerLoggerValues : public gui::TBaseFrame {
 public:
  TFrameViewerLoggerValues(QWidget* owner, TViewerSensorList* aChannelList);
  void ClearChannelValues();
  void UpdateChannel(int aChannel);
  void UpdateFrameSize();
  void UpdateChannelValue(int aChannel, std::size_t aIndex);
  // A file that did not load completely: the title is marked and names the reason.
  void MarkFailed(const QString& reason);
  bool Failed() const { return FFailed; }
  QLabel* Title() const { return FTitle; }
  QLabel* Label(int i) const { return FChannelLabels[static_cast<std::size_t>(i)]; }
  TViewerSensorList* ChannelList() const { return FChannelList; }

 private:
  QString Placeholder(int i) const;
  TViewerSensorList* FChannelList;
  QLabel* FTitle;
  std::vector<QLabel*> FChannelLabels;
  bool FFailed = false;
};

// All series' points as a table: per sensor a time and a value column,
// read from the series on demand.
class TViewerPointTableModel : public QAbstractTableModel {
 public:
  explicit TViewerPointTableModel(QObject* parent) : QAbstractTableModel(parent) {}
  void Reset(const TViewerLoggerList* loggers);
  // Points were appended to the series it shows: the new rows are
  // inserted and the rest refreshed in place, so a table being read keeps
  // its scroll position and current cell.
  void PointsAppended();
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  struct TColumn {
    const TZuvViewerSensor* Sensor;
    QString Title;
  };
  std::vector<TColumn> FSensors;
  std::size_t FRows = 0;
};

class TViewViewer : public gui::TBaseViewerView {
 public:
  explicit TViewViewer(QWidget* owner);
  ~TViewViewer() override;

  // ---- file mode ------------------------------------------------------------------------------
  // Starts a load of the files (the caller keeps them); returns at once.
  void InitializeFileView(const TSelectedFiles& aSelectedFiles, bool aWithRange);

  // ---- live mode (ufViewerLive.cpp) --------------------------------------------------------------
  void InitializeRT();
  bool InitializingRealtime() const;
  void CreateRealtimeSeries(TZuvViewerSensor& sensor, const std::string& title);
  // WM_USER+13: live values of a controller.
  void WMRealtimeValues(WParam wparam, LParam lparam);
  void RealtimeRefreshClick();
  void RealtimeActiveClick();
  void RealtimeIntervalChange(int index);
  void RealtimeExportZuvrecClick();
  void RealtimeOverlayCancel(TViewerBusyMode mode);
  void RealtimeRefreshOnce();
  void ExportRealtimeTable(TZuvExportFormat format);
  void CancelRealtimeRefreshAll();
  void RestoreRealtimeRefresh();
  void orderCompleted(TBaseController* Controller, TOrder Order, TZuvMessage Response, std::uint16_t Param) override;
  // A data-file export of live values runs (its thread, or its dialogs).
  bool RealtimeExportRunning() const;

  // ---- the view ---------------------------------------------------------------------------------
  void updateView(TUpdateView view) override;
  void screenshotTour(const gui::TBaseDataFilesView::TGrab& grab) override;
  // The next operation session: ids 1, 2, 3, ... shared by loads, the live
  // start and the live export.
  TViewerSessionRef NewOperationSession() { return FLoads->NewOperationSession(); }
  void EnterBusyMode(TViewerBusyMode mode, const QString& text, bool cancellable);
  void UpdateBusyProgress(std::int64_t position, std::int64_t maximum, const QString& text = QString());
  void LeaveBusyMode();
  void LoadingOverlayCancel();
  void ClearView();
  void SetFileMode();
  void SetRealtimeMode();
  void AddLoggerToChart(std::shared_ptr<TViewerSensorList> list);
  void AddSensorGridRow(TZuvViewerSensor& sensor, const std::string& loggerName, std::int32_t channelId);
  void GroupSensorGrid();
  void CreateFileSeries(TZuvViewerSensor& sensor);
  // The cursor panels for the cursor at time x (ns since 2000 UTC).
  void UpdateCursorValuesAt(std::int64_t x);
  void UpdateCursorState(bool refresh);
  void SetLegendPosition(TChartLegendPosition position);
  void ShowChart(bool chart);  // the Chart / Table switch

  // ---- exports ---------------------------------------------------------------------------------
  // 0 clipboard, 1 image, 2 CSV, 3 HTML, 4 XML, 5 JSON, 6 XLS.
  void ExportChart(int kind);
  // CSV or XLSX of the visible channels in the visible span (file mode).
  void ExportVisibleChannels(TZuvExportFormat format);
  std::vector<TViewerGridRow> GridRows() const;
  std::size_t RunningExports() const { return FExports->Running(); }

  // ---- state for tests and the tour ----------------------------------------------------------------
  TViewerBusyMode BusyMode() const { return FViewerBusyMode; }
  bool IsRealTime() const { return FIsRealTime; }
  const TViewerLoggerList& ViewerLoggerList() const { return FViewerLoggerList; }
  const TViewerFileLoads& FileLoads() const { return *FLoads; }
  gui::TFrameLoadingOverlay* Overlay() const { return FLoadingOverlay; }
  TZuvChart* Chart() const { return chtViewer; }
  QTreeWidget* SettingsGrid() const { return grdSensors; }
  QTableView* DataTable() const { return grdData; }
  TViewerPointTableModel* TableModel() const { return FTableModel; }
  TFrameViewerLoggerValues* CursorPanel(std::size_t logger) const;
  QWidget* ChartPanel() const { return pnlChart; }
  QMenu* FileMenu() const { return mnuExportFile; }
  QMenu* IntervalMenu() const { return mnuRTInterval; }
  QTimer* RealtimeTimer() const { return tmrRealtime; }
  // The "Latest value" cell of a sensor's row.
  QString LatestValueText(const TZuvViewerSensor& sensor) const;
  // The grid row of a sensor (null when it has none).
  QTreeWidgetItem* GridItem(const TZuvViewerSensor& sensor) const;
  void SetSensorVisible(const TZuvViewerSensor& sensor, bool visible);
  void SetSensorFormat(const TZuvViewerSensor& sensor, const QString& format);
  void SetSensorColor(const TZuvViewerSensor& sensor, int paletteIndex);

  QAction* actExit;
  QAction* actChart;
  QAction* actTable;
  QAction* actRTRefresh;
  QAction* actRTActive;
  QAction* actRTInterval;
  QAction* actCursor;
  QAction* actLegend;
  QAction* actLegendVisibility;
  QAction* actLegendMonitor;
  QAction* actLegendFormat;
  QAction* actLegendColor;
  std::vector<QAction*> actLegendPositions;  // Right, Left, Top, Bottom
  QAction* actResetZoom;
  QAction* actClipboard;
  QAction* actExportFile;
  QAction* actExportZuvrec;
  std::vector<QAction*> actExportKinds;  // CSV, XLSX, XML, JSON, HTML, Image

 protected:
  // WM_USER+13 goes to WMRealtimeValues, the rest to the frame base.
  void handleMessage(std::uint32_t msg, WParam wparam, LParam lparam) override;

 private:
  enum TGridColumn { gcName = 0, gcLatest, gcVisibility, gcMonitor, gcFormat, gcColor, gcCount };
  // Live mode's own state: refresh switches, export threads (ufViewerLive.cpp).
  struct TLiveState;
  TLiveState& Live();
  void InitRealtimeControls();
  void RequestRealtimeRefreshFor(bool manual);
  void RealtimeScreenshotTour(const gui::TBaseDataFilesView::TGrab& grab);
  void ApplyRealtimeValues(TController& controller);
  std::shared_ptr<TLiveState> FLive;
  void BuildActions();
  void ExitClick();
  void GridEdited(QTreeWidgetItem* item, int column);
  void ApplyColumnToggles();
  void FitGridHeight();
  void ApplyFinishedLoad(TViewerLoggerList loggers);
  void SetToolsEnabled(bool on);
  QString ExportStamp() const;
  bool ChartShown() const;

  bool FIsRealTime = false;
  TViewerBusyMode FViewerBusyMode = vbmNone;
  bool FRealtimeRefreshWasEnabled = false;
  TViewerSessionRef FActiveRealtimeInitSession;
  TViewerSessionRef FActiveExportSession;
  TViewerLoggerList FViewerLoggerList;
  std::vector<TFrameViewerLoggerValues*> FCursorPanels;  // one per shown logger
  std::unique_ptr<TViewerFileLoads> FLoads;
  std::unique_ptr<TExportRuns> FExports;
  gui::TFrameLoadingOverlay* FLoadingOverlay = nullptr;
  TChartLegendPosition FLegendPosition = TChartLegendPosition::Right;

  QSplitter* splLegend;
  QWidget* pnlChart;
  QScrollArea* sbCursorValues;
  QWidget* pnlCursorValues;
  TZuvChart* chtViewer;
  QTreeWidget* grdSensors;
  QTableView* grdData;
  TViewerPointTableModel* FTableModel;
  QMenu* mnuLegend;
  QMenu* mnuExportFile;
  QMenu* mnuRTInterval;
  QTimer* tmrRealtime;
};

// The start-up's hook: the Viewer view in the application object, and the
// Data Files view's "Viewer" drawing its checked files in it.
void InstallViewerView();
void RemoveViewerView();

}  // namespace zuv::datafiles
