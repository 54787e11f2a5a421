/*
 * Runs the main window: a stack whose first page holds the ribbon and the views and whose second
 * page, the backstage, holds settings, help, external tools and a notice. The constructor loads
 * the settings before it builds the first page, while data for the backstage is kept in members
 * until that page is needed. The first show posts a message whose handler announces the host as
 * ready and marks the catalogue as due; the next painting or a timer then opens it. Closing saves
 * the settings and shuts down the data files view.
 */
#include "shell/gui/ufMain.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "core/ubFileUtils.h"
#include "core/ubMessages.h"
#include "core/ucMarkup.h"
#include "core/ucZuvDlg.h"
#include "platform/FileVersion.h"
#include "platform/IniFile.h"
#include "shell/gui/ubQtText.h"
#include "shell/gui/ufViews.h"
#include "shell/gui/ufTheme.h"
#include "shell/gui/ufWelcome.h"
#include "shell/settings/ubRegistry.h"
#include "shell/ubExternalTools.h"
#include "shell/ubStartLogic.h"

namespace zuv::gui {
namespace {
// Not an owner: it points at the settings held by the main form, is set in that form's constructor
// and cleared in its destructor. AppSettings() therefore returns null outside the form's lifetime.
shell::TApplicationSettings* gSettings = nullptr;
// The maker's help video and support address (product settings).
constexpr const char* kSupportAddress = "support@zuv.example";

std::vector<shell::TMonitorInfo> Monitors() {
  std::vector<shell::TMonitorInfo> m;
  const QScreen* primary = QGuiApplication::primaryScreen();
  for (const QScreen* s : QGuiApplication::screens()) {
    const QRect g = s->geometry();
    // Adding 0.5 before the cast rounds to the nearest whole DPI, so 95.6 becomes 96 instead of
    // 95.
    m.push_back({static_cast<int>(s->logicalDotsPerInch() + 0.5), s == primary, g.x(), g.y(), g.width(), g.height()});
  }
  return m;
}

QLabel* Caption(const QString& text, QWidget* parent, int pt = 14) {
  auto* l = new QLabel(text, parent);
  // Plain text keeps Qt from reading a caption that contains tags as rich text.
  l->setTextFormat(Qt::PlainText);
  l->setAccessibleName(text);
  QFont f = l->font();
  f.setPointSize(pt);
  f.setBold(true);
  l->setFont(f);
  return l;
}
}  // namespace

shell::TApplicationSettings* AppSettings() { return gSettings; }

TMainForm::TMainForm(std::string settingsIni, QWidget* parent) : QMainWindow(parent) {
  setObjectName("MainForm");
  setMinimumWidth(900);
  FTarget = new TQtMessageTarget([this](std::uint32_t m, WParam w, LParam l) { handleMessage(m, w, l); }, this);

  shell::TApplicationSettingsContext ctx;
  ctx.iniFile = settingsIni;
  ctx.programVersion = shell::GetProgramVersion();
  ctx.monitors = Monitors();
  // The settings get the form itself as their window; GetPlacement, SetMaximized and
  // ApplyPlacement below let its placement be read and set.
  ctx.mainWindow = this;
  FSettings = std::make_unique<shell::TApplicationSettings>(ctx);
  gSettings = FSettings.get();
  // Without a path, a readable file or the key, FWebEndpoint keeps the value it had before.
  if (!settingsIni.empty()) {
    platform::IniDocument ini;
    if (ini.Load(settingsIni))
      if (auto v = ini.Get("Web", "endpoint")) FWebEndpoint = *v;
  }
  setWindowTitle(Q(FSettings->generateApplicationTitle()));

  FPages = new QStackedWidget(this);
  FPages->setObjectName("stkMain");
  setCentralWidget(FPages);
  auto* page = new QWidget(FPages);
  page->setObjectName("pnlRibbonAndViews");
  auto* pv = new QVBoxLayout(page);
  pv->setContentsMargins(0, 0, 0, 0);
  pv->setSpacing(0);
  buildRibbon(page);
  pv->addWidget(rbnMain);
  pnlMain = new QWidget(page);
  pnlMain->setObjectName("pnlMain");
  pnlMain->setAutoFillBackground(true);
  auto* grid = new QGridLayout(pnlMain);
  grid->setContentsMargins(0, 0, 0, 0);
  pv->addWidget(pnlMain, 1);
  // Has to be the first page added: showBackstage, closeBackstage and BackstageVisible use the
  // fixed indexes 0 for this page and 1 for the backstage.
  FPages->addWidget(page);

  MainStatusBar = new QStatusBar(this);
  MainStatusBar->setObjectName("MainStatusBar");
  setStatusBar(MainStatusBar);
  fillExternalTools(GetFileFolder(shell::GetProgramFile()) + "Tools");
}

QWidget* TMainForm::Backstage() {
  // Built when first needed: nothing of it shows at the first painting,
  // and its sheets were most of the window's construction.
  if (bsMain == nullptr) {
    // Sets bsMain and creates the list and the notice box, so it must come before the two fill
    // calls. They bring in what was collected earlier: the tools found by the constructor and the
    // notice read at the first show.
    buildBackstage();
    FPages->addWidget(bsMain);
    fillExternalToolsList();
    fillNoticeSheet(FNoticeText);
  }
  return bsMain;
}

TMainForm::~TMainForm() {
  // The registry values go first: the lock of the single instance is held
  // until after this, so a second start never reads them half-written.
  shell::SaveRegistrySettings();
  // The list is null if the backstage was never built, hence the test in the loop condition.
  // Clearing the path makes a double click on an item do nothing.
  for (int i = 0; lvExternalTools && i < lvExternalTools->count(); ++i) lvExternalTools->item(i)->setData(Qt::UserRole, {});
  // Cleared only if it still points at this form's settings, so a form created later keeps its
  // own.
  if (gSettings == FSettings.get()) gSettings = nullptr;
}

TBaseGUIApplicationMainHost TMainForm::MainHost() {
  return {this, rbnTabMain, FGroupRow, pnlMain, MainStatusBar};
}

// Creates the ribbon but leaves adding it to the page to the caller. FGroupRow stays empty here;
// MainHost() hands it out together with its tab widget so that groups can be put in from outside.
void TMainForm::buildRibbon(QWidget* page) {
  rbnMain = new QWidget(page);
  rbnMain->setObjectName("rbnMain");
  rbnMain->setStyleSheet(QString("#rbnMain { background: %1; border-bottom: 1px solid %2; }"
                                  "#RibbonGroup { border-right: 1px solid %3; }"
                                  "#RibbonGroupCaption { color: %4; }")
                              .arg(theme::RibbonBackground.css(), theme::Border.css(), theme::RibbonGroupBorder.css(),
                                   theme::DimText.css()));
  auto* v = new QVBoxLayout(rbnMain);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  auto* top = new QHBoxLayout();
  top->setContentsMargins(0, 0, 0, 0);
  btnMenu = new QToolButton(rbnMain);
  btnMenu->setObjectName("btnMenu");
  btnMenu->setText(Tr(rsMenu));
  btnMenu->setAccessibleName(Tr(rsMenu));
  btnMenu->setStyleSheet(QString("QToolButton { background: %1; color: %2; padding: 4px 14px; border: none; }")
                             .arg(theme::Brand.css(), theme::White.css()));
  connect(btnMenu, &QToolButton::clicked, this, [this] { showBackstage(bsSettings); });
  top->addWidget(btnMenu);
  rbnTabs = new QTabBar(rbnMain);
  rbnTabs->setObjectName("rbnTabs");
  rbnTabs->addTab(Tr(rsToolbar));
  rbnTabs->setDrawBase(false);
  top->addWidget(rbnTabs);
  top->addStretch(1);
  v->addLayout(top);
  rbnTabMain = new QWidget(rbnMain);
  rbnTabMain->setObjectName("rbnTabMain");
  rbnTabMain->setAccessibleName(Tr(rsToolbar));
  rbnTabMain->setMinimumHeight(88);
  FGroupRow = new QHBoxLayout(rbnTabMain);
  FGroupRow->setContentsMargins(4, 2, 4, 2);
  FGroupRow->setSpacing(0);
  v->addWidget(rbnTabMain);
}

void TMainForm::buildBackstage() {
  bsMain = new QWidget(FPages);
  bsMain->setObjectName("bsMain");
  auto* h = new QHBoxLayout(bsMain);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(0);
  auto* left = new QWidget(bsMain);
  left->setObjectName("bsMenu");
  // Each numbered marker may occur several times and is replaced everywhere by the same argument,
  // so the brand colour fills both the menu and its list.
  left->setStyleSheet(QString("#bsMenu { background: %1; } QListWidget { background: %1; color: %2; border: none; }"
                              "QListWidget::item { height: 40px; } QListWidget::item:selected { background: %3; }"
                              "QToolButton { color: %2; border: none; padding: 10px 18px; text-align: left; }")
                          .arg(theme::Brand.css(), theme::White.css(), theme::BrandSelected.css()));
  left->setFixedWidth(220);
  auto* lv = new QVBoxLayout(left);
  lv->setContentsMargins(0, 8, 0, 0);
  auto* back = new QToolButton(left);
  back->setObjectName("btnBackstageBack");
  back->setText(QString::fromUtf8("\u2190"));
  back->setAccessibleName("Back");
  connect(back, &QToolButton::clicked, this, [this] { closeBackstage(); });
  lv->addWidget(back);
  bsTabs = new QListWidget(left);
  bsTabs->setObjectName("bsTabs");
  bsTabs->setStyleSheet("QListWidget { padding-left: 12px; }");
  lv->addWidget(bsTabs, 1);
  h->addWidget(left);
  // Must exist before the array below is set up, because the sheet builders use it as the parent
  // of their widgets.
  bsSheets = new QStackedWidget(bsMain);
  bsSheets->setObjectName("bsSheets");
  h->addWidget(bsSheets, 1);
  // The position in this array becomes both the list row and the stack index, and bsSettings and
  // bsNotice are used as row numbers too. A new or moved sheet therefore needs the matching change
  // in TBackstageSheet.
  const std::pair<QWidget*, QString> sheets[] = {
      {buildSettingsSheet(), Tr(rsSettings)},
      {buildHelpSheet(), Tr(rsHelp)},
      {buildToolsSheet(), Tr(rsExternalTools)},
      {buildNoticeSheet(), Tr(rsNotice)},
  };
  for (const auto& [w, caption] : sheets) {
    bsSheets->addWidget(w);
    auto* item = new QListWidgetItem(caption, bsTabs);
    item->setData(Qt::AccessibleTextRole, caption);
  }
  // Connected before the first row is selected, so that the stack follows that selection as well.
  connect(bsTabs, &QListWidget::currentRowChanged, bsSheets, &QStackedWidget::setCurrentIndex);
  bsTabs->setCurrentRow(bsSettings);
}

QWidget* TMainForm::buildSettingsSheet() {
  auto* sheet = new QScrollArea(bsSheets);
  sheet->setObjectName("bsTabApplicationSettings");
  sheet->setWidgetResizable(true);
  // Created without a parent because setWidget() below hands it to the scroll area, which then
  // owns it.
  auto* body = new QWidget();
  auto* v = new QVBoxLayout(body);
  v->setContentsMargins(32, 24, 32, 24);
  v->addWidget(Caption(Tr(rsSettings), body, 18));
  auto* lang = new QGroupBox(Tr(rsLanguageAndTimeZone).trimmed(), body);
  lang->setObjectName("grpLanguageAndTimeZone");
  lang->setMaximumWidth(620);
  auto* lf = new QFormLayout(lang);
  icbAppLang = new QComboBox(lang);
  icbAppLang->setObjectName("icbAppLang");
  icbAppLang->setAccessibleName(Tr(rsApplicationLanguage));
  lf->addRow(Tr(rsApplicationLanguage), icbAppLang);
  auto* note = new QLabel(Tr(rsAppliedAfterRestart).trimmed(), lang);
  note->setObjectName("lblAppliedAfterRestart");
  note->setStyleSheet(QString("color: %1;").arg(theme::NoteText.css()));
  lf->addRow(QString(), note);
  lblTimeZone = new QLabel(Q(shell::TimeZoneLine()), lang);
  lblTimeZone->setObjectName("lblTimeZone");
  lblTimeZone->setTextFormat(Qt::PlainText);
  lf->addRow(Tr(rsTimeZone).trimmed() + ":", lblTimeZone);
  v->addWidget(lang);
  // Filled before the signal is connected, so that showing the current language is not taken for a
  // choice and written to the registry.
  fillLanguageChoice();
  connect(icbAppLang, &QComboBox::currentIndexChanged, this, [this](int i) {
    // The index is -1 when the box has no selection, and then there is no language to store.
    if (i < 0) return;
    shell::RegistrySettings.iRegLanguage = icbAppLang->itemData(i).toInt();
    // Saved at once instead of waiting for the destructor; the running program keeps its language,
    // as the note beside the box says.
    shell::SaveRegistrySettings();
  });
  pnlBackstageAppSettings = new QWidget(body);
  pnlBackstageAppSettings->setObjectName("pnlBackstageAppSettings");
  v->addWidget(pnlBackstageAppSettings);
  generateSettingsGUI(pnlBackstageAppSettings);
  v->addStretch(1);
  sheet->setWidget(body);
  return sheet;
}

// The names run parallel to kLanguageIds: entry i of one belongs to entry i of the other, so both
// must keep the same order and length. If the current language is not among the ids, the first
// entry is selected. Signals are blocked because clearing and refilling the box would otherwise
// report index changes.
void TMainForm::fillLanguageChoice() {
  const char* names[] = {"Deutsch", "English", "Español ", "Français", "Italiano"};
  icbAppLang->blockSignals(true);
  icbAppLang->clear();
  int selected = 0;
  for (std::size_t i = 0; i < kLanguageIds.size(); ++i) {
    icbAppLang->addItem(QString::fromUtf8(names[i]), kLanguageIds[i]);
    if (kLanguageIds[i] == GetCurrentLanguage()) selected = static_cast<int>(i);
  }
  icbAppLang->setCurrentIndex(selected);
  icbAppLang->blockSignals(false);
}

// Turns the settings marked FMainMenu into rows, with one group box per caption. Boxes appear in
// the order in which their captions first occur in the list; the map serves only to find a box
// again. If no setting is marked, the panel is left without a layout.
void TMainForm::generateSettingsGUI(QWidget* aParent) {
  const auto& list = FSettings->Settings();
  if (std::none_of(list.begin(), list.end(), [](const auto& s) { return s->FMainMenu; })) return;
  auto* v = new QVBoxLayout(aParent);
  v->setContentsMargins(0, 0, 0, 0);
  std::map<std::string, QFormLayout*> groups;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const shell::TApplicationSetting& s = *list[i];
    if (!s.FMainMenu) continue;
    const std::string caption = shell::SettingsGroupCaption(s.FGroupName);
    // A reference to the map's entry, which is null for a new caption. Assigning the new form
    // through it also stores it for later settings with that caption, even if their group name
    // differs; the box keeps the name of the first one.
    QFormLayout*& form = groups[caption];
    if (form == nullptr) {
      auto* g = new QGroupBox(Q(caption), aParent);
      g->setObjectName(Q("grp" + s.FGroupName));
      g->setMaximumWidth(620);
      form = new QFormLayout(g);
      form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
      v->addWidget(g);
    }
    const QString label = Q(s.FControlCaption.empty() ? s.FName : s.FControlCaption).trimmed();
    // The index in the whole list, with unmarked settings counted. If only the second of three is
    // unmarked, the tags are 0 and 2. The handlers keep this number, so the order of the list must
    // not change while the sheet exists.
    const int tag = static_cast<int>(i);
    // Only a bool gets a check box; a value of another type is edited as text.
    if (std::holds_alternative<bool>(s.Value)) {
      auto* c = new QCheckBox(label, aParent);
      c->setObjectName(Q("chkAppSettings" + s.FName));
      c->setAccessibleName(label);
      c->setChecked(s.AsBool());
      connect(c, &QCheckBox::toggled, this, [this, tag](bool on) { FSettings->onSettingsChkBoxChange(tag, on); });
      form->addRow(c);
    } else {
      auto* e = new QLineEdit(Q(s.AsString()), aParent);
      e->setObjectName(Q("edtAppSettings" + s.FName));
      e->setAccessibleName(label);
      // textEdited reports typing only, not setText(), so the new folder written into the field
      // further down is not sent back as an edit.
      connect(e, &QLineEdit::textEdited, this,
              [this, tag](const QString& t) { FSettings->onSettingsEditChange(tag, t.toStdString()); });
      auto* l = new QLabel(label, aParent);
      l->setWordWrap(true);
      if (s.FName != "user_data_folder") {
        form->addRow(l, e);
        continue;
      }
      // The data folder is not typed in: it is chosen in the folder dialog.
      e->setEnabled(false);
      auto* row = new QHBoxLayout();
      row->addWidget(e, 1);
      auto* change = new QPushButton(Tr(rsChangeDataFolder), aParent);
      change->setObjectName("btnAppSettingsuser_data_folder");
      change->setAccessibleName(label + " " + Tr(rsChangeDataFolder));
      connect(change, &QPushButton::clicked, this, [this, e, label] {
        std::string folder;
        // A cancelled dialog, or a change that ChangeDataFolder refuses, leaves the field
        // untouched and the callback uncalled.
        if (!ZuvDlg().SelectDir(S(label), FSettings->FUserDataFolder->AsString(), folder)) return;
        if (!shell::ChangeDataFolder(*FSettings, folder)) return;
        // Read back from the setting rather than taken from the dialog's result, so the field
        // shows what was really stored.
        e->setText(Q(FSettings->FUserDataFolder->AsString()));
        if (FOnDataFolderChanged) FOnDataFolderChanged(FSettings->FUserDataFolder->AsString());
      });
      row->addWidget(change);
      form->addRow(l, row);
    }
  }
}

QWidget* TMainForm::buildHelpSheet() {
  auto* sheet = new QWidget(bsSheets);
  sheet->setObjectName("bsTabFAQ");
  auto* v = new QVBoxLayout(sheet);
  v->setContentsMargins(32, 24, 32, 24);
  v->addWidget(Caption(Tr(rsGettingStartedWithTheSoftware), sheet));
  auto* video = new QPushButton(QString::fromUtf8("\u25B6  YouTube"), sheet);
  video->setObjectName("cxImage1");
  video->setAccessibleName(Tr(rsGettingStartedWithTheSoftware));
  video->setMaximumWidth(220);
  // The address is a language string, so each translation can lead to its own video.
  connect(video, &QPushButton::clicked, this, [] { shell::OpenWithDesktop(std::string(LoadLangString(rsHelpVideoAddress))); });
  v->addWidget(video);
  v->addSpacing(24);
  v->addWidget(Caption(Tr(rsWeWelcomeYourFeedback).trimmed(), sheet));
  auto* feedback = new QLabel(sheet);
  feedback->setObjectName("lblFeedback");
  feedback->setWordWrap(true);
  feedback->setTextFormat(Qt::RichText);
  const std::string address = kSupportAddress;
  // The sentence and the address are put together as markup and converted once. The address
  // appears twice, as the target of the mail link and as its visible text.
  feedback->setText(Q(MarkupToRichText(std::string(LoadLangString(rsForFeedbackQuestionsOrSuggestions)) + "\n[B][URL=mailto:" +
                                       address + "][COLOR=" + S(theme::Link.css()) + "]" + address + "[/COLOR][/URL][/B]")));
  feedback->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::TextSelectableByMouse);
  // The label is not told to open links itself, so a click arrives here and the desktop's mail
  // program gets the mailto link.
  connect(feedback, &QLabel::linkActivated, this, [](const QString& link) { shell::OpenWithDesktop(S(link)); });
  v->addWidget(feedback);
  v->addStretch(1);
  return sheet;
}

QWidget* TMainForm::buildToolsSheet() {
  auto* sheet = new QWidget(bsSheets);
  sheet->setObjectName("bsTabExternalTools");
  auto* v = new QVBoxLayout(sheet);
  v->setContentsMargins(32, 24, 32, 24);
  v->addWidget(Caption(Tr(rsExternalTools), sheet, 18));
  auto* l = new QLabel(Tr(rsExternalToolsAreListedBelow), sheet);
  l->setWordWrap(true);
  v->addWidget(l);
  lvExternalTools = new QListWidget(sheet);
  lvExternalTools->setObjectName("lvExternalTools");
  lvExternalTools->setAccessibleName(Tr(rsExternalTools));
  lvExternalTools->setViewMode(QListView::IconMode);
  lvExternalTools->setIconSize(QSize(48, 48));
  lvExternalTools->setGridSize(QSize(120, 96));
  // The path comes from the item's data, not from its text, which is only the display name. An
  // item without a path is ignored.
  connect(lvExternalTools, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    const QString path = item->data(Qt::UserRole).toString();
    if (!path.isEmpty()) launchTool(S(path));
  });
  v->addWidget(lvExternalTools, 1);
  return sheet;
}

void TMainForm::fillExternalTools(const std::string& toolsFolder) {
  // The folder is looked at now; the list view follows when the backstage
  // is built.
  FExternalTools = shell::ListExternalTools(toolsFolder);
  if (bsMain != nullptr) fillExternalToolsList();
}

// Needs the tools sheet, so it may run only once the backstage is built. It clears the list first
// and can be repeated after a new search.
void TMainForm::fillExternalToolsList() {
  lvExternalTools->clear();
  const QIcon icon = ViewIcon("tool");
  for (const auto& t : FExternalTools) {
    const QString category = t.Category.empty() ? Tr(rsGeneral) : Q(t.Category);
    auto* item = new QListWidgetItem(icon, Q(t.DisplayName), lvExternalTools);
    // A tool without a category is listed under the general caption, so its tip reads like
    // "General: " followed by the path.
    item->setToolTip(category + ": " + Q(t.FilePath));
    item->setData(Qt::UserRole, Q(t.FilePath));
    item->setData(Qt::UserRole + 1, category);
  }
}

void TMainForm::launchTool(const std::string& path) {
  // The list was made earlier and the file may be gone by now. Checking first lets the user tell a
  // missing program from one that would not start.
  if (!CheckFileExists(path)) {
    ZuvDlg().ShowErrMsg("Application Not Found",
                        "The specified application could not be found at the provided path:\n" + path);
    return;
  }
  if (!shell::SpawnDetached(path, {}))
    ZuvDlg().ShowErrMsg("Execution Failed", "The application failed to launch due to a system-level error.");
}

QWidget* TMainForm::buildNoticeSheet() {
  auto* sheet = new QWidget(bsSheets);
  sheet->setObjectName("bsTabImportantMessage");
  auto* v = new QVBoxLayout(sheet);
  v->setContentsMargins(32, 24, 32, 24);
  v->addWidget(Caption(Tr(rsNotice), sheet, 18));
  memImportantMessages = new QPlainTextEdit(sheet);
  memImportantMessages->setObjectName("memImportantMessages");
  memImportantMessages->setReadOnly(true);
  v->addWidget(memImportantMessages, 1);
  return sheet;
}

// Keeps the text even while the backstage doesn't exist; Backstage() calls this again with the
// stored text once the sheet is there. A notice of nothing but blanks counts as empty.
void TMainForm::fillNoticeSheet(const std::string& notice) {
  FNoticeText = notice;
  if (bsMain == nullptr) return;
  const QString text = Q(notice).trimmed();
  memImportantMessages->clear();
  if (!text.isEmpty()) memImportantMessages->setPlainText(text);
  // The row is hidden, not removed, so that row numbers and stack indexes still match.
  bsTabs->item(bsNotice)->setHidden(text.isEmpty());
}

void TMainForm::showBackstage(TBackstageSheet sheet) {
  // Comes first because bsTabs and page 1 exist only after the backstage has been built.
  Backstage();
  bsTabs->setCurrentRow(sheet);
  FPages->setCurrentIndex(1);
}

void TMainForm::closeBackstage() {
  FPages->setCurrentIndex(0);
  // The Data Files view takes the settings again and checks its folder.
  if (auto* app = GUIApplication())
    if (auto* v = app->DataFilesView()) {
      v->updateView(viewCUSTOM);
      v->verifyZUVFilesExist();
    }
}

bool TMainForm::BackstageVisible() const { return FPages->currentIndex() == 1; }

// A saved placement takes precedence. Without one the width of the primary screen decides between
// a maximised window and a fixed size, and 1920 is assumed if there is no screen.
void TMainForm::setAppSizeAndPosition() {
  if (FSettings->HasSavedWindowPlacement()) {
    FSettings->RestoreWindowPlacement(*this);
    return;
  }
  const QScreen* s = QGuiApplication::primaryScreen();
  const int width = s ? s->geometry().width() : 1920;
  if (shell::MaximiseWithoutPlacement(width)) {
    // Without a window manager (Xvfb) the state alone changes nothing.
    if (s) setGeometry(s->availableGeometry());
    setWindowState(windowState() | Qt::WindowMaximized);
  } else {
    resize(1600, 1000);
  }
}

void TMainForm::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  // A window can be shown more than once, but the notice and the ready message belong to the first
  // time only.
  if (FShownOnce) return;
  FShownOnce = true;
  // Stays empty without an application or a welcome view, which hides the notice sheet.
  std::string notice;
  if (auto* app = GUIApplication())
    if (auto* w = app->WelcomeView()) notice = w->getImportantMessageText();
  fillNoticeSheet(notice);
  FTarget->post(MsgMainHostReady, 0, 0);
}

void TMainForm::paintEvent(QPaintEvent* e) {
  QMainWindow::paintEvent(e);
  // After this painting reaches the screen.
  if (FCatalogueDue) QTimer::singleShot(0, this, [this] { openCatalogue(); });
}

// Reached from the timer set after a painting and from the one-second timer. Whichever comes first
// clears the flag, so the database is not opened a second time by the other.
void TMainForm::openCatalogue() {
  if (!FCatalogueDue) return;
  FCatalogueDue = false;
  if (auto* app = GUIApplication())
    if (auto* v = app->DataFilesView()) v->initializeDB();
}

void TMainForm::closeEvent(QCloseEvent* e) {
  // The settings are written before the views shut down, and SaveOnDestroy is switched off
  // straight after.
  FSettings->saveSettingsToIniFile();
  FSettings->SaveOnDestroy = false;
  ApplicationClosing = true;
  // The catalogue's threads end before its database closes.
  if (auto* app = GUIApplication())
    if (auto* v = app->DataFilesView()) v->Shutdown();
  QMainWindow::closeEvent(e);
}

// Handles the two messages known here and ignores others; the two parameters are not used.
void TMainForm::handleMessage(std::uint32_t msg, WParam, LParam) {
  if (msg == MsgMainHostReady) {
    // The catalogue opens once the window has first been painted, so its
    // database and threads do not hold up that painting. A window that does
    // not paint (no display to show it on) has it open a second later.
    if (auto* app = GUIApplication()) app->notifyMainHostReady();
    // Set only after the host has been notified, so a painting during that call doesn't open the
    // catalogue yet.
    FCatalogueDue = true;
    QTimer::singleShot(1000, this, [this] { openCatalogue(); });
  } else if (msg == MsgDataFilesChanged) {
    // Sillek saved files: the Data Files view checks its folder.
    if (auto* app = GUIApplication())
      if (auto* v = app->DataFilesView()) v->verifyZUVFilesExist();
  }
}

shell::TWindowPlacement TMainForm::GetPlacement() const {
  shell::TWindowPlacement p;
  // For a maximised window normalGeometry() is the size it returns to, which is the one worth
  // saving. The current geometry stands in when Qt has no valid one.
  const QRect g = normalGeometry().isValid() ? normalGeometry() : geometry();
  // Right and bottom lie one past the last pixel, unlike QRect::right(). A window at x 100 that is
  // 800 wide gives 900, and ApplyPlacement gets 800 back by subtracting.
  p.rcNormalPosition = {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
  p.showCmd = isMaximized() ? 3 : 1;
  return p;
}

void TMainForm::SetMaximized(bool maximized) {
  // Changes only the maximised flag and keeps the other window states, such as minimised.
  setWindowState(maximized ? (windowState() | Qt::WindowMaximized) : (windowState() & ~Qt::WindowMaximized));
}

void TMainForm::ApplyPlacement(const shell::TWindowPlacement& p) {
  const auto& r = p.rcNormalPosition;
  // The rectangle is set before maximising, so it becomes the size the window returns to. A
  // showCmd other than 3 leaves the window state as it is.
  setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
  if (p.showCmd == 3) setWindowState(windowState() | Qt::WindowMaximized);
}

}  // namespace zuv::gui
