// The ZUV6x0WxD's record wizard: the shared record wizard with the
// family's page models, and the transfer pages of its communication
// module: Wi-Fi for a WLAN logger; notes, scheduled broadcasting, the base
// station and the password for a BLE logger. The widgets show the models
// of drivers/zuv6x0wxd/setup/ and hand every change back to them.
#pragma once
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <array>

#include "drivers/zuv6x0wxd/setup/uRecordWizardZUV6x0WxD.h"
#include "shell/setup/gui/ubWizardSettingsRecord.h"

namespace zuv::gui {

class TWizardSettingsRecordZUV6x0WxD : public TWizardSettingsRecord {
 public:
  // The transfer pages between the thresholds and the record page, in the
  // order they are walked: the base station before the password, which
  // it may disable.
  enum TNetPageId : int {
    pgWLAN = 50,
    pgBLEInfo = 52,
    pgBLESettings = 54,
    pgBLEBaseStation = 56,
    pgBLEPassword = 58,
  };
  explicit TWizardSettingsRecordZUV6x0WxD(QWidget* parent = nullptr);
  void loadLanguageRes() override;
  bool validateCurrentPage() override;
  void done(int result) override;

  // Wi-Fi page.
  QGroupBox* rgAutoConnect = nullptr;
  QButtonGroup* FAutoConnect = nullptr;  // items 0 to 3
  QGroupBox* cgbTimeFrame;
  std::array<QCheckBox*, 7> FWlanDays{};  // chkSunday .. chkSaturday, bit 0 to 6
  QGroupBox* chgInterval1;
  QLabel* lblInterval1From;
  QTimeEdit* teInterval1Start;
  QLabel* lblInterval1Till;
  QTimeEdit* teInterval1End;
  QGroupBox* chgInterval2;
  QLabel* lblInterval2From;
  QTimeEdit* teInterval2Start;
  QLabel* lblInterval2Till;
  QTimeEdit* teInterval2End;
  QGroupBox* chbOptions;
  QCheckBox* chkLowPowerMode;
  QCheckBox* chkAutoStart;
  QLabel* flblWLANRecordDurationInfo;
  // BLE notes.
  QPlainTextEdit* memBLEInfo;
  QCheckBox* chkSkipBLEInfoPage;
  // Scheduled broadcasting.
  QGroupBox* rgBLETime;
  QButtonGroup* FBleTime;  // items 0 to 2
  QGroupBox* dxCheckGroupBox2;
  std::array<QCheckBox*, 7> FBleDays{};  // cxCheckBox1 (Monday) .. cxCheckBox7 (Sunday)
  QLabel* lblBLEFrom;
  QTimeEdit* cxTimeEdit2;
  QLabel* lblBLETill;
  QTimeEdit* cxTimeEdit1;
  QPlainTextEdit* memBLERecordInfo;
  // Base station.
  QGroupBox* cbgBaseStation;
  QCheckBox* chkBLEBaseStationRecord;
  QCheckBox* chkBLEBaseStationRecordAdvertise;
  QCheckBox* chkBLEBaseStationFIFO;
  QCheckBox* chkBLEBaseStationFIFOAdvertise;
  QLabel* lblBLEFIFOInfo;
  QLabel* lblBLEBaseStationInfo;
  // Password.
  QGroupBox* cgbBLEPwd;
  QLineEdit* edtBLEPwd;
  QPushButton* btnSeePassword;
  QLabel* lblPwdHint;
  QLabel* lblBLEPwdInfo;

 protected:
  void fillModel(TDateTime now) override;
  void storeModel() override;
  void showFamilyPages() override;
  void readFamilyPages() override;
  bool pageShown(int id) const override;

 private:
  void buildWlanPage();
  void buildBleInfoPage();
  void buildBleSettingsPage();
  void buildBaseStationPage();
  void buildPasswordPage();
  void updateWlanControls();
  void updateBleControls();
  void showBaseStation();
  void showPassword();
  // The page-change rules of the transfer pages, once the wizard stands
  // on `id`.
  void pageEntered(int id);
  static TNetPage NetPage(int id);

  TRecordWizardModelZUV6x0WxD FModel6x0;
  int FLastId = -1;
};

}  // namespace zuv::gui
