// The worker thread of one order: runs the controller's task, reports
// progress, captions and live values, and ends with exactly one finish
// message for the order's respond window.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "core/ubClasses.h"
#include "core/ubExceptions.h"
#include "core/ubZuvPort.h"

namespace zuv {

// A dialog form that a worker has shown on the GUI thread. True: go on.
class IThreadForm {
 public:
  virtual ~IThreadForm() = default;
  virtual bool Execute(TBaseController* controller) = 0;
};

using TThreadFormRef = TClassRef<TObject>;

class TZuvThread : public TBaseThread {
 public:
  explicit TZuvThread(TBaseController* controller) : TBaseThread(controller) {}

  // Retained workers (orders 3, 5, 13, 28) finish with a retried post.
  bool RetainAfterCompletion = false;

  void startProgress(int aMax);
  void incProgress(double aStep);
  void newProgress(double newStep);
  // Hands the caption to the controller and tells the progress window.
  void sendText(const std::string& text);
  // New live values are in the model: tells the respond window.
  void PublishRealtimeValues();
  // Runs the form on the GUI thread while this worker waits; a form that
  // answers False (or a worker cancelled meanwhile) raises EZuv(tecCANCEL).
  void showDialog(const TThreadFormRef& formRef);

  bool RealtimeValuesReady() const { return FRealtimeValuesReady.load(); }
  bool RealtimeValuesPublished() const { return FRealtimeValuesPublished.load(); }

 protected:
  void Execute() override;
  // Reports the outcome: kind msgOK or msgEXCEPTION with value.
  void reportSuccess();
  void reportFailure(TZuvExceptionCode code);
  void postProgress(TZuvMessage kind, std::uint32_t value);
  // The finish message: retried while the window's queue is full, also
  // after a cancel; when the window is gone or the program is closing the
  // controller completes the order itself.
  void postFinish(TZuvMessage kind, std::uint16_t value);

  double FProgress = 0;
  std::atomic<bool> FRealtimeValuesReady{false};
  std::atomic<bool> FRealtimeValuesPublished{false};
};

// The password-lock query of a logger's port, installed by the ZUV880
// support at start-up (null until then). The cancel callback may be empty.
using TProtectionCheckProc = std::function<TCliPortDetection(const std::string& comport, TBaseThread* thread,
                                                             const std::function<bool()>& cancel)>;
extern TProtectionCheckProc ProtectionCheckHook;

// The worker of orderCheckProtection: always finishes with msgOK and the
// lock state as value (cpdCommunicationError when the query failed).
class TProtectionCheckThread : public TZuvThread {
 public:
  TProtectionCheckThread(TBaseController* controller, std::string ComPort)
      : TZuvThread(controller), FComPort(std::move(ComPort)) {
    RetainAfterCompletion = true;
  }

 protected:
  void Execute() override;
  std::string FComPort;
};

}  // namespace zuv
