#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTreeWidget>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "core/gui/QtZuvDlg.h"
#include "core/ucZuvDlg.h"
#include "platform/Broadcast.h"
#include "platform/FileVersion.h"
#include "platform/Registry.h"
#include "platform/UsbDevices.h"
#include "sillek/app/gui/ufMain.h"
#include "sillek/app/uLanguage.h"
#include "sillek/app/wizard/uSettings.h"
#include "sillek/buffers/uBuffers.h"
#include "sillek/card/uRecInfo.h"
#include "sillek/common/uTools.h"
#include "sillek/model/uZUV.h"
#include "sillek/ports/uZuvPorts.h"
#include "tests/core/gui/ScriptedAnswerer.h"
#include "tests/sillek/card/CardFixture.h"
#include "tests/sim/SerialLoggerSim.h"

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
    // The program's folder and the working folder differ, as they do when
    // the program is started from a menu.
    oldCwd = fs::current_path();
    fs::current_path(dir);
  }
  void TearDown() override {
    fs::current_path(oldCwd);
    ReadBufferList().ClearAll();
    SaveBufferList().ClearAll();
    ZUVList().Clear();
    RecInfoList().Clear();
    fs::remove_all(dir);
  }
  QPushButton* Btn(TfrmMain& w, const char* name) { return w.findChild<QPushButton*>(name); }
  // Opens `card`, chooses every recording of its logger and decodes them;
  // the page the decode ends on.
  int OpenAndDecode(TfrmMain& w, ScriptedAnswerer& answers, const fs::path& card) {
    answers.add(ScriptedAnswerer::AcceptFile(QString::fromStdString(card.string())));
    Btn(w, "btnStart")->click();
    if (!WaitFor([&] { return w.CurrentPage() == wpInfo; })) return -1;
    auto* tree = w.findChild<QTreeWidget*>("VT");
    tree->topLevelItem(0)->child(0)->setCheckState(0, Qt::Checked);
    Btn(w, "btnInfoOK")->click();
    WaitFor([&] { return w.CurrentPage() == wpChannels || w.CurrentPage() == wpShock; });
    return w.CurrentPage();
  }
  fs::path dir, oldCwd;
  zuv::FakeUsbDeviceSource usb;  // no port of the machine is probed
};

}  // namespace

TEST_F(SillekWindow, OpenTreeDecodeChannelsTimeSaveFinishAndOneNotice) {
  std::atomic<int> notices{0};
  zuv::TBroadcastListener listener("ZUV.DOVRANE.MSG.V1", [&] { ++notices; });
  ASSERT_TRUE(listener.Listening());

  TfrmMain w(nullptr, &usb);
  zuv::QtZuvDlgBackend().SetMainWindow(&w);
  w.show();
  ASSERT_EQ(w.CurrentPage(), wpStart);
  // The caption carries the program's version; while a worker runs, the
  // application's title shows its percentage instead of the program name.
  const std::string version = FileVersionText(zuv::OwnProgramFile());
  EXPECT_EQ(w.windowTitle().toStdString(), "ZUV Sillek " + version + " [64]  ");
  EXPECT_EQ(w.windowIconText(), "Sillek ");
  QStringList appTitles;
  QObject::connect(&w, &QWidget::windowIconTextChanged, [&](const QString& t) { appTitles << t; });
  ScriptedAnswerer answers;
  // The open dialog starts in the program's folder.
  QString openedIn;
  answers.add([&](QWidget* m) {
    if (auto* fd = qobject_cast<QFileDialog*>(m)) openedIn = fd->directory().absolutePath();
    return ScriptedAnswerer::AcceptFile(QString::fromStdString((dir / "zuv.dat").string()))(m);
  });
  Btn(w, "btnStart")->click();
  ASSERT_TRUE(WaitFor([&] { return w.CurrentPage() == wpInfo; }));
  EXPECT_EQ(openedIn.toStdString(), fs::path(zuv::OwnProgramFile()).parent_path().string());
  auto percent = [&] { return appTitles.filter(QRegularExpression("^\\d{1,3} %$")).size(); };
  EXPECT_GT(percent(), 0);
  EXPECT_EQ(appTitles.value(appTitles.size() - 1), "Sillek ");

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
  const auto beforeSave = percent();
  ASSERT_TRUE(WaitFor([&] { return w.CurrentPage() == wpFinish; }, 10000));
  EXPECT_GT(percent(), beforeSave);
  EXPECT_EQ(appTitles.value(appTitles.size() - 1), "Sillek ");
  EXPECT_EQ(w.windowTitle().toStdString(), "ZUV Sillek " + version + " [64]  ");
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

TEST_F(SillekWindow, OnlyRecordingsWithShockDataTakeTheShockPathWhoseOptionsStartKestrom) {
  // A ZUV610C recording whose pages flag their extended header with the bit
  // that marks shock pages on the ZUV710.
  Cluster c;
  c.cls = 0x6601;
  c.ver = c.verPc = 0x0603;
  c.sn = 610;
  Bytes recs;
  for (std::uint16_t id : {5, 7}) Cat(recs, Concat(LE16(id), F32(1.0f), F32(0.0f)));
  c.snapshot = {{78, Text("Kammer", 12)}, {90, {0, 2}}, {92, recs}};
  c.start = true;
  c.ticks = kT0;
  c.flagBits = 0x10;
  c.payload = ExtHeader({});
  Cat(c.payload, Rec10(0, 0, 500));
  Cat(c.payload, End10());
  WriteContainer((dir / "c610.dat").string(), {c});
  // A ZUV710 recording of shock pages.
  Cluster s = Zuv710Cluster(0x0200, 1 << 7);
  s.start = true;
  s.shock = true;
  s.ticks = kT0;
  s.payload = Z7Std(1, 0, 1 << 7, {100});
  Cat(s.payload, Z7EndTime(kT0 + 60 * kSec));
  WriteContainer((dir / "c710.dat").string(), {s});

  ScriptedAnswerer answers;
  {
    TfrmMain w(nullptr, &usb);
    zuv::QtZuvDlgBackend().SetMainWindow(&w);
    w.show();
    EXPECT_EQ(OpenAndDecode(w, answers, dir / "c610.dat"), wpChannels);
    EXPECT_TRUE(Btn(w, "btnCutChannelsBack")->isVisible());
    EXPECT_FALSE(Btn(w, "btnCutChannelsBackShock")->isVisible());
  }
  TfrmMain w(nullptr, &usb);
  zuv::QtZuvDlgBackend().SetMainWindow(&w);
  w.show();
  ASSERT_EQ(OpenAndDecode(w, answers, dir / "c710.dat"), wpShock);
  auto* kestrom = w.findChild<QRadioButton*>("rbnShockZUVSHOCK");
  EXPECT_TRUE(kestrom->isChecked());
  Btn(w, "btnShockNext")->click();
  ASSERT_EQ(w.CurrentPage(), wpOptions);
  EXPECT_EQ(w.findChild<QCheckBox*>("chkOptionViewer")->text(), "Start Kestrom");
  Btn(w, "btnOptionFileBack")->click();
  ASSERT_EQ(w.CurrentPage(), wpShock);
  w.findChild<QRadioButton*>("rbnShockZUV")->setChecked(true);
  Btn(w, "btnShockNext")->click();
  ASSERT_EQ(w.CurrentPage(), wpChannels);
  EXPECT_TRUE(Btn(w, "btnCutChannelsBackShock")->isVisible());
  EXPECT_FALSE(Btn(w, "btnCutChannelsBack")->isVisible());
}

TEST_F(SillekWindow, StartPageProbesTheLoggerPortsOncePerRun) {
  zuv::sim::SerialLoggerSim logger;
  zuv::sim::SimLogger id;
  id.classId = 0x6601;  // PC version below 7.74: no name query
  id.serial = 987654;
  logger.setLogger(id);
  ASSERT_TRUE(logger.start());
  zuv::UsbSerialDevice d;
  d.devNode = logger.path();
  d.vendorId = 0x0403;
  d.productId = 0x6001;
  usb.arrive(d);
  Settings().Report = true;  // the report page leads back to the start page

  TfrmMain w(nullptr, &usb);
  w.show();
  ASSERT_TRUE(WaitFor([&] { return w.Ports().Count() == 1 && w.Ports().GetItem(0)->error == mpeOK; }, 15000));
  EXPECT_EQ(w.Ports().GetItem(0)->id_class, 0x6601);
  EXPECT_EQ(w.Ports().GetItem(0)->id_sn, 987654u);
  // The start page shown again lists and probes nothing anew: a new probe
  // would have replaced the port's entry at once.
  const TZuvPort* probed = w.Ports().GetItem(0);
  Btn(w, "btnStartReport")->click();
  ASSERT_EQ(w.CurrentPage(), wpReport);
  Btn(w, "btnReportOK")->click();
  ASSERT_EQ(w.CurrentPage(), wpStart);
  ASSERT_EQ(w.Ports().Count(), 1);
  EXPECT_EQ(w.Ports().GetItem(0), probed);
  EXPECT_EQ(probed->error, mpeOK);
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

TEST_F(SillekWindow, ProgramStartMakesTheDataFoldersSecondEndsAndTermSavesSettings) {
  fs::remove_all(dir / "docs");
  const std::string exe = std::string(ZUV_BINARY_DIR) + "/sillek/app/gui/sillek";
  const pid_t first = Spawn({exe});
  ASSERT_GT(first, 0);
  // The first instance holds the lock once its raise socket is there.
  const fs::path sock = dir / "rt" / "Sillek_.sock";
  ASSERT_TRUE(WaitFor([&] { return fs::exists(sock); }, 10000));
  // The data folders are there from the start; the settings are written
  // only at the end.
  EXPECT_TRUE(fs::is_directory(dir / "docs" / "ZUV" / "data"));
  EXPECT_TRUE(fs::is_directory(dir / "docs" / "Dovrane" / "data"));
  EXPECT_FALSE(fs::exists(dir / "cfg"));
  const pid_t second = Spawn({exe});
  ASSERT_GT(second, 0);
  EXPECT_EQ(WaitExit(second, 30000), 0);  // ends by itself; room for a slow start (ASan)
  ::kill(first, SIGTERM);
  EXPECT_EQ(WaitExit(first, 10000), 0);
  zuv::platform::TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Velmorant\\ZUV\\reader"));
  EXPECT_TRUE(reg.ValueExists("MultipleZUV"));
  EXPECT_FALSE(reg.ReadBool("MultipleZUV"));
}
