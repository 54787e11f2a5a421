// The Data Files view over a small data folder: three files of two loggers,
// one channel name with a carriage return, one file deleted after the scan.
#include <QAbstractButton>
#include <QComboBox>
#include <QTest>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <utility>

#include "core/ubMessages.h"
#include "core/ubZuvZip.h"
#include "datafiles/gui/ufDataFiles.h"
#include "datafiles/gui/ufExportRuns.h"
#include "datafiles/gui/ufFilterBuilder.h"
#include "datafiles/gui/ufViewerFileSelector.h"
#include "datafiles/gui/ufWizardExportConfig.h"
#include "shell/gui/ubGUIApplication.h"
#include "tests/core/gui/ScriptedAnswerer.h"
#include "tests/datafiles/OpenpyxlReader.h"
#include "tests/datafiles/TestDataFile.h"
#include "tests/shell/gui/gui_support.h"

namespace fs = std::filesystem;

namespace zuv::gui::test {
namespace {

using datafiles::TViewDataFiles;
// Nanoseconds in one second; kStart + 3600 * S is therefore one hour after kStart.
constexpr std::int64_t S = 1'000'000'000;
// A start in data-file time (ns since 2000-01-01 UTC).
constexpr std::int64_t kStart = 1709251200LL * S;

// Derives the logger name from the serial number, so "4711" gives "Cellar 4711". The start goes in
// as nanoseconds, and the argument order differs from the helper it forwards to.
void WriteDataFile(const std::string& path, const std::string& sn, std::vector<datafiles::testing::ChannelSpec> channels,
                   std::int64_t start) {
  datafiles::testing::WriteDataFile(path, std::move(channels), start, sn, "Cellar " + sn);
}

// Every test here starts with the view active and the first scan finished, so a file written in a
// test body counts as one that came later. The three recordings start one hour apart and hold 3
// and 2, 4, and 5 and 5 values; the expected rows, spans and counts in the tests follow from these
// numbers.
class DataFilesView : public GuiFixture {
 protected:
  // The base fixture runs first because the data folder is built from its dir, and the files are
  // written before the form exists so that the first scan finds them. A failed ASSERT leaves SetUp
  // early; the test body is then skipped, but TearDown still runs.
  void SetUp() override {
    GuiFixture::SetUp();
    data = dir + "/Documents/Dovrane/data/";
    fs::create_directories(data);
    WriteDataFile(data + "SN4711_a.zuvrec", "4711", {{"Temp", 3}, {"Hum\rid", 2}}, kStart);
    WriteDataFile(data + "SN4711_b.zuvrec", "4711", {{"Temp", 4}}, kStart + 3600 * S);
    WriteDataFile(data + "SN815_c.zuvrec", "815", {{"Temp", 5}, {"Dew", 5}}, kStart + 7200 * S);
    main = MakeMainForm();
    app = std::make_unique<TGUIApplication>(*main);
    view = dynamic_cast<TViewDataFiles*>(app->DataFilesView());
    ASSERT_NE(view, nullptr);
    main->show();
    app->activateView(view, true);
    // Five rows are two channels of the first file, one of the second and two of the third.
    ASSERT_TRUE(Idle(5));
  }
  void TearDown() override {
    // app was built on *main, so it has to go before main does, and both go before the base
    // fixture clears up.
    app.reset();
    main.reset();
    GuiFixture::TearDown();
  }
  // The catalogue pointer is null until the catalogue has been opened, so it is tested before
  // anything is called through it. Waiting for the row count as well keeps the wait from ending in
  // the idle moment before a newly written file has reached the model.
  bool Idle(std::size_t rows) {
    return WaitFor([&] {
      return view->Catalogue() && view->Catalogue()->Initialized() && !view->Catalogue()->Busy() &&
             view->Model()->rows().size() == rows;
    }, 20000);
  }
  // (file name, channel) of the rows the grid shows, group rows left out.
  std::multiset<std::string> Shown() {
    // A multiset makes the comparison independent of the grid's order while a row shown twice
    // still fails it.
    std::multiset<std::string> out;
    auto* m = view->Model();
    // The lambda gets itself as an argument because it has no name to call inside its own body.
    // The written return type is needed too: it cannot be deduced while the recursive call is
    // being compiled.
    auto walk = [&](const QModelIndex& parent, auto& self) -> void {
      for (int r = 0; r < m->rowCount(parent); ++r) {
        const QModelIndex i = m->index(r, 0, parent);
        if (m->isGroup(i)) {
          self(i, self);
          continue;
        }
        // rowOf turns a grid index into a position in rows(), the same kind of position that
        // checkedRows() returns. It is asked only for indexes that are not groups.
        const auto& row = m->rows()[m->rowOf(i)];
        out.insert(fs::path(row.DataFilePath).filename().string() + "/" + row.Channel);
      }
    };
    walk(QModelIndex(), walk);
    return out;
  }
  // Looks the action up by object name among the view's children; the result is null if no child
  // has that name.
  QAction* Action(const char* name) { return view->findChild<QAction*>(name); }

  std::string data;
  std::unique_ptr<TMainForm> main;
  std::unique_ptr<TGUIApplication> app;
  // Obtained from app->DataFilesView() and never deleted by the fixture; it is not to be used once
  // app and main are reset.
  TViewDataFiles* view = nullptr;
};

TEST_F(DataFilesView, ShowsOneRowPerFileAndChannelAndGroupsBySerialNumber) {
  EXPECT_EQ(Shown(), (std::multiset<std::string>{"SN4711_a.zuvrec/Temp", "SN4711_a.zuvrec/Hum\rid",
                                                 "SN4711_b.zuvrec/Temp", "SN815_c.zuvrec/Temp",
                                                 "SN815_c.zuvrec/Dew"}));
  auto* m = view->Model();
  EXPECT_EQ(m->grouping(), 2) << "by recording unless the settings say otherwise";
  // Three recordings give three top-level group rows; the five channel rows are their children.
  EXPECT_EQ(m->rowCount(), 3);
  EXPECT_EQ(m->headerData(datafiles::ccSerialNumber, Qt::Horizontal, Qt::DisplayRole).toString(), "Serial number");
  EXPECT_EQ(m->headerData(datafiles::ccRecordedValues, Qt::Horizontal, Qt::DisplayRole).toString(), "Measured values");
  EXPECT_TRUE(view->Grid()->isColumnHidden(datafiles::ccRecordStartTime)) << "the setting is off by default";

  // Triggering the button changes the grouping and the stored setting at once, so both are read
  // without waiting.
  Action("btnDFSortSN")->trigger();
  ASSERT_EQ(m->grouping(), 5);
  EXPECT_EQ(AppSettings()->FDataFilesGroupingIndex->AsInteger(), 5);
  // Grouped by serial number, 4711 takes the rows of two files (2 + 1 = 3) and 815 those of one
  // file (2).
  ASSERT_EQ(m->rowCount(), 2);
  const QModelIndex g4711 = m->index(0, 0), g815 = m->index(1, 0);
  EXPECT_TRUE(m->isGroup(g4711));
  EXPECT_EQ(m->rowCount(g4711), 3);
  EXPECT_EQ(m->rowCount(g815), 2);
  EXPECT_TRUE(m->data(g815, Qt::DisplayRole).toString().contains("815"));
  // Checking a group checks its rows; the header box then shows a part.
  ASSERT_TRUE(m->setData(g815, Qt::Checked, Qt::CheckStateRole));
  // Two of five rows are checked, neither none nor all, so the state for the whole grid is
  // partial.
  EXPECT_EQ(m->checkedRows().size(), 2u);
  EXPECT_EQ(m->allCheckState(), Qt::PartiallyChecked);
  EXPECT_TRUE(Action("btnDFViewFiles")->isEnabled());
  m->setAllChecked(true);
  EXPECT_EQ(m->checkedRows().size(), 5u);
  // Nobody set this group's box directly: its state follows from its three rows, which are all
  // checked now.
  EXPECT_EQ(m->data(g4711, Qt::CheckStateRole).toInt(), Qt::Checked);

  // The current grouping's button again: no grouping, stored as 0.
  Action("btnDFSortSN")->trigger();
  EXPECT_EQ(m->grouping(), 0);
  EXPECT_EQ(AppSettings()->FDataFilesGroupingIndex->AsInteger(), 0);
  // Without grouping the top level holds the data rows themselves, so the count goes from two
  // groups to five rows.
  EXPECT_EQ(m->rowCount(), 5);
}

// Search text takes effect synchronously, which is why the rows are compared right after setText.
// "hum" finds "Hum\rid", so case does not matter.
TEST_F(DataFilesView, SearchAndTimeFilterNarrowTheRows) {
  view->SearchBox()->setText("815");
  EXPECT_EQ(Shown(), (std::multiset<std::string>{"SN815_c.zuvrec/Temp", "SN815_c.zuvrec/Dew"}));
  view->SearchBox()->setText("hum");
  EXPECT_EQ(Shown(), (std::multiset<std::string>{"SN4711_a.zuvrec/Hum\rid"}));
  view->SearchBox()->clear();

  // The first opening offers the span of the recordings; a span from the
  // second file's first value on keeps it (bounds included) and the third.
  ScriptedAnswerer answerer;
  QDateTime offeredBegin, offeredEnd;
  // A step returns false when the modal widget is not the one it is meant for, and true once it
  // has dealt with it. The results go into variables outside the lambda because the dialog is gone
  // by the time they are checked.
  answerer.add([&](QWidget* m) {
    auto* d = dynamic_cast<datafiles::TFormFilterByTime*>(m);
    if (!d) return false;
    offeredBegin = d->edtBegin->dateTime();
    offeredEnd = d->edtEnd->dateTime();
    d->edtBegin->setDateTime(offeredBegin.addSecs(3600));
    // The click is queued so that it arrives after this step has returned, instead of closing the
    // dialog while the step is still working on it.
    QMetaObject::invokeMethod(d->btnApply, "click", Qt::QueuedConnection);
    return true;
  });
  Action("btnDFFilterTime")->trigger();
  // The step being done is not enough: the queued click may still be pending, so the wait also
  // asks for no modal widget to be left.
  ASSERT_TRUE(WaitFor([&] { return answerer.done() && !QApplication::activeModalWidget(); }));
  // The first and the last recording start two hours apart, 2 * 3600 = 7200 seconds.
  EXPECT_EQ(offeredBegin.secsTo(offeredEnd), 7200);
  EXPECT_TRUE(Action("btnDFFilterTime")->isChecked());
  EXPECT_EQ(Shown(), (std::multiset<std::string>{"SN4711_b.zuvrec/Temp", "SN815_c.zuvrec/Temp", "SN815_c.zuvrec/Dew"}));
  // A second click switches it off without asking.
  Action("btnDFFilterTime")->trigger();
  EXPECT_FALSE(Action("btnDFFilterTime")->isChecked());
  EXPECT_EQ(Shown().size(), 5u);

  // An empty span is refused and the dialog stays.
  ScriptedAnswerer refusal;
  QString warning;
  // Three steps run in the order they are added: the dialog with end equal to begin, the warning
  // box, and then the same dialog again, which is still open after the refusal and has to be
  // rejected to let the test go on.
  refusal.add([&](QWidget* m) {
    auto* d = dynamic_cast<datafiles::TFormFilterByTime*>(m);
    if (!d) return false;
    d->edtEnd->setDateTime(d->edtBegin->dateTime());
    QMetaObject::invokeMethod(d->btnApply, "click", Qt::QueuedConnection);
    return true;
  });
  refusal.add([&](QWidget* m) {
    auto* box = qobject_cast<QMessageBox*>(m);
    if (!box) return false;
    warning = box->text();
    box->accept();
    return true;
  });
  refusal.add([&](QWidget* m) {
    auto* d = dynamic_cast<datafiles::TFormFilterByTime*>(m);
    if (!d) return false;
    d->reject();
    return true;
  });
  Action("btnDFFilterTime")->trigger();
  ASSERT_TRUE(WaitFor([&] { return refusal.done() && !QApplication::activeModalWidget(); }));
  EXPECT_EQ(warning, "Invalid time range selection");
  // Leaving the dialog without a valid span must not leave the button looking as if a filter were
  // active.
  EXPECT_FALSE(Action("btnDFFilterTime")->isChecked());
}

// The visible child of `root` a screen reader knows by `name`.
template <typename T>
T* Named(QWidget* root, const QString& name) {
  // A widget with the right name that is hidden is passed over, so null means either absent or not
  // visible. The test below relies on this to show that the second value field is not on offer.
  for (T* w : root->findChildren<T*>())
    if (w->accessibleName() == name && w->isVisible()) return w;
  return nullptr;
}

TEST_F(DataFilesView, AConditionBuiltByKeyboardFiltersOnTopOfTheSearchUntilCleared) {
  // Channel contains "TEMP": the combos moved and the value typed by keys,
  // found by their accessible names; Enter is OK.
  ScriptedAnswerer answerer;
  QStringList operators;
  // The expectations inside the step do not stop it, but the widgets it needs are checked by hand.
  // If one is missing, the dialog is rejected and the step still returns true, so that the test
  // fails on a later check and does not hang in an open dialog.
  answerer.add([&](QWidget* m) {
    auto* d = dynamic_cast<datafiles::TFormFilterBuilder*>(m);
    if (!d) return false;
    EXPECT_EQ(d->conditions().size(), 1u) << "an empty filter opens with one condition";
    auto* column = Named<QComboBox>(d, "Column");
    auto* op = Named<QComboBox>(d, "Operator");
    if (!column || !op) return d->reject(), true;
    for (int i = 0; i < op->count(); ++i) operators << op->itemText(i);
    // Two steps down in each combo lead from the first entry to the third: for the operator from
    // "Equals" over "Does not equal" to "Contains". A change in the order of either list changes
    // what this test builds; the label checked further down would show it.
    QTest::keyClick(column, Qt::Key_Down);
    QTest::keyClick(column, Qt::Key_Down);
    QTest::keyClick(op, Qt::Key_Down);
    QTest::keyClick(op, Qt::Key_Down);
    // Looked up only after the operator is chosen, because the operator decides which value fields
    // are visible.
    auto* value = Named<QLineEdit>(d, "Value");
    if (!value) return d->reject(), true;
    EXPECT_EQ(Named<QLineEdit>(d, "Second value"), nullptr) << "only between takes two values";
    QTest::keyClicks(value, "TEMP");
    QTest::keyClick(value, Qt::Key_Return);
    return true;
  });
  Action("btnDFFilterBuilder")->trigger();
  ASSERT_TRUE(WaitFor([&] { return answerer.done() && !QApplication::activeModalWidget(); }));
  // The order matters as well as the texts, since the key presses above count their way through
  // this list.
  EXPECT_EQ(operators, (QStringList{"Equals", "Does not equal", "Contains", "Begins with", "Is less than",
                                    "Is greater than", "Is between", "Is blank"}));
  ASSERT_EQ(view->BuiltFilter().Conditions.size(), 1u);
  // "TEMP" matches "Temp" in all three files, so this comparison ignores case too; "Hum\rid" and
  // "Dew" drop out.
  EXPECT_EQ(Shown(), (std::multiset<std::string>{"SN4711_a.zuvrec/Temp", "SN4711_b.zuvrec/Temp",
                                                 "SN815_c.zuvrec/Temp"}));
  EXPECT_EQ(view->BuiltFilterLabel()->text(), "Channel Contains \"TEMP\"");
  EXPECT_TRUE(view->BuiltFilterLabel()->isVisible());
  view->SearchBox()->setText("815");
  // Both filters must hold: the search leaves Temp and Dew of the 815 file, and the condition
  // takes Dew away.
  EXPECT_EQ(Shown(), (std::multiset<std::string>{"SN815_c.zuvrec/Temp"}));
  view->SearchBox()->clear();

  // Measured values between 4 and 5 (both in) OR unit is blank; the dialog
  // shows the filter it was given and Cancel keeps it.
  datafiles::TBuiltFilter f;
  // Any one condition is enough. The counts are 3, 2, 4, 5 and 5, so "between 4 and 5" keeps the
  // last three rows; the blank unit matches no further row. If all conditions had to hold, that
  // second one would remove these rows as well.
  f.MatchAny = true;
  f.Conditions.push_back({datafiles::ccRecordedValues, datafiles::coBetween, "4", "5", std::nullopt, std::nullopt});
  f.Conditions.push_back({datafiles::ccChannelUnit, datafiles::coIsEmpty, "", "", std::nullopt, std::nullopt});
  view->setBuiltFilter(f);
  EXPECT_EQ(Shown(), (std::multiset<std::string>{"SN4711_b.zuvrec/Temp", "SN815_c.zuvrec/Temp",
                                                 "SN815_c.zuvrec/Dew"}));
  ScriptedAnswerer cancel;
  std::size_t shownConditions = 0;
  cancel.add([&](QWidget* m) {
    auto* d = dynamic_cast<datafiles::TFormFilterBuilder*>(m);
    if (!d) return false;
    shownConditions = d->conditions().size();
    QTest::keyClick(d, Qt::Key_Escape);
    return true;
  });
  Action("btnDFFilterBuilder")->trigger();
  ASSERT_TRUE(WaitFor([&] { return cancel.done() && !QApplication::activeModalWidget(); }));
  // Two conditions in the dialog show that it was filled from the filter set by code, not opened
  // with the single condition of an empty filter.
  EXPECT_EQ(shownConditions, 2u);
  EXPECT_EQ(view->BuiltFilter().Conditions.size(), 2u);

  // The button beside the line takes it away.
  auto* clear = Named<QToolButton>(view, "Clear filter");
  ASSERT_NE(clear, nullptr);
  QTest::keyClick(clear, Qt::Key_Space);
  EXPECT_TRUE(view->BuiltFilter().Conditions.empty());
  EXPECT_FALSE(view->BuiltFilterLabel()->isVisible());
  EXPECT_EQ(Shown().size(), 5u);
}

TEST_F(DataFilesView, ADeletedFileIsRedSkippedByTheViewerAndPurged) {
  std::vector<std::string> handedFiles, skipped;
  // The hand-over is set on the class rather than on this view, and the lambda refers to locals of
  // this test, so it is set back to nullptr before they go out of scope.
  TViewDataFiles::SetViewerHandOver([&](const TViewDataFiles::TViewerSelection& s) {
    EXPECT_FALSE(s.WithSpans) << "no channel above the threshold: whole files";
    for (const auto& f : s.Files) handedFiles.push_back(fs::path(f->FileName).filename().string());
  });
  fs::remove(data + "SN4711_b.zuvrec");
  EXPECT_FALSE(view->Overlay()->isVisible());
  view->verifyZUVFilesExist();  // as the card reader's notice does
  EXPECT_TRUE(view->Overlay()->isVisible()) << "in front while the catalogue checks its folder";
  EXPECT_EQ(view->Overlay()->Text(), "Checking indexed files...");
  // The purge button becoming enabled is the sign that the check has found the missing file; the
  // catalogue not being busy alone would not tell that.
  ASSERT_TRUE(WaitFor([&] { return !view->Catalogue()->Busy() && Action("btnDFPurgeMissingFiles")->isEnabled(); }, 20000));
  EXPECT_FALSE(view->Overlay()->isVisible());
  auto* m = view->Model();
  // With no grouping every top-level index is a data row, so the loop below can pass each one to
  // rowOf without asking whether it is a group.
  view->applyGrouping(0);
  int red = 0;
  for (int r = 0; r < m->rowCount(); ++r) {
    const QModelIndex i = m->index(r, 0);
    const bool gone = m->rows()[m->rowOf(i)].DataFilePath == data + "SN4711_b.zuvrec";
    // Compared in both directions: the deleted file's row has to be red, and a red background on
    // any other row fails as well.
    EXPECT_EQ(m->data(i, Qt::BackgroundRole).value<QColor>() == QColor(Qt::red), gone);
    red += gone ? 1 : 0;
  }
  EXPECT_EQ(red, 1);

  // The viewer gets the files that open; the gone one is named and skipped.
  m->setAllChecked(true);
  ScriptedAnswerer answerer;
  QString notice;
  answerer.add([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (!box) return false;
    notice = box->text();
    box->accept();
    return true;
  });
  Action("btnDFViewFiles")->trigger();
  ASSERT_TRUE(WaitFor([&] { return answerer.done() && !QApplication::activeModalWidget(); }));
  // In the order the grid met them.
  std::vector<std::string> expected;
  // Five rows are checked but a file is handed over once, however many of its channels are
  // checked. Leaving out the deleted file and repeated names gives two files, in the order of
  // checkedRows().
  for (std::size_t i : m->checkedRows()) {
    const std::string name = fs::path(m->rows()[i].DataFilePath).filename().string();
    if (name != "SN4711_b.zuvrec" && std::find(expected.begin(), expected.end(), name) == expected.end())
      expected.push_back(name);
  }
  EXPECT_EQ(expected.size(), 2u);
  EXPECT_EQ(handedFiles, expected);
  EXPECT_TRUE(notice.contains(QString::fromStdString(data + "SN4711_b.zuvrec: The file no longer exists."))) << notice.toStdString();
  TViewDataFiles::SetViewerHandOver(nullptr);

  Action("btnDFPurgeMissingFiles")->trigger();
  EXPECT_FALSE(Action("btnDFPurgeMissingFiles")->isEnabled());
  EXPECT_EQ(Shown(), (std::multiset<std::string>{"SN4711_a.zuvrec/Temp", "SN4711_a.zuvrec/Hum\rid",
                                                 "SN815_c.zuvrec/Temp", "SN815_c.zuvrec/Dew"}));
  // All five rows were checked, and purging removed the one row of the deleted file.
  EXPECT_EQ(m->checkedRows().size(), 4u) << "the checks of the rows that stay are kept";
}

// Both triggers lead to a new scan that runs in the background, so each is followed by a wait for
// one more row: 5, then 6, then 7.
TEST_F(DataFilesView, TheCardReadersNoticeAndTheSettingsPagesCloseCatalogueNewFiles) {
  // The card reader saved a file and says so to the main window.
  WriteDataFile(data + "SN815_card.zuvrec", "815", {{"Temp", 2}}, kStart);
  PostToWindow(main->Window(), MsgDataFilesChanged, 0, 0);
  ASSERT_TRUE(Idle(6));
  // A file that came meanwhile is found when the settings page closes.
  WriteDataFile(data + "SN815_later.zuvrec", "815", {{"Temp", 2}}, kStart);
  main->showBackstage(TMainForm::bsSettings);
  main->closeBackstage();
  ASSERT_TRUE(Idle(7));
  EXPECT_EQ(Shown().count("SN815_later.zuvrec/Temp"), 1u);
  // Found after the first scan of the run: new since start, unlike the fixture's files.
  EXPECT_EQ(view->Catalogue()->currentFilesList(),
            (std::vector<std::string>{data + "SN815_card.zuvrec", data + "SN815_later.zuvrec"}));
  Action("btnDFSourceRecent")->trigger();
  // The source button narrows the grid to the files in currentFilesList(), here the two that came
  // after the first scan.
  EXPECT_EQ(Shown(), (std::multiset<std::string>{"SN815_card.zuvrec/Temp", "SN815_later.zuvrec/Temp"}));
}

TEST_F(DataFilesView, HiddenColumnsAreRememberedForTheNextView) {
  view->setColumnHiddenByUser(datafiles::ccModel, true);
  EXPECT_TRUE(view->Grid()->isColumnHidden(datafiles::ccModel));
  // This view is given a different database path, so what it knows about hidden columns must come
  // from the stored settings, not from the catalogue or the first view.
  TViewDataFiles next(nullptr, dir + "/other.sqlite");
  EXPECT_TRUE(next.columnHiddenByUser(datafiles::ccModel));
  EXPECT_FALSE(next.columnHiddenByUser(datafiles::ccChannel));
  view->setColumnHiddenByUser(datafiles::ccModel, false);
  EXPECT_FALSE(view->Grid()->isColumnHidden(datafiles::ccModel));
  // Showing a column again has to be stored just as hiding it is, hence a third view that reads
  // the settings afresh.
  TViewDataFiles third(nullptr, dir + "/other.sqlite");
  EXPECT_FALSE(third.columnHiddenByUser(datafiles::ccModel));
}

// Checks the rows of one file's channels.
void CheckRows(datafiles::TDataFilesModel* m, const std::string& path, std::set<std::string> channels) {
  // Earlier checks are cleared first, so that afterwards exactly the named channels of this one
  // file are checked. A test that wants rows of two files has to add the second file's rows after
  // this call.
  m->setAllChecked(false);
  auto walk = [&](const QModelIndex& parent, auto& self) -> void {
    for (int r = 0; r < m->rowCount(parent); ++r) {
      const QModelIndex i = m->index(r, 0, parent);
      // Groups are walked into and never checked themselves, since checking a group would check
      // all of its rows, not only the wanted channels.
      if (m->isGroup(i)) {
        self(i, self);
      } else if (const auto& row = m->rows()[m->rowOf(i)]; row.DataFilePath == path && channels.count(row.Channel)) {
        m->setData(i, Qt::Checked, Qt::CheckStateRole);
      }
    }
  };
  walk(QModelIndex(), walk);
}

// Binary mode keeps the "\r\n" line ends that the CSV checks search for. A file that cannot be
// opened gives an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Finishes the export settings page, noting which rows it showed.
ScriptedAnswerer::Step FinishExportPage(bool* separatorShown, bool* extensionShown) {
  // The pointers are captured by value, so the flags they point to must outlive the answerer; a
  // null pointer means the caller does not care. isVisibleTo(w) asks whether the widget was hidden
  // within the page, whatever the state of the page's own window.
  return [=](QWidget* m) {
    auto* w = dynamic_cast<datafiles::TWizardExportConfig*>(m);
    if (!w) return false;
    if (separatorShown) *separatorShown = w->cbListSeparator->isVisibleTo(w);
    if (extensionShown) *extensionShown = w->cbFileExt->isVisibleTo(w);
    QMetaObject::invokeMethod(w->btnFinish, "click", Qt::QueuedConnection);
    return true;
  };
}

ScriptedAnswerer::Step Box(QString* text) {
  // Keeps the message for the caller, who may pass null if only the closing of the box matters,
  // and accepts the box so that the code waiting behind it goes on.
  return [text](QWidget* m) {
    auto* box = qobject_cast<QMessageBox*>(m);
    if (!box) return false;
    if (text) *text = box->text();
    box->accept();
    return true;
  };
}

TEST_F(DataFilesView, CsvAndXlsxExportOfOneFilesCheckedRowsWriteItsStem) {
  const std::string exports = dir + "/Documents/Dovrane/export/";
  CheckRows(view->Model(), data + "SN815_c.zuvrec", {"Dew"});
  {
    ScriptedAnswerer answerer;
    bool separator = false, extension = false;
    QString done;
    // The steps follow the order of the export: settings page, file dialog, and the closing box
    // once the export has ended.
    answerer.add(FinishExportPage(&separator, &extension));
    answerer.add(ScriptedAnswerer::AcceptFile(QString::fromStdString(exports + "SN815_c.csv")));
    answerer.add(Box(&done));
    Action("btnRTExportCSV")->trigger();
    // The wait also covers the export job itself, so the file is read only after no export is
    // running any more.
    ASSERT_TRUE(WaitFor([&] { return answerer.done() && view->RunningExports() == 0; }, 20000));
    EXPECT_EQ(done, "Export completed successfully.");
    EXPECT_TRUE(separator && extension);
    const std::string csv = ReadAll(exports + "SN815_c.csv");
    for (const char* section : {"*CREATOR", "*CHANNEL_INFO", "*CHANNEL_NAMES", "*CHANNEL_DATA"})
      EXPECT_NE(csv.find(section), std::string::npos) << section;
    EXPECT_NE(csv.find("Dew"), std::string::npos);
    EXPECT_EQ(csv.find("Temp"), std::string::npos) << "only the checked channel";
    // The span offered is the channel's own: all five values.
    const std::string values = csv.substr(csv.find("*CHANNEL_DATA\r\n") + 15);
    // The text counted starts behind "*CHANNEL_DATA\r\n", which is 15 characters long, so each
    // newline found ends the line of one value.
    EXPECT_EQ(std::count(values.begin(), values.end(), '\n'), 5) << values;
  }
  {
    ScriptedAnswerer answerer;
    // Both flags start as true here, the opposite of the CSV case, so that the false expected
    // below must have been written by the step.
    bool separator = true, extension = true;
    answerer.add(FinishExportPage(&separator, &extension));
    answerer.add(ScriptedAnswerer::AcceptFile(QString::fromStdString(exports + "SN815_c.xlsx")));
    answerer.add(Box(nullptr));
    Action("btnRTExportXLSX")->trigger();
    ASSERT_TRUE(WaitFor([&] { return answerer.done() && view->RunningExports() == 0; }, 20000));
    EXPECT_FALSE(separator) << "XLSX has no column separator";
    EXPECT_FALSE(extension);
    // An XLSX file is a ZIP archive, and those begin with the letters PK.
    EXPECT_EQ(ReadAll(exports + "SN815_c.xlsx").substr(0, 2), "PK");
    // An outside reader opens it: the one checked channel and its five values.
    if (datafiles::testing::HaveOpenpyxl()) {
      const std::string cells = datafiles::testing::ReadWithOpenpyxl(exports + "SN815_c.xlsx", dir);
      // rfind with position 0 looks only at the very beginning, so this asks whether the text
      // starts with the list of sheets. Being an ASSERT, it stops before the parsing below works
      // on an unexpected text.
      ASSERT_EQ(cells.rfind("sheets=['Export']", 0), 0u) << cells;
      EXPECT_NE(cells.find("='Dew':str\n"), std::string::npos) << cells;
      EXPECT_EQ(cells.find("Temp"), std::string::npos) << cells;
      // Reading starts at the data header, so that numbers in the info sections above it are not
      // counted as values.
      std::istringstream lines(cells.substr(cells.find("='*CHANNEL_DATA':str\n")));
      int values = 0;
      // Each line describes one cell and ends in its type. Only numeric cells in column B count,
      // which leaves out headings and text.
      for (std::string line; std::getline(lines, line);)
        values += line.rfind("B", 0) == 0 && (line.ends_with(":float") || line.ends_with(":int")) ? 1 : 0;
      EXPECT_EQ(values, 5) << cells;
    }
  }
  // The folder holds the CSV and the XLSX file and nothing else; a temporary file left behind
  // would make it three.
  EXPECT_EQ(std::distance(fs::directory_iterator(exports), fs::directory_iterator()), 2) << "no temporary left";
}

TEST_F(DataFilesView, ExportWithoutCheckedRowsWarnsAndCancelLeavesNoFile) {
  {
    ScriptedAnswerer answerer;
    QString warning;
    answerer.add(Box(&warning));
    Action("btnRTExportCSV")->trigger();
    ASSERT_TRUE(WaitFor([&] { return answerer.done() && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(warning, "No files selected for export.");
  }
  // A long file, cancelled at its first progress report.
  WriteDataFile(data + "SN4711_long.zuvrec", "4711", {{"Long", 500'000}}, kStart);
  // The new file is found by this scan, bringing the grid to six rows. Its 500'000 values keep the
  // export running long enough to be cancelled.
  view->verifyZUVFilesExist();
  ASSERT_TRUE(Idle(6));
  CheckRows(view->Model(), data + "SN4711_long.zuvrec", {"Long"});
  const std::string exports = dir + "/Documents/Dovrane/export/";
  ScriptedAnswerer answerer;
  QString failure;
  answerer.add(FinishExportPage(nullptr, nullptr));
  answerer.add(ScriptedAnswerer::AcceptFile(QString::fromStdString(exports + "long.csv")));
  answerer.add(Box(&failure));
  Action("btnRTExportCSV")->trigger();
  bool cancelled = false;
  // The condition does the work as well as the waiting: on each call it looks for the progress
  // bar, and once the bar has a maximum above 0 it clicks the cancel button. The flag keeps it
  // from clicking a second time in later calls.
  ASSERT_TRUE(WaitFor([&] {
    if (!cancelled)
      if (auto* bar = main->findChild<QProgressBar*>("pbExport"); bar && bar->maximum() > 0) {
        auto* x = main->findChild<QToolButton*>("btnCancelExport");
        EXPECT_EQ(x->accessibleName(), "Cancel export");
        x->click();
        cancelled = true;
      }
    return answerer.done() && view->RunningExports() == 0;
  }, 60000));
  EXPECT_TRUE(cancelled);
  // A cancelled export ends in the same box as a failed one, so the third step catches it, and
  // only the beginning of the text is compared.
  EXPECT_TRUE(failure.startsWith("Export failed.: ")) << failure.toStdString();
  EXPECT_FALSE(fs::exists(exports + "long.csv"));
  // Zero entries rules out a leftover temporary file too. The folder itself must exist, since
  // directory_iterator throws for a missing one.
  EXPECT_EQ(std::distance(fs::directory_iterator(exports), fs::directory_iterator()), 0);
}

// A job that cannot be set up is said in a box by the runner itself, for
// every view that starts exports: nothing leaves the slot, no panel stays.
TEST_F(DataFilesView, AnExportThatCannotBeSetUpIsSaidAndLeavesNoPanel) {
  datafiles::TExportRuns runs(view);
  ScriptedAnswerer answerer;
  QString failure;
  answerer.add(Box(&failure));
  // Starts as true so that the false expected below can only come from Start's return value.
  bool started = true;
  EXPECT_NO_THROW(started = runs.Start(datafiles::TZuvExportOptions::CreateDefaultCSV(),
                                       [](datafiles::TZuvExportJob&) { throw std::runtime_error("no such channel"); }));
  ASSERT_TRUE(WaitFor([&] { return answerer.done(); }));
  EXPECT_FALSE(started);
  EXPECT_EQ(runs.Running(), 0u);
  EXPECT_EQ(failure, "Export failed.: no such channel");
  EXPECT_EQ(main->findChild<QProgressBar*>("pbExport"), nullptr);
}

TEST_F(DataFilesView, ManyValuesOpenTheSpanChoiceWithCountsFromTheFilesOwnBlocks) {
  // A file counts as large only above the threshold, not at it: the first file's channels have 3
  // and 2 values and stay below, while the third file's have 5 each.
  AppSettings()->FShowDataFileRangeSelectionForCount->Value = std::int64_t{3};
  std::vector<TViewDataFiles::TViewerSelection> handed;
  TViewDataFiles::SetViewerHandOver([&](const TViewDataFiles::TViewerSelection& s) { handed.push_back(s); });
  view->Model()->setAllChecked(false);
  CheckRows(view->Model(), data + "SN815_c.zuvrec", {"Temp", "Dew"});
  auto* m = view->Model();
  // And the first file's rows too (3 and 2 values: not above the threshold).
  for (int r = 0; r < m->rowCount(); ++r)
    for (int c = 0; c < m->rowCount(m->index(r, 0)); ++c) {
      // The two loops rely on the default grouping by recording, where the top level holds groups
      // and the data rows are their children.
      const QModelIndex i = m->index(c, 0, m->index(r, 0));
      if (m->rows()[m->rowOf(i)].DataFilePath == data + "SN4711_a.zuvrec") m->setData(i, Qt::Checked, Qt::CheckStateRole);
    }
  ASSERT_EQ(m->checkedRows().size(), 4u);

  std::vector<std::pair<bool, std::vector<qlonglong>>> seen;  // per file: group shown, counts
  QStringList calculating;
  ScriptedAnswerer answerer;
  answerer.add([&](QWidget* w) {
    auto* wizard = dynamic_cast<datafiles::TWizardViewerFileSelector*>(w);
    if (!wizard) return false;
    for (datafiles::TFrameDataFileTimeSelector* f : wizard->Frames()) {
      // A change of the span starts the reader; its cells say so until it reports.
      QTest::keyClick(f->rcRange, Qt::Key_Right, Qt::ShiftModifier);
      // Read straight after the key press, before the event loop has run again, so the reader's
      // result cannot have replaced the text yet.
      calculating << f->tblChannels->item(0, 2)->text();
      EXPECT_TRUE(WaitFor([f] { return f->ReaderReported(); }, 20000));
      std::vector<qlonglong> counts;
      // The count is taken as a number from the item's user data, not from its displayed text.
      for (int r = 0; r < f->tblChannels->rowCount(); ++r)
        counts.push_back(f->tblChannels->item(r, 2)->data(Qt::UserRole).toLongLong());
      seen.emplace_back(f->parentWidget()->isVisibleTo(wizard), counts);
    }
    QMetaObject::invokeMethod(wizard->btnFinish, "click", Qt::QueuedConnection);
    return true;
  });
  Action("btnDFViewFiles")->trigger();
  ASSERT_TRUE(WaitFor([&] { return answerer.done() && !QApplication::activeModalWidget(); }));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(calculating, (QStringList{"Calculating...", "Calculating..."}));
  // Sorting makes the result independent of the order of the frames: false comes before true, so
  // the file whose group is hidden is seen[0].
  std::sort(seen.begin(), seen.end());
  // The first file below the threshold has no group shown; the values inside
  // the whole span are each channel's own.
  EXPECT_EQ(seen[0], (std::pair<bool, std::vector<qlonglong>>{false, {3, 2}}));
  EXPECT_EQ(seen[1], (std::pair<bool, std::vector<qlonglong>>{true, {5, 5}}));
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_TRUE(handed[0].WithSpans);
  // The file that got no span choice is handed over as well, together with the one that did.
  EXPECT_EQ(handed[0].Files.size(), 2u);
  TViewDataFiles::SetViewerHandOver(nullptr);
}

TEST_F(DataFilesView, EveryCommandHasAKeyboardReachableButtonWithAName) {
  // Buttons are collected from the whole main window and matched to the actions through
  // defaultAction(), not by name, so that the comparison of the object names below means
  // something.
  const auto buttons = main->findChildren<QToolButton*>();
  for (const auto& bar : view->Toolbars())
    for (QAction* a : bar.actions) {
      // A hidden action has no visible button to look for.
      if (!a->isVisible()) continue;
      EXPECT_FALSE(a->text().isEmpty()) << a->objectName().toStdString();
      QToolButton* button = nullptr;
      for (QToolButton* b : buttons)
        if (b->defaultAction() == a && b->isVisible()) button = b;
      ASSERT_NE(button, nullptr) << a->objectName().toStdString();
      EXPECT_EQ(button->objectName(), a->objectName());
      EXPECT_FALSE(button->accessibleName().isEmpty()) << a->objectName().toStdString();
      EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus) << a->objectName().toStdString();
    }
  EXPECT_FALSE(view->SearchBox()->accessibleName().isEmpty());
  EXPECT_TRUE(view->SearchBox()->isClearButtonEnabled());
}

// The catalogue (its database and scanning thread) opens once the main
// window has been painted for the first time, not before that painting.
class CatalogueAtStart : public GuiFixture {};

// Calls the given function once, when the first paint event reaches the watched object. An event
// filter sees the event before the object handles it, so the function runs before that painting is
// done.
class FirstPaint : public QObject {
 public:
  explicit FirstPaint(std::function<void()> f) : f_(std::move(f)) {}
  bool eventFilter(QObject*, QEvent* e) override {
    // The member is emptied before the call, so a paint event that arrives during or after it does
    // not call the function again. Returning false lets the event go on to the window.
    if (e->type() == QEvent::Paint && f_) std::exchange(f_, nullptr)();
    return false;
  }

 private:
  std::function<void()> f_;
};

TEST_F(CatalogueAtStart, OpensAfterTheMainWindowsFirstPainting) {
  // The test builds the form and the application itself, because the DataFilesView fixture has
  // already waited for the catalogue by the time its tests begin.
  auto main = MakeMainForm();
  auto app = std::make_unique<TGUIApplication>(*main);
  auto* view = dynamic_cast<TViewDataFiles*>(app->DataFilesView());
  ASSERT_NE(view, nullptr);
  bool painted = false, openAtFirstPaint = false;
  FirstPaint watch([&] {
    painted = true;
    openAtFirstPaint = view->Catalogue() != nullptr;
  });
  // Installed before show(), so that the first paint event cannot be missed.
  main->installEventFilter(&watch);
  main->show();
  ASSERT_TRUE(WaitFor([&] { return view->Catalogue() && view->Catalogue()->Initialized() && !view->Catalogue()->Busy(); },
                      20000));
  EXPECT_TRUE(painted);
  EXPECT_FALSE(openAtFirstPaint);
  main->removeEventFilter(&watch);
}

}  // namespace
}  // namespace zuv::gui::test
