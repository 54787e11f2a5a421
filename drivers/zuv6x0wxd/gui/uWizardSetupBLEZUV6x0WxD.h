// The BLE module's connection test of a ZUV6x0WxD logger: the module's
// live state, switching it on and off, and the BLE password. The password
// is masked (shown only while the eye button is held), taken only when it
// is empty or four digits and only while no order runs, and goes into the
// setup copy with the record section marked changed, so that the next
// setup write carries it to the logger.
#pragma once
#include <QLabel>

#include "drivers/zuv6x0wxd/gui/uModuleWizardBaseZUV6x0WxD.h"

namespace zuv::gui {

class TWizardSetupBLEZUV6x0WxD : public TModuleSetupWizardZUV6x0WxD {
 public:
  TWizardSetupBLEZUV6x0WxD();

  void loadLanguageRes() override;
  bool setValues() override;

  void btnApplyKEClick();
  void btnSeePasswordMouseDown();
  void btnSeePasswordMouseUp();

  QLabel *lblKEStateResult = nullptr, *lblKEState = nullptr, *lblKEStateCode = nullptr;
  QLineEdit *edtKEBLEModul = nullptr, *edtKEBLEState = nullptr, *edtKEBLEStateCode = nullptr;
  QGroupBox* cgbBLEPwd = nullptr;
  QLineEdit* edtBLEPwd = nullptr;
  QPushButton* btnSeePassword = nullptr;
  QLabel* lblPwdHint = nullptr;

 protected:
  TModuleStateTexts stateTexts(const TZUV6x0WxD& model) const override;
  void setKEButtonsEnabled(bool enabled) override;
  void forgetSecrets() override;
};

}  // namespace zuv::gui
