// The device wizard of a ZUV6x0WxD logger: name and daylight-saving scheme,
// the custom base and output quantities of its channels, its display
// (time-outs, the start screen's lines, two graphs) and the network fields
// of its WLAN module. The channel page shows only where the channels can
// be configured, the Wi-Fi page only with a WLAN module. It edits the
// wizard's private copy through the page models of
// drivers/zuv6x0wxd/setup/uDevicePagesZUV6x0WxD.h; Finish checks the
// fields, writes the copy into the setup copy and marks the device section
// changed.
#pragma once
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QWizardPage>
#include <array>

#include "core/gui/ubWizard.h"
#include "drivers/zuv6x0wxd/setup/uDevicePagesZUV6x0WxD.h"
#include "shell/setup/gui/ubDeviceWizardPages.h"

namespace zuv::gui {

class TWizardSettingsDeviceZUV6x0WxD : public TBaseWizard, public TDeviceWizardPages {
 public:
  TWizardSettingsDeviceZUV6x0WxD();

  void loadLanguageRes() override;
  bool setValues() override;
  int ApplyWizzard() override;
  bool validateCurrentPage() override;
  void accept() override;

  // The menus of the three buttons; filled, opened below their button
  // unless `popup` is false (tests and the screenshot tour).
  void edtWLAN_CFG_HOSTPropertiesButtonClick(int button, bool popup = true);
  void edtWLAN_CFG_SSIDPropertiesButtonClick(bool popup = true);
  // 0 "Write key" (unlock), 1 the picture button (lock and clear).
  void edtWLAN_CFG_PWDPropertiesButtonClick(int button);
  bool KeyUnlocked() const { return !edtWLAN_CFG_PWD->isReadOnly(); }
  const TDeviceWizardModelZUV6x0WxD& Model() const { return FModel; }

  // The pages beyond the shared ones (TDeviceWizardPages).
  QWizardPage *wzpDisplaySettingsGeneral = nullptr, *wzpDisplaySettingsGeneralI = nullptr,
              *wzpDisplaySettingsGraphicI = nullptr, *wzpDisplaySettingsGraphicII = nullptr,
              *wzpWiFiSettings = nullptr;
  // Basic settings: the daylight-saving scheme under the name.
  QWidget* pnlRtcRule = nullptr;
  QLabel* lblRtcRule = nullptr;
  QComboBox* cbxRtcRule = nullptr;
  // Display basic settings.
  QGroupBox *cgbDisplayTimeout = nullptr, *cgbDisplayMisc = nullptr;
  QLabel *lblTimeOff = nullptr, *lblTimeLogo = nullptr;
  QLineEdit *medTimeOff = nullptr, *medTimeLogo = nullptr;
  QCheckBox* chkDisplayAltLogo = nullptr;
  // Start screen.
  QGroupBox* cgbList = nullptr;
  std::array<QLabel*, 8> lblLine{};
  std::array<QComboBox*, 8> cmbLine{};
  // The two graphs: what each graph page holds.
  struct TGraphWidgets {
    QGroupBox *cgbList = nullptr, *cgbYAxis = nullptr;
    QLabel *lblChannel = nullptr, *lblColor = nullptr, *lblPenSize = nullptr;
    std::array<QLabel*, 4> lblCurve{};
    std::array<QComboBox*, 4> cmbCh{}, cmbColor{};
    QComboBox *cmbPenSize = nullptr, *cbxYFmt = nullptr;
    QLabel *lblYFmt = nullptr, *lblYMin = nullptr, *lblYStep = nullptr, *lblYMax = nullptr;
    QLineEdit *vedYMin = nullptr, *vedYStep = nullptr, *vedYMax = nullptr;
  };
  std::array<TGraphWidgets, 2> graphs;
  // Wi-Fi.
  QGroupBox *chbSetupDestination = nullptr, *chbSetupNetwork = nullptr;
  QLabel *lblWLAN_CFG_HOST = nullptr, *lblHostHint = nullptr, *lblWLAN_CFG_SSID = nullptr, *lblSSIDHint = nullptr,
         *lblWLAN_CFG_PWD = nullptr, *lblPWDNotice = nullptr;
  QLineEdit *edtWLAN_CFG_HOST = nullptr, *edtWLAN_CFG_SSID = nullptr, *edtWLAN_CFG_PWD = nullptr;
  QPushButton *btnWLAN_URL = nullptr, *btnWLAN_IP = nullptr, *btnWLAN_CFG_SSID = nullptr, *btnWriteKey = nullptr,
              *btnLockKey = nullptr;
  QMenu *popWLAN_URL = nullptr, *popWLAN_IP = nullptr, *popWifiSetupSSID = nullptr;

 protected:
  void done(int r) override;

 private:
  void buildBasicPage();
  void buildDisplayGeneralPage();
  void buildStartScreenPage();
  QWizardPage* buildGraphPage(int n, const char* name);
  void buildWiFiPage();
  void showDisplay();
  void readWidgets();
  // The Y-axis fields' masks from the graph's number format.
  void yFmtChanged(int n);
  void updateYMax(int n);
  void setKeyUnlocked(bool unlocked);
  // Checks the fields of page `page` (null: all); false after the message,
  // on that page with the field focused.
  bool checkFields(QWizardPage* page);
  void showPageOf(QWidget* field);
  void rEdtParameterButtonClick(int row, int column);
  void relabelChannelCombos();
  TZUV6x0WxD* work() const { return WorkAs<TZUV6x0WxD>(); }

  TDeviceWizardModelZUV6x0WxD FModel;
};

}  // namespace zuv::gui
