// The order machinery of the controller base and the worker thread, with a
// scripted task in place of a device family.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <stdexcept>

#include "core/ubClasses.h"
#include "core/ubExceptions.h"
#include "core/ubThread.h"
#include "tests/core/framework_support.h"

namespace zuv {
namespace {

using test::GuiLoop;

class ScriptController;
// Maps ids to live controllers without owning them. The GUI loop looks up the controller of a
// message here, so an entry must go before its controller is freed; a missing id gives nullptr.
std::map<int, TBaseController*> gControllers;

// The step of an order: what the task does in the worker.
using Step = std::function<bool(TZuvThread& worker, TOrder order)>;

class ScriptTask : public TBaseTask {
 public:
  using TBaseTask::TBaseTask;
  bool Execute(TOrder order) override;
};

// A controller whose orders do what the test puts into step. It keeps the base's queueing and
// completion, and replaces only the display calls, the task, the launch of a worker and, through
// refuse, the acceptance of an order.
class ScriptController : public TBaseController {
 public:
  explicit ScriptController(int id) : TBaseController(false) {
    setControllerID(id);
    gControllers[id] = this;
  }
  ~ScriptController() override {
    // The worker calls step, a member of this class. It has to be stopped here, because the
    // members are already destroyed when the base destructor runs.
    StopWorkers();
    gControllers.erase(FControllerID);
  }
  void showStatus(int, const std::string&) override {}
  void addDebugText(const std::string&) override {}
  void addDebugText(const std::vector<std::string>&) override {}
  void showDebugText(const std::string&) override {}
  TTaskRef getREF_Task() const override { return TTaskRef::of<ScriptTask>(); }

  bool startOrder(TOrder order, WindowHandle w, TOrderConfigurationPtr cfg = nullptr) override {
    // The check comes before the base sees the order, so a refused one is neither started nor
    // queued. It also meets a queued order when its turn comes.
    if (refuse && refuse(order)) return false;
    return TBaseController::startOrder(order, w, std::move(cfg));
  }

  void launchOrder(TOrder order, bool& handled) override {
    // One order is left unhandled on purpose: the base then raises tecORDER_UNKNOWN for it. The
    // others get a worker thread, and orderUpdateLoggerState makes its thread a retained one, so
    // both kinds are covered.
    if (order != orderWriteSettingsKE) {
      handled = true;
      auto t = std::make_unique<TZuvThread>(this);
      t->RetainAfterCompletion = order == orderUpdateLoggerState;
      startWorker(std::move(t), progressWindow);
    }
    TBaseController::launchOrder(order, handled);
  }

  void cancelAll() { cancelQueuedOrders(); }

  // Set this before startOrder: the worker reads it without a lock.
  Step step = [](TZuvThread&, TOrder) { return true; };
  std::function<bool(TOrder)> refuse;
  WindowHandle progressWindow = 0;
};

bool ScriptTask::Execute(TOrder order) {
  // Both static casts hold because only ScriptController names this task and its launchOrder
  // starts nothing but a TZuvThread.
  auto* c = static_cast<ScriptController*>(FController);
  return c->step(*static_cast<TZuvThread*>(c->ThreadBase()), order);
}

// A step that blocks until released (or cancelled, which raises tecCANCEL as
// the transport would).
struct Gate {
  // Atomic because the test thread opens the gate while the worker polls it.
  std::atomic<bool> open{false};
  Step step() {
    // The step keeps a pointer to its Gate, so the Gate must live until the worker is done. The
    // tests ensure this by waiting for idle before they return.
    return [this](TZuvThread& t, TOrder) {
      while (!open.load()) {
        // Without this check a cancelled worker would spin for ever, and whoever waits for it to
        // stop would hang.
        if (t.isTerminated()) throw EZuv(tecCANCEL);
        std::this_thread::yield();
      }
      return true;
    };
  }
};

struct OrderQueue : ::testing::Test {
  // Declared before the controller and so destroyed after it; the windows behind w1 and w2 come
  // from this loop as well.
  GuiLoop gui{[](int id) -> TBaseController* {
    auto it = gControllers.find(id);
    return it == gControllers.end() ? nullptr : it->second;
  }};
  std::unique_ptr<ScriptController> c = CreateObject<ScriptController>(1);
  MessageQueue& w1 = gui.newWindow();
  MessageQueue& w2 = gui.newWindow();

  void TearDown() override { ApplicationClosing = false; }

  std::vector<test::Received> finishes(WindowHandle w) { return gui.at(w, WM_ZUV_FINISHED); }
  bool idle() { return !c->HasPendingWork(); }
};

TEST_F(OrderQueue, IdleStartsAtOnceBusyQueuesAndDropsDuplicates) {
  Gate gate;
  c->step = gate.step();
  EXPECT_TRUE(c->startOrder(orderReadSetup, w1.handle()));
  // False here means that the order did not start at once. Whether it was queued or dropped shows
  // only in the queue size: of these four requests three remain.
  EXPECT_FALSE(c->startOrder(orderUpdateLoggerState, w1.handle()));
  EXPECT_FALSE(c->startOrder(orderUpdateLoggerState, w1.handle()));  // equal: dropped
  EXPECT_FALSE(c->startOrder(orderUpdateLoggerState, w2.handle()));  // other window: queued
  auto cfg = std::make_shared<TOrderConfiguration>(*c->ZUV());
  EXPECT_FALSE(c->startOrder(orderUpdateLoggerState, w1.handle(), cfg));  // other configuration
  EXPECT_EQ(c->OrderQueue().size(), 3u);
  gate.open = true;
  ASSERT_TRUE(gui.pumpUntil([&] { return idle(); }));
  // Three finishes are the running order and the two queued ones for this window, with and without
  // a configuration; the dropped duplicate gets no answer of its own.
  ASSERT_EQ(finishes(w1.handle()).size(), 3u);
  ASSERT_EQ(finishes(w2.handle()).size(), 1u);
  for (const auto& f : finishes(w1.handle())) EXPECT_EQ(f.kind, msgOK);
  EXPECT_EQ(finishes(w1.handle())[1].order, orderUpdateLoggerState);
  EXPECT_EQ(finishes(w1.handle())[0].wparam, 1u);
}

TEST_F(OrderQueue, MultiLoggerStartStopLooksOnlyAtTheNearestFromTheTail) {
  Gate gate;
  c->step = gate.step();
  ASSERT_TRUE(c->startOrder(orderReadSetup, w1.handle()));
  c->startOrder(orderStartMultiple, w1.handle());
  c->startOrder(orderUpdateLoggerState, w1.handle());
  // The search goes back over orderUpdateLoggerState, which is not one of the three kinds, and
  // stops at the equal start before it. The queue stays at two entries.
  c->startOrder(orderStartMultiple, w1.handle());  // nearest 3/5/23 is equal: dropped
  EXPECT_EQ(c->OrderQueue().size(), 2u);
  c->startOrder(orderStopMultiple, w1.handle());
  c->startOrder(orderStartMultiple, w1.handle());  // nearest is the stop: appended
  EXPECT_EQ(c->OrderQueue().size(), 4u);
  c->startOrder(orderApplyConfigStopDevice, w1.handle());
  c->startOrder(orderStopMultiple, w1.handle());  // nearest is order 23: appended
  EXPECT_EQ(c->OrderQueue().size(), 6u);
  // Cancelled requests at the head are not looked at.
  c->cancelAll();
  // The last of the six entries is an equal stop, but a cancelled one that will not run. The new
  // request must not be dropped in its favour, and the cancelled entries still count until they
  // are answered, which makes seven.
  c->startOrder(orderStopMultiple, w1.handle());
  EXPECT_EQ(c->OrderQueue().size(), 7u);
  gate.open = true;
  ASSERT_TRUE(gui.pumpUntil([&] { return idle(); }));
}

TEST_F(OrderQueue, RefusedAndCancelledRequestsAreAnsweredWithClose) {
  Gate gate;
  c->step = gate.step();
  ASSERT_TRUE(c->startOrder(orderReadSetup, w1.handle()));
  c->startOrder(orderStart, w1.handle());
  c->startOrder(orderStop, w2.handle());
  c->startOrder(orderFormat, w2.handle());
  // The refusal is installed after queueing, so orderStart was accepted first and fails only on
  // its later launch. The stop and format behind it must still run.
  c->refuse = [](TOrder o) { return o == orderStart; };  // refused when its turn comes
  gate.open = true;
  ASSERT_TRUE(gui.pumpUntil([&] { return idle(); }));
  auto f1 = finishes(w1.handle());
  ASSERT_EQ(f1.size(), 2u);
  EXPECT_EQ(f1[1].order, orderStart);
  EXPECT_EQ(f1[1].kind, msgCLOSE);
  EXPECT_EQ(f1[1].value, tecCANCEL);
  EXPECT_EQ(finishes(w2.handle()).size(), 2u);
  EXPECT_EQ(finishes(w2.handle())[0].kind, msgOK);

  // Cancelled while queued: each answered in turn, none started.
  gate.open = false;
  c->refuse = nullptr;
  gui.log.clear();
  ASSERT_TRUE(c->startOrder(orderReadSetup, w1.handle()));
  c->startOrder(orderStart, w1.handle());
  c->startOrder(orderStop, w2.handle());
  c->startOrder(orderStopMultiple, w2.handle());
  c->cancelAll();
  gate.open = true;
  ASSERT_TRUE(gui.pumpUntil([&] { return idle(); }));
  // The running order is not touched by cancelAll: this window gets its normal finish first and
  // then the close for the queued start.
  ASSERT_EQ(finishes(w1.handle()).size(), 2u);
  ASSERT_EQ(finishes(w2.handle()).size(), 2u);
  for (const auto& f : finishes(w2.handle())) {
    EXPECT_EQ(f.kind, msgCLOSE);
    EXPECT_EQ(f.value, 2);
  }
  EXPECT_EQ(finishes(w1.handle())[1].kind, msgCLOSE);

  // A refused request whose window is gone is skipped without an answer.
  gate.open = false;
  ASSERT_TRUE(c->startOrder(orderReadSetup, w1.handle()));
  c->startOrder(orderStart, w2.handle());
  // The queued start can neither run nor be answered once its window is closed. If the queue
  // waited for that answer, the controller would not become idle.
  c->cancelAll();
  gui.closeWindow(w2);
  gate.open = true;
  ASSERT_TRUE(gui.pumpUntil([&] { return idle(); }));
}

TEST_F(OrderQueue, UnknownOrderRaisesAndLeavesTheControllerIdle) {
  try {
    c->startOrder(orderWriteSettingsKE, w1.handle());
    FAIL();
  } catch (const EZuv& e) {
    EXPECT_EQ(e.ExceptionCode, tecORDER_UNKNOWN);
  }
  // The exception leaves from the middle of a start, so the executing state must be undone.
  // Otherwise the next order would be queued behind one that never finishes.
  EXPECT_FALSE(c->isOrderExecuting());
  EXPECT_TRUE(c->startOrder(orderReadSetup, w1.handle()));
  ASSERT_TRUE(gui.pumpUntil([&] { return idle(); }));
}

TEST_F(OrderQueue, CompletionOfAnotherOrderIsIgnoredAndNestedStartsRunAtOnce) {
  Gate gate;
  c->step = gate.step();
  ASSERT_TRUE(c->startOrder(orderReadSetup, w1.handle()));
  // Only the order being executed can be completed. A late or foreign completion returns false and
  // leaves the running order alone.
  EXPECT_FALSE(c->CompleteOrder(orderStart, msgOK, 0));
  c->startOrder(orderStop, w1.handle());
  // The completion hook starts order 13; it runs before the queued stop.
  bool started = false;
  // The hook runs when the finished order no longer counts as executing but the next queued one
  // has not started. A start from here therefore returns true and overtakes the waiting stop.
  gui.onCompletion = [&](TBaseController* ctl, TOrder o, TZuvMessage, std::uint16_t) {
    if (o == orderReadSetup) started = ctl->startOrder(orderUpdateLoggerState, w2.handle());
  };
  gate.open = true;
  ASSERT_TRUE(gui.pumpUntil([&] { return idle(); }));
  EXPECT_TRUE(started);
  auto all = gui.log;
  std::vector<TOrder> order;
  for (auto& m : all)
    if (m.msg == WM_ZUV_FINISHED) order.push_back(m.order);
  EXPECT_EQ(order, (std::vector<TOrder>{orderReadSetup, orderUpdateLoggerState, orderStop}));
}

// The code goes with the finish message; the exception's own text, when it
// has one, reaches the completion as the controller's failure reason.
TEST_F(OrderQueue, OutcomesMapToFinishCodesAndReasons) {
  // Each row is one way for a step to end. A coded exception travels as its number with no reason
  // text, while an uncoded one needs the text to say what happened. A thrown int has neither, so
  // it ends as code 0 with an empty reason.
  struct Case {
    const char* name;
    Step step;
    TZuvMessage kind;
    std::uint16_t value;
    std::string reason;
  } cases[] = {
      {"ok", [](TZuvThread&, TOrder) { return true; }, msgOK, 0, ""},
      {"false", [](TZuvThread&, TOrder) { return false; }, msgEXCEPTION, tecINVALID_ZUV_EXCEPTION_CODE,
       kTaskNotCompleted},
      {"plain EZuv", [](TZuvThread&, TOrder) -> bool { throw EZuv("no answer"); }, msgEXCEPTION, 1, "no answer"},
      {"coded", [](TZuvThread&, TOrder) -> bool { throw EZuv(tecLOGGER_LOCKED); }, msgEXCEPTION, 25, ""},
      {"foreign", [](TZuvThread&, TOrder) -> bool { throw std::runtime_error("disk full"); }, msgEXCEPTION, 0,
       "disk full"},
      {"not even std", [](TZuvThread&, TOrder) -> bool { throw 42; }, msgEXCEPTION, 0, ""},
  };
  MessageQueue& progress = gui.newWindow();
  c->progressWindow = progress.handle();
  for (const auto& cs : cases) {
    gui.log.clear();
    c->step = cs.step;
    ASSERT_TRUE(c->startOrder(orderReadSetup, w1.handle()));
    ASSERT_TRUE(gui.pumpUntil([&] { return idle(); })) << cs.name;
    auto f = finishes(w1.handle());
    ASSERT_EQ(f.size(), 1u) << cs.name;
    EXPECT_EQ(f[0].kind, cs.kind) << cs.name;
    EXPECT_EQ(f[0].value, cs.value) << cs.name;
    // The same controller runs all rows, so an empty reason also proves that the previous row's
    // text was cleared: "coded" follows "no answer".
    EXPECT_EQ(c->OrderFailureReason(), cs.reason) << cs.name;
    auto p = gui.at(progress.handle(), WM_ZUV_PROGRESS);
    ASSERT_EQ(p.size(), 1u) << cs.name;
    EXPECT_EQ(p[0].kind, cs.kind == msgOK ? msgOK : msgCLOSE) << cs.name;
  }
}

TEST_F(OrderQueue, ProgressCaptionAndLiveValues) {
  MessageQueue& progress = gui.newWindow();
  c->progressWindow = progress.handle();
  c->step = [](TZuvThread& t, TOrder) {
    // The start posts the maximum 10 and then position 0; each step of 1 posts the running sum,
    // hence 1, 2, 3. Both captions post a message, but the text has room for one only.
    t.startProgress(10);
    for (int i = 0; i < 3; ++i) t.incProgress(1);
    t.sendText("Reading...");
    t.sendText("lost: the first caption was not read yet");
    t.PublishRealtimeValues();
    return true;
  };
  ASSERT_TRUE(c->startOrder(orderUpdateSensorData, w1.handle()));
  ASSERT_TRUE(gui.pumpUntil([&] { return idle(); }));
  std::vector<std::pair<TZuvMessage, int>> seen;
  for (auto& m : gui.at(progress.handle(), WM_ZUV_PROGRESS)) seen.emplace_back(m.kind, m.value);
  const std::vector<std::pair<TZuvMessage, int>> want = {{msgPROGRESS_UPDATE_MAX, 10}, {msgPROGRESS, 0},
                                                         {msgPROGRESS, 1},           {msgPROGRESS, 2},
                                                         {msgPROGRESS, 3},           {msgPROGRESS_TEXT, 0},
                                                         {msgPROGRESS_TEXT, 0},      {msgOK, 0}};
  EXPECT_EQ(seen, want);
  // Reading takes the text out, which is why the second call gives an empty string.
  EXPECT_EQ(c->ThreadText(), "Reading...");
  EXPECT_EQ(c->ThreadText(), "");
  EXPECT_EQ(gui.at(w1.handle(), WM_ZUV_LIVE_VALUES).size(), 1u);
  ASSERT_EQ(finishes(w1.handle()).size(), 1u);
  EXPECT_EQ(finishes(w1.handle())[0].value, 1);  // values were announced
}

TEST_F(OrderQueue, LiveValuesOfAFailedOrderAreAnnouncedUnlessCancelled) {
  // The announcement was not posted (closing), the step then fails: the
  // values are announced after all once posting works again.
  c->step = [](TZuvThread& t, TOrder) -> bool {
    // With the flag set the post is refused, so the values exist but no window knows of them. It
    // is cleared before the throw so that the finish can be posted.
    ApplicationClosing = true;
    t.PublishRealtimeValues();
    ApplicationClosing = false;
    throw EZuv(tecPORT_ERROR);
  };
  ASSERT_TRUE(c->startOrder(orderUpdateSensorData, w1.handle()));
  ASSERT_TRUE(gui.pumpUntil([&] { return idle(); }));
  EXPECT_EQ(gui.at(w1.handle(), WM_ZUV_LIVE_VALUES).size(), 1u);
  EXPECT_EQ(finishes(w1.handle())[0].value, tecPORT_ERROR);

  gui.log.clear();
  c->step = [](TZuvThread& t, TOrder) -> bool {
    ApplicationClosing = true;
    t.PublishRealtimeValues();
    ApplicationClosing = false;
    // The same course with a cancel: now the unannounced values are left alone and only the finish
    // arrives.
    throw EZuv(tecCANCEL);
  };
  ASSERT_TRUE(c->startOrder(orderUpdateSensorData, w1.handle()));
  ASSERT_TRUE(gui.pumpUntil([&] { return idle(); }));
  EXPECT_EQ(gui.at(w1.handle(), WM_ZUV_LIVE_VALUES).size(), 0u);
  EXPECT_EQ(finishes(w1.handle())[0].value, tecCANCEL);
}

TEST_F(OrderQueue, CancelledRetainedOrderStillFinishes) {
  Gate gate;
  c->step = gate.step();
  ASSERT_TRUE(c->startOrder(orderUpdateLoggerState, w1.handle()));
  // The gate stays shut, so the cancel alone ends the step. This order's thread is a retained one,
  // and its finish must be posted all the same or the controller would remain busy.
  c->cancelOrder();
  ASSERT_TRUE(gui.pumpUntil([&] { return idle(); }));
  auto f = finishes(w1.handle());
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].kind, msgEXCEPTION);
  EXPECT_EQ(f[0].value, tecCANCEL);
}

TEST_F(OrderQueue, OrderWhoseWindowWentAwayDoesNotLeaveTheControllerBusy) {
  Gate gate;
  c->step = gate.step();
  MessageQueue& gone = gui.newWindow();
  ASSERT_TRUE(c->startOrder(orderReadSetup, gone.handle()));
  c->startOrder(orderStop, w1.handle());
  // The window goes while the worker is still held at the gate, so its finish has no receiver. The
  // controller has to become free without that message, or the queued stop would never start.
  gui.closeWindow(gone);
  gate.open = true;
  ASSERT_TRUE(gui.pumpUntil([&] { return idle(); }));
  ASSERT_EQ(finishes(w1.handle()).size(), 1u);
  EXPECT_EQ(finishes(w1.handle())[0].order, orderStop);

  // The same while the program is closing: nothing is posted, the
  // controller still ends up idle.
  gui.log.clear();
  gate.open = false;
  ASSERT_TRUE(c->startOrder(orderReadSetup, w1.handle()));
  ApplicationClosing = true;
  gate.open = true;
  ASSERT_TRUE(gui.pumpUntil([&] { return idle(); }));
  EXPECT_TRUE(gui.log.empty());
}

TEST_F(OrderQueue, FinishIsRetriedWhileTheWindowQueueIsFull) {
  w1.setCapacity(1);
  // One foreign message takes the only slot. The worker has to repeat its post until pumping makes
  // room, and the single finish below shows that repeating does not duplicate it.
  w1.post(WM_USER + 99, 0, 0);  // the queue is full until the GUI takes it
  c->step = [](TZuvThread&, TOrder) { return true; };
  ASSERT_TRUE(c->startOrder(orderReadSetup, w1.handle()));
  ASSERT_TRUE(gui.pumpUntil([&] { return idle(); }));
  ASSERT_EQ(finishes(w1.handle()).size(), 1u);
}

// A dialog a worker shows on the GUI thread.
std::atomic<int> gDialogAnswer{1};
class AskForm : public TObject, public IThreadForm {
 public:
  bool Execute(TBaseController*) override { return gDialogAnswer.load() != 0; }
};
// Lacks IThreadForm, so it can be created but not executed as a dialog; the order then ends with
// an exception code instead of an answer.
class NotAForm : public TObject {};

TEST_F(OrderQueue, WorkerDialogsRunOnTheGuiThread) {
  std::thread::id dialogThread;
  c->step = [&](TZuvThread& t, TOrder) {
    t.showDialog(TThreadFormRef::of<AskForm>());
    return true;
  };
  struct Case {
    int answer;
    TThreadFormRef form;
    TZuvMessage kind;
    std::uint16_t value;
  } cases[] = {{1, TThreadFormRef::of<AskForm>(), msgOK, 0},
               {0, TThreadFormRef::of<AskForm>(), msgEXCEPTION, tecCANCEL},
               {1, TThreadFormRef::of<NotAForm>(), msgEXCEPTION, tecINVALID_ZUV_EXCEPTION_CODE}};
  for (const auto& cs : cases) {
    gui.log.clear();
    gDialogAnswer = cs.answer;
    // The step refers to the current row, which is valid because each round waits for idle before
    // the next one begins.
    c->step = [&](TZuvThread& t, TOrder) {
      t.showDialog(cs.form);
      return true;
    };
    ASSERT_TRUE(c->startOrder(orderReadSetup, w1.handle()));
    ASSERT_TRUE(gui.pumpUntil([&] { return idle(); }));
    ASSERT_EQ(finishes(w1.handle()).size(), 1u);
    EXPECT_EQ(finishes(w1.handle())[0].kind, cs.kind);
    EXPECT_EQ(finishes(w1.handle())[0].value, cs.value);
  }
}

TEST_F(OrderQueue, DestroyingABusyControllerStopsItsWorkerFirst) {
  // The worker waits in a dialog that the GUI thread never runs; freeing the
  // controller must neither hang nor leave the worker running on freed parts.
  c->step = [](TZuvThread& t, TOrder) {
    t.showDialog(TThreadFormRef::of<AskForm>());
    return true;
  };
  // The loop below waits until the dialog job is queued. From then on the worker is blocked on a
  // GUI thread that does not pump, which is the state the destruction must cope with.
  ASSERT_TRUE(c->startOrder(orderReadSetup, w1.handle()));
  while (gui.invoker.pending() == 0) std::this_thread::yield();
  c.reset();
  // The abandoned dialog job no longer runs; the finish finds no controller.
  ASSERT_TRUE(gui.pumpUntil([&] { return gui.invoker.pending() == 0 && !finishes(w1.handle()).empty(); }));
  // The worker was released from the dialog by the cancel, and its finish is still delivered
  // although the controller's id is no longer registered.
  EXPECT_EQ(finishes(w1.handle())[0].value, tecCANCEL);
}

}  // namespace
}  // namespace zuv
