/*
 * Builds the shared page of the module wizards and links its buttons and timer to the order chain.
 * A click or timer tick goes to the chain, which starts orders through the port this class
 * implements; a finished order comes back in orderCompleted, and the chain's answer says whether
 * to refresh the state rows and the tile. After clicks, writes and finished orders the buttons are
 * set again from the chain, which holds the state they depend on. Closing in any way ends in
 * done().
 */
#include "drivers/zuv6x0wxd/gui/uModuleWizardBaseZUV6x0WxD.h"

#include "core/ubController.h"
#include "drivers/zuv6x0wxd/gui/uModuleOrderConfirmZUV6x0WxD.h"
#include "shell/gui/ubQtText.h"
#include "shell/setup/gui/ubWizardPages.h"

namespace zuv::gui {

// The chain receives this object as its port while the wizard is still being built, so the derived
// part does not exist yet at that moment.
TModuleSetupWizardZUV6x0WxD::TModuleSetupWizardZUV6x0WxD(TModuleKind kind, const char* name, const char* page)
    : FChain(kind, *this) {
  setObjectName(name);
  // A write soon after the connection test asks first; unanswered it
  // would be refused without a word.
  InstallModuleOrderConfirmationZUV6x0WxD(true);
  setOption(QWizard::NoCancelButton, true);
  setOption(QWizard::HaveHelpButton, false);
  setOption(QWizard::NoBackButtonOnLastPage, true);
  FPage = AddNamedWizardPage(this, page);

  chbSetupStatus = Named(new QGroupBox(FPage), "chbSetupStatus");
  btnStartKE = Named(new QPushButton(chbSetupStatus), "btnStartKE");
  btnStopKE = Named(new QPushButton(chbSetupStatus), "btnStopKE");
  FStatusGrid = new QGridLayout(chbSetupStatus);
  // Row 3 lies below the state rows 0 to 2 that addStateRow fills.
  FStatusGrid->addWidget(btnStartKE, 3, 1);
  FStatusGrid->addWidget(btnStopKE, 3, 2);
  // Not connected below, unlike the other two: a write needs a store function, which the derived
  // wizard passes to write().
  btnApplyKE = Named(new QPushButton(FPage), "btnApplyKE");
  // Buttons of a page must not take Return from the wizard's own buttons.
  for (QPushButton* b : {btnStartKE, btnStopKE, btnApplyKE}) b->setAutoDefault(false);
  memSetupNotice = Named(new QPlainTextEdit(FPage), "memSetupNotice");
  memSetupNotice->setReadOnly(true);
  tmrStateUpdateTimer = Named(new QTimer(this), "tmrStateUpdateTimer");
  // Sets the period only; the constructor does not start the timer.
  tmrStateUpdateTimer->setInterval(kStateUpdateMs);

  connect(btnStartKE, &QPushButton::clicked, this, [this] { btnStartKEClick(); });
  connect(btnStopKE, &QPushButton::clicked, this, [this] { btnStopKEClick(); });
  connect(tmrStateUpdateTimer, &QTimer::timeout, this, [this] { tmrStateUpdateTimerTimer(); });
  resize(900, 560);
}

TZUV6x0WxD* TModuleSetupWizardZUV6x0WxD::setup() const {
  TControllerZUV6x0WxD* c = controller();
  return c ? c->ZUVSetup() : nullptr;
}

QLineEdit* TModuleSetupWizardZUV6x0WxD::ReadOnlyField(QWidget* parent, const char* name) {
  auto* e = Named(new QLineEdit(parent), name);
  e->setReadOnly(true);
  return e;
}

// The row serves both as grid row and as index into FStateFields, which has three entries. A row
// of 3 would write past the array and land on the buttons' grid row.
QLineEdit* TModuleSetupWizardZUV6x0WxD::addStateRow(int row, const char* labelName, const char* fieldName, QLabel*& label) {
  QLineEdit* field = ReadOnlyField(chbSetupStatus, fieldName);
  label = PlainLabel(chbSetupStatus, labelName, field);
  FStatusGrid->addWidget(label, row, 0);
  // Spans columns 1 and 2, the width of the two buttons below.
  FStatusGrid->addWidget(field, row, 1, 1, 2);
  FStateFields[row] = field;
  return field;
}

void TModuleSetupWizardZUV6x0WxD::showKEState() {
  const TZUV6x0WxD* s = setup();
  // Null without a controller or setup copy; the work copy then stands in, and with neither the
  // rows keep their text.
  if (s == nullptr) s = work();
  if (s == nullptr) return;
  const TModuleStateTexts t = stateTexts(*s);
  const std::string* texts[3] = {&t.first, &t.second, &t.third};
  for (int i = 0; i < 3; ++i)
    if (FStateFields[i] != nullptr) ShowText(FStateFields[i], *texts[i]);
}

void TModuleSetupWizardZUV6x0WxD::ShowText(QLineEdit* field, const std::string& text) {
  field->setText(Q(text));
  // setText leaves the cursor at the end, which would scroll a long text to its tail.
  field->setCursorPosition(0);
}

void TModuleSetupWizardZUV6x0WxD::showEvent(QShowEvent* e) {
  TBaseWizard::showEvent(e);
  setButtonLayout({QWizard::Stretch, QWizard::FinishButton});
}

void TModuleSetupWizardZUV6x0WxD::loadSharedTexts(const QString& caption, const QString& description,
                                                  const QString& apply) {
  setWindowTitle(caption);
  setButtonText(QWizard::FinishButton, Tr(rsCloseAccel));
  FPage->setTitle(Tr(rsConnectionTest).trimmed());
  FPage->setSubTitle(description.trimmed());
  // The group caption is the module's own word in every language.
  chbSetupStatus->setTitle(Tr(rsStatus));
  btnStartKE->setText(Tr(rsActivate));
  btnStopKE->setText(Tr(rsDeactivate));
  btnApplyKE->setText(apply);
  // Must follow the setText calls, since it copies the captions just set.
  for (QPushButton* b : {btnStartKE, btnStopKE, btnApplyKE}) b->setAccessibleName(b->text());
  memSetupNotice->setAccessibleName(FPage->title());
}

bool TModuleSetupWizardZUV6x0WxD::startOrder(TOrder order) {
  // Window() makes this wizard the receiver of the order's completion. Without a controller the
  // result is false, as for an order that did not start.
  return FController != nullptr && FController->startOrder(order, Window());
}

bool TModuleSetupWizardZUV6x0WxD::orderRunning() const {
  // A missing controller counts as busy, so the chain never takes it for a free one.
  return FController == nullptr || FController->HasPendingWork();
}

void TModuleSetupWizardZUV6x0WxD::setKEButtonsEnabled(bool enabled) {
  for (QPushButton* b : {btnStartKE, btnStopKE, btnApplyKE}) b->setEnabled(enabled);
}

void TModuleSetupWizardZUV6x0WxD::btnStartKEClick() {
  FChain.Activate();
  setKEButtonsEnabled(FChain.ButtonsEnabled());
}

void TModuleSetupWizardZUV6x0WxD::btnStopKEClick() {
  FChain.Deactivate();
  setKEButtonsEnabled(FChain.ButtonsEnabled());
}

bool TModuleSetupWizardZUV6x0WxD::write(const std::function<bool()>& store) {
  const bool started = FChain.Write(store);
  // Set again even when nothing was started, so the buttons match the chain after a refused write
  // as well.
  setKEButtonsEnabled(FChain.ButtonsEnabled());
  return started;
}

void TModuleSetupWizardZUV6x0WxD::tmrStateUpdateTimerTimer() { FChain.Tick(); }

void TModuleSetupWizardZUV6x0WxD::orderCompleted(TBaseController*, TOrder Order, TZuvMessage Response, std::uint16_t) {
  // The chain must see the result first: the reaction and ButtonsEnabled() both come from it.
  const TModuleReaction r = FChain.Completed(Order, Response);
  if (r.showState) showKEState();
  setKEButtonsEnabled(FChain.ButtonsEnabled());
  if (r.updateTile && UpdateViewProc) {
    TControllerZUV6x0WxD* c = controller();
    // A tile handle of 0 means there is no tile to refresh.
    if (c != nullptr && c->GUI() != nullptr && c->GUI()->Datalogger != 0) UpdateViewProc(c->GUI()->Datalogger, viewUPDATE);
  }
}

// accept() hands this 1 to done(); it equals QDialog::Accepted, and nothing is written here.
int TModuleSetupWizardZUV6x0WxD::ApplyWizzard() { return 1; }

void TModuleSetupWizardZUV6x0WxD::done(int r) {
  // Closed in any way: no further reads, and nothing secret stays behind.
  // An order still running answers a window that is about to go; the
  // controller completes such an order itself.
  tmrStateUpdateTimer->stop();
  // Runs before QDialog::done, while the page's fields still exist for the derived wizard to
  // clear.
  forgetSecrets();
  QDialog::done(r);
}

}  // namespace zuv::gui
