/*
 * Builds a logger's tile and turns clicks, keys and order messages into changes of it. The
 * selection itself lives in the controller; the tick only mirrors it. Nearly every change runs
 * through updateView, which sorts out unsupported loggers, refreshes the texts and ends in
 * enableFrame, where it is decided whether the tile takes clicks. orderMessage shows the progress
 * panel over the status lines when an order starts, blocks the tile meanwhile and brings it back
 * on msgOK.
 */
#include "shell/gui/ufFrameDatalogger.h"

#include "shell/gui/ufPDFPreview.h"

#include <QFont>
#include <QHBoxLayout>
#include <QPainter>
#include <QPalette>
#include <QSignalBlocker>
#include <QStringList>

#include "core/ubGUIDatalogger.h"
#include "core/ubMessages.h"
#include "core/ucLanguage.h"
#include "core/ucMarkup.h"
#include "shell/gui/ubGUIApplication.h"
#include "shell/gui/ubQtText.h"
#include "shell/gui/ufDataloggers.h"
#include "shell/gui/ufPictures.h"
#include "shell/gui/ufProgress.h"
#include "shell/gui/ufTheme.h"
#include "shell/ubDataloggers.h"

namespace zuv::gui {
namespace {

constexpr int kTileWidth = 455;
constexpr int kTileHeight = 216;
constexpr int kCheckZone = 99;  // clicks left of this toggle the selection

// The labels let mouse events through, so a click on a text reaches the tile with x measured from
// the tile's own left edge, as FrameClick expects.
QLabel* MakeLabel(QWidget* parent, const QString& name, QRect geometry, Qt::TextFormat format = Qt::PlainText) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  l->setTextFormat(format);
  l->setGeometry(geometry);
  l->setAttribute(Qt::WA_TransparentForMouseEvents);
  return l;
}

QString TextStyle(theme::TThemeColor c) { return QString("color: %1;").arg(c.css()); }
QString StatusStyle(theme::TThemeColor c) { return QString("color: %1; font-weight: bold;").arg(c.css()); }

// Meant for labels made with Qt::RichText; MakeLabel's default is plain text, which would show the
// tags as characters.
void SetMarkup(QLabel* l, const std::string& markup) { l->setText(Q(MarkupToRichText(markup))); }

// Yields nullptr for a controller of another type, which is why the tile's methods test
// FController before they use it.
TController* AsController(TBaseController* c) { return dynamic_cast<TController*>(c); }

}  // namespace

// Takes neither focus nor mouse, so Tab stops once per tile and a click is handled by the tile
// alone.
TTileCheckBox::TTileCheckBox(QWidget* parent) : QCheckBox(parent) {
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TTileCheckBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawPixmap(0, 0, CheckPicture(isChecked()));
}

TFrameDatalogger::TFrameDatalogger(TBaseController* controller) : TZUVFrame(nullptr, AsController(controller)) {
  applyObjectName("frmLoggerFrame_");
  setFixedSize(kTileWidth, kTileHeight);
  setAutoFillBackground(true);
  // The selectors contain the tile's object name, so the name has to be set before this line.
  setStyleSheet(QString("TFrameDatalogger, QFrame#%1 { background: %2; border: 1px solid %3; }"
                        "QFrame#%1:focus { border: 1px solid %4; }")
                    .arg(objectName(), theme::TileBackground.css(), theme::Border.css(), theme::TileAccent.css()));
  setFocusPolicy(Qt::StrongFocus);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, theme::TileBackground.color());
  setPalette(pal);

  lblNumber = MakeLabel(this, "lblNumber", QRect(0, 24, 88, 40));
  lblNumber->setAlignment(Qt::AlignCenter);
  QFont big = lblNumber->font();
  big.setPointSize(20);
  big.setBold(true);
  lblNumber->setFont(big);
  chkSelected = new TTileCheckBox(this);
  chkSelected->setObjectName("imgCheck");
  chkSelected->setGeometry(30, 96, 28, 28);
  // A screen reader's toggle: the same as a click on the tick column.
  connect(chkSelected, &QCheckBox::toggled, this, [this](bool on) {
    // An x of 0 lies in the tick column, so FrameClick toggles the selection. When the controller
    // already agrees with the box there is nothing to do.
    if (FController && on != FController->Selected) FrameClick(0);
    // FrameClick can refuse, for example while progress is shown. The box then falls back to the
    // controller's state, with signals blocked so that this handler is not entered again.
    if (FController && chkSelected->isChecked() != FController->Selected) {
      const QSignalBlocker quiet(chkSelected);
      chkSelected->setChecked(FController->Selected);
    }
  });
  auto* divider = new QFrame(this);
  divider->setObjectName("pnlDivider");
  divider->setGeometry(88, 0, 4, kTileHeight);
  divider->setStyleSheet(QString("background: %1; border: none;").arg(theme::TileAccent.css()));
  divider->setAttribute(Qt::WA_TransparentForMouseEvents);

  // Leaves 304 pixels: the text ends at 408, 8 short of the lock picture, which starts at 416.
  const int left = 104, width = kTileWidth - left - 39 - 8;
  lblSerialNumber = MakeLabel(this, "lblSerialNumber", QRect(left, 10, 200, 24));
  QFont sn = lblSerialNumber->font();
  sn.setPointSize(12);
  sn.setBold(true);
  lblSerialNumber->setFont(sn);
  lblRecordStatus = MakeLabel(this, "lblRecordStatus", QRect(left + 200, 10, width - 200, 24));
  lblRecordStatus->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lblRecordStatus->hide();
  lblMain = MakeLabel(this, "lblMain", QRect(left, 38, 170, 24));
  lblModel = MakeLabel(this, "lblModel", QRect(left + 170, 38, width - 170, 24), Qt::RichText);
  for (int i = 0; i < 4; ++i) {
    lblStatus[i] = MakeLabel(this, "lblStatusLine" + QString::number(i + 1), QRect(left, 82 + 28 * i, width, 24),
                             Qt::RichText);
  }
  imgLock = MakeLabel(this, "imgLock", QRect(kTileWidth - 39, 10, 28, 32));
  imgLock->setPixmap(LockPicture());
  imgLock->hide();

  FProgressPanel = new QWidget(this);
  FProgressPanel->setObjectName("pnlProgress");
  FProgressPanel->setGeometry(left, 90, 300, 91);
  auto* h = new QHBoxLayout(FProgressPanel);
  // The panel is 91 high; 20 above and below leave 51, the height of the bar and of the Cancel
  // button.
  h->setContentsMargins(0, 20, 0, 20);
  FProgressBar = new QProgressBar(FProgressPanel);
  FProgressBar->setObjectName("pbProgress");
  // A range of 0 to 0 makes Qt show a busy bar without a percentage.
  FProgressBar->setRange(0, 0);
  FProgressBar->setTextVisible(true);
  FProgressBar->setMinimumHeight(51);
  FProgressBar->setStyleSheet(
      QString("QProgressBar { border: 1px solid %1; background: %2; text-align: center; }"
              "QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %3, stop:1 %4); }")
          .arg(theme::ProgressBorder.css(), theme::White.css(), theme::ProgressStart.css(), theme::TileAccent.css()));
  h->addWidget(FProgressBar, 1);
  btnCancel = new QPushButton(QString::fromUtf8("\u2715"), FProgressPanel);
  btnCancel->setObjectName("btnCancel");
  btnCancel->setAccessibleName(Tr(rsCancel));
  btnCancel->setToolTip(Tr(rsCancel));
  btnCancel->setFixedSize(51, 51);
  h->addWidget(btnCancel);
  connect(btnCancel, &QPushButton::clicked, this, [this] { cancelClicked(); });
  FProgressPanel->hide();

  if (FController) {
    lblSerialNumber->setText("SN: " + QString::number(FController->ZuvPort().id_sn));
    SetMarkup(lblModel, "[B]" + std::string(LoadLangString(rsModel)) + ":[/B] " +
                            shell::MarkupLiteral(FController->getDisplayName()));
  }
  updateAccessibleName();
}

// States 1 to 3 set only the text and its colour; making the label visible is left to enableFrame.
// Any value outside 0 to 3 changes nothing.
void TFrameDatalogger::setRecordStatus(int state) {
  switch (state) {
    case 0: lblRecordStatus->hide(); return;
    case 1:
      lblRecordStatus->setText(Tr(rsActive));
      lblRecordStatus->setStyleSheet(StatusStyle(theme::RecordActive));
      break;
    case 2:
      lblRecordStatus->setText(Tr(rsInactive));
      lblRecordStatus->setStyleSheet(StatusStyle(theme::RecordInactive));
      break;
    case 3:
      lblRecordStatus->setText(Tr(rsArmed));
      lblRecordStatus->setStyleSheet(StatusStyle(theme::RecordArmed));
      break;
    default: break;
  }
}

// Each argument is read as markup, and an empty string clears its line.
void TFrameDatalogger::setStatusLines(const std::string& l1, const std::string& l2, const std::string& l3,
                                      const std::string& l4) {
  const std::string* lines[] = {&l1, &l2, &l3, &l4};
  for (int i = 0; i < 4; ++i) SetMarkup(lblStatus[i], *lines[i]);
}

// Clears the status lines first, so an override that fills them has to do so after calling this
// one.
void TFrameDatalogger::updateInfoTexts() {
  setStatusLines("", "", "", "");
  if (!FController) return;
  lblMain->setText(Q(FController->getDeviceName()));
  updateAccessibleName();
  SetMarkup(lblModel, "[B]" + std::string(LoadLangString(rsModel)) + ":[/B] " +
                          shell::MarkupLiteral(FController->getDisplayName()));
}

// Needs a controller; updateView has tested for it before the call.
void TFrameDatalogger::showUnsupported() {
  TController& c = *FController;
  lblSerialNumber->setText(c.ZuvPort().id_sn != 0 ? "SN: " + QString::number(c.ZuvPort().id_sn)
                                                  : QString());
  SetMarkup(lblModel, "[B]" + std::string(LoadLangString(rsModel)) + ":[/B] " + shell::MarkupLiteral(c.getDisplayName()));
  // Stays in place for each unsupported status that has no text of its own below.
  TLangString text = rsUnsupportedDataLogger;
  switch (c.SupportStatus()) {
    case lssUnsupportedVersionTooLow: text = rsDataLoggerVersionTooOld; break;
    case lssUnsupportedVersionTooHigh: text = rsNewerSoftwareRequired; break;
    case lssUnsupportedLocked: text = rsPasswordProtected; break;
    default: break;
  }
  lblMain->setText(Tr(text));
  // Reads the label texts, so it has to follow the changes to the serial number and main lines.
  updateAccessibleName();
  lblMain->setStyleSheet(TextStyle(theme::Unsupported));
  imgLock->setVisible(c.SupportStatus() == lssUnsupportedLocked);
  setStatusLines("", "", "", "");
  // With clicks refused, the user could no longer take back a selection made earlier.
  c.Selected = false;
  FProgressPanel->hide();
  // The whole tile says that it takes no clicks.
  setCursor(Qt::ForbiddenCursor);
  enableFrame(false);
}

void TFrameDatalogger::updateView(TUpdateView view) {
  TZUVFrame::updateView(view);
  if (!FController) return;
  TController& c = *FController;
  if (c.SupportStatus() != lssSupported) {
    showUnsupported();
    return;
  }
  if (!imgLock->isHidden()) {
    imgLock->hide();
    lblMain->setStyleSheet(TextStyle(theme::Black));
  }
  unsetCursor();
  // Activation only refreshes the texts; an update also takes the progress panel away, and
  // deactivation replaces the status lines with the missing-port text.
  if (view == viewACTIVATE) {
    updateInfoTexts();
  } else if (view == viewDEACTIVATE) {
    setStatusLines("", std::string(LoadLangString(rsNoActivePort)), "", "");
    lblRecordStatus->hide();
  } else if (view == viewUPDATE) {
    FProgressPanel->hide();
    for (QLabel* l : lblStatus) l->show();
    updateInfoTexts();
  }
  // Has to come after the texts are refreshed, since updateInfoTexts empties the third line.
  if (view != viewDEACTIVATE && c.ZUV() && c.ZUV()->RecordingStatus == rsChangeUnconfirmed)
    SetMarkup(lblStatus[2], std::string(LoadLangString(rsRecordingStateUnconfirmed)));
  // Clicks need all three: a view other than deactivation, an active port and a controller that
  // accepts orders.
  enableFrame(view != viewDEACTIVATE && c.ActivePort() && c.AcceptsLoggerOrders());
  if (TGUIApplication* app = GUIApplication())
    if (TViewDataloggers* v = app->DataloggersView()) v->updateView(viewUPDATE);
}

void TFrameDatalogger::enableFrame(bool aEnabled) {
  if (!FController) return;
  lblNumber->setText(QString::number(FController->GuiID));
  // The recording state is shown only when the tile is enabled, the state is known and
  // setRecordStatus has supplied a text.
  lblRecordStatus->setVisible(aEnabled && FController->ZUV() && FController->ZUV()->RecordingStatus == rsKnown &&
                              !lblRecordStatus->text().isEmpty());
  FClickable = aEnabled;
  if (aEnabled) {
    {
      // The value comes from the controller, so the toggled handler must not treat it as a user's
      // action.
      const QSignalBlocker quiet(chkSelected);
      chkSelected->setChecked(FController->Selected);
    }
    chkSelected->show();
    setCursor(Qt::PointingHandCursor);
  } else {
    chkSelected->hide();
    setCursor(Qt::ForbiddenCursor);
  }
}

// Takes x in tile coordinates: 98 toggles this logger and leaves the others alone, 99 selects it
// and deselects the others. The closing updateView brings the tick in line with the new selection.
void TFrameDatalogger::FrameClick(int x) {
  if (!FController || !FController->AcceptsLoggerOrders() || !FClickable || ProgressVisible()) return;
  if (x < kCheckZone) {
    FController->Selected = !FController->Selected;
  } else {
    if (TGUIApplication* app = GUIApplication())
      if (TViewDataloggers* v = app->DataloggersView()) v->deselectOtherDataloggers(FController->ControllerID());
    FController->Selected = true;
  }
  updateView(viewUPDATE);
}

void TFrameDatalogger::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) FrameClick(static_cast<int>(e->position().x()));
  TZUVFrame::mousePressEvent(e);
}

void TFrameDatalogger::keyPressEvent(QKeyEvent* e) {
  // Space acts as a click in the tick column and is not passed on to the base class.
  if (e->key() == Qt::Key_Space && e->modifiers() == Qt::NoModifier) {
    FrameClick(0);
    return;
  }
  TZUVFrame::keyPressEvent(e);
}

void TFrameDatalogger::updateAccessibleName() {
  QStringList parts;
  // Empty labels are skipped, so a logger without a serial number is named by its main line alone,
  // with no stray comma.
  for (const QLabel* l : {lblSerialNumber, lblMain})
    if (!l->text().isEmpty()) parts << l->text();
  const QString name = parts.join(", ");
  setAccessibleName(name);
  chkSelected->setAccessibleName(name);
}

// Qt sends the second press of a double click here instead of to mousePressEvent, so the first
// press has already selected the tile. The tick column is left out, so quick toggling does not
// start reading the setup.
void TFrameDatalogger::mouseDoubleClickEvent(QMouseEvent* e) {
  if (!FController || !FClickable || ProgressVisible() || e->position().x() < kCheckZone) return;
  if (TGUIApplication* app = GUIApplication())
    if (TViewDataloggers* v = app->DataloggersView()) FController->startOrder(orderReadSetup, v->Window());
}

void TFrameDatalogger::renderProgress() { ShowProgressState(FProgressBar, FProgress); }

void TFrameDatalogger::orderMessage(TOrder Order, TZuvMessage Kind, std::uint16_t Value) {
  if (!FController) return;
  // The end of an order redraws the tile only for the two sensor-data orders; msgOK has its own
  // branch below.
  if (Kind == msgCLOSE) {
    if (Order == orderUpdateSensorData || Order == orderUpdateSensorDataWait) updateView(viewUPDATE);
    return;
  }
  if (Kind == msgEXCEPTION) return;
  // Must be read before ReduceProgress, which may change the state.
  const bool wasMarquee = FProgress.marquee;
  TController* c = FController;
  shell::ReduceProgress(FProgress, Kind, Value, ApplicationClosing.load(), [c] { return c->ThreadText(); },
                        std::string(LoadLangString(rsExecuting)));
  if (Kind == msgSTART) {
    FProgress.noCancel = false;
    btnCancel->setEnabled(true);
    // These two orders offer no Cancel button.
    btnCancel->setVisible(Order != orderReadInitialInfo && Order != orderFormatMultiple);
    setStatusLines("", "", "", "");
    renderProgress();
    FProgressPanel->show();
    // The panel covers the same area as the status lines, so it has to lie on top of them.
    FProgressPanel->raise();
    // Makes the tile refuse clicks while the order runs; viewACTIVATE on msgOK lifts this again.
    updateView(viewDEACTIVATE);
    // The tile shows the progress, not the missing-port line.
    setStatusLines("", "", "", "");
    return;
  }
  if (Kind == msgOK) {
    // The panel is hidden right afterwards, so the final value is painted at once or it would not
    // be seen. A busy bar has no final value to show.
    if (!wasMarquee) {
      renderProgress();
      FProgressBar->repaint();
    }
    FProgressPanel->hide();
    updateView(viewACTIVATE);
    return;
  }
  renderProgress();
}

// Asks the controller to cancel and leaves the panel up with the cancelling text; orderMessage or
// updateView hides it later. For the two orders tested here a click does nothing.
void TFrameDatalogger::cancelClicked() {
  if (!FController) return;
  const TOrder o = FController->ActiveOrder();
  if (o == orderUpdateLoggerState || o == orderCheckProtection) return;
  FController->cancelOrder();
  // Prevents a second request for the same order; msgSTART enables the button again.
  btnCancel->setEnabled(false);
  FProgress.textActive = true;
  FProgress.showText = true;
  FProgress.text = std::string(LoadLangString(rsCancelingDots));
  renderProgress();
}

// Binds the PDF preview's frame class as well as the tile base.
void RegisterDataloggerFrames() {
  RegisterGuiClass(scrDataloggerTile, TFrameRef::of<TFrameDatalogger>());
  RegisterGuiClass(scrPDFPreview, TFrameRef::of<TFramePDFPreview>());
}

}  // namespace zuv::gui
