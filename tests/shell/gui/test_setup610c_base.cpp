// The ZUV610C's setup screens offscreen: the banded channel grid the
// setup wizards share, the private copy a wizard edits, the device wizard,
// the Setup view's wizard buttons and the tile.
#include <QKeyEvent>
#include <QMessageBox>
#include <QTest>
#include <QWizardPage>

#include "core/gui/ubWizard.h"
#include "drivers/zuv610c/gui/uFrameDataloggerZUV610c.h"
#include "drivers/zuv610c/gui/uViewSetupZUV610c.h"
#include "drivers/zuv610c/gui/uWizardSettingsDeviceZUV610c.h"
#include "drivers/zuv610c/uZUV610c.h"
#include "core/ubConvert.h"
#include "shell/gui/ufChannelCalc.h"
#include "shell/gui/ufChannelFormat.h"
#include "shell/setup/ubDeviceChannels.h"
#include "shell/gui/ubQtText.h"
#include "shell/setup/gui/ufChannelGrid.h"
#include "tests/shell/gui/gui_support.h"
#include "tests/shell/gui/setup_support.h"

namespace zuv::gui::test {
namespace {

using shell::TGridBand;
using shell::TGridCell;
using shell::TGridPicture;

// Three bands over four columns: the ID in column 0, P1 across columns 1 and 2, the button in
// column 3. The button column's caption is empty, so its name "Edit" is given separately for the
// accessible texts.
std::vector<TGridBand> TwoPointBands() {
  return {{"", {{"tbcChannelID", "ID"}}},
          {"P1", {{"tbcP1S", "Target value "}, {"tbcP1I", "Actual value"}}},
          {"", {{"tbcEdit", "", "Edit"}}}};
}

TEST(NumberFieldMask, TakesTheProgramsSeparatorOrAPoint) {
  // Both separators are tried whatever the program's setting is. The point has to pass each time,
  // while "12,5" passes just in the round where the comma is the separator.
  for (const char sep : {'.', ','}) {
    const char old = FormatSettings.DecimalSeparator;
    FormatSettings.DecimalSeparator = sep;
    QLineEdit edit;
    SetNumberFieldMask(&edit);
    ASSERT_TRUE(edit.validator());
    const struct {
      const char* text;
      bool takes;
    } cases[] = {{"-12.5", true}, {"7", true}, {"1.2.3", false}, {"1e5", false}, {"abc", false},
                 {"12,5", sep == ','}, {"1,2.3", false}};
    for (const auto& c : cases) {
      QString t = c.text;
      int pos = 0;
      // A validator can also answer Intermediate, for text that may still become a number. That
      // counts as taken here; a text is refused only when the answer is Invalid.
      EXPECT_EQ(edit.validator()->validate(t, pos) != QValidator::Invalid, c.takes) << c.text << " with " << sep;
    }
    // The separator is a global, so it is put back before the next round reads it as the old value
    // and before later tests format numbers.
    FormatSettings.DecimalSeparator = old;
  }
}

// Row 0 ends in a live button and row 1 in a locked one. The two callbacks collect the cells they
// are given, so each key or mouse click below can be checked for the callback it reached and for
// the one it must not reach.
TEST(ChannelGrid, BandsButtonCellsAndKeyboard) {
  TChannelGrid grid;
  grid.setBands(TwoPointBands());
  grid.setRows({{TGridCell::Text("1"), TGridCell::Text("12.5"), TGridCell::Text("3"),
                 TGridCell::Button("", TGridPicture::Edit)},
                {TGridCell::Text("3"), TGridCell::Text("---"), TGridCell::Text("---"),
                 TGridCell::Button("", TGridPicture::LockedEdit, false)}});
  std::vector<std::pair<int, int>> clicked, refused;
  grid.OnButtonClick = [&](int r, int c) { clicked.emplace_back(r, c); };
  grid.OnDisabledButtonClick = [&](int r, int c) { refused.emplace_back(r, c); };
  grid.resize(500, 200);
  grid.show();
  // Keyboard focus and the cell rectangles used for the mouse clicks need a window that is really
  // shown and laid out.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));

  EXPECT_EQ(grid.Column("tbcEdit"), 3);
  EXPECT_EQ(grid.Column("nothing"), -1);
  EXPECT_EQ(grid.CellText(0, 1), "12.5");
  // Headers and cells tell a screen reader their band and column.
  EXPECT_EQ(grid.model()->headerData(1, Qt::Horizontal, Qt::AccessibleTextRole).toString(), "P1 Target value");
  EXPECT_EQ(grid.model()->index(0, 2).data(Qt::AccessibleTextRole).toString(), "P1 Actual value: 3");
  // A button column has no caption, but its header and cells are named.
  EXPECT_EQ(grid.model()->headerData(3, Qt::Horizontal, Qt::AccessibleTextRole).toString(), "Edit");
  // The button's own text is empty, so the cell falls back on the name of its column. The locked
  // button in row 1 gets the same name with " (-)" added, which tells a listener that it can't be
  // pressed.
  EXPECT_EQ(grid.model()->index(0, 3).data(Qt::AccessibleTextRole).toString(), "Edit");
  EXPECT_EQ(grid.model()->index(1, 3).data(Qt::AccessibleTextRole).toString(), "Edit (-)");
  // Read-only, fixed columns, a header tall enough for the bands.
  EXPECT_FALSE(grid.model()->flags(grid.model()->index(0, 1)) & Qt::ItemIsEditable);
  EXPECT_FALSE(grid.horizontalHeader()->sectionsMovable());
  EXPECT_EQ(grid.horizontalHeader()->sectionResizeMode(1), QHeaderView::ResizeToContents);
  // More than two text lines leave room for the band caption above the column captions; a plain
  // one-line header would fail here.
  EXPECT_GT(grid.horizontalHeader()->height(), 2 * grid.fontMetrics().height());

  // Each case lists what both callbacks must have collected after one key. Comparing both lists
  // also catches a key that fires twice or reaches the wrong callback.
  struct Case {
    int row, column, key;
    std::vector<std::pair<int, int>> clicked, refused;
  } cases[] = {
      {0, 3, Qt::Key_Space, {{0, 3}}, {}},
      {0, 3, Qt::Key_Return, {{0, 3}}, {}},
      {1, 3, Qt::Key_Space, {}, {{1, 3}}},  // a locked button warns through its own callback
      {0, 1, Qt::Key_Space, {}, {}},        // a text cell is no button
  };
  for (const Case& k : cases) {
    clicked.clear();
    refused.clear();
    grid.setFocus();
    grid.setCurrentIndex(grid.model()->index(k.row, k.column));
    QTest::keyClick(&grid, static_cast<Qt::Key>(k.key));
    EXPECT_EQ(clicked, k.clicked) << k.row << "," << k.column;
    EXPECT_EQ(refused, k.refused) << k.row << "," << k.column;
  }

  clicked.clear();
  // Two clicks, one on the button and one on the ID text. A single entry is expected, so the click
  // on the text cell must add nothing.
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(0, 3).center());
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(0, 0).center());
  EXPECT_EQ(clicked, (std::vector<std::pair<int, int>>{{0, 3}}));
  // A row refilled in place keeps the others.
  grid.setRow(1, {TGridCell::Text("3"), TGridCell::Text("1"), TGridCell::Text("2"),
                  TGridCell::Button("", TGridPicture::Edit)});
  // The row came in with a locked button, so an enabled one shows that the refill replaced the
  // cell's state along with its texts.
  EXPECT_TRUE(grid.Cell(1, 3).enabled);
  EXPECT_EQ(grid.CellText(0, 1), "12.5");
  // Grabbing renders the widget into a pixmap, which runs the painting of bands and buttons even
  // though nobody sees the window.
  EXPECT_FALSE(grid.grab().isNull());
}

// A wizard that renames the logger in its private copy and commits the
// device section on Finish.
class RenameWizard : public TBaseWizard {
 public:
  RenameWizard() { addPage(new QWizardPage(this)); }
  // The edit goes through WorkAs, the wizard's private copy. Until the commit, neither the
  // controller's work copy nor its setup copy may show the new name.
  bool setValues() override {
    WorkAs<TZUV610c>()->ZUVNAME = "EDITED";
    return true;
  }
  int ApplyWizzard() override {
    CommitWork(&TCfgManager::Device);
    return 1;
  }
};

// One step plays three phases. It returns false to be called again and true when done: Finish
// while an order runs, close the warning, then Finish again with the logger free.
TEST_F(SetupView, AWizardEditsItsOwnCopyAndFinishesOnlyOnceTheLoggerIsFree) {
  TController* c = Plug();
  ASSERT_NE(c, nullptr);
  TViewSetup* setup = Open(*c);
  ASSERT_NE(setup, nullptr);
  const std::string name = c->ZUVSetup()->ZUVNAME;
  // If the logger already had this name, the later checks would pass without the wizard having
  // done anything.
  ASSERT_NE(name, "EDITED");

  RenameWizard w;
  int phase = 0;
  QString warning;
  bool workUntouched = false, startedOrder = false, keptEdits = false;
  ScriptedAnswerer answers;
  answers.add([&](QWidget* m) {
    if (phase == 0 && m == &w && !c->HasPendingWork()) {
      // The edit lives in the wizard's copy only.
      workUntouched = c->ZUVWork()->ZUVNAME != "EDITED" && c->ZUVSetup()->ZUVNAME == name;
      // With each answer held back by 300 ms, the setup read is still running when the queued
      // accept arrives, which is the state Finish has to refuse.
      sim.setDelayMs(300);
      sim.setDefaultFault(sim::Fault::delayed);
      startedOrder = c->startOrder(orderReadSetup, w.Window()) && c->isOrderExecuting();
      // Queued, so that this step has returned before the warning opens. A direct call would open
      // the box inside the step, and phase 1 could not answer it.
      QMetaObject::invokeMethod(&w, "accept", Qt::QueuedConnection);
      phase = 1;
    } else if (phase == 1 && qobject_cast<QMessageBox*>(m)) {
      warning = qobject_cast<QMessageBox*>(m)->text();
      QMetaObject::invokeMethod(qobject_cast<QMessageBox*>(m), "accept", Qt::QueuedConnection);
      phase = 2;
    } else if (phase == 2 && m == &w && !c->HasPendingWork()) {
      // The refusal must cost nothing: the wizard is still open, its copy still holds the new name
      // and the setup copy the old one. The delays are then switched off and the same Finish is
      // tried again.
      keptEdits = w.isVisible() && w.WorkAs<TZUV610c>()->ZUVNAME == "EDITED" && c->ZUVSetup()->ZUVNAME == name;
      sim.setDefaultFault(sim::Fault::none);
      QMetaObject::invokeMethod(&w, "accept", Qt::QueuedConnection);
      return true;
    }
    return false;
  });
  EXPECT_EQ(w.ShowModalZuvCfg(c), 1);
  EXPECT_TRUE(workUntouched);
  EXPECT_TRUE(startedOrder);
  EXPECT_EQ(warning, Tr(rsWizardLoggerBusy));
  EXPECT_TRUE(keptEdits);
  EXPECT_EQ(c->ZUVSetup()->ZUVNAME, "EDITED");
  // The wizard commits with the device section as its selector, so that section is marked and the
  // recording section must stay unmarked.
  EXPECT_TRUE(c->ZUVSetup()->ConfigSections().Device().isChanged);
  EXPECT_FALSE(c->ZUVSetup()->ConfigSections().RecordSection().isChanged);
}

// The inner block ends the wizard's life while its order still runs. The order must then finish
// without its window, and the controller must take another one afterwards.
TEST_F(SetupView, AWizardClosedWhileItsOrderRunsLeavesTheControllerFree) {
  TController* c = Plug();
  ASSERT_NE(c, nullptr);
  ASSERT_NE(Open(*c), nullptr);
  bool started = false;
  {
    RenameWizard w;
    ScriptedAnswerer answers;
    answers.add([&](QWidget* m) {
      if (m != &w || c->HasPendingWork()) return false;
      // Answers a little slower than usual, still well inside the link's
      // time-outs, so that the order outlasts the wizard.
      sim.setDelayMs(40);
      sim.setDefaultFault(sim::Fault::delayed);
      started = c->startOrder(orderReadSetup, w.Window());
      w.reject();
      return true;
    });
    EXPECT_EQ(w.ShowModalZuvCfg(c), 2);
    // Checked before the block ends: if the order had already finished here, the case of a
    // destroyed window would not be tested at all.
    EXPECT_TRUE(c->isOrderExecuting()) << started;
  }  // the order's finish now has no window to go to
  ASSERT_TRUE(started);
  sim.setDefaultFault(sim::Fault::none);
  ASSERT_TRUE(Idle(*c));
  EXPECT_EQ(c->ZUVSetup()->ZUVNAME.find("EDITED"), std::string::npos);
  RenameWizard next;
  // A second order for another wizard's window shows that the controller is not left busy by the
  // order whose window has gone.
  EXPECT_TRUE(c->startOrder(orderReadSetup, next.Window()));
  EXPECT_TRUE(Idle(*c));
}

TEST_F(SetupView, TheSetupViewOffersTheThreeWizardsAndHelp) {
  TController* c = Plug();
  ASSERT_NE(c, nullptr);
  auto* setup = dynamic_cast<TViewSetupZUV610c*>(Open(*c));
  ASSERT_NE(setup, nullptr);
  QStringList wizards, support;
  for (QAction* a : setup->WizardsToolbar().actions) wizards << a->objectName();
  EXPECT_EQ(wizards, (QStringList{"btnConfRecord", "btnConfDevice", "btnConfCalibration"}));
  for (const auto& bar : setup->Toolbars())
    if (bar.caption == Tr(rsSupport).trimmed())
      for (QAction* a : bar.actions) support << a->objectName();
  EXPECT_EQ(support, QStringList{"btnConfHelp"});
  EXPECT_EQ(setup->btnConfCalibration->text(), "Calibration");

  // Unapplied device or recording changes block the calibration wizard;
  // a calibration change alone does not.
  TCfgManager& sections = c->ZUVSetup()->ConfigSections();
  QString warning;
  // One section is marked at a time and cleared again, so each must raise the warning by itself
  // and neither can hide a missing check for the other.
  for (TConfigSection* s : {&sections.Device(), &sections.RecordSection()}) {
    s->isChanged = true;
    ScriptedAnswerer answers;
    answers.add(BoxStep(&warning, "OK"));
    setup->btnConfCalibration->trigger();
    EXPECT_TRUE(WaitFor([&] { return answers.done(); }));
    EXPECT_EQ(warning, Tr(rsThereAreUnappliedChangesTo));
    s->isChanged = false;
  }
  sections.Calibration().isChanged = true;
  // The calibration wizard opens without a warning; it is cancelled.
  QString opened;
  ScriptedAnswerer none;
  // This step takes whatever window comes first. Should it be a message box, its text lands in the
  // warning and fails the check below; otherwise the object name tells which wizard opened.
  none.add([&](QWidget* m) {
    if (auto* box = qobject_cast<QMessageBox*>(m)) warning = box->text();
    opened = m->objectName();
    QMetaObject::invokeMethod(m, "reject", Qt::QueuedConnection);
    return true;
  });
  // The loop above left its last warning in this string, and the check below needs it empty.
  warning.clear();
  setup->btnConfCalibration->trigger();
  EXPECT_TRUE(WaitFor([&] { return none.done(); }));
  EXPECT_TRUE(warning.isEmpty()) << warning.toStdString();
  EXPECT_EQ(opened, "WizardSettingsCalibrationZUV610c");
  sections.Calibration().isChanged = false;
}

// The phases run from a name that is too long, through the refusal and a corrected name, to the
// format dialog of the second channel and a last Finish that writes everything to the logger.
TEST_F(SetupView, TheDeviceWizardRenamesAndSetsABaseQuantityThatApplyWrites) {
  // The second channel's output quantity is off, so its base quantity can
  // be edited.
  sim::Sim610Settings ss = logger.settings();
  // A set bit 0x80 in the format means that the quantity is off. It is set before the logger is
  // plugged in, so the controller already reads the channel in this state.
  ss.channels[1].disp.fmt |= 0x80;
  logger.setSettings(ss);
  TController* c = Plug();
  ASSERT_NE(c, nullptr);
  auto* setup = dynamic_cast<TViewSetupZUV610c*>(Open(*c));
  ASSERT_NE(setup, nullptr);
  int phase = 0;
  QString warning, rowName;
  TWizardSettingsDeviceZUV610c* w = nullptr;
  ScriptedAnswerer answers;
  answers.add([&](QWidget* m) {
    auto* box = qobject_cast<QMessageBox*>(m);
    // The assignment inside the condition remembers the wizard for the later phases, which compare
    // the active window with it and ask it for its format dialog.
    if (phase == 0 && (w = dynamic_cast<TWizardSettingsDeviceZUV610c*>(m))) {
      while (w->currentPage() != w->wzpBasicSettingsGeneral) w->next();
      w->txtEdtDeviceName->setText("ABCDEFGHIJKLM");  // one more than the logger keeps
      while (w->currentPage() != w->wzpWizardFinish) w->next();
      w->chkApplySettings->setChecked(true);
      FinishLater(*w);
      phase = 1;
    } else if (phase == 1 && box) {
      warning = box->text();
      QMetaObject::invokeMethod(box, "accept", Qt::QueuedConnection);
      phase = 2;
    } else if (phase == 2 && m == w) {
      // The pages let the long name pass up to the last one; the refused Finish then has to lead
      // back to the page with the name field.
      EXPECT_EQ(w->currentPage(), w->wzpBasicSettingsGeneral);
      w->txtEdtDeviceName->setText("RENAMED");
      w->next();
      TChannelGrid* grid = w->btvChannels;
      grid->setFocus();
      grid->setCurrentIndex(grid->model()->index(1, shell::dcUserParameterEdit));
      phase = 3;
      // The key press opens the format dialog. Putting it off until this step has returned lets
      // the next call see the dialog, with the phase already at 3.
      QTimer::singleShot(0, grid, [grid] { QTest::keyClick(grid, Qt::Key_Space); });
    } else if (phase == 3 && m == w->FormatDialog()) {
      TfrmChannelFormat* f = w->FormatDialog();
      f->medUserName->setText("Druck");
      f->medUserUnit->setText("bar");
      f->chkUser->setChecked(true);
      QMetaObject::invokeMethod(f->btnOK, "click", Qt::QueuedConnection);
      phase = 4;
    } else if (phase == 4 && m == w) {
      rowName = w->btvChannels->CellText(1, shell::dcChannelName);
      w->next();
      // The apply box was ticked in phase 0 and is not touched again, so this Finish also shows
      // that the choice survives the refused one.
      FinishLater(*w);
      return true;
    }
    return false;
  });
  sim.clearLog();
  setup->btnConfDevice->trigger();
  EXPECT_TRUE(answers.done());
  EXPECT_EQ(warning, Q(FormatLangString(rsLoggerNameTooLong, 12)));
  EXPECT_EQ(rowName, "Druck");
  // The stored names are compared by their beginning, as more characters may follow the typed
  // ones. Waiting for the pending work too keeps the checks below from reading a half-written
  // configuration.
  ASSERT_TRUE(WaitFor(
      [&] {
        return logger.settings().name.rfind("RENAMED", 0) == 0 &&
               logger.settings().channels[1].base.name.rfind("Druck", 0) == 0 && !c->HasPendingWork();
      },
      20000))
      << logger.settings().name << " / " << logger.settings().channels[1].base.name;
  // A clear bit 0x80 means on, so ticking the user box in the dialog must have cleared it on the
  // way to the logger.
  EXPECT_EQ(logger.settings().channels[1].base.fmt & 0x80, 0);  // switched on
  EXPECT_EQ(logger.settings().channels[1].base.unit.rfind("bar", 0), 0u);
  EXPECT_EQ(logger.settings().channels[0].base.name.rfind("T1", 0), 0u);
  EXPECT_FALSE(c->ZUVSetup()->ConfigSections().Changed());
}

TEST_F(SetupView, FinishWithoutAnActionMarksTheDeviceSectionAndTheViewOffersApply) {
  TController* c = Plug();
  ASSERT_NE(c, nullptr);
  auto* setup = dynamic_cast<TViewSetupZUV610c*>(Open(*c));
  ASSERT_NE(setup, nullptr);
  // Apply must be off at first, or its being enabled after the wizard would prove nothing.
  ASSERT_FALSE(setup->btnConfZUVApplyAll->isEnabled());
  ScriptedAnswerer answers;
  answers.add([&](QWidget* m) {
    auto* w = dynamic_cast<TWizardSettingsDeviceZUV610c*>(m);
    if (w == nullptr) return false;
    while (w->currentPage() != w->wzpWizardFinish) w->next();
    FinishLater(*w);
    return true;
  });
  setup->btnConfDevice->trigger();
  EXPECT_TRUE(answers.done());
  EXPECT_TRUE(c->ZUVSetup()->ConfigSections().Device().isChanged);
  EXPECT_TRUE(setup->btnConfZUVApplyAll->isEnabled());
  // Finish without an action changes the setup copy alone; no order that writes to the logger may
  // have been started.
  EXPECT_TRUE(NoOrderButPolling(*c));
}

TEST_F(SetupView, TheTileShowsTheCardAndWhatAnArmedLoggerWaitsFor) {
  logger.setConfigWord(0x1001);  // battery and memory card
  // Both values count seconds from the start of 2000: 852076800 / 86400 = 9862 days, which is 27
  // years of 365 days plus 7 leap days. The stop lies 86400 s, one day, later.
  logger.armTimed(852076800, 852163200);  // 2027-01-01 and 2027-01-02, 00:00 UTC
  TController* c = Plug();
  ASSERT_NE(c, nullptr);
  auto* tile = dynamic_cast<TFrameDataloggerZUV610c*>(view->TileOf(*c));
  ASSERT_NE(tile, nullptr);
  EXPECT_FALSE(tile->imgSDCard->isHidden());
  const auto& m = *dynamic_cast<const TZUV610c*>(c->ZUV());
  EXPECT_EQ(tile->lblRecordStatus->text().trimmed(), Tr(rsArmed).trimmed());
  // The expected text is built from the times the controller read, with the program's own
  // formatting, so the check does not depend on the local date format.
  EXPECT_TRUE(tile->lblStatus[0]->text().contains(Q(FormatDateTimeKind(6, m.REC_STARTTIME))))
      << tile->lblStatus[0]->text().toStdString();
  EXPECT_TRUE(tile->lblStatus[1]->text().contains(Q(FormatDateTimeKind(6, m.REC_STOPTIME))));
  EXPECT_TRUE(tile->lblStatus[3]->text().contains("Stop when full"));
  // Disabling the tile hides the card picture although the card is still there; enabling it again
  // must bring the picture back.
  tile->enableFrame(false);
  EXPECT_TRUE(tile->imgSDCard->isHidden());
  tile->enableFrame(true);
  EXPECT_FALSE(tile->imgSDCard->isHidden());
}

}  // namespace
}  // namespace zuv::gui::test
