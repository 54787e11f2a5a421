// The Dataloggers view: one tile per known logger in a flow of tiles, the
// connection log, the eight logger commands, USB arrival and removal, the
// port-retry, removal and state-update timers, and the read-out of chosen
// recordings from several loggers. The rules live in shell/ubDataloggers.h;
// this unit binds them to the widgets and the controllers.
#pragma once
#include <QAction>
#include <QPlainTextEdit>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/ubController.h"
#include "core/ubUsbNotifier.h"
#include "shell/gui/ubFrames.h"
#include "shell/gui/ufFlowLayout.h"
#include "shell/gui/ufFrameDatalogger.h"
#include "shell/ubDataloggers.h"

namespace zuv::gui {

// The viewer's live view, which stands above the shell: the start-up
// installs its start (after the live-channel wizard confirmed) and its busy
// test (a live start is running). Empty: nothing starts, nothing is busy.
struct TRealtimeViewerHooks {
  std::function<void()> InitializeRT;
  std::function<bool()> InitializingRealtime;
};
void SetRealtimeViewerHooks(TRealtimeViewerHooks hooks);
const TRealtimeViewerHooks& RealtimeViewerHooks();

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
  // The folder the read-outs started from this view write into.
  void setReadoutFolder(const std::string& folder);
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
  // The logger's tile, made by its family's frame class and shown in the
  // flow panel; nullptr when none could be made.
  TFrameDatalogger* addTile(TController& c);
  void refreshTile(TController& c, TUpdateView v);
  void applyButtons(const shell::TButtonStates& b, bool onlyStartStop);
  void showFailure(TController& c, TOrder order, std::uint16_t code);
  void startReadout(TController& c, shell::TRecordListRequest& request);
  // Creates the logger's Setup view when it has none, and shows it.
  void OpenSetupView(TController& c);
  // The active Setup view of a logger whose port changed: disabled while
  // the logger is being replaced, resumed when it is back.
  void CheckSetupViewOfController(TController& c);

  std::unique_ptr<TUsbNotifier> FUsbNotifier;
  TFlowLayout* FFlow;
  shell::TButtonStates FButtons;
  shell::TReadoutQueue FReadout;
  // One configuration for every read-out order, so a repeated request is
  // still recognised as the same order.
  TOrderConfigurationPtr FReadoutOrder;
  bool FShowingReadoutDialog = false;
  bool FFormatWarningShown = false;
  bool FComingFromLiveViewer = false;
  shell::TLiveStart FLiveStart;
};

}  // namespace zuv::gui
