/*
 * Turns a termination signal's descriptor becoming readable into an ordinary close() of the
 * window; the notifier is the window's child and dies with it.
 */
#include "core/gui/QtTermSignal.h"

#include <QPointer>
#include <QSocketNotifier>

#include "platform/TermSignal.h"

namespace zuv {

void CloseOnTermSignal(QWidget* window) {
  const int fd = platform::CatchTermSignal();
  if (fd < 0 || window == nullptr) return;
  auto* n = new QSocketNotifier(fd, QSocketNotifier::Read, window);
  QObject::connect(n, &QSocketNotifier::activated, window, [w = QPointer<QWidget>(window)] {
    platform::DrainTermSignal();
    if (w) w->close();
  });
}

}  // namespace zuv
