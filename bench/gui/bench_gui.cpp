// Progress messages from a worker thread: 100,000 handled by a frame on the
// GUI thread, against the same through the toolkit-free message queue, in
// the same run. Also the longest the GUI thread went without returning to
// its event loop while the messages came in (a 1 ms timer measures it).
// Prints the ratio last.
#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "core/ubMessages.h"
#include "platform/MessageTarget.h"
#include "shell/gui/ubFrames.h"
#include "shell/ubProgressState.h"

using namespace zuv;

namespace {

constexpr int kMessages = 100000;

void Flood(WindowHandle w) {
  for (int i = 0; i < kMessages; ++i)
    PostToWindow(w, WM_ZUV_PROGRESS, 1, PackMessageParam(orderRecordsReadout, msgPROGRESS, i & 0xFFFF));
}

// The same work per message on both sides: the progress dialog's reducer.
void Handle(shell::TProgressState& s, LParam l) {
  const TMessageParam p = UnpackMessageParam(l);
  shell::ReduceProgress(s, p.kind, p.value, false, nullptr, "");
}

double QueueRun() {
  MessageQueue q;
  shell::TProgressState s;
  const auto t0 = std::chrono::steady_clock::now();
  std::thread worker([&] { Flood(q.handle()); });
  for (int n = 0; n < kMessages;)
    if (auto m = q.take(1000)) {
      Handle(s, m->lparam);
      ++n;
    }
  worker.join();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

class CountingFrame : public gui::TBaseFrame {
 public:
  CountingFrame() : gui::TBaseFrame(nullptr) {}
  void orderMessage(TOrder o, TZuvMessage k, std::uint16_t v) override {
    shell::ReduceProgress(state, k, v, false, nullptr, "");
    (void)o;
    if (++count == kMessages && loop) loop->quit();
  }
  shell::TProgressState state;
  int count = 0;
  QEventLoop* loop = nullptr;
};

double FrameRun(qint64& longestGapMs) {
  CountingFrame frame;
  QEventLoop loop;
  frame.loop = &loop;
  QElapsedTimer gap;
  longestGapMs = 0;
  QTimer tick;
  tick.setInterval(1);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    longestGapMs = std::max(longestGapMs, gap.restart());
  });
  const auto t0 = std::chrono::steady_clock::now();
  gap.start();
  tick.start();
  std::thread worker([&] { Flood(frame.Window()); });
  loop.exec();
  worker.join();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  double queueBest = 1e300, frameBest = 1e300;
  qint64 worstGap = 0;
  for (int round = 0; round < 5; ++round) {
    queueBest = std::min(queueBest, QueueRun());
    qint64 gap = 0;
    frameBest = std::min(frameBest, FrameRun(gap));
    worstGap = std::max(worstGap, gap);
  }
  std::printf("messages: %d from a worker thread, best of 5 rounds\n", kMessages);
  std::printf("toolkit-free message queue: %.1f ms\n", queueBest);
  std::printf("frame on the GUI thread:    %.1f ms\n", frameBest);
  std::printf("longest time away from the event loop: %lld ms (goal <= 16)\n", static_cast<long long>(worstGap));
  std::printf("ratio frame/queue: %.2f (goal <= 3)\n", frameBest / queueBest);
  return 0;
}
