/*
 * Builds a three-page calibration wizard: an introduction, a grid of channels and a finish page
 * with two check boxes. setValues fills the grid from the working model and notes the channel of
 * each row in FChannels, which later translates between rows and channels. A click on an edit
 * button does nothing, warns or opens the dialog on that model, and a dialog that returns true has
 * its row redrawn. ApplyWizzard commits the work and turns the check boxes into the result.
 */
#include "shell/setup/gui/uWizardSettingsCalibration.h"

#include <QVBoxLayout>
#include <algorithm>

#include "core/ucLanguage.h"
#include "core/ucZuvDlg.h"
#include "shell/gui/ubQtText.h"
#include "shell/setup/ubDeviceChannels.h"

namespace zuv::gui {
namespace {

// Used for titles and captions; the introduction and the finish note go through Tr directly and
// keep their outer white space.
QString Trimmed(TLangString r) { return Tr(r).trimmed(); }

}  // namespace

// The dialog comes as a function, so it is asked for only when a channel is really opened.
TWizardSettingsCalibration::TWizardSettingsCalibration(TCalibrationFamily family,
                                                       std::function<TfrmChannelCal&()> dialog)
    : FFamily(std::move(family)), FDialog(std::move(dialog)) {
  setObjectName("WizardSettingsCalibration");

  wzpWizardStart = new QWizardPage(this);
  wzpWizardStart->setObjectName("wzpWizardStart");
  memWizardInfo = new QPlainTextEdit(wzpWizardStart);
  memWizardInfo->setObjectName("memWizardInfo");
  memWizardInfo->setReadOnly(true);
  (new QVBoxLayout(wzpWizardStart))->addWidget(memWizardInfo);
  addPage(wzpWizardStart);

  wzpCalibration = new QWizardPage(this);
  wzpCalibration->setObjectName("wzpCalibration");
  btvChannels = new TChannelGrid(wzpCalibration);
  // Has to be set before it is copied to OnDisabledButtonClick below, because the copy does not
  // follow a later change. Clicks in columns other than ccEdit are ignored.
  btvChannels->OnButtonClick = [this](int row, int column) {
    if (column == ccEdit) rEdtParameterEditPropertiesButtonClick(row);
  };
  // The locked edit button of a channel whose output quantity is active
  // goes the same way: the button's action warns.
  btvChannels->OnDisabledButtonClick = btvChannels->OnButtonClick;
  (new QVBoxLayout(wzpCalibration))->addWidget(btvChannels);
  addPage(wzpCalibration);

  wzpWizardFinish = new QWizardPage(this);
  wzpWizardFinish->setObjectName("wzpWizardFinish");
  auto* finish = new QVBoxLayout(wzpWizardFinish);
  chkApplySettings = new QCheckBox(wzpWizardFinish);
  chkApplySettings->setObjectName("chkApplySettings");
  chkSaveSettings = new QCheckBox(wzpWizardFinish);
  chkSaveSettings->setObjectName("chkSaveSettings");
  lblFinishInfo = new QLabel(wzpWizardFinish);
  lblFinishInfo->setObjectName("lblFinishInfo");
  lblFinishInfo->setWordWrap(true);
  finish->addWidget(chkApplySettings);
  finish->addWidget(chkSaveSettings);
  finish->addSpacing(12);
  finish->addWidget(lblFinishInfo);
  finish->addStretch(1);
  addPage(wzpWizardFinish);

  resize(820, 520);
  // Comes last because it writes to the pages and widgets made above, which have to exist by then.
  loadLanguageRes();
}

void TWizardSettingsCalibration::loadLanguageRes() {
  TBaseWizard::loadLanguageRes();
  setWindowTitle(Trimmed(rsCalibrationWizard));
  wzpWizardStart->setTitle(Trimmed(rsBeforeYouBegin));
  wzpWizardStart->setSubTitle(Trimmed(rsInformationAboutThisConfigurationWizard));
  memWizardInfo->setPlainText(Tr(rsTheSettingsYouDefineIn));
  memWizardInfo->setAccessibleName(Trimmed(rsBeforeYouBegin));
  wzpCalibration->setTitle(Trimmed(rsTwoPointCalibration));
  wzpCalibration->setSubTitle(Trimmed(rsCaptureTwoReferencePointsP1));
  btvChannels->setBands(CalibrationBands());
  btvChannels->setAccessibleName(Trimmed(rsTwoPointCalibration));
  wzpWizardFinish->setTitle(Trimmed(rsApplyConfigurationCaption));
  wzpWizardFinish->setSubTitle(Trimmed(rsChooseAnActionWriteTo));
  chkApplySettings->setText(Trimmed(rsApplyConfigurationToTheData));
  chkSaveSettings->setText(Trimmed(rsSaveConfigurationToAFile));
  lblFinishInfo->setText(Tr(rsIfYouDoNotSelectShort));
}

bool TWizardSettingsCalibration::setValues() {
  std::vector<shell::TGridRow> cells;
  FChannels.clear();
  // Without a TZUV model the cast gives null, and the grid and FChannels both end up empty. Cells
  // and channels are added in pairs, so row i shows FChannels[i]: with channels 2 and 5 listed,
  // row 1 is channel 5.
  if (const TZUV* model = dynamic_cast<const TZUV*>(Work()))
    for (const TCalibrationRow& r : CalibrationRows(*model, FFamily)) {
      cells.push_back(CalibrationGridRow(r));
      FChannels.push_back(r.channel);
    }
  btvChannels->setRows(cells);
  return true;
}

// A row outside the list gives -1, which callers pass on or test as "no channel".
int TWizardSettingsCalibration::ChannelOfRow(int row) const {
  return row >= 0 && row < static_cast<int>(FChannels.size()) ? FChannels[static_cast<std::size_t>(row)] : -1;
}

int TWizardSettingsCalibration::RowOfChannel(int channel) const {
  const auto at = std::find(FChannels.begin(), FChannels.end(), channel);
  return at == FChannels.end() ? -1 : static_cast<int>(at - FChannels.begin());
}

void TWizardSettingsCalibration::refreshChannelRow(int channel) {
  const TZUV* model = dynamic_cast<const TZUV*>(Work());
  const int row = RowOfChannel(channel);
  if (model == nullptr || row < 0) return;
  // Only this row is rebuilt, from the model's present state. When CalibrationRow yields nothing,
  // the row keeps its old cells.
  if (const auto r = CalibrationRow(*model, channel)) btvChannels->setRow(row, CalibrationGridRow(*r));
}

void TWizardSettingsCalibration::rEdtParameterEditPropertiesButtonClick(int row) {
  TZUV* model = dynamic_cast<TZUV*>(Work());
  if (model == nullptr) return;
  // A row that shows no channel does nothing.
  const int channel = ChannelOfRow(row);
  // The model is asked at the click, not when the grid was filled, so the answer fits its current
  // state. Only Open leaves the switch and reaches the dialog.
  switch (CalibrationEditAction(*model, channel)) {
    case TCalEditAction::None: return;
    case TCalEditAction::Warn:
      ZuvDlg().ShowWrnMsg(std::string(LoadLangString(rsCalibrationIsNotAvailableWhile)));
      return;
    case TCalEditAction::Open: break;
  }
  // The dialog gets the working model itself, not a copy, so the row can be redrawn from it
  // afterwards. On false, row and focus stay as they are.
  if (FDialog().Execute(channel, FController, *model)) {
    refreshChannelRow(channel);
    btvChannels->setFocus();
  }
}

int TWizardSettingsCalibration::ApplyWizzard() {
  // The work is committed before the check boxes are read and whatever they say; they only shape
  // the returned code.
  CommitWork(&TCfgManager::Calibration);
  return shell::SetupWizardFinishCode(chkApplySettings->isChecked(), chkSaveSettings->isChecked());
}

}  // namespace zuv::gui
