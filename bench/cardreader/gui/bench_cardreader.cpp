// Sillek's wizard, offscreen, over one ZUV610 card into a record file,
// against the same workers run headless (scan, decode, record-file save)
// in the same run. The wizard's time runs from each worker's start to the
// page that follows it, so the answers to its dialogs are not counted.
// Prints both times and the ratio wizard / headless last (goal: <= 1.10).
//
// ZUV_BENCH_CARD_MIB sets the card size (default 256).
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QTreeWidget>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "core/gui/QtZuvDlg.h"
#include "core/ucZuvDlg.h"
#include "sillek/app/gui/ufMain.h"
#include "sillek/app/uLanguage.h"
#include "sillek/app/wizard/uSettings.h"
#include "sillek/buffers/uBuffers.h"
#include "sillek/card/uRecInfo.h"
#include "sillek/model/uZUV.h"
#include "sillek/threads/uCardThreads.h"
#include "sillek/writers/uSaveThread.h"
#include "tests/core/gui/ScriptedAnswerer.h"
#include "tests/sillek/card/CardFixture.h"

using namespace sillek;
using namespace cardfixture;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// One recording over the whole card, four channels taking turns.
void MakeImage(const std::string& path, std::int64_t clusters) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::exit(1);
  Cluster proto;
  proto.sn = 3060;
  proto.ver = proto.verPc = 0x0306;
  const unsigned chans[4] = {0, 1, 2, 3};
  proto.snapshot = {{78, LE16(0x000F)}, {80, LE16(0xFFFF)}};
  // Integer division gives 1046 / 4 = 261 records a page; the 2 taken off stands for the two zero
  // bytes that open each payload.
  const int perPage = (1056 - 8 - 2) / 4;
  // The first factor is 64-bit because the product, 796,262,400,000,000 ticks, would overflow an
  // int.
  std::int64_t t = std::int64_t{86400} * 9000 * 1'024'000;
  std::vector<std::uint8_t> block;
  for (std::int64_t i = 0; i < clusters; ++i) {
    Cluster c = proto;
    // Page numbers wrap at 0x2000, so cluster 8192 is page 0 again. Only cluster 0 is marked as a
    // start, or the scan would find further recordings.
    c.page = static_cast<std::uint16_t>(i % 0x2000);
    c.start = i == 0;
    c.ticks = t;
    c.payload.assign({0, 0});
    for (int r = 0; r < perPage; ++r) {
      const int ch = r % 4;
      // Channel 0 opens each turn of four and alone carries the step of 64, except in the page's
      // first record. The values run from 1000 to 1255 and repeat.
      Cat(c.payload, Rec11(chans[ch], ch == 0 && r > 0 ? 64 : 0, static_cast<std::int16_t>(1000 + (r & 255))));
    }
    // The 261 records make 66 turns, rounded up: 65 steps within the page and one to the next
    // page, so time runs on without a gap. That is 64 * 2000 * 66 = 8,448,000 ticks.
    t += std::int64_t{64} * 2000 * ((perPage + 3) / 4);
    const auto b = Make(c);
    block.insert(block.end(), b.begin(), b.end());
    if (block.size() >= (1u << 20)) {
      std::fwrite(block.data(), 1, block.size(), f);
      block.clear();
    }
  }
  // Writes the last clusters, which came to less than 1 MiB and so never triggered the write in
  // the loop.
  std::fwrite(block.data(), 1, block.size(), f);
  std::fclose(f);
}

double Seconds(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

// Headless and Wizard work on the same process-wide lists, so each run must empty them or it would
// start with the recordings and buffers of the run before. Both do this before their clocks start.
void Reset() {
  ReadBufferList().ClearAll();
  SaveBufferList().ClearAll();
  ZUVList().Clear();
  RecInfoList().Clear();
}

double Headless(const std::string& card, const std::string& out) {
  Reset();
  const auto t0 = Clock::now();
  TExtCard c;
  c.Add(card);
  auto ignore = [](int, int, std::int64_t) {};
  {
    TReadCardDirThread scan(c, RecInfoList(), ignore);
    scan.Start();
    scan.WaitFor();
  }
  // Does for the headless run what ticking the check box does in Wizard.
  for (int i = 0; i < RecInfoList().Count(); ++i) RecInfoList().GetItem(i)->Selected = true;
  RecInfoList().Start();
  {
    TReadCardDataThread decode(c, RecInfoList(), ignore);
    decode.Start();
    decode.WaitFor();
  }
  auto& read = ReadBufferList();
  auto& save = SaveBufferList();
  // Every decoded buffer goes on to the save, matching Wizard, which passes both cut pages without
  // changing anything.
  for (int i = 0; i < read.Count(); ++i) save.Add(read.GetItem(i));
  save.CopyFrom(read);
  RecInfoList().SetMaxSize(0xFFFFFFF0u);
  RecInfoList().Start();
  // The save thread is given neither a file name nor lists, so SaveBufferList has to be complete
  // before it starts.
  SplitFileName(save.FileNameEx, out);
  auto t = CreateSaveThread(TSaveThreadClass::ZuvRec, [](int, std::int64_t) {}, [](const std::string&) {},
                            [](const std::string&) {});
  t->Start();
  t->WaitFor();
  return Seconds(t0);
}

double Wizard(const std::string& card, const std::string& out) {
  using zuv::gui::test::ScriptedAnswerer;
  using zuv::gui::test::WaitFor;
  Reset();
  TfrmMain w;
  // The window is new in each round, so the dialog backend has to be pointed at it again.
  zuv::QtZuvDlgBackend().SetMainWindow(&w);
  w.show();
  ScriptedAnswerer answers;
  double total = 0;
  // The answer is queued before the click, since the file dialog opens in response to it.
  answers.add(ScriptedAnswerer::AcceptFile(QString::fromStdString(card)));
  w.findChild<QPushButton*>("btnStart")->click();
  // Taken after click() returns, which leaves the answered dialog out of the time. The btnInfoOK
  // step has no answer queued, so there the clock starts before the click.
  auto t = Clock::now();
  if (!WaitFor([&] { return w.CurrentPage() == wpInfo; }, 600000)) std::exit(2);
  total += Seconds(t);
  w.findChild<QTreeWidget*>("VT")->topLevelItem(0)->child(0)->setCheckState(0, Qt::Checked);
  t = Clock::now();
  w.findChild<QPushButton*>("btnInfoOK")->click();
  if (!WaitFor([&] { return w.CurrentPage() == wpChannels; }, 600000)) std::exit(2);
  total += Seconds(t);
  w.findChild<QPushButton*>("btnCutChannelsNext")->click();
  answers.add(ScriptedAnswerer::AcceptFile(QString::fromStdString(out)));
  w.findChild<QPushButton*>("btnCutTimeNext")->click();
  t = Clock::now();
  if (!WaitFor([&] { return w.CurrentPage() == wpFinish; }, 600000)) std::exit(2);
  total += Seconds(t);
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Qt reads the platform variable here, so it must be set earlier; a value already in the
  // environment is kept.
  QApplication app(argc, argv);
  const char* mib = std::getenv("ZUV_BENCH_CARD_MIB");
  const std::int64_t size = (mib ? std::atoll(mib) : 256) << 20;
  std::string tmpl = (fs::temp_directory_path() / "bench-cardreader.XXXXXX").string();
  // mkdtemp replaces the X characters in place, which is why the template is a writable string.
  const fs::path dir = ::mkdtemp(tmpl.data());
  fs::create_directories(dir / "out");
  Settings().FileDir = (dir / "out").string() + "/";
  SetCurrentLanguage(kLangEnglish);
  InitTempFolder();
  ReadBufferList().SetUseFileStream(true);
  zuv::ZuvDlg().SetBackend(&zuv::QtZuvDlgBackend());
  const std::string card = (dir / "zuv.dat").string();
  // At 1536 bytes a cluster, the default 268,435,456 bytes give 174,762 whole clusters; the
  // remainder is dropped.
  MakeImage(card, size / 1536);
  std::printf("card: %lld MiB\n", static_cast<long long>(size >> 20));
  // Alternating, so a change of load hits both.
  double h = 0, g = 0;
  for (int round = 0; round < 2; ++round) {
    // The round number in the name gives each run a target that does not exist yet, so no run has
    // to replace a file.
    h += Headless(card, (dir / "out" / ("headless" + std::to_string(round) + ".zuvrec")).string());
    g += Wizard(card, (dir / "out" / ("wizard" + std::to_string(round) + ".zuvrec")).string());
  }
  Reset();
  fs::remove_all(dir);
  std::printf("headless workers: %.3f s\nwizard offscreen: %.3f s\n", h / 2, g / 2);
  // The ratio of the sums equals that of the printed means: 10 s and 11 s over two rounds print as
  // 5.000 and 5.500, ratio 1.100.
  std::printf("ratio wizard/headless: %.3f (goal <= 1.10)\n", g / h);
  return 0;
}
