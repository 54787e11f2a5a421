// Base of the per-family report builders: the calling contract (Build checks
// its arguments and keeps the controller only while the family's
// BuildSections runs) and the small table helpers that make every family's
// tables look alike.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/ubClasses.h"
#include "reports/ucSetupReportModel.h"

namespace zuv {

class TController;

class TSetupReportBuilderBase : public TObject {
 public:
  // Raises std::runtime_error for a missing controller, model or document
  // (tested in that order); whatever BuildSections raises passes on.
  void Build(TController* AController, TBaseZUV* inZUV, TSetupReportDocument* ADocument);
  std::string GetTemplateName() const { return TemplateName(); }

  // "☑" or "☐".
  static std::string CheckMarkText(bool checked);
  // "?" when unknown; -5s; [-]hh:mm:ss below a day; "<-27h" / ">27h" beyond.
  static std::string FormatDurationText(bool known, std::int32_t seconds);
  static std::string RecordStateText(bool hasRecordInfo, std::uint16_t stateWord, std::uint8_t recordControl);

 protected:
  virtual void BuildSections(TBaseZUV& model, TSetupReportDocument& document) = 0;
  virtual std::string TemplateName() const = 0;

  static TSetupReportTableBlock& AddKeyValueTable(TSetupReportSection& section, const std::string& title);
  static TSetupReportTableBlock& AddGridTable(TSetupReportSection& section, const std::string& title,
                                              const std::vector<std::string>& captions);
  static TSetupReportTableBlock& AddCompactGridTable(TSetupReportSection& section, const std::string& title,
                                                     const std::vector<std::string>& captions);
  static TSetupReportTableRow& AddCheckboxRow(TSetupReportTableBlock& table, const std::string& label, bool checked);

  static void SetCellKind(TSetupReportTableRow* row, int index, TSetupReportCellKind kind,
                          TReportColor swatch = kReportColorNone);
  static void MarkMetricCells(TSetupReportTableRow* row);
  static void MarkMetricCell(TSetupReportTableRow* row, int i) { SetCellKind(row, i, srckMetric); }
  static void MarkPositiveCell(TSetupReportTableRow* row, int i) { SetCellKind(row, i, srckStatusPositive); }
  static void MarkNeutralCell(TSetupReportTableRow* row, int i) { SetCellKind(row, i, srckStatusNeutral); }
  static void MarkWarningCell(TSetupReportTableRow* row, int i) { SetCellKind(row, i, srckStatusWarning); }
  static void MarkInactiveCell(TSetupReportTableRow* row, int i) { SetCellKind(row, i, srckStatusInactive); }
  static void MarkAccentCell(TSetupReportTableRow* row, int i) { SetCellKind(row, i, srckAccentText); }
  static void SetCheckboxCell(TSetupReportTableRow* row, int i, bool checked) {
    SetCellKind(row, i, checked ? srckCheckboxChecked : srckCheckboxUnchecked);
  }

  TController* FController = nullptr;  // set only while BuildSections runs
};

// Number texts of the reports, with the program's decimal separator: a
// single as the shortest text that reads back as the same single ("0.1"),
// a double with up to 15 significant digits.
std::string ReportSingleText(float value);
std::string ReportDoubleText(double value);
// A live value with two decimals; one of more than six integer digits in
// exponent notation, as a fixed field of six digits cannot hold it.
std::string ReportReadingText(float value);

}  // namespace zuv
