#include "shell/setup/gui/uWizardSettingsCalibration.h"

#include <QApplication>
#include <QHeaderView>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/ucLanguage.h"
#include "core/ucZuvDlg.h"
#include "shell/gui/ubQtText.h"

namespace zuv::gui {
namespace {

QString Trimmed(TLangString r) { return Tr(r).trimmed(); }

QTableWidgetItem* ReadOnlyItem(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  return item;
}

}  // namespace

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
  btvChannels = new QTableWidget(0, colCount, wzpCalibration);
  btvChannels->setObjectName("btvChannels");
  btvChannels->setEditTriggers(QAbstractItemView::NoEditTriggers);
  btvChannels->setSelectionBehavior(QAbstractItemView::SelectRows);
  btvChannels->setSelectionMode(QAbstractItemView::SingleSelection);
  btvChannels->setSortingEnabled(false);
  btvChannels->verticalHeader()->hide();
  btvChannels->horizontalHeader()->setSectionsMovable(false);
  btvChannels->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  btvChannels->horizontalHeader()->setSectionResizeMode(colName, QHeaderView::Stretch);
  btvChannels->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
  connect(btvChannels, &QTableWidget::cellPressed, this, [this](int row, int column) {
    if (QApplication::mouseButtons() & Qt::LeftButton) cellActivated(row, column);
  });
  connect(btvChannels, &QTableWidget::cellActivated, this, [this](int row, int column) { cellActivated(row, column); });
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
  // Band captions over the column captions, two lines each.
  const QString target = Trimmed(rsTargetValue), actual = Trimmed(rsActualValue);
  btvChannels->setHorizontalHeaderLabels({"\n" + Trimmed(rsID), "\n" + Trimmed(rsName), "P1\n" + target,
                                          "P1\n" + actual, "P2\n" + target, "P2\n" + actual, "\n" + Trimmed(rsUnit),
                                          "\n" + Trimmed(rsCalibrated), QString()});
  btvChannels->setAccessibleName(Trimmed(rsTwoPointCalibration));
  wzpWizardFinish->setTitle(Trimmed(rsApplyConfigurationCaption));
  wzpWizardFinish->setSubTitle(Trimmed(rsChooseAnActionWriteTo));
  chkApplySettings->setText(Trimmed(rsApplyConfigurationToTheData));
  chkSaveSettings->setText(Trimmed(rsSaveConfigurationToAFile));
  lblFinishInfo->setText(Tr(rsIfYouDoNotSelect));
}

void TWizardSettingsCalibration::fillRow(int row, const TCalibrationRow& r) {
  const auto set = [&](int column, const std::string& text) { btvChannels->setItem(row, column, ReadOnlyItem(Q(text))); };
  set(colID, r.id);
  btvChannels->item(row, colID)->setData(Qt::UserRole, r.channel);
  set(colName, r.name);
  for (int i = 0; i < kCalFieldCount; ++i) {
    set(colP1S + i, r.values[static_cast<std::size_t>(i)]);
    btvChannels->item(row, colP1S + i)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }
  set(colUnit, r.unit);
  // The state as a picture: a tick for "Yes", nothing for "No"; its text
  // for screen readers.
  const TLangString stateText = r.state == TCalState::Yes ? rsYes : r.state == TCalState::No ? rsNo : rsNotEditable;
  auto* state = ReadOnlyItem(QString());
  if (r.state == TCalState::Yes) state->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
  state->setData(Qt::AccessibleTextRole, Tr(stateText));
  state->setData(Qt::UserRole, Tr(stateText));
  state->setToolTip(Tr(stateText));
  btvChannels->setItem(row, colCalibration, state);

  // A refresh keeps the row's button: it may be the one whose click is
  // still being handled.
  auto* edit = qobject_cast<QToolButton*>(btvChannels->cellWidget(row, colEdit));
  if (edit == nullptr) {
    edit = new QToolButton(btvChannels);
    edit->setText(QString::fromUtf8("\xE2\x80\xA6"));
    connect(edit, &QToolButton::clicked, this, [this, row] {
      btvChannels->setCurrentCell(row, colEdit);
      rEdtParameterEditPropertiesButtonClick(row);
    });
    btvChannels->setItem(row, colEdit, ReadOnlyItem(QString()));
    btvChannels->setCellWidget(row, colEdit, edit);
  }
  edit->setObjectName("btnEdit" + Q(r.id));
  edit->setAccessibleName(Q(FormatLangString(rsEditChannelCalibration, r.id + " " + r.name)));
  // A custom output quantity blocks the adjustment: the button shows
  // disabled, and a press on its cell warns (cellActivated).
  edit->setEnabled(!r.outputActive);
}

bool TWizardSettingsCalibration::setValues() {
  btvChannels->setRowCount(0);
  const TZUV* model = dynamic_cast<const TZUV*>(Work());
  if (model == nullptr) return true;
  const std::vector<TCalibrationRow> rows = CalibrationRows(*model, FFamily);
  btvChannels->setRowCount(static_cast<int>(rows.size()));
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) fillRow(i, rows[static_cast<std::size_t>(i)]);
  btvChannels->resizeRowsToContents();
  return true;
}

int TWizardSettingsCalibration::RowOfChannel(int channel) const {
  for (int row = 0; row < btvChannels->rowCount(); ++row)
    if (btvChannels->item(row, colID)->data(Qt::UserRole).toInt() == channel) return row;
  return -1;
}

void TWizardSettingsCalibration::refreshChannelRow(int channel) {
  const TZUV* model = dynamic_cast<const TZUV*>(Work());
  const int row = RowOfChannel(channel);
  if (model == nullptr || row < 0) return;
  if (const auto r = CalibrationRow(*model, channel)) fillRow(row, *r);
}

void TWizardSettingsCalibration::cellActivated(int row, int column) {
  if (column != colEdit || row < 0 || row >= btvChannels->rowCount()) return;
  const TZUV* model = dynamic_cast<const TZUV*>(Work());
  const int channel = btvChannels->item(row, colID)->text().toInt() - 1;
  // Enabled buttons act on their own click; this is for the disabled one.
  if (model && CalibrationEditAction(*model, channel) == TCalEditAction::Warn)
    ZuvDlg().ShowWrnMsg(std::string(LoadLangString(rsCalibrationIsNotAvailableWhile)));
}

void TWizardSettingsCalibration::rEdtParameterEditPropertiesButtonClick(int row) {
  TZUV* model = dynamic_cast<TZUV*>(Work());
  if (model == nullptr || row < 0 || row >= btvChannels->rowCount()) return;
  const int channel = btvChannels->item(row, colID)->text().toInt() - 1;
  switch (CalibrationEditAction(*model, channel)) {
    case TCalEditAction::None: return;
    case TCalEditAction::Warn:
      ZuvDlg().ShowWrnMsg(std::string(LoadLangString(rsCalibrationIsNotAvailableWhile)));
      return;
    case TCalEditAction::Open: break;
  }
  if (FDialog().Execute(channel, FController, *model)) {
    refreshChannelRow(channel);
    btvChannels->setFocus();
  }
}

int TWizardSettingsCalibration::ApplyWizzard() {
  CommitWork(&TCfgManager::Calibration);
  return CalibrationFinishResult(chkApplySettings->isChecked(), chkSaveSettings->isChecked());
}

}  // namespace zuv::gui
