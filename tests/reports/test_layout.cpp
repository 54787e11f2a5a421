// The layout with a fixed-width measurer: column widths, rows, page breaks
// with continuation headings, notes split across pages, the page frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "reports/ucSetupReportRenderer.h"
#include "reports/ucSetupReportSectionRenderer.h"
#include "reports/ucSetupReportTemplate.h"

namespace zuv {
namespace {

// Every text of a page, line by line.
std::vector<std::string> Texts(const TReportPage& p) {
  std::vector<std::string> v;
  for (const auto& b : p.boxes)
    for (const auto& l : b.lines) v.push_back(l);
  return v;
}
// The match is against a whole line of a box, not part of it. A text that wrapped is found only by
// its separate lines, so a search for "Info" does not hit "info body".
bool Has(const TReportPage& p, const std::string& t) {
  const auto v = Texts(p);
  return std::find(v.begin(), v.end(), t) != v.end();
}
// Counts whole equal lines, so a heading drawn twice on one page gives 2 where Has would still
// only say yes.
int Count(const TReportPage& p, const std::string& t) {
  const auto v = Texts(p);
  return static_cast<int>(std::count(v.begin(), v.end(), t));
}

// GoogleTest builds a fresh fixture for each test, so what one test does to the document or the
// template never reaches another.
class Layout : public ::testing::Test {
 protected:
  // Reads the document and the template as they are at the call. A list taken earlier does not
  // follow later edits, so a test that changes either must call this again.
  TReportDisplayList layout(TSetupReportOutputMode mode = sromPreview) {
    return LayoutSetupReport(doc, tmpl, mode, measurer);
  }
  TSetupReportDocument doc;
  TReportTemplate tmpl = DefaultReportTemplate();
  TFixedWidthMeasurer measurer;
};

// Checks how the width is shared out: by the table style, by equal parts or by weights, with the
// rounded widths always adding up to 663 here. The engine is declared before the renderer, which
// is given its address, so it is destroyed after it.
TEST_F(Layout, ColumnWidths) {
  TReportPageEngine engine(1040, 36, 26, true);
  TSetupReportSectionRenderer r(measurer);
  r.Attach(&engine, &doc, 703, 1040);  // content width 663
  TSetupReportTableBlock kv("", srtsKeyValue);
  kv.AddColumn("", 0, srtaLeft);
  kv.AddColumn("", 0, srtaLeft);
  // The first column of a key-value table gets about 36 percent: 663 * 0.36 = 238.68, rounded to
  // 239. The second takes the remaining 424.
  EXPECT_EQ(r.ColumnWidths(kv), (std::vector<double>{239, 424}));
  TSetupReportTableBlock g("", srtsGrid);
  for (int i = 0; i < 3; ++i) g.AddColumn("", 0, srtaLeft);
  EXPECT_EQ(r.ColumnWidths(g), (std::vector<double>{221, 221, 221}));
  g.SetColumnWeights({1, 1, 2});
  // A quarter of 663 is 165.75, rounded to 166 twice. The last column gets 663 - 332 = 331 rather
  // than its own rounded share, so the row ends exactly at the content edge.
  EXPECT_EQ(r.ColumnWidths(g), (std::vector<double>{166, 166, 331}));
  // No columns: no widths, and a row of cells there shows nothing.
  TSetupReportTableBlock none("", srtsGrid);
  none.AddRow({"a", "b"});
  EXPECT_TRUE(r.ColumnWidths(none).empty());
  EXPECT_TRUE(r.DataRowBand(none, {}, 0).boxes.empty());
  // Extra cells are dropped; more than ten columns show ten.
  g.AddRow({"1", "2", "3", "4", "5"});
  EXPECT_EQ(r.DataRowBand(g, r.ColumnWidths(g), 0).boxes.size(), 3u);
  TSetupReportTableBlock wide("", srtsGrid);
  for (int i = 0; i < 12; ++i) wide.AddColumn("c", 0, srtaLeft);
  EXPECT_EQ(r.ColumnWidths(wide).size(), 10u);
}

TEST_F(Layout, RowLookAndHeight) {
  TReportPageEngine engine(1040, 36, 26, true);
  TSetupReportSectionRenderer r(measurer);
  r.Attach(&engine, &doc, 703, 1040);
  TSetupReportTableBlock g("", srtsGrid);
  g.AddColumn("A", 0, srtaLeft);
  g.AddColumn("B", 0, srtaRight);
  g.AddRow({"x", "y"});
  g.AddRow({"x", std::string(200, 'w')});
  // These widths are used again for rows added further down. That works because they depend on the
  // columns and weights, not on the rows; a new column would make them stale.
  const auto w = r.ColumnWidths(g);
  const auto r0 = r.DataRowBand(g, w, 0), r1 = r.DataRowBand(g, w, 1);
  EXPECT_EQ(r0.boxes[0].fill, kRcWhite);
  EXPECT_EQ(r1.boxes[0].fill, kRcStripe);  // the second row is striped
  EXPECT_EQ(r0.boxes[1].align, srtaRight);
  EXPECT_EQ(r0.boxes[0].frame, rfBottom);
  EXPECT_GT(r1.height, r0.height);  // a wrapped cell makes the row taller
  EXPECT_GT(r1.boxes[1].lines.size(), 1u);
  // The short cell is stretched to the height of the wrapped one, so its fill and bottom line
  // reach as far down as its neighbour's.
  EXPECT_EQ(r1.boxes[0].height, r1.height);
  const auto h = r.HeaderRowBand(g, w);
  EXPECT_EQ(h.boxes[0].frame, rfAll);
  EXPECT_TRUE(h.boxes[0].font.bold);
  EXPECT_EQ(h.boxes.size(), 3u);  // two cells and the rule

  TSetupReportTableBlock c("", srtsCompactGrid);
  for (int i = 0; i < 3; ++i) c.AddColumn("", 0, srtaLeft);
  // The three cells cover the looks of a compact grid: a filled metric, a metric holding just a
  // space, which counts as empty, and a checked box.
  auto& row = c.AddRow({"m", " ", "\u2611"});
  row.SetCellPresentation(0, srckMetric, kReportColorNone);
  row.SetCellPresentation(1, srckMetric, kReportColorNone);
  row.SetCellPresentation(2, srckCheckboxChecked, kReportColorNone);
  const auto cb = r.DataRowBand(c, r.ColumnWidths(c), 0);
  EXPECT_EQ(cb.boxes[0].color, kRcAccent);
  EXPECT_EQ(cb.boxes[0].align, srtaCenter);
  EXPECT_EQ(cb.boxes[1].frame, 0);  // an empty cell is a white gap
  EXPECT_EQ(cb.boxes[1].fill, kRcWhite);
  // The style of the table decides the font of a check mark: Arial in a compact grid, a symbol
  // font in the ordinary grid tested next.
  EXPECT_EQ(cb.boxes[2].font.family, "Arial");
  g.AddRow({"x", "\u2611"}).SetCellPresentation(1, srckCheckboxChecked, kReportColorNone);
  EXPECT_EQ(r.DataRowBand(g, w, 2).boxes[1].font.family, "Segoe UI Symbol");
  auto& sw = g.AddRow({"x", "sw"});
  sw.SetCellPresentation(1, srckColorSwatch, ReportHex(0x0033CC));
  // This is row index 3, a striped row by position, but the swatch presentation sets the text
  // colour of its own cell to white.
  EXPECT_EQ(r.DataRowBand(g, w, 3).boxes[1].color, kRcWhite);
}

TEST_F(Layout, CaptionsThatDoNotFitShrinkThenEndWithAnEllipsis) {
  TReportPageEngine engine(1040, 36, 26, true);
  TSetupReportSectionRenderer r(measurer);
  r.Attach(&engine, &doc, 703, 1040);  // content width 663
  TSetupReportTableBlock g("", srtsGrid);
  g.AddColumn("ID", 0, srtaLeft);
  g.AddColumn("P1 setpoint", 0, srtaRight);
  g.AddColumn("A caption far too long for its column", 0, srtaCenter);
  g.AddColumn("Name", 0, srtaLeft);
  // The weights add up to 100, so 12 of them give 663 * 0.12 = 79.56, rounded to 80. Taking off
  // the side gaps of 8 each leaves the 64. The last column gets 663 - 240 = 423, so "Name" has
  // ample room.
  g.SetColumnWeights({12, 12, 12, 64});  // 80 wide, 64 for the text
  const auto h = r.HeaderRowBand(g, r.ColumnWidths(g));
  const TReportFont caption{"Arial", 8, true, false};
  // Shrinking is tried before cutting, so a cut caption is also a shrunk one. The cases stand in
  // column order because box i is compared with case i; the header band holds one more box, the
  // rule, which the loop leaves out.
  struct Case {
    std::string text;
    bool shrunk, cut;
  };
  const Case cases[] = {{"ID", false, false},
                        {"P1 setpoint", true, false},
                        {"A caption far too long for its column", true, true},
                        {"Name", false, false}};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const TReportBox& b = h.boxes[i];
    const Case& c = cases[i];
    // An assertion that stops the test, since the checks below read the first line and would index
    // an empty vector without it.
    ASSERT_EQ(b.lines.size(), 1u) << c.text;
    EXPECT_LE(measurer.TextWidth(b.lines[0], b.font), b.width - 2 * b.gapX) << c.text;
    if (c.cut) {
      EXPECT_EQ(b.lines[0], "A caption far\u2026");
      EXPECT_EQ(b.font.size, 5.5);  // no smaller than seven tenths
    } else {
      EXPECT_EQ(b.lines[0], c.text);
    }
    // The full size is 8, as in the caption font above, so anything below that means the caption
    // was made smaller.
    EXPECT_EQ(b.font.size < 8, c.shrunk) << c.text;
    // A smaller caption sits in the middle of the full-size line.
    EXPECT_EQ(b.gapY > 6, c.shrunk) << c.text;
  }
  // The row stands as high as with captions that fit.
  EXPECT_EQ(h.height, 12 + measurer.LineHeight(caption));

  // A block title does not wrap either.
  const auto title = r.BlockTitleBand(std::string(200, 'w'));
  ASSERT_EQ(title.boxes[0].lines.size(), 1u);
  EXPECT_LE(measurer.TextWidth(title.boxes[0].lines[0], title.boxes[0].font), title.boxes[0].width - 8);
}

TEST_F(Layout, ATableThatFitsStaysOnItsPage) {
  doc.ReportTitle = "Report";
  auto& s = doc.AddSection("Short");
  auto& t = s.AddTable("Block", srtsGrid, {"A", "B"});
  for (int i = 0; i < 5; ++i) t.AddRow({"r" + std::to_string(i), "v"});
  const auto list = layout();
  ASSERT_EQ(list.pages.size(), 1u);
  EXPECT_TRUE(Has(list.pages[0], "r4"));
  // The page number is part of the frame and shows the total even when there is a single page.
  EXPECT_TRUE(Has(list.pages[0], "1 / 1"));
}

TEST_F(Layout, TwoHundredRowsBreakWithContinuationHeadings) {
  auto& s = doc.AddSection("Channels");
  auto& t = s.AddTable("All channels", srtsGrid, {"ID", "Name"});
  // The "row " prefix sets data cells apart from headings and page numbers, so the loop below can
  // count them by their first letters.
  for (int i = 0; i < 200; ++i) t.AddRow({std::to_string(i + 1), "row " + std::to_string(i + 1)});
  const auto list = layout();
  ASSERT_GT(list.pages.size(), 3u);
  int rows = 0;
  for (std::size_t k = 0; k < list.pages.size(); ++k) {
    const auto& p = list.pages[k];
    // Every page starts with the section heading, the block title and the header row.
    EXPECT_EQ(Count(p, "Channels"), 1) << k;
    EXPECT_EQ(Count(p, "All channels"), 1) << k;
    EXPECT_EQ(Count(p, "Name"), 1) << k;
    // The first page already shows the final total, so the number of pages has to be known before
    // this text is settled.
    EXPECT_TRUE(Has(p, std::to_string(k + 1) + " / " + std::to_string(list.pages.size()))) << k;
    for (const auto& b : p.boxes) {
      // Nothing runs into the footer.
      if (!b.lines.empty() && b.lines[0].rfind("row ", 0) == 0) {
        ++rows;
        // The lowest usable edge is the page height less the bottom margin, 1040 - 26 = 1014. The
        // 0.01 allows for rounding in floating point sums.
        EXPECT_LE(b.top + b.height, 1040 - 26 + 0.01);
      }
    }
  }
  // Exactly 200 over all pages: a break neither drops the row that did not fit nor draws it on
  // both pages.
  EXPECT_EQ(rows, 200);
}

TEST_F(Layout, ANoteTallerThanAPageIsSplit) {
  std::string text;
  // Each line ends with a newline, so the note has 400 hard breaks and the split can be checked
  // line by line. An empty rest after the last newline would not count, as it lacks the prefix.
  for (int i = 0; i < 400; ++i) text += "line " + std::to_string(i) + "\n";
  doc.AddSection("Notes").AddNote(text, "Long note");
  doc.AddSection("After").AddNote("done", "");
  const auto list = layout();
  ASSERT_GE(list.pages.size(), 4u);
  int lines = 0;
  for (const auto& p : list.pages) {
    for (const auto& b : p.boxes) {
      for (const auto& l : b.lines)
        if (l.rfind("line ", 0) == 0) ++lines;
      if (!b.lines.empty() && b.lines[0].rfind("line ", 0) == 0) {
        EXPECT_LE(b.top + b.height, 1040 - 26 + 0.01);
      }
    }
  }
  EXPECT_EQ(lines, 400);
  // The section after a split note still gets its place, at the very end of the document.
  EXPECT_TRUE(Has(list.pages.back(), "done"));

  // Even a page with room for no line at all ends.
  TReportTemplate tiny = tmpl;
  // Changes a copy, with paper only 50 mm high. Layout has to move on even when nothing fits,
  // since waiting for enough room would add pages forever.
  tiny.paperHeightMm = 50;
  const auto small = LayoutSetupReport(doc, tiny, sromPreview, measurer);
  EXPECT_GT(small.pages.size(), 10u);
}

TEST_F(Layout, SectionsStartOnANewPageOrWhereTheyFit) {
  doc.AddSection("First").AddNote("a", "");
  auto& second = doc.AddSection("Second");
  // Without this the second section would open a page of its own even though both short notes fit
  // on one.
  second.StartsOnNewPage = false;
  second.AddNote("b", "");
  auto list = layout();
  ASSERT_EQ(list.pages.size(), 1u);
  EXPECT_TRUE(Has(list.pages[0], "Second"));

  // The heading and first block no longer fit: a new page.
  static_cast<TSetupReportNoteBlock&>(*doc.Sections()[0]->Blocks()[0]).Text = std::string(6500, 'x');
  // The first note was changed in place through the document, so the layout is run again. Its 6500
  // letters fill so much of page one that the second section moves on as a whole, heading
  // included.
  list = layout();
  ASSERT_EQ(list.pages.size(), 2u);
  EXPECT_TRUE(Has(list.pages[1], "Second"));

  second.MarkAsPlaceholder("Nothing to show", true);
  list = layout();
  const auto& p = list.pages.back();
  for (const auto& b : p.boxes) {
    if (!b.lines.empty() && b.lines[0] == "Nothing to show") {
      // The placeholder text stands at least three tenths down the page, 1040 * 0.3 = 312, and
      // centred, instead of right under the heading.
      EXPECT_GE(b.top, std::round(1040 * 0.3));
      EXPECT_EQ(b.align, srtaCenter);
    }
  }
}

TEST_F(Layout, CoverInTheSavedFormOnly) {
  doc.ReportTitle = "Data Logger Configuration";
  doc.DeviceDisplayName = "ZUV610";
  doc.SerialNumber = "777";
  doc.FooterText = "Generated on: now";
  doc.CoverHeroSvgResourceName = "rSVGSetupReportCoverHero";
  auto& info = doc.AddSection("Info");
  info.LayoutKind = srslReportInfo;
  info.AddNote("info body", "");
  doc.AddSection("Other").AddNote("other body", "");
  doc.AddSection("Hidden").ExportVisible = false;

  const auto saved = layout(sromExport);
  // The cover, the information section and "Other" make three pages; the section with
  // ExportVisible off adds none.
  ASSERT_EQ(saved.pages.size(), 3u);
  const auto& cover = saved.pages[0];
  EXPECT_TRUE(Has(cover, "Serial number 777"));
  EXPECT_TRUE(Has(cover, "ZUV610"));
  EXPECT_EQ(cover.pictures.size(), 1u);
  // The cover prints the title itself, so a page header there would raise the count to 2.
  EXPECT_EQ(Count(cover, "Data Logger Configuration"), 1);  // no page header on the cover
  EXPECT_TRUE(Has(saved.pages[1], "info body"));
  EXPECT_FALSE(Has(saved.pages[1], "Info"));  // the information section has no heading
  EXPECT_TRUE(Has(saved.pages[1], "Data Logger Configuration"));
  EXPECT_TRUE(Has(saved.pages[1], "Generated on: now"));
  EXPECT_TRUE(Has(saved.pages[2], "Other"));
  for (const auto& p : saved.pages) EXPECT_FALSE(Has(p, "Hidden"));

  const auto preview = layout(sromPreview);
  // The preview has no cover, so the same document is one page shorter and the information section
  // comes first.
  ASSERT_EQ(preview.pages.size(), 2u);
  EXPECT_TRUE(Has(preview.pages[0], "info body"));
  EXPECT_TRUE(Has(preview.pages[0], "Data Logger Configuration"));  // header on page 1

  // An unknown picture is hidden; the title block stays where it was.
  doc.CoverHeroSvgResourceName = "nothing";
  const auto without = layout(sromExport);
  EXPECT_TRUE(without.pages[0].pictures.empty());
}

TEST_F(Layout, TemplateTextsPrintAsTheyStand) {
  // Copies an existing footer box to get a valid font and position, then changes only what the
  // test needs. Wrapping is off so the text stays one line, which Has needs to find it.
  auto lit = tmpl.footer.boxes.back();
  lit.name = "Decoration";
  lit.text = "{page} of {pages} [Page#]";
  // With fields off the braces are plain text. The page number box of the same footer still fills
  // in its own, giving "2 / 2" on the second page.
  lit.fields = false;
  lit.left = 100;
  lit.width = 400;
  lit.wrap = false;
  tmpl.footer.boxes.push_back(lit);
  // The named header boxes never take fields, whatever the template says.
  tmpl.header.find("HeaderTitleMemo")->fields = true;
  doc.ReportTitle = "Title {page}";
  // Text from the document is not searched for fields either, so {pages} stays. The character
  // U+00FF is dropped, while the space before it is kept.
  doc.AddSection("S").AddNote("cell {pages} \u00ff", "");
  // The same character written as its two UTF-8 bytes, twice in a row: both go, and "erased" is
  // left.
  doc.AddSection("T").AddNote(std::string("erased\xc3\xbf\xc3\xbf"), "");
  const auto list = layout();
  ASSERT_EQ(list.pages.size(), 2u);
  EXPECT_TRUE(Has(list.pages[1], "{page} of {pages} [Page#]"));
  EXPECT_TRUE(Has(list.pages[1], "2 / 2"));
  EXPECT_TRUE(Has(list.pages[0], "Title {page}"));
  EXPECT_TRUE(Has(list.pages[1], "erased"));
  EXPECT_TRUE(Has(list.pages[0], "cell {pages} "));
}

}  // namespace
}  // namespace zuv
