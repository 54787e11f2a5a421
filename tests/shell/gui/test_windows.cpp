// The main window, view switching, the progress dialog and the dialogs,
// offscreen.
#include <QAccessible>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QTreeView>
#include <QKeyEvent>
#include <QProgressBar>
#include <QToolButton>
#include <fstream>

#include <gtest/gtest-spi.h>

#include "core/gui/QtMessageTarget.h"
#include "core/gui/QtTranslations.h"
#include "core/ucZuvDlg.h"
#include "platform/IniFile.h"
#include <QEventLoop>
#include <thread>
#include "shell/gui/ubGUIApplication.h"
#include "shell/gui/ufProgress.h"
#include "shell/gui/ufViews.h"
#include "shell/gui/ufWelcome.h"
#include "tests/shell/gui/gui_support.h"

namespace zuv::gui::test {
namespace {

using Windows = GuiFixture;

// Checks the main window as the user first meets it: title, view buttons in their order, the
// settings controls and the Help sheet.
TEST_F(Windows, TitleViewsGroupAndSheets) {
  auto main = MakeMainForm();
  auto app = std::make_unique<TGUIApplication>(*main);
  EXPECT_EQ(main->windowTitle(), "Dovrane v1.05.03");
  TRibbonGroup* views = app->ViewSwitcherToolbar();
  ASSERT_NE(views, nullptr);
  EXPECT_EQ(views->caption(), "Views");
  QStringList captions;
  for (QToolButton* b : views->buttons()) captions << b->text();
  EXPECT_EQ(captions, (QStringList{"Welcome", "Data loggers", "Data files"}));
  // The request is made before the window is shown and carried out when it is ready, which is why
  // the result is waited for.
  app->activateView(app->WelcomeView(), false);
  main->show();
  ASSERT_TRUE(WaitFor([&] { return app->CurrentView() == app->WelcomeView(); }));
  EXPECT_TRUE(views->buttons()[0]->isChecked());
  EXPECT_TRUE(app->WelcomeView()->isVisible());
  QWidget* backstage = main->Backstage();
  EXPECT_NE(backstage->findChild<QWidget*>("bsTabApplicationSettings"), nullptr);
  EXPECT_NE(backstage->findChild<QCheckBox*>("chkAppSettingsuse_internet"), nullptr);
  auto* folder = backstage->findChild<QLineEdit*>("edtAppSettingsuser_data_folder");
  ASSERT_NE(folder, nullptr);
  // The data folder cannot be typed; it is changed through the button beside it.
  EXPECT_FALSE(folder->isEnabled());
  // The help link opens the Help sheet of the backstage.
  app->viewFAQ();
  EXPECT_TRUE(main->BackstageVisible());
  main->closeBackstage();
  EXPECT_FALSE(main->BackstageVisible());
}

// Before the window is ready activateView only notes its request, and a later one replaces it.
// Welcome is asked for first and Data loggers second, so only Data loggers is shown and no
// previous view exists.
TEST_F(Windows, ActivationBeforeReadyKeepsOnlyTheLastAndClicksSwitch) {
  auto main = MakeMainForm();
  auto app = std::make_unique<TGUIApplication>(*main);
  app->activateView(app->WelcomeView(), false);
  app->activateView(app->DataloggersView(), false);
  EXPECT_EQ(app->CurrentView(), nullptr);
  main->show();
  ASSERT_TRUE(WaitFor([&] { return app->CurrentView() == app->DataloggersView(); }));
  EXPECT_EQ(app->PreviousView(), nullptr);  // the Welcome view was never shown
  EXPECT_FALSE(app->WelcomeView()->isVisible());
  // A switch made with false as second argument is the program's own and leaves automatic
  // switching allowed. The user's click below ends that.
  EXPECT_TRUE(app->canAutoActivateView());
  // A click on Data files switches by the user; clicking it again does nothing.
  QTest::mouseClick(app->SwitcherButton(app->DataFilesView()), Qt::LeftButton);
  EXPECT_EQ(app->CurrentView(), app->DataFilesView());
  EXPECT_EQ(app->PreviousView(), app->DataloggersView());
  // Had the second click counted as a switch, Data files would now be its own previous view.
  QTest::mouseClick(app->SwitcherButton(app->DataFilesView()), Qt::LeftButton);
  EXPECT_EQ(app->PreviousView(), app->DataloggersView());
  EXPECT_TRUE(app->SwitcherButton(app->DataFilesView())->isChecked());
  EXPECT_FALSE(app->canAutoActivateView());
  // The viewer has no switcher button: the group hides, and comes back.
  app->activateView(app->ViewerView(), true);
  // isHidden reads the group's own state, so the answer does not depend on whether its parents are
  // on screen.
  EXPECT_TRUE(app->ViewSwitcherToolbar()->isHidden());
  app->activateView(app->DataloggersView(), true);
  EXPECT_FALSE(app->ViewSwitcherToolbar()->isHidden());
  EXPECT_TRUE(app->SwitcherButton(app->DataloggersView())->isChecked());
}

TEST_F(Windows, TheViewButtonsSwitchThroughTheScreenReaderAsWhenClicked) {
  auto main = MakeMainForm();
  auto app = std::make_unique<TGUIApplication>(*main);
  app->activateView(app->WelcomeView(), false);
  main->show();
  ASSERT_TRUE(WaitFor([&] { return app->CurrentView() == app->WelcomeView(); }));
  struct Case {
    TZUVBaseView* view;
    QString action;
  };
  // The order makes each case a real change: from Welcome to Data loggers, then Data files, then
  // back to Welcome. Both the toggle and the press action are covered.
  const Case cases[] = {{app->DataloggersView(), QAccessibleActionInterface::toggleAction()},
                        {app->DataFilesView(), QAccessibleActionInterface::pressAction()},
                        {app->WelcomeView(), QAccessibleActionInterface::toggleAction()}};
  for (const Case& c : cases) {
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(app->SwitcherButton(c.view));
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->actionInterface(), nullptr);
    // A checkable button offers its toggle; a press is taken all the same.
    EXPECT_TRUE(button->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    // Called through the accessibility interface, as a screen reader does. The outcome must equal
    // that of a mouse click, including the end of automatic switching.
    button->actionInterface()->doAction(c.action);
    EXPECT_TRUE(WaitFor([&] { return app->CurrentView() == c.view; })) << c.view->objectName().toStdString();
    EXPECT_TRUE(app->SwitcherButton(c.view)->isChecked());
    EXPECT_FALSE(app->canAutoActivateView()) << "switched by the user";
  }
  // The checked button stays checked when it is toggled again.
  QAccessibleInterface* welcome = QAccessible::queryAccessibleInterface(app->SwitcherButton(app->WelcomeView()));
  // Welcome is current by now. Toggling its checked button must neither uncheck it nor leave the
  // group without a checked button.
  welcome->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_TRUE(app->SwitcherButton(app->WelcomeView())->isChecked());
  EXPECT_EQ(app->CurrentView(), app->WelcomeView());
}

// A view that counts its activations and brings a toolbar.
class CountingView : public TZUVBaseView {
 public:
  // Each view brings two toolbars, but only Tools is expected in the ribbon; its single action is
  // there to be found again as a button.
  explicit CountingView(QWidget* owner) : TZUVBaseView(owner, nullptr) {
    setObjectName("CountingView");
    auto& t = addToolbar("Tools");
    t.actions << new QAction("Do it", this);
    addToolbar("Views");  // never copied
  }
  // The conditional picks the counter and the increment applies to it. Any value other than
  // viewACTIVATE counts as a deactivation.
  void updateView(TUpdateView v) override { ++(v == viewACTIVATE ? activated : deactivated); }
  int activated = 0, deactivated = 0;
};

// The smallest application with two views of its own. AfterConstruction is called from this
// constructor's body, where virtual calls reach TwoViews and the null defaults of a and b are
// already set, so they do not overwrite the pointers that initializeViews stores.
class TwoViews : public TBaseGUIApplication {
 public:
  explicit TwoViews(TMainForm& m) : TBaseGUIApplication(m.MainHost()) { AfterConstruction(); }
  void viewFAQ() override {}
  CountingView *a = nullptr, *b = nullptr;

 protected:
  void initializeViews() override {
    a = addView<CountingView>("A");
    b = addView<CountingView>("B");
  }
};

TEST_F(Windows, ViewToolbarsGoIntoTheRibbonAndReactivationDoesNothing) {
  auto main = MakeMainForm();
  TwoViews app(*main);
  main->show();
  // The host is reported ready by hand, so the activations below take effect at once and need no
  // waiting.
  app.notifyMainHostReady();
  app.activateView(app.a, true);
  // One toolbar out of the view's two: the one called Views is left out.
  ASSERT_EQ(app.ViewToolbars().size(), 1u);
  EXPECT_FALSE(app.ViewToolbars()[0]->isHidden());
  EXPECT_EQ(app.ViewToolbars()[0]->caption(), "Tools");
  ASSERT_EQ(app.ViewToolbars()[0]->buttons().size(), 1);
  EXPECT_EQ(app.ViewToolbars()[0]->buttons()[0]->text(), "Do it");
  // Activating the current view again must not notify it, so its count stays at 1 and nothing is
  // deactivated.
  app.activateView(app.a, true);
  EXPECT_EQ(app.a->activated, 1);
  EXPECT_EQ(app.a->deactivated, 0);
  app.activateView(app.b, true);
  // Switching notifies both sides once: the old view is deactivated and hidden, the new one
  // activated.
  EXPECT_EQ(app.a->deactivated, 1);
  EXPECT_EQ(app.b->activated, 1);
  EXPECT_TRUE(app.a->isHidden());
}

TEST_F(Windows, HostWithoutPartsIsRefused) {
  // The constructor does not call AfterConstruction, unlike TwoViews, so that the exception is
  // thrown inside the check and not while the object is built.
  struct NoHost : TBaseGUIApplication {
    NoHost() : TBaseGUIApplication({}) {}
    void viewFAQ() override {}
    void initializeViews() override {}
  } app;
  EXPECT_THROW(app.AfterConstruction(), std::runtime_error);
  EXPECT_THROW(app.MainWindow(), std::runtime_error);
}

// Posts from a worker thread as an order's worker does.
void PostFromWorker(WindowHandle w, std::vector<std::pair<TZuvMessage, int>> messages, std::atomic<bool>& shown) {
  // The handle and the messages are copied into the detached thread, because this function returns
  // before the thread is done. The flag is taken by reference, so the caller must keep it alive
  // while the thread still polls it.
  std::thread([w, messages, &shown] {
    // The start message opens the modal dialog. The others wait until the test has seen it, for at
    // most 500 rounds of 10 ms, about five seconds, so they cannot close a dialog that was not yet
    // inspected.
    PostToWindow(w, WM_ZUV_PROGRESS, 1, PackMessageParam(orderRecordsReadout, msgSTART, 0));
    for (int i = 0; i < 500 && !shown.load(); ++i) std::this_thread::yield(), std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (auto [k, v] : messages) PostToWindow(w, WM_ZUV_PROGRESS, 1, PackMessageParam(orderRecordsReadout, k, v));
  }).detach();
}

// The messages set the maximum to 200, the value to 50, then report success. The bar jumps from 50
// to 200 before the dialog closes, and no cancel is sent.
TEST_F(Windows, ProgressEndsWithoutCancelOnOk) {
  auto main = MakeMainForm();
  TProgressForm form(nullptr);
  int cancels = 0;
  form.CancelOrderProc = [&] { ++cancels; };
  std::atomic<bool> shown{false};
  int seenValue = -1;
  ScriptedAnswerer answerer;
  // The step takes only the progress dialog, and setting the flag lets the worker send the
  // remaining messages.
  answerer.add([&](QWidget* m) {
    if (m != form.Dialog()) return false;
    shown = true;
    return true;
  });
  QObject::connect(form.Dialog()->findChild<QProgressBar*>("progressBar"), &QProgressBar::valueChanged,
                   [&](int v) { seenValue = v; });
  PostFromWorker(form.Window(), {{msgPROGRESS_UPDATE_MAX, 200}, {msgPROGRESS, 50}, {msgOK, 0}}, shown);
  // Both conditions are needed: the dialog is also invisible before it opens.
  ASSERT_TRUE(WaitFor([&] { return shown.load() && !form.Dialog()->isVisible(); }));
  EXPECT_EQ(seenValue, 200);  // msgOK fills the bar
  EXPECT_EQ(cancels, 0);
  EXPECT_EQ(form.State().max, 200);
}

TEST_F(Windows, ProgressEscapeCancelsOnce) {
  auto main = MakeMainForm();
  TProgressForm form(nullptr);
  int cancels = 0;
  int onCancel = 0;
  form.CancelOrderProc = [&] { ++cancels; };
  form.OnCancel = [&](TProgressForm&) { ++onCancel; };
  std::atomic<bool> shown{false};
  ScriptedAnswerer answerer;
  answerer.add([&](QWidget* m) {
    if (m != form.Dialog()) return false;
    // Escape and close are two requests to leave, one after the other, yet the order is cancelled
    // a single time.
    QTest::keyClick(m, Qt::Key_Escape);
    form.Dialog()->close();
    shown = true;
    return true;
  });
  // After the cancel the worker answers with a close message, as an order that has stopped would.
  PostFromWorker(form.Window(), {{msgCLOSE, 0}}, shown);
  ASSERT_TRUE(WaitFor([&] { return shown.load() && !form.Dialog()->isVisible(); }));
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(onCancel, 0);  // Escape is no click on Cancel
  EXPECT_EQ(form.CancelCount(), 1);
}

TEST_F(Windows, ProgressCancelButtonCallsOnCancelThenCancels) {
  auto main = MakeMainForm();
  TProgressForm form(nullptr);
  // One list for both callbacks records their order as well as their number: OnCancel has to run
  // before the order is cancelled.
  std::vector<std::string> calls;
  form.CancelOrderProc = [&] { calls.push_back("cancelOrder"); };
  form.OnCancel = [&](TProgressForm&) { calls.push_back("OnCancel"); };
  std::atomic<bool> shown{false};
  ScriptedAnswerer answerer;
  answerer.add([&](QWidget* m) {
    if (m != form.Dialog()) return false;
    QTest::mouseClick(form.Dialog()->findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
    shown = true;
    return true;
  });
  // No message follows the start, so the click alone must make the dialog disappear.
  PostFromWorker(form.Window(), {}, shown);
  ASSERT_TRUE(WaitFor([&] { return shown.load() && !form.Dialog()->isVisible(); }));
  EXPECT_EQ(calls, (std::vector<std::string>{"OnCancel", "cancelOrder"}));
}

TEST_F(Windows, SaveDialogForcingExtensionAsksAgainAfterNo) {
  auto main = MakeMainForm();
  // This file is hit only after the extension is forced: a.txt becomes a.zuvcfg, which exists, so
  // the program asks. After No the file dialog returns, and b becomes b.zuvcfg, which is free.
  std::ofstream(dir + "/a.zuvcfg") << "keep";
  ScriptedAnswerer answerer;
  answerer.add(ScriptedAnswerer::AcceptFile(QString::fromStdString(dir + "/a.txt")));
  answerer.add(ScriptedAnswerer::ClickButton("No"));
  answerer.add(ScriptedAnswerer::AcceptFile(QString::fromStdString(dir + "/b")));
  std::string file;
  // SaveFile blocks in its dialogs, so it runs from the event loop. The result is empty until a
  // name has been accepted, which makes it the sign to wait for.
  QTimer::singleShot(0, [&] {
    EXPECT_TRUE(ZuvDlg().SaveFile("Save", dir + "/x.zuvcfg", ".zuvcfg", "Configuration|*.zuvcfg", kOptionsO, false,
                                  file, true));
  });
  ASSERT_TRUE(WaitFor([&] { return !file.empty(); }, 15000));
  EXPECT_EQ(file, dir + "/b.zuvcfg");
  // Two file dialogs and one question; a fourth dialog or a skipped question would change the
  // count.
  EXPECT_EQ(answerer.answered(), 3);
  // The refused file is read back to prove that answering No left its content alone.
  std::ifstream in(dir + "/a.zuvcfg");
  std::string kept((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(kept, "keep");
}

// The settings page in the UI language; the data folder is chosen in the
// folder dialog and becomes the data folder of the registry store.
TEST_F(Windows, SettingsPageSpeaksTheUiLanguageAndChangesTheDataFolder) {
  // The language is set before the form is built, as the captions are taken from it during
  // construction.
  SetLanguage(LANG_GERMAN);
  auto main = MakeMainForm();
  main->Backstage();  // the settings sheet is built with the backstage page
  const struct {
    const char* name;
    const char* caption;
  } captions[] = {
      {"chkAppSettingsuse_internet", "Internetverbindung für erweiterte Programmfunktionen zulassen"},
      {"chkAppSettingssupress_imp_msg", "Wichtigen Hinweis beim Start nicht anzeigen."},
      {"chkAppSettingsshow_con_log", "Verbindungsprotokoll anzeigen"},
      {"edtAppSettingsshow_range_finder", "Dialog zur Bereichsauswahl anzeigen, wenn die Anzahl der Werte überschreitet:"},
      {"chkAppSettingsshow_record_time_columns", "Spalten für Aufzeichnungsbeginn und -ende anzeigen"},
      {"chkAppSettingsfiles_show_full_path", "Vollständigen Dateipfad in der Spalte Dateiname anzeigen"},
      {"edtAppSettingsuser_data_folder", "Ordner der Datendateien"},
  };
  for (const auto& c : captions) {
    auto* w = main->findChild<QWidget*>(c.name);
    ASSERT_NE(w, nullptr) << c.name;
    // The captions are compared through the accessible names, so the test also proves that a
    // screen reader announces each control in the UI language.
    EXPECT_EQ(w->accessibleName(), QString::fromUtf8(c.caption)) << c.name;
  }

  // The folder has to exist before the folder dialog can choose it.
  const std::string other = dir + "/Documents/elsewhere";
  std::filesystem::create_directories(other);
  auto* edit = main->findChild<QLineEdit*>("edtAppSettingsuser_data_folder");
  EXPECT_FALSE(edit->isEnabled());
  ScriptedAnswerer answerer;
  answerer.add(ChooseFolder(other));
  QTimer::singleShot(0, [&] { main->findChild<QPushButton*>("btnAppSettingsuser_data_folder")->click(); });
  // The answered dialog alone is not enough, since the text is updated afterwards. The path gains
  // a closing slash on the way: elsewhere becomes elsewhere/.
  ASSERT_TRUE(WaitFor([&] { return answerer.done() && edit->text() == QString::fromStdString(other + "/"); }, 15000))
      << edit->text().toStdString();
  // The new folder has to arrive in three places: the store in memory, the setting, and the
  // registry file, where the text carries the prefix sz:.
  EXPECT_EQ(shell::RegistrySettings.sRegFileDir, other + "/");
  EXPECT_EQ(main->Settings().FUserDataFolder->AsString(), other + "/");
  platform::IniDocument registry;
  ASSERT_TRUE(registry.Load(dir + "/config/registry.ini"));
  EXPECT_EQ(registry.Get("Software\\Zuvotec\\Dovrane", "FileDir").value_or(""), "sz:" + other + "/");
}

// Qt's own file dialog speaks the UI language, and its columns fit their
// translated captions.
TEST_F(Windows, FileDialogSpeaksTheUiLanguageAndItsColumnsFit) {
  auto main = MakeMainForm();
  // The translations and the default locale apply to the whole process. The destructor puts them
  // back even when an ASSERT leaves the test early, and the member takes the current locale before
  // the German texts are installed.
  struct Restore {
    QLocale locale;
    ~Restore() {
      InstallQtTranslations("en");
      QLocale::setDefault(locale);
    }
  } restore;
  ASSERT_TRUE(InstallQtTranslations("de"));
  // A long file name makes the first column want more room, which would push the others out of
  // view if their widths were not managed.
  std::ofstream(dir + "/logger of the cold store, north wall.zuvcfg") << "x";
  QString lookIn, accept, cancel;
  std::vector<std::pair<int, int>> columns;  // width, width its caption and cells need
  int ticksSinceLoaded = 0, lastEnd = 0, viewport = 0;
  ScriptedAnswerer answerer;
  answerer.add([&](QWidget* m) {
    auto* dlg = qobject_cast<QFileDialog*>(m);
    if (!dlg) return false;
    // The folder loads in the background; the columns follow its rows.
    QTreeView* tree = dlg->findChild<QTreeView*>("treeView");
    // The ticks count only once rows exist, because the second condition is not evaluated before
    // that. The fifth such call goes on, which gives the columns time to follow the loaded rows.
    if (tree->model()->rowCount(tree->rootIndex()) == 0 || ++ticksSinceLoaded < 5) return false;
    lookIn = dlg->findChild<QLabel*>("lookInLabel")->text();
    QDialogButtonBox* buttons = dlg->findChild<QDialogButtonBox*>("buttonBox");
    // The ampersand marks the shortcut key and is no part of the visible word.
    accept = buttons->button(QDialogButtonBox::Save)->text().remove('&');
    cancel = buttons->button(QDialogButtonBox::Cancel)->text().remove('&');
    QHeaderView* h = tree->header();
    // Column 0 holds the file name and may be cut, so it is left out. The other three must fit,
    // which is why three entries are expected below.
    for (int c = 1; c < h->count(); ++c) {
      // The cast is needed to compile: QTreeView makes sizeHintForColumn protected, while it is
      // public in QAbstractItemView.
      columns.emplace_back(h->sectionSize(c),
                           std::max(h->sectionSizeHint(c), static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(c)));
      lastEnd = h->sectionViewportPosition(c) + h->sectionSize(c);
    }
    viewport = tree->viewport()->width();
    // The rejection is queued so that this step returns before the dialog starts to close.
    QMetaObject::invokeMethod(dlg, "reject", Qt::QueuedConnection);
    return true;
  });
  std::string file;
  bool returned = false;
  // A rejected dialog leaves the file name empty, so a separate flag tells that the call has
  // returned.
  QTimer::singleShot(0, [&] {
    ZuvDlg().SaveFile("Save", dir + "/x.zuvcfg", ".zuvcfg", "Configuration|*.zuvcfg", kOptionsO, false, file, false);
    returned = true;
  });
  ASSERT_TRUE(WaitFor([&] { return returned; }, 15000));
  EXPECT_EQ(lookIn, "Suchen in:");
  EXPECT_EQ(accept, "Speichern");
  EXPECT_EQ(cancel, "Abbrechen");
  ASSERT_EQ(columns.size(), 3u);
  // Each width must be at least what the caption and the widest cell ask for, and together the
  // columns must still end within the viewport.
  for (const auto& [width, needed] : columns) EXPECT_GE(width, needed);
  EXPECT_LE(lastEnd, viewport) << "the last column is not cut off";
}

// Text from outside, such as a device's name, may contain markup characters. They have to appear
// literally, so both the unchanged text and the plain format are checked.
TEST_F(Windows, MessageBoxShowsOutsideTextAsPlainText) {
  auto main = MakeMainForm();
  QString shownText;
  Qt::TextFormat format = Qt::AutoText;
  ScriptedAnswerer answerer;
  answerer.add([&](QWidget* m) {
    auto* box = qobject_cast<QMessageBox*>(m);
    if (!box) return false;
    shownText = box->text();
    format = box->textFormat();
    box->button(QMessageBox::NoButton);
    // The box is modal; clicking its buttons closes it and lets ShowErrMsg return.
    for (QAbstractButton* b : box->buttons()) b->click();
    return true;
  });
  bool done = false;
  QTimer::singleShot(0, [&] {
    ZuvDlg().ShowErrMsg("<b>Logger</b> & co");
    done = true;
  });
  ASSERT_TRUE(WaitFor([&] { return done; }));
  EXPECT_EQ(shownText, "<b>Logger</b> & co");
  EXPECT_EQ(format, Qt::PlainText);
}

// A box of the program that the test did not expect: the answerer reports
// it and closes it, so the call that showed it returns.
void ShowAnUnexpectedBox() {
  ScriptedAnswerer answerer;
  // Shortens the time after which an unanswered box is reported and closed, so that the test does
  // not have to wait long.
  answerer.setUnansweredMs(300);
  // An error box offers no button called No, so this step cannot take it and is still queued at
  // the end.
  answerer.add(ScriptedAnswerer::ClickButton("No"));
  bool done = false;
  QTimer::singleShot(0, [&] {
    ZuvDlg().ShowErrMsg("SN1 - The read-out failed: timeout");
    done = true;
  });
  EXPECT_TRUE(WaitFor([&] { return done; }, 10000));
  EXPECT_FALSE(answerer.done()) << "the step for a Yes/No question is left";
}

TEST_F(Windows, AMessageBoxNoStepTakesFailsTheTestInsteadOfHangingIt) {
  auto main = MakeMainForm();
  // The macro's statement may not use local variables of the test, which is why the scenario is a
  // function of its own. Exactly one failure with this text is expected; the one step left is the
  // unused No.
  EXPECT_NONFATAL_FAILURE(ShowAnUnexpectedBox(),
                          "no step answered the message box \"SN1 - The read-out failed: timeout\" (1 steps left)");
}

TEST_F(Windows, NoticeDialogAnswersYesWhenTicked) {
  TFormImportantMessage dialog;
  // The markup is there to prove that the label treats the notice as plain text.
  dialog.setMessage("<i>Maintenance</i>");
  ScriptedAnswerer answerer;
  answerer.add([&](QWidget* m) {
    if (m != &dialog) return false;
    EXPECT_EQ(m->findChild<QLabel*>("cxLabel1")->textFormat(), Qt::PlainText);
    m->findChild<QCheckBox*>("chkDoNotShow")->setChecked(true);
    m->findChild<QPushButton*>("btnOK")->click();
    return true;
  });
  // Ticked means mrYes, that is, do not show this notice again.
  EXPECT_EQ(dialog.execNotice(), mrYes);
  // The second step leaves the box alone. As the same dialog object is used again, the answer mrNo
  // also proves that the earlier tick was not carried over.
  answerer.add([&](QWidget* m) {
    m->findChild<QPushButton*>("btnOK")->click();
    return true;
  });
  EXPECT_EQ(dialog.execNotice(), mrNo);
}

TEST_F(Windows, FinishStillQueuedInAClosedWindowGoesToTheController) {
  // Stands in for the GUI invoker and keeps the jobs instead of running them, so the test can
  // count them and choose the moment.
  struct Recorder : TGuiInvoker {
    std::vector<std::function<void()>> jobs;
    void Queue(std::function<void()> fn) override { jobs.push_back(std::move(fn)); }
  } recorder;
  SetGuiInvoker(&recorder);
  int handled = 0;
  // Held by a plain pointer because the test deletes it at an exact point, while messages are
  // still waiting.
  auto* target = new TQtMessageTarget([&](std::uint32_t, WParam, LParam) { ++handled; });
  const WindowHandle h = target->handle();
  // The join ensures that both messages are posted before the deletion. No event loop runs in
  // between, so the handler has not seen either.
  std::thread([h] {
    PostToWindow(h, WM_ZUV_PROGRESS, 77, PackMessageParam(orderReadSetup, msgPROGRESS, 5));
    PostToWindow(h, WM_ZUV_FINISHED, 77, PackMessageParam(orderReadSetup, msgOK, 0));
  }).join();
  delete target;  // before the GUI thread got to the messages
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(handled, 0);
  // Progress for a closed window is worthless and dropped. The finish must not be lost, so it is
  // handed to the invoker.
  ASSERT_EQ(recorder.jobs.size(), 1u);  // the finish only
  recorder.jobs[0]();                   // no controller 77 runs that order: nothing happens
  // The handle stays dead after the deletion: a new post is refused instead of being queued.
  EXPECT_EQ(PostToWindow(h, WM_ZUV_FINISHED, 77, 0), PostResult::failed);
  // The invoker is shared by the process and recorder is a local, so the pointer has to be
  // withdrawn before the test ends.
  SetGuiInvoker(nullptr);
}

TEST_F(Windows, MessagesKeepTheirOrderAcrossAModalLoop) {
  std::vector<int> seen;
  TQtMessageTarget* target = nullptr;
  // The first message is recorded, then its handler runs a loop of its own. Messages 2 and 3 must
  // arrive inside that loop, while the first call is still active, and in the order they were
  // posted.
  target = new TQtMessageTarget([&](std::uint32_t, WParam, LParam l) {
    seen.push_back(static_cast<int>(l));
    if (l == 1) {  // the first one opens a modal loop, as msgSTART does
      QEventLoop loop;
      // The timer fires inside the nested loop and ends it once all three were seen. The five
      // seconds keep a lost message from hanging the test.
      QTimer::singleShot(0, [&] { WaitFor([&] { return seen.size() == 3; }, 5000); loop.quit(); });
      loop.exec();
    }
  });
  // All three are queued before any event loop runs, so 2 and 3 are already waiting when the first
  // one opens its loop.
  for (int i = 1; i <= 3; ++i) target->post(WM_ZUV_PROGRESS, 0, static_cast<LParam>(i));
  ASSERT_TRUE(WaitFor([&] { return seen.size() == 3; }));
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
  delete target;
}

}  // namespace
}  // namespace zuv::gui::test

#include <QLabel>
#include <QVBoxLayout>
#include <QWizardPage>

#include "core/gui/ubWizard.h"
#include "core/ubWizardRules.h"

namespace zuv::gui::test {
namespace {

// A wizard with a chosen number of empty pages. setValues decides whether it is shown at all, and
// ApplyWizzard supplies a value that is easy to recognise as the result of finishing.
class PagesWizard : public TBaseWizard {
 public:
  PagesWizard(int pages, bool show) : FShow(show) {
    for (int i = 0; i < pages; ++i) {
      auto* p = new QWizardPage(this);
      p->setObjectName(QString("page%1").arg(i));
      addPage(p);
    }
  }
  bool setValues() override { return FShow; }
  int ApplyWizzard() override { return 111111; }
  bool FShow;
};

TEST(WizardRules, FinishStartPageAndBack) {
  // The callback's result is passed on when the first flag is false or both are true. With only
  // the first one set the answer is 2, the same as for a cancelled wizard.
  EXPECT_EQ(WizardFinishResult(false, false, [] { return 444444; }), 444444);
  EXPECT_EQ(WizardFinishResult(true, true, [] { return 111111; }), 111111);
  int applied = 0;
  // The lambda counts its calls before it returns, which shows that in this case it is not called
  // at all.
  EXPECT_EQ(WizardFinishResult(true, false, [&] { return ++applied, 111111; }), 2);
  EXPECT_EQ(applied, 0);
  // Without pages there is no start page, hence -1. The first page is skipped only if another
  // follows: one page starts at 0, two pages start at 1.
  EXPECT_EQ(WizardStartPage(0, true), -1);
  EXPECT_EQ(WizardStartPage(1, true), 0);
  EXPECT_EQ(WizardStartPage(2, true), 1);
  EXPECT_EQ(WizardStartPage(2, false), 0);
  // A single page has nothing to go back to, so the button appears from two pages on.
  EXPECT_FALSE(WizardShowsBack(1));
  EXPECT_TRUE(WizardShowsBack(2));
}

TEST_F(Windows, WizardWithoutValuesIsNotShownAndAnswersCancel) {
  TBaseWizard plain;
  ScriptedAnswerer answerer;
  // This step would accept any widget, so a count of zero means that no dialog appeared.
  answerer.add([](QWidget*) { return true; });
  EXPECT_EQ(plain.ShowModalZuvCfg(nullptr), 2);
  EXPECT_EQ(answerer.answered(), 0);
}

TEST_F(Windows, WizardSkipsItsFirstPageAndFinishAnswersItsResult) {
  PagesWizard w(2, true);
  // With two pages and the first one skipped, the wizard opens on the second. Back is still
  // visible, because that depends on the number of pages and not on the start page.
  w.FSkipFirstPage = true;
  int pageSeen = -1;
  bool backVisible = false;
  ScriptedAnswerer answerer;
  answerer.add([&](QWidget* m) {
    auto* wiz = qobject_cast<QWizard*>(m);
    if (!wiz) return false;
    pageSeen = wiz->currentId();
    backVisible = wiz->button(QWizard::BackButton)->isVisible();
    // Queued, so that the step has returned and been counted before the wizard ends.
    QMetaObject::invokeMethod(wiz, "accept", Qt::QueuedConnection);
    return true;
  });
  EXPECT_EQ(w.ShowModalZuvCfg(nullptr), 111111);
  // Page ids are given by the wizard, so the expected one is looked up by position instead of
  // being written as a number.
  EXPECT_EQ(pageSeen, w.pageIds().value(1));
  EXPECT_TRUE(backVisible);
  // The counterpart with one page: no Back button, and rejecting it answers 2 instead of the
  // result of ApplyWizzard.
  PagesWizard one(1, true);
  answerer.add([&](QWidget* m) {
    auto* wiz = qobject_cast<QWizard*>(m);
    if (!wiz) return false;
    backVisible = wiz->button(QWizard::BackButton)->isVisible();
    QMetaObject::invokeMethod(wiz, "reject", Qt::QueuedConnection);
    return true;
  });
  EXPECT_EQ(one.ShowModalZuv(nullptr), 2);
  EXPECT_FALSE(backVisible);
}

}  // namespace
}  // namespace zuv::gui::test

#include "core/gui/QtZuvDlg.h"

namespace zuv::gui::test {
namespace {

// The input alternates captions and patterns, separated by bars. A caption that already names its
// patterns in brackets must not get them twice.
TEST(QtFilter, PatternsOnceFromThePatternPart) {
  EXPECT_EQ(QtFilterFromPattern("ZIP (*.zip)|*.zip"), "ZIP (*.zip)");
  // Semicolons between patterns become spaces and the pairs are joined by two semicolons, which is
  // the form Qt's file dialog expects.
  EXPECT_EQ(QtFilterFromPattern("Data logger files|*.zuvcfg610;*.zuvcfg610c|All|*.*"),
            "Data logger files (*.zuvcfg610 *.zuvcfg610c);;All (*.*)");
  EXPECT_EQ(QtFilterFromPattern(""), "");
}

}  // namespace
}  // namespace zuv::gui::test

namespace zuv::gui::test {
namespace {

// The dialog is a child of the main window, so Qt destroys it together with its parent while the
// form object lives on. The form then has to report a null dialog and its window handle has to
// refuse messages.
TEST_F(Windows, ProgressFormOutlivingTheMainWindowIsSafe) {
  auto main = MakeMainForm();
  auto form = std::make_unique<TProgressForm>(nullptr);
  EXPECT_EQ(form->Dialog()->parentWidget(), main.get());
  const WindowHandle w = form->Window();
  main.reset();  // the controllers, and their forms, go after all windows
  EXPECT_EQ(form->Dialog(), nullptr);
  EXPECT_EQ(PostToWindow(w, WM_ZUV_PROGRESS, 1, PackMessageParam(orderReadSetup, msgSTART, 0)), PostResult::failed);
  // Destroying the form last must not delete the dialog a second time.
  form.reset();
}

}  // namespace
}  // namespace zuv::gui::test
