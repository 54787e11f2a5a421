// Web notices against a local HTTP server, the new version's download, and
// the program's start and end as a whole.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <chrono>
#include <condition_variable>
#include <fstream>

#include "platform/IniFile.h"
#include "platform/SingleInstance.h"
#include "tests/sim/SerialLoggerSim.h"
#include "tests/sim/SimZUV610C.h"
#include "shell/gui/ubDovrane.h"
#include "shell/gui/ubGUIApplication.h"
#include "shell/gui/ubWebNotices.h"
#include "shell/gui/ufWelcome.h"
#include "shell/ubExternalTools.h"
#include "tests/shell/gui/gui_support.h"

// Exercises the start-up notices, the download of a new version and the whole built program from
// start to exit. The web tests talk to a local HTTP server whose routes are registered before the
// main form is pointed at it, and Download adds file routes to the same fixture. Modal dialogs
// block the call that opens them, so the answering steps are queued in a ScriptedAnswerer
// beforehand. The Program tests spawn the executable with its folders under a temporary one, read
// its output until it closes, then judge the exit code and the files left behind.
extern char** environ;

namespace zuv::gui::test {
namespace {

class WebNotices : public GuiFixture {
 protected:
  void SetUp() override {
    GuiFixture::SetUp();
    // The message list is shared by the whole process, so it is cleared before and after each
    // test; a list left by an earlier test would break the check for null.
    SetMessageList(nullptr);
    // The handler reads status and noticeBody when a request arrives, so a test can still change
    // them after SetUp.
    srv.server.Get("/wp-json/zuvx/v1/messages/important_message_en", [this](const httplib::Request& r, httplib::Response& res) {
      srv.record(r);
      // Any status but 200 is answered without a body; noticeBody is then not sent.
      if (status != 200) {
        res.status = status;
        return;
      }
      res.set_content(noticeBody, "application/json");
    });
    // The list names a different text than the single notice, which lets a test tell which of the
    // two replies reached a control.
    srv.server.Get("/wp-json/zuvx/v1/messages/", [this](const httplib::Request& r, httplib::Response& res) {
      srv.record(r);
      res.set_content(R"({"important_message_en":"From the list","software_latest_version":"9.0.0",
                          "software_latest_version_url":")" + srv.base() + R"(/files/dovrane-9.zip"})",
                      "application/json");
    });
    main = MakeMainForm();
    main->setWebEndpoint(srv.base());
    app = std::make_unique<TGUIApplication>(*main);
  }
  // The application object was built on a reference to the main form, so it has to go first.
  void TearDown() override {
    app.reset();
    main.reset();
    SetMessageList(nullptr);
    GuiFixture::TearDown();
  }
  shell::TApplicationSettings& Settings() { return main->Settings(); }

  LocalServer srv;
  std::string noticeBody = R"({"value":"Server maintenance"})";
  int status = 200;
  std::unique_ptr<TMainForm> main;
  std::unique_ptr<TGUIApplication> app;
  TFormImportantMessage dialog;
};

// Returning false leaves the step in the queue for a later widget, so the step passes over windows
// that lack the check box. The box is ticked before the click, because the click ends the dialog.
ScriptedAnswerer::Step TickAndOk() {
  return [](QWidget* m) {
    auto* box = m->findChild<QCheckBox*>("chkDoNotShow");
    if (!box) return false;
    box->setChecked(true);
    m->findChild<QPushButton*>("btnOK")->click();
    return true;
  };
}

// With the setting off, neither the notice nor the list is asked for, and the list stays null.
TEST_F(WebNotices, NoInternetUseMakesNoRequest) {
  Settings().FUseInternet->Value = false;
  StartWebRequests(*main, dialog, *app->WelcomeView());
  EXPECT_TRUE(srv.Paths().empty());
  EXPECT_EQ(MessageList(), nullptr);
}

TEST_F(WebNotices, NewNoticeIsShownAndTickedBoxSuppressesIt) {
  // The suppress flag belongs to the text stored beside it. The server sends another text, so the
  // dialog appears although the flag is set, and the tick sets the flag again for the new text.
  Settings().FLatestImportantMessageSign->Value = std::string("older notice");
  Settings().FSuppressImportantMessage->Value = true;
  ScriptedAnswerer answerer;
  answerer.add(TickAndOk());
  StartWebRequests(*main, dialog, *app->WelcomeView());
  EXPECT_EQ(answerer.answered(), 1);
  EXPECT_EQ(Settings().FLatestImportantMessageSign->AsString(), "Server maintenance");
  EXPECT_TRUE(Settings().FSuppressImportantMessage->AsBool());
  const auto paths = srv.Paths();
  // The size is asserted before the indexing. The order matters as well: the single notice is
  // fetched first, the list second.
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0], "/wp-json/zuvx/v1/messages/important_message_en");
  EXPECT_EQ(paths[1], "/wp-json/zuvx/v1/messages/");
  // Both requests carry a query string of 17 characters; only its length is checked.
  for (const std::string& q : srv.Queries()) EXPECT_EQ(q.size(), 17u) << q;
  // The list feeds the Notice sheet and the new-version hint.
  ASSERT_NE(MessageList(), nullptr);
  EXPECT_EQ(app->WelcomeView()->getImportantMessageText(), "From the list");
  // The view is asked for before the window is shown and becomes current once the window is ready.
  // The panel's isVisible also needs its window on screen, hence the show before the checks.
  app->activateView(app->WelcomeView(), false);
  main->show();
  ASSERT_TRUE(WaitFor([&] { return app->CurrentView() == app->WelcomeView(); }));
  EXPECT_TRUE(app->WelcomeView()->findChild<QWidget*>("pnlNewApplicationAvailable")->isVisible());
  EXPECT_EQ(main->Backstage()->findChild<QPlainTextEdit*>("memImportantMessages")->toPlainText(), "From the list");
}

TEST_F(WebNotices, SameNoticeInOtherCaseStaysHidden) {
  // Differs from the server's text in case only, which counts as the same notice. With the flag
  // set nothing is shown, and the stored spelling is left as it was.
  Settings().FLatestImportantMessageSign->Value = std::string("SERVER maintenance");
  Settings().FSuppressImportantMessage->Value = true;
  ScriptedAnswerer answerer;
  // No dialog is expected, but the step stays queued so that one appearing by mistake is closed
  // and counted instead of blocking the test.
  answerer.add(TickAndOk());
  ShowStartNotice(*main, dialog);
  EXPECT_EQ(answerer.answered(), 0);
  EXPECT_EQ(Settings().FLatestImportantMessageSign->AsString(), "SERVER maintenance");
  EXPECT_TRUE(Settings().FSuppressImportantMessage->AsBool());
}

TEST_F(WebNotices, EmptyNoticeSuppressesWithoutShowing) {
  noticeBody = R"({"value":""})";
  // An empty notice replaces the stored \"old\" with an empty text and sets the flag, without
  // opening the dialog.
  Settings().FLatestImportantMessageSign->Value = std::string("old");
  ScriptedAnswerer answerer;
  answerer.add(TickAndOk());
  ShowStartNotice(*main, dialog);
  EXPECT_EQ(answerer.answered(), 0);
  EXPECT_TRUE(Settings().FSuppressImportantMessage->AsBool());
  EXPECT_EQ(Settings().FLatestImportantMessageSign->AsString(), "");
}

TEST_F(WebNotices, FailuresAreSilent) {
  ScriptedAnswerer answerer;
  answerer.add(TickAndOk());
  // Three kinds of failure: an HTTP error, a body that is no JSON, and valid JSON that is an array
  // instead of an object. None may open the dialog or change the stored settings.
  for (auto [code, body] : {std::pair{500, R"({"value":"x"})"}, std::pair{200, "not json"}, std::pair{200, "[1]"}}) {
    status = code;
    noticeBody = body;
    ShowStartNotice(*main, dialog);
  }
  EXPECT_EQ(answerer.answered(), 0);
  EXPECT_FALSE(Settings().FSuppressImportantMessage->AsBool());
  EXPECT_EQ(Settings().FLatestImportantMessageSign->AsString(), "");
  main->setWebEndpoint("");  // no address: no request at all
  // The loop above has already made requests, so the count is compared with its value here and not
  // with zero.
  const auto before = srv.Paths().size();
  ShowStartNotice(*main, dialog);
  EXPECT_EQ(srv.Paths().size(), before);
}

TEST_F(WebNotices, SlowServerIsGivenUpWithinTheTimeOuts) {
  // Shared with the server's thread, which may outlive this test body.
  struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
  };
  // The handler captures the shared pointer by value, which keeps the mutex and the condition
  // alive for as long as the server's thread uses them.
  auto gate = std::make_shared<Gate>();
  srv.server.Get("/slow/wp-json/zuvx/v1/messages/important_message_en",
                 [gate](const httplib::Request&, httplib::Response& res) {
                   std::unique_lock l(gate->m);
                   // The predicate covers a release that comes before the wait as well as spurious
                   // wake-ups. The ten seconds bound the handler even if no release arrives.
                   gate->cv.wait_for(l, std::chrono::seconds(10), [&] { return gate->release; });
                   res.set_content(R"({"value":"late"})", "application/json");
                 });
  main->setWebEndpoint(srv.base() + "/slow");
  QElapsedTimer t;
  t.start();
  ShowStartNotice(*main, dialog);
  // The limit is the sum of the connect and response time-outs plus 500 ms of slack, which must
  // stay well below the handler's ten seconds for the test to prove anything.
  EXPECT_LT(t.elapsed(), kWebConnectTimeoutMs + kWebResponseTimeoutMs + 500);
  EXPECT_EQ(Settings().FLatestImportantMessageSign->AsString(), "");
  {
    // The flag changes under the lock, so the handler cannot miss it between its check and its
    // wait. The server's thread is then free without sitting out the rest of its time.
    std::lock_guard l(gate->m);
    gate->release = true;
  }
  gate->cv.notify_all();
}

class Download : public WebNotices {
 protected:
  void SetUp() override {
    WebNotices::SetUp();
    srv.server.Get("/files/good.zip", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(4096, 'z'), "application/zip");
    });
    srv.server.Get("/files/short.zip", [](const httplib::Request&, httplib::Response& res) {
      // The reply announces 1000 bytes. The first call delivers 10, the next has offset 10 and
      // returns false, so the client receives a truncated body under a successful status.
      res.set_content_provider(1000, "application/zip", [](size_t offset, size_t, httplib::DataSink& sink) {
        if (offset > 0) return false;  // the connection breaks after 10 bytes
        sink.write("0123456789", 10);
        return true;
      });
    });
    // The old content shows whether a failed download touched the file, and its existence makes
    // the file dialog ask about replacing it.
    std::ofstream(dir + "/target.zip") << "previous";
  }
  // Runs the download of `path` into target.zip; the message box text.
  QString Run(const std::string& path) {
    // Only the address is put into the list, since the download is tested without fetching the
    // list first.
    SetMessageList(std::make_unique<nlohmann::json>(
        nlohmann::json{{"software_latest_version_url", srv.base() + path}}));
    QString boxText;
    // The steps follow the order of the dialogs: choose the file, confirm the replacement, then
    // read the result.
    ScriptedAnswerer answerer;
    answerer.add(ScriptedAnswerer::AcceptFile(QString::fromStdString(dir + "/target.zip")));
    answerer.add([](QWidget* m) {  // the file dialog's own question: replace it
      auto* box = qobject_cast<QMessageBox*>(m);
      // The Yes button tells the replace question from the result box; a box without one is left
      // to the next step.
      if (!box || !box->button(QMessageBox::Yes)) return false;
      box->button(QMessageBox::Yes)->click();
      return true;
    });
    answerer.add([&](QWidget* m) {
      auto* box = qobject_cast<QMessageBox*>(m);
      if (!box) return false;
      boxText = box->text();
      box->buttons().front()->click();
      return true;
    });
    // The download opens modal dialogs and blocks, so it is started from the event loop that
    // WaitFor runs while the answerer works through its steps.
    QTimer::singleShot(0, [&] { app->WelcomeView()->startNewVersionDownload(); });
    EXPECT_TRUE(WaitFor([&] { return answerer.done(); }, 20000));
    return boxText;
  }
  std::string Target() {
    std::ifstream in(dir + "/target.zip");
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
};

TEST_F(Download, CompleteReplyReplacesTheFile) {
  EXPECT_EQ(Run("/files/good.zip").trimmed(), "Download completed.");
  EXPECT_EQ(Target(), std::string(4096, 'z'));
  // The search text ends in a dot: target.zip itself does not match, but a name such as
  // target.zip.abc would.
  for (const auto& e : std::filesystem::directory_iterator(dir))  // no temporary left beside it
    EXPECT_EQ(e.path().string().find("target.zip."), std::string::npos) << e.path();
}

TEST_F(Download, MissingOrBrokenReplyLeavesTheFile) {
  // The first address has no route and gets an error status, the second breaks off after 10 of
  // 1000 bytes. The second round relies on the first having left the old content in place.
  for (const char* path : {"/files/none.zip", "/files/short.zip"}) {
    const QString text = Run(path);
    EXPECT_NE(text.trimmed(), "Download completed.") << path;
    EXPECT_FALSE(text.isEmpty()) << path;
    EXPECT_EQ(Target(), "previous") << path;
  }
  for (const auto& e : std::filesystem::directory_iterator(dir))
    EXPECT_EQ(e.path().string().find("target.zip."), std::string::npos) << e.path();
}

// Runs the program with private folders; its exit code (-1 on time-out, -3
// when a signal ended it). `whileRunning` is asked every few milliseconds
// until it returns true.
int RunProgram(const std::string& dir, std::vector<std::string> env, int timeoutMs, std::string* out = nullptr,
               std::function<bool(pid_t)> whileRunning = {}) {
  const std::string exe = std::string(ZUV_BINARY_DIR) + "/shell/gui/dovrane";
  // The environment is built from nothing instead of inherited, so the user's own settings and
  // display play no part in the run.
  std::vector<std::string> vars = {"HOME=" + dir, "XDG_CONFIG_HOME=" + dir + "/cfg", "XDG_DATA_HOME=" + dir + "/data",
                                   "XDG_RUNTIME_DIR=" + dir + "/rt", "XDG_DOCUMENTS_DIR=" + dir + "/Documents",
                                   "QT_QPA_PLATFORM=offscreen", "PATH=/usr/bin:/bin"};
  vars.insert(vars.end(), env.begin(), env.end());
  // These pointers refer to the strings inside vars, so vars must be complete by now; a later
  // insertion could move the strings. The list ends with a null pointer, as posix_spawn requires.
  std::vector<char*> envp;
  for (auto& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
  int pipefd[2];
  // A result of -2 means that the program was not started, here or when the spawn fails below.
  if (::pipe(pipefd) != 0) return -2;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Only standard output goes into the pipe; error output still goes where the test's own does.
  posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
  posix_spawn_file_actions_addclose(&fa, pipefd[0]);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv, envp.data());
  // The parent closes its own write end next. While that stayed open, read would not report the
  // end of the output after the program had gone.
  posix_spawn_file_actions_destroy(&fa);
  ::close(pipefd[1]);
  if (rc != 0) {
    ::close(pipefd[0]);
    return -2;
  }
  // Reading until the program closes its output is the wait; the deadline
  // kills it.
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool timedOut = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    // Once the callback has returned true it is emptied, so its action happens once and the poll
    // below may use the whole remaining time.
    if (whileRunning && whileRunning(pid)) whileRunning = {};
    pollfd p{pipefd[0], POLLIN, 0};
    // With a callback pending, the poll wakes every 20 ms to ask it again. A time-out or an
    // interrupted poll goes back to the deadline check.
    if (::poll(&p, 1, whileRunning ? 20 : static_cast<int>(left.count())) <= 0) continue;
    char buf[512];
    const ssize_t n = ::read(pipefd[0], buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(pipefd[0]);
  // The kill has to precede waitpid, which would otherwise block on a program that does not end.
  // Waiting also collects the process, so no zombie is left.
  if (timedOut) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (out) *out = text;
  if (timedOut) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X in place, so it needs a writable string that ends in them.
    std::string tmpl = (std::filesystem::temp_directory_path() / "zuvprog.XXXXXX").string();
    dir = mkdtemp(tmpl.data());
    std::filesystem::create_directories(dir + "/rt");
    // The XDG rules require the runtime folder to be accessible to its owner alone.
    std::filesystem::permissions(dir + "/rt", std::filesystem::perms::owner_all);
    std::filesystem::create_directories(dir + "/Documents");
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string dir;
};

TEST_F(Program, SecondStartEndsAtOnceWithoutAWindow) {
  // The test itself holds the lock, under the same name and in the runtime folder the program is
  // given, so the program counts as the second start.
  TSingleInstance first("Dovrane-SingleInstance", dir + "/rt");
  ASSERT_TRUE(first.Owned());
  std::string out;
  // A second start ends by itself; the deadline only stops one that does
  // not, and leaves room for a slow start on a busy machine (ASan: ~1 s).
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(RunProgram(dir, {"ZUV_DOVRANE_SCREENSHOTS=" + dir + "/shots"}, 30000, &out), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));
  EXPECT_EQ(out, "");                                    // no screenshot: no window was made
  EXPECT_FALSE(std::filesystem::exists(dir + "/cfg"));  // and nothing was read or written
}

TEST_F(Program, SimulatedLoggerIsFoundAndItsViewComesFirst) {
  // The simulated logger has to be running before the program starts, as its path is handed over
  // through the environment. The program reports the view it opened on its output, which is what
  // gets searched.
  sim::SerialLoggerSim logger(sim::SimZUV610C::Identity(61234));
  sim::SimZUV610C::Attach(logger);
  ASSERT_TRUE(logger.start());
  std::string out;
  ASSERT_EQ(RunProgram(dir, {"ZUV_DOVRANE_SCREENSHOTS=" + dir + "/shots", "ZUV_DOVRANE_SIM_PORT=" + logger.path()},
                       60000, &out),
            0);
  EXPECT_NE(out.find("view: ViewDataloggers"), std::string::npos) << out;
}

// The same run without a simulated port: nothing is found, so the Welcome view stays in front.
TEST_F(Program, WithoutALoggerTheWelcomeViewComesFirst) {
  std::string out;
  ASSERT_EQ(RunProgram(dir, {"ZUV_DOVRANE_SCREENSHOTS=" + dir + "/shots"}, 60000, &out), 0);
  EXPECT_NE(out.find("view: ViewWelcome"), std::string::npos) << out;
}

TEST_F(Program, FirstRunWritesVersionAndInstallationOnClose) {
  std::string out;
  ASSERT_EQ(RunProgram(dir, {"ZUV_DOVRANE_SCREENSHOTS=" + dir + "/shots"}, 60000, &out), 0);
  EXPECT_NE(out.find("main-window.png"), std::string::npos) << out;
  platform::IniDocument ini;
  // The registry is kept as an INI file below XDG_CONFIG_HOME, with the key path as section name.
  // It is read after the program has ended, when the closing has written it.
  ASSERT_TRUE(ini.Load(dir + "/cfg/zuv/registry.ini"));
  const auto version = ini.Get("Software\\Zuvotec\\Dovrane", "Version");
  ASSERT_TRUE(version.has_value());
  EXPECT_NE(version->find("1."), std::string::npos) << *version;
  EXPECT_TRUE(ini.Get("Software\\Zuvotec\\Dovrane", "Installation").has_value());
  // The lock is free again for the next start.
  TSingleInstance next("Dovrane-SingleInstance", dir + "/rt");
  EXPECT_TRUE(next.Owned());
}

// The built program finds the card reader among its external tools.
TEST(BuiltTree, ExternalToolsListSillek) {
  const std::string bin = ZUV_BINARY_DIR;
  const auto tools = shell::ListExternalTools(bin + "/shell/gui/Tools");
  // The tool is looked up by its shown name. Its path may lead through links, so both sides are
  // made canonical before they are compared.
  const auto sillek = std::find_if(tools.begin(), tools.end(), [](const auto& t) { return t.DisplayName == "Sillek"; });
  ASSERT_NE(sillek, tools.end());
  EXPECT_EQ(sillek->Category, "") << "listed under General";
  EXPECT_EQ(std::filesystem::canonical(sillek->FilePath), std::filesystem::canonical(bin + "/sillek/app/gui/sillek"));
}

TEST_F(Program, TerminationRequestClosesAsTheWindowDoes) {
  sim::SerialLoggerSim logger(sim::SimZUV610C::Identity(61235));
  sim::SimZUV610C::Attach(logger);
  ASSERT_TRUE(logger.start());
  // The card reader's listener is up once the main window exists.
  const std::string listener = dir + "/rt/ZUV.DOVRANE.MSG.V1.msg";
  // No screenshot folder is given here, so the run ends through the signal. The callback returns
  // false until the listener's file exists and true after the signal, which is thus sent once.
  const int rc = RunProgram(dir, {"ZUV_DOVRANE_SIM_PORT=" + logger.path()}, 60000, nullptr, [&](pid_t pid) {
    if (!std::filesystem::exists(listener)) return false;
    ::kill(pid, SIGTERM);
    return true;
  });
  // Zero proves that the program handled SIGTERM and left normally; death by the signal would give
  // -3.
  EXPECT_EQ(rc, 0);
  // The settings, the registry and the freed lock are what an ordinary close leaves, so all three
  // are checked.
  platform::IniDocument settings;
  EXPECT_TRUE(settings.Load(dir + "/data/Zuvotec/Dovrane/dovrane-settings.ini"));
  platform::IniDocument registry;
  ASSERT_TRUE(registry.Load(dir + "/cfg/zuv/registry.ini"));
  EXPECT_TRUE(registry.Get("Software\\Zuvotec\\Dovrane", "Version").has_value());
  TSingleInstance next("Dovrane-SingleInstance", dir + "/rt");
  EXPECT_TRUE(next.Owned());
}

}  // namespace
}  // namespace zuv::gui::test
