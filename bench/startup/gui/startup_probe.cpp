// Start-up probe: loaded by any Qt program through QT_QPA_GENERIC_PLUGINS.
// On the first paint of a visible main window it writes the monotonic
// clock (nanoseconds) to the file named by ZUV_STARTUP_PROBE_OUT and ends
// the process at once, so that the benchmark times start to first paint.
#include <QApplication>
#include <QEvent>
#include <QGenericPlugin>
#include <QMainWindow>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace {

class Probe : public QObject {
 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint) {
      auto* w = qobject_cast<QMainWindow*>(o);
      if (w != nullptr && w->isVisible() && w->isWindow()) {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        if (const char* out = std::getenv("ZUV_STARTUP_PROBE_OUT")) {
          if (FILE* f = std::fopen(out, "w")) {
            std::fprintf(f, "%lld\n", static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec);
            std::fclose(f);
          }
        }
        ::_exit(0);
      }
    }
    return false;
  }
};

}  // namespace

class StartupProbePlugin : public QGenericPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "startup_probe.json")
 public:
  QObject* create(const QString&, const QString&) override {
    auto* p = new Probe;
    QCoreApplication::instance()->installEventFilter(p);
    return p;
  }
};

#include "startup_probe.moc"
