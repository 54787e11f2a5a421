/*
 * Builds the setup page of one data logger: its toolbars, a loading bar, a notice about unapplied
 * changes and a PDF preview, and turns its buttons into controller orders. The buttons mostly edit
 * or transfer the controller's ZUVSetup() by calling startOrder with this window as the receiver,
 * and orderCompleted then decides whether to copy data, refresh or send a follow-up order.
 * Refreshes go through updateView, which also creates the preview on first activation. FController
 * may become null during the view's life, so the handlers check it before use.
 */
#include "shell/gui/ufSetup.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <exception>

#include "core/ubConfConvert.h"
#include "core/ubController.h"
#include "core/ubConvert.h"
#include "core/ubFileUtils.h"
#include "core/ubGUIDatalogger.h"
#include "core/ucLanguage.h"
#include "core/ucZuvDlg.h"
#include "shell/gui/ubGUIApplication.h"
#include "shell/gui/ubQtText.h"
#include "shell/gui/uWizardLoadSettings.h"
#include "shell/gui/ufDataloggers.h"
#include "shell/gui/ufPDFPreview.h"
#include "shell/gui/ufPictures.h"
#include "shell/gui/ufTheme.h"
#include "shell/ubSetupView.h"

namespace zuv::gui {
namespace {
// Gives null both for a null pointer and for a controller that is not a TController, so callers
// have to test the result.
TController* AsController(TBaseController* c) { return dynamic_cast<TController*>(c); }

std::string Upper(std::string s) {
  // The cast to unsigned char is needed because std::toupper is undefined for negative char
  // values.
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}
}  // namespace

TViewSetup::TViewSetup(TBaseController* controller) : TZUVBaseView(nullptr, AsController(controller)) {
  applyObjectName("ViewSetup");
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);

  pnlLoading = new QWidget(this);
  pnlLoading->setObjectName("pnlLoading");
  auto* lv = new QHBoxLayout(pnlLoading);
  pbLoading = new QProgressBar(pnlLoading);
  pbLoading->setObjectName("pbLoading");
  // An empty range, with minimum and maximum both 0, makes Qt show a busy indicator instead of a
  // percentage.
  pbLoading->setRange(0, 0);
  pbLoading->setFormat(Tr(rsLoading));
  pbLoading->setTextVisible(true);
  pbLoading->setAccessibleName(Tr(rsLoading));
  lv->addWidget(pbLoading);
  v->addWidget(pnlLoading);

  pnlTemporaryConfigChanged = makeNoticePanel("pnlTemporaryConfigChanged", "lblTemporaryConfigChanged",
                                              lblTemporaryConfigChanged);
  lblTemporaryConfigChanged->setText(Tr(rsConfigurationHasChangedAndMust));
  v->addWidget(pnlTemporaryConfigChanged);

  pnlMainColumn = new QWidget(this);
  pnlMainColumn->setObjectName("pnlMainColumn");
  auto* mv = new QVBoxLayout(pnlMainColumn);
  mv->setContentsMargins(0, 0, 0, 0);
  v->addWidget(pnlMainColumn, 1);

  // The toolbars: "View" (no caption), "Wizards", "Configuration
  // management" and "Zoom"; the families fill "Wizards".
  addToolbar(QString());
  // The order of the addToolbar calls matters, as the actions below pick their bar by index: 0 is
  // the view bar, 2 configuration management and 3 zoom.
  addToolbar(Tr(rsWizards).trimmed());
  addToolbar(Tr(rsConfigurationManagement).trimmed());
  addToolbar(Tr(rsZoom).trimmed());
  // Makes one action, appends it to the bar with the given index and routes its click through
  // guarded, so an exception from the handler ends in an error message instead of passing into
  // Qt's event loop.
  auto action = [this](std::size_t bar, const QString& caption, const char* name, const QString& icon,
                       void (TViewSetup::*fn)(), const QKeySequence& key = {}) {
    auto* a = new QAction(ActionIcon(icon), caption.trimmed(), this);
    a->setObjectName(name);
    if (!key.isEmpty()) {
      a->setShortcut(key);
      // This context limits the key to times when the focus is in this view or its children. It
      // works only for an action attached to the widget, hence the addAction call.
      a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
      addAction(a);
    }
    connect(a, &QAction::triggered, this, [this, fn] { guarded(fn); });
    FToolbars[bar].actions << a;
    return a;
  };
  btnViewExit = action(0, Tr(rsExit), "btnViewExit", "exit", &TViewSetup::btnViewExitClick);
  btnConfZUVApplyAll =
      action(2, Tr(rsApplyToDataLogger), "btnConfZUVApplyAll", "apply", &TViewSetup::btnConfZUVApplyAllClick);
  btnConfZUVLoadFromDevice = action(2, Tr(rsLoadFromDataLogger), "btnConfZUVLoadFromDevice", "loadlogger",
                                    &TViewSetup::btnConfZUVLoadFromDeviceClick);
  btnConfZUVLoadFile =
      action(2, Tr(rsLoadFromFile), "btnConfZUVLoadFile", "loadfile", &TViewSetup::btnConfZUVLoadFileClick);
  btnConfZUVSaveFile =
      action(2, Tr(rsSaveToFile), "btnConfZUVSaveFile", "savefile", &TViewSetup::btnConfZUVSaveFileClick);
  btnPrintInfo = action(2, Tr(rsPrintToPDF), "btnPrintInfo", "pdf", &TViewSetup::btnPrintInfoClick);
  btnConfZUVApplyAll->setToolTip(Tr(rsApplyTheCurrentConfigurationHint));
  btnConfZUVSaveFile->setToolTip(Tr(rsSaveTheCurrentConfigurationHint));
  btnConfZUVLoadFile->setToolTip(Tr(rsLoadAConfigurationFileHint));
  btnPrintInfo->setToolTip(Tr(rsPrintAConfigurationReportHint));
  // Each zoom acts on the preview once there is one.
  const std::pair<QAction**, std::function<void(TFramePDFPreview&)>> zooms[] = {
      {&btnPreviewZoom100, [](TFramePDFPreview& p) { p.ZoomTo100Percent(); }},
      {&btnPreviewZoomFit, [](TFramePDFPreview& p) { p.ZoomToFitWidth(); }},
      {&btnPreviewZoomToPage, [](TFramePDFPreview& p) { p.ZoomToFitHeight(); }},
      {&btnPreviewZoomIn, [](TFramePDFPreview& p) { p.ZoomIn(); }},
      {&btnPreviewZoomOut, [](TFramePDFPreview& p) { p.ZoomOut(); }}};
  // Runs parallel to zooms and is joined to it by index, so both tables must keep the same order
  // and length. For example, index 3 pairs ZoomIn() with the name btnPreviewZoomIn and the
  // platform's zoom-in key.
  const struct {
    TLangString text;
    const char* name;
    const char* icon;
    QKeySequence key;
  } zoomButtons[] = {{rsActualSize, "btnPreviewZoom100", "zoom100", QKeySequence(Qt::CTRL | Qt::Key_0)},
                     {rsFullWidth, "btnPreviewZoomFit", "zoomfit", QKeySequence()},
                     {rsWholePage, "btnPreviewZoomToPage", "zoompage", QKeySequence()},
                     {rsZoomIn, "btnPreviewZoomIn", "zoomin", QKeySequence(QKeySequence::ZoomIn)},
                     {rsZoomOut, "btnPreviewZoomOut", "zoomout", QKeySequence(QKeySequence::ZoomOut)}};
  for (std::size_t i = 0; i < std::size(zooms); ++i) {
    auto* a = new QAction(ActionIcon(zoomButtons[i].icon), Tr(zoomButtons[i].text).trimmed(), this);
    a->setObjectName(zoomButtons[i].name);
    if (!zoomButtons[i].key.isEmpty()) {
      a->setShortcut(zoomButtons[i].key);
      a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
      addAction(a);
    }
    // The zoom function is captured by value because the table is local to the constructor.
    // FPDFPreview is read at click time, so a click before the preview exists, or after it was
    // dropped, does nothing.
    connect(a, &QAction::triggered, this, [this, zoom = zooms[i].second] {
      if (FPDFPreview) zoom(*FPDFPreview);
    });
    FToolbars[3].actions << a;
    *zooms[i].first = a;
  }
  // Has to come after the notice panel and the configuration actions have been created, since it
  // dereferences them.
  applyButtonStates();
  if (FController && FController->GUI()) FController->GUI()->Setup = Window();
}

TViewSetup::~TViewSetup() {
  if (TGUIApplication* app = GUIApplication()) app->forgetView(this);
  // Clears the registered handle only if it is still this view's, so that a different window
  // registered in the meantime keeps its entry.
  if (FController && FController->GUI() && FController->GUI()->Setup == Window()) FController->GUI()->Setup = 0;
  // Deleting the child here is sound in Qt: a destroyed widget removes itself from its parent,
  // which then does not delete it a second time.
  delete FPDFPreview;
}

// Detaches the view from its controller while the view itself lives on. The handles are cleared
// first, while the controller can still be reached; after that the null pointer turns the later
// commands and updates into no-ops.
void TViewSetup::ForgetController() {
  if (FController && FController->GUI()) {
    FController->GUI()->Setup = 0;
    FController->GUI()->PDFPreview = 0;
  }
  FController = nullptr;
  delete FPDFPreview;
  FPDFPreview = nullptr;
}

// A missing controller or setup counts as unchanged, so callers need no check of their own.
bool TViewSetup::Changed() const {
  return FController && FController->ZUVSetup() && FController->ZUVSetup()->ConfigSections().Changed();
}

void TViewSetup::applyButtonStates() {
  // The rules for the states sit in shell::SetupButtonStates. The logger counts as present only if
  // the flag is set and a controller is still attached.
  const shell::TSetupButtons b = shell::SetupButtonStates(Changed(), FLoggerPresent && FController != nullptr);
  btnConfZUVApplyAll->setEnabled(b.Apply);
  btnConfZUVLoadFromDevice->setEnabled(b.LoadFromDevice);
  btnConfZUVLoadFile->setEnabled(b.LoadFile);
  pnlTemporaryConfigChanged->setVisible(b.Notice);
}

void TViewSetup::disableDataloggerDependedControls() {
  FLoggerPresent = false;
  applyButtonStates();
}

void TViewSetup::enableDataloggerDependedControls() {
  FLoggerPresent = true;
  applyButtonStates();
}

// Builds a hidden panel in the notice colours and hands its label back through the reference
// parameter, so the caller can set the text.
QWidget* TViewSetup::makeNoticePanel(const char* panelName, const char* labelName, QLabel*& label) {
  auto* panel = new QWidget(this);
  panel->setObjectName(panelName);
  panel->setAutoFillBackground(true);
  QPalette np = panel->palette();
  np.setColor(QPalette::Window, theme::ChangesNoticeBackground.color());
  np.setColor(QPalette::WindowText, theme::ChangesNoticeText.color());
  panel->setPalette(np);
  auto* h = new QHBoxLayout(panel);
  label = new QLabel(panel);
  label->setObjectName(labelName);
  // Plain text keeps Qt from reading markup characters in a message as rich text.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  h->addWidget(label);
  panel->hide();
  return panel;
}

// Counterpart of the constructor's action helper for callers that bring their own callable. It
// needs its own try block because guarded accepts only member functions of this class.
QAction* TViewSetup::addCommand(TViewToolbar& bar, TLangString caption, const char* name, const char* icon,
                               std::function<void()> command) {
  auto* a = new QAction(ActionIcon(icon), Tr(caption).trimmed(), this);
  a->setObjectName(name);
  connect(a, &QAction::triggered, this, [command = std::move(command)] {
    try {
      command();
    } catch (const std::exception& e) {
      ZuvDlg().ShowErrMsg(e.what());
    }
  });
  bar.actions << a;
  return a;
}

void TViewSetup::startWizard(const TWizardRef& ref) {
  if (!ref || FController == nullptr) return;
  // Only a result of 1 triggers a refresh; any other result leaves the view as it is.
  if (FController->StartWizard(ref) == 1) updateView(viewUPDATE);
}

void TViewSetup::guarded(void (TViewSetup::*command)()) {
  try {
    (this->*command)();
  } catch (const std::exception& e) {
    ZuvDlg().ShowErrMsg(e.what());
  }
}

// The base class is updated first, even without a controller; the rest of the work needs one.
void TViewSetup::updateView(TUpdateView view) {
  TZUVBaseView::updateView(view);
  if (FController == nullptr) return;
  switch (view) {
    case viewACTIVATE:
      // Repeated activations skip this block until viewDEACTIVATE resets Active, so the time stamp
      // and the preview are not refreshed again on each call.
      if (!Active) {
        Active = true;
        FController->SetupLastChanged = CurrentDateTime();
        if (!FGUIInitialized) {
          // Set before the frame is created, so creation is tried once per view, even if it yields
          // no preview.
          FGUIInitialized = true;
          TFrameRef ref = FController->GUI() ? FController->GUI()->getREF_PDFPreviewFrame() : TFrameRef{};
          // The unique_ptr owns the new object until its type is confirmed. If it is a preview,
          // release() passes ownership on, with pnlMainColumn as Qt parent; otherwise the object
          // is destroyed at the end of the block.
          std::unique_ptr<TObject> obj = ref ? ref.create(FController) : nullptr;
          if (auto* p = dynamic_cast<TFramePDFPreview*>(obj.get())) {
            obj.release();
            FPDFPreview = p;
            p->setParent(pnlMainColumn);
            pnlMainColumn->layout()->addWidget(p);
            p->show();
          }
          pnlLoading->hide();
        }
        if (FPDFPreview) FPDFPreview->updateView(viewACTIVATE);
      }
      // Stands outside the Active check, so a reconnection is also noticed when the view is
      // already active. The flag is cleared before the message, so an activation arriving
      // meanwhile does not announce it twice.
      if (FController->DisconnectedDuringSetup) {
        FController->DisconnectedDuringSetup = false;
        ZuvDlg().ShowInfoMsg(std::string(LoadLangString(rsComPortActiveAgain)));
        enableDataloggerDependedControls();
      }
      applyButtonStates();
      break;
    case viewDEACTIVATE: Active = false; break;
    case viewUPDATE:
      applyButtonStates();
      FController->SetupLastChanged = CurrentDateTime();
      if (FPDFPreview) FPDFPreview->updateView(viewUPDATE);
      // The logger's tile is looked up by its handle on every update, and skipped if no frame is
      // found for it.
      if (TGUIDatalogger* g = FController->GUI())
        if (TBaseFrame* tile = TBaseFrame::FromHandle(g->Datalogger)) tile->updateView(viewUPDATE);
      break;
    default: break;
  }
}

void TViewSetup::orderCompleted(TBaseController* Controller, TOrder Order, TZuvMessage Response,
                                std::uint16_t Param) {
  TZUVBaseView::orderCompleted(Controller, Order, Response, Param);
  TController* c = AsController(Controller);
  // Answers from any controller other than the attached one are dropped, which also covers the
  // time after ForgetController.
  if (c == nullptr || c != FController) return;
  const shell::TSetupFollowUp f = shell::SetupFollowUp(Order, Response, c->AcceptsLoggerOrders());
  if (f.ignored) return;
  // The steps build on each other: the logger's current data is copied into the setup first, the
  // refresh then shows the copied values, and only then is the next order started.
  if (f.copyCurrentToSetup && c->ZUVSetup() && c->ZUV()) c->ZUVSetup()->copyFrom(*c->ZUV());
  if (f.refresh) updateView(viewUPDATE);
  if (f.next) c->startOrder(*f.next, Window());
}

// ---- commands ------------------------------------------------------------------

void TViewSetup::btnConfZUVApplyAllClick() {
  if (FController == nullptr || FController->ZUVSetup() == nullptr) return;
  // If the edited setup reports a running recording, the user must agree to stop it. Yes sends the
  // order that stops and applies; No sends nothing and leaves the changes pending.
  if (FController->isRecordRunning(*FController->ZUVSetup())) {
    if (ZuvDlg().ConfirmYesNo(std::string(LoadLangString(rsStopRecordingQuestion)),
                              std::string(LoadLangString(rsRecordingIsCurrentlyActiveTo))))
      FController->startOrder(orderApplyConfigStopDevice, Window());
    return;
  }
  FController->startOrder(orderWriteSetup, Window());
}

void TViewSetup::btnConfZUVLoadFromDeviceClick() {
  if (FController == nullptr || FController->ZUVSetup() == nullptr) return;
  // The question appears only if there are edits to lose, because Changed() is tested first.
  // Cancel leaves the setup untouched.
  if (Changed() && !ZuvDlg().ConfirmYesCancel(std::string(LoadLangString(rsDiscardConfigurationChanges)),
                                              std::string(LoadLangString(rsAtLeastOneConfigurationSection))))
    return;
  // Must be set before the read order is started.
  FController->ZUVSetup()->ConfigSections().readSetup = true;
  FController->startOrder(orderReadSetup, Window());
}

void TViewSetup::btnConfZUVLoadFileClick() {
  if (FController == nullptr || FController->ZUVSetup() == nullptr) return;
  // Both cases of the extension: the file dialog's patterns count case on
  // this system.
  const std::string mask = FController->getConfigFileOpenMask();
  // Dialog name and patterns are separated by a bar. A mask of *.abc, for instance, gives "name
  // (*.abc)|*.abc;*.ABC".
  const std::string filter = std::string(LoadLangString(rsZUVLoggerConfigurationFiles)) + " (" + mask + ")|" +
                             mask + ";" + Upper(mask);
  std::string file;
  if (!ZuvDlg().OpenFile(std::string(LoadLangString(rsSelectTheConfigurationFileTo)), GetLoggerConfigFolder(),
                         FController->getConfigFileExtension(), filter, file))
    return;
  std::string ini, reason;
  TConfError error = TConfError::none;
  // Conversion comes first because the serial number check works on the resulting INI text. On
  // failure the remembered file is cleared and the reason shown; a serial number mismatch further
  // down leaves the earlier file name in place.
  if (!Conf2Ini(file, ini, &error, &reason)) {
    FController->SettingsFile.clear();
    ZuvDlg().ShowErrMsg(FormatLangString(rsConfigurationFileCannotBeLoaded, reason));
    return;
  }
  if (!shell::ConfigFileMatchesLogger(ini, FController->ZUVSetup()->SN)) {
    ZuvDlg().ShowInfoMsg(std::string(LoadLangString(rsTheDataLoggersSerialNumber)));
    return;
  }
  // Stored before the wizard opens, as the wizard is given only the controller and not the file
  // name. The load order starts only if the wizard ends with mrOk.
  FController->SettingsFile = file;
  TWizardLoadSettings wizard;
  if (wizard.ShowModalZuvCfg(FController) == mrOk) FController->startOrder(orderLoadConfig, Window());
}

void TViewSetup::btnConfZUVSaveFileClick() {
  if (FController) FController->startOrder(orderStoreConfig, Window());
}

void TViewSetup::btnPrintInfoClick() {
  // Does nothing unless a report procedure has been installed.
  if (FController && SaveSetupReportProc) SaveSetupReportProc(*FController);
}

void TViewSetup::btnViewExitClick() {
  // Only a warning: the switch to the data logger view goes ahead and the pending changes stay in
  // the setup.
  if (Changed()) ZuvDlg().ShowWrnMsg(std::string(LoadLangString(rsSomeConfigurationChangesHaveNot)));
  if (TGUIApplication* app = GUIApplication())
    if (TViewDataloggers* d = app->DataloggersView()) app->activateView(d, true);
}

}  // namespace zuv::gui
