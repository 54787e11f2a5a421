/*
 * Shows a tile for each connected or virtual logger and runs the toolbar commands on the selected
 * ones. USB arrivals start port threads; their result comes back through handleMessage, and
 * AddPortController turns an identified port into a controller with a tile. Commands only start
 * orders on the controllers, and orderCompleted receives each outcome and takes the next step,
 * such as opening the Setup view or a wizard. Three timers retry ports, remove lost loggers and
 * refresh states. Message boxes and wizards run their own event loops, so flags and repeated
 * lookups by controller ID protect the multi-step flows.
 */
#include "shell/gui/ufDataloggers.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <ctime>

#include "core/ubConfConvert.h"
#include "core/ubExceptions.h"
#include "core/ubFileUtils.h"
#include "core/ubGUIDatalogger.h"
#include "core/ubMessages.h"
#include "core/ucLanguage.h"
#include "core/ucZuvDlg.h"
#include "shell/gui/ubGUIApplication.h"
#include "shell/gui/ubQtText.h"
#include "shell/gui/ufMain.h"
#include "shell/gui/ufPictures.h"
#include "shell/gui/ufViews.h"
#include "shell/gui/uWizardLoadSettings.h"
#include "shell/gui/uWizardSelectRecords.h"
#include "shell/gui/ufSetup.h"

namespace zuv::gui {
namespace {

TController* AsController(TBaseController* c) { return dynamic_cast<TController*>(c); }

// Null when the controller has no GUI record, no Setup view was opened, or the handle leads to a
// frame of another type.
TViewSetup* SetupViewOf(const TController& c) {
  const TGUIDatalogger* g = c.GUI();
  return g ? dynamic_cast<TViewSetup*>(TBaseFrame::FromHandle(g->Setup)) : nullptr;
}

std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return tm;
}


}  // namespace

// Builds the tile area, the connection log (hidden until updateView reads the setting), the
// toolbar and the timers. The port and removal timers run from here on; the state timer waits
// until the view is activated.
TViewDataloggers::TViewDataloggers(QWidget* owner) : TZUVBaseView(owner, nullptr) {
  setObjectName("ViewDataloggers");
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(0);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName("sbLoggers");
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  fpnlLoggers = new QWidget(scroll);
  fpnlLoggers->setObjectName("fpnlLoggers");
  FFlow = new TFlowLayout(fpnlLoggers);
  scroll->setWidget(fpnlLoggers);
  h->addWidget(scroll, 1);
  pnlComConLog = new QWidget(this);
  pnlComConLog->setObjectName("pnlComConLog");
  pnlComConLog->setFixedWidth(420);
  auto* lv = new QVBoxLayout(pnlComConLog);
  memComConnLog = new QPlainTextEdit(pnlComConLog);
  memComConnLog->setObjectName("memComConnLog");
  memComConnLog->setReadOnly(true);
  lv->addWidget(memComConnLog);
  pnlComConLog->hide();
  h->addWidget(pnlComConLog);

  TViewToolbar& bar = addToolbar(Tr(rsDataLoggerOptions));
  auto action = [this, &bar](const QString& caption, const char* name, const QString& icon, void (TViewDataloggers::*fn)()) {
    auto* a = new QAction(ActionIcon(icon), caption.trimmed(), this);
    a->setObjectName(name);
    // Actions start disabled and are enabled by applyButtons according to the selected loggers.
    a->setEnabled(false);
    connect(a, &QAction::triggered, this, [this, fn] { (this->*fn)(); });
    bar.actions << a;
    return a;
  };
  actSetup = action(Tr(rsConfiguration), "btnSetup", "setup", &TViewDataloggers::btnSetupClick);
  actRealTime = action(Tr(rsRealTime), "btnRealTime", "realtime", &TViewDataloggers::btnRealTimeClick);
  actStart = action(Tr(rsStart), "btnStart", "start", &TViewDataloggers::btnStartClick);
  actStop = action(Tr(rsStop), "btnStop", "stop", &TViewDataloggers::btnStopClick);
  actReadout = action(Tr(rsReadout), "btnReadout", "readout", &TViewDataloggers::btnReadoutClick);
  actFormat = action(Tr(rsFormat), "btnFormat", "format", &TViewDataloggers::btnFormatClick);
  actVirtual = action("Virtual", "btnVirtual", "virtual", &TViewDataloggers::btnVirtualClick);
  actApply = action("Apply", "btnApply", "apply", &TViewDataloggers::btnApplyClick);
  // Opening a configuration file needs no logger, so this one is usable from the start.
  actVirtual->setEnabled(true);

  tmrPortRetry = new QTimer(this);
  tmrPortRetry->setInterval(1000);
  connect(tmrPortRetry, &QTimer::timeout, this, [this] { portRetryTick(); });
  tmrPortRetry->start();
  tmrLoggerRemoval = new QTimer(this);
  tmrLoggerRemoval->setInterval(1000);
  connect(tmrLoggerRemoval, &QTimer::timeout, this, [this] { loggerRemovalTick(); });
  tmrLoggerRemoval->start();
  tmrGUILoggerUpdateStates = new QTimer(this);
  tmrGUILoggerUpdateStates->setInterval(10000);
  connect(tmrGUILoggerUpdateStates, &QTimer::timeout, this, [this] { stateUpdateTick(); });

  // Lets the controller list take down a controller's windows. The tile is hidden at once but
  // deleted later, when control is back in the event loop, so code of the tile that is still
  // running can finish. The Setup view is deleted at once, so it must first let go of its
  // controller and be forgotten by the application.
  ControllerList().FreeFramesProc = [](TController& c) {
    if (TGUIDatalogger* g = c.GUI()) {
      if (auto* tile = dynamic_cast<TFrameDatalogger*>(TBaseFrame::FromHandle(g->Datalogger))) {
        tile->hide();
        tile->deleteLater();
      }
      g->Datalogger = 0;
    }
    if (TViewSetup* setup = SetupViewOf(c)) {
      setup->ForgetController();
      if (TGUIApplication* app = GUIApplication()) app->forgetView(setup);
      delete setup;
    }
  };
}

// The callback captures this view and must be cleared before the view is gone, because the
// controller list outlives it.
TViewDataloggers::~TViewDataloggers() {
  tmrPortRetry->stop();
  FUsbNotifier.reset();
  // The program stops the identification threads (StopPortThreads) before
  // its views go; that closes the port list for good, so it is not done
  // here a second time.
  ControllerList().FreeFramesProc = nullptr;
  // The tiles go with this view; the controllers must not post to them.
  for (int i = 0; i < ControllerList().Count(); ++i)
    if (TGUIDatalogger* g = ControllerList().getItem(i)->GUI()) g->Datalogger = 0;
}

// Without a source, udev is used. Both handlers are set before StartScan, so devices that are
// already plugged in when the scan runs are reported to them as well.
void TViewDataloggers::StartUsbDetection(std::shared_ptr<UsbDeviceSource> source) {
  if (!source) source = std::shared_ptr<UsbDeviceSource>(CreateUdevDeviceSource());
  FUsbNotifier = std::make_unique<TUsbNotifier>(std::move(source), Window());
  FUsbNotifier->FOnUsbArrival = [this](void*, const TUsbDeviceInfo& info) { ProcOnUsbArrival(info); };
  FUsbNotifier->FOnUsbRemoval = [this](void*, const TUsbDeviceInfo& info) { ProcOnUsbRemoval(info); };
  FUsbNotifier->StartScan();
}

// Feeds a port given by name into the same path as a USB arrival.
void TViewDataloggers::StartPortIdentification(const std::string& port, bool zuv880) {
  ProcOnUsbArrival(LoggerDeviceInfo(port, zuv880));
}

int TViewDataloggers::LoggerCount() const {
  int n = 0;
  for (int i = 0; i < ControllerList().Count(); ++i) n += TileOf(*ControllerList().getItem(i)) != nullptr;
  return n;
}

// True when at least n tiles exist and no controller is still executing its initial read; the
// second check covers all controllers, not just n.
bool TViewDataloggers::LoggersReady(int n) const {
  if (LoggerCount() < n) return false;
  for (int i = 0; i < ControllerList().Count(); ++i) {
    const TController& c = *ControllerList().getItem(i);
    if (c.isOrderExecuting() && c.ActiveOrder() == orderReadInitialInfo) return false;
  }
  return true;
}

// Settled means the first scan is over, no device event is pending and no port thread runs.
// Without USB detection only the threads count.
bool TViewDataloggers::DetectionSettled() const {
  if (FUsbNotifier && (!FUsbNotifier->Scanned() || FUsbNotifier->Pending())) return false;
  return ZuvPorts().Running() == 0;
}

// The controller stores a window handle, not a pointer, so the tile is looked up each time. A
// handle of 0 or of another frame type gives null, and callers must allow for that.
TFrameDatalogger* TViewDataloggers::TileOf(const TController& c) const {
  const TGUIDatalogger* g = c.GUI();
  return g ? dynamic_cast<TFrameDatalogger*>(TBaseFrame::FromHandle(g->Datalogger)) : nullptr;
}

void TViewDataloggers::refreshTile(TController& c, TUpdateView v) {
  if (TFrameDatalogger* t = TileOf(c)) t->updateView(v);
}

// Starts identification of the port. When a thread was started for a ZUV880 device, a controller
// already listed on that port is marked as removed, deselected and its tile deactivated, because
// the device behind it is being identified anew.
void TViewDataloggers::ProcOnUsbArrival(const TUsbDeviceInfo& info) {
  const bool cli = IsZUV880Device(info);
  if (StartPortThread(Window(), info.ComPort, cli) != 1 || !cli) return;
  const int i = ControllerList().removeZuv(info.ComPort);
  if (i < 0) return;
  TController& c = *ControllerList().getItem(i);
  c.Selected = false;
  refreshTile(c, viewDEACTIVATE);
}

// The controller stays in the list with an inactive port; loggerRemovalTick deletes it later. If
// its Setup view is active, the view's logger controls are disabled and DisconnectedDuringSetup is
// set, which lets CheckSetupViewOfController revive the view when the logger returns.
void TViewDataloggers::ProcOnUsbRemoval(const TUsbDeviceInfo& info) {
  const int i = ControllerList().removeZuv(info.ComPort);
  if (i < 0) return;
  TController& c = *ControllerList().getItem(i);
  logConnection(c.ZuvPort(), true);
  if (c.ActivePort()) return;
  if (TViewSetup* setup = SetupViewOf(c)) {
    if (setup->Active) {
      setup->disableDataloggerDependedControls();
      c.DisconnectedDuringSetup = true;
    }
    if (c.DisconnectedDuringSetup) ZuvDlg().ShowWrnMsg(std::string(LoadLangString(rsComPortInactive)));
  }
  refreshTile(c, viewDEACTIVATE);
}

void TViewDataloggers::logConnection(const TZuvPort& inPort, bool Removal) {
  memComConnLog->appendPlainText(Q(shell::ConnectionLogLine(LocalNow(), inPort, Removal)));
}

// A port thread reports here when it ends. FinishPortThread takes over its result, and a null port
// means there is nothing to use. A port that answered without being identified is still logged.
// The view is brought to the front only when a new tile was added, not when a known logger came
// back.
void TViewDataloggers::handleMessage(std::uint32_t msg, WParam wparam, LParam lparam) {
  if (msg == WM_DEVICECHANGE) {
    if (FUsbNotifier) FUsbNotifier->HandleDeviceChange();
    return;
  }
  if (msg != WM_ZUV_PORT_IDENTIFIED) return TZUVBaseView::handleMessage(msg, wparam, lparam);
  if (ApplicationClosing.load()) return;
  TZuvPort* port = nullptr;
  const bool identified = FinishPortThread(lparam, port);
  if (port == nullptr) return;
  logConnection(*port, false);
  if (!identified) return;
  if (AddPortController(*port))
    if (TGUIApplication* app = GUIApplication(); app && app->canAutoActivateView()) app->activateView(this, true);
}

// Returns true only when a new tile was made. addZuv is told whether the GUI is busy; a
// replacement it leaves pending is tried again by portRetryTick. A logger that is already shown
// keeps its tile, and its open Setup view is adjusted. A new one that accepts orders starts with
// the initial read, and its tile stays disabled while that read is pending.
bool TViewDataloggers::AddPortController(TZuvPort& port) {
  bool isNew = false;
  TController* c = ControllerList().addZuv(port, isNew, false, !IsGuiIdle());
  if (c == nullptr) return false;
  bool result = false;
  TFrameDatalogger* tile = TileOf(*c);
  if (tile != nullptr) {
    if (c->InitialReadPending && c->SupportStatus() == lssSupported)
      tile->enableFrame(false);
    else if (c->SupportStatus() != lssSupported || c->ZuvPort().useCLI)
      tile->updateView(viewACTIVATE);
    CheckSetupViewOfController(*c);
  } else {
    tile = addTile(*c);
    if (tile == nullptr) return false;
    c->GUI()->Datalogger = tile->Window();
    c->GuiID = ControllerList().Count();
    if (c->AcceptsLoggerOrders()) {
      c->InitialReadPending = c->ZuvPort().CliDetection == cpdLoggerUnlocked;
      if (c->InitialReadPending) tile->enableFrame(false);
      c->startOrder(orderReadInitialInfo, Window());
    } else {
      tile->updateView(viewACTIVATE);
    }
    result = true;
  }
  updateView(viewUPDATE);
  return result;
}

// A logger family may bring its own tile class; otherwise the registered standard tile is used.
// The unique_ptr keeps ownership until the cast has succeeded, so an object of another type is
// deleted here and null is returned.
TFrameDatalogger* TViewDataloggers::addTile(TController& c) {
  std::unique_ptr<TObject> obj;
  if (TGUIDatalogger* g = c.GUI()) {
    TFrameRef ref = g->getREF_LoggerFrame();
    if (!ref) ref = FindGuiClass(scrDataloggerTile);
    obj = ref.create(&c);
  }
  auto* tile = dynamic_cast<TFrameDatalogger*>(obj.get());
  if (tile == nullptr) return nullptr;
  obj.release();  // owned by the flow panel from here on
  tile->setParent(fpnlLoggers);
  FFlow->addWidget(tile);
  tile->show();
  return tile;
}

void TViewDataloggers::deselectOtherDataloggers(int aControllerID) {
  for (int i = 0; i < ControllerList().Count(); ++i) {
    TController& c = *ControllerList().getItem(i);
    if (c.ControllerID() == aControllerID) continue;
    c.Selected = false;
    // A logger busy with foreground work loses its selection too, but its tile is not redrawn.
    if (!shell::IsBusyWithForegroundWork(c)) refreshTile(c, viewUPDATE);
  }
}

namespace {
// Both hooks may be empty. An empty InitializingRealtime counts as not busy, and an empty
// InitializeRT means no viewer is started.
TRealtimeViewerHooks gRealtimeViewerHooks;
}

void SetRealtimeViewerHooks(TRealtimeViewerHooks hooks) { gRealtimeViewerHooks = std::move(hooks); }
const TRealtimeViewerHooks& RealtimeViewerHooks() { return gRealtimeViewerHooks; }

// Timers ask this before they change tiles or controllers, so that nothing vanishes beneath a
// modal dialog, a disabled main window or a starting real-time viewer.
bool TViewDataloggers::IsGuiIdle() const {
  QWidget* main = window();
  const auto& busy = gRealtimeViewerHooks.InitializingRealtime;
  return QApplication::activeModalWidget() == nullptr && (main == nullptr || main->isEnabled()) && !(busy && busy());
}

// Runs every second: looks for ports again, completes pending replacements, repeats an initial
// read that is still pending and otherwise checks the protection. It counts down and tests the
// index again because a replacement can change the list during the loop.
void TViewDataloggers::portRetryTick() {
  RescanPorts(Window());
  for (int i = ControllerList().Count() - 1; i >= 0; --i) {
    if (i >= ControllerList().Count()) continue;
    TController& c = *ControllerList().getItem(i);
    if (!c.ActivePort()) continue;
    if (c.ReplacementPending && IsGuiIdle() && c.CanReplace()) {
      // The handle moves to the local copy, so the replacement goes on with the open port while
      // the old controller no longer holds it.
      TZuvPort copy;
      copy.copyFrom(c.ZuvPort());
      copy.takeHandleFrom(c.ZuvPort());
      AddPortController(copy);
      continue;
    }
    if (c.InitialReadPending) {
      if (!c.isOrderExecuting()) c.startOrder(orderReadInitialInfo, Window());
    } else {
      c.startOrder(orderCheckProtection, Window());
    }
  }
}

// Deletes controllers whose port is gone, once they can be disconnected and no Setup view claims
// them. It waits until the GUI is idle, and it counts down because each deletion moves the later
// entries up by one.
void TViewDataloggers::loggerRemovalTick() {
  if (ControllerList().areAllActive() || !IsGuiIdle()) return;
  for (int i = ControllerList().Count() - 1; i >= 0; --i) {
    TController& c = *ControllerList().getItem(i);
    if (c.ActivePort() || !c.IsSafeToDisconnect()) continue;
    if (SetupViewActiveProc && SetupViewActiveProc(c)) continue;
    ControllerList().deleteController(i);
  }
  for (int i = 0; i < ControllerList().Count(); ++i)
    if (TFrameDatalogger* t = TileOf(*ControllerList().getItem(i))) t->enableFrame(t->Clickable());
  updateView(viewUPDATE);
}

void TViewDataloggers::stateUpdateTick() {
  if (!IsGuiIdle()) return;
  for (int i = 0; i < ControllerList().Count(); ++i) {
    TController& c = *ControllerList().getItem(i);
    if (!c.isOrderExecuting() && c.ActivePort()) c.startOrder(orderUpdateLoggerState, Window());
  }
}

// With onlyStartStop just these two buttons and their stored states change; the others keep what
// an earlier full update gave them.
void TViewDataloggers::applyButtons(const shell::TButtonStates& b, bool onlyStartStop) {
  FButtons.Start = b.Start;
  FButtons.Stop = b.Stop;
  actStart->setEnabled(b.Start);
  actStop->setEnabled(b.Stop);
  if (onlyStartStop) return;
  FButtons = b;
  actApply->setEnabled(b.Apply);
  actVirtual->setEnabled(b.Virtual);
  actRealTime->setEnabled(b.RealTime);
  actSetup->setEnabled(b.Setup);
  actReadout->setEnabled(b.Readout);
  actFormat->setEnabled(b.Format);
}

// Collects the state of the selected loggers that accept orders and derives the buttons from it.
// Activation also starts the state timer and reads the connection log setting, so a changed
// setting shows at the next activation. Deactivation stops only the state timer; port retry and
// removal go on in the background.
void TViewDataloggers::updateView(TUpdateView view) {
  TZUVBaseView::updateView(view);
  if (view == viewCUSTOM) return;
  if (view == viewDEACTIVATE) {
    tmrGUILoggerUpdateStates->stop();
    return;
  }
  std::vector<shell::TButtonInput> inputs;
  for (int i = 0; i < ControllerList().Count(); ++i) {
    TController& c = *ControllerList().getItem(i);
    if (!c.Selected || !c.AcceptsLoggerOrders()) continue;
    inputs.push_back(shell::ButtonInputOf(c));
    // The recording state may have changed while the real-time viewer was open, so it is read
    // again once on the way back, except for loggers busy in the foreground.
    if (view == viewACTIVATE && FComingFromLiveViewer && !inputs.back().busyForeground)
      c.RefreshRecordingAfterRealtime(Window());
  }
  if (view == viewACTIVATE) {
    FComingFromLiveViewer = false;
    const shell::TApplicationSettings* s = AppSettings();
    pnlComConLog->setVisible(s != nullptr && s->FShowConnectionLog && s->FShowConnectionLog->AsBool());
    tmrGUILoggerUpdateStates->start();
  }
  applyButtons(shell::ComputeButtonStates(inputs), view == viewACTIVATE);
}

// ---- commands ------------------------------------------------------------------

void TViewDataloggers::btnSetupClick() {
  for (int i = 0; i < ControllerList().Count(); ++i) {
    TController& c = *ControllerList().getItem(i);
    if (c.Selected) c.startOrder(orderReadSetup, Window());
  }
}

// Old channel choices are cleared first. Each start is counted before its order is started, so a
// completion can never arrive uncounted; orderCompleted opens the channel wizard once FLiveStart
// reports the group as done.
void TViewDataloggers::btnRealTimeClick() {
  FLiveStart.Begin();
  for (int i = 0; i < ControllerList().Count(); ++i) ControllerList().getItem(i)->RTSelected = false;
  for (int i = 0; i < ControllerList().Count(); ++i) {
    TController& c = *ControllerList().getItem(i);
    if (!c.Selected || !c.AcceptsLoggerOrders()) continue;
    FLiveStart.Started();
    c.startOrder(orderStartRealTime, Window());
  }
}

void TViewDataloggers::btnStartClick() {
  for (int i = 0; i < ControllerList().Count(); ++i) {
    TController& c = *ControllerList().getItem(i);
    if (c.Selected && !c.IsVirtual()) c.startOrder(orderStartMultiple, Window());
  }
}

void TViewDataloggers::btnStopClick() {
  for (int i = 0; i < ControllerList().Count(); ++i) {
    TController& c = *ControllerList().getItem(i);
    if (c.Selected && !c.IsVirtual()) c.startOrder(orderStopMultiple, Window());
  }
}

// Called when a known logger has come back. A pending replacement or a locked, unsupported logger
// disables the Setup view's logger controls and, if the GUI is idle, leads back to this view. A
// logger that was lost during setup and accepts orders again has its view reactivated.
void TViewDataloggers::CheckSetupViewOfController(TController& c) {
  TViewSetup* setup = SetupViewOf(c);
  if (setup == nullptr || !setup->Active) return;
  if (c.ReplacementPending || c.SupportStatus() == lssUnsupportedLocked) {
    setup->disableDataloggerDependedControls();
    if (TGUIApplication* app = GUIApplication(); app && IsGuiIdle()) app->activateView(this, false);
  } else if (c.AcceptsLoggerOrders() && c.DisconnectedDuringSetup) {
    setup->updateView(viewACTIVATE);
  }
}

// An existing Setup view is reused. A new one belongs to the main panel once it is added, and its
// handle is stored so that SetupViewOf finds it next time.
void TViewDataloggers::OpenSetupView(TController& c) {
  TGUIApplication* app = GUIApplication();
  TGUIDatalogger* g = c.GUI();
  if (app == nullptr || g == nullptr) return;
  TViewSetup* view = SetupViewOf(c);
  if (view == nullptr) {
    std::unique_ptr<TObject> obj = g->getREF_MainFrame().create(&c);
    view = dynamic_cast<TViewSetup*>(obj.get());
    if (view == nullptr) return;  // the family has no Setup view
    obj.release();  // owned by the main panel from here on
    app->addLateView(view);
    g->Setup = view->Window();
  }
  app->activateView(view, true);
}

// Adds a logger that exists only as a configuration file. The file's Info section supplies the
// identity for addZuv. If the wizard is not confirmed, the controller is looked up by ID before it
// is deleted, since its index may have changed while the wizard was open.
void TViewDataloggers::btnVirtualClick() {
  std::string filter = std::string(LoadLangString(rsDataLoggerConfigurationFiles)) + "|";
  for (std::size_t i = 0; i < RegisteredConfigExtList().size(); ++i) {
    if (i > 0) filter += ";";
    filter += "*" + RegisteredConfigExtList()[i];
  }
  std::string file;
  if (!ZuvDlg().OpenFile(std::string(LoadLangString(rsPleaseChooseAConfigurationFile)), GetLoggerConfigFolder(), "",
                         filter, file))
    return;
  TZuvPort port;
  std::string ini;
  if (Conf2Ini(file, ini)) {
    const TZUVIniFile info(ini);
    // The whole text must be a decimal number: "12" gives 12, while "12a", an empty text or a
    // value beyond 32 bits gives 0.
    const auto number = [&info](const char* key) {
      const std::string text = info.ReadString("Info", key, "0");
      std::uint32_t v = 0;
      const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
      return r.ec == std::errc() && r.ptr == text.data() + text.size() ? v : 0u;
    };
    port.comport = "virtual";
    port.ID = 0;
    port.id_class = static_cast<std::uint16_t>(number("Class"));
    port.id_version = static_cast<std::uint16_t>(number("Version"));
    port.id_ver_pc = static_cast<std::uint16_t>(number("Version PC"));
    port.id_sn = number("SN");
  }
  bool isNew = false;
  TController* c = ControllerList().addZuv(port, isNew, true);
  if (c == nullptr) return;
  c->SettingsFile = file;
  TWizardLoadSettings wizard;
  if (wizard.ShowModalZuvCfg(c) != mrOk) {
    const int i = ControllerList().findID(c->ControllerID());
    if (i >= 0) ControllerList().deleteController(i);
    return;
  }
  if (TileOf(*c) == nullptr)
    if (TFrameDatalogger* tile = addTile(*c)) {
      tile->enableFrame(false);
      c->GUI()->Datalogger = tile->Window();
    }
  if (TViewSetup* setup = SetupViewOf(*c); setup && c->DisconnectedDuringSetup) setup->updateView(viewACTIVATE);
  c->startOrder(orderReadInitialInfo, Window());
}

// Loggers that are recording get the order as well and answer with an error. The flag is cleared
// at each press, so orderCompleted shows that warning once per press, however many loggers report
// it.
void TViewDataloggers::btnFormatClick() {
  if (!ZuvDlg().ConfirmYesCancel(std::string(), std::string(LoadLangString(rsDoYouReallyWantTo)))) return;
  FFormatWarningShown = false;
  for (int i = 0; i < ControllerList().Count(); ++i) {
    TController& c = *ControllerList().getItem(i);
    if (c.Selected && c.ReadoutFormatEligibility() != rfeUnavailable) c.startOrder(orderFormatMultiple, Window());
  }
}

// Only real loggers with changed settings are written. This order is the first of two steps;
// orderCompleted starts orderWriteSetup when it succeeds.
void TViewDataloggers::btnApplyClick() {
  for (int i = 0; i < ControllerList().Count(); ++i) {
    TController& c = *ControllerList().getItem(i);
    if (!c.Selected || c.IsVirtual() || c.ZUVSetup() == nullptr || !c.ZUVSetup()->ConfigSections().Changed()) continue;
    c.startOrder(orderApplyConfigStopDevice, Window());
  }
}

// The flag keeps ProcessRecordLists from opening its wizard while a warning box is on screen. Each
// of the two warnings appears at most once per press.
void TViewDataloggers::btnReadoutClick() {
  FShowingReadoutDialog = true;
  bool cardWarned = false, recordingWarned = false;
  std::vector<int> ids;
  for (int i = 0; i < ControllerList().Count(); ++i) {
    TController& c = *ControllerList().getItem(i);
    if (!c.Selected) continue;
    const TReadoutFormatEligibility e = c.ReadoutFormatEligibility();
    if (e == rfeAllowed) {
      if (!cardWarned && c.ZUV() && c.ZUV()->hasSDCard()) {
        cardWarned = true;
        ZuvDlg().ShowWrnMsg(std::string(LoadLangString(rsThisWillReadDataFrom)));
      }
      ids.push_back(c.ControllerID());
    } else if (e == rfeRecording && !recordingWarned) {
      recordingWarned = true;
      ZuvDlg().ShowWrnMsg(std::string(LoadLangString(rsNotAllSelectedDataLoggers)));
    }
  }
  FShowingReadoutDialog = false;
  // Loggers may have been removed, deselected or started recording while a box was open, so each
  // ID is looked up and checked again.
  std::vector<int> still;
  for (int id : ids)
    if (TController* c = ControllerList().findController(id); c && c->Selected && c->ReadoutFormatEligibility() == rfeAllowed)
      still.push_back(id);
  for (int id : FReadout.Press(still))
    if (TController* c = ControllerList().findController(id)) c->startOrder(orderRecordsList, Window());
  ProcessRecordLists();
}

void TViewDataloggers::setReadoutFolder(const std::string& folder) {
  FReadoutOrder = std::make_shared<TReadoutConfiguration>(folder);
}

// startOrder may also queue the order, so its result alone does not tell what happened. The queue
// length before and after, and a search for an equal request, let ClassifyStart tell the cases
// apart. The error box appears only when ReadoutStartOutcome asks for it.
void TViewDataloggers::startReadout(TController& c, shell::TRecordListRequest& request) {
  TRecordInfoList* list = c.RecordInfoList();
  if (list == nullptr || list->getActiveRecCount() == 0) {
    // Nothing ticked for this logger: there is nothing to read.
    refreshTile(c, viewUPDATE);
    return;
  }
  const std::size_t before = c.OrderQueue().size();
  const bool started = c.startOrder(orderRecordsReadout, Window(), FReadoutOrder);
  const std::size_t after = c.OrderQueue().size();
  const TOrderRequest self{orderRecordsReadout, Window(), FReadoutOrder};
  const bool duplicate = std::find(c.OrderQueue().begin(), c.OrderQueue().end(), self) != c.OrderQueue().end();
  if (FReadout.ReadoutStartOutcome(request, c.ControllerID(), shell::ClassifyStart(started, before, after, duplicate))) {
    ZuvDlg().ShowErrMsg(FormatLangString(rsSNReadoutNotStarted, static_cast<int>(c.ZuvPort().id_sn)));
    refreshTile(c, viewUPDATE);
  }
}

// Works through the waiting list requests: offers the ready loggers in the wizard, starts the
// chosen readouts and shows the summary when all is finished. Boxes and the wizard let further
// orders complete meanwhile, which calls this method again; the flag and the modal check turn such
// calls away. What they added is picked up by the loop, which keeps asking TakeNext.
void TViewDataloggers::ProcessRecordLists() {
  if (ApplicationClosing.load() || FShowingReadoutDialog || QApplication::activeModalWidget() != nullptr) return;
  if (FReadout.NothingToDo()) return;
  FShowingReadoutDialog = true;
  while (std::optional<shell::TRecordListRequest> next = FReadout.TakeNext()) {
    shell::TRecordListRequest entry = std::move(*next);
    bool any = false;
    for (int i = 0; i < ControllerList().Count(); ++i) {
      TController& c = *ControllerList().getItem(i);
      c.RecordSelected = false;
      if (std::find(entry.Ready.begin(), entry.Ready.end(), c.ControllerID()) == entry.Ready.end()) continue;
      if (entry.OfferList(c.ReadoutFormatEligibility())) {
        c.RecordSelected = true;
        any = true;
      }
    }
    if (entry.TakeRecordingWarning()) ZuvDlg().ShowWrnMsg(std::string(LoadLangString(rsNotAllSelectedDataLoggers)));
    if (!any) continue;
    if (ControllerList().startGenericWizard(TWizardRef::of<TWizardSelectRecords>()) == 1) {
      for (int i = 0; i < ControllerList().Count(); ++i) {
        TController& c = *ControllerList().getItem(i);
        // RecordSelected marks the loggers offered above. Eligibility is asked again because the
        // wizard may have been open for long.
        if (!c.RecordSelected) continue;
        const bool ticked = c.RecordInfoList() && c.RecordInfoList()->getActiveRecCount() > 0;
        if (entry.StartAfterSelection(c.ReadoutFormatEligibility(), ticked)) startReadout(c, entry);
      }
      if (entry.TakeRecordingWarning()) ZuvDlg().ShowWrnMsg(std::string(LoadLangString(rsNotAllSelectedDataLoggers)));
      if (!entry.QueuedDownloads.empty()) {
        // The request goes back to wait for its queued downloads. Emptying Ready keeps the same
        // lists from being offered a second time.
        entry.Ready.clear();
        FReadout.PutBack(std::move(entry));
      }
    } else {
      for (int i = 0; i < ControllerList().Count(); ++i) {
        TController& c = *ControllerList().getItem(i);
        if (c.RecordSelected) refreshTile(c, viewUPDATE);
      }
    }
  }
  // Finish gives a result only when there is one to report. The failures of all loggers share one
  // box, one line each, before the question about switching to the data files.
  if (std::optional<shell::TReadoutFinal> f = FReadout.Finish()) {
    if (!f->Failures.empty()) {
      std::string text;
      for (const shell::TReadoutFailure& x : f->Failures) {
        if (!text.empty()) text += "\n";
        text += FormatLangString(rsSNReadoutFailed, static_cast<int>(x.SN), x.Reason);
      }
      ZuvDlg().ShowErrMsg(text);
    }
    if (f->AskSwitch &&
        ZuvDlg().ConfirmYesNo(std::string(), std::string(LoadLangString(f->AllSucceeded ? rsAllDataFilesHaveBeen
                                                                                        : rsNotAllDataFilesRead)))) {
      if (TGUIApplication* app = GUIApplication())
        if (TBaseDataFilesView* v = app->DataFilesView()) app->activateView(v, true);
    }
  }
  FShowingReadoutDialog = false;
}

// The toolbar caption names the failed command in the message. Both steps of Apply use the default
// branch. No box is shown when FailedOrderMessage returns nothing.
void TViewDataloggers::showFailure(TController& c, TOrder order, std::uint16_t code) {
  QString caption;
  switch (order) {
    case orderStartMultiple: caption = actStart->text(); break;
    case orderStopMultiple: caption = actStop->text(); break;
    case orderFormatMultiple: caption = actFormat->text(); break;
    case orderReadSetup: caption = actSetup->text(); break;
    default: caption = actApply->text(); break;
  }
  if (auto text = shell::FailedOrderMessage(order, code, c.ZuvPort().id_sn, S(caption), c.OrderFailureReason()))
    ZuvDlg().ShowErrMsg(*text);
}

// Takes the next step for each finished order. A close message with tecCANCEL means the order
// never started, which the readout bookkeeping must tell apart from a failure. Most branches end
// with a tile refresh, so the tile shows the logger as free again.
void TViewDataloggers::orderCompleted(TBaseController* Controller, TOrder Order, TZuvMessage Response,
                                      std::uint16_t Param) {
  TController* c = AsController(Controller);
  if (c == nullptr) return;
  const bool ok = Response == msgOK;
  const bool notStarted = Response == msgCLOSE && Param == tecCANCEL;
  switch (Order) {
    case orderReadInitialInfo: {
      if (ok)
        c->InitialReadPending = false;
      else if (c->ZUV())
        c->ZUV()->setRecordStateUnknown(true);
      if (TFrameDatalogger* t = TileOf(*c)) {
        // A failed read leaves InitialReadPending as it was. If it is set, a supported logger's
        // tile stays disabled and portRetryTick repeats the read.
        if (c->InitialReadPending && c->SupportStatus() == lssSupported)
          t->enableFrame(false);
        else
          t->updateView(viewACTIVATE);
      }
      break;
    }
    case orderUpdateLoggerState: refreshTile(*c, viewUPDATE); break;
    case orderCheckProtection:
      if (c->ReplacementPending) updateView(viewUPDATE);
      break;
    case orderReadSetup:
      if (Response == msgEXCEPTION) showFailure(*c, Order, Param);
      // A logger that stopped accepting orders during the read gets no Setup view, even if the
      // read itself succeeded.
      if (!ok || !c->AcceptsLoggerOrders()) {
        refreshTile(*c, viewUPDATE);
        break;
      }
      OpenSetupView(*c);
      break;
    case orderStartMultiple:
    case orderStopMultiple:
    case orderFormatMultiple:
      refreshTile(*c, viewUPDATE);
      if (Response != msgEXCEPTION) break;
      if (Order == orderFormatMultiple && Param == tecRECORD_RUNNING) {
        if (!FFormatWarningShown) {
          FFormatWarningShown = true;
          ZuvDlg().ShowWrnMsg(std::string(LoadLangString(rsRecordingIsActiveToPerform)));
        }
        break;
      }
      showFailure(*c, Order, Param);
      break;
    case orderStartRealTime: {
      const bool running = ok && c->AcceptsLoggerOrders();
      if (!running) c->RTSelected = false;
      // Conditions run from left to right: the wizard opens only when Completed says so, and the
      // viewer starts only after a confirmed wizard.
      if (FLiveStart.Completed(running) &&
          ControllerList().startGenericWizard(TWizardRef::of<TWizardSelectRealTimeChannels>()) == 1 &&
          gRealtimeViewerHooks.InitializeRT) {
        // The channels chosen are in the channels' RTSelected flags.
        gRealtimeViewerHooks.InitializeRT();
      }
      refreshTile(*c, viewUPDATE);
      break;
    }
    case orderRecordsList: {
      c->RecordSelected = false;
      const TReadoutFormatEligibility e = c->ReadoutFormatEligibility();
      if (Response == msgEXCEPTION) FReadout.AddFailure({c->ZuvPort().id_sn, shell::ExceptionCodeText(Param, c->OrderFailureReason())});
      // The failure is recorded before ListCompleted, so a summary shown by ProcessRecordLists
      // already contains it.
      if (FReadout.ListCompleted(c->ControllerID(), ok, notStarted, e == rfeRecording, e == rfeAllowed))
        ProcessRecordLists();
      refreshTile(*c, viewUPDATE);
      break;
    }
    case orderRecordsReadout: {
      const bool files = !c->ReadoutFileList().empty();
      if (Response == msgEXCEPTION) FReadout.AddFailure({c->ZuvPort().id_sn, shell::ExceptionCodeText(Param, c->OrderFailureReason())});
      FReadout.ReadoutCompleted(c->ControllerID(), notStarted, c->ReadoutFormatEligibility() == rfeRecording, files);
      // Files already written are catalogued even when the readout failed later. This comes before
      // ProcessRecordLists, which may offer to switch to the data files view.
      if (files && !notStarted) CatalogueReadoutFiles(c->ReadoutFileList());
      ProcessRecordLists();
      refreshTile(*c, viewUPDATE);
      break;
    }
    case orderWriteSetup:
      if (Response == msgEXCEPTION) showFailure(*c, Order, Param);
      refreshTile(*c, viewUPDATE);
      break;
    case orderApplyConfigStopDevice:
      if (ok)
        c->startOrder(orderWriteSetup, Window());
      else if (Response == msgEXCEPTION)
        showFailure(*c, Order, Param);
      break;
    default: break;
  }
}

}  // namespace zuv::gui
