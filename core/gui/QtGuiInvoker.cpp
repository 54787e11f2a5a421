/*
 * Posts work to the application object's event loop; without an application object the work is
 * dropped silently.
 */
#include "core/gui/QtGuiInvoker.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace zuv {

void TQtGuiInvoker::Queue(std::function<void()> fn) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  QMetaObject::invokeMethod(app, [fn = std::move(fn)] { fn(); }, Qt::QueuedConnection);
}

}  // namespace zuv
