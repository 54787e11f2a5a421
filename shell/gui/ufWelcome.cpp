/*
 * Builds the welcome page in code, shows whether the message list from the internet names a newer
 * program version, and downloads that version on request; a small separate dialog shows the
 * important notice. The list is shared through MessageList and SetMessageList:
 * fetchZUVXInternetData fills it, updateView compares its version with OwnVersion and shows or
 * hides the hint, and a click on the hint starts the download. The fetch has to come before the
 * activation that renders the list, because rendering happens once.
 */
#include "shell/gui/ufWelcome.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "core/ubFileUtils.h"
#include "core/ucMarkup.h"
#include "core/ucZuvDlg.h"
#include "platform/FileVersion.h"
#include "shell/gui/ubGUIApplication.h"
#include "shell/gui/ubQtText.h"
#include "shell/gui/ubWebNotices.h"
#include "shell/gui/ufMain.h"
#include "shell/gui/ufTheme.h"
#include "shell/settings/ubApplicationSettings.h"
#include "shell/ubStartLogic.h"

namespace zuv::gui {
namespace {
// The maker's lines under the version (a product setting).
constexpr const char* kCopyrightLines = "Copyright © Zuvotec. All rights reserved.";

// Plain text keeps markup characters in a caption literal. A pointSize of 0 leaves the inherited
// size, and the font is only touched when size or weight differ from the default.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int pointSize = 0, bool bold = false) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  l->setAccessibleName(text);
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  if (pointSize > 0 || bold) {
    QFont f = l->font();
    if (pointSize > 0) f.setPointSize(pointSize);
    f.setBold(bold);
    l->setFont(f);
  }
  return l;
}
}  // namespace

TViewWelcome::TViewWelcome(QWidget* owner) : TZUVBaseView(owner, nullptr) {
  setObjectName("ViewWelcome");
  setStyleSheet("#ViewWelcome { background: white; }");
  // The first three numbers of the file version go both into OwnVersion, which updateView
  // compares, and into the display string: 2, 5, 1 gives "2.5.1".
  const auto v = ReadFileVersion(OwnProgramFile());
  OwnVersion = {v[0], v[1], v[2]};
  FVersionString = std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  FScroll = new QScrollArea(this);
  FScroll->setObjectName("sbWelcome");
  FScroll->setWidgetResizable(true);
  FScroll->setFrameShape(QFrame::NoFrame);
  outer->addWidget(FScroll, 1);
  // Created without a parent because the scroll area takes ownership in setWidget.
  FFlow = new QWidget();
  FFlow->setObjectName("flowWelcome");
  FFlow->setStyleSheet("#flowWelcome { background: white; }");
  FScroll->setWidget(FFlow);
  auto* flow = new QVBoxLayout(FFlow);
  flow->setContentsMargins(48, 40, 48, 24);
  flow->setSpacing(12);

  auto* titlePanel = new QWidget(FFlow);
  titlePanel->setObjectName("pnlTitle");
  auto* t = new QVBoxLayout(titlePanel);
  t->setContentsMargins(0, 0, 0, 0);
  lblTitleMain = MakeLabel(titlePanel, "lblTitleMain", Tr(rsDovraneForDataLoggers), 26, true);
  lblTitleMain->setStyleSheet(QString("color: %1;").arg(theme::Title.css()));
  lblTitleSecondary = MakeLabel(titlePanel, "lblTitleSecondary", Tr(rsEssentialSoftwareForDataManagement), 14);
  lblTitleSecondary->setStyleSheet(QString("color: %1;").arg(theme::SecondaryText.css()));
  t->addWidget(lblTitleMain);
  t->addWidget(lblTitleSecondary);
  flow->addWidget(titlePanel);

  // The notification panel: the general message and the new-version hint.
  lblGeneralMessage = MakeLabel(FFlow, "lblGeneralMessage", QString());
  flow->addWidget(lblGeneralMessage);
  pnlNewApplicationAvailable = new QFrame(FFlow);
  pnlNewApplicationAvailable->setObjectName("pnlNewApplicationAvailable");
  pnlNewApplicationAvailable->setStyleSheet(
      QString("#pnlNewApplicationAvailable { background: %1; border: 1px solid %2; border-radius: 4px; }")
          .arg(theme::NoticeBackground.css(), theme::NoticeBorder.css()));
  auto* nv = new QVBoxLayout(pnlNewApplicationAvailable);
  lblNewVersion = MakeLabel(pnlNewApplicationAvailable, "lblNewVersion", Tr(rsANewVersionOfDovrane));
  lblNewVersion->setCursor(Qt::PointingHandCursor);
  // QLabel has no clicked signal, so the click is caught in eventFilter.
  lblNewVersion->installEventFilter(this);
  nv->addWidget(lblNewVersion);
  progSoftwareDownload = new QProgressBar(pnlNewApplicationAvailable);
  progSoftwareDownload->setObjectName("progSoftwareDownload");
  progSoftwareDownload->setTextVisible(true);
  progSoftwareDownload->hide();
  nv->addWidget(progSoftwareDownload);
  // Stays hidden until updateView finds a newer version in the message list.
  pnlNewApplicationAvailable->hide();
  flow->addWidget(pnlNewApplicationAvailable);
  flow->addStretch(1);

  // The bottom row: version and copyright, and the help link.
  auto* bottom = new QHBoxLayout();
  lblCopyright = MakeLabel(FFlow, "lblCopyright",
                           Q(FormatLangString(rsVersion, v[0], v[1], v[2])) + "\n" + QString::fromUtf8(kCopyrightLines));
  lblCopyright->setStyleSheet(QString("color: %1;").arg(theme::SecondaryText.css()));
  bottom->addWidget(lblCopyright, 1);
  lblHelp = new QLabel(FFlow);
  lblHelp->setObjectName("lblHelp");
  lblHelp->setTextFormat(Qt::RichText);
  // The address only turns the text into a link. The handler below ignores it and opens the FAQ
  // through the application, and since external links are not switched on, no browser is started
  // by the label itself.
  lblHelp->setText(Q(MarkupToRichText("[URL=https://help][B]" + std::string(LoadLangString(rsHELP)) + "[/B][/URL]")));
  lblHelp->setAccessibleName(Tr(rsHELP));
  lblHelp->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  connect(lblHelp, &QLabel::linkActivated, this, [] {
    if (auto* app = GUIApplication()) app->viewFAQ();
  });
  bottom->addWidget(lblHelp, 0, Qt::AlignRight | Qt::AlignBottom);
  flow->addLayout(bottom);
  layoutOnce();
}

void TViewWelcome::resizeEvent(QResizeEvent* e) {
  TZUVBaseView::resizeEvent(e);
  layoutOnce();
}

// Called at the end of the constructor and again on every resize. The side margin comes from the
// layout rule but never falls below 48: a computed 20 becomes 48, a computed 120 stays 120.
void TViewWelcome::layoutOnce() {
  // No product pictures are shipped, so the slide panel has no width of its
  // own; the rule still decides the side margins.
  const shell::TWelcomeLayout l = shell::WelcomeLayout(width(), FFlow->width(), 0);
  // The cast relies on the constructor having given FFlow a QVBoxLayout; another layout type there
  // must be changed here too.
  auto* flow = static_cast<QVBoxLayout*>(FFlow->layout());
  const int side = std::max(48, l.sideMargin);
  flow->setContentsMargins(side, 40, side, 24);
}

// A list that is already loaded makes this return false at once. A failed attempt stores nothing,
// so a later call can try again.
bool TViewWelcome::fetchZUVXInternetData(const std::string& base) {
  if (MessageList() != nullptr) return false;
  const std::string url = shell::MessageListUrl(base, shell::NoCacheStampNow());
  if (url.empty()) return false;
  const TFetchResult r = FetchBlocking(Q(url));
  if (!r.ok) return false;
  // Parsing with exceptions turned off: malformed text gives a discarded value, which the object
  // test below rejects along with arrays and plain values.
  auto j = std::make_unique<nlohmann::json>(nlohmann::json::parse(r.body.toStdString(), nullptr, false));
  if (!j->is_object()) return false;
  SetMessageList(std::move(j));
  return true;
}

std::string TViewWelcome::getImportantMessageText() const {
  const nlohmann::json* l = MessageList();
  return l ? shell::MessageText(*l, "important_message", GetLanguageCode(GetCurrentLanguage())) : std::string();
}

// Only an activation renders. While there are no settings or internet use is switched off,
// FInternetDataRendered stays false, so an activation after the user allows it still renders. Once
// those checks pass the flag is set whether or not a list was present.
void TViewWelcome::updateView(TUpdateView view) {
  TZUVBaseView::updateView(view);
  if (view != viewACTIVATE || FInternetDataRendered) return;
  const shell::TApplicationSettings* settings = AppSettings();
  if (settings == nullptr || !settings->FUseInternet->AsBool()) return;
  if (const nlohmann::json* l = MessageList()) {
    std::string latest;
    // A missing entry, or one that is not a string, leaves the version text empty instead of
    // throwing.
    if (auto it = l->find("software_latest_version"); it != l->end() && it->is_string()) latest = *it;
    pnlNewApplicationAvailable->setVisible(shell::IsNewerVersion(latest, OwnVersion));
    // The general text is looked up, but its label stays empty.
    (void)shell::MessageText(*l, "general", GetLanguageCode(GetCurrentLanguage()));
    lblGeneralMessage->clear();
  }
  FInternetDataRendered = true;
}

// Acts on the release of any mouse button over the hint and consumes that event; everything else
// goes on to the base class.
bool TViewWelcome::eventFilter(QObject* o, QEvent* e) {
  if (o == lblNewVersion && e->type() == QEvent::MouseButtonRelease) {
    startNewVersionDownload();
    return true;
  }
  return TZUVBaseView::eventFilter(o, e);
}

// Needs a loaded list with a text address. A non-null FDownload means a download is running, and a
// further click is then ignored. Cancelling the file dialog leaves the view unchanged.
void TViewWelcome::startNewVersionDownload() {
  const nlohmann::json* l = MessageList();
  if (l == nullptr || FDownload != nullptr) return;
  const auto it = l->find("software_latest_version_url");
  if (it == l->end() || !it->is_string()) return;
  const std::string url = *it;
  std::string downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation).toStdString();
  std::string file;
  if (!ZuvDlg().SaveFile(std::string(LoadLangString(rsSaveLatestDovrane)), AddPathDelimiter(downloads),
                         shell::DownloadFileName(url), ".zip", "ZIP (*.zip)|*.zip", file))
    return;
  FDownloadFilename = file;
  progSoftwareDownload->setFormat(Tr(rsDownloading));
  // A range from 0 to 0 makes the bar a busy indicator without a percentage; the completion
  // handler restores 0 to 100.
  progSoftwareDownload->setRange(0, 0);
  progSoftwareDownload->show();
  FDownload = new TDownload(Q(url), Q(file), [this](bool ok, QString error) {
    // This handler is called on behalf of the download object, so the object is released through
    // the event loop and not deleted on the spot. Clearing the pointer before any message is shown
    // lets a new click start another download.
    FDownload->deleteLater();
    FDownload = nullptr;
    progSoftwareDownload->setRange(0, 100);
    if (ok) {
      progSoftwareDownload->setValue(100);
      progSoftwareDownload->setFormat(Tr(rsDownloadCompleted));
      ZuvDlg().ShowInfoMsg(std::string(LoadLangString(rsDownloadCompleted)));
    } else {
      // A failure hides the bar again, while a success leaves it visible, full and with the
      // completed text.
      progSoftwareDownload->setValue(0);
      progSoftwareDownload->hide();
      ZuvDlg().ShowErrMsg(S(error));
    }
  }, this);
  FDownload->start();
}

TFormImportantMessage::TFormImportantMessage(QWidget* parent) : QDialog(parent) {
  setObjectName("FormImportantMessage");
  setWindowTitle(Tr(rsImportantNotice));
  setAccessibleName(Tr(rsImportantNotice));
  setMinimumWidth(520);
  auto* v = new QVBoxLayout(this);
  cxLabel1 = new QLabel(this);
  cxLabel1->setObjectName("cxLabel1");
  cxLabel1->setTextFormat(Qt::PlainText);  // the notice comes from outside
  cxLabel1->setWordWrap(true);
  cxLabel1->setMinimumHeight(80);
  cxLabel1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  v->addWidget(cxLabel1, 1);
  chkDoNotShow = new QCheckBox(Tr(rsDoNotShowTheImportant), this);
  chkDoNotShow->setObjectName("chkDoNotShow");
  chkDoNotShow->setAccessibleName(Tr(rsDoNotShowTheImportant));
  v->addWidget(chkDoNotShow);
  auto* ok = new QPushButton(Tr(rsOK), this);
  ok->setObjectName("btnOK");
  ok->setAccessibleName(Tr(rsOK));
  ok->setDefault(true);
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  row->addWidget(ok);
  v->addLayout(row);
  // The dialog's result carries the state of the box, so execNotice needs no other channel to read
  // the answer.
  connect(ok, &QPushButton::clicked, this, [this] { done(chkDoNotShow->isChecked() ? mrYes : mrNo); });
}

void TFormImportantMessage::setMessage(const std::string& aMessage) { cxLabel1->setText(Q(aMessage)); }

// The box is cleared before each showing, so one dialog object can be used repeatedly. Closing
// with Escape gives a result other than mrYes and counts as mrNo, even if the box was ticked.
int TFormImportantMessage::execNotice() {
  chkDoNotShow->setChecked(false);
  const int r = exec();
  return r == mrYes ? mrYes : mrNo;
}

}  // namespace zuv::gui
