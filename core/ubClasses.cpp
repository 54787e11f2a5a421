/*
 * Supplies neutral defaults for the logger base classes, replaceable clock, sleep and GUI hooks,
 * and the machinery that runs one order at a time per controller. startOrder launches an order or
 * queues it while another is active, and launched work can move to a thread through startWorker.
 * CompleteOrder joins that thread, applies the postponed model changes, calls the completion
 * callback and starts the next queued request. AfterConstruction has to run first, because it
 * creates the models and helpers. The order queue is used without a lock, so these calls belong on
 * one thread; a worker reaches the GUI thread through Synchronize.
 */
#include "core/ubClasses.h"

#include <chrono>
#include <stdexcept>
#include <system_error>

#include "core/ubExceptions.h"

namespace zuv {

// Passing true only demotes rsKnown; a state that is already something else keeps its more
// specific value. Passing false forces rsKnown from any state.
void TBaseZUV::setRecordStateUnknown(bool value) {
  if (!value)
    RecordingStatus = rsKnown;
  else if (RecordingStatus == rsKnown)
    RecordingStatus = rsUnknown;
}

std::unique_ptr<TBaseZUV> TBaseZUV::createCopy() const {
  auto p = CreateObject<TBaseZUV>();
  p->copyFrom(*this);
  return p;
}

// Copies these three fields only, so a model class with more settings has to copy its own as well.
void TBaseZUV::copyFrom(const TBaseZUV& source) {
  ID = source.ID;
  SN = source.SN;
  RecordingStatus = source.RecordingStatus;
}

bool TBaseZUV::isKnownVersion(std::uint16_t, std::uint16_t) const { return false; }

// The base has no prediction: callers must look at ErrorCode, since the returned 0 alone could
// pass for a real time.
double TBaseZUV::calculatePredictionTime(int, int& ErrorCode) const {
  ErrorCode = -1;
  return 0;
}

bool TBaseZUV::getRecordActive() const { return false; }
bool TBaseZUV::hasRecordInfo() const { return false; }
// The comparison is strict: version 0x0204 itself answers false and 0x0205 is the first to answer
// true.
bool TBaseZUV::hasCfgTime() const { return ID.VER > 0x0204; }
bool TBaseZUV::hasCfgTime2() const { return ID.VER > 0x022D; }
bool TBaseZUV::hasPIN() const { return false; }
bool TBaseZUV::hasKE() const { return false; }
bool TBaseZUV::hasBLE() const { return false; }
bool TBaseZUV::hasWLAN() const { return false; }
bool TBaseZUV::hasSDCard() const { return false; }
std::string TBaseZUV::getZUVCFGTime() const { return "?"; }

bool TBaseTask::Execute(TOrder) { return false; }

void TBasePage::readData(std::uint32_t) {}

void TBaseFileWriter::AddChannel(int, const std::string&, const std::string&) {}
void TBaseFileWriter::UpdateChannel(int, const std::string&, const std::string&) {}
void TBaseFileWriter::SaveValue(int, std::int64_t, float) {}
void TBaseFileWriter::StartSave(const std::string&) {}
void TBaseFileWriter::AbortSave() {}
void TBaseFileWriter::FinishSave() {}

// The index is checked before anything is erased, so a bad one leaves the list unchanged. After a
// removal the later entries move down by one, and indices held elsewhere no longer match.
void TBaseRecordInfoList::Delete(int index) {
  if (index < 0 || index >= Count()) throw std::out_of_range("record list index out of range");
  FItems.erase(FItems.begin() + index);
}

TObject* TBaseRecordInfoList::at(int index) const {
  if (index < 0 || index >= Count()) throw std::out_of_range("record list index out of range");
  return FItems[static_cast<std::size_t>(index)].get();
}

}  // namespace zuv

// ===========================================================================
// GUI invoker, clock and sleep

namespace zuv {
namespace {

std::atomic<TGuiInvoker*> gInvoker{nullptr};

// Function-local statics are built on first use, so the hooks can be set or read during static
// initialization of other units.
std::mutex& procMutex() {
  static std::mutex m;
  return m;
}
std::function<std::uint64_t()>& tickProc() {
  static std::function<std::uint64_t()> p;
  return p;
}
std::function<void(int)>& sleepProc() {
  static std::function<void(int)> p;
  return p;
}

}  // namespace

void SetGuiInvoker(TGuiInvoker* invoker) { gInvoker.store(invoker); }
TGuiInvoker* GuiInvoker() { return gInvoker.load(); }

void SetTickCountProc(std::function<std::uint64_t()> proc) {
  std::lock_guard l(procMutex());
  tickProc() = std::move(proc);
}

// The hook is copied under the lock but called outside it, so a slow hook blocks nobody and a hook
// may itself replace the hook without deadlock. The fallback is a steady clock, which suits
// measuring intervals but says nothing about the time of day.
std::uint64_t GetTickCount64() {
  std::function<std::uint64_t()> p;
  {
    std::lock_guard l(procMutex());
    p = tickProc();
  }
  if (p) return p();
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SetSleepProc(std::function<void(int)> proc) {
  std::lock_guard l(procMutex());
  sleepProc() = std::move(proc);
}

void SleepMs(int ms) {
  std::function<void(int)> p;
  {
    std::lock_guard l(procMutex());
    p = sleepProc();
  }
  if (p)
    p(ms);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// ===========================================================================
// TBaseThread

TBaseThread::~TBaseThread() {
  // Destroying a joinable std::thread would end the program. The controller already waits before
  // it drops a worker, while the derived object that Execute runs on still exists.
  if (FThread.joinable()) {
    Terminate();
    FThread.join();
  }
}

void TBaseThread::startThread(int controllerID, TOrder order, WindowHandle hMainWindow,
                              WindowHandle hProgressWindow) {
  // These fields are set before the thread is created, so the new thread sees them without further
  // locking.
  FControllerID = controllerID;
  FOrder = order;
  FRespondWindow = hMainWindow;
  FProgressWindow = hProgressWindow;
  try {
    FThread = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    throw EZuv(tecTHREAD_CREATE);
  }
}

void TBaseThread::run() {
  SetCurrentThreadTerminationFlag(&FTerminated);
  try {
    Execute();
  } catch (...) {
    // Execute reports its own failures; nothing may end the program here.
  }
  SetCurrentThreadTerminationFlag(nullptr);
  // Set last, so a true value means that Execute has returned or thrown.
  FFinished.store(true);
}

void TBaseThread::Terminate() {
  FTerminated.store(true);
  { std::lock_guard l(FWakeMutex); }
  FWakeCv.notify_all();
}

void TBaseThread::WaitFor() {
  // A thread that joins itself would deadlock, so a call from the worker does nothing.
  if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
}

namespace {
// pending -> running -> done on the GUI thread, or pending -> abandoned by a
// worker that was asked to stop before the GUI thread got to the job.
enum : int { jobPending, jobRunning, jobDone, jobAbandoned };
struct TSyncJob {
  std::atomic<int> state{jobPending};
  std::exception_ptr error;
};
}  // namespace

// Runs fn on the GUI thread and blocks until it is done. False means fn did not run: there is no
// invoker, or the worker was asked to stop while the job was still pending. An exception thrown by
// fn is rethrown here in the worker.
bool TBaseThread::Synchronize(const std::function<void()>& fn) {
  TGuiInvoker* invoker = GuiInvoker();
  if (invoker == nullptr) return false;
  auto job = std::make_shared<TSyncJob>();
  // The job is shared because the queued closure can outlive this call. fn and this are plain
  // pointers, valid only while the worker waits; an abandoned job returns before touching either.
  invoker->Queue([job, fnp = &fn, self = this] {
    int expected = jobPending;
    if (!job->state.compare_exchange_strong(expected, jobRunning)) return;  // worker gave up
    try {
      (*fnp)();
    } catch (...) {
      job->error = std::current_exception();
    }
    // The worker is waiting for this job, so `self` is still alive.
    std::lock_guard l(self->FWakeMutex);
    // State and notification both happen under the mutex, so the worker cannot leave its wait, and
    // perhaps be destroyed, before the notification is made.
    job->state.store(jobDone);
    self->FWakeCv.notify_all();
  });
  std::unique_lock l(FWakeMutex);
  for (;;) {
    if (job->state.load() == jobDone) break;
    if (isTerminated()) {
      int expected = jobPending;
      // Only a pending job can be abandoned. If fn is already running the exchange fails and the
      // worker keeps waiting, because fn may use the worker's local data.
      if (job->state.compare_exchange_strong(expected, jobAbandoned)) return false;
    }
    FWakeCv.wait_for(l, std::chrono::milliseconds(20));
  }
  if (job->error) {
    // The worker takes the GUI thread's exception over: from here on only
    // this thread holds it and frees it, not whichever thread happens to
    // drop the job last.
    std::exception_ptr error = std::move(job->error);
    job->error = nullptr;
    l.unlock();
    std::rethrow_exception(std::move(error));
  }
  return true;
}

// ===========================================================================
// TBaseController

TBaseController::TBaseController(bool VirtualCont)
    : FIsVirtual(VirtualCont), FAlive(std::make_shared<TBaseController*>(this)) {}

TBaseController::~TBaseController() {
  StopWorkers();
  // Completions still queued by queueSelfCompletion hold only a weak reference to this, so they
  // find it expired and do nothing.
  FAlive.reset();
}

// Kept out of the constructor because virtual calls there would not reach the getREF overrides of
// a derived family. The three models come from the same reference and so share one class.
void TBaseController::AfterConstruction() {
  FGUI = getREF_GUI().create();
  FTask = getREF_Task().create(this);
  const TZuvRef zuv = getREF_ZUV();
  FZuv = zuv.create();
  FZuvWork = zuv.create();
  FZuvSetup = zuv.create();
  FCMD = getREF_CMD().create();
  FTransfer = getREF_Transfer().create();
  FRecordInfoList = getREF_RecordInfoList().create();
  FFileReader = getREF_FileReader().create(this);
  FFileWriter = getREF_FileWriter().create(this);
}

bool TBaseController::isRecordRunning(const TBaseZUV&) const { return false; }
std::string TBaseController::getDisplayName() const { return "missing_display_name"; }
std::string TBaseController::getDeviceName() const { return "missing_device_name"; }

TGUIRef TBaseController::getREF_GUI() const { return TGUIRef::of<TBaseGUI>(); }
TTaskRef TBaseController::getREF_Task() const { return TTaskRef::of<TBaseTask>(); }
TCommandRef TBaseController::getREF_CMD() const { return TCommandRef::of<TBaseCommand>(); }
TTransferRef TBaseController::getREF_Transfer() const { return TTransferRef::of<TBaseTransfer>(); }
TZuvRef TBaseController::getREF_ZUV() const { return TZuvRef::of<TBaseZUV>(); }
TRecordInfoListRef TBaseController::getREF_RecordInfoList() const {
  return TRecordInfoListRef::of<TBaseRecordInfoList>();
}
TFileReaderRef TBaseController::getREF_FileReader() const { return TFileReaderRef::of<TBaseFileReader>(); }
TFileWriterRef TBaseController::getREF_FileWriter() const { return TFileWriterRef::of<TBaseFileWriter>(); }

std::string TBaseController::ThreadText() {
  std::lock_guard l(FThreadTextMutex);
  if (FThreadTextTaken) return {};
  FThreadTextTaken = true;
  return std::move(FThreadText);
}

// A one-place mailbox: a new text is dropped until the last one has been taken. After setting A
// and then B, ThreadText returns A, and its next call returns an empty string.
void TBaseController::setThreadText(const std::string& text) {
  std::lock_guard l(FThreadTextMutex);
  if (!FThreadTextTaken) return;
  FThreadText = text;
  FThreadTextTaken = false;
}

void TBaseController::openTransfer() {
  if (FTransfer) FTransfer->setThread(FThread);
  connectTransfer(FThread);
}

void TBaseController::closeTransfer() {}
void TBaseController::connectTransfer(TBaseThread*) {}

void TBaseController::launchOrder(TOrder, bool& handled) {
  if (!handled) throw EZuv(tecORDER_UNKNOWN);
}

void TBaseController::orderFinished(TOrder) {}

// True means launched, false means queued. The order's fields are set before launchOrder because
// startWorker reads them. If launching throws, the controller is idle again and the exception goes
// on to the caller.
bool TBaseController::startOrder(TOrder order, WindowHandle aRespondWindow, TOrderConfigurationPtr Configuration) {
  if (FOrderActive) {
    enqueue({order, aRespondWindow, std::move(Configuration)});
    return false;
  }
  FOrder = order;
  FRespondWindow = aRespondWindow;
  FOrderConfiguration = std::move(Configuration);
  FOrderActive = true;
  FCancelPending = false;
  ++FOrderSeq;
  bool handled = false;
  try {
    launchOrder(order, handled);
  } catch (...) {
    FOrderActive = false;
    FOrderConfiguration.reset();
    throw;
  }
  return true;
}

void TBaseController::enqueue(const TOrderRequest& r) {
  if (r.Order != orderStartMultiple && r.Order != orderStopMultiple) {
    // An ordinary request is dropped when an equal one waits anywhere in the queue.
    if (FOrderSet.count(r) != 0) return;
    FOrderQueue.push_back(r);
    FOrderSet.insert(r);
    return;
  }
  // Multi-logger start/stop: only the nearest start, stop or apply-and-stop
  // from the tail decides whether this one repeats it.
  const int first = FCancelledOrderCount;
  // With start, stop queued, another start meets the stop first and is appended, since it changes
  // the outcome; another equal stop is dropped. Cancelled entries at the front are not searched.
  for (int i = static_cast<int>(FOrderQueue.size()) - 1; i >= first; --i) {
    const TOrderRequest& q = FOrderQueue[static_cast<std::size_t>(i)];
    if (q.Order != orderStartMultiple && q.Order != orderStopMultiple && q.Order != orderApplyConfigStopDevice)
      continue;
    if (q == r) return;
    break;
  }
  FOrderQueue.push_back(r);
}

void TBaseController::cancelQueuedOrders() {
  // The entries stay queued so that startNextOrder can answer each one. With three waiting, the
  // count becomes 3; a request added later is fourth and still starts. Clearing the set lets the
  // same orders be requested again.
  FCancelledOrderCount = static_cast<int>(FOrderQueue.size());
  FOrderSet.clear();
}

void TBaseController::startNextOrder() {
  if (FOrderActive) return;
  while (!FOrderQueue.empty()) {
    TOrderRequest r = FOrderQueue.front();
    FOrderQueue.pop_front();
    if (FCancelledOrderCount > 0) {
      --FCancelledOrderCount;
    } else {
      // Skipped for cancelled entries: their keys are already gone, and an equal key present now
      // belongs to a newer request.
      if (r.Order != orderStartMultiple && r.Order != orderStopMultiple) FOrderSet.erase(r);
      // The virtual startOrder applies the family's acceptance rules again.
      if (startOrder(r.Order, r.Handle, r.Configuration)) return;
    }
    // Answer the refused request so its window is not left waiting.
    if (ApplicationClosing.load() || !IsWindow(r.Handle)) continue;
    // The refused request becomes the active order, because CompleteOrder accepts the posted
    // finish message only for the active one. The queue continues once that message is handled.
    FOrder = r.Order;
    FRespondWindow = r.Handle;
    FOrderActive = true;
    FCancelPending = false;
    ++FOrderSeq;
    if (PostToWindow(r.Handle, WM_ZUV_FINISHED, static_cast<WParam>(FControllerID),
                     PackMessageParam(r.Order, msgCLOSE, tecCANCEL)) == PostResult::posted)
      return;
    // No way to reach the window: finish the request here and go on.
    finishOrder();
  }
}

bool TBaseController::CompleteOrder(TOrder Order, TZuvMessage Response, std::uint16_t Param,
                                    const TOrderCompletion& OnCompletion) {
  // A repeated or late finish message for another order is ignored here.
  if (!FOrderActive || Order != FOrder) return false;
  ++FCompletionDepth;
  try {
    // The order is finished before the callback, so the callback can start a follow-up order
    // directly. That order goes ahead of the queue, which moves on only when the outermost
    // completion ends.
    finishOrder();
    if (OnCompletion) OnCompletion(this, Order, Response, Param);
  } catch (...) {
    if (--FCompletionDepth == 0) {
      try {
        startNextOrder();
      } catch (...) {
      }
    }
    throw;
  }
  if (--FCompletionDepth == 0) startNextOrder();
  return true;
}

bool TBaseController::finishOrder() {
  if (!FOrderActive) return false;
  FOrderActive = false;
  FOrderConfiguration.reset();
  FCancelPending = false;
  joinWorker();
  // Detached only after the join, when the worker can no longer be using the transfer.
  if (FTransfer) FTransfer->setThread(nullptr);
  orderFinished(FOrder);
  return true;
}

void TBaseController::joinWorker() {
  FThread = nullptr;
  FOrderFailureReason.clear();
  if (!FWorker) return;
  // The finish message is the worker's last act, so this wait is short; a
  // worker that is somehow still busy is asked to stop first.
  if (!FWorker->Finished()) FWorker->Terminate();
  FWorker->WaitFor();
  FOrderFailureReason = FWorker->FailureReason();
  FWorker.reset();
  std::vector<std::function<void()>> changes;
  // The changes run only once the worker is gone, so they cannot race its use of the models.
  // Swapping them out first keeps the loop intact if a change adds another.
  changes.swap(FDeferredModelChanges);
  for (auto& change : changes) change();
}

bool TBaseController::HasPendingWork() const {
  return FOrderActive || FCompletionDepth > 0 || !FOrderQueue.empty();
}

// Only asks the worker to stop. The order stays active until its completion arrives, and repeated
// calls have no effect.
void TBaseController::cancelOrder() {
  if (!FOrderActive || FCancelPending) return;
  FCancelPending = true;
  if (FThread != nullptr) FThread->Terminate();
}

void TBaseController::startWorker(std::unique_ptr<TBaseThread> worker, WindowHandle progressWindow) {
  TBaseThread* t = worker.get();
  // Stamped before the thread starts, so its messages can be matched to this order.
  t->OrderSeq = FOrderSeq;
  FDeferredModelChanges.clear();
  FWorker = std::move(worker);
  FThread = t;
  try {
    t->startThread(FControllerID, FOrder, FRespondWindow, progressWindow);
  } catch (...) {
    FThread = nullptr;
    FWorker.reset();
    throw;
  }
}

// Unlike joinWorker, this drops the worker without applying postponed model changes or finishing
// the order.
void TBaseController::StopWorkers() {
  if (FWorker) {
    FWorker->Terminate();
    FWorker->WaitFor();
    FWorker.reset();
  }
  FThread = nullptr;
}

void TBaseController::queueSelfCompletion(std::uint32_t orderSeq, TOrder order, TZuvMessage kind,
                                          std::uint16_t value) {
  TGuiInvoker* invoker = GuiInvoker();
  if (invoker == nullptr) return;
  std::weak_ptr<TBaseController*> alive = FAlive;
  invoker->Queue([alive, orderSeq, order, kind, value] {
    auto a = alive.lock();
    if (!a) return;
    TBaseController* c = *a;
    // The sequence number tells apart two runs of the same order: a completion queued for run 7
    // does nothing once run 8 is active.
    if (c->FOrderActive && c->FOrderSeq == orderSeq) c->CompleteOrder(order, kind, value, nullptr);
  });
}

}  // namespace zuv
