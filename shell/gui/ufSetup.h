// The base of every family's Setup view: the screen of one logger in which
// its settings (the controller's setup copy) are edited through the
// family's wizards, loaded from the logger or a configuration file, saved,
// applied and shown as a PDF report. The base has the buttons every family
// shares, the report preview, the follow-up orders after apply and start
// (shell/ubSetupView.h) and the lost and regained port.
#pragma once
#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>
#include <functional>

#include "core/ubClasses.h"
#include "core/ubController.h"
#include "core/ucLanguage.h"
#include "shell/gui/ubFrames.h"

namespace zuv::gui {

class TFramePDFPreview;

class TViewSetup : public TZUVBaseView, public TObject {
 public:
  explicit TViewSetup(TBaseController* controller);
  ~TViewSetup() override;

  bool IsSetupViewOf(const TController& c) const override { return FController == &c; }
  // The buttons that need the logger: Apply and both loads.
  virtual void disableDataloggerDependedControls();
  virtual void enableDataloggerDependedControls();
  void updateView(TUpdateView view) override;
  void orderCompleted(TBaseController* Controller, TOrder Order, TZuvMessage Response, std::uint16_t Param) override;
  // The controller goes before this view: it is not to be touched again.
  void ForgetController();

  void btnConfZUVApplyAllClick();
  void btnConfZUVLoadFromDeviceClick();
  void btnConfZUVLoadFileClick();
  void btnConfZUVSaveFileClick();
  void btnPrintInfoClick();
  void btnViewExitClick();

  TFramePDFPreview* PDFPreview() const { return FPDFPreview; }
  // The toolbar the families add their wizard buttons to.
  TViewToolbar& WizardsToolbar() { return FToolbars[kWizardsToolbar]; }

  QWidget *pnlLoading, *pnlTemporaryConfigChanged, *pnlMainColumn;
  QLabel* lblTemporaryConfigChanged;
  QProgressBar* pbLoading;
  QAction *btnConfZUVApplyAll, *btnConfZUVLoadFromDevice, *btnConfZUVLoadFile, *btnConfZUVSaveFile, *btnPrintInfo;
  QAction *btnPreviewZoom100, *btnPreviewZoomFit, *btnPreviewZoomToPage, *btnPreviewZoomIn, *btnPreviewZoomOut;
  QAction* btnViewExit;

 protected:
  static constexpr std::size_t kWizardsToolbar = 1;
  // A hidden notice strip in the notice colours, its label wrapping plain
  // text; the caller places it and sets the text.
  QWidget* makeNoticePanel(const char* panelName, const char* labelName, QLabel*& label);
  // A family's button at the end of `bar`: its caption from the language
  // table, its picture, its component name, and a click that shows what
  // `command` throws instead of passing it to the event loop.
  QAction* addCommand(TViewToolbar& bar, TLangString caption, const char* name, const char* icon,
                      std::function<void()> command);
  // The serial families' three wizard buttons in the "Wizards" toolbar
  // (Recording, Device configuration, Calibration) into the family view's
  // btnConfRecord, btnConfDevice and btnConfCalibration, each clicking the
  // view's handler of the same name.
  template <class View>
  void addWizardButtons(View* view) {
    TViewToolbar& bar = WizardsToolbar();
    view->btnConfRecord = addCommand(bar, rsRecording, "btnConfRecord", "start", [view] { view->btnConfRecordClick(); });
    view->btnConfDevice =
        addCommand(bar, rsDeviceConfiguration, "btnConfDevice", "setup", [view] { view->btnConfDeviceClick(); });
    view->btnConfCalibration =
        addCommand(bar, rsCalibration, "btnConfCalibration", "adjusted", [view] { view->btnConfCalibrationClick(); });
  }
  // Runs a family wizard through the controller; a wizard that finishes
  // without an order (result 1) still changed the setup copy: the view
  // refreshes. A wizard not built yet (no class) does nothing.
  void startWizard(const TWizardRef& ref);
  bool Changed() const;
  // Runs a command; what it throws is shown, not passed on to the event loop.
  void guarded(void (TViewSetup::*command)());
  void applyButtonStates();

  bool FGUIInitialized = false;
  bool FLoggerPresent = true;
  TFramePDFPreview* FPDFPreview = nullptr;
};

}  // namespace zuv::gui
