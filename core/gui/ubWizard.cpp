/*
 * Base for wizards that edit a controller's settings on a private copy, FWork. The ShowModalZuv
 * variants choose the controller and make the copy, then setValues() decides whether the dialog
 * opens at all. CommitWork writes the copy back, accept() leaves the result to the finish rule,
 * and finish messages arrive through FTarget and end in orderCompleted.
 */
#include "core/gui/ubWizard.h"

#include "core/ubMessages.h"
#include "core/ubWizardRules.h"
#include "core/ucLanguage.h"
#include "core/ucZuvDlg.h"

namespace zuv {
namespace {
QString Text(TLangString r) {
  const std::string_view s = LoadLangString(r);
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
}  // namespace

TBaseWizard::TBaseWizard(TController* InController, QWidget* parent)
    : QWizard(parent), FController(InController) {
  setObjectName("BaseWizard");
  setWindowTitle("BaseWizard");
  setWizardStyle(QWizard::ModernStyle);
  setOption(QWizard::HaveHelpButton, true);
  // Owned as a child, so it outlives the wizard's own members; finish messages still queued at its
  // destruction go to HandFinishToController, not to this handler.
  FTarget = new TQtMessageTarget([this](std::uint32_t m, WParam w, LParam l) { handleMessage(m, w, l); }, this);
  loadLanguageRes();
}

TBaseWizard::~TBaseWizard() = default;

void TBaseWizard::loadLanguageRes() {
  setButtonText(QWizard::HelpButton, Text(rsHelpAccel));
  setButtonText(QWizard::BackButton, Text(rsBackAccel));
  setButtonText(QWizard::NextButton, Text(rsNextAccel));
  setButtonText(QWizard::FinishButton, Text(rsFinishAccel));
  setButtonText(QWizard::CancelButton, "&" + Text(rsCancel));
}

void TBaseWizard::prepareWorkCopy() {
  // Reset first, so without a controller or setup FWork stays null and CommitWork does nothing.
  FWork.reset();
  if (FController && FController->ZUVSetupBase()) FWork = FController->ZUVSetupBase()->createCopy();
}

void TBaseWizard::CommitWork(TConfigSection& (TCfgManager::*section)()) {
  TZUV* setup = FController ? FController->ZUVSetup() : nullptr;
  if (setup == nullptr || FWork == nullptr) return;
  // The whole copy replaces the setup, but only the given section is marked as changed, after the
  // copy so that copying cannot undo the mark.
  setup->copyFrom(*FWork);
  (setup->ConfigSections().*section)().isChanged = true;
}

void TBaseWizard::orderCompleted(TBaseController*, TOrder, TZuvMessage, std::uint16_t) {}

int TBaseWizard::showIfValues() { return setValues() ? exec() : mrCancel; }

int TBaseWizard::ShowModalZuv(TController* InController) {
  FController = InController;
  FWork.reset();
  if (FController && FController->ZUV()) FWork = FController->ZUV()->createCopy();
  return showIfValues();
}

int TBaseWizard::ShowModalZuvCfg(TController* InController) {
  FController = InController;
  prepareWorkCopy();
  return showIfValues();
}

int TBaseWizard::ShowModal() { return exec(); }

void TBaseWizard::showEvent(QShowEvent* e) {
  // Counted when shown, so pages added after construction are included.
  const int pages = static_cast<int>(pageIds().size());
  QList<QWizard::WizardButton> layout{QWizard::HelpButton, QWizard::Stretch};
  if (WizardShowsBack(pages)) layout << QWizard::BackButton;
  layout << QWizard::NextButton << QWizard::FinishButton << QWizard::CancelButton;
  setButtonLayout(layout);
  const int start = WizardStartPage(pages, FSkipFirstPage);
  // start is an index into pageIds(), not an id. The page is reached with next(), which
  // initializes the pages passed and keeps them in the history.
  if (start >= 0 && currentId() != pageIds().value(start)) {
    restart();
    while (currentId() != pageIds().value(start)) next();
  }
  QWizard::showEvent(e);
}

// Not a pure query: it shows the busy warning whenever it returns true. A running protection check
// does not hold the finish.
bool TBaseWizard::finishHeldByOrder() const {
  if (FController == nullptr || !FController->isOrderExecuting() || !FController->AcceptsLoggerOrders() ||
      FController->ActiveOrder() == orderCheckProtection)
    return false;
  ZuvDlg().ShowWrnMsg(std::string(LoadLangString(rsWizardLoggerBusy)));
  return true;
}

// Steps back until the page is current; a page that was not visited leaves the wizard on the first
// visited one.
void TBaseWizard::showPage(const QWizardPage* page) {
  while (currentPage() != page && !visitedIds().isEmpty() && currentId() != visitedIds().first()) back();
}

void TBaseWizard::accept() {
  if (finishHeldByOrder()) return;
  // ApplyWizzard is passed as a callable, so the rule decides whether it runs.
  const int r = WizardFinishResult(FController != nullptr, FController && FController->AcceptsLoggerOrders(),
                                   [this] { return ApplyWizzard(); });
  // Calling QDialog::done directly lets exec() return r instead of the fixed Accepted of
  // QWizard::accept().
  QDialog::done(r);
}

void TBaseWizard::reject() { QDialog::done(mrCancel); }

void TBaseWizard::handleMessage(std::uint32_t msg, WParam wparam, LParam lparam) {
  if (msg != WM_ZUV_FINISHED || ApplicationClosing.load()) return;
  const TMessageParam p = UnpackMessageParam(lparam);
  TController* c = ControllerList().findController(static_cast<int>(wparam));
  // A late message for an order that is no longer the active one is ignored, so it cannot complete
  // its successor.
  if (c == nullptr || !c->isOrderExecuting() || c->ActiveOrder() != p.order) return;
  c->ObserveProtectionCompletion(p.order, p.kind, p.value);
  if (p.kind == msgEXCEPTION && p.value == 13)
    ZuvDlg().ShowWrnMsg(std::string(LoadLangString(rsRecordingIsActiveToPerform)));
  c->CompleteOrder(p.order, p.kind, p.value,
                   [this](TBaseController* ctl, TOrder o, TZuvMessage r, std::uint16_t v) { orderCompleted(ctl, o, r, v); });
}

}  // namespace zuv
