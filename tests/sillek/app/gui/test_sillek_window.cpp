#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "core/gui/QtZuvDlg.h"
#include "core/ucZuvDlg.h"
#include "platform/Broadcast.h"
#include "platform/Registry.h"
#include "sillek/app/gui/ufMain.h"
#include "sillek/app/uLanguage.h"
#include "sillek/app/wizard/uSettings.h"
#include "sillek/buffers/uBuffers.h"
#include "sillek/card/uRecInfo.h"
#include "sillek/model/uZUV.h"
#include "tests/core/gui/ScriptedAnswerer.h"
#include "tests/sillek/card/CardFixture.h"

extern char** environ;

using namespace sillek;
using namespace cardfixture;
using zuv::gui::test::ScriptedAnswerer;
using zuv::gui::test::WaitFor;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kSec = 1'024'000;
const std::int64_t kT0 = std::int64_t{86400} * 9000 * kSec;

// One ZUV610 recording of two pages: RH, T and analog input 1.
std::vector<Cluster> Card() {
  Cluster a;
  a.cls = 0x6601;
  a.ver = a.verPc = 0x0402;
  a.sn = 4711;
  const std::uint16_t mask = (1 << 5) | (1 << 7) | (1 << 9);
  Bytes a1 = Text("Pres", 4);
  Cat(a1, Text("bar", 4));
  Cat(a1, Packed(1.0f));
  Cat(a1, Packed(0.5f));
  a.snapshot = {{78, LE16(mask)}, {80, LE16(0xFFFF)}, {82, LE16(0)}, {84, a1}, {162, Text("Lab", 6)}};
  Cluster p1 = a, p2 = a;
  p1.page = 0;
  p1.start = true;
  p1.ticks = kT0;
  Cat(p1.payload, {0, 0});
  Cat(p1.payload, Rec11(5, 0, 5000));
  Cat(p1.payload, Rec11(7, 0, 0x4000 | 400));
  Cat(p1.payload, Rec11(9, 10, 100));
  Cat(p1.payload, End11());
  p2.page = 1;
  p2.ticks = kT0 + kSec;
  Cat(p2.payload, {0, 0});
  Cat(p2.payload, Rec11(5, 5, 5100));
  Cat(p2.payload, End11());
  return {p1, p2};
}

class SillekWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "sillekgui.XXXXXX").string();
    dir = mkdtemp(tmpl.data());
    fs::create_directories(dir / "rt");
    fs::permissions(dir / "rt", fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directories(dir / "out");
    ::setenv("XDG_RUNTIME_DIR", (dir / "rt").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / "cfg").c_str(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", (dir / "docs").c_str(), 1);
    Settings() = TSillekSettings{};
    Settings().FileDir = (dir / "out").string() + "/";
    SetCurrentLanguage(kLangEnglish);
    ASSERT_TRUE(InitTempFolder());
    zuv::ZuvDlg().SetBackend(&zuv::QtZuvDlgBackend());
    WriteContainer((dir / "zuv.dat").string(), Card());
  }
  void TearDown() override {
    ReadBufferList().ClearAll();
    SaveBufferList().ClearAll();
    ZUVList().Clear();
    RecInfoList().Clear();
    fs::remove_all(dir);
  }
  QPushButton* Btn(TfrmMain& w, const char* name) { return w.findChild<QPushButton*>(name); }
  fs::path dir;
};

}  // namespace

TEST_F(SillekWindow, OpenTreeDecodeChannelsTimeSaveFinishAndOneNotice) {
  std::atomic<int> notices{0};
  zuv::TBroadcastListener listener("ZUV.DOVRANE.MSG.V1", [&] { ++notices; });
  ASSERT_TRUE(listener.Listening());

  TfrmMain w;
  zuv::QtZuvDlgBackend().SetMainWindow(&w);
  w.show();
  ASSERT_EQ(w.CurrentPage(), wpStart);
  ScriptedAnswerer answers;
  answers.add(ScriptedAnswerer::AcceptFile(QString::fromStdString((dir / "zuv.dat").string())));
  Btn(w, "btnStart")->click();
  ASSERT_TRUE(WaitFor([&] { return w.CurrentPage() == wpInfo; }));

  auto* tree = w.findChild<QTreeWidget*>("VT");
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  EXPECT_EQ(tree->topLevelItem(0)->text(0), "ZUV4711");
  QTreeWidgetItem* all = tree->topLevelItem(0)->child(0);
  ASSERT_EQ(all->childCount(), 1);
  EXPECT_EQ(all->child(0)->text(2), "2");  // pages
  // Next with nothing chosen stays.
  Btn(w, "btnInfoOK")->click();
  EXPECT_EQ(w.CurrentPage(), wpInfo);
  all->setCheckState(0, Qt::Checked);
  EXPECT_EQ(all->child(0)->checkState(0), Qt::Checked);
  Btn(w, "btnInfoOK")->click();
  ASSERT_TRUE(WaitFor([&] { return w.CurrentPage() == wpChannels; }));

  auto* channels = w.findChild<QTableWidget*>("lvwCutChannels");
  ASSERT_EQ(channels->rowCount(), 3);
  EXPECT_EQ(channels->item(0, 1)->text(), "4711");
  // No channel: Next stays disabled.
  for (int i = 0; i < 3; ++i) channels->item(i, 0)->setCheckState(Qt::Unchecked);
  EXPECT_FALSE(Btn(w, "btnCutChannelsNext")->isEnabled());
  channels->item(0, 0)->setCheckState(Qt::Checked);
  ASSERT_TRUE(Btn(w, "btnCutChannelsNext")->isEnabled());
  Btn(w, "btnCutChannelsNext")->click();
  ASSERT_EQ(w.CurrentPage(), wpTime);

  // Cancel in the save dialog: the page stays, nothing is made.
  answers.add([](QWidget* m) {
    if (!qobject_cast<QFileDialog*>(m)) return false;
    QMetaObject::invokeMethod(m, "reject", Qt::QueuedConnection);
    return true;
  });
  Btn(w, "btnCutTimeNext")->click();
  ASSERT_TRUE(WaitFor([&] { return answers.done() && !QApplication::activeModalWidget(); }));
  EXPECT_EQ(w.CurrentPage(), wpTime);
  EXPECT_TRUE(fs::is_empty(dir / "out"));

  const fs::path target = dir / "out" / "card.zuvrec";
  answers.add(ScriptedAnswerer::AcceptFile(QString::fromStdString(target.string())));
  Btn(w, "btnCutTimeNext")->click();
  ASSERT_TRUE(WaitFor([&] { return w.CurrentPage() == wpFinish; }, 10000));
  EXPECT_TRUE(fs::exists(target));
  EXPECT_GT(fs::file_size(target), 0u);
  ASSERT_EQ(w.SavedFiles().size(), 1u);
  ASSERT_TRUE(WaitFor([&] { return notices == 1; }));
  // `make screenshots` collects every page here, filled by this run.
  if (const char* shots = std::getenv("ZUV_SILLEK_SCREENSHOTS"); shots && *shots) w.GrabPages(shots);

  // A save that fails (its folder is a file, so no file can be made there,
  // not even by root) shows the error, goes back to the start page and tells
  // nobody. The folder stays inside the test's own: a dialog sent to a system
  // folder such as /proc sniffs the files there and, as root, blocks on
  // reading /proc/kmsg.
  Btn(w, "btnFinishRepeat")->click();
  ASSERT_EQ(w.CurrentPage(), wpChannels);
  Btn(w, "btnCutChannelsNext")->click();
  answers.add(ScriptedAnswerer::AcceptFile(QString::fromStdString((dir / "zuv.dat" / "card.zuvrec").string())));
  answers.add([](QWidget* m) {
    auto* box = qobject_cast<QMessageBox*>(m);
    if (!box) return false;
    QMetaObject::invokeMethod(box, "accept", Qt::QueuedConnection);
    return true;
  });
  Btn(w, "btnCutTimeNext")->click();
  ASSERT_TRUE(WaitFor([&] { return w.CurrentPage() == wpStart && answers.done(); }, 10000));
  QTest::qWait(200);
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(w.Notices(), 1);
  std::vector<std::string> left;
  for (auto& e : fs::directory_iterator(dir / "out")) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"card.zuvrec"});
}

namespace {
pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}
// The exit status, or -1 when it did not end within ms.
int WaitExit(pid_t pid, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    int st = 0;
    if (::waitpid(pid, &st, WNOHANG) == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}
}  // namespace

TEST_F(SillekWindow, ProgramFirstStartMakesNoFolderSecondEndsAndTermSavesSettings) {
  fs::remove_all(dir / "docs");
  const std::string exe = std::string(ZUV_BINARY_DIR) + "/sillek/app/gui/sillek";
  const pid_t first = Spawn({exe});
  ASSERT_GT(first, 0);
  // The first instance holds the lock once its raise socket is there.
  const fs::path sock = dir / "rt" / "Sillek_.sock";
  ASSERT_TRUE(WaitFor([&] { return fs::exists(sock); }, 10000));
  const pid_t second = Spawn({exe});
  ASSERT_GT(second, 0);
  EXPECT_EQ(WaitExit(second, 30000), 0);  // ends by itself; room for a slow start (ASan)
  ::kill(first, SIGTERM);
  EXPECT_EQ(WaitExit(first, 10000), 0);
  EXPECT_FALSE(fs::exists(dir / "docs"));
  zuv::platform::TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Velmorant\\ZUV\\reader"));
  EXPECT_TRUE(reg.ValueExists("MultipleZUV"));
  EXPECT_FALSE(reg.ReadBool("MultipleZUV"));
}
