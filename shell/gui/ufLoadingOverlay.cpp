/*
 * Covers a parent widget with a progress bar and a Cancel button while work is running. The
 * setters change FState, which holds the maximum, the progress and the marquee flag, and showState
 * then copies that state to the bar. An event filter on the parent keeps the panel at the parent's
 * size. The panel starts hidden, and its owner shows and hides it.
 */
#include "shell/gui/ufLoadingOverlay.h"

#include <QEvent>
#include <QGridLayout>

#include "core/ucLanguage.h"
#include "shell/gui/ubQtText.h"

namespace zuv::gui {

TFrameLoadingOverlay::TFrameLoadingOverlay(QWidget* parent) : TBaseFrame(parent) {
  setObjectName("FrameLoadingOverlay");
  setAutoFillBackground(true);
  auto* grid = new QGridLayout(this);
  grid->setRowStretch(0, 1);
  grid->setRowMinimumHeight(1, 50);
  grid->setRowStretch(2, 1);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 2);
  grid->setColumnStretch(2, 1);
  auto* row = new QWidget(this);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  pbProgress = new QProgressBar(row);
  pbProgress->setObjectName("pbProgress");
  pbProgress->setTextVisible(true);
  pbProgress->setAlignment(Qt::AlignCenter);
  pbProgress->setMinimumHeight(30);
  h->addWidget(pbProgress, 1);
  btnCancel = new QPushButton(Tr(rsCancel), row);
  btnCancel->setObjectName("btnCancel");
  btnCancel->setAccessibleName(Tr(rsCancel));
  btnCancel->setFixedWidth(120);
  h->addWidget(btnCancel);
  grid->addWidget(row, 1, 1);
  connect(btnCancel, &QPushButton::clicked, this, [this] {
    // A click only calls the callback, if one is set; the overlay neither hides nor resets itself.
    if (OnCancel) OnCancel(*this);
  });
  if (parent) {
    parent->installEventFilter(this);
    setGeometry(parent->rect());
  }
  // Needs the bar and the button, so it runs after both have been created.
  Reset();
  hide();
}

bool TFrameLoadingOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return TBaseFrame::eventFilter(watched, event);
}

void TFrameLoadingOverlay::showEvent(QShowEvent* event) {
  // Takes the parent's size again on each show, in case it changed without a resize event reaching
  // the filter.
  if (parentWidget()) setGeometry(parentWidget()->rect());
  TBaseFrame::showEvent(event);
}

void TFrameLoadingOverlay::Reset() {
  FState.Reset();
  pbProgress->setFormat(QString());
  // Visibility and enabling are separate, so after a reset a caller has to set both before Cancel
  // can be clicked.
  SetCancelVisible(false);
  SetCancelEnabled(false);
  showState();
}

void TFrameLoadingOverlay::SetText(const QString& text) { pbProgress->setFormat(text); }

void TFrameLoadingOverlay::SetMax(int max) {
  FState.SetMax(max);
  showState();
}

void TFrameLoadingOverlay::SetProgress(double value) {
  FState.SetProgress(value);
  showState();
  // Paints at once instead of waiting for the event loop, so the bar moves even while the caller's
  // work keeps the GUI thread busy.
  pbProgress->repaint();
}

void TFrameLoadingOverlay::StepBy(double delta) { SetProgress(FState.GetProgress() + delta); }

void TFrameLoadingOverlay::SetMarquee(bool enabled) {
  FState.SetMarquee(enabled);
  showState();
}

void TFrameLoadingOverlay::SetCancelVisible(bool visible) { btnCancel->setVisible(visible); }
void TFrameLoadingOverlay::SetCancelEnabled(bool enabled) { btnCancel->setEnabled(enabled); }

void TFrameLoadingOverlay::showState() {
  // A range of 0..0 is the toolkit's marquee; without one an empty bar.
  if (FState.Marquee()) {
    pbProgress->setRange(0, 0);
    return;
  }
  // The upper end is at least 1 because 0..0 would start the marquee. A maximum of 0 thus gives
  // the range 0..1 with value 0.
  pbProgress->setRange(0, std::max(1, FState.GetMax()));
  pbProgress->setValue(FState.GetMax() > 0 ? FState.GetProgress() : 0);
}

}  // namespace zuv::gui
