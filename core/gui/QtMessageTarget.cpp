/*
 * Moves messages from the posting thread to a handler on the GUI thread. FMutex guards both the
 * queue and the wake flag, while the handler runs outside the lock and so may post again.
 */
#include "core/gui/QtMessageTarget.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>

#include "core/ubController.h"
#include "core/ubMessages.h"

namespace zuv {
namespace {
constexpr qint64 kSliceMs = 4;

QEvent::Type WakeEventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}
}  // namespace

TQtMessageTarget::TQtMessageTarget(Handler handler, QObject* parent)
    : QObject(parent), FHandler(std::move(handler)) {}

TQtMessageTarget::~TQtMessageTarget() {
  // No sender reaches us after this; what is still queued is ours alone.
  detachHandle();
  std::deque<Message> left;
  {
    std::lock_guard l(FMutex);
    // Swapped out so that the hand-over below runs without the lock; messages other than finishes
    // are dropped.
    left.swap(FQueue);
  }
  for (const Message& m : left)
    if (m.msg == WM_ZUV_FINISHED) HandFinishToController(m.wparam, m.lparam);
}

PostResult TQtMessageTarget::post(std::uint32_t msg, WParam wparam, LParam lparam) {
  bool wake = false;
  {
    std::lock_guard l(FMutex);
    FQueue.push_back({msg, wparam, lparam});
    // Three posts before the GUI thread gets to run queue three messages but send one event, from
    // the first post.
    if (!FWakePending) wake = FWakePending = true;
  }
  if (wake) QCoreApplication::postEvent(this, new QEvent(WakeEventType()));
  return PostResult::posted;
}

std::size_t TQtMessageTarget::pending() const {
  std::lock_guard l(FMutex);
  return FQueue.size();
}

void TQtMessageTarget::customEvent(QEvent* event) {
  if (event->type() != WakeEventType()) return QObject::customEvent(event);
  {
    std::lock_guard l(FMutex);
    // Cleared before draining, so a later post sends its own event; at worst that event finds the
    // queue empty.
    FWakePending = false;
  }
  QPointer<TQtMessageTarget> self(this);
  // A long backlog is handled in slices, so the window keeps painting and
  // taking input in between.
  QElapsedTimer slice;
  slice.start();
  for (;;) {
    Message m{};
    bool wake = false;
    {
      std::lock_guard l(FMutex);
      if (FQueue.empty()) return;
      // Checked between messages only, so one slow handler call can overrun the slice.
      if (slice.elapsed() >= kSliceMs) {
        if (!FWakePending) {
          FWakePending = true;
          QCoreApplication::postEvent(this, new QEvent(WakeEventType()));
        }
        return;
      }
      m = FQueue.front();
      FQueue.pop_front();
      // The handler may open a modal loop: the rest must reach us in it.
      if (!FQueue.empty() && !FWakePending) wake = FWakePending = true;
    }
    if (wake) QCoreApplication::postEvent(this, new QEvent(WakeEventType()));
    if (FHandler) FHandler(m.msg, m.wparam, m.lparam);
    // The handler may have deleted this target, and then no member may be touched again.
    if (!self) return;
  }
}

void HandFinishToController(WParam controllerId, LParam lparam) {
  TGuiInvoker* invoker = GuiInvoker();
  if (invoker == nullptr) return;
  // The order is compared when the queued call runs: by then the controller may be gone or busy
  // with another order, which a stale finish must not complete.
  invoker->Queue([controllerId, lparam] {
    const TMessageParam p = UnpackMessageParam(lparam);
    TController* c = ControllerList().findController(static_cast<int>(controllerId));
    if (c != nullptr && c->isOrderExecuting() && c->ActiveOrder() == p.order)
      c->CompleteOrder(p.order, p.kind, p.value, nullptr);
  });
}

}  // namespace zuv
