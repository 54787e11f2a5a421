// The application object: owns the main views, switches between them in
// the main window, shows the active view's toolbars in the ribbon and
// offers the "Views" group of switcher buttons. Activations before the main
// window has reported that it is shown are held back (the last one counts).
#pragma once
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QIcon>
#include <QStatusBar>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "shell/gui/ubFrames.h"
#include "shell/gui/ufRibbon.h"
#include "shell/ubViewSwitch.h"

namespace zuv::gui {

class TMainForm;
class TViewWelcome;
class TViewDataloggers;
class TBaseDataFilesView;
class TBaseViewerView;

// The main window's parts the application object works with.
struct TBaseGUIApplicationMainHost {
  QWidget* MainWindow = nullptr;
  QWidget* MainTab = nullptr;          // the ribbon tab "Toolbar"
  QHBoxLayout* MainTabGroups = nullptr;  // its row of groups
  QWidget* MainPanel = nullptr;        // parent of the views
  QStatusBar* StatusBar = nullptr;
};

class TBaseGUIApplication {
 public:
  explicit TBaseGUIApplication(TBaseGUIApplicationMainHost host);
  virtual ~TBaseGUIApplication();
  TBaseGUIApplication(const TBaseGUIApplication&) = delete;
  TBaseGUIApplication& operator=(const TBaseGUIApplication&) = delete;

  // Creates the views and the ribbon groups; the derived class's
  // constructor calls it (initializeViews is virtual).
  void AfterConstruction();

  QWidget* MainWindow() const;
  QWidget* MainPanel() const;
  QStatusBar* StatusBar() const;

  // Takes the view (created with the main panel as owner); with a caption
  // it gets a switcher button.
  template <class V>
  V* addView(const QString& caption, const QIcon& icon = {}) {
    auto* v = new V(MainPanel());
    addViewObject(v, caption, icon);
    return v;
  }

  // Takes a view made later (a logger's Setup view) as addView does, with
  // ribbon groups for its toolbars.
  void addLateView(TZUVBaseView* view);
  void activateView(TZUVBaseView* aView, bool aChangedByUser);
  void activatePreviousView();
  // A view that goes away: no longer known (its slot stays empty, so the
  // other views keep their numbers).
  void forgetView(TZUVBaseView* aView);
  void notifyMainHostReady();
  bool canAutoActivateView() const { return FState.canAutoActivate(); }
  bool ViewChangedByUser() const { return FState.viewChangedByUser(); }
  void setViewChangedByUser(bool v) { FState.setViewChangedByUser(v); }
  TZUVBaseView* CurrentView() const;
  TZUVBaseView* PreviousView() const;
  const std::vector<TZUVBaseView*>& Views() const { return FViews; }
  TRibbonGroup* ViewSwitcherToolbar() const { return FViewSwitcherToolbar; }
  const std::vector<TRibbonGroup*>& ViewToolbars() const { return FViewToolbars; }
  QAbstractButton* SwitcherButton(TZUVBaseView* view) const;

  void showStatus(int, const QString&) {}
  void showWorkInProgressDialog();
  virtual void viewFAQ() = 0;

 protected:
  virtual void initializeViews() = 0;
  void addViewObject(TZUVBaseView* view, const QString& caption, const QIcon& icon);

 private:
  void checkHost() const;
  void changeView(const shell::TViewChange& c);
  int indexOf(TZUVBaseView* view) const;
  void resetViewToolbar(std::size_t k);
  // At least as many ribbon groups as the view has toolbars.
  void ensureViewToolbars(const TZUVBaseView& view);

  TBaseGUIApplicationMainHost FMainHost;
  std::vector<TZUVBaseView*> FViews;  // owned by the main panel
  struct TSwitcherListItem {
    TZUVBaseView* View;
    QString Caption;
    QAbstractButton* ToolbarBtn;
  };
  std::vector<TSwitcherListItem> FViewSwitcherList;
  TRibbonGroup* FViewSwitcherToolbar = nullptr;
  QButtonGroup* FSwitcherButtons = nullptr;
  std::vector<TRibbonGroup*> FViewToolbars;
  shell::TViewSwitchState FState;
  bool FStretchAdded = false;
};

class TGUIApplication : public TBaseGUIApplication {
 public:
  explicit TGUIApplication(TMainForm& mainForm);
  ~TGUIApplication() override;

  void viewFAQ() override;
  TViewWelcome* WelcomeView() const { return FWelcomeView; }
  TViewDataloggers* DataloggersView() const { return FDataloggersView; }
  TBaseDataFilesView* DataFilesView() const { return FDataFilesView; }
  // Made on first use: it has no switcher button, and its window tree
  // would be a good part of the work before the first paint.
  TBaseViewerView* ViewerView();
  bool ViewerViewMade() const { return FViewerView != nullptr; }

 protected:
  void initializeViews() override;

 private:
  TMainForm& FMainForm;
  TViewWelcome* FWelcomeView = nullptr;
  TBaseViewerView* FViewerView = nullptr;
  TBaseDataFilesView* FDataFilesView = nullptr;
  TViewDataloggers* FDataloggersView = nullptr;
};

// The one application object while it exists (null otherwise).
TGUIApplication* GUIApplication();

}  // namespace zuv::gui
