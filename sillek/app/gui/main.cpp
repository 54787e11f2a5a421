// Sillek: settings, language, single instance and temporary folder, then
// the wizard window until it closes.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>
#include <filesystem>

#include "core/gui/QtZuvDlg.h"
#include "core/ucLanguage.h"
#include "core/ucZuvDlg.h"
#include "sillek/app/uLanguage.h"
#include "platform/Broadcast.h"
#include "platform/Registry.h"
#include "platform/SingleInstance.h"
#include "sillek/app/gui/ufMain.h"
#include "sillek/app/wizard/uFormats.h"
#include "sillek/app/wizard/uSettings.h"
#include "sillek/buffers/uBuffers.h"
#include "sillek/pages/uPage.h"
#include "sillek/common/uTools.h"
#include "sillek/ports/uDebugLog.h"
#include "sillek/writers/uSaveThread.h"

namespace {
int gTermPipe[2] = {-1, -1};
void OnTerm(int) {
  const char c = 1;
  [[maybe_unused]] auto n = ::write(gTermPipe[1], &c, 1);
}
}  // namespace

int main(int argc, char** argv) {
  using namespace sillek;
  SetCommandLine(argc, argv);
  const std::string programDir = std::filesystem::absolute(argv[0]).parent_path().string();

  // Floating-point traps stay off: on this platform a trap is a SIGFPE that
  // ends the process; the conversions check their results instead.
  zuv::platform::TRegistry reg;
  TZUVRegistry store(reg, RedirectSettingsRoot(programDir, reg));
  TSillekSettings& s = Settings();
  LoadSettings(s, store, "reader");
  LoadDesktopSettings(s, reg);
  SetFileNamePrefix(s.FilePrefix);
  // The reader setting that makes every page flag an extended header.
  SetForceExtZUV(s.ForceExtZUV);
  const int lang = SelectLanguage(s.Language, 0, false, s.LocDate, s.LocDecimalSeparator);
  // The shared message boxes take their button texts from the core's table.
  zuv::SetLanguage(lang == kLangGerman ? zuv::LANG_GERMAN : lang == kLangFrench ? zuv::LANG_FRENCH : zuv::LANG_ENGLISH);

  std::unique_ptr<zuv::TSingleInstance> guard;
  try {
    guard = std::make_unique<zuv::TSingleInstance>("Sillek ");
  } catch (const std::exception&) {
  }
  if (guard && !guard->Owned()) {
    guard->RequestRaise();
    return 0;
  }

  QApplication app(argc, argv);
  app.setApplicationName("Sillek ");
  zuv::ZuvDlg().SetBackend(&zuv::QtZuvDlgBackend());
  bool temp = false;
  try {
    temp = InitTempFolder();
  } catch (const std::exception&) {
  }
  if (!temp) {
    QMessageBox::critical(nullptr, "Sillek", "The folder for temporary files cannot be set up.");
    return 1;
  }
  const std::string debug = GetCmdLineValue("d:", "");
  if (!debug.empty()) {
    try {
      size_t used = 0;
      const int mode = std::stoi(debug, &used);
      if (used == debug.size() && mode >= 0 && mode < 256) SetDebugMode(static_cast<std::uint8_t>(mode));
    } catch (const std::exception&) {
    }
  }

  TfrmMain w;
  zuv::QtZuvDlgBackend().SetMainWindow(&w);
  ReadBufferList().SetUseFileStream(true);
  if (guard) {
    QPointer<TfrmMain> pw(&w);
    guard->ListenForRaise([pw] {
      QMetaObject::invokeMethod(qApp, [pw] {
        if (!pw) return;
        pw->showNormal();
        pw->raise();
        pw->activateWindow();
      }, Qt::QueuedConnection);
    });
  }

  // SIGTERM closes the window as its close button does.
  if (::pipe2(gTermPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
    struct sigaction sa{};
    sa.sa_handler = OnTerm;
    ::sigaction(SIGTERM, &sa, nullptr);
    auto* n = new QSocketNotifier(gTermPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(n, &QSocketNotifier::activated, &w, [&w] {
      char buf[16];
      while (::read(gTermPipe[0], buf, sizeof buf) > 0) {
      }
      w.close();
    });
  }

  w.show();
  if (const char* shots = std::getenv("ZUV_SILLEK_SCREENSHOTS"); shots && *shots) {
    QTimer::singleShot(300, &w, [&w, shots] {
      w.GrabPages(shots);
      w.close();
    });
  }
  const int rc = app.exec();
  SaveSettings(s, store, "reader");
  return rc;
}
