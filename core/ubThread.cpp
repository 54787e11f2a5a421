/*
 * Runs an order's task on the worker and turns the ways it can end into a finish notice. Execute
 * hands the outcome to reportSuccess or reportFailure, which tell the progress window first and
 * then call postFinish. Progress posts may get lost without effect on the order, whereas a finish
 * that can't be posted is queued on the controller instead. Two atomic flags keep track of live
 * values whose notice did not get through.
 */
#include "core/ubThread.h"

#include <cmath>

#include "core/ubMessages.h"

namespace zuv {

void TZuvThread::postProgress(TZuvMessage kind, std::uint32_t value) {
  if (FProgressWindow == 0) return;
  try {
    PostMessageIfAlive(FProgressWindow, WM_ZUV_PROGRESS, static_cast<WParam>(FControllerID), FOrder, kind, value);
  } catch (...) {
    // Progress is informative only.
  }
}

void TZuvThread::startProgress(int aMax) {
  FProgress = 0;
  postProgress(msgPROGRESS_UPDATE_MAX, static_cast<std::uint32_t>(aMax));
  postProgress(msgPROGRESS, 0);
}

void TZuvThread::incProgress(double aStep) {
  FProgress += aStep;
  // FProgress keeps its fraction and just the posted value is cut, so small steps add up: three
  // steps of 0.4 post 0, 0 and 1.
  postProgress(msgPROGRESS, static_cast<std::uint32_t>(static_cast<std::int64_t>(std::trunc(FProgress))));
}

void TZuvThread::newProgress(double newStep) {
  FProgress = newStep;
  postProgress(msgPROGRESS, static_cast<std::uint32_t>(static_cast<std::int64_t>(std::trunc(FProgress))));
}

void TZuvThread::sendText(const std::string& text) {
  // The message carries no text, so the caption must be stored before the window hears of it.
  FController->setThreadText(text);
  postProgress(msgPROGRESS_TEXT, 0);
}

void TZuvThread::PublishRealtimeValues() {
  // Set before the post, so that a failed post leaves ready without published, the state in which
  // reportFailure sends the notice again.
  FRealtimeValuesReady.store(true);
  bool posted = false;
  try {
    posted = PostMessageIfAlive(FRespondWindow, WM_ZUV_LIVE_VALUES, static_cast<WParam>(FControllerID), FOrder, 0, 0);
  } catch (...) {
  }
  FRealtimeValuesPublished.store(posted);
}

void TZuvThread::showDialog(const TThreadFormRef& formRef) {
  bool answer = false;
  const bool ran = Synchronize([&] {
    std::unique_ptr<TObject> form = formRef.create();
    auto* f = dynamic_cast<IThreadForm*>(form.get());
    if (f == nullptr) throw EZuv("Thread dialog does not implement IThreadForm!");
    answer = f->Execute(FController);
  });
  if (!ran || !answer) throw EZuv(tecCANCEL);
}

void TZuvThread::Execute() {
  try {
    TBaseTask* task = FController->Task();
    if (task == nullptr || !task->Execute(FOrder)) throw EZuv(kTaskNotCompleted);
  } catch (const EZuv& e) {
    // A coded exception says no more than its code; a plain one says why.
    if (e.ExceptionCode == tecNO_ZUV_EXCEPTION) FFailureReason = e.what();
    reportFailure(e.ExceptionCode == tecNO_ZUV_EXCEPTION ? tecINVALID_ZUV_EXCEPTION_CODE : e.ExceptionCode);
    return;
  } catch (const std::exception& e) {
    // Stored before reportFailure, because another thread can handle the finish as soon as it is
    // posted.
    FFailureReason = e.what();
    reportFailure(tecNO_ZUV_EXCEPTION);
    return;
  } catch (...) {
    // Foreign exceptions of any kind are reported, never let through.
    reportFailure(tecNO_ZUV_EXCEPTION);
    return;
  }
  reportSuccess();
}

void TZuvThread::reportSuccess() {
  postProgress(msgOK, 0);
  postFinish(msgOK, FRealtimeValuesPublished.load() ? 1 : 0);
}

void TZuvThread::reportFailure(TZuvExceptionCode code) {
  postProgress(msgCLOSE, 0);
  // Goes out ahead of the finish, so the window learns of the values while the order is still
  // open; a cancelled order skips it.
  if (FRealtimeValuesReady.load() && !FRealtimeValuesPublished.load() && code != tecCANCEL) {
    try {
      PostMessageRetry(FRespondWindow, WM_ZUV_LIVE_VALUES, static_cast<WParam>(FControllerID),
                       PackMessageParam(FOrder, 0, 0), true, false);
    } catch (...) {
    }
  }
  postFinish(msgEXCEPTION, code);
}

void TZuvThread::postFinish(TZuvMessage kind, std::uint16_t value) {
  const LParam lparam = PackMessageParam(FOrder, kind, value);
  try {
    for (;;) {
      // Tested on every round, since the window can go away while the loop waits for room in its
      // queue.
      if (ApplicationClosing.load() || !IsWindow(FRespondWindow)) break;
      const PostResult r = PostToWindow(FRespondWindow, WM_ZUV_FINISHED, static_cast<WParam>(FControllerID), lparam);
      if (r == PostResult::posted) return;
      if (r == PostResult::failed) break;
      SleepMs(1);
    }
  } catch (...) {
  }
  // Nobody will hand this finish back: the controller completes it itself.
  FController->queueSelfCompletion(OrderSeq, FOrder, kind, value);
}

TProtectionCheckProc ProtectionCheckHook;

void TProtectionCheckThread::Execute() {
  // Also the answer when no hook is installed.
  TCliPortDetection state = cpdCommunicationError;
  try {
    if (ProtectionCheckHook) state = ProtectionCheckHook(FComPort, this, nullptr);
  } catch (...) {
    state = cpdCommunicationError;
  }
  postFinish(msgOK, state);
}

}  // namespace zuv
