#include "shell/gui/ufScreenshots.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QTableView>
#include <QWizard>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QEventLoop>
#include <QPainter>
#include <QPdfDocument>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <QWizard>

#include "core/ubController.h"
#include "core/ubMessages.h"
#include "core/ucZuvDlg.h"
#include "drivers/serial/uSerialModel.h"
#include "shell/gui/ubGUIApplication.h"
#include "shell/gui/ubQtText.h"
#include "shell/gui/ufMain.h"
#include "shell/gui/uWizardLoadSettings.h"
#include "shell/gui/ufChannelCalc.h"
#include "shell/gui/ufChannelFormat.h"
#include "shell/gui/ufDataloggers.h"
#include "shell/gui/ufPDFPreview.h"
#include "shell/gui/ufProgress.h"
#include "shell/gui/ufSetup.h"
#include "shell/gui/ufViews.h"
#include "shell/gui/ufWelcome.h"

namespace zuv::gui {
namespace {

void Settle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

class TTour {
 public:
  TTour(const QString& folder) : FFolder(folder) { QDir().mkpath(folder); }

  void grab(QWidget* w, const QString& name) {
    const QString path = QDir(FFolder).filePath(name + ".png");
    if (w && w->grab().save(path)) FWritten += path + "\n";
  }
  // Grabs the modal window that `open` brings up, then closes it.
  void grabModal(const QString& name, const std::function<void()>& open) {
    QTimer::singleShot(500, [this, name] {
      if (QWidget* m = QApplication::activeModalWidget()) {
        grab(m, name);
        m->close();
      }
    });
    open();
  }
  // Clicks the Setup view's button `button` (an action or a tool button
  // of that name) and grabs every page of the wizard it opens as
  // `name`-<page's name>, then cancels the wizard.
  void grabWizardPages(QWidget& main, const QString& button, const QString& name) {
    auto* action = main.findChild<QAction*>(button);
    auto* tool = main.findChild<QAbstractButton*>(button);
    if (action == nullptr && tool == nullptr) return;
    QTimer::singleShot(500, [this, name] {
      auto* w = qobject_cast<QWizard*>(QApplication::activeModalWidget());
      if (w == nullptr) return;
      // Each page shown as the first one, so that pages a choice passes
      // over and pages that check what is entered are grabbed as well.
      for (int id : w->pageIds()) {
        w->setStartId(id);
        w->restart();
        Settle(150);
        QWizardPage* p = w->currentPage();
        grab(w, name + "-" + (p ? p->objectName() : QString::number(id)));
      }
      w->reject();
    });
    if (action) action->trigger();
    else tool->click();
  }
  void saveImage(const QImage& image, const QString& name) {
    const QString path = QDir(FFolder).filePath(name + ".png");
    if (!image.isNull() && image.save(path)) FWritten += path + "\n";
  }
  // Triggers the connection-test action `button` of the Setup view `view`
  // when the view shows it: its module read runs first (a question before
  // it is answered Yes), then the module wizard opens. Its page is grabbed
  // as `name`-<page's name>, and its network menu when that lists
  // networks; then the wizard is closed.
  void grabModuleWizard(QWidget& view, const QString& button, const QString& name) {
    auto* action = view.findChild<QAction*>(button);
    if (action == nullptr || !action->isVisible()) return;
    bool done = false;
    QElapsedTimer seen, all;
    all.start();
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QWidget* m = QApplication::activeModalWidget();
      if (done || m == nullptr) return;
      if (auto* box = qobject_cast<QMessageBox*>(m)) {
        if (QAbstractButton* yes = box->button(QMessageBox::Yes)) QMetaObject::invokeMethod(yes, "click", Qt::QueuedConnection);
        return;
      }
      auto* w = qobject_cast<QWizard*>(m);
      if (w == nullptr) return;
      if (!seen.isValid()) seen.start();
      if (seen.elapsed() < 600) return;
      done = true;
      QWizardPage* p = w->currentPage();
      grab(w, name + "-" + (p ? p->objectName() : QString("page")));
      auto* pick = w->findChild<QPushButton*>("btnWLAN_CFG_SSID");
      auto* menu = w->findChild<QMenu*>("popWifiSetupSSID");
      if (pick != nullptr && menu != nullptr) {
        pick->click();
        Settle(300);
        if (!menu->actions().isEmpty()) grab(menu, name + "-networks");
        menu->close();
      }
      w->reject();
    });
    poll.start();
    action->trigger();
    while (!done && all.elapsed() < 30000) QApplication::processEvents(QEventLoop::AllEvents, 50);
    poll.stop();
    Settle(200);
  }
  QString written() const { return FWritten; }

 private:
  QString FFolder, FWritten;
};

// The calibration wizard of the Setup view's Calibration button, page by
// page, and the adjustment dialog its first edit button opens; each picture
// named with `prefix` first.
void GrabCalibrationWizard(TTour& tour, QWidget& view, const QString& prefix = QString()) {
  QAction* button = view.findChild<QAction*>("btnConfCalibration");
  if (button == nullptr) return;
  enum { kStart, kChannels, kDialog, kAfterDialog, kFinish, kDone };
  int stage = kStart;
  QElapsedTimer since, all;
  since.start();
  all.start();
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* m = QApplication::activeModalWidget();
    if (m == nullptr || since.elapsed() < 400) return;
    if (all.elapsed() > 30000) {
      m->close();  // a window the tour does not know: leave it
      return;
    }
    auto* wizard = qobject_cast<QWizard*>(m);
    const QString names[] = {"wizard-calibration-start", "wizard-calibration-channels", "", "", "wizard-calibration-finish"};
    if (wizard && (stage == kStart || stage == kChannels || stage == kFinish)) {
      tour.grab(m, prefix + names[stage]);
      if (stage == kChannels) {
        // Enter on the first row's edit button (the last column).
        auto* grid = m->findChild<QTableView*>("btvChannels");
        if (grid && grid->model()->rowCount() > 0) {
          grid->setFocus();
          grid->setCurrentIndex(grid->model()->index(0, grid->model()->columnCount() - 1));
          QCoreApplication::postEvent(grid, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
          stage = kDialog;
        } else {
          wizard->next();
          stage = kFinish;
        }
      } else if (stage == kFinish) {
        wizard->reject();
        stage = kDone;
      } else {
        wizard->next();
        stage = kChannels;
      }
      since.restart();
    } else if (stage == kDialog && !wizard) {
      tour.grab(m, prefix + "dialog-channel-calibration");
      m->close();
      stage = kAfterDialog;
      since.restart();
    } else if (wizard && (stage == kAfterDialog || (stage == kDialog && since.elapsed() > 3000))) {
      wizard->next();
      stage = kFinish;
      since.restart();
    }
  });
  poll.start();
  button->trigger();
  poll.stop();
  Settle(200);
}

// The setup report of the logger as it is saved, page by page as the
// preview renders it, each image named `prefix` and the page number.
void GrabReportPages(TTour& tour, TController& c, const QString& prefix) {
  if (!PreviewReportExportProc) return;
  QTemporaryDir folder;
  if (!folder.isValid()) return;
  const QString file = folder.filePath("report.pdf");
  try {
    PreviewReportExportProc(c, file.toStdString());
  } catch (const std::exception&) {
    return;
  }
  QPdfDocument doc;
  if (doc.load(file) != QPdfDocument::Error::None) return;
  for (int p = 0; p < doc.pageCount(); ++p) {
    const QSize size = (doc.pagePointSize(p) * 96.0 / 72.0).toSize();
    QImage page(size, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.drawImage(0, 0, doc.render(p, size));
    painter.end();
    tour.saveImage(page, prefix + QString::number(p + 1));
  }
}

// The setup report of a logger that Dovrane drives through the tool, page
// by page as the preview renders it, once its setup has been read. Boxes
// that come up meanwhile (a failed read) are closed, so the tour goes on.
void GrabToolLoggerReport(TTour& tour, TGUIApplication& app, TController& c) {
  if (!PreviewReportExportProc) return;
  TViewDataloggers* dl = app.DataloggersView();
  QTimer closer;
  closer.setInterval(50);
  QObject::connect(&closer, &QTimer::timeout, [] {
    if (QWidget* m = QApplication::activeModalWidget()) m->close();
  });
  closer.start();
  try {
    c.startOrder(orderReadSetup, dl->Window());
  } catch (const std::exception&) {
  }
  QElapsedTimer all;
  all.start();
  while ((c.HasPendingWork() || QApplication::activeModalWidget()) && all.elapsed() < 30000)
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  closer.stop();
  app.activateView(dl, true);
  GrabReportPages(tour, c, "report-zuv880-");
}

// The calibration wizard with the first channel adjusted and without an
// output quantity, so that its edit button opens the dialog; the channel is
// put back afterwards. False when the logger has no serial channel.
bool GrabCalibrationOfFirstChannel(TTour& tour, TViewSetup& setup, TController& c, const QString& prefix = QString()) {
  TZUV* model = c.ZUVSetup();
  auto* ch = model && model->Channels().Count() > 0 ? dynamic_cast<TChannelSerial*>(model->Channels()[0]) : nullptr;
  if (ch == nullptr) return false;
  const TChannelSerial saved = *ch;
  ch->DispInfo.bEnabled = false;
  ch->Cal = {true, 0, 0.1f, 100, 99.6f};
  GrabCalibrationWizard(tour, setup, prefix);
  ch->DispInfo = saved.DispInfo;
  ch->Cal = saved.Cal;
  return true;
}

// Reads the logger's setup, which opens its Setup view; the view once its
// report is there (or, for a family without one, once the read is done).
TViewSetup* OpenSetupView(TGUIApplication& app, TController* c) {
  c->startOrder(orderReadSetup, app.DataloggersView()->Window());
  QElapsedTimer all;
  all.start();
  while (all.elapsed() < 30000) {
    auto* setup = dynamic_cast<TViewSetup*>(app.CurrentView());
    if (setup && setup->IsSetupViewOf(*c) && setup->PDFPreview() && !c->HasPendingWork() &&
        (!setup->PDFPreview()->PreviewFileName().isEmpty() || all.elapsed() > 3000))
      return setup;
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return nullptr;
}

}  // namespace

QString RunScreenshotTour(TMainForm& main, TGUIApplication& app, const QString& folder, bool all) {
  TTour tour(folder);
  Settle(300);
  tour.grab(&main, "main-window");
  if (!all) {
    // Which view the start chose, for the program's own tests.
    const TZUVBaseView* v = app.CurrentView();
    return tour.written() + "view: " + (v ? v->objectName() : QString("none")) + "\n";
  }
  TZUVBaseView* views[] = {app.WelcomeView(), app.DataloggersView(), app.DataFilesView()};
  const char* names[] = {"view-welcome", "view-dataloggers", "view-datafiles"};
  for (int i = 0; i < 3; ++i) {
    app.activateView(views[i], true);
    Settle(150);
    tour.grab(&main, names[i]);
  }
  // Each serial logger's tile on its own, in the state its logger is in,
  // once every logger has been read.
  QElapsedTimer reads;
  reads.start();
  const auto busy = [] {
    for (int i = 0; i < ControllerList().Count(); ++i)
      if (ControllerList().getItem(i)->HasPendingWork()) return true;
    return false;
  };
  while (busy() && reads.elapsed() < 30000) QApplication::processEvents(QEventLoop::AllEvents, 50);
  for (int i = 0; i < ControllerList().Count(); ++i) {
    TController* c = ControllerList().getItem(i);
    TFrameDatalogger* tile = app.DataloggersView()->TileOf(*c);
    if (tile == nullptr || c->ZuvPort().useCLI) continue;
    app.activateView(app.DataloggersView(), true);
    tile->updateView(viewUPDATE);
    Settle(100);
    tour.grab(tile, "tile-" + QString::number(c->ZuvPort().id_sn));
  }
  // The Dataloggers view while the first serial-family logger reads out,
  // with the record selection wizard before and the final question after.
  TController* first = nullptr;
  // One that neither records nor is armed, so that its read-out runs: the
  // one with the lowest serial, since the loggers are found in any order.
  for (int i = 0; i < ControllerList().Count(); ++i) {
    TController* c = ControllerList().getItem(i);
    if (c->ZuvPort().useCLI || (c->ZUV() && c->ZUV()->getRecordActive())) continue;
    if (first == nullptr || c->ZuvPort().id_sn < first->ZuvPort().id_sn) first = c;
  }
  if (first != nullptr) {
    TViewDataloggers* dl = app.DataloggersView();
    app.activateView(dl, true);
    TController* c = first;
    TFrameDatalogger* tile = dl->TileOf(*c);
    // Only the first logger is read out: a selected neighbour with a
    // memory card would bring its warning first.
    for (int i = 0; i < ControllerList().Count(); ++i) {
      TController* other = ControllerList().getItem(i);
      if (other != c && other->Selected) {
        other->Selected = false;
        if (TFrameDatalogger* t = dl->TileOf(*other)) t->updateView(viewUPDATE);
      }
    }
    c->Selected = true;
    if (tile) tile->updateView(viewUPDATE);
    QElapsedTimer seen, all;
    all.start();
    int stage = 0;  // 0 wizard, 1 progress, 2 question, 3 done
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QWidget* m = QApplication::activeModalWidget();
      if (stage == 0 && qobject_cast<QMessageBox*>(m)) {
        // A warning before the selection (a memory card): taken note of.
        m->close();
      } else if (stage == 0 && m && m->objectName() == "WizardSelectRecords") {
        if (!seen.isValid()) seen.start();
        if (seen.elapsed() < 400) return;
        tour.grab(m, "dialog-record-selection");
        if (auto* b = m->findChild<QPushButton*>("btnFinish")) QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
        stage = 1;
        seen.invalidate();
      } else if (stage == 1 && m == nullptr && tile && tile->ProgressVisible()) {
        tour.grab(&main, "view-dataloggers-readout");
        stage = 2;
        seen.invalidate();
      } else if (stage >= 1 && stage < 3 && m) {
        // The question may come before the progress was caught: it is
        // answered all the same, or the tour would wait under it.
        if (!seen.isValid()) seen.start();
        if (seen.elapsed() < 300) return;
        tour.grab(m, "dialog-readout-question");
        m->close();
        stage = 3;
      }
    });
    poll.start();
    dl->actReadout->trigger();
    while (stage < 3 && all.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 50);
    poll.stop();
    Settle(200);
  }
  // The first logger's Setup view with its report, then with changes to
  // apply; the load-settings wizard and the two channel dialogs.
  if (first != nullptr) {
    TViewDataloggers* dl = app.DataloggersView();
    TController* c = first;
    TViewSetup* setup = OpenSetupView(app, c);
    if (setup != nullptr && c->ZUVSetup() != nullptr) {
      Settle(300);
      tour.grab(&main, "view-setup");
      TConfigSection& device = c->ZUVSetup()->ConfigSections().Device();
      device.isChanged = true;
      setup->updateView(viewUPDATE);
      Settle(300);
      tour.grab(&main, "view-setup-notice");
      device.isChanged = false;
      setup->updateView(viewUPDATE);
      const std::string settingsFile = c->SettingsFile;
      c->SettingsFile = "shown.zuvcfg610";
      tour.grabModal("dialog-load-settings", [c] {
        TWizardLoadSettings wizard;
        wizard.ShowModalZuvCfg(c);
      });
      c->SettingsFile = settingsFile;
      // The family's setup wizards, page by page, from the view's buttons.
      tour.grabWizardPages(main, "btnConfDevice", "wizard-device");
      tour.grabWizardPages(main, "btnConfRecord", "wizard-record");
      GrabCalibrationOfFirstChannel(tour, *setup, *c);
    }
    app.activateView(dl, true);
  }
  for (int i = 0; i < ControllerList().Count(); ++i) {
    if (TController* c = ControllerList().getItem(i); c->ZuvPort().useCLI) {
      GrabToolLoggerReport(tour, app, *c);
      break;
    }
  }
  // The Setup view of every logger whose family has connection tests (the
  // ZUV6x0WxD's), and the first one's calibration wizard.
  bool calibrationShown = false;
  for (int i = 0; i < ControllerList().Count(); ++i) {
    TController* c = ControllerList().getItem(i);
    // Loggers that record or wait for their start keep their setup.
    if (c == first || c->ZuvPort().useCLI || !c->AcceptsLoggerOrders() || (c->ZUV() && c->ZUV()->getRecordActive()))
      continue;
    TViewSetup* setup = OpenSetupView(app, c);
    if (setup == nullptr || setup->findChild<QAction*>("btnConfZUVWiFiSetup") == nullptr) continue;
    Settle(300);
    const QString sn = QString::number(c->ZuvPort().id_sn);
    tour.grab(&main, "view-setup-" + sn);
    // Its setup report, with the Wi-Fi or the BLE settings.
    GrabReportPages(tour, *c, "report-zuv6x0wxd-" + sn + "-");
    // The module wizard its connection-test button opens (WLAN or BLE).
    tour.grabModuleWizard(*setup, "btnConfZUVWiFiSetup", "wizard-module-wifi");
    tour.grabModuleWizard(*setup, "btnConfZUVBLEOnePageSetup", "wizard-module-ble");
    // Its device and record wizards page by page (a WLAN logger's have
    // their Wi-Fi pages, a BLE logger's its BLE pages).
    tour.grabWizardPages(*setup, "btnConfDevice", "wizard-device-" + sn);
    tour.grabWizardPages(*setup, "btnConfRecord", "wizard-record-" + sn);
    if (!calibrationShown) calibrationShown = GrabCalibrationOfFirstChannel(tour, *setup, *c, sn + "-");
    app.activateView(app.DataloggersView(), true);
  }
  // Each tool-driven logger (the ZUV880s): its tile, its Setup view as a
  // double-click opens it, and the wizards of its view's buttons page by
  // page while they are enabled (a logger of another settings version
  // shows the notice instead).
  for (int i = 0; i < ControllerList().Count(); ++i) {
    TController* c = ControllerList().getItem(i);
    TViewDataloggers* dl = app.DataloggersView();
    TFrameDatalogger* tile = dl->TileOf(*c);
    if (tile == nullptr || !c->ZuvPort().useCLI || !c->AcceptsLoggerOrders()) continue;
    const QString sn = QString::number(c->ZuvPort().id_sn);
    app.activateView(dl, true);
    tile->updateView(viewUPDATE);
    Settle(100);
    tour.grab(tile, "tile-" + sn);
    TViewSetup* setup = OpenSetupView(app, c);
    if (setup == nullptr) continue;
    Settle(600);
    tour.grab(&main, "view-setup-" + sn);
    for (const auto& [button, name] : {std::pair{"btnConfDevice", "wizard-device-"}, {"btnConfRecord", "wizard-record-"}})
      if (auto* a = setup->findChild<QAction*>(button); a && a->isEnabled()) tour.grabWizardPages(*setup, button, name + sn);
    app.activateView(dl, true);
  }
  tour.grabModal("dialog-channel-calculation", [&main] {
    TfrmChannelCalc calc(&main);
    shell::TChannelCalcData d;
    d.sOutUnit = "\xC2\xB0" "C";
    d.sInUnit = "mV";
    calc.Execute(d);
  });
  tour.grabModal("dialog-channel-format", [&main] {
    TfrmChannelFormat format(&main);
    shell::TChannelFormatData d;
    d.sBaseName = "T1";
    d.sBaseUnit = "\xC2\xB0" "C";
    d.nBaseFmt = 1;
    d.sUserName = "Temp";
    d.sUserUnit = "K";
    d.dGain = 1;
    d.dOfs = -273.15;
    d.nUserFmt = 2;
    d.bUserName = true;
    format.Execute(d);
  });
  // The Data Files view with the file of that read-out.
  app.activateView(app.DataFilesView(), true);
  Settle(300);
  app.DataFilesView()->screenshotTour([&tour](QWidget* w, const QString& name) { tour.grab(w, name); });
  // The Viewer view draws the Data Files view's files.
  app.ViewerView()->screenshotTour([&tour](QWidget* w, const QString& name) { tour.grab(w, name); });
  // The viewer's live mode: Real-Time on the first serial-family logger
  // with its first two channels ticked, then a few refreshes.
  if (first != nullptr && app.ViewerView() != nullptr) {
    TViewDataloggers* dl = app.DataloggersView();
    app.activateView(dl, true);
    for (int i = 0; i < ControllerList().Count(); ++i) ControllerList().getItem(i)->Selected = false;
    first->Selected = true;
    if (TFrameDatalogger* tile = dl->TileOf(*first)) tile->updateView(viewUPDATE);
    dl->updateView(viewUPDATE);
    bool answered = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QWidget* m = QApplication::activeModalWidget();
      if (answered || !m || m->objectName() != "WizardSelectRealTimeChannels") return;
      auto* tree = m->findChild<QTreeWidget*>("tvTree");
      if (tree && tree->topLevelItemCount() > 0)
        for (int i = 0; i < std::min(2, tree->topLevelItem(0)->childCount()); ++i)
          tree->topLevelItem(0)->child(i)->setCheckState(0, Qt::Checked);
      if (auto* b = m->findChild<QPushButton*>("btnFinish")) QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
      answered = true;
    });
    poll.start();
    if (dl->actRealTime->isEnabled()) dl->actRealTime->trigger();
    QElapsedTimer all;
    all.start();
    while (all.elapsed() < 30000 && app.CurrentView() != app.ViewerView())
      QApplication::processEvents(QEventLoop::AllEvents, 50);
    poll.stop();
    if (app.CurrentView() == app.ViewerView()) {
      Settle(4500);  // the 1 s refresh of the default interval
      app.ViewerView()->screenshotTour([&tour](QWidget* w, const QString& name) { tour.grab(w, name); });
    }
  }
  const char* sheets[] = {"backstage-settings", "backstage-help", "backstage-tools", "backstage-notice"};
  main.fillNoticeSheet("Service notice: the endpoint of this test run is offline <b>on purpose</b>.");
  for (int i = 0; i < 4; ++i) {
    main.showBackstage(static_cast<TMainForm::TBackstageSheet>(i));
    Settle(150);
    tour.grab(&main, sheets[i]);
  }
  main.closeBackstage();
  app.activateView(app.WelcomeView(), true);
  tour.grabModal("dialog-start-question",
                 [] { ZuvDlg().ConfirmYesNoDefaultToYes(std::string(), std::string(LoadLangString(rsZUVSoftwareHasBeenNewly))); });
  tour.grabModal("dialog-warning", [] { ZuvDlg().ShowWrnMsg(std::string(LoadLangString(rsRecordingIsActiveToPerform))); });
  tour.grabModal("dialog-error", [] { ZuvDlg().ShowErrMsg("Logger <SN 4711> & \"friends\": plain text stays plain."); });
  tour.grabModal("dialog-save", [] {
    std::string file;
    ZuvDlg().SaveFile("Save configuration", QDir::tempPath().toStdString() + "/", "logger.zuvcfg", ".zuvcfg",
                      "ZUV configuration (*.zuvcfg)|*.zuvcfg", file);
  });
  tour.grabModal("dialog-notice", [&main] {
    TFormImportantMessage notice(&main);
    notice.setMessage("Maintenance on Saturday: the download server is offline from 8:00 to 10:00 UTC.");
    notice.execNotice();
  });
  tour.grabModal("dialog-progress", [] {
    TProgressForm form(nullptr);
    const WindowHandle w = form.Window();
    PostToWindow(w, WM_ZUV_PROGRESS, 0, PackMessageParam(orderRecordsReadout, msgSTART, 100));
    PostToWindow(w, WM_ZUV_PROGRESS, 0, PackMessageParam(orderRecordsReadout, msgPROGRESS, 42));
    Settle(900);
  });
  return tour.written();
}

}  // namespace zuv::gui
