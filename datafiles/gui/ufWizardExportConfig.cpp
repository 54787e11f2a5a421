/*
 * Runs the export settings dialog over rule functions that know nothing of the widgets. Prepare
 * loads the initial choices into the combos and the two time edits, exec() lets the user change
 * them, and choices() reads them back. Execute ties these steps together and applies the result
 * after OK. The plain combos exchange list positions with the rules, so the order of their items
 * matters, while the three editable ones may also carry typed text. Signal handlers keep the
 * visible rows and the limits of the two time edits in step, both while the page is filled and
 * while it is edited.
 */
#include "datafiles/gui/ufWizardExportConfig.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/ucLanguage.h"
#include "shell/gui/ubQtText.h"
#include "shell/settings/ubRegistry.h"

namespace zuv::datafiles {
using gui::Q;
using gui::QtDateTimePattern;
using gui::S;
using gui::Tr;

namespace {

// Day 0 of a TDateTime, which counts days and holds the time of day as a fraction: 1.5 is
// 1899-12-31 12:00. UTC has no daylight-saving jumps, so each day is 86400000 ms long.
const QDateTime kDayZero(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);

void Fill(QComboBox* box, const std::vector<std::string>& items) {
  box->clear();
  for (const std::string& i : items) box->addItem(Q(i));
}

// A list position, or the typed text.
void Select(QComboBox* box, const TComboChoice& c) {
  // Position -1 or one past the list falls back to the text, which takes effect only in an
  // editable combo.
  if (c.Position >= 0 && c.Position < box->count()) box->setCurrentIndex(c.Position);
  else box->setEditText(Q(c.Text));
}

TComboChoice ChoiceOf(const QComboBox* box) {
  // The index is looked up from the text because typing in an editable combo leaves currentIndex
  // at the last picked item. Typed text that equals an item, case included, counts as that item;
  // other text gives position -1.
  const int i = box->findText(box->currentText());
  if (i >= 0) return {i, S(box->itemText(i))};
  return {-1, S(box->currentText())};
}

}  // namespace

QDateTime DateTimeToQt(TDateTime t) {
  // The cast cuts toward zero, so half a millisecond is added away from zero first: a product of
  // 28799999.9999 becomes 28800000, which is 08:00:00.000 and not 07:59:59.999.
  return kDayZero.addMSecs(static_cast<qint64>(t * 86400000.0 + (t < 0 ? -0.5 : 0.5)));
}

TDateTime DateTimeFromQt(const QDateTime& d) {
  // The date and time fields are taken as displayed and labelled UTC, so a local QDateTime is not
  // shifted by its offset.
  return static_cast<double>(kDayZero.msecsTo(QDateTime(d.date(), d.time(), Qt::UTC))) / 86400000.0;
}

QDateTimeEdit* NewDateTimeEdit(QWidget* parent, const QString& name, const QString& accessibleName) {
  auto* e = new QDateTimeEdit(parent);
  e->setObjectName(name);
  e->setAccessibleName(accessibleName);
  e->setDisplayFormat(QtDateTimePattern(FormatSettings.ShortDateFormat) + " " +
                      QtDateTimePattern(FormatSettings.LongTimeFormat));
  e->setCalendarPopup(true);
  e->setTimeSpec(Qt::UTC);
  return e;
}

QDateTimeEdit* AddDateTimeEdit(QWidget* parent, QBoxLayout* layout, const QString& caption, const char* name) {
  auto* l = new QLabel(caption, parent);
  auto* e = NewDateTimeEdit(parent, name, caption);
  l->setBuddy(e);
  layout->addWidget(l);
  layout->addWidget(e, 1);
  return e;
}

void AddCloseButtons(QDialog* dialog, QBoxLayout* layout, const QString& finish, QPushButton*& btnFinish,
                     QPushButton*& btnCancel) {
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  btnFinish = new QPushButton(finish, dialog);
  btnFinish->setObjectName("btnFinish");
  // The accessible name leaves out the mnemonic mark; a copy is needed because remove() edits the
  // string in place.
  btnFinish->setAccessibleName(QString(finish).remove('&'));
  btnFinish->setDefault(true);
  btnCancel = new QPushButton(Tr(rsCancel), dialog);
  btnCancel->setObjectName("btnCancel");
  btnCancel->setAccessibleName(Tr(rsCancel));
  buttons->addWidget(btnFinish);
  buttons->addWidget(btnCancel);
  layout->addLayout(buttons);
  QObject::connect(btnFinish, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(btnCancel, &QPushButton::clicked, dialog, &QDialog::reject);
}

TWizardExportConfig::TWizardExportConfig(QWidget* parent, TZuvSystemFormats system)
    : QDialog(parent), FSystem(std::move(system)) {
  setObjectName("WizardExportConfig");
  setWindowTitle(Tr(rsConfigureExportOptions));
  setMinimumWidth(460);
  auto* v = new QVBoxLayout(this);
  grpTimeRange = new QGroupBox(Tr(rsTimeRangeSelection), this);
  grpTimeRange->setObjectName("grpTimeRange");
  auto* tf = new QFormLayout(grpTimeRange);
  auto edit = [this, tf](TLangString caption, const char* name) {
    auto* e = new QDateTimeEdit(this);
    e->setObjectName(name);
    e->setAccessibleName(Tr(caption).trimmed());
    e->setCalendarPopup(true);
    e->setTimeSpec(Qt::UTC);
    tf->addRow(Tr(caption).trimmed(), e);
    return e;
  };
  edtStart = edit(rsStartTimestamp, "edtStart");
  edtEnd = edit(rsEndTimestamp, "edtEnd");
  v->addWidget(grpTimeRange);
  grpSettings = new QGroupBox(Tr(rsSettings), this);
  grpSettings->setObjectName("grpSettings");
  FSettingsForm = new QFormLayout(grpSettings);
  auto combo = [this](TLangString caption, const char* name, bool editable) {
    auto* c = new QComboBox(this);
    c->setObjectName(name);
    c->setAccessibleName(Tr(caption));
    c->setEditable(editable);
    // Without NoInsert, Enter in an editable combo would add the typed text as a new item, and
    // ChoiceOf would then report a position the rules do not know.
    c->setInsertPolicy(QComboBox::NoInsert);
    FSettingsForm->addRow(Tr(caption), c);
    return c;
  };
  cbListSeparator = combo(rsFieldDelimiter, "cbListSeparator", false);
  cbDecimalSeparator = combo(rsDecimalSeparator, "cbDecimalSeparator", false);
  cbNumberFormat = combo(rsNumberFormat, "cbNumberFormat", false);
  cbNanFormat = combo(rsMissingNumber, "cbNanFormat", false);
  cbTimeColumn = combo(rsColumnForDateTime, "cbTimeColumn", false);
  cbDateFormat = combo(rsDateFormat, "cbDateFormat", true);
  cbTimeFormat = combo(rsTimeFormat, "cbTimeFormat", true);
  cbFileExt = combo(rsFileExtension, "cbFileExt", true);
  Fill(cbListSeparator, ListSeparatorItems(FSystem));
  Fill(cbDecimalSeparator, DecimalSeparatorItems(FSystem));
  Fill(cbNumberFormat, NumberFormatItems());
  Fill(cbNanFormat, NanFormatItems());
  Fill(cbTimeColumn, TimeColumnItems());
  Fill(cbDateFormat, DateFormatItems(FSystem));
  Fill(cbTimeFormat, TimeFormatItems(FSystem));
  Fill(cbFileExt, FileExtItems());
  // The items that are words, in the language of the program.
  const auto systemItem = [](const std::string& value) { return Tr(rsSystemSetting) + " (" + Q(value) + ")"; };
  // Only the text of item 0 changes, so position 0 keeps its meaning; with ';' as the separator
  // the label ends in "(;)".
  cbListSeparator->setItemText(0, systemItem(std::string(1, FSystem.ListSeparator)));
  cbDecimalSeparator->setItemText(0, systemItem(std::string(1, FSystem.Format.DecimalSeparator)));
  cbDateFormat->setItemText(0, systemItem(FSystem.Format.ShortDateFormat));
  cbTimeFormat->setItemText(0, systemItem(FSystem.Format.LongTimeFormat));
  cbNanFormat->setItemText(0, Tr(rsEmpty));
  v->addWidget(grpSettings);
  AddCloseButtons(this, v, Tr(rsOK), btnFinish, btnCancel);
  // Connected after the combos are filled, so filling them does not run showRows.
  connect(cbTimeColumn, &QComboBox::currentIndexChanged, this, [this] { showRows(); });
  // The end stays at least a second after the start, the start a second before the end.
  connect(edtStart, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& d) {
    // A higher minimum can push the end's value forward, which fires the handler below and moves
    // the start's maximum in turn.
    const TDateTime min = EndMinimumFor(DateTimeFromQt(d), DateTimeFromQt(edtEnd->minimumDateTime()));
    edtEnd->setMinimumDateTime(DateTimeToQt(min));
  });
  connect(edtEnd, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& d) {
    edtStart->setMaximumDateTime(DateTimeToQt(StartMaximumFor(DateTimeFromQt(d))));
  });
}

void TWizardExportConfig::showRows() {
  // isVisibleTo tells whether the group would show once the dialog does; isVisible would be false
  // while Prepare runs before exec(). Hidden rows keep their values, and choices() still reads
  // them.
  const TExportWizardVisibility vis =
      ExportWizardVisibility(FFormat, grpTimeRange->isVisibleTo(this), cbTimeColumn->currentIndex());
  FSettingsForm->setRowVisible(cbListSeparator, vis.ListSeparator);
  FSettingsForm->setRowVisible(cbFileExt, vis.FileExt);
  FSettingsForm->setRowVisible(cbDateFormat, vis.DateTimeFormats);
  FSettingsForm->setRowVisible(cbTimeFormat, vis.DateTimeFormats);
}

TExportWizardChoices TWizardExportConfig::choices() const {
  TExportWizardChoices c;
  c.ListSeparator = cbListSeparator->currentIndex();
  c.DecimalSeparator = cbDecimalSeparator->currentIndex();
  c.NumberFormat = cbNumberFormat->currentIndex();
  c.NanFormat = cbNanFormat->currentIndex();
  c.TimeColumn = cbTimeColumn->currentIndex();
  c.DateFormat = ChoiceOf(cbDateFormat);
  c.TimeFormat = ChoiceOf(cbTimeFormat);
  c.FileExt = ChoiceOf(cbFileExt);
  c.StartTime = DateTimeFromQt(edtStart->dateTime());
  c.EndTime = DateTimeFromQt(edtEnd->dateTime());
  return c;
}

int TWizardExportConfig::Execute(TZuvExportOptions& options, TDateTime& start, TDateTime& end, TZuvExportFormat format,
                                 bool showTimeRange) {
  Prepare(start, end, format, showTimeRange);
  // Closing the window counts as a reject, so each result but Accepted becomes 2 and the caller's
  // arguments stay as they were.
  const int result = exec() == QDialog::Accepted ? 1 : 2;
  if (result != 1) return result;
  const TExportWizardChoices chosen = choices();
  ApplyExportChoices(chosen, format, FSystem, shell::RegistryExportOptions, options);
  start = chosen.StartTime;
  end = chosen.EndTime;
  return result;
}

void TWizardExportConfig::Prepare(TDateTime start, TDateTime end, TZuvExportFormat format, bool showTimeRange) {
  // Set first, because changing cbTimeColumn below can fire showRows, which reads FFormat.
  FFormat = format;
  shell::TRegistryExportOptions& stored = shell::RegistryExportOptions;
  const TExportWizardChoices c = InitialExportChoices(stored, start, end);
  cbListSeparator->setCurrentIndex(c.ListSeparator);
  cbDecimalSeparator->setCurrentIndex(c.DecimalSeparator);
  cbNumberFormat->setCurrentIndex(c.NumberFormat);
  cbNanFormat->setCurrentIndex(c.NanFormat);
  cbTimeColumn->setCurrentIndex(c.TimeColumn);
  Select(cbDateFormat, c.DateFormat);
  Select(cbTimeFormat, c.TimeFormat);
  Select(cbFileExt, c.FileExt);
  const QString pattern = QtDateTimePattern(ExportEditPattern(stored, FSystem));
  for (QDateTimeEdit* e : {edtStart, edtEnd}) {
    e->setDisplayFormat(pattern);
    // Limits left from an earlier run would clamp the new span, so they go before the new values
    // are set.
    e->clearMinimumDateTime();
    e->clearMaximumDateTime();
  }
  // The span offered is the widest one: the start no earlier, the end no later.
  edtStart->setMinimumDateTime(DateTimeToQt(start));
  edtEnd->setMaximumDateTime(DateTimeToQt(end));
  // A changed start fires the handler that sets the end's minimum, and a changed end the one that
  // sets the start's maximum.
  edtStart->setDateTime(DateTimeToQt(start));
  edtEnd->setDateTime(DateTimeToQt(end));
  // Must come before showRows, which takes the group's visibility into account.
  grpTimeRange->setVisible(showTimeRange);
  showRows();
}

}  // namespace zuv::datafiles
