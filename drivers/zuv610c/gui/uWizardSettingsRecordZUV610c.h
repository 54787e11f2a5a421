// The ZUV610C's record wizard: the shared record wizard with the family's
// page models and its recording-options page.
#pragma once
#include <QCheckBox>
#include <QGroupBox>

#include "drivers/zuv610c/setup/uRecordWizardZUV610c.h"
#include "shell/setup/gui/ubWizardSettingsRecord.h"

namespace zuv::gui {

class TWizardSettingsRecordZUV610c : public TWizardSettingsRecord {
 public:
  explicit TWizardSettingsRecordZUV610c(QWidget* parent = nullptr);
  void loadLanguageRes() override;

  QGroupBox* cgbRecOptions = nullptr;
  QCheckBox* chRecLED;
  QCheckBox* chMarker;
  QCheckBox* chRingMem;
  QCheckBox* chMarkerAlarm;

 protected:
  void fillModel(TDateTime now) override;
  void storeModel() override;
  void showFamilyPages() override;
  void readFamilyPages() override;
  QString recordInfoText() const override;

 private:
  TRecordWizardModelZUV610c FModel610;
};

}  // namespace zuv::gui
