// A controller is the program's handle on one logger: it owns every
// per-logger object and is the only way to run a device operation. This
// unit adds to the order machinery of TBaseController the port, the rules
// which orders a logger accepts, the launch paths, lock-state tracking, the
// setup draft, the configuration-file name and the wizard start; and the
// list of all controllers.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/ubClasses.h"
#include "core/ubCommand.h"
#include "core/ubGUIDatalogger.h"
#include "core/ubRecordInfo.h"
#include "core/ubRegisteredZUV.h"
#include "core/ubThread.h"
#include "core/ubTransfer.h"
#include "core/ubZUV.h"
#include "core/ubZuvPort.h"
#include "core/utUpdateView.h"

namespace zuv {

enum TReadoutFormatEligibility : std::uint8_t { rfeUnavailable, rfeRecording, rfeAllowed };

// What the save dialog of a configuration file is asked to show.
struct TSaveFileRequest {
  std::string Title;
  std::string FileName;    // proposed name with its folder
  std::string DefaultExt;  // with its dot
  std::string Filter;      // "text|pattern"
  bool OverwritePrompt = true;
  bool HideReadOnly = true;
  bool PathMustExist = true;
  bool Resizable = true;
  bool ForceExtension = true;
};

// Hooks of the GUI layer. Each has a headless default.
// Whether the top-level window owning `window` takes input (no modal
// dialog open); default: yes.
extern std::function<bool(WindowHandle window)> TopLevelWindowEnabledProc;
// Whether the logger's Setup view is the active view; default: no.
extern std::function<bool(const TController& controller)> SetupViewActiveProc;
// Redraws a frame (updateView); default: nothing.
extern std::function<void(WindowHandle frame, TUpdateView reason)> UpdateViewProc;
// The file save dialog; True with the chosen name. Default: cancelled.
extern std::function<bool(const TSaveFileRequest& request, std::string& FileName)> SaveFileDialogProc;

// A modal setup wizard as the controller starts it.
class IControllerWizard {
 public:
  virtual ~IControllerWizard() = default;
  virtual int ShowModalZuvCfg(TController* controller) = 0;
  // Shown without a logger (wizards that need none).
  virtual int ShowModal() = 0;
  // The settings its write orders are to apply (may be null).
  virtual TOrderConfigurationPtr TransferConfiguration() const = 0;
};
using TWizardRef = TClassRef<TObject>;

// The configuration of orderReadCalValue: the channel to measure and its
// task mask travel with the order, so the read cannot measure another one.
class TCalibrationConfiguration : public IOrderConfiguration {
 public:
  TCalibrationConfiguration(int Channel, std::uint16_t Mask) : FChannel(Channel), FMask(Mask) {}
  TBaseZUV* GetSettings() const override { return nullptr; }
  int Channel() const { return FChannel; }
  std::uint16_t Mask() const { return FMask; }

 private:
  int FChannel;
  std::uint16_t FMask;
};

// The configuration of orderRecordsReadout: the folder the data files go
// into travels with the order, fixed when the order is given, so the worker
// never reads the program's settings.
class TReadoutConfiguration : public IOrderConfiguration {
 public:
  explicit TReadoutConfiguration(std::string DataFolder) : FDataFolder(std::move(DataFolder)) {}
  TBaseZUV* GetSettings() const override { return nullptr; }
  const std::string& DataFolder() const { return FDataFolder; }

 private:
  std::string FDataFolder;
};

// The data folder of the running read-out order. An order without one
// fails here, before anything is read or written.
std::string ReadoutDataFolder(const TBaseController& controller);

class TController : public TBaseController {
 public:
  explicit TController(bool VirtualCont);
  ~TController() override;
  void AfterConstruction() override;

  bool startOrder(TOrder order, WindowHandle aRespondWindow, TOrderConfigurationPtr Configuration = nullptr) override;

  void showStatus(int, const std::string&) override {}
  void addDebugText(const std::string&) override {}
  void addDebugText(const std::vector<std::string>&) override {}
  void showDebugText(const std::string&) override {}

  TGUIRef getREF_GUI() const override;
  TCommandRef getREF_CMD() const override;
  TTransferRef getREF_Transfer() const override;
  TZuvRef getREF_ZUV() const override;
  TRecordInfoListRef getREF_RecordInfoList() const override;
  TFileWriterRef getREF_FileWriter() const override;
  virtual TRecordInfoRef getREF_RecordInfo() const;
  virtual std::string getConfigFileExtension() const;
  virtual std::string getConfigFileOpenMask() const;
  virtual bool SelectConfigurationFileToSave(std::string& FileName);

  // Live values for the viewer. The base starts the order like any other.
  virtual bool StartRealtimeRefresh(TOrder Order, WindowHandle Window, const std::vector<int>& Channels, bool Manual);
  virtual void CancelRealtimeRefresh();
  virtual bool AllowsBackgroundRealtimeRefresh() const;
  virtual bool RealtimeRefreshCancelled() const;
  // Held by a worker while it writes live values into the current model and
  // by the GUI while it reads them.
  std::mutex& RealtimeLock() { return FRealtimeMutex; }

  int StartWizard(const TWizardRef& aWizRef);
  void ObserveProtectionCompletion(TOrder Order, TZuvMessage Response, std::uint16_t Param);
  void RefreshRecordingAfterRealtime(WindowHandle Window);

  TReadoutFormatEligibility ReadoutFormatEligibility() const;
  bool CanAccessPhysicalLogger() const;
  bool CanReplace() const;
  bool IsSafeToDisconnect() const;
  bool AcceptsLoggerOrders() const;

  TLoggerSupportStatus SupportStatus() const { return FSupportStatus; }
  void setSupportStatus(TLoggerSupportStatus value);

  // The draft when it belongs to the logger now on the port, else null.
  TBaseZUV* SetupDraft() const;
  std::unique_ptr<TBaseZUV> TakeSetupDraft();
  void setSetupDraft(std::unique_ptr<TBaseZUV> draft) { FSetupDraft = std::move(draft); }
  // The draft whatever logger it belongs to (for the replacement).
  bool HasAnySetupDraft() const { return FSetupDraft != nullptr; }
  std::unique_ptr<TBaseZUV> TakeAnySetupDraft() { return std::move(FSetupDraft); }

  TZuvThread* Thread() const { return dynamic_cast<TZuvThread*>(ThreadBase()); }
  TGUIDatalogger* GUI() const { return dynamic_cast<TGUIDatalogger*>(GUIObject()); }
  TZUV* ZUVCurrent() const { return dynamic_cast<TZUV*>(ZUV()); }
  TZUV* ZUVWork() const { return dynamic_cast<TZUV*>(ZUVWorkBase()); }
  TZUV* ZUVSetup() const { return dynamic_cast<TZUV*>(ZUVSetupBase()); }
  TRecordInfoList* RecordInfoList() const { return dynamic_cast<TRecordInfoList*>(RecordInfoListBase()); }
  TComCommand* CMD() const;
  TComTransfer* Transfer() const;

  TZuvPort& ZuvPort() { return *FZuvPort; }
  const TZuvPort& ZuvPort() const { return *FZuvPort; }
  bool ActivePort() const { return FActivePort; }
  void setActivePort(bool active) { FActivePort = active; }
  std::uint64_t ActiveTime() const { return FActiveTime; }
  void setActiveTime(std::uint64_t t) { FActiveTime = t; }
  // A port found again or lost makes a running order's results stale.
  void incConnectionRevision() { ++FConnectionRevision; }
  std::uint32_t ConnectionRevision() const { return FConnectionRevision; }

  // Takes over an identified port: its fields, and its open handle. The
  // handle this controller held until now is closed at once, or after the
  // running order when a worker may still be using it.
  void takePortRecord(TZuvPort& port);

  std::string SettingsFile;
  bool DisconnectedDuringSetup = false;
  double SetupLastChanged = 0;  // date-time
  bool ReplacementPending = false;
  bool InitialReadPending = false;
  int GuiID = 0;

 protected:
  void launchOrder(TOrder order, bool& handled) override;
  void orderFinished(TOrder order) override;
  // The worker runs under a new progress form of the GUI layer's class
  // (kProgressFormClass), which hears of the start before the worker can
  // report progress; headless there is none and the worker reports to the
  // respond window alone. tecPROGRESSFORM_CREATE when the class makes no
  // progress form.
  virtual void startThreadWithProgressForm();
  // The family shows its calibration form and runs the worker under it
  // (startThreadWith). Without a form the worker runs alone.
  virtual void startThreadWithCalibrationForm();
  void startThreadWithDataloggerFrame();
  void startThreadWith(WindowHandle progressWindow, bool retained);

  std::unique_ptr<TZuvPort> FZuvPort;
  bool FActivePort = false;
  std::uint64_t FActiveTime = 0;
  TLoggerSupportStatus FSupportStatus = lssSupported;
  TZuvThread* FRetainedThread = nullptr;  // owned by the base's worker slot
  std::uint32_t FConnectionRevision = 0;
  std::uint32_t FOrderConnectionRevision = 0;
  std::unique_ptr<TBaseZUV> FSetupDraft;
  std::mutex FRealtimeMutex;
  std::vector<THandle> FRetiredHandles;  // closed when no worker can use them
  std::unique_ptr<TObject> FProgressForm;  // the window of the running order

 private:
  bool acceptedByOrderRule(TOrder order) const;
};

// All known loggers, one controller each, owned. Ids are never reused.
class TControllerList {
 public:
  TControllerList() = default;
  ~TControllerList();
  TControllerList(const TControllerList&) = delete;
  TControllerList& operator=(const TControllerList&) = delete;

  // Reuses, replaces or creates the controller for an identified port. The
  // port's open handle moves into the controller's own port record (the
  // record passed in keeps everything else). Null when no class is known.
  TController* addZuv(TZuvPort& ZuvPort, bool& newZUV, bool IsVirtual = false, bool DeferReplacement = false);
  int findZuv(const std::string& sPort) const;
  int findID(int ID) const;
  // Index outside the list: std::out_of_range.
  TController* getItem(int Index) const;
  TController* findController(int ID) const;
  int removeZuv(const std::string& sPort);
  void deleteController(int Index);
  bool areAllActive() const;
  int startGenericWizard(const TWizardRef& WizardRef);
  int Count() const { return static_cast<int>(FItems.size()); }
  void Clear();

  // Frees a controller's Setup view and tile before the controller goes;
  // set by the GUI layer.
  std::function<void(TController& controller)> FreeFramesProc;

 private:
  std::vector<std::unique_ptr<TController>> FItems;
  int FLastControllerID = 0;
};

TControllerList& ControllerList();

}  // namespace zuv
