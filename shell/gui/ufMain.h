// The one top-level window: a ribbon (the "Menu" button and the tab
// "Toolbar" with its groups) over the main panel that hosts the views, a
// status bar, and the backstage page with the sheets Settings, Help,
// External tools and Notice.
#pragma once
#include <functional>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QToolButton>
#include <memory>
#include <string>
#include <vector>

#include "core/gui/QtMessageTarget.h"
#include "shell/gui/ubGUIApplication.h"
#include "shell/settings/ubApplicationSettings.h"
#include "shell/ubExternalTools.h"

namespace zuv::gui {

// The typed settings of the running main window (null without one).
shell::TApplicationSettings* AppSettings();

class TMainForm : public QMainWindow, private shell::IPlacementWindow {
 public:
  enum TBackstageSheet { bsSettings = 0, bsHelp = 1, bsExternalTools = 2, bsNotice = 3 };

  // `settingsIni` empty: the program's own settings file.
  explicit TMainForm(std::string settingsIni = shell::DefaultSettingsIniPath(), QWidget* parent = nullptr);
  ~TMainForm() override;

  TBaseGUIApplicationMainHost MainHost();
  shell::TApplicationSettings& Settings() { return *FSettings; }
  WindowHandle Window() const { return FTarget->handle(); }

  void setAppSizeAndPosition();
  void showBackstage(TBackstageSheet sheet);
  void closeBackstage();
  bool BackstageVisible() const;
  // The notice sheet from the message list (also run by the first showing).
  void fillNoticeSheet(const std::string& notice);
  // The endpoint's base address (setting "endpoint" of the section "Web";
  // empty: no web requests).
  const std::string& WebEndpoint() const { return FWebEndpoint; }
  void setWebEndpoint(std::string base) { FWebEndpoint = std::move(base); }
  // Fills the external-tools list from a folder (the "Tools" folder beside
  // the program by default).
  void fillExternalTools(const std::string& toolsFolder);
  // Told the new data folder when the user changes it on the settings sheet.
  void setOnDataFolderChanged(std::function<void(const std::string&)> f) { FOnDataFolderChanged = std::move(f); }
  // The backstage page (the stacked page behind "Menu"), built on the first
  // call; its sheets' widgets are found below it.
  QWidget* Backstage();

 protected:
  void showEvent(QShowEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  std::function<void(const std::string&)> FOnDataFolderChanged;
  void handleMessage(std::uint32_t msg, WParam wparam, LParam lparam);
  void buildRibbon(QWidget* page);
  void buildBackstage();
  QWidget* buildSettingsSheet();
  QWidget* buildHelpSheet();
  QWidget* buildToolsSheet();
  QWidget* buildNoticeSheet();
  void generateSettingsGUI(QWidget* aParent);
  void fillLanguageChoice();
  void launchTool(const std::string& path);
  void fillExternalToolsList();

  bool HasWindow() const override { return true; }
  bool IsVisible() const override { return isVisible(); }
  bool IsMaximized() const override { return isMaximized(); }
  shell::TWindowPlacement GetPlacement() const override;
  void SetMaximized(bool maximized) override;
  void ApplyPlacement(const shell::TWindowPlacement& placement) override;

  std::unique_ptr<shell::TApplicationSettings> FSettings;
  std::string FWebEndpoint;
  TQtMessageTarget* FTarget;
  bool FShownOnce = false;
  // Set when the first showing has been handled; the next painting of the
  // window (or a second at the latest) opens the catalogue.
  bool FCatalogueDue = false;
  void openCatalogue();
  std::vector<shell::TExternalToolItem> FExternalTools;
  std::string FNoticeText;

  QStackedWidget* FPages;  // 0 the ribbon and views, 1 the backstage
  QWidget* rbnMain;
  QToolButton* btnMenu;
  QTabBar* rbnTabs;
  QWidget* rbnTabMain;
  QHBoxLayout* FGroupRow;
  QWidget* pnlMain;
  QStatusBar* MainStatusBar;
  QWidget* bsMain = nullptr;
  QListWidget* bsTabs = nullptr;
  QStackedWidget* bsSheets = nullptr;
  QWidget* pnlBackstageAppSettings = nullptr;
  QComboBox* icbAppLang = nullptr;
  QLabel* lblTimeZone = nullptr;
  QListWidget* lvExternalTools = nullptr;
  QPlainTextEdit* memImportantMessages = nullptr;
};

}  // namespace zuv::gui
