// The setup report as a document: sections of note and table blocks whose
// cells carry a text and a presentation kind. Builders fill it, the layout
// turns it into pages. It holds texts only, already formatted and
// translated, and knows neither the logger model nor the controller.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/ubClasses.h"

namespace zuv {

enum TSetupReportTextAlign : std::uint8_t { srtaLeft, srtaCenter, srtaRight };
enum TSetupReportRenderTarget : std::uint8_t { srrtPreview, srrtExport };
enum TSetupReportOutputMode : std::uint8_t { sromPreview, sromExport };
enum TSetupReportSectionState : std::uint8_t { srssNormal, srssPlaceholder };
enum TSetupReportSectionLayout : std::uint8_t {
  srslGeneric,
  srslReportInfo,
  srslDevice,
  srslDisplay,
  srslRecord,
  srslCalibration
};
enum TSetupReportTableStyle : std::uint8_t { srtsKeyValue, srtsGrid, srtsCompactGrid };
enum TSetupReportBlockKind : std::uint8_t { srbkNote, srbkTable };
enum TSetupReportCellKind : std::uint8_t {
  srckText,
  srckMetric,
  srckStatusPositive,
  srckStatusNeutral,
  srckStatusWarning,
  srckStatusInactive,
  srckCheckboxChecked,
  srckCheckboxUnchecked,
  srckColorSwatch,
  srckAccentText,
  srckEmpty,
  srckMutedMetric
};

// Colours are kept blue-green-red (low byte red); this value means none.
using TReportColor = std::uint32_t;
inline constexpr TReportColor kReportColorNone = 0x1FFFFFFF;

class TSetupReportTableColumn : public TObject {
 public:
  TSetupReportTableColumn(std::string ACaption, std::int32_t AWeight, TSetupReportTextAlign AAlignment)
      : Caption(std::move(ACaption)), Weight(AWeight), Alignment(AAlignment) {}
  std::string Caption;
  std::int32_t Weight = 0;  // 0 or less: the default share
  TSetupReportTextAlign Alignment = srtaLeft;
};

class TSetupReportTableRow : public TObject {
 public:
  explicit TSetupReportTableRow(const std::vector<std::string>& AValues);

  int ColumnCount() const { return static_cast<int>(FValues.size()); }
  const std::vector<std::string>& Values() const { return FValues; }
  // Reads outside the row give the neutral values, writes outside are ignored.
  std::string ValueAt(int Index) const;
  void SetValueAt(int Index, const std::string& AValue);
  TSetupReportCellKind KindAt(int Index) const;
  TReportColor SwatchColorAt(int Index) const;
  void SetCellPresentation(int Index, TSetupReportCellKind AKind, TReportColor ASwatchColor);

 private:
  bool inRange(int i) const { return i >= 0 && i < ColumnCount(); }
  std::vector<TSetupReportCellKind> FCellKinds;
  std::vector<TReportColor> FSwatchColors;
  std::vector<std::string> FValues;
};

class TSetupReportBlock : public TObject {
 public:
  TSetupReportBlockKind Kind() const { return FKind; }
  std::string Title;

 protected:
  TSetupReportBlock(TSetupReportBlockKind AKind, std::string ATitle) : Title(std::move(ATitle)), FKind(AKind) {}

 private:
  TSetupReportBlockKind FKind;
};

class TSetupReportNoteBlock : public TSetupReportBlock {
 public:
  TSetupReportNoteBlock(std::string ATitle, std::string AText)
      : TSetupReportBlock(srbkNote, std::move(ATitle)), Text(std::move(AText)) {}
  std::string Text;
};

class TSetupReportTableBlock : public TSetupReportBlock {
 public:
  TSetupReportTableBlock(std::string ATitle, TSetupReportTableStyle AStyle)
      : TSetupReportBlock(srbkTable, std::move(ATitle)), Style(AStyle) {}

  TSetupReportTableColumn& AddColumn(const std::string& ACaption, std::int32_t AWeight,
                                     TSetupReportTextAlign AAlignment);
  TSetupReportTableRow& AddRow(const std::vector<std::string>& AValues);
  int ColumnCount() const { return static_cast<int>(FColumns.size()); }
  // Column i gets AWeights[i]; columns past the end get 0; surplus weights are ignored.
  void SetColumnWeights(const std::vector<std::int32_t>& AWeights);

  const std::vector<std::unique_ptr<TSetupReportTableColumn>>& Columns() const { return FColumns; }
  const std::vector<std::unique_ptr<TSetupReportTableRow>>& Rows() const { return FRows; }

  bool ShowHeader = true;
  TSetupReportTableStyle Style;

 private:
  std::vector<std::unique_ptr<TSetupReportTableColumn>> FColumns;
  std::vector<std::unique_ptr<TSetupReportTableRow>> FRows;
};

class TSetupReportSection : public TObject {
 public:
  explicit TSetupReportSection(std::string ATitle) : Title(std::move(ATitle)) {}

  TSetupReportNoteBlock& AddNote(const std::string& AText, const std::string& ATitle);
  TSetupReportTableBlock& AddTable(const std::string& ATitle, TSetupReportTableStyle AStyle,
                                   const std::vector<std::string>& AHeaders);
  bool IsVisible(TSetupReportRenderTarget ATarget) const {
    return ATarget == srrtExport ? ExportVisible : PreviewVisible;
  }
  // Drops every block; the section then shows its heading and AText only.
  void MarkAsPlaceholder(const std::string& AText, bool AExportVisible);

  const std::vector<std::unique_ptr<TSetupReportBlock>>& Blocks() const { return FBlocks; }

  bool ExportVisible = true;
  TSetupReportSectionLayout LayoutKind = srslGeneric;
  std::string PlaceholderText;
  bool PreviewVisible = true;
  bool StartsOnNewPage = true;
  TSetupReportSectionState State = srssNormal;
  std::string Title;

 private:
  std::vector<std::unique_ptr<TSetupReportBlock>> FBlocks;
};

class TSetupReportDocument : public TObject {
 public:
  TSetupReportSection& AddSection(const std::string& ATitle);
  // Frees every section and empties every text.
  void Clear();

  const std::vector<std::unique_ptr<TSetupReportSection>>& Sections() const { return FSections; }

  std::string CoverHeroSvgResourceName;
  std::string DeviceDisplayName;
  std::string FooterText;
  std::string GeneratedAtText;
  std::string ReportTitle;
  std::string SerialNumber;
  std::string TemplateName;
  std::string VersionText;

 private:
  std::vector<std::unique_ptr<TSetupReportSection>> FSections;
};

}  // namespace zuv
