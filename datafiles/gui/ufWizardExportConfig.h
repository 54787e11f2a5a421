// The export settings page: the time span and the CSV/XLSX settings of the
// next export, over the rules of datafiles/ubWizardExportConfig. It starts
// from the stored converter values and writes the choice back to them.
#pragma once
#include <QBoxLayout>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>

#include "datafiles/ubWizardExportConfig.h"
#include "datafiles/ubZuvExportTypes.h"

namespace zuv::datafiles {

// A local date-time of the program as a wall-clock QDateTime, and back.
QDateTime DateTimeToQt(TDateTime value);
TDateTime DateTimeFromQt(const QDateTime& value);

// A date-and-time edit in the program's short date and long time pattern,
// with a calendar, holding wall-clock times.
QDateTimeEdit* NewDateTimeEdit(QWidget* parent, const QString& name, const QString& accessibleName);
// A labelled date-and-time edit in the program's short date and long time
// pattern (the label is its buddy); both are added to the layout.
QDateTimeEdit* AddDateTimeEdit(QWidget* parent, QBoxLayout* layout, const QString& caption, const char* name);
// The row of the two closing buttons at the end of a dialog's layout.
void AddCloseButtons(QDialog* dialog, QBoxLayout* layout, const QString& finish, QPushButton*& btnFinish,
                     QPushButton*& btnCancel);

class TWizardExportConfig : public QDialog {
 public:
  explicit TWizardExportConfig(QWidget* parent = nullptr, TZuvSystemFormats system = TZuvSystemFormats::FromProgram());
  // Shows the page modally; on OK writes the options and the stored values
  // and returns the chosen span (local times) in start and end. 1 for OK.
  int Execute(TZuvExportOptions& options, TDateTime& start, TDateTime& end, TZuvExportFormat format,
              bool showTimeRange);

  // The page's state before it is shown (Execute runs it first).
  void Prepare(TDateTime start, TDateTime end, TZuvExportFormat format, bool showTimeRange);

  QGroupBox* grpTimeRange;
  QGroupBox* grpSettings;
  QDateTimeEdit* edtStart;
  QDateTimeEdit* edtEnd;
  QComboBox* cbListSeparator;
  QComboBox* cbDecimalSeparator;
  QComboBox* cbNumberFormat;
  QComboBox* cbNanFormat;
  QComboBox* cbTimeColumn;
  QComboBox* cbDateFormat;
  QComboBox* cbTimeFormat;
  QComboBox* cbFileExt;
  QPushButton* btnFinish;
  QPushButton* btnCancel;

 private:
  void showRows();
  TExportWizardChoices choices() const;
  TZuvSystemFormats FSystem;
  QFormLayout* FSettingsForm;
  TZuvExportFormat FFormat = TZuvExportFormat::mefCSV;
};

}  // namespace zuv::datafiles
