// The calibration wizard of the serial families: a start page, the grid of
// adjustable channels whose edit buttons open the family's adjustment
// dialog on the wizard's own copy of the settings, and the finish page
// (write to the logger, save to a file, both or neither). A family gives
// which channels it lists and its dialog instance.
#pragma once
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QWizardPage>
#include <functional>
#include <vector>

#include "core/gui/ubWizard.h"
#include "shell/setup/gui/ufChannelCal.h"
#include "shell/setup/gui/ufChannelGrid.h"
#include "shell/setup/ubCalibration.h"

namespace zuv::gui {

class TWizardSettingsCalibration : public TBaseWizard {
 public:
  TWizardSettingsCalibration(TCalibrationFamily family, std::function<TfrmChannelCal&()> dialog);

  void loadLanguageRes() override;
  bool setValues() override;
  int ApplyWizzard() override;

  // The edit button of the grid's row `row`: the dialog for its channel, or
  // the warning while a custom output quantity is active.
  void rEdtParameterEditPropertiesButtonClick(int row);
  // The row of the channel from the wizard's copy again.
  void refreshChannelRow(int channel);
  // The row that shows `channel`; -1 when none does.
  int RowOfChannel(int channel) const;

  QWizardPage *wzpWizardStart, *wzpCalibration, *wzpWizardFinish;
  QPlainTextEdit* memWizardInfo;
  TChannelGrid* btvChannels;
  QCheckBox *chkApplySettings, *chkSaveSettings;
  QLabel* lblFinishInfo;

 private:
  int ChannelOfRow(int row) const;

  TCalibrationFamily FFamily;
  std::function<TfrmChannelCal&()> FDialog;
  std::vector<int> FChannels;  // the channel of each grid row
};

}  // namespace zuv::gui
