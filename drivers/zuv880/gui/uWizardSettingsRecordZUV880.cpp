/*
 * Builds and runs the recording wizard: sampling rates per port, memory behaviour, an optional
 * scheduled start and the finish options. setValues loads the pages from the controller's setup
 * copy, and the controls themselves then hold the choices until ApplyWizzard collects them for
 * FinishRecordWizardZUV880. Changes to the start time pass through startTimeChanged and
 * applyOptionsChanged, which keep the help text, the transfer caption and the start-now option in
 * step. A refused finish returns 0 and leads back to the page concerned.
 */
#include "drivers/zuv880/gui/uWizardSettingsRecordZUV880.h"

#include <QFormLayout>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include "core/ubConvert.h"
#include "core/ucLanguage.h"
#include "core/ucZuvDlg.h"
#include "drivers/zuv880/gui/uWizardsZUV880.h"
#include "drivers/zuv880/setup/uDeviceWizardZUV880.h"
#include "drivers/zuv880/uSettingsZUV880.h"
#include "shell/gui/ubQtText.h"
#include "shell/gui/ufLayoutControls.h"
#include "shell/gui/ufMain.h"
#include "shell/setup/gui/ubWizardPages.h"
#include "shell/setup/gui/ubWizardSettingsRecord.h"

namespace zuv::gui {

// Replaces the clock behind Now() when set; while empty, the current system time is used.
std::function<TDateTime()> RecordWizardClockZUV880;
// Replaces the saving of the configuration file when set; while empty, ApplyWizzard passes
// SaveRecordConfigurationZUV880.
std::function<bool(const std::string& file, const TZUV880& copy)> RecordWizardSaveProcZUV880;

namespace {

// The edit's lowest value stands for "no time": it shows the empty text.
QDateTime NoStart() { return WizardDateTimeToQt(36526.0); }  // 2000-01-01 00:00

}  // namespace

// The start page already exists from the base. The other pages are added in the order in which
// they are shown, and the signals are connected last, because their handlers touch controls on
// several pages.
TWizardSettingsRecordZUV880::TWizardSettingsRecordZUV880() {
  setObjectName("WizardSettingsRecordZUV880");
  setMinimumSize(760, 520);

  imgIntroInfo = new QLabel(wzpWizardStart);
  imgIntroInfo->setObjectName("imgIntroInfo");
  imgIntroInfo->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
  // The cast is unchecked: it relies on the start page having a vertical box layout.
  static_cast<QVBoxLayout*>(wzpWizardStart->layout())->insertWidget(0, imgIntroInfo);

  wzpSamplePeriods = AddNamedWizardPage(this, "wzpSamplePeriods");
  auto* sv = new QVBoxLayout(wzpSamplePeriods);
  locSamplePeriods = new QWidget(wzpSamplePeriods);
  locSamplePeriods->setObjectName("locSamplePeriods");
  auto* lv = new QVBoxLayout(locSamplePeriods);
  lv->setContentsMargins(0, 0, 0, 0);
  locSamplePeriodsGroup_Root = new QGroupBox(locSamplePeriods);
  locSamplePeriodsGroup_Root->setObjectName("locSamplePeriodsGroup_Root");
  locSamplePeriodsGroup_Root->setFlat(true);
  lv->addWidget(locSamplePeriodsGroup_Root);
  lv->addStretch(1);
  sv->addWidget(locSamplePeriods);

  wzpMemoryBehavior = AddNamedWizardPage(this, "wzpMemoryBehavior");
  sbxMemoryBehavior = scrollPage(wzpMemoryBehavior, "sbxMemoryBehavior");
  QWidget* mem = sbxMemoryBehavior->widget();
  auto* mv = new QVBoxLayout(mem);
  rbContinueRecording = new QRadioButton(mem);
  rbContinueRecording->setObjectName("rbContinueRecording");
  lblContinueRecordingHint = addWrappedLabel(mem, "lblContinueRecordingHint");
  lblContinueRecordingHint->setIndent(24);
  rbStopRecording = new QRadioButton(mem);
  rbStopRecording->setObjectName("rbStopRecording");
  pnlMemoryNotice = new QWidget(mem);
  pnlMemoryNotice->setObjectName("pnlMemoryNotice");
  auto* nh = new QHBoxLayout(pnlMemoryNotice);
  imgMemoryInfo = new QLabel(pnlMemoryNotice);
  imgMemoryInfo->setObjectName("imgMemoryInfo");
  lblMemoryNotice = addWrappedLabel(pnlMemoryNotice, "lblMemoryNotice");
  nh->addWidget(imgMemoryInfo, 0, Qt::AlignTop);
  nh->addWidget(lblMemoryNotice, 1);
  for (QWidget* w : std::initializer_list<QWidget*>{rbContinueRecording, lblContinueRecordingHint, rbStopRecording,
                                                    pnlMemoryNotice})
    mv->addWidget(w);
  mv->addStretch(1);

  wzpStartTime = AddNamedWizardPage(this, "wzpStartTime");
  sbxStartTime = scrollPage(wzpStartTime, "sbxStartTime");
  QWidget* st = sbxStartTime->widget();
  auto* tv = new QVBoxLayout(st);
  pnlStart = new QWidget(st);
  pnlStart->setObjectName("pnlStart");
  chkSetStartTime = NamedCheckBox(pnlStart, "chkSetStartTime");
  dtEdtStartAt = new QDateTimeEdit(pnlStart);
  dtEdtStartAt->setObjectName("dtEdtStartAt");
  dtEdtStartAt->setTimeSpec(Qt::UTC);  // the wall-clock time as it stands
  dtEdtStartAt->setMinimumDateTime(NoStart());
  dtEdtStartAt->setCalendarPopup(true);
  // The panel has no layout of its own. Its resize events are caught in eventFilter, and
  // pnlStartResize places the two controls.
  pnlStart->installEventFilter(this);
  lblStartTimeHelp = addWrappedLabel(st, "lblStartTimeHelp");
  tv->addWidget(pnlStart);
  tv->addWidget(lblStartTimeHelp);
  tv->addStretch(1);

  wzpApplyConfiguration = AddNamedWizardPage(this, "wzpApplyConfiguration");
  sbxApplyConfiguration = scrollPage(wzpApplyConfiguration, "sbxApplyConfiguration");
  QWidget* ap = sbxApplyConfiguration->widget();
  auto* av = new QVBoxLayout(ap);
  lblFinishInfo = addWrappedLabel(ap, "lblFinishInfo");
  chkApplySettings = NamedCheckBox(ap, "chkApplySettings");
  chkStartRecordingNow = NamedCheckBox(ap, "chkStartRecordingNow");
  chkStartRecordingNow->setStyleSheet("margin-left: 20px");
  chkSaveSettings = NamedCheckBox(ap, "chkSaveSettings");
  for (QWidget* w : std::initializer_list<QWidget*>{lblFinishInfo, chkApplySettings, chkStartRecordingNow, chkSaveSettings})
    av->addWidget(w);
  av->addStretch(1);

  // Only the check box leads to startTimeChanged. The date edit goes straight to
  // applyOptionsChanged, so a date set inside startTimeChanged cannot call it again.
  connect(chkSetStartTime, &QCheckBox::toggled, this, [this] { startTimeChanged(); });
  connect(dtEdtStartAt, &QDateTimeEdit::dateTimeChanged, this, [this] { applyOptionsChanged(); });
  for (QCheckBox* b : {chkApplySettings, chkStartRecordingNow, chkSaveSettings})
    connect(b, &QCheckBox::toggled, this, [this] { applyOptionsChanged(); });

  // Needed here because calls made while the bases were being constructed could not reach this
  // class's override.
  loadLanguageRes();
  resize(820, 560);
}

// Gives the page a frameless scroll area with an empty content widget. The caller puts its layout
// on widget(); because the content is resizable, it follows the width of the area and the wrapped
// labels reflow.
QScrollArea* TWizardSettingsRecordZUV880::scrollPage(QWizardPage* page, const char* name) {
  auto* v = new QVBoxLayout(page);
  v->setContentsMargins(0, 0, 0, 0);
  auto* s = new QScrollArea(page);
  s->setObjectName(name);
  s->setFrameShape(QFrame::NoFrame);
  s->setWidgetResizable(true);
  s->setWidget(new QWidget(s));
  v->addWidget(s);
  return s;
}

shell::TApplicationSetting* TWizardSettingsRecordZUV880::SkipSetting() const {
  shell::TApplicationSettings* s = AppSettings();
  return s ? s->FRecordSettingsSkipFirstPage : nullptr;
}

TDateTime TWizardSettingsRecordZUV880::Now() const {
  return RecordWizardClockZUV880 ? RecordWizardClockZUV880() : CurrentDateTime();
}

// May run again after a language change; the choices made so far are kept, as only texts and
// formats are set.
void TWizardSettingsRecordZUV880::loadLanguageRes() {
  TWizardZUV880::loadLanguageRes();
  if (wzpApplyConfiguration == nullptr) return;  // called by the bases' construction
  const auto text = [](TLangString r) { return Tr(r).trimmed(); };
  setWindowTitle(text(rsRecordingWizard));
  wzpSamplePeriods->setTitle(text(rsSamplingRates));
  wzpSamplePeriods->setSubTitle(text(rsChooseVamoPortRatesRemoveRules));
  wzpMemoryBehavior->setTitle(text(rsMemoryBehavior));
  wzpMemoryBehavior->setSubTitle(text(rsChooseWhatHappensWhenThe));
  rbContinueRecording->setText(text(rsContinueRecordingCircularBuffer));
  lblContinueRecordingHint->setText(text(rsNewReadingsOverwriteTheOldest));
  rbStopRecording->setText(text(rsStopRecording));
  lblMemoryNotice->setText(text(rsWithEitherSettingAllMemory));
  wzpStartTime->setTitle(text(rsScheduledStartOptional));
  wzpStartTime->setSubTitle(text(rsIfNeededSetTheDate));
  chkSetStartTime->setText(text(rsScheduleAStart));
  // Qt shows this text instead of a date while the edit stands at its minimum, which is NoStart().
  dtEdtStartAt->setSpecialValueText(text(rsDDMMYYYYHHMm));
  wzpApplyConfiguration->setTitle(text(rsApplyConfiguration));
  wzpApplyConfiguration->setSubTitle(text(rsChooseWhatToDoWith));
  lblFinishInfo->setText(text(rsIfYouLeaveAllOptions));
  chkStartRecordingNow->setText(text(rsStartRecordingNow));
  chkSaveSettings->setText(text(rsSaveConfigurationToAFile2));
  // The edit's format: the date of the UI language, two blanks, 24-hour
  // hour and minute.
  const bool german = GetCurrentLanguage() == LANG_GERMAN;
  FStartDateFormat = StartDateFormatZUV880(GetCurrentLanguage());
  dtEdtStartAt->setDisplayFormat(german ? "dd.MM.yyyy  HH:mm" : "dd/MM/yyyy  HH:mm");
  for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{rbContinueRecording, rbStopRecording, chkSetStartTime,
                                                                   chkStartRecordingNow, chkSaveSettings})
    b->setAccessibleName(b->text());
  dtEdtStartAt->setAccessibleName(chkSetStartTime->text());
  // The help text and the transfer caption depend on the chosen start as well as on the language,
  // so they are renewed here instead of being set above.
  startTimeChanged();
}

// Adds one labelled combo box for a port. Its items are added in the order of row.periods, so the
// combo's current index is also the index into the stored periods.
void TWizardSettingsRecordZUV880::CreateSamplePeriodRow(const TSamplePeriodRowZUV880& row) {
  QGroupBox* group = FindOrAddLayoutGroup(locSamplePeriods, Tr(rsVamoPorts).trimmed(), locSamplePeriodsGroup_Root, true);
  auto* combo = AddLayoutControl<QComboBox>(group, Q(row.caption));
  combo->setFixedWidth(420);
  // The caption carries the sensor's name as the logger reports it: plain text.
  if (auto* form = qobject_cast<QFormLayout*>(group->layout()))
    if (auto* label = qobject_cast<QLabel*>(form->labelForField(combo))) {
      label->setTextFormat(Qt::PlainText);
      label->setMinimumWidth(220);
    }
  // chosenRows reads the caption back from the accessible name, so a different text here would
  // also change what the finish rules receive.
  combo->setAccessibleName(Q(row.caption));
  for (const std::string& p : row.periods) combo->addItem(Q(SamplePeriodToText(p)));
  combo->setMaxVisibleItems(static_cast<int>(row.periods.size()));
  // An index of -1 leaves the combo without a selection, and the page check can then ask for a
  // rate.
  combo->setCurrentIndex(row.selected);
  FRows.push_back({combo, row.periods});
}

// Rebuilds the rows for each showing. The combos go first and FRows is emptied before the groups
// are deleted; the other way round, the groups would take their combos with them and FRows would
// hold dangling pointers.
void TWizardSettingsRecordZUV880::BuildPortRows(const TZUV880& setup) {
  for (TSamplePeriodRowWidgets& r : FRows) delete r.ComboBox;
  FRows.clear();
  // The rows of an earlier showing go with their group.
  for (QGroupBox* g : locSamplePeriods->findChildren<QGroupBox*>())
    if (g != locSamplePeriodsGroup_Root) delete g;
  for (const TSamplePeriodRowZUV880& row : PortRowsZUV880(setup)) CreateSamplePeriodRow(row);
}

// Returns the rows in the order of FRows, so a row number reported by the rules can be used
// directly as an index into FRows.
std::vector<TSamplePeriodRowZUV880> TWizardSettingsRecordZUV880::chosenRows() const {
  std::vector<TSamplePeriodRowZUV880> rows;
  for (const TSamplePeriodRowWidgets& r : FRows) rows.push_back({S(r.ComboBox->accessibleName()), r.Periods, r.ComboBox->currentIndex()});
  return rows;
}

// False means the wizard has nothing it may edit: no controller, a logger that takes no orders,
// another logger type, a refused settings version or a recording that is running.
bool TWizardSettingsRecordZUV880::setValues() {
  if (FController == nullptr || !FController->AcceptsLoggerOrders()) return false;
  const auto* setup = dynamic_cast<const TZUV880*>(FController->ZUVSetup());
  if (setup == nullptr || SettingsVersionErrorZUV880(setup->FSettingsVersion) || FController->isRecordRunning(*setup))
    return false;
  BuildPortRows(*setup);
  imgMemoryInfo->setPixmap(imgIntroInfo->pixmap());
  lblContinueRecordingHint->setForegroundRole(QPalette::WindowText);
  const TMemoryChoiceZUV880 m = MemoryChoiceZUV880(setup->FRecordStoreMode);
  // Qt does not let the checked button of an exclusive group be unchecked by itself. Exclusivity
  // is lifted so that both can end up unchecked when neither flag is set, and is restored
  // afterwards.
  for (QRadioButton* b : {rbContinueRecording, rbStopRecording}) b->setAutoExclusive(false);
  rbContinueRecording->setChecked(m.continueChecked);
  rbStopRecording->setChecked(m.stopChecked);
  for (QRadioButton* b : {rbContinueRecording, rbStopRecording}) {
    b->setAutoExclusive(true);
    b->setEnabled(m.enabled);
  }
  // Drops the result of an earlier run, so that only a successful finish of this one can provide a
  // configuration.
  FTransferConfiguration.reset();
  loadSkipSetting();
  for (QCheckBox* b : {chkApplySettings, chkStartRecordingNow, chkSaveSettings}) b->setChecked(false);
  // The date has to be set before the box is checked: checking it calls startTimeChanged, which
  // would put the default start into an edit that is still empty.
  if (setup->FStartAt != 0) dtEdtStartAt->setDateTime(WizardDateTimeToQt(setup->FStartAt));
  chkSetStartTime->setChecked(setup->FStartAt != 0);
  // setChecked sends no signal when the state stays the same, for instance unchecked before and
  // after, so the dependent controls are updated explicitly.
  startTimeChanged();
  return true;
}

bool TWizardSettingsRecordZUV880::startEditEmpty() const { return dtEdtStartAt->dateTime() <= NoStart(); }

// Returns 0 for no scheduled start, the same value that FStartAt uses in the setup copy.
TDateTime TWizardSettingsRecordZUV880::GetStartTime() const {
  if (!chkSetStartTime->isChecked() || startEditEmpty()) return 0;
  return WholeMinuteZUV880(WizardDateTimeFromQt(dtEdtStartAt->dateTime()));
}

// Scheduling fills an empty edit with a default start but keeps a date that is already there.
// Switching it off puts the edit back to its minimum, so a date entered before is lost and the
// next switch on starts from the default.
void TWizardSettingsRecordZUV880::startTimeChanged() {
  const bool scheduled = chkSetStartTime->isChecked();
  dtEdtStartAt->setEnabled(scheduled);
  if (scheduled) {
    if (startEditEmpty()) dtEdtStartAt->setDateTime(WizardDateTimeToQt(DefaultStartZUV880(Now())));
    lblStartTimeHelp->setText(Tr(rsYouCanSaveTheScheduled).trimmed());
  } else {
    dtEdtStartAt->setDateTime(NoStart());
    lblStartTimeHelp->setText(Tr(rsToStartImmediatelyLeaveThe).trimmed());
  }
  // Called directly, since setDateTime reports nothing when the date was already the same.
  applyOptionsChanged();
}

void TWizardSettingsRecordZUV880::applyOptionsChanged() {
  const bool startNow = StartNowEnabledZUV880(chkApplySettings->isChecked(), chkSetStartTime->isChecked());
  chkStartRecordingNow->setEnabled(startNow);
  // A disabled box must not stay checked, because ApplyWizzard reads its state without looking at
  // whether it is enabled. Unchecking calls this method once more through the signal; that second
  // pass finds the box unchecked and ends.
  if (!startNow) chkStartRecordingNow->setChecked(false);
  // The caption contains the chosen start, so it has to be renewed with each change of the date,
  // the schedule box or the language.
  chkApplySettings->setText(Q(TransferCaptionZUV880(GetStartTime(), GetCurrentLanguage())));
  chkApplySettings->setAccessibleName(chkApplySettings->text());
}

// Checks only the page being left. A refusal shows the message, puts the focus on the control to
// correct and keeps the page open.
bool TWizardSettingsRecordZUV880::validateCurrentPage() {
  if (currentPage() == wzpSamplePeriods) {
    if (const int row = FirstRowWithoutPeriodZUV880(chosenRows()); row >= 0) {
      ZuvDlg().ShowErrMsg(std::string(LoadLangString(rsChooseVamoPortRates)));
      FRows[static_cast<std::size_t>(row)].ComboBox->setFocus();
      return false;
    }
  } else if (currentPage() == wzpStartTime) {
    // Only an empty time is refused here; the two minutes count at Finish.
    const TStartCheckZUV880 check = CheckStartTimeZUV880(chkSetStartTime->isChecked(), GetStartTime(), false, Now());
    if (check != scStartOk) {
      ZuvDlg().ShowErrMsg(StartCheckMessageZUV880(check));
      dtEdtStartAt->setFocus();
      return false;
    }
    applyOptionsChanged();
  }
  return TWizardZUV880::validateCurrentPage();
}

// Hands a snapshot of the controls to the finish rules and returns their result. With 0 the base's
// accept leaves the wizard open; other values close it with that result.
int TWizardSettingsRecordZUV880::ApplyWizzard() {
  if (FController == nullptr) return 0;
  TRecordFinishZUV880 in;
  in.rows = chosenRows();
  in.continueChecked = rbContinueRecording->isChecked();
  in.stopChecked = rbStopRecording->isChecked();
  in.scheduled = chkSetStartTime->isChecked();
  in.start = GetStartTime();
  in.transfer = chkApplySettings->isChecked();
  in.startNow = chkStartRecordingNow->isChecked();
  in.save = chkSaveSettings->isChecked();
  // Passed as a function rather than a value, so the rules can read the time at the moment they
  // need it.
  in.now = [this] { return Now(); };
  in.selectFile = [this](std::string& file) { return FController->SelectConfigurationFileToSave(file); };
  in.saveFile = RecordWizardSaveProcZUV880 ? RecordWizardSaveProcZUV880 : SaveRecordConfigurationZUV880;
  const TRecordFinishResultZUV880 r = FinishRecordWizardZUV880(*FController, in);
  if (r.result == 0) {
    if (r.page == rfpSamplePeriods) {
      showPage(wzpSamplePeriods);
      // The row is checked against both ends, because a refusal need not name one; the page is
      // then shown without moving the focus to a combo.
      if (r.row >= 0 && r.row < static_cast<int>(FRows.size())) FRows[static_cast<std::size_t>(r.row)].ComboBox->setFocus();
    } else if (r.page == rfpStartTime) {
      showPage(wzpStartTime);
      dtEdtStartAt->setFocus();
    }
    return 0;
  }
  // Reached only after a successful finish, so a refused attempt stores neither the configuration
  // nor the skip setting.
  FTransferConfiguration = r.configuration;
  storeSkipSetting();
  return r.result;
}

// Puts the date edit beside the check box, or below it when the panel is too narrow. With a box
// 120 wide and 20 high the edit would start at 124 and end at 308: a panel of 400 keeps it there,
// while one of 300 moves it to x 0, y 24.
void TWizardSettingsRecordZUV880::pnlStartResize() {
  const int gap = 4, width = 184;
  const QSize box = chkSetStartTime->sizeHint();
  chkSetStartTime->setGeometry(0, 0, box.width(), box.height());
  const int client = pnlStart->width();
  const int editHeight = dtEdtStartAt->sizeHint().height();
  int x = box.width() + gap, y = 0;
  if (x + width > client) {
    x = 0;
    y = box.height() + gap;
  }
  // In a panel narrower than 184 the edit shrinks to the panel's width.
  dtEdtStartAt->setGeometry(x, y, std::min(width, std::max(0, client - x)), editHeight);
  // QRect::bottom() is the last row inside the rectangle, so with y 24 and height 26 it is 49 and
  // the minimum height becomes 51, one pixel more than the edit needs.
  pnlStart->setMinimumHeight(dtEdtStartAt->geometry().bottom() + 2);
}

// The event is only observed: the base still decides whether it goes on to the panel.
bool TWizardSettingsRecordZUV880::eventFilter(QObject* watched, QEvent* event) {
  if (watched == pnlStart && event->type() == QEvent::Resize) pnlStartResize();
  return TWizardZUV880::eventFilter(watched, event);
}

void TWizardSettingsRecordZUV880::keyPressEvent(QKeyEvent* event) {
  // Page Up and Page Down scroll the long pages by what they show (with
  // Shift sideways); the date edit keeps the keys for itself.
  const bool page = event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown;
  // Other pages give null, as does the start page while the date edit has the focus, and the key
  // then goes to the base.
  QScrollArea* box = currentPage() == wzpMemoryBehavior       ? sbxMemoryBehavior
                     : currentPage() == wzpApplyConfiguration ? sbxApplyConfiguration
                     : currentPage() == wzpStartTime && !dtEdtStartAt->hasFocus() ? sbxStartTime
                                                                                   : nullptr;
  if (page && box) {
    QScrollBar* bar = event->modifiers() & Qt::ShiftModifier ? box->horizontalScrollBar() : box->verticalScrollBar();
    // A maximum of 0 means that the whole page is visible, so the key is left to the base as well.
    if (bar->maximum() > 0) {
      // The scroll bar limits the value to its range: Page Up from 100 with a page step of 300
      // ends at 0.
      bar->setValue(bar->value() + (event->key() == Qt::Key_PageUp ? -bar->pageStep() : bar->pageStep()));
      event->accept();
      return;
    }
  }
  TWizardZUV880::keyPressEvent(event);
}

TWizardRef WizardSettingsRecordZUV880() { return TWizardRef::of<TWizardSettingsRecordZUV880>(); }

}  // namespace zuv::gui
