/*
 * Builds the connection test page of the BLE module, with three state fields, the start and stop
 * buttons and a masked password field. The constructor places its own widgets and those of the
 * base class and loads the texts last; setValues then shows the stored password and starts the
 * timer for the state. A password is checked and committed inside the function btnApplyKEClick
 * hands to write(). forgetSecrets removes the password from the field and from the work copy.
 */
#include "drivers/zuv6x0wxd/gui/uWizardSetupBLEZUV6x0WxD.h"

#include <QGridLayout>
#include <QStyle>
#include <QVBoxLayout>

#include "core/ucZuvDlg.h"
#include "drivers/zuv6x0wxd/gui/uWizardsZUV6x0WxD.h"
#include "shell/gui/ubQtText.h"
#include "shell/setup/gui/ubWizardPages.h"

namespace zuv::gui {

TWizardSetupBLEZUV6x0WxD::TWizardSetupBLEZUV6x0WxD()
    : TModuleSetupWizardZUV6x0WxD(mkBLE, "WizardSetupBLEZUV6x0WxD", "wzpBLESettingsSetup") {
  QWizardPage* page = Page();

  // addStateRow returns the edit and hands its label back through the last argument.
  edtKEBLEModul = addStateRow(0, "lblKEStateResult", "edtKEBLEModul", lblKEStateResult);
  edtKEBLEState = addStateRow(1, "lblKEState", "edtKEBLEState", lblKEState);
  edtKEBLEStateCode = addStateRow(2, "lblKEStateCode", "edtKEBLEStateCode", lblKEStateCode);

  cgbBLEPwd = Named(new QGroupBox(page), "cgbBLEPwd");
  // Lets the group hold the focus itself, which btnSeePasswordMouseUp relies on; otherwise a group
  // box passes it on to a child.
  cgbBLEPwd->setFocusPolicy(Qt::TabFocus);
  edtBLEPwd = Named(new QLineEdit(cgbBLEPwd), "edtBLEPwd");
  edtBLEPwd->setEchoMode(QLineEdit::Password);
  edtBLEPwd->setMaxLength(4);
  edtBLEPwd->setMaximumWidth(160);
  btnSeePassword = Named(new QPushButton(cgbBLEPwd), "btnSeePassword");
  btnSeePassword->setAutoDefault(false);
  btnSeePassword->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
  lblPwdHint = PlainLabel(cgbBLEPwd, "lblPwdHint");
  auto* pg = new QGridLayout(cgbBLEPwd);
  pg->addWidget(edtBLEPwd, 0, 0);
  pg->addWidget(btnSeePassword, 0, 1);
  pg->addWidget(lblPwdHint, 0, 2);
  // The Write button comes from the base class. Adding it to this layout makes it a child of the
  // password group, so it is enabled and disabled with the group.
  pg->addWidget(btnApplyKE, 1, 0, 1, 3, Qt::AlignRight);
  pg->setColumnStretch(2, 1);

  auto* grid = new QGridLayout(page);
  grid->addWidget(chbSetupStatus, 0, 0);
  auto* right = new QVBoxLayout;
  right->addWidget(cgbBLEPwd);
  right->addStretch(1);
  grid->addLayout(right, 0, 1);
  grid->addWidget(memSetupNotice, 1, 0, 1, 2);
  grid->setColumnStretch(0, 2);
  grid->setColumnStretch(1, 3);

  connect(btnApplyKE, &QPushButton::clicked, this, [this] { btnApplyKEClick(); });
  connect(btnSeePassword, &QPushButton::pressed, this, [this] { btnSeePasswordMouseDown(); });
  connect(btnSeePassword, &QPushButton::released, this, [this] { btnSeePasswordMouseUp(); });
  // Each call puts its second widget right behind the first, so the calls must follow the chain:
  // start, stop, password, eye button, Write.
  setTabOrder(btnStartKE, btnStopKE);
  setTabOrder(btnStopKE, edtBLEPwd);
  setTabOrder(edtBLEPwd, btnSeePassword);
  setTabOrder(btnSeePassword, btnApplyKE);

  // Has to come after all widgets exist: lblPwdHint is set by now, so the guard in loadLanguageRes
  // lets the texts through.
  loadLanguageRes();
}

void TWizardSetupBLEZUV6x0WxD::loadLanguageRes() {
  TBaseWizard::loadLanguageRes();
  if (lblPwdHint == nullptr) return;  // called by the base's construction
  loadSharedTexts(Tr(rsBLESetup), Tr(rsControlTheBLEModulesStatus), Tr(rsWrite));
  lblKEStateResult->setText(Tr(rsModule));
  lblKEState->setText(Tr(rsState));
  lblKEStateCode->setText(Tr(rsCode));
  cgbBLEPwd->setTitle(Tr(rsPassword));
  lblPwdHint->setText(Tr(rs4Digits));
  memSetupNotice->setPlainText(Tr(rsTheBLEModuleCanBe));
  // The names are copied from the labels, so the labels need their texts first.
  edtKEBLEModul->setAccessibleName(lblKEStateResult->text());
  edtKEBLEState->setAccessibleName(lblKEState->text());
  edtKEBLEStateCode->setAccessibleName(lblKEStateCode->text());
  edtBLEPwd->setAccessibleName(Tr(rsPassword));
  cgbBLEPwd->setAccessibleName(Tr(rsPassword));
  // The eye button shows only a picture: its name says what holding it does.
  btnSeePassword->setAccessibleName(Tr(rsShowPassword));
  btnSeePassword->setToolTip(Tr(rsShowPassword));
}

bool TWizardSetupBLEZUV6x0WxD::setValues() {
  const TZUV6x0WxD* m = work();
  if (m == nullptr) return false;
  // The value a module without a password reports shows as none, as the
  // record wizard and the setup report show it; Write of an empty field
  // sends that value again.
  edtBLEPwd->setText(m->BLE_PWD == TZUV6x0WxD::kNoBlePassword ? QString() : Q(m->BLE_PWD));
  showKEState();
  // Started only after the first state is shown, and not at all when there is no work copy.
  tmrStateUpdateTimer->start();
  return true;
}

TModuleStateTexts TWizardSetupBLEZUV6x0WxD::stateTexts(const TZUV6x0WxD& model) const {
  return BleStateTexts(model.KEBLEstate);
}

void TWizardSetupBLEZUV6x0WxD::setKEButtonsEnabled(bool enabled) {
  TModuleSetupWizardZUV6x0WxD::setKEButtonsEnabled(enabled);
  // The password group goes with the buttons; Write sits inside it.
  cgbBLEPwd->setEnabled(enabled);
}

void TWizardSetupBLEZUV6x0WxD::btnSeePasswordMouseDown() { edtBLEPwd->setEchoMode(QLineEdit::Normal); }

// Moving the focus to the group keeps a further press of the space bar from showing the password
// again. forgetSecrets calls this too, so it must also work when the button was never pressed.
void TWizardSetupBLEZUV6x0WxD::btnSeePasswordMouseUp() {
  edtBLEPwd->setEchoMode(QLineEdit::Password);
  cgbBLEPwd->setFocus();
}

void TWizardSetupBLEZUV6x0WxD::btnApplyKEClick() {
  if (work() == nullptr || setup() == nullptr) return;
  // The function returns true only when the password was stored and committed; a refused one
  // leaves the work copy unchanged.
  write([this] {
    // This is a separate copy of the password, so both ways out of the function wipe it.
    std::string pin = edtBLEPwd->text().toStdString();
    if (!BlePasswordValid(pin)) {
      WipeSecret(pin);
      ZuvDlg().ShowErrMsg(std::string(LoadLangString(rsThePasswordMustBeEmpty)));
      return false;
    }
    // Stored before the local copy is wiped and before CommitWork, so that the commit covers the
    // new password.
    work()->BLE_PWD = pin;
    WipeSecret(pin);
    // The module order writes nothing on a BLE logger: the password goes
    // to the logger with the record section's next write.
    CommitWork(&TCfgManager::RecordSection);
    return true;
  });
}

// Masks the field first, in case the eye button is still held, then clears it. The work copy's
// password is wiped only if there is a work copy.
void TWizardSetupBLEZUV6x0WxD::forgetSecrets() {
  btnSeePasswordMouseUp();
  edtBLEPwd->clear();
  if (TZUV6x0WxD* w = work()) WipeSecret(w->BLE_PWD);
}

TWizardRef WizardSetupBLEZUV6x0WxD() { return TWizardRef::of<TWizardSetupBLEZUV6x0WxD>(); }

}  // namespace zuv::gui
