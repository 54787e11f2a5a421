/*
 * Builds and edits the tree of a report: the document owns sections, a section owns blocks, and a
 * table owns its columns and rows. The Add methods append a separately allocated object and return
 * a reference to it, which stays valid while the list grows and ends when the owner drops the
 * object. Rows keep text, kind and swatch colour in parallel vectors.
 */
#include "reports/ucSetupReportModel.h"

namespace zuv {

// The three vectors get their common length here and keep it, so one range check serves them all.
// The row is not matched against the table's column count.
TSetupReportTableRow::TSetupReportTableRow(const std::vector<std::string>& AValues)
    : FCellKinds(AValues.size(), srckText), FSwatchColors(AValues.size(), kReportColorNone), FValues(AValues) {}

std::string TSetupReportTableRow::ValueAt(int Index) const {
  return inRange(Index) ? FValues[static_cast<std::size_t>(Index)] : std::string();
}

void TSetupReportTableRow::SetValueAt(int Index, const std::string& AValue) {
  if (inRange(Index)) FValues[static_cast<std::size_t>(Index)] = AValue;
}

TSetupReportCellKind TSetupReportTableRow::KindAt(int Index) const {
  return inRange(Index) ? FCellKinds[static_cast<std::size_t>(Index)] : srckText;
}

TReportColor TSetupReportTableRow::SwatchColorAt(int Index) const {
  return inRange(Index) ? FSwatchColors[static_cast<std::size_t>(Index)] : kReportColorNone;
}

void TSetupReportTableRow::SetCellPresentation(int Index, TSetupReportCellKind AKind, TReportColor ASwatchColor) {
  if (!inRange(Index)) return;
  FCellKinds[static_cast<std::size_t>(Index)] = AKind;
  FSwatchColors[static_cast<std::size_t>(Index)] = ASwatchColor;
}

TSetupReportTableColumn& TSetupReportTableBlock::AddColumn(const std::string& ACaption, std::int32_t AWeight,
                                                           TSetupReportTextAlign AAlignment) {
  FColumns.push_back(std::make_unique<TSetupReportTableColumn>(ACaption, AWeight, AAlignment));
  return *FColumns.back();
}

TSetupReportTableRow& TSetupReportTableBlock::AddRow(const std::vector<std::string>& AValues) {
  FRows.push_back(std::make_unique<TSetupReportTableRow>(AValues));
  return *FRows.back();
}

// Three columns with the weights {2, 1} end up with 2, 1 and 0, so earlier weights do not survive
// in the columns left out.
void TSetupReportTableBlock::SetColumnWeights(const std::vector<std::int32_t>& AWeights) {
  for (std::size_t i = 0; i < FColumns.size(); ++i) FColumns[i]->Weight = i < AWeights.size() ? AWeights[i] : 0;
}

TSetupReportNoteBlock& TSetupReportSection::AddNote(const std::string& AText, const std::string& ATitle) {
  auto b = std::make_unique<TSetupReportNoteBlock>(ATitle, AText);
  // Taken before the move, which empties b but leaves the block at its address.
  auto& r = *b;
  FBlocks.push_back(std::move(b));
  return r;
}

TSetupReportTableBlock& TSetupReportSection::AddTable(const std::string& ATitle, TSetupReportTableStyle AStyle,
                                                      const std::vector<std::string>& AHeaders) {
  auto b = std::make_unique<TSetupReportTableBlock>(ATitle, AStyle);
  // Captions become left-aligned columns of weight 0. With no captions the table starts without
  // columns and its header stays off even if AddColumn is called later.
  for (const auto& h : AHeaders) b->AddColumn(h, 0, srtaLeft);
  b->ShowHeader = !AHeaders.empty();
  auto& r = *b;
  FBlocks.push_back(std::move(b));
  return r;
}

// References to the section's earlier blocks are invalid afterwards. The title and layout kind
// stay, and the preview shows the placeholder even when the export leaves it out.
void TSetupReportSection::MarkAsPlaceholder(const std::string& AText, bool AExportVisible) {
  FBlocks.clear();
  State = srssPlaceholder;
  PlaceholderText = AText;
  PreviewVisible = true;
  ExportVisible = AExportVisible;
  StartsOnNewPage = true;
}

TSetupReportSection& TSetupReportDocument::AddSection(const std::string& ATitle) {
  FSections.push_back(std::make_unique<TSetupReportSection>(ATitle));
  return *FSections.back();
}

void TSetupReportDocument::Clear() {
  FSections.clear();
  CoverHeroSvgResourceName.clear();
  DeviceDisplayName.clear();
  FooterText.clear();
  GeneratedAtText.clear();
  ReportTitle.clear();
  SerialNumber.clear();
  TemplateName.clear();
  VersionText.clear();
}

}  // namespace zuv
