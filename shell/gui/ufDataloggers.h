// The Dataloggers view: one tile per known logger in a flow of tiles, the
// connection log, the eight logger commands, USB arrival and removal, the
// port-retry, removal and state-update timers, and the read-out of chosen
// recordings from several loggers. The rules live in shell/ubDataloggers.h;
// this unit binds them to the widgets and the controllers.
#pragma once
#include <QAction>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <memory>
#include <string>

#include "core/ubController.h"
#include "core/ubUsbNotifier.h"
#include "shell/gui/ubFrames.h"
#include "shell/ubDataloggers.h"
#include "shell/ubProgressState.h"

namespace zuv::gui {

// Lays its widgets out left to right, wrapping into rows.
class TFlowLayout : public QLayout {
 public:
  explicit TFlowLayout(QWidget* parent, int spacing = 12);
  ~TFlowLayout() override;
  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(FItems.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return doLayout(QRect(0, 0, width, 0), true); }
  void setGeometry(const QRect& rect) override;
  QSize sizeHint() const override { return minimumSize(); }
  QSize minimumSize() const override;

 private:
  int doLayout(const QRect& rect, bool testOnly) const;
  std::vector<QLayoutItem*> FItems;
  int FSpacing;
};

class TViewDataloggers;

// One logger's tile. Created by class from the controller (the family's
// GUI binding names it); the view then places it in its flow.
class TFrameDatalogger : public TZUVFrame, public TObject {
 public:
  explicit TFrameDatalogger(TBaseController* controller);

  virtual void FrameClick(int x);
  virtual void updateInfoTexts();
  void orderMessage(TOrder Order, TZuvMessage Kind, std::uint16_t Value) override;
  void updateView(TUpdateView view) override;
  void enableFrame(bool aEnabled) override;

  void setRecordStatus(int state);
  void setStatusLines(const std::string& l1, const std::string& l2, const std::string& l3, const std::string& l4);
  bool ProgressVisible() const { return !FProgressPanel->isHidden(); }
  bool Clickable() const { return FClickable; }
  const shell::TProgressState& ProgressState() const { return FProgress; }

  QLabel* lblNumber;
  QLabel* lblCheck;
  QLabel* lblSerialNumber;
  QLabel* lblRecordStatus;
  QLabel* lblMain;
  QLabel* lblModel;
  QLabel* lblStatus[4];
  QLabel* imgLock;
  QWidget* FProgressPanel;
  QProgressBar* FProgressBar;
  QPushButton* btnCancel;

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  TController* Ctl() const { return FController; }
  void showUnsupported();
  void renderProgress();
  void cancelClicked();

  shell::TProgressState FProgress;
  bool FClickable = false;
};

class TFrameDataloggerZUV610c : public TFrameDatalogger {
 public:
  explicit TFrameDataloggerZUV610c(TBaseController* controller) : TFrameDatalogger(controller) {}
  void updateInfoTexts() override;
};

class TViewDataloggers : public TZUVBaseView {
 public:
  explicit TViewDataloggers(QWidget* owner);
  ~TViewDataloggers() override;

  // Creates the USB notifier on `source` (udev when none) and reports the
  // present loggers as its scan lists them (off the GUI thread).
  void StartUsbDetection(std::shared_ptr<UsbDeviceSource> source = nullptr);
  // Takes a port without USB ids of its own (the simulator seam) as the
  // arrival of a serial-family logger's or, with `zuv880`, a ZUV880's USB
  // device on it: identified as that device would be.
  void StartPortIdentification(const std::string& port, bool zuv880 = false);
  int LoggerCount() const;
  // At least `n` tiles, and no logger busy with its initial read.
  bool LoggersReady(int n) const;
  // The USB scan's loggers are handled and no port identification runs:
  // waiting longer would show nothing new.
  bool DetectionSettled() const;
  TFrameDatalogger* TileOf(const TController& c) const;

  void updateView(TUpdateView view) override;
  void orderCompleted(TBaseController* Controller, TOrder Order, TZuvMessage Response, std::uint16_t Param) override;
  void deselectOtherDataloggers(int aControllerID);
  bool IsGuiIdle() const;
  void logConnection(const TZuvPort& inPort, bool Removal);
  const shell::TReadoutQueue& ReadoutQueue() const { return FReadout; }
  const shell::TButtonStates& Buttons() const { return FButtons; }

  // The timers' work (the timers call them; tests may too).
  void portRetryTick();
  void loggerRemovalTick();
  void stateUpdateTick();

  // The commands.
  void btnSetupClick();
  void btnRealTimeClick();
  void btnStartClick();
  void btnStopClick();
  void btnReadoutClick();
  void btnFormatClick();
  void btnApplyClick();
  void btnVirtualClick();
  void ProcessRecordLists();

  QAction *actSetup, *actRealTime, *actStart, *actStop, *actReadout, *actFormat, *actVirtual, *actApply;
  QWidget* fpnlLoggers;
  QWidget* pnlComConLog;
  QPlainTextEdit* memComConnLog;
  QTimer *tmrPortRetry, *tmrLoggerRemoval, *tmrGUILoggerUpdateStates;

 protected:
  void handleMessage(std::uint32_t msg, WParam wparam, LParam lparam) override;

 private:
  void ProcOnUsbArrival(const TUsbDeviceInfo& info);
  void ProcOnUsbRemoval(const TUsbDeviceInfo& info);
  bool AddPortController(TZuvPort& port);
  void refreshTile(TController& c, TUpdateView v);
  void applyButtons(const shell::TButtonStates& b, bool onlyStartStop);
  void showFailure(TController& c, TOrder order, std::uint16_t code);
  void startReadout(TController& c, shell::TRecordListRequest& request);

  std::unique_ptr<TUsbNotifier> FUsbNotifier;
  TFlowLayout* FFlow;
  shell::TButtonStates FButtons;
  shell::TReadoutQueue FReadout;
  bool FShowingReadoutDialog = false;
  bool FFormatWarningShown = false;
  bool FComingFromLiveViewer = false;
  int CounterRealTime = 0;
  bool MultiOrderHasOK = false;
};

// The record selection wizard (shown through startGenericWizard).
class TWizardSelectRecords : public TObject, public IControllerWizard {
 public:
  int ShowModalZuvCfg(TController*) override { return ShowModal(); }
  int ShowModal() override;
  TOrderConfigurationPtr TransferConfiguration() const override { return nullptr; }
};

// The live-channel selection wizard.
class TWizardSelectRealTimeChannels : public TObject, public IControllerWizard {
 public:
  int ShowModalZuvCfg(TController*) override { return ShowModal(); }
  int ShowModal() override;
  TOrderConfigurationPtr TransferConfiguration() const override { return nullptr; }
};

// Registers the tile classes by name for the families' GUI bindings.
void RegisterDataloggerFrames();

}  // namespace zuv::gui
