// The ZUV610C and the ZUV6x0WxD record wizards for a logger with 16 tasks
// and 64 channels: opening each (made, filled, shown) against a bare
// QWizard with the same pages and widgets; and fill plus store of the
// ZUV610C's page models against one copyFrom of the settings model. Same
// run; prints the three ratios last, the ZUV6x0WxD's at the end (goals: at
// most 5, 1.5 and 1.5).
#include <stdlib.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <QWizard>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "core/ucLanguage.h"
#include "drivers/zuv610c/gui/uWizardSettingsRecordZUV610c.h"
#include "drivers/zuv610c/setup/uRecordWizardZUV610c.h"
#include "drivers/zuv6x0wxd/gui/uWizardSettingsRecordZUV6x0WxD.h"

namespace {

using Clock = std::chrono::steady_clock;
// Both round counts are odd, so the median is one measured round rather than a mean of two.
// Sixteen tasks share 64 channels, which gives four channels to a task.
constexpr int kTasks = 16, kChannels = 64, kOpenRounds = 15, kModelRounds = 301;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
// Takes the vector by value because sorting reorders it and the caller's list stays as measured.
// It needs at least one element; with 15 rounds it returns index 7, the eighth smallest, so a slow
// first round that loads fonts or fills caches does not shift the result.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// 64 channels in 16 tasks of one family, each task at `rate` (in the
// family's unit) with fast peak available, thresholds on every channel.
template <class Model, class Channel, class Task>
std::unique_ptr<Model> Logger(std::uint32_t rate, std::uint32_t rateMin) {
  auto m = zuv::CreateObject<Model>();
  for (int i = 0; i < kChannels; ++i) {
    auto c = zuv::CreateObject<Channel>();
    c->Enabled = true;
    // Tasks are dealt out in turn, counted from zero: channels 1, 17, 33 and 49 get task 1. The
    // addChannel loop below must produce the same assignment from the task's side.
    c->MTaskNo = i % kTasks;
    c->RecActive = true;
    c->Info.sName = "Channel " + std::to_string(i);
    c->Info.sUnit = "°C";
    m->Channels().Add(std::move(c));
    // One limit is added right after each channel, so both lists run in step and share an index.
    // The two thresholds move with i and stay 21.75 apart: channel 63 gets 61.5 and 83.25.
    auto l = std::make_unique<zuv::TZuvChannelLimit>();
    l->limit_L1 = -1.5 + i;
    l->limit_L2 = 20.25 + i;
    l->ble_condition = 1;
    m->Limits().Add(std::move(l));
  }
  for (int t = 0; t < kTasks; ++t) {
    auto k = zuv::CreateObject<Task>();
    // The ID counts from one, while MTaskNo and the task's name count from zero, so the task at
    // index 15 has ID 16.
    k->ID = static_cast<std::uint16_t>(t + 1);
    k->Name = "Task " + std::to_string(t);
    k->MeasRate = rate;
    k->MeasRateMin = rateMin;
    k->reg_config = 0x100;
    // Stepping by the number of tasks gives the channels whose remainder is t, matching the
    // MTaskNo set above.
    for (int i = t; i < kChannels; i += kTasks) k->addChannel(i);
    m->MTasks().Add(std::move(k));
  }
  return m;
}

// The rates 5120 and 16 have to match those in BareWizard610c, which passes the minimum first. If
// they differ, the two wizards may offer rate lists of different length and the ratio compares
// unequal work.
std::unique_ptr<zuv::TZUV610c> Model() {
  auto m = Logger<zuv::TZUV610c, zuv::TChannelZUV610c, zuv::TMTaskZUV610c>(5120, 16);
  m->REC_STARTMODE = 3;
  m->REC_STOPMODE = 3;
  return m;
}

// The same logger of the ZUV6x0WxD family, with a BLE module (the page
// models of its transfer pages are filled; every page is built).
std::unique_ptr<zuv::TZUV6x0WxD> Model6x0() {
  // Its rates are paired with those of BareWizard6x0 in the same way, 10240 and 32 here against 32
  // and 10240 there.
  auto m = Logger<zuv::TZUV6x0WxD, zuv::TChannelZUV6x0WxD, zuv::TMTaskZUV6x0WxD>(10240, 32);
  m->ID.VER = zuv::MakeVersion(2, 43);
  m->KE_TYPE = 1;
  m->MODUL_CFG = 0x0020;
  m->REC_STARTMODE = 1;
  m->REC_OPT = 0x05;
  m->BLE_CFG = 0x0034;
  m->BLE_TIME_CFG = 0x003E;
  return m;
}

// A family's wizard on a model of its own, without a controller.
template <class Wizard, class Model>
class BenchWizard : public Wizard {
 public:
  // FWork belongs to a base that depends on a template parameter, so it is found only through
  // this->. It must be set before setValues, which OpenWizard calls right after construction.
  explicit BenchWizard(const Model& m) { this->FWork = m.createCopy(); }
};

// Times whole rounds of one wizard's life. `show` only has to return a new, still hidden wizard;
// showing, event handling and destruction happen here, alike for the real and the bare wizards, so
// their medians can be divided.
template <class Show>
double Open(Show show) {
  std::vector<double> rounds;
  for (int r = 0; r < kOpenRounds; ++r) {
    const auto t0 = Clock::now();
    {
      // The inner block ends the wizard's life before the clock is read again, so its destruction
      // counts as part of the round.
      std::unique_ptr<QWizard> w = show();
      w->show();
      QApplication::processEvents();
    }
    // processEvents does not carry out deleteLater requests at this level, so they are delivered
    // here. Otherwise objects left from one round would pile up and burden the next.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    rounds.push_back(Seconds(Clock::now() - t0));
  }
  return Median(rounds);
}

// A family's wizard on `m` opened: made, filled, shown.
template <class Wizard, class Model>
double OpenWizard(const Model& m) {
  return Open([&] {
    auto w = std::make_unique<BenchWizard<Wizard, Model>>(m);
    w->setValues();
    // The wizard is handed over as a plain QWizard; deleting it through that type works because
    // QObject's destructor is virtual.
    return std::unique_ptr<QWizard>(std::move(w));
  });
}

// The same pages and widgets, filled with the same texts, nothing bound:
// the pages both families have, with the rates of `rates`, and `extra`
// adding the family's own pages.
template <class Extra>
std::unique_ptr<QWizard> BareWizard(const zuv::TRateTable& rates, std::uint32_t rateMin, std::uint32_t rate,
                                    Extra extra) {
  auto w = std::make_unique<QWizard>();
  w->setWizardStyle(QWizard::ModernStyle);
  // Makes an empty page under the given id. Without nextId overrides QWizard visits pages by
  // ascending id, not by order of creation, which lets `extra` add its pages last and still have
  // them fall between the shared ones. An id may be used once only, as QWizard ignores a
  // duplicate.
  auto page = [&](int id) {
    auto* p = new QWizardPage(w.get());
    p->setTitle("Title");
    p->setSubTitle("Subtitle");
    w->setPage(id, p);
    return p;
  };
  // A layout built on a page gives its widgets that page as parent. The widgets made with new here
  // therefore need no delete: they go with the wizard.
  auto* start = new QVBoxLayout(page(0));
  start->addWidget(new QPlainTextEdit("Notice"));
  start->addWidget(new QCheckBox("Skip"));
  auto* sensors = new QGroupBox("Sensors");
  auto* form = new QFormLayout(sensors);
  for (int t = 0; t < kTasks; ++t) {
    auto* row = new QHBoxLayout;
    auto* c = new QComboBox;
    // The choices are asked for anew for every task, so the cost of 16 lists is part of the
    // baseline.
    for (const zuv::TRateChoice& k : rates.Choices(rateMin, rate))
      c->addItem(QString::fromStdString(k.text), static_cast<qulonglong>(k.code));
    // Counted from zero, this is the fourteenth choice; in a shorter list QComboBox would be left
    // without a current entry.
    c->setCurrentIndex(13);
    row->addWidget(c);
    row->addWidget(new QCheckBox("Fast peak:"));
    form->addRow(QString("Task %1").arg(t), row);
  }
  (new QVBoxLayout(page(10)))->addWidget(sensors);
  auto* use = new QVBoxLayout(page(30));
  use->addWidget(new QLabel("Thresholds?"));
  use->addWidget(new QRadioButton("No"));
  use->addWidget(new QRadioButton("Yes"));
  // A grid of 64 rows and 9 columns holds 576 items, each with a text of its own to make and
  // measure.
  auto* grid = new QTableWidget(kChannels, 9);
  for (int r = 0; r < kChannels; ++r)
    for (int c = 0; c < 9; ++c) grid->setItem(r, c, new QTableWidgetItem(QString::number(r * c)));
  // Has to follow the filling, since the widths are worked out from the cells' texts.
  grid->resizeColumnsToContents();
  auto* lim = new QVBoxLayout(page(40));
  lim->addWidget(grid);
  lim->addWidget(new QComboBox);
  lim->addWidget(new QPlainTextEdit("Info"));
  auto* rec = new QVBoxLayout(page(60));
  for (int i = 0; i < 4; ++i) rec->addWidget(new QRadioButton("Start"));
  for (int i = 0; i < 2; ++i) rec->addWidget(new QDateTimeEdit);
  for (int i = 0; i < 2; ++i) rec->addWidget(new QCheckBox("Stop"));
  rec->addWidget(new QComboBox);
  rec->addWidget(new QPlainTextEdit("Info"));
  auto* fin = new QVBoxLayout(page(70));
  fin->addWidget(new QLabel("Info"));
  for (int i = 0; i < 3; ++i) fin->addWidget(new QCheckBox("Finish"));
  // `page` refers to the local wizard, so `extra` must use it during this call and not keep it.
  extra(page);
  return w;
}

std::unique_ptr<QWizard> BareWizard610c() {
  // The parameter is auto because `page` is a lambda whose type has no name to write here.
  return BareWizard(zuv::RateTableZUV610c(), 16, 5120, [](auto page) {
    auto* opts = new QVBoxLayout(page(20));
    for (int i = 0; i < 4; ++i) opts->addWidget(new QCheckBox("Option"));
  });
}

// The Wi-Fi page and the four BLE pages besides, with their long notes as
// the wizard shows them.
std::unique_ptr<QWizard> BareWizard6x0() {
  return BareWizard(zuv::RateTableZUV6x0WxD(), 32, 10240, [](auto page) {
    auto text = [](zuv::TLangString r) { return QString::fromStdString(std::string(zuv::LoadLangString(r))); };
    auto note = [&](QLayout* l, zuv::TLangString r) {
      auto* n = new QLabel(text(r));
      // Wrapping makes a label's height depend on its width, so the layout has to measure these
      // long texts again for the width it gives them.
      n->setWordWrap(true);
      l->addWidget(n);
    };
    auto checks = [](QLayout* l, int n, const char* caption) {
      for (int i = 0; i < n; ++i) l->addWidget(new QCheckBox(caption));
    };
    auto radios = [](QLayout* l, int n) {
      for (int i = 0; i < n; ++i) l->addWidget(new QRadioButton("Item"));
    };
    // Adds two widgets per count, a label and a time field, so a count of 2 puts four widgets into
    // the layout.
    auto times = [](QLayout* l, int n) {
      for (int i = 0; i < n; ++i) {
        l->addWidget(new QLabel("from"));
        l->addWidget(new QTimeEdit);
      }
    };
    auto* wlan = new QVBoxLayout(page(50));
    radios(wlan, 4);
    checks(wlan, 7, "Day");
    // Each window group has a layout of its own with two time fields, which makes four on this
    // page.
    for (int i = 0; i < 2; ++i) {
      auto* g = new QGroupBox("Window");
      times(new QVBoxLayout(g), 2);
      wlan->addWidget(g);
    }
    checks(wlan, 2, "Option");
    note(wlan, zuv::rsBecauseAWiFiConnection);
    auto* info = new QVBoxLayout(page(52));
    info->addWidget(new QPlainTextEdit(text(zuv::rsYouCanConnectTheData)));
    checks(info, 1, "Skip");
    auto* broadcast = new QVBoxLayout(page(54));
    radios(broadcast, 3);
    checks(broadcast, 7, "Day");
    times(broadcast, 2);
    broadcast->addWidget(new QPlainTextEdit(text(zuv::rsInConnectionWithTheZUV)));
    auto* station = new QVBoxLayout(page(56));
    checks(station, 4, "Transfer");
    note(station, zuv::rsOnlyReadingsForWhichA);
    note(station, zuv::rsPleaseNoteThatEstablishingA);
    auto* password = new QVBoxLayout(page(58));
    password->addWidget(new QLineEdit);
    password->addWidget(new QPushButton("Show"));
    password->addWidget(new QLabel("(4 digits)"));
    note(password, zuv::rsAPasswordMayOnlyBe);
  });
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The platform plugin is loaded in this constructor, so the variable must be set before it. The
  // 0 passed to setenv keeps a platform that the caller has already chosen.
  QApplication qapp(argc, argv);
  // Comes before any wizard is built, because BareWizard6x0 loads its notes through LoadLangString
  // in each round.
  zuv::SetLanguage(zuv::LANG_ENGLISH);
  const auto model = Model();

  const double bare = Open(BareWizard610c);
  const double wizard = OpenWizard<zuv::gui::TWizardSettingsRecordZUV610c>(*model);
  const auto model6x0 = Model6x0();
  const double bare6x0 = Open(BareWizard6x0);
  const double wizard6x0 = OpenWizard<zuv::gui::TWizardSettingsRecordZUV6x0WxD>(*model6x0);

  std::vector<double> pages, copies;
  // Store and copyFrom write into this same model, which starts out filled like the source, so
  // neither is measured against an empty target.
  auto target = Model();
  for (int r = 0; r < kModelRounds; ++r) {
    auto t0 = Clock::now();
    // Construction of the page models is inside the timed span. Their destruction is in neither
    // span, as `w` lives until the end of the loop body, after the copy has been timed.
    zuv::TRecordWizardModelZUV610c w;
    w.Fill(*model, 46000.5);
    w.Store(*target);
    pages.push_back(Seconds(Clock::now() - t0));
    t0 = Clock::now();
    target->copyFrom(*model);
    copies.push_back(Seconds(Clock::now() - t0));
  }
  const double fillStore = Median(pages), copy = Median(copies);

  std::printf("ZUV610C record wizard opened (16 tasks, 64 channels):   %.4f s (median of %d)\n", wizard, kOpenRounds);
  std::printf("bare QWizard, same pages and widgets:                   %.4f s\n", bare);
  std::printf("ZUV6x0WxD record wizard opened (16 tasks, 64 channels): %.4f s (median of %d)\n", wizard6x0,
              kOpenRounds);
  std::printf("bare QWizard, same pages and widgets:                   %.4f s\n", bare6x0);
  std::printf("fill plus store of every ZUV610C page model:            %.6f s (median of %d)\n", fillStore,
              kModelRounds);
  std::printf("copyFrom of the settings model:                         %.6f s\n", copy);
  std::printf("pages / copyFrom:                                       %.3f (goal <= 5)\n", fillStore / copy);
  std::printf("ZUV610C wizard / bare:                                  %.3f (goal <= 1.5)\n", wizard / bare);
  std::printf("ZUV6x0WxD wizard / bare:                                %.3f (goal <= 1.5)\n", wizard6x0 / bare6x0);
  // The goals are only printed: the exit code is 0 even when a ratio lies above its goal.
  return 0;
}
