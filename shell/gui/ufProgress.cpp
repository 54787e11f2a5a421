/*
 * Turns the WM_ZUV_PROGRESS messages of an order into a modal progress dialog. handleMessage has
 * ReduceProgress work on FState, draws the result, then opens or closes the dialog as the returned
 * effect says. The Cancel button, Escape and closing the window all lead to closing, which cancels
 * the order and sets FState.noCancel so that it is not cancelled again.
 */
#include "shell/gui/ufProgress.h"

#include <QCloseEvent>
#include <QHBoxLayout>

#include "core/ubMessages.h"
#include "core/gui/QtZuvDlg.h"
#include "shell/gui/ubQtText.h"

namespace zuv::gui {

TProgressForm::TProgressForm(TBaseController* controller) : Controller(controller) {
  FDialog = new TProgressDialog(*this);
  auto* target = new TQtMessageTarget([this](std::uint32_t m, WParam w, LParam l) { handleMessage(m, w, l); },
                                      FDialog.data());
  FHandle = target->handle();
  CancelOrderProc = [this] {
    if (Controller) Controller->cancelOrder();
  };
}

TProgressForm::~TProgressForm() {
  FState.noCancel = true;  // going away is no cancel of its own
  // Null when the main window has already deleted its child; deleting null does nothing.
  delete FDialog.data();
}

QDialog* TProgressForm::Dialog() const { return FDialog.data(); }

void TProgressForm::handleMessage(std::uint32_t msg, WParam, LParam lparam) {
  if (msg != WM_ZUV_PROGRESS || !FDialog) return;
  const TMessageParam p = UnpackMessageParam(lparam);
  const auto effect = shell::ReduceProgress(
      FState, p.kind, p.value, ApplicationClosing.load(),
      [this] { return Controller ? Controller->ThreadText() : std::string(); }, std::string(LoadLangString(rsExecuting)));
  render();
  if (effect == shell::TProgressEffect::showModal) {
    // exec returns only when the dialog ends. Messages are handled in nested calls meanwhile, and
    // the visibility test keeps those from starting a second loop.
    if (!FDialog->isVisible()) FDialog->exec();  // later messages arrive inside
  } else if (effect == shell::TProgressEffect::close) {
    // done does not go through reject, so a regular end is not taken for a cancel.
    FDialog->done(QDialog::Accepted);
    FDialog->hide();
  }
}

void ShowProgressState(QProgressBar* bar, const shell::TProgressState& state) {
  if (state.marquee) {
    bar->setRange(0, 0);
  } else {
    // A maximum of 0 would turn the bar into a marquee, so it is raised to 1; position 5 with
    // maximum 0 then shows as 1 of 1.
    bar->setRange(0, std::max(1, state.max));
    bar->setValue(std::clamp(state.position, 0, std::max(1, state.max)));
  }
  bar->setFormat(state.showText ? Q(state.text) : QString("%p%"));
}

void TProgressForm::render() { ShowProgressState(FDialog->bar, FState); }

void TProgressForm::cancelButton() {
  if (!shell::CancelButtonCloses(FState)) return;
  if (OnCancel) OnCancel(*this);
  // OnCancel may have led to the dialog's deletion, so the pointer is tested again; reject then
  // cancels the order.
  if (FDialog) FDialog->reject();
}

void TProgressForm::closing() {
  if (!shell::CloseCancelsOrder(FState)) return;
  // One cancel per order, however often the window is asked to close.
  FState.noCancel = true;
  ++FCancelCount;
  if (CancelOrderProc) CancelOrderProc();
}

TProgressDialog::TProgressDialog(TProgressForm& form)
    : QDialog(QtZuvDlgBackend().MainWindow(), Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                  Qt::WindowStaysOnTopHint),
      FForm(form) {
  setObjectName("ProgressForm");
  setModal(true);
  setFixedSize(674, 76);
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(16, 16, 16, 16);
  bar = new QProgressBar(this);
  bar->setObjectName("progressBar");
  bar->setRange(0, 0);
  bar->setTextVisible(true);
  bar->setMinimumHeight(30);
  h->addWidget(bar, 1);
  btnCancel = new QPushButton(Tr(rsCancel), this);
  btnCancel->setObjectName("btnCancel");
  btnCancel->setAccessibleName(Tr(rsCancel));
  btnCancel->setMinimumHeight(30);
  h->addWidget(btnCancel);
  connect(btnCancel, &QPushButton::clicked, this, [this] { FForm.cancelButton(); });
}

void TProgressDialog::reject() {
  FForm.closing();
  QDialog::reject();
}

// The base class calls reject for a visible dialog, so closing runs a second time; noCancel lets
// only the first call cancel.
void TProgressDialog::closeEvent(QCloseEvent* e) {
  FForm.closing();
  QDialog::closeEvent(e);
}

}  // namespace zuv::gui
