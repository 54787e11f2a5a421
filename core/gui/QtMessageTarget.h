// The program's MessageTarget on the GUI thread. post() may come from any
// thread: it queues the message and wakes the GUI thread with one posted
// event per batch, so a worker's stream of progress messages costs the GUI
// thread little. Each message is handed to the handler in the order posted;
// a handler may run a modal loop, in which later messages keep arriving.
//
// A target that goes away while finish messages still wait in it hands
// them to the controller's own completion, so no order stays busy because
// its window was closed.
#pragma once
#include <QObject>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "platform/MessageTarget.h"

namespace zuv {

class TQtMessageTarget : public QObject, public MessageTarget {
 public:
  using Handler = std::function<void(std::uint32_t msg, WParam wparam, LParam lparam)>;

  explicit TQtMessageTarget(Handler handler, QObject* parent = nullptr);
  ~TQtMessageTarget() override;

  PostResult post(std::uint32_t msg, WParam wparam, LParam lparam) override;
  // Messages waiting (for tests and the benchmark).
  std::size_t pending() const;

 protected:
  void customEvent(QEvent* event) override;

 private:
  struct Message {
    std::uint32_t msg;
    WParam wparam;
    LParam lparam;
  };
  Handler FHandler;
  mutable std::mutex FMutex;
  std::deque<Message> FQueue;
  bool FWakePending = false;
};

// Completes an order whose finish message can no longer reach its window:
// on the GUI thread, when its controller still runs that order.
void HandFinishToController(WParam controllerId, LParam lparam);

}  // namespace zuv
