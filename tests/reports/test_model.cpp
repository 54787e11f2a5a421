// Document model, theme, builder base helpers, registry and export service
// rules that need no PDF.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <typeinfo>

#include "core/ubController.h"
#include "drivers/zuv610c/uControllerZUV610c.h"
#include "reports/ucSetupReportBuilderBase.h"
#include "reports/ucSetupReportExportService.h"
#include "reports/ucSetupReportRenderer.h"
#include "reports/ucSetupReportTheme.h"
#include "reports/zuv610c/uSetupReportBuilderZUV610c.h"

namespace zuv {
namespace {

// Works from the bottom up, from rows and tables to a whole document built from a controller, and
// compares texts, counts, kinds and colours. Helpers republishes the builder base's own helpers
// and supplies a small BuildSections that can be made to throw. Registrations are process-wide and
// are not undone between tests, so a test that needs the ZUV610c builder registers it itself. The
// export tests swap the message and save dialog hooks for lambdas, which lets the save path run
// without a window.
TEST(ReportModel, RowsTablesSectionsAndDocument) {
  TSetupReportTableRow row({"a", "b"});
  EXPECT_EQ(row.ColumnCount(), 2);
  EXPECT_EQ(row.ValueAt(-1), "");
  EXPECT_EQ(row.ValueAt(2), "");
  EXPECT_EQ(row.KindAt(5), srckText);
  EXPECT_EQ(row.SwatchColorAt(5), kReportColorNone);
  // Writes outside the two cells are dropped: index 2 does not grow the row, and -1 does not mean
  // the last cell.
  row.SetValueAt(2, "x");
  row.SetCellPresentation(-1, srckMetric, 1);
  EXPECT_EQ(row.Values(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(TSetupReportTableRow({}).ColumnCount(), 0);

  TSetupReportSection s("S");
  EXPECT_TRUE(s.StartsOnNewPage && s.ExportVisible && s.PreviewVisible);
  // An empty header list gives no columns and hides the header, yet rows are not cut to the column
  // count: all three values stay.
  auto& t = s.AddTable("t", srtsGrid, {});
  EXPECT_EQ(t.ColumnCount(), 0);
  EXPECT_FALSE(t.ShowHeader);
  EXPECT_EQ(t.AddRow({"1", "2", "3"}).ColumnCount(), 3);
  auto& g = s.AddTable("g", srtsGrid, {"A", "B", "C"});
  EXPECT_TRUE(g.ShowHeader);
  // Weights go by position. A short list leaves the third column at 0, and the fourth value of the
  // longer list has no column and is ignored.
  g.SetColumnWeights({5, 6});
  EXPECT_EQ(g.Columns()[1]->Weight, 6);
  EXPECT_EQ(g.Columns()[2]->Weight, 0);
  g.SetColumnWeights({1, 2, 3, 4});
  EXPECT_EQ(g.Columns()[2]->Weight, 3);
  s.AddNote("text", "title");
  // The note follows tables t and g, hence index 2. The static_cast is unchecked, so another order
  // of the Add calls above would read the wrong block type.
  EXPECT_EQ(static_cast<const TSetupReportNoteBlock&>(*s.Blocks()[2]).Text, "text");
  // Cleared first, so that the check below proves that MarkAsPlaceholder turns it back on.
  s.StartsOnNewPage = false;
  // The section gives up its blocks here, so t and g must not be used afterwards. With false the
  // placeholder shows in the preview but not in the export.
  s.MarkAsPlaceholder("nothing here", false);
  EXPECT_TRUE(s.Blocks().empty());
  EXPECT_EQ(s.State, srssPlaceholder);
  EXPECT_TRUE(s.StartsOnNewPage);
  EXPECT_TRUE(s.IsVisible(srrtPreview));
  EXPECT_FALSE(s.IsVisible(srrtExport));

  TSetupReportDocument d;
  d.TemplateName = "x";
  d.FooterText = "f";
  d.AddSection("one");
  d.Clear();
  EXPECT_TRUE(d.Sections().empty());
  EXPECT_EQ(d.TemplateName, "");
  EXPECT_EQ(d.FooterText, "");
}

TEST(ReportTheme, SpacingAndContrast) {
  EXPECT_EQ(SectionBlockSpacing(srslReportInfo), 18);
  EXPECT_EQ(SectionBlockSpacing(srslDisplay), 10);
  EXPECT_EQ(SectionBlockSpacing(srslCalibration), 16);
  EXPECT_EQ(ContrastTextColor(ReportHex(0xF1F5FA)), kRcDarkText);
  EXPECT_EQ(ContrastTextColor(ReportHex(0x0033CC)), kRcWhite);
  // The greys pin both sides of the switch: 150 still takes dark text, 149 already takes white.
  EXPECT_EQ(ContrastTextColor(ReportRGB(150, 150, 150)), kRcDarkText);
  EXPECT_EQ(ContrastTextColor(ReportRGB(149, 149, 149)), kRcWhite);
  EXPECT_EQ(ReportRed(ReportHex(0x123456)), 0x12);
  EXPECT_EQ(ReportHex(0x0000FF), 0xFF0000u);  // blue in the high byte
}

class Helpers : public TSetupReportBuilderBase {
 public:
  using TSetupReportBuilderBase::AddCheckboxRow;
  using TSetupReportBuilderBase::AddKeyValueTable;
  using TSetupReportBuilderBase::MarkMetricCell;
  using TSetupReportBuilderBase::MarkMetricCells;
  using TSetupReportBuilderBase::SetCellKind;
  std::function<void()> onBuild;
  TController* seen = nullptr;
  TController* controller() const { return FController; }

 protected:
  void BuildSections(TBaseZUV&, TSetupReportDocument& d) override {
    // Taken during the build, because the base has reset the pointer by the time Build returns.
    seen = FController;
    d.AddSection("built");
    // Runs after the section is added, so an exception from here leaves a partly built document.
    if (onBuild) onBuild();
  }
  std::string TemplateName() const override { return "helpers.fr3"; }
};

TEST(ReportBuilderBase, DurationTexts) {
  struct Case {
    bool known;
    std::int32_t s;
    const char* text;
  };
  // Under 100 seconds the text is plain seconds, under a day it is hh:mm:ss (150 = 2 * 60 + 30),
  // and from 86400 on it is whole hours, cut off: 100000 / 3600 = 27.7 gives 27. Negative values
  // mirror this, with "<-" for ">". INT32_MIN has no positive counterpart in 32 bits, so a plain
  // negation would overflow.
  const Case cases[] = {
      {false, 5, "?"},          {true, 0, "0s"},          {true, 99, "99s"},
      {true, -5, "-5s"},        {true, 100, "00:01:40"},  {true, 150, "00:02:30"},
      {true, -150, "-00:02:30"}, {true, 86399, "23:59:59"}, {true, 86400, ">24h"},
      {true, 100000, ">27h"},   {true, -100000, "<-27h"}, {true, INT32_MIN, "<-596523h"},
  };
  for (const auto& c : cases) EXPECT_EQ(TSetupReportBuilderBase::FormatDurationText(c.known, c.s), c.text) << c.s;
}

TEST(ReportBuilderBase, RecordStatesAndCells) {
  // The trailing blank of "Inactive " and "Armed " is part of the text. A nonzero last argument
  // alone does not mean armed: 0, 1 does, 1, 3 does not.
  EXPECT_EQ(TSetupReportBuilderBase::RecordStateText(false, 1, 3), "Inactive ");
  EXPECT_EQ(TSetupReportBuilderBase::RecordStateText(true, 1, 3), "Recording");
  EXPECT_EQ(TSetupReportBuilderBase::RecordStateText(false, 0, 1), "Armed ");
  EXPECT_EQ(TSetupReportBuilderBase::RecordStateText(false, 0, 0), "Inactive ");

  TSetupReportSection s("s");
  auto& kv = Helpers::AddKeyValueTable(s, "kv");
  EXPECT_EQ(kv.Style, srtsKeyValue);
  EXPECT_FALSE(kv.ShowHeader);
  ASSERT_EQ(kv.ColumnCount(), 2);
  EXPECT_EQ(kv.Columns()[0]->Weight, 36);
  EXPECT_EQ(kv.Columns()[1]->Weight, 64);
  auto& on = Helpers::AddCheckboxRow(kv, "opt", true);
  // A checked row carries its state twice, as the character U+2611 and as the cell kind; the two
  // must agree.
  EXPECT_EQ(on.ValueAt(1), "\u2611");
  EXPECT_EQ(on.KindAt(1), srckCheckboxChecked);
  EXPECT_EQ(Helpers::AddCheckboxRow(kv, "opt", false).ValueAt(1), "\u2610");

  auto& r = kv.AddRow({"a", "  "});
  // Gives the cell a colour first, so that marking it as a metric has something to drop.
  Helpers::SetCellKind(&r, 0, srckColorSwatch, 0x123456);
  Helpers::MarkMetricCell(&r, 0);
  EXPECT_EQ(r.KindAt(0), srckMetric);
  EXPECT_EQ(r.SwatchColorAt(0), kReportColorNone);  // marking drops the colour
  Helpers::MarkMetricCells(&r);
  EXPECT_EQ(r.KindAt(1), srckText);  // blank cells stay plain
  // A null row is passed over; the check is simply that the call returns.
  Helpers::SetCellKind(nullptr, 0, srckMetric);
}

TEST(ReportBuilderBase, NumberTexts) {
  // The separator is global to the process, so it is put back below. EXPECT does not leave the
  // test on a failure; an ASSERT in between could skip the restore.
  const char saved = FormatSettings.DecimalSeparator;
  EXPECT_EQ(ReportSingleText(0.1f), "0.1");
  EXPECT_EQ(ReportSingleText(-2.5f), "-2.5");
  // A single gets as many digits as it needs to read back exactly, while a double stops at 15 and
  // may not: 0.333333333333333 is not 1.0 / 3.0.
  EXPECT_EQ(ReportSingleText(1.0f / 3.0f), "0.33333334");
  EXPECT_EQ(ReportSingleText(16777216.0f), "16777216");
  EXPECT_EQ(ReportDoubleText(0.1), "0.1");
  EXPECT_EQ(ReportDoubleText(1.0 / 3.0), "0.333333333333333");
  FormatSettings.DecimalSeparator = ',';
  EXPECT_EQ(ReportSingleText(0.1f), "0,1");
  EXPECT_EQ(ReportDoubleText(12.25), "12,25");
  FormatSettings.DecimalSeparator = saved;
  // Every single reads back as itself.
  for (float f : {0.1f, 3.4028235e38f, 1.17549435e-38f, 123456.789f, -0.007f}) {
    // Needs the dot restored above: in the C locale std::stof stops at a comma and would read
    // "0,1" as 0.
    EXPECT_EQ(std::stof(ReportSingleText(f)), f);
  }
}

TEST(ReportBuilderBase, BuildChecksItsArgumentsAndClearsTheController) {
  Helpers b;
  auto c = CreateObject<TControllerZUV610c>(true);
  auto m = CreateObject<TZUV610c>();
  TSetupReportDocument d;
  // Returns the text of a runtime_error, or an empty string when Build succeeds. Other exception
  // types pass through.
  auto message = [&](TController* cc, TBaseZUV* mm, TSetupReportDocument* dd) {
    try {
      b.Build(cc, mm, dd);
    } catch (const std::runtime_error& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  // With everything null the controller is reported, which fixes the order of the checks:
  // controller, snapshot, document.
  EXPECT_EQ(message(nullptr, nullptr, nullptr), "Setup report export requires a controller.");
  EXPECT_EQ(message(c.get(), nullptr, &d), "Setup report export requires an ZUV snapshot.");
  EXPECT_EQ(message(c.get(), m.get(), nullptr), "Setup report export requires a report document.");
  EXPECT_EQ(message(c.get(), m.get(), &d), "");
  EXPECT_EQ(b.seen, c.get());
  EXPECT_EQ(b.controller(), nullptr);
  // The controller pointer must be reset on this path too, or the builder would keep one that may
  // since have been destroyed.
  b.onBuild = [] { throw std::logic_error("inner"); };
  EXPECT_THROW(b.Build(c.get(), m.get(), &d), std::logic_error);
  EXPECT_EQ(b.controller(), nullptr);
  // One section from the successful build and one from the failed build: Build neither empties the
  // document first nor rolls back.
  EXPECT_EQ(d.Sections().size(), 2u);  // what was appended stays
  EXPECT_EQ(b.GetTemplateName(), "helpers.fr3");
}

// Adds no behaviour; only its place in the class chain matters to the lookup.
class Derived610 : public TControllerZUV610c {
 public:
  using TControllerZUV610c::TControllerZUV610c;
};
class MoreDerived610 : public Derived610 {
 public:
  using Derived610::Derived610;
};
// A type of its own, so that dynamic_cast can tell it from the ZUV610c builder.
class OtherBuilder : public Helpers {};

TEST(ReportRegistry, ExactClassThenMostDerivedAncestor) {
  RegisterSetupReportBuilderZUV610c();
  auto plain = CreateObject<TControllerZUV610c>(true);
  auto derived = CreateObject<Derived610>(true);
  auto more = CreateObject<MoreDerived610>(true);
  const auto ref610 = FindSetupReportBuilder(plain.get());
  ASSERT_NE(ref610, nullptr);
  EXPECT_EQ(FindSetupReportBuilder(derived.get()), ref610);
  EXPECT_EQ(FindSetupReportBuilder(nullptr), nullptr);
  // The temporary holding the new builder lives to the end of the statement, so the raw pointer
  // must not be kept beyond it.
  EXPECT_NE(dynamic_cast<TSetupReportBuilderZUV610c*>(CreateSetupReportBuilder(*more).get()), nullptr);

  // With a builder for the derived class, the one below it gets that one
  // whatever order the two were registered in.
  RegisterSetupReportBuilder(SetupReportControllerClass<Derived610>(), SetupReportBuilderClass<OtherBuilder>());
  EXPECT_NE(dynamic_cast<OtherBuilder*>(CreateSetupReportBuilder(*more).get()), nullptr);
  // A registration for a derived class does not reach up to its base.
  EXPECT_EQ(FindSetupReportBuilder(plain.get()), ref610);
  // Registering again replaces.
  RegisterSetupReportBuilder(SetupReportControllerClass<Derived610>(), SetupReportBuilderClass<TSetupReportBuilderZUV610c>());
  EXPECT_NE(dynamic_cast<TSetupReportBuilderZUV610c*>(CreateSetupReportBuilder(*more).get()), nullptr);

  try {
    // Both arguments are null, and the controller class is the one reported.
    RegisterSetupReportBuilder(nullptr, nullptr);
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Setup report builder registration requires a controller class.");
  }
  try {
    RegisterSetupReportBuilder(SetupReportControllerClass<Derived610>(), nullptr);
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Setup report builder registration requires a builder class.");
  }
}

TEST(ReportExport, MissingBuilderBlankNameAndTheSaveDialog) {
  // The lookup climbs towards base classes only, so builders registered for derived controllers do
  // not serve a plain TController.
  auto c = CreateObject<TController>(true);
  try {
    CreateSetupReportBuilder(*c);
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "No setup report builder is registered for controller class \"TController\".");
  }
  try {
    ExportSetupReportToPdf(c.get(), "   ", sromExport);
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "The PDF export requires a target file name.");  // before anything is built
  }
  // The same kind of blank name raised an error above; without a controller the call returns
  // before looking at it.
  ExportSetupReportToPdf(nullptr, "", sromExport);  // no controller: nothing

  std::vector<std::pair<TSetupReportMessageKind, std::string>> shown;
  SetupReportMessageProc = [&](TSetupReportMessageKind k, const std::string& t) { shown.emplace_back(k, t); };
  TSaveFileRequest asked;
  const auto savedDialog = SaveFileDialogProc;
  SaveFileDialogProc = [&](const TSaveFileRequest& r, std::string& name) {
    asked = r;
    name = (std::filesystem::temp_directory_path() / "zuv_report_never").string();
    // True stands for an accepted dialog, so the save goes on to the missing builder.
    return true;
  };
  SaveSetupReportAs(c.get());  // the missing builder becomes a warning
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].first, srmWarning);
  EXPECT_EQ(shown[0].second, "No setup report builder is registered for controller class \"TController\".");
  EXPECT_EQ(asked.Title, "Please choose a name and location for the configuration file:");
  EXPECT_EQ(asked.DefaultExt, ".pdf");
  EXPECT_EQ(asked.Filter, "ZUV logger configuration files (*.pdf)|*.pdf");
  EXPECT_TRUE(asked.OverwritePrompt);
  EXPECT_NE(asked.FileName.find("/logger-config/SN0_"), std::string::npos) << asked.FileName;
  // "_config.pdf" has 11 characters. The part between serial number and ending is left unchecked.
  EXPECT_EQ(asked.FileName.substr(asked.FileName.size() - 11), "_config.pdf");
  SaveFileDialogProc = savedDialog;
  SetupReportMessageProc = nullptr;
}

TEST(ReportExport, DocumentTextsOfASetup) {
  RegisterSetupReportBuilderZUV610c();
  auto c = CreateObject<TControllerZUV610c>(true);
  c->ZUVSetup()->SN = 4711;
  // The high byte is the major version and the low byte is padded to two digits, hence "6.05".
  c->ZUVSetup()->ID.VER = 0x0605;
  const auto d = CreateSetupReportDocument(*c);
  EXPECT_EQ(d->ReportTitle, "Data Logger Configuration");
  EXPECT_EQ(d->TemplateName, "setup-report-zuv610c.fr3");
  EXPECT_EQ(d->DeviceDisplayName, "ZUV610");
  EXPECT_EQ(d->VersionText, "6.05");
  EXPECT_EQ(d->SerialNumber, "4711");
  EXPECT_EQ(d->CoverHeroSvgResourceName, "rSVGSetupReportCoverHero");
  // An empty time would let the footer comparison below pass without proving anything.
  ASSERT_FALSE(d->GeneratedAtText.empty());
  // The footer carries the time of generation, never the unset last change.
  EXPECT_EQ(d->FooterText, "Generated on: " + d->GeneratedAtText);
  // Day zero of this date type lies in December 1899, so that year would betray an unset date.
  EXPECT_EQ(d->FooterText.find("1899"), std::string::npos);
  EXPECT_EQ(SerialNumberText(*d), "Serial number 4711");
  ASSERT_EQ(d->Sections().size(), 4u);
}

}  // namespace
}  // namespace zuv
