#include "core/ubTask.h"

#include <memory>

#include "core/ubThread.h"
#include "core/ubTransfer.h"

namespace zuv {

namespace {
// closeTransfer after every step, also when it raised.
struct TransferScope {
  TBaseController& c;
  explicit TransferScope(TBaseController& controller) : c(controller) { c.openTransfer(); }
  ~TransferScope() {
    try {
      c.closeTransfer();
    } catch (...) {
    }
  }
};

bool isSeveral(TOrder o) { return o == orderStartMultiple || o == orderStopMultiple; }
}  // namespace

bool TTask::ReadInit() { return false; }
bool TTask::ReadSetup() { return false; }
bool TTask::ReadRealTime() { return false; }
bool TTask::ReadCaliValue() { return false; }
bool TTask::ReadRecordData() { return false; }
bool TTask::ReadRecordInfoOnly() { return false; }
bool TTask::StoreConfiguration() { return false; }
bool TTask::LoadConfiguration() { return false; }
bool TTask::WriteSetup() { return true; }
bool TTask::PrepareWriteSetup() { return UpdateLoggerState(); }
bool TTask::StartLogger() { return false; }
bool TTask::StopLogger() { return false; }
bool TTask::FormatLogger() { return false; }
bool TTask::UpdateLoggerState() { return false; }
bool TTask::UpdateSensorReadings(TUpdateMode) { return false; }

bool TTask::isTerminated() const {
  TZuvThread* w = Worker();
  return w != nullptr && w->isTerminated();
}

void TTask::sendText(TLangString text) {
  if (TZuvThread* w = Worker()) w->sendText(std::string(LoadLangString(text)));
}

void TTask::incProgress(double step) {
  if (TZuvThread* w = Worker()) w->incProgress(step);
}

// A running worker hands the change to the GUI thread and waits for it there,
// so that thread never reads a model while it is being written. Without a
// worker or a GUI thread nothing reads concurrently and the change runs here.
// A worker being stopped may no longer reach the GUI thread: its change, and
// every later one, waits until the controller has joined the worker, with a
// copy of the work copy as it was at this point.
void TTask::HandBack(const TModelChange& change) {
  TController& c = Controller();
  TZuvThread* w = Worker();
  if (w == nullptr || GuiInvoker() == nullptr) {
    change(Work());
    return;
  }
  if (!c.hasDeferredModelChanges() && w->Synchronize([&] { change(Work()); })) return;
  std::shared_ptr<const TBaseZUV> work = Work().createCopy();
  c.deferModelChange([work, change] { change(*work); });
}

void TTask::HandBackToCurrent() {
  HandBack([this](const TBaseZUV& work) { Current().copyFrom(work); });
}

void TTask::HandBackToSetup() {
  HandBack([this](const TBaseZUV& work) { Setup().copyFrom(work); });
}

void TTask::HandBackToBoth() {
  HandBack([this](const TBaseZUV& work) {
    Current().copyFrom(work);
    Setup().copyFrom(work);
  });
}

bool TTask::ApplySetup() {
  sendText(rsApplying);
  PrepareWriteSetup();
  const bool result = WriteSetup();
  UpdateSensorReadings(updMODE_START_WAIT_READ);
  return result;
}

bool TTask::Execute(TOrder order) {
  TController& c = Controller();
  switch (order) {
    case orderReadInitialInfo: {
      TransferScope t(c);
      Work().copyFrom(Current());
      sendText(rsReading);
      const bool r = ReadInit();
      HandBackToBoth();
      return r;
    }
    case orderReadSetup: {
      TransferScope t(c);
      Work().copyFrom(Setup());
      sendText(rsReading);
      const bool r = ReadSetup();
      UpdateLoggerState();
      HandBackToSetup();
      return r;
    }
    case orderStart:
    case orderStartMultiple:
    case orderStartAndSave:
    case orderStop:
    case orderStopMultiple:
    case orderStartRealTime:
    case orderRecordsList:
    case orderRecordsReadout:
    case orderUpdateLoggerState:
    case orderUpdateSensorData:
    case orderUpdateSensorDataWait: {
      TransferScope t(c);
      if (order == orderRecordsReadout) c.ReadoutFileList().clear();
      Work().copyFrom(Current());
      bool r = false;
      switch (order) {
        case orderStart:
        case orderStartMultiple:
        case orderStartAndSave:
          sendText(rsStarting);
          r = StartLogger();
          break;
        case orderStop:
        case orderStopMultiple:
          sendText(rsStopping);
          r = StopLogger();
          break;
        case orderStartRealTime:
          sendText(rsReading);
          r = ReadRealTime();
          break;
        case orderRecordsList:
          sendText(rsReading);
          r = ReadRecordInfoOnly();
          break;
        case orderRecordsReadout:
          r = ReadRecordData();
          break;
        case orderUpdateLoggerState:
          r = UpdateLoggerState();
          break;
        case orderUpdateSensorData:
          r = UpdateSensorReadings(updMODE_READ_AND_START);
          break;
        default:
          r = UpdateSensorReadings(updMODE_START_WAIT_READ);
          break;
      }
      HandBackToCurrent();
      return r;
    }
    case orderReadCalValue: {
      // The measurement runs on the work copy as the calibration dialog left
      // it (the wizard's edits of this run included) and touches neither the
      // setup copy nor the current one: copying the setup in would drop the
      // wizard's adjustments, copying the work copy out would hand them to
      // the setup before the wizard's Finish. The channel and its task mask
      // come with the order, so nothing else can point it at another channel.
      auto* cal = dynamic_cast<TCalibrationConfiguration*>(c.OrderConfiguration().get());
      if (cal == nullptr) throw EZuv(tecCHANNEL_INVALID);
      TransferScope t(c);
      if (TZUV* w = c.ZUVWork()) {
        w->calTaskChannel = cal->Channel();
        w->calTaskMask = cal->Mask();
      }
      return ReadCaliValue();
    }
    case orderFormat:
    case orderFormatMultiple:
      return formatOrder();
    case orderWriteSetup:
    case orderWriteSetupAndSave:
    case orderWriteSetupAndStart:
    case orderWriteSetupAndStartAndSave: {
      TransferScope t(c);
      Work().copyFrom(Setup());
      const bool r = ApplySetup();
      HandBackToBoth();
      return r;
    }
    case orderStoreConfig: {
      TransferScope t(c);
      Work().copyFrom(Setup());
      sendText(rsSaving);
      bool r = false;
      if (!c.SettingsFile.empty()) {
        r = StoreConfiguration();
        UpdateLoggerState();
      }
      HandBackToSetup();
      return r;
    }
    case orderLoadConfig: {
      TransferScope t(c);
      Work().copyFrom(Setup());
      sendText(rsLoading);
      const bool r = LoadConfiguration();
      if (r) UpdateLoggerState();
      HandBackToSetup();
      return r;
    }
    case orderApplyConfigStopDevice: {
      TransferScope t(c);
      Work().copyFrom(Setup());
      sendText(rsStopping);
      const bool r = StopLogger();
      HandBackToSetup();
      return r;
    }
    default:
      return TBaseTask::Execute(order);
  }
}

bool TTask::formatOrder() {
  TController& c = Controller();
  TransferScope t(c);
  Work().copyFrom(Current());
  sendText(rsFormatting);
  bool state = false;
  try {
    state = UpdateLoggerState();
  } catch (const EZuv& e) {
    if (IsCommunicationError(e.ExceptionCode) && !isTerminated()) throw EZuv(tecRECORD_STATUS_FAILED);
    throw;
  }
  const bool r = state ? FormatLogger() : false;
  HandBackToCurrent();
  if (!state && !isTerminated()) throw EZuv(tecRECORD_STATUS_FAILED);
  return r;
}

// ---- recording-change helpers ----------------------------------------------

int TTask::CheckRecordingTarget() {
  if (Work().RecordStateUnknown()) return 0;
  const bool target = RunningOrder() == orderStartMultiple;
  return FController->isRecordRunning(Work()) == target ? 1 : 2;
}

bool TTask::IsRecordingChangeNeeded(const TRecordingStatusProc& status) {
  if (isTerminated()) throw EZuv(tecCANCEL);
  try {
    status(srCheckRecording);
  } catch (const EZuv& e) {
    if (IsCommunicationError(e.ExceptionCode)) throw EZuv(isTerminated() ? tecCANCEL : tecRECORD_STATUS_FAILED);
    throw;
  }
  switch (CheckRecordingTarget()) {
    case 0:
      throw EZuv(tecRECORD_STATUS_FAILED);
    case 1:
      return false;
    default:
      return true;
  }
}

void TTask::ConfirmRecordingChange() {
  switch (CheckRecordingTarget()) {
    case 1:
      return;
    case 0:
      HandBack([this](const TBaseZUV&) { Current().RecordingStatus = rsChangeUnconfirmed; });
      throw EZuv(tecRECORD_CHANGE_UNCONFIRMED);
    default:
      HandBackToCurrent();
      throw EZuv(tecRECORD_CHANGE_FAILED);
  }
}

void TTask::RollbackRecordingChange(bool dispatched) {
  if (dispatched)
    HandBack([this](const TBaseZUV&) { Current().RecordingStatus = rsChangeUnconfirmed; });
  else
    HandBackToCurrent();
}

void TTask::ExecuteRecordingCommand(const TRecordingCommandProc& command, const TRecordingStatusProc& status) {
  if (!isSeveral(RunningOrder())) {
    command();
    incProgress(1);
    status(srRefresh);
    incProgress(1);
    return;
  }
  if (!IsRecordingChangeNeeded(status)) return;
  bool dispatched = false;
  try {
    WriteRecording(command, dispatched);
  } catch (const EZuv& e) {
    // A command that went out but lost its answer: the confirmation read
    // below decides.
    if (!(dispatched && IsCommunicationError(e.ExceptionCode) && !isTerminated())) {
      RollbackRecordingChange(dispatched);
      throw;
    }
  } catch (...) {
    RollbackRecordingChange(dispatched);
    throw;
  }
  incProgress(1);
  status(srConfirmRecording);
  ConfirmRecordingChange();
  incProgress(1);
}

void TTask::ReadRecordingStatus(TStatusReadPurpose purpose, const TRecordingStatusProc& status) {
  const TOrder o = RunningOrder();
  if (o != orderStartMultiple && o != orderStopMultiple && o != orderUpdateLoggerState) {
    status(purpose);
    return;
  }
  if (purpose == srConfirmRecording)
    Work().RecordingStatus = rsChangeUnconfirmed;
  else
    Work().setRecordStateUnknown(true);
  for (int attempt = 1;; ++attempt) {
    try {
      ReadStatus([&] { status(purpose); });
      return;
    } catch (const EZuv& e) {
      if (!IsCommunicationError(e.ExceptionCode)) {
        if (purpose == srConfirmRecording) HandBackToCurrent();
        throw;
      }
      if (!Work().RecordStateUnknown()) return;  // the state arrived after all
      if (purpose != srConfirmRecording) throw;
      if (attempt >= 2) return;  // stays rsChangeUnconfirmed
    }
  }
}

// Through the packet transport's modes; a transfer of another kind (the
// ZUV880 tool bridge) has none and runs the procedure as it is.
void TTask::WriteRecording(const TRecordingCommandProc& command, bool& Dispatched) {
  if (auto* t = dynamic_cast<TComTransfer*>(FController->TransferBase())) {
    t->WriteRecording(command, Dispatched);
    return;
  }
  Dispatched = false;
  command();
  Dispatched = true;
}

void TTask::ReadStatus(const std::function<void()>& readState) {
  if (auto* t = dynamic_cast<TComTransfer*>(FController->TransferBase()))
    t->ReadStatus(readState);
  else
    readState();
}

}  // namespace zuv
