/*
 * Runs a family's report build and supplies the table, cell and number formatting it draws on.
 * Build checks its pointers, lends the controller through FController and calls BuildSections,
 * which then uses the static helpers. Cell marking ends in SetCellKind, so a null row is ignored
 * there for all Mark helpers. Finite numbers are first written with a dot, then given the
 * program's decimal separator.
 */
#include "reports/ucSetupReportBuilderBase.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "core/ubConvert.h"
#include "core/ucLanguage.h"

namespace zuv {

void TSetupReportBuilderBase::Build(TController* AController, TBaseZUV* inZUV, TSetupReportDocument* ADocument) {
  if (AController == nullptr) throw std::runtime_error("Setup report export requires a controller.");
  if (inZUV == nullptr) throw std::runtime_error("Setup report export requires an ZUV snapshot.");
  if (ADocument == nullptr) throw std::runtime_error("Setup report export requires a report document.");
  // The destructor clears FController on a normal return and on an exception alike, so no pointer
  // to the caller's controller outlives the call.
  struct Reset {
    TController*& c;
    ~Reset() { c = nullptr; }
  } reset{FController};
  FController = AController;
  BuildSections(*inZUV, *ADocument);
}

std::string TSetupReportBuilderBase::CheckMarkText(bool checked) { return checked ? "\u2611" : "\u2610"; }

std::string TSetupReportBuilderBase::FormatDurationText(bool known, std::int32_t seconds) {
  if (!known) return "?";
  // Widening comes before the absolute value, because the smallest 32-bit integer has no positive
  // counterpart in 32 bits.
  const std::int64_t s = seconds;
  const std::int64_t m = std::llabs(s);
  // 99 gives "99s", while 100 already gives "00:01:40". The sign is written separately there
  // because m has lost it: -3750 gives "-01:02:30".
  if (m < 100) return fmt::format("{}s", s);
  // A fixed hh:mm:ss: the locale's long time would turn a difference into a
  // time of day ("12:02:30 AM").
  if (m < 86400) return fmt::format("{}{:02}:{:02}:{:02}", s < 0 ? "-" : "", m / 3600, m / 60 % 60, m % 60);
  // Hours are cut, not rounded: 100000 seconds are 27.8 hours and read ">27h"; exactly one day
  // reads ">24h".
  return s < 0 ? fmt::format("<-{}h", m / 3600) : fmt::format(">{}h", m / 3600);
}

std::string TSetupReportBuilderBase::RecordStateText(bool hasRecordInfo, std::uint16_t stateWord,
                                                     std::uint8_t recordControl) {
  // The state word counts only when there is no record info; its lowest bit then overrides
  // whatever recordControl says.
  if (!hasRecordInfo && (stateWord & 1u) != 0) return std::string(LoadLangString(rsInactive));
  // Bit 1 is tested before bit 0, so a value of 3 reads as recording and only 1 without 2 as
  // armed.
  if ((recordControl & 2u) != 0) return std::string(LoadLangString(rsRecording));
  if ((recordControl & 1u) != 0) return std::string(LoadLangString(rsArmed));
  return std::string(LoadLangString(rsInactive));
}

TSetupReportTableBlock& TSetupReportBuilderBase::AddKeyValueTable(TSetupReportSection& section,
                                                                  const std::string& title) {
  auto& t = section.AddTable(title, srtsKeyValue, {});
  // The columns are added by hand to give them their 36 to 64 split; the captions stay empty,
  // which is why the header is hidden.
  t.AddColumn("", 36, srtaLeft);
  t.AddColumn("", 64, srtaLeft);
  t.ShowHeader = false;
  return t;
}

TSetupReportTableBlock& TSetupReportBuilderBase::AddGridTable(TSetupReportSection& section, const std::string& title,
                                                              const std::vector<std::string>& captions) {
  return section.AddTable(title, srtsGrid, captions);
}

TSetupReportTableBlock& TSetupReportBuilderBase::AddCompactGridTable(TSetupReportSection& section,
                                                                     const std::string& title,
                                                                     const std::vector<std::string>& captions) {
  return section.AddTable(title, srtsCompactGrid, captions);
}

TSetupReportTableRow& TSetupReportBuilderBase::AddCheckboxRow(TSetupReportTableBlock& table, const std::string& label,
                                                              bool checked) {
  auto& r = table.AddRow({label, CheckMarkText(checked)});
  // The state is stored twice, as a character in the text and as the cell kind; both come from the
  // same flag.
  SetCheckboxCell(&r, 1, checked);
  return r;
}

void TSetupReportBuilderBase::SetCellKind(TSetupReportTableRow* row, int index, TSetupReportCellKind kind,
                                          TReportColor swatch) {
  if (row != nullptr) row->SetCellPresentation(index, kind, swatch);
}

void TSetupReportBuilderBase::MarkMetricCells(TSetupReportTableRow* row) {
  if (row == nullptr) return;
  for (int i = 0; i < row->ColumnCount(); ++i) {
    // A cell holding nothing but blanks or line breaks counts as empty and keeps its kind.
    if (row->ValueAt(i).find_first_not_of(" \t\r\n") != std::string::npos) MarkMetricCell(row, i);
  }
}

namespace {
std::string WithDecimalSeparator(std::string s) {
  // Replacing the first dot is enough, as these formats write no thousands separators. A text such
  // as "1e+20" has no dot and stays as it is.
  if (const auto dot = s.find('.'); dot != std::string::npos) s[dot] = FormatSettings.DecimalSeparator;
  return s;
}
}  // namespace

std::string ReportSingleText(float value) {
  if (!std::isfinite(value)) return fmt::format("{}", value);
  char buf[64];
  // 64 characters are ample for the shortest form of a single. to_chars writes no terminating
  // zero, so the string has to end at r.ptr.
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return WithDecimalSeparator(std::string(buf, r.ptr));
}

std::string ReportDoubleText(double value) {
  if (!std::isfinite(value)) return fmt::format("{}", value);
  // Fifteen digits hide binary rounding: 0.1 + 0.2 gives "0.3".
  return WithDecimalSeparator(fmt::format("{:.15g}", value));
}

std::string ReportReadingText(float value) {
  const double v = value;
  // 21.456 gives "21.46" and 1234567 gives "1.23457E+06". A NaN fails the comparison and takes the
  // fixed format.
  return WithDecimalSeparator(std::fabs(v) >= 1e6 ? fmt::format("{:.6G}", v) : fmt::format("{:.2f}", v));
}

}  // namespace zuv
