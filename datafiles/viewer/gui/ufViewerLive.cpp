#include "datafiles/viewer/gui/ufViewerLive.h"

#include <QMetaObject>
#include <algorithm>
#include <exception>

#include "core/ubConvert.h"
#include "core/ubFileUtils.h"
#include "core/ubZUV.h"
#include "core/ucLanguage.h"
#include "core/ucZuvDlg.h"
#include "datafiles/chart/ubChartStyle.h"
#include "shell/gui/ubGUIApplication.h"
#include "shell/gui/ufMain.h"
#include "shell/settings/ubApplicationSettings.h"
#include "shell/settings/ubRegistry.h"

namespace zuv::datafiles {

namespace {

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
QString Dots(TLangString rec) { return Q(LoadLangString(rec)) + "..."; }
std::string Text(TLangString rec) { return std::string(LoadLangString(rec)); }

void ShowStatus(const std::string& text) {
  if (gui::TGUIApplication* app = gui::GUIApplication()) app->showStatus(0, QString::fromStdString(text));
}

constexpr std::int64_t kMaxOverlay = 2'147'483'647;

}  // namespace

TViewerLive::TViewerLive(IViewerLiveHost& host, QObject* parent) : QObject(parent), FHost(host) {
  FTimer.setInterval(FState.TimerMs());
  connect(&FTimer, &QTimer::timeout, this, [this] { RequestRealtimeRefresh(false); });
  if (shell::TApplicationSettings* s = gui::AppSettings()) {
    const auto index = s->FChartRTInterval->AsInteger();
    if (index != kRealtimeIntervalDefault) SetInterval(static_cast<int>(index));
  }
}

TViewerLive::~TViewerLive() {
  FTimer.stop();
  if (FExportSession) FExportSession->Cancelled.store(true);
  if (FTableJob) FTableJob->CancelClick();
  // The threads end at their next check; what they queued for this object
  // is dropped with it.
  FExportThreads.clear();
  FTableJob.reset();
}

// ---- the live start ----------------------------------------------------------

bool TViewerLive::InitializeRT() {
  // A second start, or one during an export, would free the loggers the
  // running one walks.
  if (FInitializing || FExportSession) return false;
  TControllerList& list = ControllerList();
  const int count = CountRealtimeChannels(list);
  if (count == 0) {
    ShowStatus(Text(rsNoChannelsWereSelectedFor));
    return false;
  }
  FInitializing = true;
  FIsRealTime = true;
  FHost.LiveEnterBusy(lbmRealtimeInit, Dots(rsLoadingRealTimeView), true);
  FHost.LiveBegin();
  Clear();
  FHost.LiveUpdateBusy(0, count, Dots(rsLoadingRealTimeView));
  bool cancelled = false;
  int done = 0;
  // Controllers are walked by index and looked up again by id afterwards:
  // nothing here hands the event loop a turn, so the list cannot change.
  for (int i = 0; i < list.Count() && !cancelled; ++i) {
    TController& c = *list.getItem(i);
    TZUV* model = c.ZUVCurrent();
    if (!c.AcceptsLoggerOrders() || !c.RTSelected || model == nullptr) continue;
    std::vector<int> ticked;
    for (int k = 0; k < model->Channels().Count(); ++k)
      if (model->Channels()[k]->RTSelected) ticked.push_back(k);
    if (ticked.empty()) {
      c.RTSelected = false;
      continue;
    }
    TLiveLogger logger;
    logger.ControllerID = c.ControllerID();
    logger.ZuvName = c.getDeviceName();
    logger.ZuvModel = c.getDisplayName();
    logger.ZuvSN = model->SN;
    logger.Name = "SN: " + std::to_string(model->SN);
    FLoggers.push_back(std::move(logger));
    for (int k : ticked) {
      TChannelZUV& ch = *model->Channels()[k];
      ch.RTSelected = false;
      AddRealtimeSensor(FLoggers.back(), ch, k);
      FHost.LiveUpdateBusy(++done, 0, Dots(rsLoadingRealTimeView));
      if (!c.AcceptsLoggerOrders()) {
        cancelled = true;
        break;
      }
    }
    FHost.LiveLoggerAdded(FLoggers.back());
  }
  for (const auto& l : FLoggers) {
    const TController* c = list.findController(l.ControllerID);
    if (c == nullptr || !c->AcceptsLoggerOrders()) {
      cancelled = true;
      break;
    }
  }
  FInitializing = false;
  if (!cancelled && !FLoggers.empty()) {
    FHost.LiveShown();
    SetActive(true);
    RequestRealtimeRefresh(false);
    return true;
  }
  for (int i = 0; i < list.Count(); ++i) list.getItem(i)->RTSelected = false;
  Clear();
  FIsRealTime = false;
  FHost.LiveLeaveBusy();
  FHost.LiveAbandoned();
  return false;
}

void TViewerLive::AddRealtimeSensor(TLiveLogger& logger, const TChannelZUV& channel, int k) {
  TLiveSensor s;
  s.ChannelID = k;
  s.Name = channel.getName();
  s.Unit = channel.GetUnit();
  s.NumberFormat = std::string(kChartDefaultNumberFormat);
  if (TZuvChart* chart = FHost.LiveChart()) {
    int rows = 0;
    for (const auto& l : FLoggers) rows += static_cast<int>(l.Sensors.size());
    const QColor color = QColor::fromRgb(PaletteColor(rows).Rgb);
    s.ChartId = chart->AddSeries(s.Series, color, QString::fromStdString(RealtimeSeriesTitle(logger.ZuvSN, s.Name)),
                                 QString::fromStdString(s.Unit));
    chart->SetSeriesPointMarks(s.ChartId, true);
  }
  logger.Sensors.push_back(std::move(s));
  FHost.LiveSensorAdded(logger, logger.Sensors.size() - 1);
}

void TViewerLive::SetFileMode() {
  Clear();
  FIsRealTime = false;
}

void TViewerLive::Clear() {
  FTimer.stop();
  CancelRealtimeRefreshAll();
  FState.SetActive(false);
  if (TZuvChart* chart = FHost.LiveChart())
    for (const auto& l : FLoggers)
      for (const auto& s : l.Sensors)
        if (s.ChartId >= 0) chart->RemoveSeries(s.ChartId);
  FLoggers.clear();
}

// ---- refresh ------------------------------------------------------------------

std::vector<TLiveRefreshLogger> TViewerLive::RefreshLoggers() const {
  std::vector<TLiveRefreshLogger> out;
  for (const auto& l : FLoggers) {
    TLiveRefreshLogger r{l.ControllerID, {}};
    for (const auto& s : l.Sensors) r.ChannelIDs.push_back(s.ChannelID);
    out.push_back(std::move(r));
  }
  return out;
}

void TViewerLive::RequestRealtimeRefresh(bool manual) {
  if (!FIsRealTime) return;
  datafiles::RequestRealtimeRefresh(ControllerList(), RefreshLoggers(), FState.IntervalIndex(), FHost.LiveWindow(),
                                    FHost.LiveVisible(), manual);
}

void TViewerLive::CancelRealtimeRefreshAll() { datafiles::CancelRealtimeRefreshAll(ControllerList(), RefreshLoggers()); }

void TViewerLive::SetActive(bool on) {
  FState.SetActive(on);
  if (on && FIsRealTime) {
    FTimer.start(FState.TimerMs());
  } else {
    FTimer.stop();
    if (!on) CancelRealtimeRefreshAll();
  }
}

void TViewerLive::SetInterval(int index) {
  FState.SetInterval(index);
  FTimer.setInterval(FState.TimerMs());
  if (shell::TApplicationSettings* s = gui::AppSettings()) s->FChartRTInterval->Value = std::int64_t{index};
}

void TViewerLive::RestoreRealtimeRefresh() {
  if (!FIsRealTime) return;
  if (FRealtimeRefreshWasEnabled)
    FTimer.start(FState.TimerMs());
  else
    FTimer.stop();
}

// ---- values -------------------------------------------------------------------

void TViewerLive::WMRealtimeValues(int controllerID) {
  TController* c = ControllerList().findController(controllerID);
  TRealtimeControllerState st;
  if (c != nullptr) {
    st = {true, c->AcceptsLoggerOrders(), c->isOrderExecuting(), c->ActiveOrder(),
          c->RespondWindow() == FHost.LiveWindow()};
  }
  if (AcceptRealtimeValuesMessage(st, ApplicationClosing.load())) ApplyRealtimeValues(*c);
}

void TViewerLive::orderCompleted(TBaseController* controller, TOrder order, TZuvMessage response,
                                 std::uint16_t param) {
  auto* c = dynamic_cast<TController*>(controller);
  if (c != nullptr && AcceptRealtimeCompletion(c->AcceptsLoggerOrders(), order, response, param))
    ApplyRealtimeValues(*c);
}

void TViewerLive::ApplyRealtimeValues(TController& controller) {
  if (!FIsRealTime) return;
  const auto it = std::find_if(FLoggers.begin(), FLoggers.end(),
                               [&](const TLiveLogger& l) { return l.ControllerID == controller.ControllerID(); });
  if (it == FLoggers.end()) return;
  std::vector<int> ids;
  for (const auto& s : it->Sensors) ids.push_back(s.ChannelID);
  std::vector<TRealtimeValue> values;
  if (!ReadRealtimeValues(controller, FHost.LiveVisible(), ids, values)) return;
  const std::int64_t now = CurrentUtcNanoseconds();
  for (const auto& v : values) {
    TLiveSensor& s = it->Sensors[v.SensorIndex];
    AppendLivePoint(*s.Series, now, v.Value);
    s.LatestValue = FormatChartValue(s.NumberFormat, v.Value, FormatSettings.DecimalSeparator) + " " + s.Unit;
  }
  if (TZuvChart* chart = FHost.LiveChart()) chart->DataChanged();
  FHost.LiveValuesApplied(*it);
  ShowStatus(Text(rsUpdatedRTForController) + ":" + std::to_string(controller.ControllerID()));
  emit RealtimeValuesApplied(controller.ControllerID());
}

// ---- exports ------------------------------------------------------------------

std::vector<TLiveExportLogger> TViewerLive::ExportLoggers() const {
  const TZuvChart* chart = FHost.LiveChart();
  std::vector<TLiveExportLogger> out;
  for (const auto& l : FLoggers) {
    TLiveExportLogger e{l.ControllerID, l.ZuvName, l.ZuvModel, l.ZuvSN, {}};
    for (const auto& s : l.Sensors) {
      const bool visible = chart == nullptr || s.ChartId < 0 || chart->SeriesVisible(s.ChartId);
      e.Sensors.push_back({s.ChannelID, s.Name, s.Unit, visible, s.Series.get()});
    }
    out.push_back(std::move(e));
  }
  return out;
}

void TViewerLive::ExportRealtimeToDataFiles() {
  if (!FIsRealTime || FExportSession) return;
  FRealtimeRefreshWasEnabled = FTimer.isActive();
  FExportSession = std::make_shared<TSession>();
  FExportSession->ID = FHost.LiveNewSessionID();
  // The series stay alive through the dialogs whatever happens meanwhile.
  std::vector<std::shared_ptr<TChartSeries>> keep;
  for (const auto& l : FLoggers)
    for (const auto& s : l.Sensors) keep.push_back(s.Series);
  const std::vector<TLiveExportLogger> loggers = ExportLoggers();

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
    ZuvDlg().ShowWrnMsg(FormatLangString(rsRealtimeExportPathTaken, path.c_str()));
  };

  auto snapshot = std::make_unique<TViewerRTExportSnapshot>();
  // The dialogs come first, then the points are copied in one go; the
  // copy gives the event loop no turn, so it needs no overlay of its own.
  bool built = false;
  try {
    built = BuildRealtimeExportSnapshot(loggers, chooser, *snapshot);
  } catch (const std::exception& e) {
    RestoreRealtimeRefresh();
    FExportSession.reset();
    ZuvDlg().ShowErrMsg(Text(rsExportZuvrecFailed) + " " + e.what());
    return;
  }
  if (!built || FExportSession->Cancelled.load()) {
    RestoreRealtimeRefresh();
    FExportSession.reset();
    FHost.LiveShowChart();
    return;
  }
  if (snapshot->Files.empty()) {
    FExportSession.reset();
    ZuvDlg().ShowWrnMsg(Text(rsExportOfTheDisplayedLive));
    return;
  }
  FTimer.stop();
  const std::int64_t total = std::min(snapshot->PointCount(), kMaxOverlay);
  FHost.LiveEnterBusy(lbmRealtimeExportWrite, Dots(rsExportingZUVRECFile), true);
  FHost.LiveUpdateBusy(0, total, Dots(rsExportingZUVRECFile));
  std::shared_ptr<TSession> session = FExportSession;
  auto thread = std::make_unique<TViewerRTZuvExportThread>(
      session->ID, [session] { return session->Cancelled.load(); }, std::move(snapshot),
      [this](std::uint32_t id, std::int64_t cur, std::int64_t tot, const std::string& text) {
        RealtimeExportProgress(id, cur, tot, text);
      },
      [this](std::uint32_t id, const std::string& error, bool cancelled) {
        RealtimeExportFinished(id, error, cancelled);
      },
      [this](std::function<void()> call) { QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection); });
  FExportThreads.push_back(std::move(thread));
  FExportThreads.back()->Start();
}

void TViewerLive::RealtimeExportProgress(std::uint32_t id, std::int64_t current, std::int64_t total,
                                         const std::string& text) {
  if (!FExportSession || FExportSession->ID != id) return;
  FHost.LiveUpdateBusy(current, total, QString::fromStdString(text));
}

void TViewerLive::EndExportSession() {
  FHost.LiveLeaveBusy();
  RestoreRealtimeRefresh();
  FExportSession.reset();
  FHost.LiveShowChart();
}

void TViewerLive::RealtimeExportFinished(std::uint32_t id, const std::string& error, bool cancelled) {
  // The thread object goes after its report, whether or not it is still
  // the active export.
  const auto it = std::find_if(FExportThreads.begin(), FExportThreads.end(),
                               [id](const auto& t) { return t->SessionID() == id; });
  std::unique_ptr<TViewerRTZuvExportThread> finished;
  if (it != FExportThreads.end()) {
    finished = std::move(*it);
    FExportThreads.erase(it);
  }
  finished.reset();
  if (!FExportSession || FExportSession->ID != id) return;
  EndExportSession();
  if (!cancelled) {
    if (!error.empty())
      ZuvDlg().ShowErrMsg(Text(rsExportZuvrecFailed) + " " + error);
    else
      ZuvDlg().ShowInfoMsg(Text(rsExportZuvrecCompleted));
  }
  emit RealtimeExportEnded(!cancelled && error.empty());
}

void TViewerLive::CancelBusy(int mode) {
  if (!FExportSession) return;
  if (mode == lbmRealtimeExportSnapshot) {
    FExportSession->Cancelled.store(true);
  } else if (mode == lbmRealtimeExportWrite) {
    // The thread deletes its unfinished file; its finish report only frees it.
    FExportSession->Cancelled.store(true);
    EndExportSession();
  }
}

void TViewerLive::ExportChartLiveTable(bool xlsx) {
  if (!FIsRealTime) return;
  const std::string ext = xlsx ? ".xlsx" : ".csv";
  const std::string filter = xlsx ? "XLSX (*.xlsx)|*.xlsx" : "CSV (*.csv)|*.csv";
  const std::string name = "Real-Time_Chart_" + FormatDateTime("yyyymmdd_hhnnss", CurrentDateTime()) + ext;
  std::string folder, chosen;
  try {
    folder = GetExportFolder();
  } catch (const std::exception&) {
  }
  if (!ZuvDlg().SaveFile(Text(xlsx ? rsSaveChartAsXLSFile : rsSaveChartAsCSVFile), folder, name, ext, filter, chosen) ||
      chosen.empty())
    return;
  ExportRealtimeTable(xlsx, chosen);
}

void TViewerLive::ExportRealtimeTable(bool xlsx, const std::string& path) {
  if (!FIsRealTime || (FTableJob && FTableJob->IsRunning())) return;
  auto snapshot = std::make_shared<const TViewerRTExportSnapshot>(RealtimeTableSnapshot(ExportLoggers()));
  if (snapshot->Files.empty()) {
    ZuvDlg().ShowWrnMsg(Text(rsExportOfTheDisplayedLive));
    return;
  }
  const TZuvSystemFormats system = TZuvSystemFormats::FromProgram();
  TZuvExportOptions options = xlsx ? TZuvExportOptions::CreateDefaultXLSX(system) : TZuvExportOptions::CreateDefaultCSV();
  options.Format = xlsx ? TZuvExportFormat::mefXLSX : TZuvExportFormat::mefCSV;
  FTableJob = CreateRealtimeExportJob(snapshot, options, path);
  FTableJob->System = system;
  FTableJob->QueueToMain = [this](std::function<void()> call) {
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
  };
  FTableJob->OnFinished = [](TZuvExportJob&, const std::string& error) {
    if (!error.empty())
      ZuvDlg().ShowErrMsg(Text(rsExportFailed) + ": " + error);
    else
      ZuvDlg().ShowInfoMsg(Text(rsExportCompletedSuccessfully));
  };
  FTableJob->ExecuteAsync();
}

}  // namespace zuv::datafiles
