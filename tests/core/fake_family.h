// A device family made for the tests: its model knows whether it records,
// its task runs scripted steps, its controller registers in the registry.
#pragma once
#include <functional>
#include <map>

#include "core/ubController.h"
#include "core/ubTask.h"

namespace zuv::test {

class FakeModel : public TZUV {
 public:
  // The state that FakeController::isRecordRunning reports.
  bool running = false;
  // Runs after every copy into this model: which thread wrote it.
  std::function<void()> copied;
  // The new model has no copied hook yet, so making a copy does not fire one.
  std::unique_ptr<TBaseZUV> createCopy() const override {
    auto c = CreateObject<FakeModel>();
    c->copyFrom(*this);
    return c;
  }
  // The hook itself is not copied, so each model keeps its own. It runs last, when the fields are
  // already in place.
  void copyFrom(const TBaseZUV& s) override {
    TZUV::copyFrom(s);
    if (auto* f = dynamic_cast<const FakeModel*>(&s)) running = f->running;
    if (copied) copied();
  }
};

class FakeTask;

// What the family's steps do, set per test.
struct FakeScript {
  // Receives the name of the overridden method, and its result becomes that step's result. Left
  // empty, every plain step succeeds.
  std::function<bool(FakeTask&, const char* step)> step;  // every plain step
  // Must be set before the recording command runs it, as must status: neither is tested first, and
  // calling an empty std::function throws. writeRecording may stay empty.
  std::function<void(FakeTask&)> command;                 // start/stop command
  std::function<void(FakeTask&, TStatusReadPurpose)> status;
  std::function<void(FakeTask&, const TRecordingCommandProc&, bool&)> writeRecording;
};

class FakeTask : public TTask {
 public:
  using TTask::TTask;
  // The script lives in the controller, so a test can set it without holding the task.
  FakeScript& script() const;
  // The casts here and in current are unchecked; they rely on the models being of the class that
  // FakeController::getREF_ZUV names.
  FakeModel& work() const { return static_cast<FakeModel&>(Work()); }
  FakeModel& current() const { return static_cast<FakeModel&>(Current()); }
  TZuvThread* worker() const { return Worker(); }
  bool terminated() const { return isTerminated(); }

  bool run(const char* name) {
    auto& s = script();
    return s.step ? s.step(*this, name) : true;
  }
  bool ReadInit() override { return run("ReadInit"); }
  bool ReadSetup() override { return run("ReadSetup"); }
  bool ReadCaliValue() override { return run("ReadCaliValue"); }
  bool StoreConfiguration() override { return run("StoreConfiguration"); }
  bool FormatLogger() override { return run("FormatLogger"); }
  bool UpdateLoggerState() override { return run("UpdateLoggerState"); }
  bool WriteSetup() override { return run("WriteSetup"); }
  bool UpdateSensorReadings(TUpdateMode) override { return run("UpdateSensorReadings"); }
  bool StartLogger() override { return recordingChange(); }
  bool StopLogger() override { return recordingChange(); }

  // Start and stop run the same script functions, so a script that must tell them apart needs its
  // own state. The result is true whatever the script does; it can report only through the task it
  // is given.
  bool recordingChange() {
    ExecuteRecordingCommand([this] { script().command(*this); },
                            [this](TStatusReadPurpose p) {
                              // The scripted status gets q, the purpose ReadRecordingStatus passes
                              // on, rather than p directly.
                              ReadRecordingStatus(p, [this](TStatusReadPurpose q) { script().status(*this, q); });
                            });
    return true;
  }

 protected:
  // A script replaces the base behaviour entirely, so it must run command and set Dispatched
  // itself where the test needs that.
  void WriteRecording(const TRecordingCommandProc& command, bool& Dispatched) override {
    if (script().writeRecording)
      script().writeRecording(*this, command, Dispatched);
    else
      TTask::WriteRecording(command, Dispatched);
  }
};

// Ties the family together by naming FakeTask and FakeModel as its classes and holding the script
// its tasks run.
class FakeController : public TController {
 public:
  explicit FakeController(bool v) : TController(v) {}
  TTaskRef getREF_Task() const override { return TTaskRef::of<FakeTask>(); }
  TZuvRef getREF_ZUV() const override { return TZuvRef::of<FakeModel>(); }
  bool isRecordRunning(const TBaseZUV& m) const override {
    // A model of another class gives a null pointer here and counts as not recording.
    auto* f = dynamic_cast<const FakeModel*>(&m);
    return f != nullptr && f->running;
  }
  FakeScript script;
};

// A second family class and the placeholder for unsupported loggers.
class OtherController : public FakeController {
 public:
  using FakeController::FakeController;
};
// Has no script, so a FakeTask must not run under it: FakeTask::script casts its controller to
// FakeController unchecked.
class UnsupportedController : public TController {
 public:
  using TController::TController;
};

// Defined down here because the cast needs the complete FakeController. It holds for
// OtherController too, which derives from it.
inline FakeScript& FakeTask::script() const { return static_cast<FakeController&>(Controller()).script; }

// Both rows below use this class, so the version alone separates them: 0x0150 falls in the first,
// 0x0250 in the second, 0x0300 in neither.
constexpr std::uint16_t kFakeClass = 0x6601;

// Rows: version 1.00-1.FF to FakeController, 2.00-2.FF to OtherController.
inline void RegisterFakeFamily() {
  // The list is shared, so it is cleared first to keep rows from an earlier test out of this one.
  auto& r = RegisteredZuvList();
  r.Clear();
  r.addController(kFakeClass, 0x0100, 0x01FF, TControllerRef::of<FakeController>());
  r.addController(kFakeClass, 0x0200, 0x02FF, TControllerRef::of<OtherController>());
  r.SetUnsupportedController(TControllerRef::of<UnsupportedController>());
}

}  // namespace zuv::test
