// The ZUV610C's setup screens offscreen: the banded channel grid the
// setup wizards share, the private copy a wizard edits, the device wizard,
// the Setup view's wizard buttons and the tile.
#include <QKeyEvent>
#include <QMessageBox>
#include <QTest>
#include <QWizardPage>

#include "core/gui/ubWizard.h"
#include "drivers/zuv610c/uZUV610c.h"
#include "shell/gui/ubQtText.h"
#include "shell/setup/gui/ufChannelGrid.h"
#include "tests/shell/gui/gui_support.h"
#include "tests/shell/gui/setup_support.h"

namespace zuv::gui::test {
namespace {

using shell::TGridBand;
using shell::TGridCell;
using shell::TGridPicture;

std::vector<TGridBand> TwoPointBands() {
  return {{"", {{"tbcChannelID", "ID"}}},
          {"P1", {{"tbcP1S", "Target value "}, {"tbcP1I", "Actual value"}}},
          {"", {{"tbcEdit", ""}}}};
}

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
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));

  EXPECT_EQ(grid.Column("tbcEdit"), 3);
  EXPECT_EQ(grid.Column("nothing"), -1);
  EXPECT_EQ(grid.CellText(0, 1), "12.5");
  // Headers and cells tell a screen reader their band and column.
  EXPECT_EQ(grid.model()->headerData(1, Qt::Horizontal, Qt::AccessibleTextRole).toString(), "P1 Target value");
  EXPECT_EQ(grid.model()->index(0, 2).data(Qt::AccessibleTextRole).toString(), "P1 Actual value: 3");
  // Read-only, fixed columns, a header tall enough for the bands.
  EXPECT_FALSE(grid.model()->flags(grid.model()->index(0, 1)) & Qt::ItemIsEditable);
  EXPECT_FALSE(grid.horizontalHeader()->sectionsMovable());
  EXPECT_EQ(grid.horizontalHeader()->sectionResizeMode(1), QHeaderView::ResizeToContents);
  EXPECT_GT(grid.horizontalHeader()->height(), 2 * grid.fontMetrics().height());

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
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(0, 3).center());
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(0, 0).center());
  EXPECT_EQ(clicked, (std::vector<std::pair<int, int>>{{0, 3}}));
  // A row refilled in place keeps the others.
  grid.setRow(1, {TGridCell::Text("3"), TGridCell::Text("1"), TGridCell::Text("2"),
                  TGridCell::Button("", TGridPicture::Edit)});
  EXPECT_TRUE(grid.Cell(1, 3).enabled);
  EXPECT_EQ(grid.CellText(0, 1), "12.5");
  EXPECT_FALSE(grid.grab().isNull());
}

// A wizard that renames the logger in its private copy and commits the
// device section on Finish.
class RenameWizard : public TBaseWizard {
 public:
  RenameWizard() { addPage(new QWizardPage(this)); }
  bool setValues() override {
    WorkAs<TZUV610c>()->ZUVNAME = "EDITED";
    return true;
  }
  int ApplyWizzard() override {
    CommitWork(&TCfgManager::Device);
    return 1;
  }
};

TEST_F(SetupView, AWizardEditsItsOwnCopyAndFinishesOnlyOnceTheLoggerIsFree) {
  TController* c = Plug();
  ASSERT_NE(c, nullptr);
  TViewSetup* setup = Open(*c);
  ASSERT_NE(setup, nullptr);
  const std::string name = c->ZUVSetup()->ZUVNAME;
  ASSERT_NE(name, "EDITED");

  RenameWizard w;
  int phase = 0;
  QString warning;
  bool workUntouched = false, startedOrder = false, keptEdits = false;
  ScriptedAnswerer answers;
  answers.add([&](QWidget* m) {
    if (phase == 0 && m == &w) {
      // The edit lives in the wizard's copy only.
      workUntouched = c->ZUVWork()->ZUVNAME != "EDITED" && c->ZUVSetup()->ZUVNAME == name;
      sim.setDelayMs(300);
      startedOrder = c->startOrder(orderReadSetup, w.Window()) && c->isOrderExecuting();
      QMetaObject::invokeMethod(&w, "accept", Qt::QueuedConnection);
      phase = 1;
    } else if (phase == 1 && qobject_cast<QMessageBox*>(m)) {
      warning = qobject_cast<QMessageBox*>(m)->text();
      QMetaObject::invokeMethod(qobject_cast<QMessageBox*>(m), "accept", Qt::QueuedConnection);
      phase = 2;
    } else if (phase == 2 && m == &w && !c->HasPendingWork()) {
      keptEdits = w.isVisible() && w.WorkAs<TZUV610c>()->ZUVNAME == "EDITED" && c->ZUVSetup()->ZUVNAME == name;
      sim.setDelayMs(0);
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
  EXPECT_TRUE(c->ZUVSetup()->ConfigSections().Device().isChanged);
  EXPECT_FALSE(c->ZUVSetup()->ConfigSections().RecordSection().isChanged);
}

}  // namespace
}  // namespace zuv::gui::test
