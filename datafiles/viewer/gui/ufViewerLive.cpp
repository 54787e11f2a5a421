// Live mode of the Viewer view: the start over the channels ticked in the
// live-channel wizard, the refresh timer with Refresh, Active and Interval,
// the values that come back with the live-values message or the order's
// finish, and the exports of the points: one data file per logger written
// by a thread of its own, CSV and XLSX through the export job.
//
// The live start and the export's copy of the points never give the event
// loop a turn while they walk the loggers, and every list-touching command
// is disabled while the view is busy, so nothing can free a logger that is
// being walked.
#include <QActionGroup>
#include <QApplication>
#include <QMouseEvent>
#include <QFileInfo>
#include <QMetaObject>
#include <QObject>
#include <algorithm>
#include <exception>

#include "core/ubConvert.h"
#include "core/ubFileUtils.h"
#include "core/ubZUV.h"
#include "core/ucZuvDlg.h"
#include "datafiles/viewer/gui/ufViewer.h"
#include "datafiles/viewer/ubViewerLive.h"
#include "shell/gui/ubGUIApplication.h"
#include "shell/gui/ubQtText.h"
#include "shell/gui/ufMain.h"
#include "shell/settings/ubApplicationSettings.h"
#include "shell/settings/ubRegistry.h"

namespace zuv::datafiles {

using gui::Q;
using gui::Tr;

namespace {

constexpr std::int64_t kMaxOverlay = 2'147'483'647;

std::string Text(TLangString rec) { return std::string(LoadLangString(rec)); }
QString Dots(TLangString rec) { return Tr(rec) + "..."; }

void ShowStatus(const std::string& text) {
  if (gui::TGUIApplication* app = gui::GUIApplication()) app->showStatus(0, Q(text));
}

}  // namespace

// The reports of export threads are queued to this object: when the view
// goes, the state goes with it, its threads are stopped and joined, and
// what they queued is dropped instead of reaching a destroyed view.
struct TViewViewer::TLiveState : QObject {
  ~TLiveState() override {
    if (Session) Session->Cancel();
    for (auto& t : Threads) t->WaitFor();
  }
  TRealtimeRefreshState Refresh;
  TViewerSessionRef Session;  // of the thread that reports to the view
  std::vector<std::unique_ptr<TViewerRTZuvExportThread>> Threads;
  bool Choosing = false;  // the export's save dialogs are open
};

TViewViewer::TLiveState& TViewViewer::Live() {
  if (!FLive) FLive = std::make_shared<TLiveState>();
  return *FLive;
}

void TViewViewer::InitRealtimeControls() {
  auto* group = new QActionGroup(this);
  for (int i = 0; i < kRealtimeIntervalCount; ++i) {
    QAction* a = mnuRTInterval->addAction(RealtimeIntervalItem(i).Text);
    a->setObjectName(QString("btnRTInterval%1").arg(i));
    a->setCheckable(true);
    a->setChecked(i == Live().Refresh.IntervalIndex());
    group->addAction(a);
    connect(a, &QAction::triggered, this, [this, i] { RealtimeIntervalChange(i); });
  }
  tmrRealtime->setInterval(Live().Refresh.TimerMs());
  connect(tmrRealtime, &QTimer::timeout, this, [this] {
    if (FIsRealTime) RequestRealtimeRefreshFor(false);
  });
  actRTActive->setChecked(true);
  actRTRefresh->setEnabled(false);
}

// ---- the live start ------------------------------------------------------------------------------

bool TViewViewer::InitializingRealtime() const { return FViewerBusyMode == vbmRealtimeInit; }

void TViewViewer::InitializeRT() {
  // A start while the view is busy would free the loggers being walked.
  if (FViewerBusyMode != vbmNone || RealtimeExportRunning()) return;
  TControllerList& controllers = ControllerList();
  const int count = CountRealtimeChannels(controllers);
  if (count == 0) {
    ShowStatus(Text(rsNoChannelsWereSelectedFor));
    return;
  }
  SetRealtimeMode();
  FActiveRealtimeInitSession = NewOperationSession();
  const TViewerSessionRef session = FActiveRealtimeInitSession;
  EnterBusyMode(vbmRealtimeInit, Dots(rsLoadingRealTimeView), true);
  if (gui::TGUIApplication* app = gui::GUIApplication()) app->activateView(this, true);
  UpdateBusyProgress(0, count);
  ClearView();
  int done = 0;
  // Nothing here hands the event loop a turn: the controller list and the
  // view's loggers stay as they are until the start is over.
  for (int i = 0; i < controllers.Count() && !session->IsCancelled(); ++i) {
    TController& c = *controllers.getItem(i);
    TZUV* model = c.ZUVCurrent();
    if (!c.AcceptsLoggerOrders() || !c.RTSelected || model == nullptr) continue;
    std::vector<int> ticked;
    for (int k = 0; k < model->Channels().Count(); ++k)
      if (model->Channels()[k]->RTSelected) ticked.push_back(k);
    if (ticked.empty()) {
      c.RTSelected = false;
      continue;
    }
    auto logger = std::make_shared<TViewerSensorList>(static_cast<std::int32_t>(FViewerLoggerList.Count()),
                                                      "SN: " + std::to_string(model->SN), -1, -1);
    logger->ControllerID = c.ControllerID();
    logger->ZuvName = c.getDeviceName();
    logger->ZuvModel = c.getDisplayName();
    logger->ZuvSN = model->SN;
    for (int k : ticked) {
      if (session->IsCancelled()) break;
      TChannelZUV& ch = *model->Channels()[k];
      ch.RTSelected = false;
      logger->Add(std::make_unique<TZuvViewerSensor>(k, ch.getName(), ch.GetUnit(),
                                                     std::string(kChartDefaultNumberFormat)));
      UpdateBusyProgress(++done, 0, Dots(rsLoadingRealTimeView));
      if (!c.AcceptsLoggerOrders()) session->Cancel();
    }
    // Series, grid rows and the cursor panel of the logger.
    AddLoggerToChart(std::move(logger));
  }
  for (const auto& l : FViewerLoggerList.Items()) {
    const TController* c = controllers.findController(l->ControllerID);
    if (c == nullptr || !c->AcceptsLoggerOrders()) {
      session->Cancel();
      break;
    }
  }
  if (!session->IsCancelled() && !FViewerLoggerList.Empty()) {
    GroupSensorGrid();
    FActiveRealtimeInitSession.reset();
    updateView(viewUPDATE);  // Active on, the timer running, the first refresh
    return;
  }
  for (int i = 0; i < controllers.Count(); ++i) controllers.getItem(i)->RTSelected = false;
  ClearView();
  LeaveBusyMode();
  FActiveRealtimeInitSession.reset();
  if (gui::TGUIApplication* app = gui::GUIApplication()) app->activatePreviousView();
}

void TViewViewer::CreateRealtimeSeries(TZuvViewerSensor& sensor, const std::string& title) {
  if (!sensor.LineSeries) sensor.LineSeries = std::make_shared<TChartSeries>();
  sensor.SeriesId = chtViewer->AddSeries(sensor.LineSeries, QColor::fromRgb(static_cast<QRgb>(sensor.Color)), Q(title),
                                         Q(sensor.ValueUnit));
  chtViewer->SetSeriesPointMarks(sensor.SeriesId, true);
}

// ---- refresh ---------------------------------------------------------------------------------------

namespace {

std::vector<TLiveRefreshLogger> RefreshLoggers(const TViewerLoggerList& list) {
  std::vector<TLiveRefreshLogger> out;
  for (const auto& l : list.Items()) {
    if (l->ControllerID < 0) continue;
    TLiveRefreshLogger r{l->ControllerID, {}};
    for (const auto& s : l->Sensors) r.ChannelIDs.push_back(s->ChannelID);
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace

void TViewViewer::RequestRealtimeRefreshFor(bool manual) {
  if (!FIsRealTime) return;
  RequestRealtimeRefresh(ControllerList(), RefreshLoggers(FViewerLoggerList), Live().Refresh.IntervalIndex(), Window(),
                         isVisible(), manual);
}

void TViewViewer::RealtimeRefreshOnce() { RequestRealtimeRefreshFor(false); }
void TViewViewer::RealtimeRefreshClick() { RequestRealtimeRefreshFor(true); }

void TViewViewer::RealtimeActiveClick() {
  const bool on = actRTActive->isChecked();
  Live().Refresh.SetActive(on);
  actRTRefresh->setEnabled(FIsRealTime && FViewerBusyMode == vbmNone && Live().Refresh.RefreshEnabled());
  if (on && FIsRealTime) {
    tmrRealtime->start(Live().Refresh.TimerMs());
  } else {
    tmrRealtime->stop();
    if (!on) CancelRealtimeRefreshAll();
  }
}

void TViewViewer::RealtimeIntervalChange(int index) {
  Live().Refresh.SetInterval(index);
  tmrRealtime->setInterval(Live().Refresh.TimerMs());
  if (RealtimeIntervalValid(index)) {
    const QList<QAction*> items = mnuRTInterval->actions();
    if (index < items.size()) items[index]->setChecked(true);
  }
  if (shell::TApplicationSettings* s = gui::AppSettings()) s->FChartRTInterval->Value = std::int64_t{index};
}

void TViewViewer::CancelRealtimeRefreshAll() {
  datafiles::CancelRealtimeRefreshAll(ControllerList(), RefreshLoggers(FViewerLoggerList));
}

void TViewViewer::RestoreRealtimeRefresh() {
  if (!FIsRealTime) return;
  actRTActive->setChecked(FRealtimeRefreshWasEnabled);
  RealtimeActiveClick();
}

// ---- values ------------------------------------------------------------------------------------------

void TViewViewer::handleMessage(std::uint32_t msg, WParam wparam, LParam lparam) {
  if (msg == WM_ZUV_LIVE_VALUES) {
    if (!ApplicationClosing.load()) WMRealtimeValues(wparam, lparam);
    return;
  }
  TBaseViewerView::handleMessage(msg, wparam, lparam);
}

void TViewViewer::WMRealtimeValues(WParam wparam, LParam) {
  TController* c = ControllerList().findController(static_cast<int>(wparam));
  TRealtimeControllerState st;
  if (c != nullptr)
    st = {true, c->AcceptsLoggerOrders(), c->isOrderExecuting(), c->ActiveOrder(), c->RespondWindow() == Window()};
  if (AcceptRealtimeValuesMessage(st, ApplicationClosing.load())) ApplyRealtimeValues(*c);
}

void TViewViewer::orderCompleted(TBaseController* Controller, TOrder Order, TZuvMessage Response, std::uint16_t Param) {
  TBaseViewerView::orderCompleted(Controller, Order, Response, Param);
  auto* c = dynamic_cast<TController*>(Controller);
  if (c != nullptr && AcceptRealtimeCompletion(c->AcceptsLoggerOrders(), Order, Response, Param))
    ApplyRealtimeValues(*c);
}

void TViewViewer::ApplyRealtimeValues(TController& controller) {
  if (!FIsRealTime) return;
  TViewerSensorList* logger = nullptr;
  for (const auto& l : FViewerLoggerList.Items())
    if (l->ControllerID == controller.ControllerID()) {
      logger = l.get();
      break;
    }
  if (logger == nullptr) return;
  std::vector<int> ids;
  for (const auto& s : logger->Sensors) ids.push_back(s->ChannelID);
  std::vector<TRealtimeValue> values;
  if (!ReadRealtimeValues(controller, isVisible(), ids, values)) return;
  const std::int64_t now = CurrentUtcNanoseconds();
  for (const auto& v : values) {
    TZuvViewerSensor& s = *logger->Sensor(v.SensorIndex);
    AppendLivePoint(*s.LineSeries, now, v.Value);
    if (QTreeWidgetItem* item = GridItem(s)) {
      const QSignalBlocker block(grdSensors);
      item->setText(gcLatest, Q(FormatChartValue(s.NumberFormat, v.Value, FormatSettings.DecimalSeparator) + " " +
                                s.ValueUnit));
    }
  }
  chtViewer->DataChanged();
  FTableModel->PointsAppended();
  ShowStatus(Text(rsUpdatedRTForController) + ":" + std::to_string(controller.ControllerID()));
}

QString TViewViewer::LatestValueText(const TZuvViewerSensor& sensor) const {
  const QTreeWidgetItem* item = GridItem(sensor);
  return item ? item->text(gcLatest) : QString();
}

// ---- export to data files ---------------------------------------------------------------------------

namespace {

// The shown live loggers as the snapshot sees them (the points borrowed).
std::vector<TLiveExportLogger> ExportLoggers(const TViewerLoggerList& list) {
  std::vector<TLiveExportLogger> out;
  for (const auto& l : list.Items()) {
    TLiveExportLogger e{l->ControllerID, l->ZuvName, l->ZuvModel, l->ZuvSN, {}};
    for (const auto& s : l->Sensors) e.Sensors.push_back({s->ChannelID, s->Name, s->ValueUnit, s->Visible, s->LineSeries.get()});
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace

bool TViewViewer::RealtimeExportRunning() const { return FActiveExportSession != nullptr || (FLive && FLive->Choosing); }

void TViewViewer::RealtimeExportZuvrecClick() {
  if (!FIsRealTime || FActiveExportSession) return;
  TLiveState& live = Live();
  FRealtimeRefreshWasEnabled = tmrRealtime->isActive();
  FActiveExportSession = NewOperationSession();
  const TViewerSessionRef session = FActiveExportSession;
  // The loggers (and so the points) stay alive through the dialogs, which
  // run an event loop of their own.
  const std::vector<std::shared_ptr<TViewerSensorList>> keep = FViewerLoggerList.Items();
  const std::vector<TLiveExportLogger> loggers = ExportLoggers(FViewerLoggerList);

  TLiveExportFileChooser chooser;
  chooser.AskFile = [](const TLiveExportLogger& logger, std::string& path) {
    const std::string ext = ".zuvrec";
    const std::string filter = Text(rsZUVRECFiles) + " (*" + ext + ")|*" + ext;
    std::string chosen;
    const bool ok = ZuvDlg().SaveFile(Text(rsSaveChartDataAsZUVREC), shell::RegistrySettings.sRegFileDir,
                                      RealtimeExportDefaultName(logger), ext, filter, chosen);
    path = chosen;
    return ok && !chosen.empty();
  };
  chooser.PathTaken = [](const std::string& path) {
    ZuvDlg().ShowWrnMsg(FormatLangString(rsRealtimeExportPathTaken, path));
  };

  // The dialogs first, then the points are copied in one go on this thread.
  auto snapshot = std::make_unique<TViewerRTExportSnapshot>();
  bool built = false;
  live.Choosing = true;
  try {
    built = BuildRealtimeExportSnapshot(loggers, chooser, *snapshot);
  } catch (const std::exception& e) {
    live.Choosing = false;
    RestoreRealtimeRefresh();
    FActiveExportSession.reset();
    ZuvDlg().ShowErrMsg(Text(rsExportZuvrecFailed) + " " + e.what());
    return;
  }
  live.Choosing = false;
  if (!built || session->IsCancelled()) {
    RestoreRealtimeRefresh();
    FActiveExportSession.reset();
    ShowChart(ChartShown());
    return;
  }
  if (snapshot->Files.empty()) {
    FActiveExportSession.reset();
    ZuvDlg().ShowWrnMsg(Text(rsExportOfTheDisplayedLive));
    return;
  }
  // StartRTExportThread
  actRTActive->setChecked(false);
  tmrRealtime->stop();
  const std::int64_t total = std::min(snapshot->PointCount(), kMaxOverlay);
  EnterBusyMode(vbmRealtimeExportWrite, Dots(rsExportingZUVRECFile), true);
  UpdateBusyProgress(0, total, Dots(rsExportingZUVRECFile));
  live.Session = session;
  TLiveState* state = &live;
  auto thread = std::make_unique<TViewerRTZuvExportThread>(
      static_cast<std::uint32_t>(session->GetSessionID()), [session] { return session->IsCancelled(); },
      std::move(snapshot),
      [this](std::uint32_t id, std::int64_t current, std::int64_t all, const std::string& text) {
        if (!FActiveExportSession || static_cast<std::uint32_t>(FActiveExportSession->GetSessionID()) != id) return;
        FViewerBusyMode = vbmRealtimeExportWrite;
        UpdateBusyProgress(current, all, Q(text));
      },
      [this, state](std::uint32_t id, const std::string& error, bool cancelled) {
        // The finish report frees its thread, whether or not the export is
        // still the view's.
        auto it = std::find_if(state->Threads.begin(), state->Threads.end(),
                               [id](const auto& t) { return t->SessionID() == id; });
        if (it != state->Threads.end()) {
          std::unique_ptr<TViewerRTZuvExportThread> done = std::move(*it);
          state->Threads.erase(it);
          done->WaitFor();
        }
        if (!FActiveExportSession || static_cast<std::uint32_t>(FActiveExportSession->GetSessionID()) != id) return;
        LeaveBusyMode();
        RestoreRealtimeRefresh();
        FActiveExportSession.reset();
        state->Session.reset();
        ShowChart(ChartShown());
        if (cancelled) return;
        if (!error.empty())
          ZuvDlg().ShowErrMsg(Text(rsExportZuvrecFailed) + " " + error);
        else
          ZuvDlg().ShowInfoMsg(Text(rsExportZuvrecCompleted));
      },
      [state](std::function<void()> call) { QMetaObject::invokeMethod(state, std::move(call), Qt::QueuedConnection); });
  live.Threads.push_back(std::move(thread));
  live.Threads.back()->Start();
}

void TViewViewer::RealtimeOverlayCancel(TViewerBusyMode mode) {
  switch (mode) {
    case vbmRealtimeInit:
      if (FActiveRealtimeInitSession) FActiveRealtimeInitSession->Cancel();
      break;
    case vbmRealtimeExportSnapshot:
      if (FActiveExportSession) FActiveExportSession->Cancel();
      break;
    case vbmRealtimeExportWrite:
      // The thread deletes its unfinished file; its finish report then only
      // frees it.
      if (FActiveExportSession) FActiveExportSession->Cancel();
      LeaveBusyMode();
      RestoreRealtimeRefresh();
      ShowChart(ChartShown());
      FActiveExportSession.reset();
      Live().Session.reset();
      break;
    default:
      break;
  }
}

void TViewViewer::RealtimeScreenshotTour(const gui::TBaseDataFilesView::TGrab& grab) {
  QWidget* window = this->window();
  if (FViewerLoggerList.Empty()) return;
  QApplication::processEvents();
  // The mouse two thirds into the plot: cursor line, circles and panel values.
  const QRect plot = chtViewer->PlotRect();
  const QPointF at(plot.left() + plot.width() * 2.0 / 3.0, plot.center().y());
  QMouseEvent move(QEvent::MouseMove, at, chtViewer->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(chtViewer, &move);
  chtViewer->repaint();
  QApplication::processEvents();
  grab(window, "view-viewer-live");
}

// ---- CSV and XLSX -----------------------------------------------------------------------------------

void TViewViewer::ExportRealtimeTable(TZuvExportFormat format) {
  if (!FIsRealTime) return;
  const bool xlsx = format == TZuvExportFormat::mefXLSX;
  auto snapshot = std::make_shared<const TViewerRTExportSnapshot>(RealtimeTableSnapshot(ExportLoggers(FViewerLoggerList)));
  if (snapshot->Files.empty()) {
    ZuvDlg().ShowWrnMsg(Text(rsExportOfTheDisplayedLive));
    return;
  }
  // The export job writes XLSX, so the dialog offers .xlsx, not the .xls
  // the file would not be.
  const std::string ext = xlsx ? ".xlsx" : ".csv";
  const std::string filter = xlsx ? "XLSX (*.xlsx)|*.xlsx" : "CSV (*.csv)|*.csv";
  std::string folder, chosen;
  try {
    folder = GetExportFolder();
  } catch (const std::exception&) {
  }
  if (!ZuvDlg().SaveFile(Text(xlsx ? rsSaveChartAsXLSFile : rsSaveChartAsCSVFile), folder,
                         "Real-Time_Chart_" + gui::S(ExportStamp()) + ext, ext, filter, chosen) ||
      chosen.empty())
    return;
  const TZuvSystemFormats system = TZuvSystemFormats::FromProgram();
  TZuvExportOptions options = xlsx ? TZuvExportOptions::CreateDefaultXLSX(system) : TZuvExportOptions::CreateDefaultCSV();
  options.Format = format;
  options.OutputDirectory = folder.empty() ? gui::S(QFileInfo(Q(chosen)).absolutePath()) : folder;
  options.BaseFileName = chosen;
  FExports->Start(options, [&](TZuvExportJob& job) {
    FillRealtimeExportJob(job, snapshot);
    job.System = system;
  });
}

}  // namespace zuv::datafiles
