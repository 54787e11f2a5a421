/*
 * Decides whether a logger may take an order, launches the worker that fits it, cleans up
 * afterwards, and matches identified ports to controllers. startOrder filters a request and hands
 * it to TBaseController; launchOrder picks the thread and the window it reports to; orderFinished
 * lets go of what the worker may have used. The support status, ReplacementPending and
 * InitialReadPending together gate the orders. A connection revision, raised when a port is lost
 * or found again, ties a protection result to the connection its order began on.
 */
#include "core/ubController.h"

#include <cctype>
#include <ctime>
#include <stdexcept>

#include "core/ubExceptions.h"
#include "core/ubFileUtils.h"
#include "core/ubFileWriter.h"
#include "core/ubMessages.h"
#include "core/ucLanguage.h"

namespace zuv {

// All four start empty. Calling an empty std::function throws, so each use below tests the hook
// first.
std::function<bool(WindowHandle)> TopLevelWindowEnabledProc;
std::function<bool(const TController&)> SetupViewActiveProc;
std::function<void(WindowHandle, TUpdateView)> UpdateViewProc;
std::function<bool(const TSaveFileRequest&, std::string&)> SaveFileDialogProc;

namespace {
void updateView(WindowHandle frame, TUpdateView reason) {
  if (UpdateViewProc && frame != 0) UpdateViewProc(frame, reason);
}
bool isOneOf(TOrder o, std::initializer_list<TOrder> list) {
  for (TOrder x : list)
    if (x == o) return true;
  return false;
}
}  // namespace

std::string ReadoutDataFolder(const TBaseController& controller) {
  // The cast yields null both for an order without a configuration and for one of another type, so
  // both end in the same error as an empty folder.
  const auto* r = dynamic_cast<const TReadoutConfiguration*>(controller.OrderConfiguration().get());
  if (r == nullptr || r->DataFolder().empty()) throw EZuv("The read-out order names no data folder.");
  return r->DataFolder();
}

// ===========================================================================
// TController

TController::TController(bool VirtualCont) : TBaseController(VirtualCont), FZuvPort(std::make_unique<TZuvPort>()) {}

TController::~TController() {
  // The worker uses the port and the parts below: it goes first.
  StopWorkers();
  FRetainedThread = nullptr;
  FRetiredHandles.clear();
  if (FZuvPort) FZuvPort->closePort();
}

void TController::AfterConstruction() {
  TBaseController::AfterConstruction();
  DisconnectedDuringSetup = false;
  // Done after the base step, and skipped when there is no command object.
  if (CMDBase() != nullptr) CMDBase()->setTransfer(TransferBase());
}

TGUIRef TController::getREF_GUI() const { return TGUIRef::of<TGUIDatalogger>(); }
TCommandRef TController::getREF_CMD() const { return TCommandRef::of<TComCommand>(); }
TTransferRef TController::getREF_Transfer() const { return TTransferRef::of<TComTransfer>(); }
TComCommand* TController::CMD() const { return dynamic_cast<TComCommand*>(CMDBase()); }
TComTransfer* TController::Transfer() const { return dynamic_cast<TComTransfer*>(TransferBase()); }
TZuvRef TController::getREF_ZUV() const { return TZuvRef::of<TZUV>(); }
TRecordInfoListRef TController::getREF_RecordInfoList() const { return TRecordInfoListRef::of<TRecordInfoList>(); }
TFileWriterRef TController::getREF_FileWriter() const { return TFileWriterRef::of<TFileWriter>(); }
TRecordInfoRef TController::getREF_RecordInfo() const { return TRecordInfoRef::of<TRecordInfoZUV>(); }
std::string TController::getConfigFileExtension() const { return ".zuvcfg"; }
// Built from the virtual extension, so a family that overrides only the extension gets a matching
// mask: ".zuvcfg" gives "*.zuvcfg".
std::string TController::getConfigFileOpenMask() const { return "*" + getConfigFileExtension(); }

// Stricter than acceptedByOrderRule, which still lets orderReadInitialInfo through while the
// initial read is pending.
bool TController::AcceptsLoggerOrders() const {
  return FSupportStatus == lssSupported && !ReplacementPending && !InitialReadPending;
}

bool TController::CanAccessPhysicalLogger() const { return FActivePort && !IsVirtual() && AcceptsLoggerOrders(); }

// Replacing destroys the controller, so neither pending work nor an active Setup view may depend
// on it.
bool TController::CanReplace() const {
  return !HasPendingWork() && !(SetupViewActiveProc && SetupViewActiveProc(*this));
}

// The active time is set when the controller is created and again when removeZuv marks its port as
// lost. Exactly 30000 ms is not yet enough.
bool TController::IsSafeToDisconnect() const { return GetTickCount64() - FActiveTime > 30000 && CanReplace(); }

// The order of the tests matters: an unconfirmed change rules everything out before the recording
// state is looked at. A logger that seems to be recording gives rfeRecording only when its status
// is rsKnown, otherwise rfeUnavailable.
TReadoutFormatEligibility TController::ReadoutFormatEligibility() const {
  if (!CanAccessPhysicalLogger() || ZUV()->RecordingStatus == rsChangeUnconfirmed) return rfeUnavailable;
  if (!isRecordRunning(*ZUV())) return rfeAllowed;
  if (ZUV()->RecordingStatus == rsKnown) return rfeRecording;
  return rfeUnavailable;
}

bool TController::acceptedByOrderRule(TOrder order) const {
  // Formatting is accepted for rfeRecording too, while listing and reading out records need
  // rfeAllowed.
  if (order == orderFormatMultiple) return ReadoutFormatEligibility() != rfeUnavailable;
  if (order == orderRecordsList || order == orderRecordsReadout) return ReadoutFormatEligibility() == rfeAllowed;
  return FSupportStatus == lssSupported && !ReplacementPending &&
         (order == orderReadInitialInfo || !InitialReadPending);
}

bool TController::startOrder(TOrder order, WindowHandle aRespondWindow, TOrderConfigurationPtr Configuration) {
  bool accepted;
  switch (order) {
    case orderCheckProtection:
      // Does not ask for the support status, because a logger found locked is marked unsupported
      // and could otherwise never be checked again. It must be idle, and its port must already be
      // classed as locked or unlocked.
      accepted = !isOrderExecuting() && FActivePort && !IsVirtual() && ProtectionCheckHook &&
                 (FZuvPort->CliDetection == cpdLoggerUnlocked || FZuvPort->CliDetection == cpdLoggerLocked);
      break;
    case orderStartMultiple:
    case orderStopMultiple:
      accepted = CanAccessPhysicalLogger();
      break;
    case orderUpdateLoggerState:
      // Also refused while a modal dialog blocks the window that is to receive the answer.
      accepted = FActivePort && (!TopLevelWindowEnabledProc || TopLevelWindowEnabledProc(aRespondWindow)) &&
                 acceptedByOrderRule(order);
      break;
    case orderRecordsList:
    case orderRecordsReadout:
      // While another order runs, only access to the logger is required; the recording state is
      // not tested.
      accepted = isOrderExecuting() ? CanAccessPhysicalLogger() : acceptedByOrderRule(order);
      break;
    default:
      accepted = acceptedByOrderRule(order);
  }
  if (!accepted) return false;
  // A request made while an order runs must not restamp that order, or ObserveProtectionCompletion
  // would take a result from an old connection for a current one.
  if (!isOrderExecuting()) FOrderConnectionRevision = FConnectionRevision;
  return TBaseController::startOrder(order, aRespondWindow, std::move(Configuration));
}

// RetainAfterCompletion is set before the start, so the worker cannot run without it. The plain
// pointer is kept only after startWorker has returned; if that throws, FRetainedThread does not
// point to a destroyed thread.
void TController::startThreadWith(WindowHandle progressWindow, bool retained) {
  auto worker = std::make_unique<TZuvThread>(this);
  worker->RetainAfterCompletion = retained;
  TZuvThread* t = worker.get();
  startWorker(std::move(worker), progressWindow);
  if (retained) FRetainedThread = t;
}

void TController::startThreadWithDataloggerFrame() {
  const WindowHandle tile = GUI() ? GUI()->Datalogger : 0;
  // The tile hears of the start before any progress of the worker.
  PostMessageIfAlive(tile, WM_ZUV_PROGRESS, static_cast<WParam>(ControllerID()), ActiveOrder(), msgSTART, 0);
  startThreadWith(tile, false);
}

void TController::startThreadWithProgressForm() {
  WindowHandle window = 0;
  if (const TFrameRef ref = FindGuiClass(kProgressFormClass)) {
    FProgressForm = ref.create(this);
    auto* form = dynamic_cast<IProgressWindow*>(FProgressForm.get());
    if (form == nullptr) {
      // The object made is not a progress window, so it is dropped before the error is raised.
      FProgressForm.reset();
      throw EZuv(tecPROGRESSFORM_CREATE);
    }
    window = form->Window();
  }
  if (window != 0)
    PostMessageIfAlive(window, WM_ZUV_PROGRESS, static_cast<WParam>(ControllerID()), ActiveOrder(), msgSTART, 0);
  try {
    startThreadWith(window, false);
  } catch (...) {
    // The form has already been told of the start. Without this message it would wait for a worker
    // that never came; the exception still reaches the caller.
    if (window != 0) PostMessageIfAlive(window, WM_ZUV_PROGRESS, static_cast<WParam>(ControllerID()), ActiveOrder(), msgCLOSE, 0);
    throw;
  }
}

void TController::startThreadWithCalibrationForm() { startThreadWith(0, false); }

// Sorts orders by where their worker reports: the tile, no window, the calibration form or the
// progress form. Every branch sets `handled` before it starts anything, and the base call at the
// end sees the result. A new order needs a place in one of these groups.
void TController::launchOrder(TOrder order, bool& handled) {
  const WindowHandle tile = GUI() ? GUI()->Datalogger : 0;
  if (isOneOf(order, {orderStartMultiple, orderStopMultiple, orderUpdateLoggerState})) {
    handled = true;
    // A state update shows no start on the tile; only starting and stopping a multiple recording
    // do.
    if (order != orderUpdateLoggerState)
      PostMessageIfAlive(tile, WM_ZUV_PROGRESS, static_cast<WParam>(ControllerID()), order, msgSTART, 0);
    startThreadWith(tile, true);
  } else if (order == orderCheckProtection) {
    handled = true;
    // This worker gets the port's name and reports to no window.
    auto worker = std::make_unique<TProtectionCheckThread>(this, FZuvPort->comport);
    TZuvThread* t = worker.get();
    startWorker(std::move(worker), 0);
    FRetainedThread = t;
  } else if (isOneOf(order, {orderReadInitialInfo, orderStartRealTime, orderRecordsList, orderRecordsReadout,
                             orderReadKE, orderUpdateSensorData, orderUpdateSensorDataWait, orderFormatMultiple})) {
    handled = true;
    startThreadWithDataloggerFrame();
  } else if (order == orderReadCalValue) {
    handled = true;
    startThreadWithCalibrationForm();
  } else if (order == orderStoreConfig) {
    handled = true;
    std::string name;
    // The name is chosen here, before the worker exists. "a.zuvcfg" is remembered as "a.tmpini";
    // after a cancel SettingsFile is empty and the worker is started all the same.
    if (SelectConfigurationFileToSave(name))
      SettingsFile = ChangeFileExtension(name, ".tmpini");
    else
      SettingsFile.clear();
    startThreadWithProgressForm();
  } else if (isOneOf(order, {orderReadSetup, orderStart, orderStop, orderStartKE, orderStopKE, orderFormat,
                             orderWriteSetup, orderLoadConfig, orderApplyConfigStopDevice, orderWriteSetupAndSave,
                             orderWriteSetupAndStart, orderWriteSetupAndStartAndSave, orderStartAndSave})) {
    handled = true;
    startThreadWithProgressForm();
  }
  // 12, 19 and unknown values: as they came (a family may have launched them).
  TBaseController::launchOrder(order, handled);
}

void TController::takePortRecord(TZuvPort& port) {
  FZuvPort->copyFrom(port);
  // Assigning over the old handle would close it at once, under a worker that may still be using
  // it. It is parked instead, until orderFinished or the destructor clears the list.
  if (FZuvPort->comport_handle) FRetiredHandles.push_back(std::move(FZuvPort->comport_handle));
  FZuvPort->comport_handle = std::move(port.comport_handle);
  // With nothing running or waiting, the parked handle can be closed right away.
  if (!HasPendingWork()) FRetiredHandles.clear();
}

void TController::orderFinished(TOrder order) {
  TBaseController::orderFinished(order);
  FRetiredHandles.clear();  // the worker has been joined
  // The same four orders for which launchOrder sets FRetainedThread; keep both lists in step, or
  // the pointer outlives its thread.
  if (isOneOf(order, {orderStartMultiple, orderStopMultiple, orderUpdateLoggerState, orderCheckProtection}))
    FRetainedThread = nullptr;  // joined and freed with the worker slot
  // No outcome is passed in, so this marks that the order has ended, not that it succeeded.
  if (order == orderStartRealTime) RTSelected = true;
  if (order == orderRecordsList) RecordSelected = true;
}

void TController::setSupportStatus(TLoggerSupportStatus value) {
  // An unchanged status must not clear the selections or cancel queued orders again.
  if (value == FSupportStatus) return;
  FSupportStatus = value;
  // Going back to lssSupported does not restore the selections cleared here.
  if (value != lssSupported) {
    Selected = RTSelected = RecordSelected = false;
    cancelQueuedOrders();
    CancelRealtimeRefresh();
  }
}

// The channels and the manual flag are ignored here. As the refresh is an ordinary order, the base
// has nothing of its own to cancel, which is why the next methods do nothing or give fixed
// answers.
bool TController::StartRealtimeRefresh(TOrder Order, WindowHandle Window, const std::vector<int>&, bool) {
  return startOrder(Order, Window, nullptr);
}
void TController::CancelRealtimeRefresh() {}
bool TController::AllowsBackgroundRealtimeRefresh() const { return true; }
bool TController::RealtimeRefreshCancelled() const { return false; }

void TController::RefreshRecordingAfterRealtime(WindowHandle Window) {
  // Skipped when a state update is already running. startOrder may still refuse, and that is not
  // reported.
  if (RTSelected && FActivePort && !(isOrderExecuting() && ActiveOrder() == orderUpdateLoggerState))
    startOrder(orderUpdateLoggerState, Window, nullptr);
}

// Learns the lock state from the end of an order. Results of an order that is not the active one
// are dropped, as are those from an earlier connection: if the order began at revision 4 and
// removeZuv has raised it to 5, nothing changes.
void TController::ObserveProtectionCompletion(TOrder Order, TZuvMessage Response, std::uint16_t Param) {
  if (!isOrderExecuting() || Order != ActiveOrder()) return;
  if (!(FActivePort && FOrderConnectionRevision == FConnectionRevision)) return;
  TCliPortDetection state;
  // Any order can reveal a lock through this exception, but only orderCheckProtection can report
  // that the logger is unlocked.
  if (Response == msgEXCEPTION && Param == tecLOGGER_LOCKED)
    state = cpdLoggerLocked;
  else if (Order == orderCheckProtection && Response == msgOK && (Param == cpdLoggerUnlocked || Param == cpdLoggerLocked))
    state = static_cast<TCliPortDetection>(Param);
  else
    return;
  if (state != FZuvPort->CliDetection) {
    FZuvPort->CliDetection = state;
    // From here on ordinary orders are refused, until addZuv replaces the controller or clears the
    // flag.
    ReplacementPending = true;
  }
  if (state == cpdLoggerLocked) {
    setSupportStatus(lssUnsupportedLocked);
    updateView(GUI() ? GUI()->Datalogger : 0, viewUPDATE);
  }
}

// Serial number and class must both match, and a serial number of 0 matches nothing. A draft of
// another logger stays stored and is merely not shown. The pointer is borrowed; the controller
// keeps ownership.
TBaseZUV* TController::SetupDraft() const {
  if (!FSetupDraft) return nullptr;
  if (FZuvPort->id_sn != 0 && FZuvPort->id_sn == FSetupDraft->SN && FSetupDraft->ID.MCLASS == FZuvPort->id_class)
    return FSetupDraft.get();
  return nullptr;
}

std::unique_ptr<TBaseZUV> TController::TakeSetupDraft() {
  // Without a match the draft stays where it is, so a failed attempt loses nothing.
  if (SetupDraft() == nullptr) return nullptr;
  return std::move(FSetupDraft);
}

bool TController::SelectConfigurationFileToSave(std::string& FileName) {
  if (!SaveFileDialogProc) return false;
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char date[40];
  // tm_year counts from 1900 and tm_mon from 0: the values 100, 0 and 7 give "20000107".
  std::snprintf(date, sizeof date, "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  const std::string ext = getConfigFileExtension();
  std::string upper = ext;
  // toupper is undefined for negative values, hence the cast to unsigned char.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  TSaveFileRequest r;
  r.Title = std::string(LoadLangString(rsPleaseChooseANameAnd));
  r.FileName = GetLoggerConfigFolder() + "SN" + std::to_string(ZUVSetupBase()->SN) + "_" + date;
  r.DefaultExt = ext;
  r.Filter = "ZUV logger configuration files (*" + ext + ")|*" + upper;
  // A confirmed dialog with an empty name counts as cancelled.
  return SaveFileDialogProc(r, FileName) && !FileName.empty();
}

// Returns the wizard's own result, even when the order it leads to is refused.
int TController::StartWizard(const TWizardRef& aWizRef) {
  int result = 2;  // cancel, when no wizard could be made
  TOrderConfigurationPtr cfg;
  if (std::unique_ptr<TObject> obj = aWizRef.create()) {
    if (auto* w = dynamic_cast<IControllerWizard*>(obj.get())) {
      result = w->ShowModalZuvCfg(this);
      // Fetched while the wizard still exists; it is destroyed at the end of the enclosing block,
      // before any order starts.
      cfg = w->TransferConfiguration();
    }
  }
  const WindowHandle setup = GUI() ? GUI()->Setup : 0;
  switch (result) {
    case 111111:
      startOrder(orderWriteSetup, setup, cfg);
      break;
    case 222222:
      // The Setup view is refreshed before the save dialog of the store order can open.
      updateView(setup, viewUPDATE);
      startOrder(orderStoreConfig, setup, nullptr);
      break;
    case 333333:
      startOrder(orderWriteSetupAndStart, setup, cfg);
      break;
    case 444444:
      startOrder(orderWriteSetupAndSave, setup, nullptr);
      break;
    case 555555:
      startOrder(orderWriteSetupAndStartAndSave, setup, nullptr);
      break;
    default:
      break;
  }
  return result;
}

// ===========================================================================
// TControllerList

TControllerList::~TControllerList() { Clear(); }

void TControllerList::Clear() {
  // Newest first; each controller stops its worker before it goes.
  while (!FItems.empty()) FItems.pop_back();
}

TController* TControllerList::getItem(int Index) const {
  if (Index < 0 || Index >= Count()) throw std::out_of_range("controller index out of range");
  return FItems[static_cast<std::size_t>(Index)].get();
}

int TControllerList::findZuv(const std::string& sPort) const {
  for (int i = 0; i < Count(); ++i)
    if (FItems[static_cast<std::size_t>(i)]->ZuvPort().comport == sPort) return i;
  return -1;
}

int TControllerList::findID(int ID) const {
  for (int i = 0; i < Count(); ++i)
    if (FItems[static_cast<std::size_t>(i)]->ControllerID() == ID) return i;
  return -1;
}

TController* TControllerList::findController(int ID) const {
  const int i = findID(ID);
  return i < 0 ? nullptr : getItem(i);
}

// Only marks the port as lost; the controller stays in the list, so the returned index remains
// valid. The raised revision makes a running order's protection result stale, and the new active
// time restarts the 30 seconds of IsSafeToDisconnect.
int TControllerList::removeZuv(const std::string& sPort) {
  const int i = findZuv(sPort);
  if (i < 0) return -1;
  TController* c = getItem(i);
  c->incConnectionRevision();
  c->setActivePort(false);
  c->setActiveTime(GetTickCount64());
  c->CancelRealtimeRefresh();
  return i;
}

void TControllerList::deleteController(int Index) {
  TController* c = getItem(Index);
  if (FreeFramesProc) FreeFramesProc(*c);
  FItems.erase(FItems.begin() + Index);
  // GuiID follows the position, counted from 1: deleting the second of three turns GuiID 3 into 2.
  // ControllerID does not change.
  for (int i = 0; i < Count(); ++i) FItems[static_cast<std::size_t>(i)]->GuiID = i + 1;
}

// An empty list counts as all active.
bool TControllerList::areAllActive() const {
  for (const auto& c : FItems)
    if (!c->ActivePort()) return false;
  return true;
}

int TControllerList::startGenericWizard(const TWizardRef& WizardRef) {
  std::unique_ptr<TObject> obj = WizardRef.create();
  // The cast of a null pointer is null, so a wizard that was not created and one without the
  // interface both give 0.
  auto* w = dynamic_cast<IControllerWizard*>(obj.get());
  if (w == nullptr) return 0;
  return w->ShowModal();
}

namespace {
// A serial number of 0 never matches, not even another 0.
bool sameLogger(const TZuvPort& a, const TZuvPort& b) {
  return a.id_sn != 0 && b.id_sn != 0 && a.id_sn == b.id_sn && a.id_class == b.id_class;
}
}  // namespace

// Looks for a controller that already stands for this port or logger. If one fits, it is refreshed
// and returned with newZUV false; if it must be replaced and may be, it is deleted and a new one
// is made below. Virtual loggers skip the search and always get a new controller.
TController* TControllerList::addZuv(TZuvPort& port, bool& newZUV, bool IsVirtual, bool DeferReplacement) {
  newZUV = false;
  std::unique_ptr<TBaseZUV> draft;
  TLoggerSupportStatus status = lssUnsupportedModel;
  const TControllerRef ref = RegisteredZuvList().getController(port, status);
  // An unsupported logger is not talked to.
  if (status != lssSupported && !IsVirtual) port.closePort();

  if (!IsVirtual) {
    // The port name is tried first. If it is unknown, serial number and class find a logger that
    // was plugged into another port.
    int idx = findZuv(port.comport);
    if (idx < 0 && port.id_sn != 0) {
      for (int i = 0; i < Count(); ++i) {
        const TZuvPort& p = getItem(i)->ZuvPort();
        if (p.id_sn == port.id_sn && p.id_class == port.id_class) {
          idx = i;
          break;
        }
      }
    }
    if (idx >= 0) {
      TController* c = getItem(idx);
      const TZuvPort& cp = c->ZuvPort();
      // Replacement is due when one is already pending, the class differs, a locked logger has
      // become supported, or another logger sits on the port. The last test needs both serial
      // numbers, so a 0 on either side does not trigger it.
      const bool needs = c->ReplacementPending || !ref.isClassOf(*c) ||
                         (c->SupportStatus() == lssUnsupportedLocked && status == lssSupported) ||
                         (port.id_sn != 0 && cp.id_sn != 0 && (port.id_sn != cp.id_sn || port.id_class != cp.id_class));
      // Stays set when the replacement has to wait. The old controller then refuses ordinary
      // orders, and a later call tries again.
      c->ReplacementPending = needs;
      if (needs && !DeferReplacement && c->CanReplace()) {
        if (sameLogger(port, cp) && (status == lssUnsupportedLocked || c->SupportStatus() == lssUnsupportedLocked)) {
          // The lock state changed: the edited setup goes to the new controller.
          draft = c->TakeSetupDraft();
          // With no draft stored, a setup with unsaved changes is copied instead, provided it
          // belongs to the same logger.
          if (!draft && c->ZUVSetupBase() != nullptr) {
            const TBaseZUV& setup = *c->ZUVSetupBase();
            const auto* z = dynamic_cast<const TZUV*>(&setup);
            if (z != nullptr && z->ConfigSections().Changed() && setup.SN == port.id_sn &&
                setup.ID.MCLASS == port.id_class)
              draft = setup.createCopy();
          }
        }
        // `c` and `cp` refer to the deleted controller from here on, so the draft had to be taken
        // before.
        deleteController(idx);
      } else {
        c->incConnectionRevision();
        // A controller waiting for replacement must not become supported through the new status; a
        // change to an unsupported status is still applied.
        if (!(status == lssSupported && c->ReplacementPending)) c->setSupportStatus(status);
        c->takePortRecord(port);
        c->setActivePort(true);
        return c;
      }
    }
  }

  if (!ref) return nullptr;
  std::unique_ptr<TController> c = ref.create(IsVirtual);
  if (!c) return nullptr;
  // SetupDraft compares the draft with the port's fields, so it does not show until takePortRecord
  // below has filled them in.
  if (draft) c->setSetupDraft(std::move(draft));
  c->setSupportStatus(status);
  newZUV = true;
  // Raised before use, so the first id is 1.
  c->setControllerID(++FLastControllerID);
  c->setActivePort(true);
  c->setActiveTime(GetTickCount64());
  c->takePortRecord(port);
  FItems.push_back(std::move(c));
  return FItems.back().get();
}

// Created on the first call, which the language makes thread-safe; access to the list itself takes
// no lock.
TControllerList& ControllerList() {
  static TControllerList list;
  return list;
}

}  // namespace zuv
