// What one order costs the framework: start, worker thread, task, finish
// message, completion and the next queued order, against the bare minimum
// of the same shape (a thread that posts one message, taken and joined) in
// the same run. Prints the per-order times and their ratio last.
#include <chrono>
#include <cstdio>
#include <thread>

#include "core/ubClasses.h"
#include "core/ubThread.h"
#include "tests/core/framework_support.h"

using namespace zuv;

namespace {

class NopTask : public TBaseTask {
 public:
  using TBaseTask::TBaseTask;
  bool Execute(TOrder) override { return true; }
};

class BenchController : public TBaseController {
 public:
  BenchController() : TBaseController(false) { setControllerID(1); }
  ~BenchController() override { StopWorkers(); }
  void showStatus(int, const std::string&) override {}
  void addDebugText(const std::string&) override {}
  void addDebugText(const std::vector<std::string>&) override {}
  void showDebugText(const std::string&) override {}
  TTaskRef getREF_Task() const override { return TTaskRef::of<NopTask>(); }
  void launchOrder(TOrder order, bool& handled) override {
    handled = true;
    startWorker(std::make_unique<TZuvThread>(this), 0);
    TBaseController::launchOrder(order, handled);
  }
};

double baselineUs(int n) {
  MessageQueue q;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) {
    std::thread t([&] { PostToWindow(q.handle(), WM_ZUV_FINISHED, 1, 0); });
    while (!q.take(1000)) {
    }
    t.join();
  }
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / n;
}

// The test thread plays the GUI thread: it waits for the finish message and
// hands it back as a frame does.
bool completeOne(BenchController& c, MessageQueue& w) {
  for (;;) {
    auto m = w.take(5000);
    if (!m) return false;
    if (m->msg != WM_ZUV_FINISHED) continue;
    const TMessageParam p = UnpackMessageParam(m->lparam);
    c.CompleteOrder(p.order, p.kind, p.value);
    return true;
  }
}

double framework(int n, bool queued) {
  test::TestInvoker invoker;
  auto c = CreateObject<BenchController>();
  MessageQueue w;
  const auto t0 = std::chrono::steady_clock::now();
  if (queued) {
    // One order running and the next one waiting in the queue (start and
    // stop alternate, so the duplicate test keeps both).
    c->startOrder(orderReadSetup, w.handle());
    for (int i = 1; i < n; ++i) {
      c->startOrder(i % 2 ? orderStop : orderStart, w.handle());
      if (!completeOne(*c, w)) return -1;
    }
    if (!completeOne(*c, w)) return -1;
  } else {
    for (int i = 0; i < n; ++i) {
      c->startOrder(orderReadSetup, w.handle());
      if (!completeOne(*c, w)) return -1;
    }
  }
  if (c->HasPendingWork()) return -1;
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / n;
}

}  // namespace

int main() {
  const int n = 3000;
  baselineUs(200);  // warm-up
  const double base = baselineUs(n);
  const double one = framework(n, false);
  const double queued = framework(n, true);
  std::printf("baseline (thread + one posted message): %.1f us per order\n", base);
  std::printf("framework, one order at a time:          %.1f us per order\n", one);
  std::printf("framework, orders waiting in the queue:  %.1f us per order\n", queued);
  std::printf("ratio framework/baseline: %.2f\n", one / base);
  return one < 0 || queued < 0 ? 1 : 0;
}
