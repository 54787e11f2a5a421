// The task maps every order to a sequence of steps that each device family
// overrides. It prepares the controller's work copy from the right source,
// sets the caption, runs the steps in the worker thread and copies the work
// copy back; and it gives the families the common logic for starting and
// stopping recordings on several loggers at once.
#pragma once
#include <cstdint>
#include <functional>

#include "core/ubClasses.h"
#include "core/ubController.h"
#include "core/ubExceptions.h"
#include "core/ucLanguage.h"

namespace zuv {

enum TUpdateMode : std::uint8_t { updMODE_READ_AND_START = 0, updMODE_START_WAIT_READ = 1 };

// Why the recording state is read.
enum TStatusReadPurpose : std::uint8_t {
  srRefresh = 0,
  srCheckRecording = 1,    // before a start or stop of several loggers
  srConfirmRecording = 2,  // after it
};

// Sends the start or stop command.
using TRecordingCommandProc = std::function<void()>;
// Reads the logger's recording state into the work copy.
using TRecordingStatusProc = std::function<void(TStatusReadPurpose purpose)>;

class TTask : public TBaseTask {
 public:
  explicit TTask(TBaseController* controller) : TBaseTask(controller) {}

  // True: the order succeeded. Exceptions pass to the worker. A step that
  // raises leaves the model copies as they are at that moment.
  bool Execute(TOrder order) override;

  virtual bool ReadInit();
  virtual bool ReadSetup();
  virtual bool ReadRealTime();
  virtual bool ReadCaliValue();
  virtual bool ReadRecordData();
  virtual bool ReadRecordInfoOnly();
  virtual bool StoreConfiguration();
  virtual bool LoadConfiguration();
  virtual bool WriteSetup();
  virtual bool PrepareWriteSetup();
  virtual bool StartLogger();
  virtual bool StopLogger();
  virtual bool FormatLogger();
  virtual bool UpdateLoggerState();
  virtual bool UpdateSensorReadings(TUpdateMode mode);

  // "Applying…", PrepareWriteSetup, WriteSetup, then a sensor read; the
  // result is WriteSetup's.
  bool ApplySetup();

  // Recording-change helpers for the families' start and stop steps.
  void ExecuteRecordingCommand(const TRecordingCommandProc& command, const TRecordingStatusProc& status);
  void ReadRecordingStatus(TStatusReadPurpose purpose, const TRecordingStatusProc& status);
  bool IsRecordingChangeNeeded(const TRecordingStatusProc& status);
  // 0: state unknown, 1: already in the target state, 2: not.
  int CheckRecordingTarget();
  void ConfirmRecordingChange();
  void RollbackRecordingChange(bool dispatched);

 protected:
  TController& Controller() const { return static_cast<TController&>(*FController); }
  TZuvThread* Worker() const { return Controller().Thread(); }
  TOrder RunningOrder() const { return Controller().ActiveOrder(); }
  bool isTerminated() const;
  void sendText(TLangString text);
  void incProgress(double step);
  TBaseZUV& Current() const { return *FController->ZUV(); }
  TBaseZUV& Work() const { return *FController->ZUVWorkBase(); }
  TBaseZUV& Setup() const { return *FController->ZUVSetupBase(); }
  // The GUI thread reads the current and setup models whenever it refreshes,
  // so a worker changes them through these, never directly.
  // A change to them, given the work copy to take values from.
  using TModelChange = std::function<void(const TBaseZUV& work)>;
  void HandBack(const TModelChange& change);
  void HandBackToCurrent();
  void HandBackToSetup();
  void HandBackToBoth();

  // The transport's write-recording and status-reading modes, around the
  // given procedure. Dispatched: the command was written to the port.
  virtual void WriteRecording(const TRecordingCommandProc& command, bool& Dispatched);
  virtual void ReadStatus(const std::function<void()>& readState);

 private:
  bool formatOrder();
};

}  // namespace zuv
