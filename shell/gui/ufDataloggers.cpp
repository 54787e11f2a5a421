#include "shell/gui/ufDataloggers.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <ctime>

#include "core/ubExceptions.h"
#include "core/ubMessages.h"
#include "core/ucMarkup.h"
#include "core/ucZuvDlg.h"
#include "drivers/zuv610c/uGUIZUV610c.h"
#include "drivers/zuv610c/uZUV610c.h"
#include "shell/gui/ubGUIApplication.h"
#include "shell/gui/ubQtText.h"
#include "shell/gui/ufMain.h"
#include "shell/gui/ufViews.h"

namespace zuv::gui {
namespace {

constexpr int kTileWidth = 455;
constexpr int kTileHeight = 216;
constexpr int kCheckZone = 99;  // clicks left of this toggle the selection

QPixmap CheckPicture(bool ticked) {
  QPixmap pm(28, 28);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x10, 0x6E, 0xBE), 2));
  p.setBrush(ticked ? QColor(0x10, 0x6E, 0xBE) : QColor(Qt::white));
  p.drawRoundedRect(3, 3, 22, 22, 3, 3);
  if (ticked) {
    p.setPen(QPen(Qt::white, 3));
    p.drawLine(8, 14, 12, 19);
    p.drawLine(12, 19, 20, 9);
  }
  return pm;
}

QPixmap LockPicture() {
  QPixmap pm(28, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x60, 0x60, 0x60), 3));
  p.drawArc(7, 2, 14, 18, 0, 180 * 16);
  p.drawLine(7, 11, 7, 14);
  p.drawLine(21, 11, 21, 14);
  p.fillRect(3, 14, 22, 16, QColor(0x60, 0x60, 0x60));
  return pm;
}

QLabel* MakeLabel(QWidget* parent, const QString& name, QRect geometry, Qt::TextFormat format = Qt::PlainText) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  l->setTextFormat(format);
  l->setGeometry(geometry);
  l->setAttribute(Qt::WA_TransparentForMouseEvents);
  return l;
}

void SetMarkup(QLabel* l, const std::string& markup) { l->setText(Q(MarkupToRichText(markup))); }

// The pictures of the command buttons, drawn from glyphs of the UI font.
QIcon ActionIcon(const QString& name) {
  static const std::pair<const char*, const char*> glyphs[] = {
      {"setup", "\u2699"}, {"realtime", "\u223F"}, {"start", "\u25B6"}, {"stop", "\u25A0"},
      {"readout", "\u21E9"}, {"format", "\u232B"}, {"virtual", "\u2750"}, {"apply", "\u2714"}};
  QString glyph = "?";
  for (const auto& [n, g] : glyphs)
    if (name == n) glyph = QString::fromUtf8(g);
  QPixmap pm(64, 64);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(0x1f, 0x5f, 0xbf));
  QFont f = p.font();
  f.setPixelSize(44);
  p.setFont(f);
  p.drawText(QRect(0, 0, 64, 64), Qt::AlignCenter, glyph);
  return QIcon(pm);
}

TController* AsController(TBaseController* c) { return dynamic_cast<TController*>(c); }

std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return tm;
}

}  // namespace

// ===========================================================================
// TFlowLayout

TFlowLayout::TFlowLayout(QWidget* parent, int spacing) : QLayout(parent), FSpacing(spacing) {
  setContentsMargins(12, 12, 12, 12);
}

TFlowLayout::~TFlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void TFlowLayout::addItem(QLayoutItem* item) { FItems.push_back(item); }

QLayoutItem* TFlowLayout::itemAt(int index) const {
  return index >= 0 && index < count() ? FItems[static_cast<std::size_t>(index)] : nullptr;
}

QLayoutItem* TFlowLayout::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  QLayoutItem* item = FItems[static_cast<std::size_t>(index)];
  FItems.erase(FItems.begin() + index);
  return item;
}

void TFlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  doLayout(rect, false);
}

QSize TFlowLayout::minimumSize() const {
  QSize size;
  for (QLayoutItem* item : FItems) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

int TFlowLayout::doLayout(const QRect& rect, bool testOnly) const {
  const QMargins m = contentsMargins();
  const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
  int x = area.x(), y = area.y(), lineHeight = 0;
  for (QLayoutItem* item : FItems) {
    if (item->widget() && item->widget()->isHidden()) continue;
    const QSize hint = item->sizeHint();
    if (x + hint.width() > area.right() + 1 && lineHeight > 0) {
      x = area.x();
      y += lineHeight + FSpacing;
      lineHeight = 0;
    }
    if (!testOnly) item->setGeometry(QRect(QPoint(x, y), hint));
    x += hint.width() + FSpacing;
    lineHeight = std::max(lineHeight, hint.height());
  }
  return y + lineHeight - rect.y() + m.bottom();
}

// ===========================================================================
// TFrameDatalogger

TFrameDatalogger::TFrameDatalogger(TBaseController* controller) : TZUVFrame(nullptr, AsController(controller)) {
  applyObjectName("frmLoggerFrame_");
  setFixedSize(kTileWidth, kTileHeight);
  setAutoFillBackground(true);
  setStyleSheet("TFrameDatalogger, QFrame#" + objectName() + " { background: #f0f0f0; border: 1px solid #d0d0d0; }");
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0xf0, 0xf0, 0xf0));
  setPalette(pal);

  lblNumber = MakeLabel(this, "lblNumber", QRect(0, 24, 88, 40));
  lblNumber->setAlignment(Qt::AlignCenter);
  QFont big = lblNumber->font();
  big.setPointSize(20);
  big.setBold(true);
  lblNumber->setFont(big);
  lblCheck = MakeLabel(this, "imgCheck", QRect(30, 96, 28, 28));
  auto* divider = new QFrame(this);
  divider->setObjectName("pnlDivider");
  divider->setGeometry(88, 0, 4, kTileHeight);
  divider->setStyleSheet("background: #106EBE; border: none;");
  divider->setAttribute(Qt::WA_TransparentForMouseEvents);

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
  h->setContentsMargins(0, 20, 0, 20);
  FProgressBar = new QProgressBar(FProgressPanel);
  FProgressBar->setObjectName("pbProgress");
  FProgressBar->setRange(0, 0);
  FProgressBar->setTextVisible(true);
  FProgressBar->setMinimumHeight(51);
  FProgressBar->setStyleSheet(
      "QProgressBar { border: 1px solid #a0a0a0; background: white; text-align: center; }"
      "QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #5aa0e6, stop:1 #106EBE); }");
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
}

void TFrameDatalogger::setRecordStatus(int state) {
  switch (state) {
    case 0: lblRecordStatus->hide(); return;
    case 1:
      lblRecordStatus->setText(Tr(rsActive));
      lblRecordStatus->setStyleSheet("color: #309048; font-weight: bold;");
      break;
    case 2:
      lblRecordStatus->setText(Tr(rsInactive));
      lblRecordStatus->setStyleSheet("color: #727272; font-weight: bold;");
      break;
    case 3:
      lblRecordStatus->setText(Tr(rsArmed));
      lblRecordStatus->setStyleSheet("color: #EDAE03; font-weight: bold;");
      break;
    default: break;
  }
}

void TFrameDatalogger::setStatusLines(const std::string& l1, const std::string& l2, const std::string& l3,
                                      const std::string& l4) {
  const std::string* lines[] = {&l1, &l2, &l3, &l4};
  for (int i = 0; i < 4; ++i) SetMarkup(lblStatus[i], *lines[i]);
}

void TFrameDatalogger::updateInfoTexts() {
  setStatusLines("", "", "", "");
  if (!FController) return;
  lblMain->setText(Q(FController->getDeviceName()));
  SetMarkup(lblModel, "[B]" + std::string(LoadLangString(rsModel)) + ":[/B] " +
                          shell::MarkupLiteral(FController->getDisplayName()));
}

void TFrameDatalogger::showUnsupported() {
  TController& c = *FController;
  lblSerialNumber->setText(c.ZuvPort().id_sn != 0 ? "SN: " + QString::number(c.ZuvPort().id_sn)
                                                  : QString());
  SetMarkup(lblModel, "[B]" + std::string(LoadLangString(rsModel)) + ":[/B] " + shell::MarkupLiteral(c.getDisplayName()));
  TLangString text = rsUnsupportedDataLogger;
  switch (c.SupportStatus()) {
    case lssUnsupportedVersionTooLow: text = rsDataLoggerVersionTooOld; break;
    case lssUnsupportedVersionTooHigh: text = rsNewerSoftwareRequired; break;
    case lssUnsupportedLocked: text = rsPasswordProtected; break;
    default: break;
  }
  lblMain->setText(Tr(text));
  lblMain->setStyleSheet("color: #FF0000;");
  imgLock->setVisible(c.SupportStatus() == lssUnsupportedLocked);
  setStatusLines("", "", "", "");
  c.Selected = false;
  FProgressPanel->hide();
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
    lblMain->setStyleSheet("color: black;");
  }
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
  if (view != viewDEACTIVATE && c.ZUV() && c.ZUV()->RecordingStatus == rsChangeUnconfirmed)
    SetMarkup(lblStatus[2], std::string(LoadLangString(rsRecordingStateUnconfirmed)));
  enableFrame(view != viewDEACTIVATE && c.ActivePort() && c.AcceptsLoggerOrders());
  if (TGUIApplication* app = GUIApplication())
    if (TViewDataloggers* v = app->DataloggersView()) v->updateView(viewUPDATE);
}

void TFrameDatalogger::enableFrame(bool aEnabled) {
  if (!FController) return;
  lblNumber->setText(QString::number(FController->GuiID));
  lblRecordStatus->setVisible(aEnabled && FController->ZUV() && FController->ZUV()->RecordingStatus == rsKnown &&
                              !lblRecordStatus->text().isEmpty());
  FClickable = aEnabled;
  if (aEnabled) {
    lblCheck->setPixmap(CheckPicture(FController->Selected));
    lblCheck->show();
    setCursor(Qt::PointingHandCursor);
  } else {
    lblCheck->hide();
    setCursor(Qt::ForbiddenCursor);
  }
}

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

void TFrameDatalogger::mouseDoubleClickEvent(QMouseEvent* e) {
  if (!FController || !FClickable || ProgressVisible() || e->position().x() < kCheckZone) return;
  if (TGUIApplication* app = GUIApplication())
    if (TViewDataloggers* v = app->DataloggersView()) FController->startOrder(orderReadSetup, v->Window());
}

void TFrameDatalogger::renderProgress() {
  if (FProgress.marquee) {
    FProgressBar->setRange(0, 0);
  } else {
    FProgressBar->setRange(0, std::max(1, FProgress.max));
    FProgressBar->setValue(std::clamp(FProgress.position, 0, std::max(1, FProgress.max)));
  }
  FProgressBar->setFormat(FProgress.showText ? Q(FProgress.text) : QString("%p%"));
}

void TFrameDatalogger::orderMessage(TOrder Order, TZuvMessage Kind, std::uint16_t Value) {
  if (!FController) return;
  if (Kind == msgCLOSE) {
    if (Order == orderUpdateSensorData || Order == orderUpdateSensorDataWait) updateView(viewUPDATE);
    return;
  }
  if (Kind == msgEXCEPTION) return;
  const bool wasMarquee = FProgress.marquee;
  TController* c = FController;
  shell::ReduceProgress(FProgress, Kind, Value, ApplicationClosing.load(), [c] { return c->ThreadText(); },
                        std::string(LoadLangString(rsExecuting)));
  if (Kind == msgSTART) {
    FProgress.noCancel = false;
    btnCancel->setEnabled(true);
    btnCancel->setVisible(Order != orderReadInitialInfo && Order != orderFormatMultiple);
    setStatusLines("", "", "", "");
    renderProgress();
    FProgressPanel->show();
    FProgressPanel->raise();
    updateView(viewDEACTIVATE);
    // The tile shows the progress, not the missing-port line.
    setStatusLines("", "", "", "");
    return;
  }
  if (Kind == msgOK) {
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

void TFrameDatalogger::cancelClicked() {
  if (!FController) return;
  const TOrder o = FController->ActiveOrder();
  if (o == orderUpdateLoggerState || o == orderCheckProtection) return;
  FController->cancelOrder();
  btnCancel->setEnabled(false);
  FProgress.textActive = true;
  FProgress.showText = true;
  FProgress.text = std::string(LoadLangString(rsCancelingDots));
  renderProgress();
}

void TFrameDataloggerZUV610c::updateInfoTexts() {
  TFrameDatalogger::updateInfoTexts();
  if (!FController) return;
  const auto* m = dynamic_cast<const TZUV610c*>(FController->ZUV());
  if (m == nullptr) return;
  const std::string capacity = m->RecordingStatus == rsKnown ? m->getMemoryCapacity() : "Unknown";
  std::string cfg = m->getZUVCFGTime();
  std::string caption(LoadLangString(rsConfigurationTime));
  if (!caption.empty() && caption.back() == ':') caption.pop_back();
  setStatusLines(shell::FormatMemoryLine(capacity), shell::FormatInfoLine(caption, cfg),
                 m->RecordingStatus == rsChangeUnconfirmed ? std::string(LoadLangString(rsRecordingStateUnconfirmed))
                                                           : std::string(),
                 "");
  if (m->RecordingStatus != rsKnown)
    setRecordStatus(0);
  else
    setRecordStatus(FController->isRecordRunning(*m) ? 1 : 2);
}

void RegisterDataloggerFrames() {
  RegisterGuiClass("TFrameDataloggerZUV610c", TFrameRef::of<TFrameDataloggerZUV610c>());
  RegisterGuiClass("TFrameDatalogger", TFrameRef::of<TFrameDatalogger>());
}

// ===========================================================================
// TViewDataloggers

TViewDataloggers::TViewDataloggers(QWidget* owner) : TZUVBaseView(owner, nullptr) {
  setObjectName("ViewDataloggers");
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(0);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName("sbLoggers");
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  fpnlLoggers = new QWidget(scroll);
  fpnlLoggers->setObjectName("fpnlLoggers");
  FFlow = new TFlowLayout(fpnlLoggers);
  scroll->setWidget(fpnlLoggers);
  h->addWidget(scroll, 1);
  pnlComConLog = new QWidget(this);
  pnlComConLog->setObjectName("pnlComConLog");
  pnlComConLog->setFixedWidth(420);
  auto* lv = new QVBoxLayout(pnlComConLog);
  memComConnLog = new QPlainTextEdit(pnlComConLog);
  memComConnLog->setObjectName("memComConnLog");
  memComConnLog->setReadOnly(true);
  lv->addWidget(memComConnLog);
  pnlComConLog->hide();
  h->addWidget(pnlComConLog);

  TViewToolbar& bar = addToolbar(Tr(rsDataLoggerOptions));
  auto action = [this, &bar](const QString& caption, const char* name, const QString& icon, void (TViewDataloggers::*fn)()) {
    auto* a = new QAction(ActionIcon(icon), caption.trimmed(), this);
    a->setObjectName(name);
    a->setEnabled(false);
    connect(a, &QAction::triggered, this, [this, fn] { (this->*fn)(); });
    bar.actions << a;
    return a;
  };
  actSetup = action(Tr(rsConfiguration), "btnSetup", "setup", &TViewDataloggers::btnSetupClick);
  actRealTime = action(Tr(rsRealTime), "btnRealTime", "realtime", &TViewDataloggers::btnRealTimeClick);
  actStart = action(Tr(rsStart), "btnStart", "start", &TViewDataloggers::btnStartClick);
  actStop = action(Tr(rsStop), "btnStop", "stop", &TViewDataloggers::btnStopClick);
  actReadout = action(Tr(rsReadout), "btnReadout", "readout", &TViewDataloggers::btnReadoutClick);
  actFormat = action(Tr(rsFormat), "btnFormat", "format", &TViewDataloggers::btnFormatClick);
  actVirtual = action("Virtual", "btnVirtual", "virtual", &TViewDataloggers::btnVirtualClick);
  actApply = action("Apply", "btnApply", "apply", &TViewDataloggers::btnApplyClick);
  actVirtual->setEnabled(true);

  tmrPortRetry = new QTimer(this);
  tmrPortRetry->setInterval(1000);
  connect(tmrPortRetry, &QTimer::timeout, this, [this] { portRetryTick(); });
  tmrPortRetry->start();
  tmrLoggerRemoval = new QTimer(this);
  tmrLoggerRemoval->setInterval(1000);
  connect(tmrLoggerRemoval, &QTimer::timeout, this, [this] { loggerRemovalTick(); });
  tmrLoggerRemoval->start();
  tmrGUILoggerUpdateStates = new QTimer(this);
  tmrGUILoggerUpdateStates->setInterval(10000);
  connect(tmrGUILoggerUpdateStates, &QTimer::timeout, this, [this] { stateUpdateTick(); });

  ControllerList().FreeFramesProc = [](TController& c) {
    if (TGUIDatalogger* g = c.GUI()) {
      if (auto* tile = dynamic_cast<TFrameDatalogger*>(TBaseFrame::FromHandle(g->Datalogger))) {
        tile->hide();
        tile->deleteLater();
      }
      g->Datalogger = 0;
    }
  };
}

TViewDataloggers::~TViewDataloggers() {
  tmrPortRetry->stop();
  FUsbNotifier.reset();
  // The program stops the identification threads (StopPortThreads) before
  // its views go; that closes the port list for good, so it is not done
  // here a second time.
  ControllerList().FreeFramesProc = nullptr;
  // The tiles go with this view; the controllers must not post to them.
  for (int i = 0; i < ControllerList().Count(); ++i)
    if (TGUIDatalogger* g = ControllerList().getItem(i)->GUI()) g->Datalogger = 0;
}

void TViewDataloggers::StartUsbDetection(std::shared_ptr<UsbDeviceSource> source) {
  if (!source) source = std::shared_ptr<UsbDeviceSource>(CreateUdevDeviceSource());
  FUsbNotifier = std::make_unique<TUsbNotifier>(std::move(source), Window());
  FUsbNotifier->FOnUsbArrival = [this](void*, const TUsbDeviceInfo& info) { ProcOnUsbArrival(info); };
  FUsbNotifier->FOnUsbRemoval = [this](void*, const TUsbDeviceInfo& info) { ProcOnUsbRemoval(info); };
  FUsbNotifier->Scan();
}

void TViewDataloggers::StartPortIdentification(const std::string& port, bool zuv880) {
  ProcOnUsbArrival(LoggerDeviceInfo(port, zuv880));
}

int TViewDataloggers::LoggerCount() const {
  int n = 0;
  for (int i = 0; i < ControllerList().Count(); ++i) n += TileOf(*ControllerList().getItem(i)) != nullptr;
  return n;
}

bool TViewDataloggers::LoggersReady(int n) const {
  if (LoggerCount() < n) return false;
  for (int i = 0; i < ControllerList().Count(); ++i) {
    const TController& c = *ControllerList().getItem(i);
    if (c.isOrderExecuting() && c.ActiveOrder() == orderReadInitialInfo) return false;
  }
  return true;
}

TFrameDatalogger* TViewDataloggers::TileOf(const TController& c) const {
  const TGUIDatalogger* g = c.GUI();
  return g ? dynamic_cast<TFrameDatalogger*>(TBaseFrame::FromHandle(g->Datalogger)) : nullptr;
}

void TViewDataloggers::refreshTile(TController& c, TUpdateView v) {
  if (TFrameDatalogger* t = TileOf(c)) t->updateView(v);
}

void TViewDataloggers::ProcOnUsbArrival(const TUsbDeviceInfo& info) {
  const bool cli = IsZUV880Device(info);
  if (StartPortThread(Window(), info.ComPort, cli) != 1 || !cli) return;
  const int i = ControllerList().removeZuv(info.ComPort);
  if (i < 0) return;
  TController& c = *ControllerList().getItem(i);
  c.Selected = false;
  refreshTile(c, viewDEACTIVATE);
}

void TViewDataloggers::ProcOnUsbRemoval(const TUsbDeviceInfo& info) {
  const int i = ControllerList().removeZuv(info.ComPort);
  if (i < 0) return;
  TController& c = *ControllerList().getItem(i);
  logConnection(c.ZuvPort(), true);
  if (c.ActivePort()) return;
  refreshTile(c, viewDEACTIVATE);
}

void TViewDataloggers::logConnection(const TZuvPort& inPort, bool Removal) {
  memComConnLog->appendPlainText(Q(shell::ConnectionLogLine(LocalNow(), inPort, Removal)));
}

void TViewDataloggers::handleMessage(std::uint32_t msg, WParam wparam, LParam lparam) {
  if (msg == WM_DEVICECHANGE) {
    if (FUsbNotifier) FUsbNotifier->HandleDeviceChange();
    return;
  }
  if (msg != WM_ZUV_PORT_IDENTIFIED) return TZUVBaseView::handleMessage(msg, wparam, lparam);
  if (ApplicationClosing.load()) return;
  TZuvPort* port = nullptr;
  const bool identified = FinishPortThread(lparam, port);
  if (port == nullptr) return;
  logConnection(*port, false);
  if (!identified) return;
  if (AddPortController(*port))
    if (TGUIApplication* app = GUIApplication(); app && app->canAutoActivateView()) app->activateView(this, true);
}

bool TViewDataloggers::AddPortController(TZuvPort& port) {
  bool isNew = false;
  TController* c = ControllerList().addZuv(port, isNew, false, !IsGuiIdle());
  if (c == nullptr) return false;
  bool result = false;
  TFrameDatalogger* tile = TileOf(*c);
  if (tile != nullptr) {
    if (c->InitialReadPending && c->SupportStatus() == lssSupported)
      tile->enableFrame(false);
    else if (c->SupportStatus() != lssSupported || c->ZuvPort().useCLI)
      tile->updateView(viewACTIVATE);
  } else {
    std::unique_ptr<TObject> obj;
    if (TGUIDatalogger* g = c->GUI()) {
      TFrameRef ref = g->getREF_LoggerFrame();
      if (!ref) ref = FindGuiClass("TFrameDatalogger");
      obj = ref.create(c);
    }
    tile = dynamic_cast<TFrameDatalogger*>(obj.get());
    if (tile == nullptr) return false;
    obj.release();  // owned by the flow panel from here on
    tile->setParent(fpnlLoggers);
    FFlow->addWidget(tile);
    tile->show();
    c->GUI()->Datalogger = tile->Window();
    c->GuiID = ControllerList().Count();
    if (c->AcceptsLoggerOrders()) {
      c->InitialReadPending = c->ZuvPort().CliDetection == cpdLoggerUnlocked;
      if (c->InitialReadPending) tile->enableFrame(false);
      c->startOrder(orderReadInitialInfo, Window());
    } else {
      tile->updateView(viewACTIVATE);
    }
    result = true;
  }
  updateView(viewUPDATE);
  return result;
}

void TViewDataloggers::deselectOtherDataloggers(int aControllerID) {
  for (int i = 0; i < ControllerList().Count(); ++i) {
    TController& c = *ControllerList().getItem(i);
    if (c.ControllerID() == aControllerID) continue;
    c.Selected = false;
    if (!shell::IsBusyWithForegroundWork(c)) refreshTile(c, viewUPDATE);
  }
}

bool TViewDataloggers::IsGuiIdle() const {
  QWidget* main = window();
  return QApplication::activeModalWidget() == nullptr && (main == nullptr || main->isEnabled());
}

void TViewDataloggers::portRetryTick() {
  RescanPorts(Window());
  for (int i = ControllerList().Count() - 1; i >= 0; --i) {
    if (i >= ControllerList().Count()) continue;
    TController& c = *ControllerList().getItem(i);
    if (!c.ActivePort()) continue;
    if (c.ReplacementPending && IsGuiIdle() && c.CanReplace()) {
      TZuvPort copy;
      copy.copyFrom(c.ZuvPort());
      copy.takeHandleFrom(c.ZuvPort());
      AddPortController(copy);
      continue;
    }
    if (c.InitialReadPending) {
      if (!c.isOrderExecuting()) c.startOrder(orderReadInitialInfo, Window());
    } else {
      c.startOrder(orderCheckProtection, Window());
    }
  }
}

void TViewDataloggers::loggerRemovalTick() {
  if (ControllerList().areAllActive() || !IsGuiIdle()) return;
  for (int i = ControllerList().Count() - 1; i >= 0; --i) {
    TController& c = *ControllerList().getItem(i);
    if (c.ActivePort() || !c.IsSafeToDisconnect()) continue;
    if (SetupViewActiveProc && SetupViewActiveProc(c)) continue;
    ControllerList().deleteController(i);
  }
  for (int i = 0; i < ControllerList().Count(); ++i)
    if (TFrameDatalogger* t = TileOf(*ControllerList().getItem(i))) t->enableFrame(t->Clickable());
  updateView(viewUPDATE);
}

void TViewDataloggers::stateUpdateTick() {
  if (!IsGuiIdle()) return;
  for (int i = 0; i < ControllerList().Count(); ++i) {
    TController& c = *ControllerList().getItem(i);
    if (!c.isOrderExecuting() && c.ActivePort()) c.startOrder(orderUpdateLoggerState, Window());
  }
}

void TViewDataloggers::applyButtons(const shell::TButtonStates& b, bool onlyStartStop) {
  FButtons.Start = b.Start;
  FButtons.Stop = b.Stop;
  actStart->setEnabled(b.Start);
  actStop->setEnabled(b.Stop);
  if (onlyStartStop) return;
  FButtons = b;
  actApply->setEnabled(b.Apply);
  actVirtual->setEnabled(b.Virtual);
  actRealTime->setEnabled(b.RealTime);
  actSetup->setEnabled(b.Setup);
  actReadout->setEnabled(b.Readout);
  actFormat->setEnabled(b.Format);
}

void TViewDataloggers::updateView(TUpdateView view) {
  TZUVBaseView::updateView(view);
  if (view == viewCUSTOM) return;
  if (view == viewDEACTIVATE) {
    tmrGUILoggerUpdateStates->stop();
    return;
  }
  std::vector<shell::TButtonInput> inputs;
  for (int i = 0; i < ControllerList().Count(); ++i) {
    TController& c = *ControllerList().getItem(i);
    if (!c.Selected || !c.AcceptsLoggerOrders()) continue;
    inputs.push_back(shell::ButtonInputOf(c));
    if (view == viewACTIVATE && FComingFromLiveViewer && !inputs.back().busyForeground)
      c.RefreshRecordingAfterRealtime(Window());
  }
  if (view == viewACTIVATE) {
    FComingFromLiveViewer = false;
    const shell::TApplicationSettings* s = AppSettings();
    pnlComConLog->setVisible(s != nullptr && s->FShowConnectionLog && s->FShowConnectionLog->AsBool());
    tmrGUILoggerUpdateStates->start();
  }
  applyButtons(shell::ComputeButtonStates(inputs), view == viewACTIVATE);
}

// ---- commands ------------------------------------------------------------------

void TViewDataloggers::btnSetupClick() {
  for (int i = 0; i < ControllerList().Count(); ++i) {
    TController& c = *ControllerList().getItem(i);
    if (c.Selected) c.startOrder(orderReadSetup, Window());
  }
}

void TViewDataloggers::btnRealTimeClick() {
  CounterRealTime = 0;
  MultiOrderHasOK = false;
  for (int i = 0; i < ControllerList().Count(); ++i) ControllerList().getItem(i)->RTSelected = false;
  for (int i = 0; i < ControllerList().Count(); ++i) {
    TController& c = *ControllerList().getItem(i);
    if (!c.Selected || !c.AcceptsLoggerOrders()) continue;
    ++CounterRealTime;
    c.startOrder(orderStartRealTime, Window());
  }
}

void TViewDataloggers::btnStartClick() {
  for (int i = 0; i < ControllerList().Count(); ++i) {
    TController& c = *ControllerList().getItem(i);
    if (c.Selected && !c.IsVirtual()) c.startOrder(orderStartMultiple, Window());
  }
}

void TViewDataloggers::btnStopClick() {
  for (int i = 0; i < ControllerList().Count(); ++i) {
    TController& c = *ControllerList().getItem(i);
    if (c.Selected && !c.IsVirtual()) c.startOrder(orderStopMultiple, Window());
  }
}

void TViewDataloggers::btnVirtualClick() {
  // A virtual logger needs the load-settings wizard, which this program
  // does not have yet: the button is there and says so.
  if (TGUIApplication* app = GUIApplication()) app->showWorkInProgressDialog();
}

void TViewDataloggers::btnFormatClick() {
  if (!ZuvDlg().ConfirmYesCancel(std::string(), std::string(LoadLangString(rsDoYouReallyWantTo)))) return;
  FFormatWarningShown = false;
  for (int i = 0; i < ControllerList().Count(); ++i) {
    TController& c = *ControllerList().getItem(i);
    if (c.Selected && c.ReadoutFormatEligibility() != rfeUnavailable) c.startOrder(orderFormatMultiple, Window());
  }
}

void TViewDataloggers::btnApplyClick() {
  for (int i = 0; i < ControllerList().Count(); ++i) {
    TController& c = *ControllerList().getItem(i);
    if (!c.Selected || c.IsVirtual() || c.ZUVSetup() == nullptr || !c.ZUVSetup()->ConfigSections().Changed()) continue;
    c.startOrder(orderApplyConfigStopDevice, Window());
  }
}

void TViewDataloggers::btnReadoutClick() {
  FShowingReadoutDialog = true;
  bool cardWarned = false, recordingWarned = false;
  std::vector<int> ids;
  for (int i = 0; i < ControllerList().Count(); ++i) {
    TController& c = *ControllerList().getItem(i);
    if (!c.Selected) continue;
    const TReadoutFormatEligibility e = c.ReadoutFormatEligibility();
    if (e == rfeAllowed) {
      if (!cardWarned && c.ZUV() && c.ZUV()->hasSDCard()) {
        cardWarned = true;
        ZuvDlg().ShowWrnMsg(std::string(LoadLangString(rsThisWillReadDataFrom)));
      }
      ids.push_back(c.ControllerID());
    } else if (e == rfeRecording && !recordingWarned) {
      recordingWarned = true;
      ZuvDlg().ShowWrnMsg(std::string(LoadLangString(rsNotAllSelectedDataLoggers)));
    }
  }
  FShowingReadoutDialog = false;
  std::vector<int> still;
  for (int id : ids)
    if (TController* c = ControllerList().findController(id); c && c->Selected && c->ReadoutFormatEligibility() == rfeAllowed)
      still.push_back(id);
  for (int id : FReadout.Press(still))
    if (TController* c = ControllerList().findController(id)) c->startOrder(orderRecordsList, Window());
  ProcessRecordLists();
}

void TViewDataloggers::setReadoutFolder(const std::string& folder) {
  FReadoutOrder = std::make_shared<TReadoutConfiguration>(folder);
}

void TViewDataloggers::startReadout(TController& c, shell::TRecordListRequest& request) {
  TRecordInfoList* list = c.RecordInfoList();
  if (list == nullptr || list->getActiveRecCount() == 0) {
    // Nothing ticked for this logger: there is nothing to read.
    refreshTile(c, viewUPDATE);
    return;
  }
  const std::size_t before = c.OrderQueue().size();
  const bool started = c.startOrder(orderRecordsReadout, Window(), FReadoutOrder);
  const std::size_t after = c.OrderQueue().size();
  const TOrderRequest self{orderRecordsReadout, Window(), FReadoutOrder};
  const bool duplicate = std::find(c.OrderQueue().begin(), c.OrderQueue().end(), self) != c.OrderQueue().end();
  if (FReadout.ReadoutStartOutcome(request, c.ControllerID(), shell::ClassifyStart(started, before, after, duplicate))) {
    ZuvDlg().ShowErrMsg(FormatLangString(rsSNReadoutNotStarted, static_cast<int>(c.ZuvPort().id_sn)));
    refreshTile(c, viewUPDATE);
  }
}

void TViewDataloggers::ProcessRecordLists() {
  if (ApplicationClosing.load() || FShowingReadoutDialog || QApplication::activeModalWidget() != nullptr) return;
  if (FReadout.NothingToDo()) return;
  FShowingReadoutDialog = true;
  while (std::optional<shell::TRecordListRequest> next = FReadout.TakeNext()) {
    shell::TRecordListRequest entry = std::move(*next);
    bool any = false;
    for (int i = 0; i < ControllerList().Count(); ++i) {
      TController& c = *ControllerList().getItem(i);
      c.RecordSelected = false;
      if (std::find(entry.Ready.begin(), entry.Ready.end(), c.ControllerID()) == entry.Ready.end()) continue;
      const TReadoutFormatEligibility e = c.ReadoutFormatEligibility();
      if (e == rfeRecording && entry.RecordingWarning == shell::rwNone) entry.RecordingWarning = shell::rwPending;
      if (e == rfeAllowed) {
        c.RecordSelected = true;
        any = true;
      }
    }
    if (entry.RecordingWarning == shell::rwPending) {
      entry.RecordingWarning = shell::rwShown;
      ZuvDlg().ShowWrnMsg(std::string(LoadLangString(rsNotAllSelectedDataLoggers)));
    }
    if (!any) continue;
    if (ControllerList().startGenericWizard(TWizardRef::of<TWizardSelectRecords>()) == 1) {
      for (int i = 0; i < ControllerList().Count(); ++i) {
        TController& c = *ControllerList().getItem(i);
        if (!c.RecordSelected) continue;
        const TReadoutFormatEligibility e = c.ReadoutFormatEligibility();
        if (e == rfeRecording && c.RecordInfoList() && c.RecordInfoList()->getActiveRecCount() > 0 &&
            entry.RecordingWarning == shell::rwNone)
          entry.RecordingWarning = shell::rwPending;
        else if (e == rfeAllowed)
          startReadout(c, entry);
      }
      if (entry.RecordingWarning == shell::rwPending) {
        entry.RecordingWarning = shell::rwShown;
        ZuvDlg().ShowWrnMsg(std::string(LoadLangString(rsNotAllSelectedDataLoggers)));
      }
      if (!entry.QueuedDownloads.empty()) {
        entry.Ready.clear();
        FReadout.PutBack(std::move(entry));
      }
    } else {
      for (int i = 0; i < ControllerList().Count(); ++i) {
        TController& c = *ControllerList().getItem(i);
        if (c.RecordSelected) refreshTile(c, viewUPDATE);
      }
    }
  }
  if (std::optional<shell::TReadoutFinal> f = FReadout.Finish()) {
    if (!f->Failures.empty()) {
      std::string text;
      for (const shell::TReadoutFailure& x : f->Failures) {
        if (!text.empty()) text += "\n";
        text += FormatLangString(rsSNReadoutFailed, static_cast<int>(x.SN), x.Reason);
      }
      ZuvDlg().ShowErrMsg(text);
    }
    if (f->AskSwitch &&
        ZuvDlg().ConfirmYesNo(std::string(), std::string(LoadLangString(f->AllSucceeded ? rsAllDataFilesHaveBeen
                                                                                        : rsNotAllDataFilesRead)))) {
      if (TGUIApplication* app = GUIApplication())
        if (TZUVBaseView* v = reinterpret_cast<TZUVBaseView*>(app->DataFilesView())) app->activateView(v, true);
    }
  }
  FShowingReadoutDialog = false;
}

void TViewDataloggers::showFailure(TController& c, TOrder order, std::uint16_t code) {
  QString caption;
  switch (order) {
    case orderStartMultiple: caption = actStart->text(); break;
    case orderStopMultiple: caption = actStop->text(); break;
    case orderFormatMultiple: caption = actFormat->text(); break;
    case orderReadSetup: caption = actSetup->text(); break;
    default: caption = actApply->text(); break;
  }
  if (auto text = shell::FailedOrderMessage(order, code, c.ZuvPort().id_sn, S(caption))) ZuvDlg().ShowErrMsg(*text);
}

void TViewDataloggers::orderCompleted(TBaseController* Controller, TOrder Order, TZuvMessage Response,
                                      std::uint16_t Param) {
  TController* c = AsController(Controller);
  if (c == nullptr) return;
  const bool ok = Response == msgOK;
  const bool notStarted = Response == msgCLOSE && Param == tecCANCEL;
  switch (Order) {
    case orderReadInitialInfo: {
      if (ok)
        c->InitialReadPending = false;
      else if (c->ZUV())
        c->ZUV()->setRecordStateUnknown(true);
      if (TFrameDatalogger* t = TileOf(*c)) {
        if (c->InitialReadPending && c->SupportStatus() == lssSupported)
          t->enableFrame(false);
        else
          t->updateView(viewACTIVATE);
      }
      break;
    }
    case orderUpdateLoggerState: refreshTile(*c, viewUPDATE); break;
    case orderCheckProtection:
      if (c->ReplacementPending) updateView(viewUPDATE);
      break;
    case orderReadSetup:
      if (Response == msgEXCEPTION) showFailure(*c, Order, Param);
      // The logger's Setup view opens here once the family has one.
      refreshTile(*c, viewUPDATE);
      break;
    case orderStartMultiple:
    case orderStopMultiple:
    case orderFormatMultiple:
      refreshTile(*c, viewUPDATE);
      if (Response != msgEXCEPTION) break;
      if (Order == orderFormatMultiple && Param == tecRECORD_RUNNING) {
        if (!FFormatWarningShown) {
          FFormatWarningShown = true;
          ZuvDlg().ShowWrnMsg(std::string(LoadLangString(rsRecordingIsActiveToPerform)));
        }
        break;
      }
      showFailure(*c, Order, Param);
      break;
    case orderStartRealTime:
      --CounterRealTime;
      if (!ok || !c->AcceptsLoggerOrders())
        c->RTSelected = false;
      else
        MultiOrderHasOK = true;
      if (CounterRealTime <= 0 && MultiOrderHasOK) {
        MultiOrderHasOK = false;
        // The viewer's live view comes with the viewer; the choice of
        // channels is kept in the channels' flags until then.
        ControllerList().startGenericWizard(TWizardRef::of<TWizardSelectRealTimeChannels>());
      }
      refreshTile(*c, viewUPDATE);
      break;
    case orderRecordsList: {
      c->RecordSelected = false;
      const TReadoutFormatEligibility e = c->ReadoutFormatEligibility();
      if (Response == msgEXCEPTION) FReadout.AddFailure({c->ZuvPort().id_sn, shell::ExceptionCodeText(Param)});
      if (FReadout.ListCompleted(c->ControllerID(), ok, notStarted, e == rfeRecording, e == rfeAllowed))
        ProcessRecordLists();
      refreshTile(*c, viewUPDATE);
      break;
    }
    case orderRecordsReadout: {
      const bool files = !c->ReadoutFileList().empty();
      if (Response == msgEXCEPTION) FReadout.AddFailure({c->ZuvPort().id_sn, shell::ExceptionCodeText(Param)});
      FReadout.ReadoutCompleted(c->ControllerID(), notStarted, c->ReadoutFormatEligibility() == rfeRecording, files);
      if (files && !notStarted) CatalogueReadoutFiles(c->ReadoutFileList());
      ProcessRecordLists();
      refreshTile(*c, viewUPDATE);
      break;
    }
    case orderWriteSetup:
      if (Response == msgEXCEPTION) showFailure(*c, Order, Param);
      refreshTile(*c, viewUPDATE);
      break;
    case orderApplyConfigStopDevice:
      if (ok)
        c->startOrder(orderWriteSetup, Window());
      else if (Response == msgEXCEPTION)
        showFailure(*c, Order, Param);
      break;
    default: break;
  }
}

}  // namespace zuv::gui
