/*
 * Translates between stored export settings, the positions and texts shown on a settings page, and
 * the options an export runs with. InitialExportChoices makes the page state from the stored
 * values, ExportWizardVisibility hides what the format or time column does not use, and
 * ApplyExportChoices writes the accepted choice to both the stored values and the options. The
 * positions are plain indexes, so the item lists, the limits in InitialExportChoices and the
 * switches in ApplyExportChoices must keep the same order and length.
 */
#include "datafiles/ubWizardExportConfig.h"

namespace zuv::datafiles {

namespace {

constexpr double kOneSecond = 1.0 / 86400.0;

std::string SystemItem(const std::string& value) { return "System setting (" + value + ")"; }

// With 4 items, 3 stays 3, while 4 and -1 become 0.
int Clamp(int position, std::size_t count) {
  return (position >= 0 && static_cast<std::size_t>(position) < count) ? position : 0;
}

}  // namespace

std::vector<std::string> ListSeparatorItems(const TZuvSystemFormats& sys) {
  return {SystemItem(std::string(1, sys.ListSeparator)), ";", "TAB", ","};
}
std::vector<std::string> DecimalSeparatorItems(const TZuvSystemFormats& sys) {
  return {SystemItem(std::string(1, sys.Format.DecimalSeparator)), ".", ","};
}
std::vector<std::string> NumberFormatItems() { return {"0.000", "0.000E+00", "Complete"}; }
std::vector<std::string> NanFormatItems() { return {"Empty", "0", "NaN"}; }
std::vector<std::string> TimeColumnItems() {
  return {"1 Spalte Sekunden", "1 Spalte Datum/Zeit mit ms", "1 Spalte Datum/Zeit ohne ms",
          "2 Spalten Datum/Zeit ohne ms", "3 Spalten Datum/Zeit/ms"};
}
std::vector<std::string> DateFormatItems(const TZuvSystemFormats& sys) { return {SystemItem(sys.Format.ShortDateFormat)}; }
std::vector<std::string> TimeFormatItems(const TZuvSystemFormats& sys) { return {SystemItem(sys.Format.LongTimeFormat)}; }
std::vector<std::string> FileExtItems() { return {"csv", "txt"}; }

TExportWizardChoices InitialExportChoices(const shell::TRegistryExportOptions& s, TDateTime start, TDateTime end) {
  TExportWizardChoices c;
  c.ListSeparator = Clamp(s.iListSeparator, 4);
  c.DecimalSeparator = Clamp(s.iDecimalSeparator, 3);
  c.NumberFormat = Clamp(s.iNumberFormat, 3);
  c.NanFormat = Clamp(s.iNanFormat, 3);
  c.TimeColumn = Clamp(s.iTimeColumn, 5);
  // The list has one item, the system setting at 0; a stored value other than 0 therefore means
  // typed text and comes back as position -1.
  c.DateFormat = s.iDateFormat != 0 ? TComboChoice{-1, s.sDateFormat} : TComboChoice{0, {}};
  c.TimeFormat = s.iTimeFormat != 0 ? TComboChoice{-1, s.sTimeFormat} : TComboChoice{0, {}};
  if (s.iFileExt == 0 || s.iFileExt == 1)
    c.FileExt = TComboChoice{s.iFileExt, FileExtItems()[static_cast<std::size_t>(s.iFileExt)]};
  else
    c.FileExt = TComboChoice{-1, s.sFileExt};
  c.StartTime = start;
  c.EndTime = end;
  return c;
}

TExportWizardVisibility ExportWizardVisibility(TZuvExportFormat format, bool showTimeRange, int timeColumn) {
  TExportWizardVisibility v;
  v.TimeRange = showTimeRange;
  v.ListSeparator = v.FileExt = format != TZuvExportFormat::mefXLSX;
  // Time column 0 is plain seconds, which needs no date or time pattern.
  v.DateTimeFormats = timeColumn != 0;
  return v;
}

std::string ExportEditPattern(const shell::TRegistryExportOptions& s, const TZuvSystemFormats& sys) {
  const std::string date = s.iDateFormat != 0 ? s.sDateFormat : sys.Format.ShortDateFormat;
  const std::string time = s.iTimeFormat != 0 ? s.sTimeFormat : sys.Format.LongTimeFormat;
  return date + " " + time;
}

TDateTime EndMinimumFor(TDateTime start, TDateTime endMinimum) {
  return start > 0 ? start + kOneSecond : endMinimum;
}

TDateTime StartMaximumFor(TDateTime end) { return end - kOneSecond; }

void ApplyExportChoices(const TExportWizardChoices& c, TZuvExportFormat format, const TZuvSystemFormats& sys,
                        shell::TRegistryExportOptions& s, TZuvExportOptions& o) {
  // JSON and XML count as CSV here, since the test is just for not being XLSX.
  const bool csv = format != TZuvExportFormat::mefXLSX;
  if (csv) {
    s.iListSeparator = c.ListSeparator;
    switch (c.ListSeparator) {
      case 1: o.CSV.ColumnSeparator = ';'; break;
      case 2: o.CSV.ColumnSeparator = '\t'; break;
      case 3: o.CSV.ColumnSeparator = ','; break;
      // Position 0 lands here, and so would -1 or a number past the list.
      default: o.CSV.ColumnSeparator = sys.ListSeparator; break;
    }
  }
  s.iDecimalSeparator = c.DecimalSeparator;
  switch (c.DecimalSeparator) {
    case 1: o.DecimalSeparator = '.'; break;
    case 2: o.DecimalSeparator = ','; break;
    default: o.DecimalSeparator = sys.Format.DecimalSeparator; break;  // "System setting (x)" means x
  }
  s.iNumberFormat = o.NumberFormatIndex = c.NumberFormat;
  s.iNanFormat = o.NaNFormatIndex = c.NanFormat;
  s.iTimeColumn = o.TimeColumnIndex = c.TimeColumn;

  s.iDateFormat = c.DateFormat.Position;
  // The system's pattern is stored as text too, but a stored position of 0 makes
  // InitialExportChoices ignore that text, so a later change of the system format takes effect.
  s.sDateFormat = c.DateFormat.Position != 0 ? c.DateFormat.Text : sys.Format.ShortDateFormat;
  o.DateFormat = s.sDateFormat;
  s.iTimeFormat = c.TimeFormat.Position;
  s.sTimeFormat = c.TimeFormat.Position != 0 ? c.TimeFormat.Text : sys.Format.LongTimeFormat;
  o.TimeFormat = s.sTimeFormat;
  if (csv) {
    s.iFileExt = c.FileExt.Position;
    // Positions 0 and 1 are looked up in the list and their Text is not used; another position
    // takes what was typed.
    s.sFileExt = (c.FileExt.Position == 0 || c.FileExt.Position == 1)
                     ? FileExtItems()[static_cast<std::size_t>(c.FileExt.Position)]
                     : c.FileExt.Text;
    o.CSV.FileExtension = s.sFileExt;
  }
}

}  // namespace zuv::datafiles
