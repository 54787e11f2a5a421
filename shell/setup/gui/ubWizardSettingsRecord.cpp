/*
 * Runs the recording wizard on a model: the constructor builds the pages, setValues fills the
 * model and shows it, and readWidgets takes the entries back. Rates, the start choice and the
 * stop-time box are also written to the model as they change, the last two because other controls
 * are enabled from it. nextId walks the page ids in order and passes over pages that do not apply.
 * Thresholds and times are checked on leaving their pages and again in accept; ApplyWizzard stores
 * and commits the result.
 */
#include "shell/setup/gui/ubWizardSettingsRecord.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "core/ubConvert.h"
#include "core/ucLanguage.h"
#include "core/ucZuvDlg.h"
#include "shell/gui/ubQtText.h"
#include "shell/gui/ufMain.h"
#include "shell/settings/ubApplicationSettings.h"
#include "shell/setup/gui/ubWizardPages.h"

namespace zuv::gui {
namespace {

// Captions without the blanks some table texts end in.
QString Text(TLangString r) { return Tr(r).trimmed(); }

// Grid columns; the BLE column only where the family's logger has one.
enum TLimitColumn : int {
  // The header labels in loadLanguageRes follow this order, so a new column needs its label at the
  // same place. colCount sizes the table and has to stay last.
  colID, colName, colT1, colT2, colUnit, colCross, colRec, colAlarm, colBle, colCount
};
// These counts bound both the drop-down lists and the positions that show a text. Positions from 0
// to count - 1 are passed to the TZUV text functions, so a count may not exceed what those can
// answer.
constexpr int kRecConditions = 8, kAlarmConditions = 6, kBleConditions = 4;

QString ConditionText(int column, int i) {
  switch (column) {
    case colRec: return Q(TZUV::getLimitRecConditionText(i));
    case colAlarm: return Q(TZUV::getLimitAlarmConditionText(i));
    default: return Q(TZUV::getLimitBleConditionText(i));
  }
}
// As in ConditionText, a column that is neither recording nor alarm counts as the BLE column.
int ConditionCount(int column) {
  return column == colRec ? kRecConditions : column == colAlarm ? kAlarmConditions : kBleConditions;
}

// A condition cell keeps its list position under Qt::UserRole and shows
// the list's text; an unknown position shows empty and stays as it is
// until another is picked.
void SetCondition(QTableWidgetItem* item, int column, int value) {
  item->setData(Qt::UserRole, value);
  // With 8 recording conditions, position 7 is the last one with a text; an 8 shows an empty cell
  // but is still stored under Qt::UserRole as 8.
  item->setText(value >= 0 && value < ConditionCount(column) ? ConditionText(column, value) : QString());
}

// The condition cells are edited in a fixed list (F2, a key or a double
// click opens it).
class TConditionDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // One delegate class serves the three condition columns; the column of the index picks the list
  // and the object name.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
    auto* c = new QComboBox(parent);
    c->setObjectName(index.column() == colRec ? "edrCmbBoxLimitConditionRecord"
                     : index.column() == colAlarm ? "edrCmbBoxLimitConditionAlarm"
                                                  : "edrCmbBoxLimitBLE");
    for (int i = 0; i < ConditionCount(index.column()); ++i) c->addItem(ConditionText(index.column(), i));
    return c;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    // A position beyond the list gives the combo box the index -1, which setModelData then
    // ignores, so opening and closing the editor does not replace an unknown value.
    static_cast<QComboBox*>(editor)->setCurrentIndex(index.data(Qt::UserRole).toInt());
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    const int i = static_cast<QComboBox*>(editor)->currentIndex();
    if (i < 0) return;
    // Both roles are written together: readLimits reads only the position, while the grid draws
    // only the text.
    model->setData(index, i, Qt::UserRole);
    model->setData(index, ConditionText(index.column(), i), Qt::DisplayRole);
  }
};

// Day zero of TDateTime, which counts days with the time as fraction. It is held in UTC so that no
// daylight saving shift enters the arithmetic.
const QDateTime kDayZero(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);

}  // namespace

QDateTime WizardDateTimeToQt(TDateTime t) {
  // The cast cuts toward zero, so half a millisecond is added, or subtracted for negative values,
  // to round to the nearest one. For example 1.25 becomes 108000000 ms, which is 31 December 1899,
  // 06:00.
  return kDayZero.addMSecs(static_cast<qint64>(t * 86400000.0 + (t < 0 ? -0.5 : 0.5)));
}

TDateTime WizardDateTimeFromQt(const QDateTime& d) {
  // Takes the date and time as displayed and labels them UTC without converting, so the clock
  // reading survives whatever time spec `d` carries. 31 December 1899, 06:00 gives 1.25 again.
  return static_cast<double>(kDayZero.msecsTo(QDateTime(d.date(), d.time(), Qt::UTC))) / 86400000.0;
}

// Only the widgets and their connections are made here; texts and model values follow in
// setValues.
TWizardSettingsRecord::TWizardSettingsRecord(TRecordWizardModel& model, QWidget* parent)
    : TBaseWizard(nullptr, parent), FModel(model) {
  setObjectName("WizardSettingsRecord");
  // Room for the threshold grid and the record page's long captions.
  setMinimumSize(760, 560);
  buildStartPage();
  buildChannelsPage();
  buildLimitsPages();
  buildRecordPage();
  buildFinishPage();
}

// Uses setPage with a fixed id instead of addPage, because nextId and the checks refer to pages by
// id. QWizard ignores a page whose id is already taken, so an id may be used once only.
QWizardPage* TWizardSettingsRecord::addWizardPage(int id, const QString& name) {
  auto* p = new QWizardPage(this);
  p->setObjectName(name);
  setPage(id, p);
  return p;
}

void TWizardSettingsRecord::setPageTexts(int id, TLangString title, TLangString subTitle) {
  // An id without a page is passed over, so texts can be set for a page the wizard does not have.
  if (QWizardPage* p = page(id)) {
    p->setTitle(Text(title));
    p->setSubTitle(Text(subTitle));
  }
}

void TWizardSettingsRecord::buildStartPage() {
  QWizardPage* p = addWizardPage(pgWizardStart, "wzpWizardStart");
  auto* l = new QVBoxLayout(p);
  l->addWidget(memWizardInfo = NoticeMemo(p, "memWizardInfo"));
  l->addWidget(chkSkipFirstPage = Named(new QCheckBox(p), "chkSkipFirstPage"));
}

void TWizardSettingsRecord::buildChannelsPage() {
  QWizardPage* p = addWizardPage(pgChannels, "wzpChannels");
  auto* l = new QVBoxLayout(p);
  locSensorList = Named(new QGroupBox(p), "locSensorList");
  // Installs itself as the layout of the group box; showRates fetches it from there and casts it
  // to QFormLayout unchecked, so the type has to stay the same.
  new QFormLayout(locSensorList);
  l->addWidget(locSensorList);
  l->addStretch();
}

void TWizardSettingsRecord::buildLimitsPages() {
  QWizardPage* use = addWizardPage(pgLimitsUse, "wzpLimitsUse");
  auto* ul = new QVBoxLayout(use);
  ul->addWidget(lblUseLimits = Named(new QLabel(use), "lblUseLimits"));
  ul->addWidget(rbtnUseLimitsNoAll = Named(new QRadioButton(use), "rbtnUseLimitsNoAll"));
  ul->addWidget(rbtnUseLimitsEdit = Named(new QRadioButton(use), "rbtnUseLimitsEdit"));
  ul->addStretch();
  // Radio buttons with the same parent exclude each other, so these two need no button group. One
  // is checked from the start, so there is a definite choice even before the model is shown.
  rbtnUseLimitsNoAll->setChecked(true);

  QWizardPage* edit = addWizardPage(pgLimitsEdit, "wzpLimitsEdit");
  auto* el = new QVBoxLayout(edit);
  qgTableLimits = Named(new QTableWidget(0, colCount, edit), "qgTableLimits");
  qgTableLimits->verticalHeader()->hide();
  // The table does not take ownership of a column delegate; giving it as parent is what deletes
  // the delegates with it.
  qgTableLimits->setItemDelegateForColumn(colRec, new TConditionDelegate(qgTableLimits));
  qgTableLimits->setItemDelegateForColumn(colAlarm, new TConditionDelegate(qgTableLimits));
  qgTableLimits->setItemDelegateForColumn(colBle, new TConditionDelegate(qgTableLimits));
  qgTableLimits->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                 QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
  el->addWidget(qgTableLimits, 1);
  auto* extra = Named(new QWidget(edit), "pnlLimitsExtraOptions");
  auto* xl = new QHBoxLayout(extra);
  xl->setContentsMargins(0, 0, 0, 0);
  cbgLimitAlarmOutput = Named(new QGroupBox(extra), "cbgLimitAlarmOutput");
  auto* al = new QHBoxLayout(cbgLimitAlarmOutput);
  al->addWidget(lblLimitAlarmOutput = Named(new QLabel(cbgLimitAlarmOutput), "lblLimitAlarmOutput"));
  al->addWidget(cbxLimitAlarmOutput = Named(new QComboBox(cbgLimitAlarmOutput), "cbxLimitAlarmOutput"));
  lblLimitAlarmOutput->setBuddy(cbxLimitAlarmOutput);
  xl->addWidget(cbgLimitAlarmOutput);
  xl->addStretch();
  xl->addWidget(btnResetLimitsToDefault = Named(new QPushButton(extra), "btnResetLimitsToDefault"));
  el->addWidget(extra);
  el->addWidget(memLimitsInfo = NoticeMemo(edit, "memLimitsInfo"));
  memLimitsInfo->setMaximumHeight(80);
  connect(btnResetLimitsToDefault, &QPushButton::clicked, this, [this] {
    // showLimits redraws the page from the model, so the entries are read first; otherwise
    // whatever the reset leaves alone would fall back to older values.
    readLimits();
    FModel.limits.ResetToDefault();
    showLimits();
  });
}

void TWizardSettingsRecord::buildRecordPage() {
  QWizardPage* p = addWizardPage(pgRecord, "wzpRecord");
  auto* l = new QVBoxLayout(p);
  l->addWidget(lblRecordOptionsHeading = Named(new QLabel(p), "lblRecordOptionsHeading"));
  logStartOptions = Named(new QGroupBox(p), "logStartOptions");
  auto* g = new QVBoxLayout(logStartOptions);
  // The automatic exclusion of radio buttons works only among those with the same parent, and
  // rbnRecStart3 sits in a panel of its own. The group is what makes all four exclude each other.
  FStartGroup = new QButtonGroup(this);
  g->addWidget(rbnRecStart0 = Named(new QRadioButton(logStartOptions), "rbnRecStart0"));
  auto* at = new QHBoxLayout;
  at->addWidget(rbnRecStart1 = Named(new QRadioButton(logStartOptions), "rbnRecStart1"));
  at->addWidget(dtEdtStartAt = Named(new QDateTimeEdit(logStartOptions), "dtEdtStartAt"));
  at->addStretch();
  g->addLayout(at);
  auto* stop = Named(new QWidget(logStartOptions), "logRecStart");
  auto* sl = new QHBoxLayout(stop);
  sl->setContentsMargins(24, 0, 0, 0);
  sl->addWidget(chkStopTime = Named(new QCheckBox(stop), "chkStopTime"));
  sl->addWidget(dtEdtStopAt = Named(new QDateTimeEdit(stop), "dtEdtStopAt"));
  sl->addStretch();
  g->addWidget(stop);
  g->addWidget(rbnRecStart2 = Named(new QRadioButton(logStartOptions), "rbnRecStart2"));
  auto* only = new QHBoxLayout;
  only->setContentsMargins(24, 0, 0, 0);
  only->addWidget(chkOnlyStart = Named(new QCheckBox(logStartOptions), "chkOnlyStart"));
  g->addLayout(only);
  // The control-input caption is long: its level list goes below it.
  auto* ctl = Named(new QWidget(logStartOptions), "lgRecStart3");
  auto* cl = new QVBoxLayout(ctl);
  cl->setContentsMargins(0, 0, 0, 0);
  cl->addWidget(rbnRecStart3 = Named(new QRadioButton(ctl), "rbnRecStart3"));
  auto* level = Named(new QWidget(ctl), "lgRecStart3Opt");
  auto* ll = new QHBoxLayout(level);
  ll->setContentsMargins(24, 0, 0, 0);
  ll->addWidget(cbxRecLevel = Named(new QComboBox(level), "cbxRecLevel"));
  ll->addStretch();
  cl->addWidget(level);
  g->addWidget(ctl);
  g->addWidget(chkRecLimits = Named(new QCheckBox(logStartOptions), "chkRecLimits"));
  chkRecLimits->hide();  // follows the limits choice
  l->addWidget(logStartOptions);
  l->addWidget(memRecordInfo = NoticeMemo(p, "memRecordInfo"));
  memRecordInfo->setMaximumHeight(110);
  l->addStretch();
  int k = 0;
  // The ids 0 to 3 given here are the values kept in FModel.record.start, so the order of this
  // list is part of the model's meaning and must not change on its own.
  for (QRadioButton* b : {rbnRecStart0, rbnRecStart1, rbnRecStart2, rbnRecStart3}) FStartGroup->addButton(b, k++);
  for (QDateTimeEdit* e : {dtEdtStartAt, dtEdtStopAt}) {
    // WizardDateTimeToQt delivers UTC values; with the same time spec the edits show them
    // unshifted, and no hour is missing on a day when the clocks change.
    e->setTimeSpec(Qt::UTC);
    e->setCalendarPopup(true);
  }
  // idClicked comes from user clicks only, not from setChecked, so showRecord has to update the
  // controls itself. The model is written first because updateRecordControls reads it.
  connect(FStartGroup, &QButtonGroup::idClicked, this, [this](int id) {
    FModel.record.start = id;
    updateRecordControls();
  });
  // Unlike idClicked, toggled also fires when showRecord sets the box; it then writes back the
  // value just taken from the model.
  connect(chkStopTime, &QCheckBox::toggled, this, [this](bool on) {
    FModel.record.stopAtTime = on;
    updateRecordControls();
  });
}

void TWizardSettingsRecord::buildFinishPage() {
  QWizardPage* p = addWizardPage(pgWizardFinish, "wzpWizardFinish");
  auto* l = new QVBoxLayout(p);
  l->addWidget(lblFinishInfo = Named(new QLabel(p), "lblFinishInfo"));
  lblFinishInfo->setWordWrap(true);
  l->addWidget(chkApplySettings = Named(new QCheckBox(p), "chkApplySettings"));
  auto* start = new QHBoxLayout;
  start->setContentsMargins(24, 0, 0, 0);
  start->addWidget(chkApplySettingsAndStart = Named(new QCheckBox(p), "chkApplySettingsAndStart"));
  l->addLayout(start);
  l->addWidget(chkSaveSettings = Named(new QCheckBox(p), "chkSaveSettings"));
  l->addStretch();
  chkApplySettingsAndStart->setEnabled(false);
  // Starting depends on applying: clearing the apply box also clears the start box, so a disabled
  // box cannot carry a leftover check into the finish choice.
  connect(chkApplySettings, &QCheckBox::toggled, this, [this](bool on) {
    chkApplySettingsAndStart->setEnabled(on);
    if (!on) chkApplySettingsAndStart->setChecked(false);
  });
}

QString TWizardSettingsRecord::recordInfoText() const { return Text(rsStandbyStartNoteDisplay); }

void TWizardSettingsRecord::loadLanguageRes() {
  TBaseWizard::loadLanguageRes();
  setWindowTitle(Text(rsRecordingWizard));
  setPageTexts(pgWizardStart, rsBeforeYouBegin, rsInformationAboutThisConfigurationWizard);
  setPageTexts(pgChannels, rsSensorSelection, rsForEachSensorOrChannel);
  setPageTexts(pgLimitsUse, rsUseThresholds, rsUsingThresholdsCanTriggerAlarms);
  setPageTexts(pgLimitsEdit, rsThresholds, rsDefineTheThresholdsS1And);
  setPageTexts(pgRecord, rsRecordingStartAndStop, rsSpecifyWhatTriggersTheRecording);
  setPageTexts(pgWizardFinish, rsApplyConfigurationCaption, rsChooseAnActionWriteTo);
  memWizardInfo->setPlainText(Text(rsTheSettingsYouDefineIn));
  chkSkipFirstPage->setText(Text(rsSkipThisPageNextTime));
  locSensorList->setTitle(Text(rsSensors));
  lblUseLimits->setText(Text(rsWouldYouLikeToDefine));
  rbtnUseLimitsNoAll->setText(Text(rsDoNotUseThresholds));
  rbtnUseLimitsEdit->setText(Text(rsSetThresholds));
  // In the order of TLimitColumn; the BLE label is set even while that column is hidden.
  qgTableLimits->setHorizontalHeaderLabels({Text(rsID), Text(rsName), Text(rsT1), Text(rsT2), Text(rsUnit),
                                            Text(rsCrossChannel), Text(rsRecordingCondition),
                                            Text(rsAlarmCondition), Text(rsBLECondition)});
  qgTableLimits->setAccessibleName(Text(rsThresholds));
  cbgLimitAlarmOutput->setTitle(Text(rsAlarmOutput));
  lblLimitAlarmOutput->setText(Text(rsOnAlarm));
  // Refilling loses the selection and leaves the first entry current, so a caller has to set it
  // again, as setValues does through showLimits. Entry 0 is closed and entry 1 open, which
  // showLimits and readLimits rely on.
  cbxLimitAlarmOutput->clear();
  cbxLimitAlarmOutput->addItems({Text(rsClosed0V), Text(rsOpen3V)});
  cbxLimitAlarmOutput->setAccessibleName(Text(rsAlarmOutput));
  btnResetLimitsToDefault->setText(Text(rsDisableAllThresholds));
  memLimitsInfo->setPlainText(Text(rsYouCanDefineAChannels));
  lblRecordOptionsHeading->setText(Text(rsAfterTheStartCommandThe));
  logStartOptions->setTitle(Text(rsRecordingControl));
  rbnRecStart0->setText(Text(rsImmediately));
  rbnRecStart1->setText(Text(rsAtTheFollowingDateAnd));
  chkStopTime->setText(Text(rsStopTheRecordingAtThe));
  rbnRecStart2->setText(Text(rsWhenTheBlueButtonOn));
  chkOnlyStart->setText(Text(rsAlsoStopTheRecordingWith));
  rbnRecStart3->setText(Text(rsWhenTheFollowingVoltageIs));
  // The same holds for the level list, whose selection showRecord sets again; here entry 0 stands
  // for levelClosed.
  cbxRecLevel->clear();
  cbxRecLevel->addItems({Text(rsClosed0V), Text(rsOpen3V)});
  cbxRecLevel->setAccessibleName(Text(rsWhenTheFollowingVoltageIs));
  chkRecLimits->setText(Text(rsConsiderThreshold));
  dtEdtStartAt->setAccessibleName(Text(rsAtTheFollowingDateAnd));
  dtEdtStopAt->setAccessibleName(Text(rsStopTheRecordingAtThe));
  memRecordInfo->setPlainText(recordInfoText());
  lblFinishInfo->setText(Text(rsIfYouDoNotSelect));
  chkApplySettings->setText(Text(rsApplyConfigurationToTheData));
  chkApplySettingsAndStart->setText(Text(rsSendStartCommandAndPlace));
  chkSaveSettings->setText(Text(rsSaveConfigurationToAFile));
  // Short date and short time, as the program shows dates.
  const QString pattern = QtDateTimePattern(FormatSettings.ShortDateFormat + " " + FormatSettings.ShortTimeFormat);
  dtEdtStartAt->setDisplayFormat(pattern);
  dtEdtStopAt->setDisplayFormat(pattern);
  // Buttons without a name of their own take their caption, less the & that marks the mnemonic.
  // The search covers nested widgets too, so it has to come after the captions are set. Fast peak
  // boxes are made later by showRates, which names them itself.
  for (QAbstractButton* b : findChildren<QAbstractButton*>())
    if (b->accessibleName().isEmpty()) b->setAccessibleName(b->text().remove('&'));
}

bool TWizardSettingsRecord::setValues() {
  const shell::TApplicationSettings* s = AppSettings();
  // Missing settings, or a missing entry in them, count as not skipping the page.
  FSkipFirstPage = s && s->FRecordSettingsSkipFirstPage && s->FRecordSettingsSkipFirstPage->AsBool();
  FModel.skipFirstPage = FSkipFirstPage;
  // The model is filled before anything is shown, and the texts are loaded before the show calls,
  // because loading them refills the combo boxes and drops their selection.
  fillModel(CurrentDateTime());
  loadLanguageRes();
  chkSkipFirstPage->setChecked(FSkipFirstPage);
  showRates();
  showLimits();
  showRecord();
  showFamilyPages();
  return true;
}

void TWizardSettingsRecord::showRates() {
  auto* form = static_cast<QFormLayout*>(locSensorList->layout());
  while (form->rowCount() > 0) form->removeRow(0);
  // removeRow deleted the widgets of an earlier call, so the old pointers are replaced by null
  // here. The tables are indexed by task, not by row, and a task without a row stays null.
  FMXTaskComboBoxes.assign(kRecordWizardTaskSlots, nullptr);
  FMXTaskCheckBoxes.assign(kRecordWizardTaskSlots, nullptr);
  std::vector<std::pair<QString, QHBoxLayout*>> groups;  // one row per task name
  for (std::size_t i = 0; i < FModel.rates.rows.size(); ++i) {
    const TRateRowModel& r = FModel.rates.rows[i];
    const QString name = Q(r.name);
    // Looks for a line already made for this name. Rows named A, B, A give two lines, the first
    // holding two combo boxes with their fast peak boxes.
    QHBoxLayout* row = nullptr;
    for (auto& [n, h] : groups)
      if (n == name) row = h;
    if (row == nullptr) {
      row = new QHBoxLayout;
      groups.emplace_back(name, row);
      form->addRow(name, row);
    }
    auto* combo = new QComboBox(locSensorList);
    combo->setObjectName(QString("cbxRate%1").arg(r.task));
    combo->setAccessibleName(name);
    combo->setMinimumWidth(200);
    // The code travels as item data, while the model's `selected` is the position in the list.
    for (const TRateChoice& c : r.choices) combo->addItem(Q(c.text), static_cast<qulonglong>(c.code));
    combo->setMaxVisibleItems(combo->count());
    combo->setCurrentIndex(r.selected);
    auto* peak = new QCheckBox(Text(rsFastPeak), locSensorList);
    peak->setObjectName(QString("chkFastPeak%1").arg(r.task));
    peak->setAccessibleName(name + " " + Text(rsFastPeak));
    peak->setChecked(r.fastPeak);
    // The box is made even where fast peak is not available, so the row's task has an entry in
    // both tables.
    peak->setVisible(r.fastPeakAvailable);
    row->addWidget(combo);
    row->addWidget(peak);
    row->addStretch();
    // The index is not checked: a row's task has to lie between 0 and kRecordWizardTaskSlots - 1.
    FMXTaskComboBoxes[static_cast<std::size_t>(r.task)] = combo;
    FMXTaskCheckBoxes[static_cast<std::size_t>(r.task)] = peak;
    // Connected after the values are set, so filling does not write back. These two handlers are
    // the way rates reach the model, as readWidgets does not read them. They keep the row's index,
    // so the model's rows must hold their places while the widgets exist.
    connect(combo, &QComboBox::currentIndexChanged, this, [this, i](int k) { FModel.rates.rows[i].selected = k; });
    connect(peak, &QCheckBox::toggled, this, [this, i](bool on) { FModel.rates.rows[i].fastPeak = on; });
  }
}

void TWizardSettingsRecord::showLimits() {
  const TLimitsPage& p = FModel.limits;
  (p.useLimits ? rbtnUseLimitsEdit : rbtnUseLimitsNoAll)->setChecked(true);
  cbgLimitAlarmOutput->setVisible(p.alarmOutputShown);
  // Entry 1 is open, entry 0 closed.
  cbxLimitAlarmOutput->setCurrentIndex(p.alarmOutputOpen ? 1 : 0);
  // A level the model does not keep is only shown.
  cbxLimitAlarmOutput->setEnabled(p.alarmOutputEditable);
  qgTableLimits->setColumnHidden(colBle, !p.bleColumn);
  qgTableLimits->setRowCount(static_cast<int>(p.rows.size()));
  for (int row = 0; row < static_cast<int>(p.rows.size()); ++row) {
    const TLimitRowModel& r = p.rows[static_cast<std::size_t>(row)];
    // Makes a cell that cannot be edited. The table owns the item and deletes the one it replaces,
    // so showing the limits again leaks nothing.
    auto fixed = [&](int col, const QString& text) {
      auto* it = new QTableWidgetItem(text);
      it->setFlags(it->flags() & ~Qt::ItemIsEditable);
      qgTableLimits->setItem(row, col, it);
    };
    // Channels count from 0 in the model and from 1 on screen: channel 0 shows as 1.
    fixed(colID, QString::number(r.channel + 1));
    fixed(colName, Q(r.name));
    fixed(colUnit, Q(r.unit));
    qgTableLimits->setItem(row, colT1, new QTableWidgetItem(Q(r.t1)));
    qgTableLimits->setItem(row, colT2, new QTableWidgetItem(Q(r.t2)));
    auto* cross = new QTableWidgetItem;
    // The cell can be ticked, but without the editable flag no text editor opens in it.
    cross->setFlags((cross->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
    cross->setCheckState(r.cross ? Qt::Checked : Qt::Unchecked);
    qgTableLimits->setItem(row, colCross, cross);
    // The BLE cells are filled even when their column is hidden, because readLimits fetches the
    // item of each of these columns without a null check.
    for (const auto& [col, value] : {std::pair{int(colRec), r.rec}, {int(colAlarm), r.alarm}, {int(colBle), r.ble}}) {
      auto* it = new QTableWidgetItem;
      SetCondition(it, col, value);
      qgTableLimits->setItem(row, col, it);
    }
  }
  qgTableLimits->resizeColumnsToContents();
}

void TWizardSettingsRecord::showRecord() {
  const TRecordPage& r = FModel.record;
  dtEdtStartAt->setDateTime(WizardDateTimeToQt(r.startAt));
  dtEdtStopAt->setDateTime(WizardDateTimeToQt(r.stopAt));
  chkStopTime->setChecked(r.stopAtTime);
  chkOnlyStart->setChecked(r.stopByButton);
  // The reverse of the alarm output's flag: here the model keeps closed, so true selects entry 0.
  cbxRecLevel->setCurrentIndex(r.levelClosed ? 0 : 1);
  rbnRecStart2->setVisible(r.buttonShown);
  chkOnlyStart->setVisible(r.buttonShown);
  // The panel has no member and is found by the name buildRecordPage gives it. The result is used
  // unchecked, so both names have to change together.
  findChild<QWidget*>("lgRecStart3")->setVisible(r.controlInputShown);
  // A start value without a button leaves the group as it was; if nothing is checked, readWidgets
  // takes rstImmediately.
  if (QAbstractButton* b = FStartGroup->button(r.start)) b->setChecked(true);
  updateRecordControls();
}

// Which control is usable is decided by the model's record page, not by the widgets, so a handler
// has to store its change before calling this.
void TWizardSettingsRecord::updateRecordControls() {
  const TRecordPage& r = FModel.record;
  dtEdtStartAt->setEnabled(r.StartAtEnabled());
  chkStopTime->setEnabled(r.StopTimeEnabled());
  dtEdtStopAt->setEnabled(r.StopAtEnabled());
  chkOnlyStart->setEnabled(r.StopByButtonEnabled());
  cbxRecLevel->setEnabled(r.LevelEnabled());
}

void TWizardSettingsRecord::readLimits() {
  TLimitsPage& p = FModel.limits;
  // A family without the limits page gets false here, whatever the hidden radio button says.
  p.useLimits = p.shown && rbtnUseLimitsEdit->isChecked();
  p.alarmOutputOpen = cbxLimitAlarmOutput->currentIndex() == 1;
  // Bounded by both the grid and the model, so a difference in length cannot index past either.
  for (int row = 0; row < qgTableLimits->rowCount() && row < static_cast<int>(p.rows.size()); ++row) {
    TLimitRowModel& r = p.rows[static_cast<std::size_t>(row)];
    // Kept as text, so an entry that is no number gets this far; checkLimitFields reports it.
    r.t1 = qgTableLimits->item(row, colT1)->text().trimmed().toStdString();
    r.t2 = qgTableLimits->item(row, colT2)->text().trimmed().toStdString();
    r.cross = qgTableLimits->item(row, colCross)->checkState() == Qt::Checked;
    // Read from the stored position rather than the text, so an unknown condition comes back
    // unchanged.
    r.rec = qgTableLimits->item(row, colRec)->data(Qt::UserRole).toInt();
    r.alarm = qgTableLimits->item(row, colAlarm)->data(Qt::UserRole).toInt();
    r.ble = qgTableLimits->item(row, colBle)->data(Qt::UserRole).toInt();
  }
}

void TWizardSettingsRecord::readWidgets() {
  FModel.skipFirstPage = chkSkipFirstPage->isChecked();
  readLimits();
  TRecordPage& r = FModel.record;
  // checkedId is -1 when no button is checked; the start then falls back to rstImmediately.
  r.start = FStartGroup->checkedId() < 0 ? rstImmediately : FStartGroup->checkedId();
  // Both times are read even while their edits are disabled; whether they count follows from start
  // and stopAtTime.
  r.startAt = WizardDateTimeFromQt(dtEdtStartAt->dateTime());
  r.stopAt = WizardDateTimeFromQt(dtEdtStopAt->dateTime());
  r.stopAtTime = chkStopTime->isChecked();
  r.stopByButton = chkOnlyStart->isChecked();
  r.levelClosed = cbxRecLevel->currentIndex() == 0;
  FModel.finish = {chkApplySettings->isChecked(), chkApplySettingsAndStart->isChecked(), chkSaveSettings->isChecked()};
  readFamilyPages();
}

bool TWizardSettingsRecord::pageShown(int id) const {
  // "Do not use thresholds" passes over the grid; Back follows the way taken.
  if (id == pgLimitsUse) return FModel.limits.shown;
  // Asks the radio button and not FModel.limits.useLimits, which is brought up to date only when
  // readLimits runs; the next page has to follow the current choice.
  if (id == pgLimitsEdit) return FModel.limits.shown && rbtnUseLimitsEdit->isChecked();
  return true;
}

// Takes the first later id whose page is shown. If ids 2, 3 and 5 exist and 3 is not shown, page 2
// leads to 5. The -1 at the end tells QWizard that the current page is the last.
int TWizardSettingsRecord::nextId() const {
  const QList<int> ids = pageIds();
  const int at = ids.indexOf(currentId());
  // Before the wizard starts there is no current page, so its id is not in the list.
  if (at < 0) return -1;
  for (int i = at + 1; i < ids.size(); ++i)
    if (pageShown(ids[i])) return ids[i];
  return -1;
}

bool TWizardSettingsRecord::checkTimes() {
  // The widgets are read first, so the check sees what is entered now; the time of the call is the
  // limit for the start.
  readWidgets();
  switch (FModel.record.Check(CurrentDateTime())) {
    case rchStartTooEarly: ZuvDlg().ShowErrMsg(std::string(LoadLangString(rsTheSelectedStartTimeIs))); return false;
    case rchStopNotAfterStart: ZuvDlg().ShowErrMsg(std::string(LoadLangString(rsTheSelectedStopTimeIs))); return false;
    default: return true;
  }
}

bool TWizardSettingsRecord::checkLimitFields() {
  readWidgets();
  // Thresholds not in use are not checked, so a bad entry left in the grid does not block the
  // wizard.
  if (!FModel.limits.shown || !FModel.limits.useLimits) return true;
  // BadField names the first thing to report, and that name goes into the message.
  if (const auto bad = FModel.limits.BadField()) {
    ZuvDlg().ShowErrMsg(FormatLangString(rsFieldHoldsNoNumber, *bad));
    return false;
  }
  return true;
}

bool TWizardSettingsRecord::validateCurrentPage() {
  // The base class is asked last, after this page's own check has passed and its message, if any,
  // has been shown.
  if (currentId() == pgLimitsEdit && !checkLimitFields()) return false;
  if (currentId() == pgRecord && !checkTimes()) return false;
  return QWizard::validateCurrentPage();
}

void TWizardSettingsRecord::accept() {
  // The time may have passed while the Finish page was open.
  if (!checkLimitFields()) return;
  // Times that fail lead back to the record page, where they can be corrected; a bad threshold
  // above only stops the finish. In both cases the base accept is not reached.
  if (!checkTimes()) {
    showPage(page(pgRecord));
    return;
  }
  TBaseWizard::accept();
}

int TWizardSettingsRecord::ApplyWizzard() {
  // Reads once more, so that the finish boxes and the last entries are in the model before it is
  // stored.
  readWidgets();
  if (shell::TApplicationSettings* s = AppSettings(); s && s->FRecordSettingsSkipFirstPage)
    s->FRecordSettingsSkipFirstPage->Value = FModel.skipFirstPage;
  // The model is stored before the record section is committed. The return value depends only on
  // the choices made on the finish page.
  storeModel();
  CommitWork(&TCfgManager::RecordSection);
  return FModel.finish.ResultCode();
}

}  // namespace zuv::gui
