/*
 * Renders the controller's setup report to a PDF file and shows it in a frame with zoom and
 * drag-to-scroll. updateView starts regenerate, which drops the old file, has
 * PreviewReportExportProc write a new one, loads it into FDocument and hides the message label
 * that otherwise covers the pages. A failure on that path ends in one handler that deletes the
 * file and shows the reason. Viewers outlive the frames: the constructor takes one from a shared
 * list and the destructor hands it back.
 */
#include "shell/gui/ufPDFPreview.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPdfDocument>
#include <QPdfView>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cstdio>
#include <exception>
#include <vector>

#include "core/ubController.h"
#include "platform/SingleInstance.h"
#include "shell/gui/ubQtText.h"
#include "shell/gui/ufTheme.h"
#include "shell/ubPreviewFiles.h"

namespace zuv::gui {

std::function<void(TController&, const std::string&)> PreviewReportExportProc;
std::function<void(TController&)> SaveSetupReportProc;

namespace {
constexpr qreal kZoomStep = 1.25;

// Qt PDF 6.4 leaves the render thread and gesture hook of every viewer it
// destroys behind. Viewers are kept for the next preview instead: there are
// never more than previews open at one time.
std::vector<QPdfView*>& SpareViewers() {
  static auto* spare = new std::vector<QPdfView*>;  // lives as long as the program
  return *spare;
}

// Reuses the viewer given back last and makes a new one only when the list is empty. A reused
// viewer arrives hidden and with its former settings, so the caller has to show it and set it up
// again.
QPdfView* TakeViewer(QWidget* parent) {
  std::vector<QPdfView*>& spare = SpareViewers();
  if (spare.empty()) return new QPdfView(parent);
  QPdfView* v = spare.back();
  spare.pop_back();
  v->setParent(parent);
  return v;
}

// The viewer must leave the frame before the frame's children are deleted, hence the null parent.
// The filter and the document belong to the dying frame and are detached first.
void GiveBackViewer(QPdfView* v, QObject* filter) {
  v->viewport()->removeEventFilter(filter);
  v->setDocument(nullptr);
  v->hide();
  v->setParent(nullptr);
  SpareViewers().push_back(v);
}
TController* AsController(TBaseController* c) { return dynamic_cast<TController*>(c); }
}  // namespace

TFramePDFPreview::TFramePDFPreview(TBaseController* controller) : TZUVFrame(nullptr, AsController(controller)) {
  applyObjectName("FramePDFPreview");
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, theme::PreviewBackground.color());
  setPalette(pal);
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  FDocument = new QPdfDocument(this);
  FViewer = TakeViewer(this);
  FViewer->show();
  FViewer->setObjectName("FViewer");
  FViewer->setAccessibleName(Tr(rsSetupReportPreview));
  FViewer->setFrameShape(QFrame::NoFrame);
  FViewer->setContextMenuPolicy(Qt::PreventContextMenu);
  FViewer->setPageMode(QPdfView::PageMode::MultiPage);
  FViewer->setDocument(FDocument);
  QPalette vp = FViewer->palette();
  vp.setColor(QPalette::Dark, theme::PreviewBackground.color());
  vp.setColor(QPalette::Window, theme::PreviewBackground.color());
  FViewer->setPalette(vp);
  FViewer->viewport()->installEventFilter(this);
  l->addWidget(FViewer);
  // The label is in no layout: it lies over the viewer, and showState and resizeEvent fit it to
  // the frame.
  FPreviewState = new QLabel(this);
  FPreviewState->setObjectName("FPreviewState");
  FPreviewState->setTextFormat(Qt::PlainText);
  FPreviewState->setAlignment(Qt::AlignCenter);
  FPreviewState->setWordWrap(true);
  FPreviewState->setAttribute(Qt::WA_TranslucentBackground);
  FPreviewState->setStyleSheet(QString("color: %1; background: %2;")
                                   .arg(theme::White.css(), theme::PreviewBackground.css()));
  ZoomTo100Percent();
  showState(Tr(rsThePDFPreviewIsNotAvailable));
  if (FController && FController->GUI()) FController->GUI()->PDFPreview = Window();
}

TFramePDFPreview::~TFramePDFPreview() {
  // Another preview may have registered itself since; its handle must stay.
  if (FController && FController->GUI() && FController->GUI()->PDFPreview == Window())
    FController->GUI()->PDFPreview = 0;
  clearPreview();
  GiveBackViewer(FViewer, this);
}

bool TFramePDFPreview::Loaded() const { return FDocument->status() == QPdfDocument::Status::Ready; }

void TFramePDFPreview::showState(const QString& text) {
  FPreviewState->setText(text);
  FPreviewState->setGeometry(rect());
  FPreviewState->show();
  FPreviewState->raise();
}

void TFramePDFPreview::resizeEvent(QResizeEvent* e) {
  TZUVFrame::resizeEvent(e);
  FPreviewState->setGeometry(rect());
}

// Closes the document before deleting, since Windows refuses to delete a file that is held open.
// With no file shown, only the close remains.
void TFramePDFPreview::clearPreview() {
  FDocument->close();
  if (!FPreviewFileName.isEmpty()) std::remove(FPreviewFileName.toLocal8Bit().constData());
  FPreviewFileName.clear();
}

void TFramePDFPreview::updateView(TUpdateView view) {
  if (view == viewACTIVATE || view == viewUPDATE) regenerate();
}

void TFramePDFPreview::regenerate() {
  clearPreview();
  if (FController == nullptr) {
    showState(Tr(rsThePDFPreviewIsNotAvailable));
    return;
  }
  showState(Tr(rsGeneratingPDFPreview));
  std::string name;
  try {
    name = shell::CreatePreviewFile(shell::PreviewFolder(RuntimeFolder()));
    if (!PreviewReportExportProc) throw std::runtime_error("No setup report is installed.");
    PreviewReportExportProc(*FController, name);
    const QPdfDocument::Error e = FDocument->load(Q(name));
    if (e != QPdfDocument::Error::None || FDocument->pageCount() < 1)
      throw std::runtime_error("The rendered report cannot be shown (error " + std::to_string(int(e)) + ").");
    // The name is taken over only after a successful load. Until then the file is known by the
    // local name alone, which is what the handler deletes.
    FPreviewFileName = Q(name);
    ZoomTo100Percent();
    FPreviewState->hide();
    // Forced off so that the toggle turns it on, with its cursor and no drag left over, whatever
    // the user had chosen before.
    FHandTool = false;
    HandToolToggle();
  } catch (const std::exception& e) {
    FDocument->close();
    if (!name.empty()) std::remove(name.c_str());
    clearPreview();
    showState(Tr(rsUnableToGeneratePDFPreview) + "\n" + Q(e.what()));
  }
}

// Steps multiply: from 1.0 two steps in give 1.25 and 1.5625, and two steps out lead back to 1.0.
// The factor takes effect only in Custom mode, so a fit mode is left first.
void TFramePDFPreview::ZoomIn() {
  if (!Loaded()) return;
  const qreal f = FViewer->zoomFactor();
  FViewer->setZoomMode(QPdfView::ZoomMode::Custom);
  FViewer->setZoomFactor(f * kZoomStep);
}

void TFramePDFPreview::ZoomOut() {
  if (!Loaded()) return;
  const qreal f = FViewer->zoomFactor();
  FViewer->setZoomMode(QPdfView::ZoomMode::Custom);
  FViewer->setZoomFactor(f / kZoomStep);
}

void TFramePDFPreview::ZoomTo100Percent() {
  FViewer->setZoomMode(QPdfView::ZoomMode::Custom);
  FViewer->setZoomFactor(1.0);
}

void TFramePDFPreview::ZoomToFitWidth() { FViewer->setZoomMode(QPdfView::ZoomMode::FitToWidth); }

// Fits the whole page, width as well as height.
void TFramePDFPreview::ZoomToFitHeight() { FViewer->setZoomMode(QPdfView::ZoomMode::FitInView); }

void TFramePDFPreview::HandToolToggle() {
  FHandTool = !FHandTool;
  FDragging = false;
  FViewer->viewport()->setCursor(FHandTool ? Qt::OpenHandCursor : Qt::ArrowCursor);
}

// Pans while the hand tool is on. Mouse events used for a drag return true and do not reach the
// viewer; the rest pass on to the base class.
bool TFramePDFPreview::eventFilter(QObject* watched, QEvent* event) {
  if (watched != FViewer->viewport() || !FHandTool) return TZUVFrame::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* m = static_cast<QMouseEvent*>(event);
      if (m->button() != Qt::LeftButton) break;
      FDragging = true;
      FDragFrom = m->position().toPoint();
      FViewer->viewport()->setCursor(Qt::ClosedHandCursor);
      return true;
    }
    case QEvent::MouseMove: {
      if (!FDragging) break;
      auto* m = static_cast<QMouseEvent*>(event);
      const QPoint d = m->position().toPoint() - FDragFrom;
      // The start point moves along, so d is the step since the last event. Dragging from x 100 to
      // 90 gives d.x -10 and raises the scroll value from 200 to 210: the page follows the mouse.
      FDragFrom = m->position().toPoint();
      FViewer->horizontalScrollBar()->setValue(FViewer->horizontalScrollBar()->value() - d.x());
      FViewer->verticalScrollBar()->setValue(FViewer->verticalScrollBar()->value() - d.y());
      return true;
    }
    case QEvent::MouseButtonRelease:
      if (!FDragging) break;
      FDragging = false;
      FViewer->viewport()->setCursor(Qt::OpenHandCursor);
      return true;
    default: break;
  }
  return TZUVFrame::eventFilter(watched, event);
}

}  // namespace zuv::gui
