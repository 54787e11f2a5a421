/*
 * Keeps the views in numbered slots and switches between them: activateView turns a view into its
 * slot number, FState decides whether a change is due, and changeView carries it out on the
 * widgets. AfterConstruction must run before the first switch, as it makes the views, their
 * buttons and the ribbon groups. Those groups are a shared pool: each change empties them and
 * fills them with the new view's actions, and a late view that needs more makes the pool grow.
 */
#include "shell/gui/ubGUIApplication.h"

#include <QGridLayout>
#include <QToolButton>
#include <stdexcept>

#include "core/ucLanguage.h"
#include "core/ucZuvDlg.h"
#include "shell/gui/ubQtText.h"
#include "shell/gui/ufMain.h"
#include "shell/gui/ufViews.h"
#include "shell/gui/ufWelcome.h"
#include "shell/settings/ubRegistry.h"

namespace zuv::gui {
namespace {
TGUIApplication* gApplication = nullptr;
QString kViewsCaption() { return Tr(rsViews); }
}  // namespace

TGUIApplication* GUIApplication() { return gApplication; }

TBaseGUIApplication::TBaseGUIApplication(TBaseGUIApplicationMainHost host) : FMainHost(host) {}

TBaseGUIApplication::~TBaseGUIApplication() {
  // The ribbon belongs to the main tab and can outlive this object. So the groups let go of the
  // views' actions, and the buttons lose the handlers that capture this, before the views are
  // deleted. Slots emptied by forgetView are null, which delete ignores.
  for (std::size_t k = 0; k < FViewToolbars.size(); ++k) resetViewToolbar(k);
  for (auto& s : FViewSwitcherList)
    if (s.ToolbarBtn) QObject::disconnect(s.ToolbarBtn, nullptr, nullptr, nullptr);
  FViewSwitcherList.clear();
  for (TZUVBaseView* v : FViews) delete v;
  FViews.clear();
}

void TBaseGUIApplication::checkHost() const {
  if (!FMainHost.MainWindow || !FMainHost.MainTab || !FMainHost.MainTabGroups || !FMainHost.MainPanel ||
      !FMainHost.StatusBar)
    throw std::runtime_error("Main GUI host is not configured.");
}

QWidget* TBaseGUIApplication::MainWindow() const { checkHost(); return FMainHost.MainWindow; }
QWidget* TBaseGUIApplication::MainPanel() const { checkHost(); return FMainHost.MainPanel; }
QStatusBar* TBaseGUIApplication::StatusBar() const { checkHost(); return FMainHost.StatusBar; }

// A view's position in FViews is the number FState knows it by. The views share grid cell 0,0 and
// lie on top of each other, and changeView decides which one is visible. Without a caption there
// is no switcher button, and the icon is not used.
void TBaseGUIApplication::addViewObject(TZUVBaseView* view, const QString& caption, const QIcon& icon) {
  FViews.push_back(view);
  if (auto* g = qobject_cast<QGridLayout*>(MainPanel()->layout())) g->addWidget(view, 0, 0);
  if (!caption.isEmpty()) FViewSwitcherList.push_back({view, caption, nullptr});
  (void)icon;
  if (!caption.isEmpty() && !icon.isNull()) view->setWindowIcon(icon);
}

void TBaseGUIApplication::AfterConstruction() {
  checkHost();
  initializeViews();
  // The "Views" group: one latching button per view with a caption.
  if (!FViewSwitcherList.empty()) {
    FViewSwitcherToolbar = new TRibbonGroup(FMainHost.MainTab);
    FViewSwitcherToolbar->setObjectName("tbViews");
    FViewSwitcherToolbar->setCaption(kViewsCaption());
    FMainHost.MainTabGroups->addWidget(FViewSwitcherToolbar);
    FSwitcherButtons = new QButtonGroup(FViewSwitcherToolbar);
    FSwitcherButtons->setExclusive(true);
    for (std::size_t i = 0; i < FViewSwitcherList.size(); ++i) {
      auto& item = FViewSwitcherList[i];
      QToolButton* b = FViewSwitcherToolbar->addButton(item.View->windowIcon(), item.Caption,
                                                       "btnView" + item.View->objectName());
      b->setCheckable(true);
      // The handler keeps an index into FViewSwitcherList, so an entry must not move once its
      // button is connected.
      QObject::connect(b, &QToolButton::clicked, FViewSwitcherToolbar, [this, i] {
        activateView(FViewSwitcherList[i].View, true);
      });
      item.ToolbarBtn = b;
      FSwitcherButtons->addButton(b, static_cast<int>(i));
    }
    const auto buttons = FViewSwitcherToolbar->buttons();
    // Checked before the toggled handlers below are connected, so this marks the first button
    // without activating its view.
    if (!buttons.isEmpty()) buttons.front()->setChecked(true);
    // A screen reader's toggle checks a button without clicking it: a
    // button that becomes checked switches too. The program checks the
    // button of the view it has just made current, which then changes
    // nothing, and a click that checks it switches once.
    for (std::size_t i = 0; i < FViewSwitcherList.size(); ++i)
      QObject::connect(FViewSwitcherList[i].ToolbarBtn, &QToolButton::toggled, FViewSwitcherToolbar, [this, i](bool on) {
        if (on) activateView(FViewSwitcherList[i].View, true);
      });
  }
  // As many groups for view toolbars as the richest view needs.
  for (TZUVBaseView* v : FViews) ensureViewToolbars(*v);
  FMainHost.MainTabGroups->addStretch(1);
  FStretchAdded = true;
}

// Skips toolbars captioned like the "Views" group, just as changeView does; the two must count
// alike, or changeView runs out of groups.
void TBaseGUIApplication::ensureViewToolbars(const TZUVBaseView& view) {
  std::size_t n = 0;
  for (const auto& t : view.Toolbars())
    if (t.caption != kViewsCaption()) ++n;
  // With three items in the row, the last being the stretch, count() is 3 and the new group goes
  // in at index 2, which moves the stretch to 3.
  while (FViewToolbars.size() < n) {
    auto* g = new TRibbonGroup(FMainHost.MainTab);
    // Before the closing stretch once there is one.
    if (FStretchAdded)
      FMainHost.MainTabGroups->insertWidget(FMainHost.MainTabGroups->count() - 1, g);
    else
      FMainHost.MainTabGroups->addWidget(g);
    FViewToolbars.push_back(g);
    resetViewToolbar(FViewToolbars.size() - 1);
  }
}

void TBaseGUIApplication::addLateView(TZUVBaseView* view) {
  view->setParent(MainPanel());
  addViewObject(view, QString(), QIcon());
  ensureViewToolbars(*view);
}

void TBaseGUIApplication::resetViewToolbar(std::size_t k) {
  TRibbonGroup* g = FViewToolbars[k];
  g->hide();
  g->clearActions();
  g->setCaption("__ZUVViewToolbar" + QString::number(k + 1));
  g->setObjectName("__ZUVViewToolbar" + QString::number(k + 1));
}

// Null is turned away before the search, because forgotten views leave null slots that it would
// match.
int TBaseGUIApplication::indexOf(TZUVBaseView* view) const {
  if (view == nullptr) return shell::kNoView;
  for (std::size_t i = 0; i < FViews.size(); ++i)
    if (FViews[i] == view) return static_cast<int>(i);
  return shell::kNoView;
}

TZUVBaseView* TBaseGUIApplication::CurrentView() const {
  const int i = FState.current();
  return i == shell::kNoView ? nullptr : FViews[i];
}

TZUVBaseView* TBaseGUIApplication::PreviousView() const {
  const int i = FState.previous();
  return i == shell::kNoView ? nullptr : FViews[i];
}

QAbstractButton* TBaseGUIApplication::SwitcherButton(TZUVBaseView* view) const {
  for (const auto& s : FViewSwitcherList)
    if (s.View == view) return s.ToolbarBtn;
  return nullptr;
}

void TBaseGUIApplication::activateView(TZUVBaseView* aView, bool aChangedByUser) {
  const int i = indexOf(aView);
  if (i == shell::kNoView) return;
  // When changeView checks the button, its toggled handler comes back here for the view that is
  // now current. No further change results, and setChecked on a button already checked emits
  // nothing, so the round trip ends.
  if (auto c = FState.activate(i, aChangedByUser)) changeView(*c);
  else if (FState.current() == i)
    if (auto* b = SwitcherButton(aView)) b->setChecked(true);
}

void TBaseGUIApplication::notifyMainHostReady() {
  if (auto c = FState.mainHostReady()) changeView(*c);
}

void TBaseGUIApplication::activatePreviousView() {
  if (TZUVBaseView* p = PreviousView()) activateView(p, true);
}

void TBaseGUIApplication::forgetView(TZUVBaseView* aView) {
  const int i = indexOf(aView);
  if (i == shell::kNoView) return;
  // The view itself is not deleted here, and with its slot null the destructor leaves it alone as
  // well.
  FState.forget(i);
  // Views that go away have no switcher button (they are made later).
  FViews[static_cast<std::size_t>(i)] = nullptr;
}

void TBaseGUIApplication::changeView(const shell::TViewChange& c) {
  TZUVBaseView* from = c.from == shell::kNoView ? nullptr : FViews[c.from];
  TZUVBaseView* to = FViews[c.to];
  if (from) {
    // The old view hears of the change while its toolbars are still in the ribbon.
    from->updateView(viewDEACTIVATE);
    from->setUpdatesEnabled(false);
  }
  // Painting is off while groups and views are swapped, so the steps in between are not drawn.
  MainWindow()->setUpdatesEnabled(false);
  for (std::size_t k = 0; k < FViewToolbars.size(); ++k) resetViewToolbar(k);
  std::size_t next = 0;
  for (const auto& t : to->Toolbars()) {
    if (t.caption == kViewsCaption()) continue;
    // The pool was sized when the view was taken in, so a toolbar added to the view after that can
    // end up here.
    if (next >= FViewToolbars.size()) {
      MainWindow()->setUpdatesEnabled(true);
      throw std::runtime_error("No ribbon toolbar is available for this view.");
    }
    TRibbonGroup* g = FViewToolbars[next++];
    g->setCaption(t.caption);
    // next has already moved on, so the numbers start at 1: a view named "X" gets "tbX1", then
    // "tbX2".
    g->setObjectName("tb" + to->objectName() + QString::number(next));
    g->setActions(t.actions);
    g->show();
  }
  if (FViewSwitcherToolbar) {
    QAbstractButton* b = SwitcherButton(to);
    // A view without a button, such as a late one, hides the whole "Views" group while it is
    // current.
    FViewSwitcherToolbar->setVisible(b != nullptr);
    if (b) b->setChecked(true);
  }
  // The new view is shown and activated before the old one is hidden, so the panel does not stand
  // empty in between.
  to->show();
  to->updateView(viewACTIVATE);
  if (from) {
    from->setUpdatesEnabled(true);
    from->hide();
  }
  to->raise();
  MainWindow()->setUpdatesEnabled(true);
}

void TBaseGUIApplication::showWorkInProgressDialog() {
  ZuvDlg().ShowWrnMsg(std::string(LoadLangString(rsTheSelectedFunctionalityIsPlanned)));
}

TGUIApplication::TGUIApplication(TMainForm& mainForm)
    : TBaseGUIApplication(mainForm.MainHost()), FMainForm(mainForm) {
  // Set before the views are made, so that code run by their constructors already gets this object
  // from GUIApplication().
  gApplication = this;
  AfterConstruction();
}

TGUIApplication::~TGUIApplication() {
  // Runs before the base destructor deletes the views, so during their destruction
  // GUIApplication() no longer returns this object. The comparison keeps a newer object
  // registered.
  if (gApplication == this) gApplication = nullptr;
}

void TGUIApplication::initializeViews() {
  const auto text = Tr;
  // The order of these calls is the order of the switcher buttons, and the first one starts out
  // checked.
  FWelcomeView = addView<TViewWelcome>(text(rsWelcome), ViewIcon("welcome"));
  FDataloggersView = addView<TViewDataloggers>(text(rsDataLoggers), ViewIcon("dataloggers"));
  // Read-outs write into the data folder of the settings; an order takes the
  // folder as it is when the order starts, and a change on the settings
  // sheet applies to the read-outs after it.
  FDataloggersView->setReadoutFolder(shell::CheckDataFolder(FMainForm.Settings().FUserDataFolder->AsString()));
  FMainForm.setOnDataFolderChanged([view = FDataloggersView](const std::string& folder) {
    view->setReadoutFolder(shell::CheckDataFolder(folder));
  });
  FDataFilesView = CreateDataFilesView(MainPanel());
  addViewObject(FDataFilesView, text(rsDataFiles), ViewIcon("datafiles"));
}

TBaseViewerView* TGUIApplication::ViewerView() {
  if (FViewerView == nullptr) {
    FViewerView = CreateViewerView(MainPanel());
    addLateView(FViewerView);
  }
  return FViewerView;
}

void TGUIApplication::viewFAQ() { FMainForm.showBackstage(TMainForm::bsHelp); }

}  // namespace zuv::gui
