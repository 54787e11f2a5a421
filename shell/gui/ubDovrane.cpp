#include "shell/gui/ubDovrane.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QScreen>
#include <QSplashScreen>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fontconfig/fontconfig.h>

#include "core/gui/QtGuiInvoker.h"
#include "core/gui/QtTermSignal.h"
#include "core/gui/QtTranslations.h"
#include "core/gui/QtZuvDlg.h"
#include "core/uControllerUNSUPPORTED.h"
#include "core/ubController.h"
#include "core/ubZuvPort.h"
#include "core/ucZuvDlg.h"
#include "drivers/zuv610c/uControllerZUV610c.h"
#include "drivers/zuv6x0wxd/uControllerZUV6x0WxD.h"
#include "drivers/zuv880/report/uSetupReportBuilderZUV880.h"
#include "drivers/zuv880/uControllerZUV880.h"
#include "reports/gui/ucSetupReportPdf.h"
#include "reports/zuv610c/uSetupReportBuilderZUV610c.h"
#include "reports/zuv6x0wxd/uSetupReportBuilderZUV6x0WxD.h"
#include "platform/Broadcast.h"
#include "platform/ChildProcess.h"
#include "platform/SingleInstance.h"
#include "platform/TermSignal.h"
#include "shell/gui/ubGuiStartup.h"
#include "shell/gui/ubQtText.h"
#include "shell/gui/ubWebNotices.h"
#include "shell/gui/ufDataloggers.h"
#include "shell/gui/ufMain.h"
#include "shell/gui/ufScreenshots.h"
#include "shell/gui/ufTheme.h"
#include "shell/gui/ufViews.h"
#include "shell/gui/ufWelcome.h"
#include "shell/settings/ubRegistry.h"
#include "shell/ubStartLogic.h"

namespace zuv::gui {
namespace {

QPixmap SplashPicture() {
  QPixmap pm(476, 218);
  pm.fill(theme::White.color());
  QPainter p(&pm);
  p.setPen(theme::Title.color());
  QFont f = p.font();
  f.setPointSize(28);
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRect(0, 40, 476, 80), Qt::AlignCenter, "Dovrane");
  return pm;
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The paths in a seam variable, separated by ':'.
std::vector<std::string> SimPorts(const char* name) {
  std::vector<std::string> ports;
  for (std::string rest = Env(name); !rest.empty();) {
    const std::size_t colon = rest.find(':');
    if (colon != 0) ports.push_back(rest.substr(0, colon));
    rest = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
  }
  return ports;
}

}  // namespace

void ShowStartNotice(TMainForm& main, TFormImportantMessage& dialog) {
  shell::TApplicationSettings& s = main.Settings();
  const std::string url = shell::NoticeUrl(main.WebEndpoint(), GetLanguageCode(GetCurrentLanguage()),
                                           shell::NoCacheStampNow());
  if (url.empty()) return;
  const TFetchResult r = FetchBlocking(Q(url));
  if (!r.ok) return;
  const std::optional<std::string> reply = shell::NoticeFromReply(r.body.toStdString());
  if (!reply) return;
  const std::string& notice = *reply;
  const shell::TNoticeDecision d =
      shell::DecideNotice(notice, s.FLatestImportantMessageSign->AsString(), s.FSuppressImportantMessage->AsBool());
  s.FLatestImportantMessageSign->Value = d.latestSig;
  s.FSuppressImportantMessage->Value = d.suppress;
  if (d.show) {
    dialog.setMessage(notice);
    s.FSuppressImportantMessage->Value = dialog.execNotice() == mrYes;
  }
}

void StartWebRequests(TMainForm& main, TFormImportantMessage& dialog, TViewWelcome& welcome) {
  if (!main.Settings().FUseInternet->AsBool()) return;
  ShowStartNotice(main, dialog);
  welcome.fetchZUVXInternetData(main.WebEndpoint());
}

namespace {

// Runs the GUI thread's messages until `view` has settled or `ms` have
// passed, whichever is first. The view is looked at whenever the loop has
// run what was queued and is about to sleep, so the wait ends as soon as
// the last result is handled rather than at the next tick of a timer.
void WaitForPortResults(const TViewDataloggers& view, int ms) {
  QElapsedTimer waited;
  waited.start();
  QApplication::processEvents();
  if (view.DetectionSettled()) return;
  QEventLoop loop;
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
  const QMetaObject::Connection idle =
      QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop, [&] {
        if (view.DetectionSettled()) loop.quit();
      });
  deadline.start(std::max<qint64>(0, ms - waited.elapsed()));
  loop.exec();
  QObject::disconnect(idle);
  QApplication::processEvents();
}

}  // namespace

int RunDovrane(int argc, char** argv) {
  // A termination request from now on waits for the main window, which it
  // then closes: the program ends through its own closing order.
  platform::CatchTermSignal();
  // Held for the whole run and released last of all, after the registry
  // values are written: a second start meanwhile ends at once instead of
  // reading values that are about to change.
  std::unique_ptr<TSingleInstance> lock;
  try {
    lock = std::make_unique<TSingleInstance>("Dovrane-SingleInstance");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Dovrane: %s\n", e.what());
    return 1;
  }
  if (!lock->Owned()) return 0;

  // The font configuration (some sixty files and the font caches) is read
  // while Qt starts, instead of when the splash draws its first text; Qt
  // then finds it loaded. The library's set-up is safe from any thread.
  std::jthread fontConfig([] { FcInit(); });

  int rc = 0;
  {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Dovrane");
    // Every family Dovrane drives, and the setup-report engine with its
    // builders: registered here, since nothing else references them.
    RegisterZUV610c();
    RegisterZUV6x0WxD();
    RegisterZUV880();
    RegisterUnsupportedController();
    InstallSetupReportPdfRenderer();
    RegisterSetupReportBuilderZUV610c();
    RegisterSetupReportBuilderZUV6x0WxD();
    RegisterSetupReportBuilderZUV880();
    TQtGuiInvoker invoker;
    SetGuiInvoker(&invoker);
    ZuvDlg().SetBackend(&QtZuvDlgBackend());

    const int mode = shell::GetStartMode();
    shell::ApplyStartMode(mode, [] {
      return ZuvDlg().ConfirmYesNoDefaultToYes(std::string(), std::string(LoadLangString(rsZUVSoftwareHasBeenNewly)));
    });
    // Qt's dialogs, its locale and the program's dates follow the language
    // the start settled on.
    UseUiLanguage(GetLanguageCode(GetCurrentLanguage()));

    fontConfig.join();
    QSplashScreen splash(SplashPicture());
    splash.setObjectName("SplashScreen");
    splash.showMessage(Tr(rsLoadingApplication), Qt::AlignHCenter | Qt::AlignBottom, theme::SplashText.color());
    splash.show();
    splash.raise();
    app.processEvents();

    {
      auto main = std::make_unique<TMainForm>();
      InstallGuiHooks(main.get());
      TFormImportantMessage notice;
      auto gui = std::make_unique<TGUIApplication>(*main);
      // The card reader's "files saved" reaches the main window as a message.
      TBroadcastListener broadcast("ZUV.DOVRANE.MSG.V1", [window = main->Window()] {
        PostToWindow(window, MsgDataFilesChanged, 0, 0);
      });

      gui->DataloggersView()->StartUsbDetection();
      // The simulators' ports arrive as their families' USB devices would.
      const std::vector<std::string> serialSims = SimPorts("ZUV_DOVRANE_SIM_PORT");
      const std::vector<std::string> zuv880Sims = SimPorts("ZUV_DOVRANE_SIM_ZUV880_PORT");
      for (const std::string& port : serialSims) gui->DataloggersView()->StartPortIdentification(port, false);
      for (const std::string& port : zuv880Sims) gui->DataloggersView()->StartPortIdentification(port, true);
      const int simulated = static_cast<int>(serialSims.size() + zuv880Sims.size());

      StartWebRequests(*main, notice, *gui->WelcomeView());
      // Port results that come in within 200 ms decide the first view. The
      // wait ends early once the USB scan is handled and no identification
      // runs: nothing could change the choice any more.
      WaitForPortResults(*gui->DataloggersView(), 200);
      gui->activateView(ControllerList().Count() == 0 ? static_cast<TZUVBaseView*>(gui->WelcomeView())
                                                      : gui->DataloggersView(),
                        false);
      gui->setViewChangedByUser(false);
      // Hidden before the main window shows (finish() would wait for the
      // main window to be exposed, which it is not yet).
      splash.close();

      main->setAppSizeAndPosition();
      main->show();
      main->raise();
      main->activateWindow();

      if (const std::string dir = Env("ZUV_DOVRANE_SCREENSHOTS"); !dir.empty()) {
        const bool all = Env("ZUV_DOVRANE_SCREENSHOT_TOUR") == "all";
        QTimer::singleShot(0, main.get(), [&main, &gui, dir, all, simulated] {
          // The simulated loggers are part of the picture: wait for them a while.
          QElapsedTimer t;
          t.start();
          while (simulated > 0 && !gui->DataloggersView()->LoggersReady(simulated) && t.elapsed() < 8000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
          const QString written = RunScreenshotTour(*main, *gui, Q(dir), all);
          std::fputs(written.toStdString().c_str(), stdout);
          std::fflush(stdout);
          main->close();
        });
      }
      CloseOnTermSignal(main.get());
      rc = app.exec();

      StopPortThreads();
      gui.reset();   // the views go with the application object
      main.reset();  // writes the registry values
    }
    ControllerList().Clear();
    RemoveGuiHooks();
  }
  // Tool runs that are still going end with us, before a new instance may start.
  platform::EndAllChildren();
  lock.reset();
  return rc;
}

}  // namespace zuv::gui
