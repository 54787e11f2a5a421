// The rules of the export settings page: which list positions the stored
// converter values select, which items are shown, and how the user's
// choice becomes the export options and the stored values again. The page
// itself (a one-page wizard) only shows these and forwards the choice.
#pragma once

#include <string>
#include <vector>

#include "datafiles/ubZuvExportTypes.h"
#include "shell/settings/ubRegistry.h"

namespace zuv::datafiles {

// A combo box's state: a list position, or -1 with a typed text.
struct TComboChoice {
  int Position = 0;
  std::string Text;
};

struct TExportWizardChoices {
  int ListSeparator = 0;
  int DecimalSeparator = 0;
  int NumberFormat = 0;
  int NanFormat = 0;
  int TimeColumn = 0;
  TComboChoice DateFormat;
  TComboChoice TimeFormat;
  TComboChoice FileExt;
  TDateTime StartTime = 0;
  TDateTime EndTime = 0;
};

// The list items of the page, in order.
std::vector<std::string> ListSeparatorItems(const TZuvSystemFormats& sys);
std::vector<std::string> DecimalSeparatorItems(const TZuvSystemFormats& sys);
std::vector<std::string> NumberFormatItems();
std::vector<std::string> NanFormatItems();
std::vector<std::string> TimeColumnItems();
std::vector<std::string> DateFormatItems(const TZuvSystemFormats& sys);
std::vector<std::string> TimeFormatItems(const TZuvSystemFormats& sys);
std::vector<std::string> FileExtItems();

// The page's starting state from the stored values; a stored position
// beyond a list's end selects its first item.
TExportWizardChoices InitialExportChoices(const shell::TRegistryExportOptions& stored, TDateTime start,
                                          TDateTime end);

struct TExportWizardVisibility {
  bool TimeRange = true;
  bool ListSeparator = true;
  bool FileExt = true;
  bool DateTimeFormats = true;
};
TExportWizardVisibility ExportWizardVisibility(TZuvExportFormat format, bool showTimeRange, int timeColumn);

// The pattern of the two date-and-time edits.
std::string ExportEditPattern(const shell::TRegistryExportOptions& stored, const TZuvSystemFormats& sys);
// The end edit's earliest value after the start changed (one second later;
// only for a start after 0), and the start edit's latest value after the
// end changed (one second earlier).
TDateTime EndMinimumFor(TDateTime start, TDateTime endMinimum);
TDateTime StartMaximumFor(TDateTime end);

// OK: the choice into the stored values and the options. For XLSX the
// column separator and file extension are not on the page, so their stored
// values stay; decimal separator position 0 is the system's separator.
void ApplyExportChoices(const TExportWizardChoices& choice, TZuvExportFormat format, const TZuvSystemFormats& sys,
                        shell::TRegistryExportOptions& stored, TZuvExportOptions& options);

}  // namespace zuv::datafiles
