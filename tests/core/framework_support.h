// Headless stand-ins for the GUI thread: an invoker the test thread pumps,
// windows that are plain message queues, and a loop that hands finish
// messages back to their controller as a frame would.
#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "core/ubClasses.h"
#include "core/ubComport.h"
#include "core/ubZuvPort.h"
#include "core/ubMessages.h"
#include "platform/MessageTarget.h"

namespace zuv::test {

class TestInvoker : public TGuiInvoker {
 public:
  TestInvoker() { SetGuiInvoker(this); }
  ~TestInvoker() override { SetGuiInvoker(nullptr); }
  void Queue(std::function<void()> fn) override {
    {
      std::lock_guard l(m_);
      q_.push_back(std::move(fn));
    }
    cv_.notify_all();
  }
  // Runs one queued job; waits up to timeoutMs for one.
  bool runOne(int timeoutMs) {
    std::function<void()> fn;
    {
      std::unique_lock l(m_);
      if (!cv_.wait_for(l, std::chrono::milliseconds(timeoutMs), [&] { return !q_.empty(); })) return false;
      fn = std::move(q_.front());
      q_.pop_front();
    }
    fn();
    return true;
  }
  std::size_t pending() {
    std::lock_guard l(m_);
    return q_.size();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> q_;
};

struct Received {
  WindowHandle window;
  std::uint32_t msg;
  WParam wparam;
  TOrder order;
  TZuvMessage kind;
  std::uint16_t value;
};

// The test thread plays the GUI thread: it runs invoker jobs and takes the
// windows' messages; a finish message completes the order in the
// controller that wParam names (looked up, never kept as a pointer).
class GuiLoop {
 public:
  using Finder = std::function<TBaseController*(int id)>;

  explicit GuiLoop(Finder finder) : find_(std::move(finder)) {}

  MessageQueue& newWindow() {
    windows_.push_back(std::make_unique<MessageQueue>());
    return *windows_.back();
  }
  void closeWindow(MessageQueue& w) {
    for (auto it = windows_.begin(); it != windows_.end(); ++it)
      if (it->get() == &w) {
        windows_.erase(it);
        return;
      }
  }

  // Pumps until `done` holds or about five seconds passed; false on time-out.
  bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      pumpOnce(1);
    }
    return true;
  }
  void pumpOnce(int waitMs) {
    bool any = invoker.runOne(0);
    for (std::size_t i = 0; i < windows_.size(); ++i) {
      MessageQueue* w = windows_[i].get();
      while (auto m = w->tryTake()) {
        any = true;
        dispatch(w->handle(), *m);
      }
    }
    if (!any) invoker.runOne(waitMs);
  }
  // Messages of one kind that arrived at a window, in order.
  std::vector<Received> at(WindowHandle w, std::uint32_t msg) const {
    std::vector<Received> r;
    for (const auto& x : log)
      if (x.window == w && x.msg == msg) r.push_back(x);
    return r;
  }

  TestInvoker invoker;
  std::vector<Received> log;
  std::function<void(TBaseController*, TOrder, TZuvMessage, std::uint16_t)> onCompletion;
  // What a frame does with a finish message before it completes the order.
  std::function<void(TBaseController*, TOrder, TZuvMessage, std::uint16_t)> beforeCompletion;

 private:
  void dispatch(WindowHandle w, const MessageQueue::Message& m) {
    const TMessageParam p = UnpackMessageParam(m.lparam);
    log.push_back({w, m.msg, m.wparam, p.order, p.kind, p.value});
    if (m.msg != WM_ZUV_FINISHED) return;
    if (TBaseController* c = find_(static_cast<int>(m.wparam))) {
      if (beforeCompletion) beforeCompletion(c, p.order, p.kind, p.value);
      c->CompleteOrder(p.order, p.kind, p.value, onCompletion);
    }
  }

  Finder find_;
  std::vector<std::unique_ptr<MessageQueue>> windows_;
};

// The port record identification leaves for a serial logger on `path`
// (a simulator's, whose identity `id` gives class, PC version and serial
// number), opened at 9600 Bd.
template <class Identity>
TZuvPort IdentifiedSerialPort(const std::string& path, const Identity& id) {
  TZuvPort port;
  port.comport = path;
  port.id_class = id.classId;
  port.id_ver_pc = id.versionPC;
  port.id_sn = id.serial;
  port.comport_handle = OpenComport(path, 9600, 3, nullptr);
  return port;
}

}  // namespace zuv::test
