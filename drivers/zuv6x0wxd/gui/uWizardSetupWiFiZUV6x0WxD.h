// The WLAN module's connection test of a ZUV6x0WxD logger: the module's
// live state, switching it on and off, and the network name, key and
// destination written straight to the module. The key is write-only: the
// field shows no key, takes one only after "Write key", and every copy of
// it is dropped when the write is done and when the wizard closes.
#pragma once
#include <QComboBox>
#include <QLabel>
#include <QMenu>

#include "drivers/zuv6x0wxd/gui/uModuleWizardBaseZUV6x0WxD.h"

namespace zuv::gui {

class TWizardSetupWiFiZUV6x0WxD : public TModuleSetupWizardZUV6x0WxD {
 public:
  TWizardSetupWiFiZUV6x0WxD();

  void loadLanguageRes() override;
  bool setValues() override;
  void orderCompleted(TBaseController* Controller, TOrder Order, TZuvMessage Response, std::uint16_t Param) override;

  void btnApplyKEClick();
  // Fills the network menu from a scan; opened at the button unless
  // `popup` is false (tests and the screenshot tour open it themselves).
  void btnWLAN_CFG_SSIDClick(bool popup = true);
  void edtWLAN_CFG_PWDPropertiesButtonClick(int button);
  bool KeyUnlocked() const { return !edtWLAN_CFG_PWD->isReadOnly(); }

  // Where the network names come from (tests: a private bus); null:
  // NetworkManager on the system bus.
  static IWlanSource* WlanSource;
  // Where the local addresses come from; null: the system's.
  static IAddressSource* AddressSource;

  QGroupBox *chbSetupInfo = nullptr, *chbSetupNetwork = nullptr, *chbSetupDestination = nullptr;
  QLabel *lblKEStateState = nullptr, *lblKEStateResult = nullptr, *lblKEStateCode = nullptr;
  QLineEdit *edtKEStateState = nullptr, *edtKEStateResult = nullptr, *edtKEStateCode = nullptr;
  QLabel *lblWLAN_CFG_POR = nullptr, *lblWLAN_CFG_MAC = nullptr;
  QLineEdit *edtWLAN_CFG_POR = nullptr, *edtWLAN_CFG_MAC = nullptr;
  QLabel *lblWLAN_CFG_SSID = nullptr, *lblWifiSetupHintSSID = nullptr;
  QLineEdit* edtWLAN_CFG_SSID = nullptr;
  QPushButton* btnWLAN_CFG_SSID = nullptr;
  QLabel *lblWLAN_CFG_PWD = nullptr, *lblPWDNotice = nullptr;
  QLineEdit* edtWLAN_CFG_PWD = nullptr;
  QPushButton *btnWriteKey = nullptr, *btnLockKey = nullptr;
  QLabel *lblWLAN_CFG_HOST = nullptr, *lblWifiSetupHintHost = nullptr;
  QComboBox* cmbWLAN_CFG_HOST = nullptr;
  QMenu* popWifiSetupSSID = nullptr;

 protected:
  TModuleStateTexts stateTexts(const TZUV6x0WxD& model) const override;
  void forgetSecrets() override;

 private:
  void fillHosts();
  // The destination's value: a chosen entry's value, else the typed text.
  std::string hostValue() const;
  void setKeyUnlocked(bool unlocked);
};

}  // namespace zuv::gui
