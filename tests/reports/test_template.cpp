// Template files: names, the default written when missing, and the reader's
// limits and messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "reports/ucSetupReportTemplate.h"

namespace zuv {
namespace {

namespace fs = std::filesystem;

std::string ErrorOf(const std::string& text) {
  try {
    ParseReportTemplate(text, "t.json");
  } catch (const EReportTemplate& e) {
    return e.what();
  }
  return "";
}

TEST(ReportTemplate, Names) {
  // Known names match whatever their case and come back as they were spelled.
  EXPECT_EQ(ResolveTemplateName("SETUP-REPORT-ZUV610C.FR3"), "SETUP-REPORT-ZUV610C.FR3");
  EXPECT_EQ(ResolveTemplateName("setup-report-zuv880.fr3"), "setup-report-zuv880.fr3");
  // An unknown name falls back to a known template: one containing 610 gets the ZUV610c template,
  // the others here the general one. A path is treated like any other unknown name, so none of it
  // reaches the file name.
  EXPECT_EQ(ResolveTemplateName("my-610-report"), "setup-report-zuv610c.fr3");
  EXPECT_EQ(ResolveTemplateName("other"), "setup-report-zuv6x0wxd.fr3");
  EXPECT_EQ(ResolveTemplateName("../../etc/passwd"), "setup-report-zuv6x0wxd.fr3");
  EXPECT_EQ(TemplateFileName("setup-report-zuv610c.fr3"), "setup-report-zuv610c.json");
}

TEST(ReportTemplate, DefaultRoundTripsAndUnknownKeysAreIgnored) {
  const TReportTemplate d = DefaultReportTemplate();
  const std::string json = ReportTemplateToJson(d);
  const TReportTemplate back = ParseReportTemplate(json, "d.json");
  // Compares the written forms, so a field that the writer left out would go unnoticed here.
  EXPECT_EQ(ReportTemplateToJson(back), json);
  EXPECT_FALSE(back.header.firstPage);
  ASSERT_EQ(back.footer.boxes.size(), 3u);
  EXPECT_EQ(back.footer.boxes[2].name, "FooterPageMemo");
  EXPECT_EQ(back.footer.boxes[2].text, "{page} / {pages}");
  EXPECT_TRUE(back.footer.boxes[2].fields);

  const auto t = ParseReportTemplate(
      R"({"page": {"width_mm": 216, "future": [1, 2]}, "script": "rm -rf /",
          "footer": {"boxes": [{"name": "X", "text": "{page}", "frame": {"lines": ["top"]}, "color": "#102030"}]}})",
      "t.json");
  EXPECT_EQ(t.paperWidthMm, 216);
  ASSERT_EQ(t.footer.boxes.size(), 1u);
  // The text holds {page}, yet fields stays false: the placeholder alone does not turn it on,
  // unlike in the default footer, where it is set.
  EXPECT_FALSE(t.footer.boxes[0].fields);
  EXPECT_EQ(t.footer.boxes[0].frame, rfTop);
  EXPECT_EQ(t.footer.boxes[0].color, ReportHex(0x102030));
}

TEST(ReportTemplate, ErrorsNameFileAndKey) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Paths in the messages count boxes from 0; the empty box {} is valid, so the bad font size is
  // reported at boxes[1]. Widths are checked together with the margins: 60 - 20 - 20 leaves 20 mm,
  // under the 40 required. 1e308 is still a finite number and fails on its range.
  const Case cases[] = {
      {"", "Setup report template \"t.json\": the file is not valid JSON."},
      {"[1]", "Setup report template \"t.json\": the file does not hold a JSON object."},
      {"{}", "Setup report template \"t.json\" does not contain a report page."},
      {R"({"page": {"width_mm": 5}})", "Setup report template \"t.json\": \"page.width_mm\" must be a number from 50 to 1000."},
      {R"({"page": {"margins_mm": {"left": "x"}}})", "Setup report template \"t.json\": \"page.margins_mm.left\" must be a number."},
      {R"({"page": {"width_mm": 60, "margins_mm": {"left": 20, "right": 20}}})",
       "Setup report template \"t.json\": \"page.margins_mm\" must leave at least 40 mm of the page width."},
      {R"({"page": {}, "header": {"boxes": [{}, {"font": {"size": 200}}]}})",
       "Setup report template \"t.json\": \"header.boxes[1].font.size\" must be a number from 1 to 96."},
      {R"({"page": {}, "footer": {"boxes": [{"color": "red"}]}})",
       "Setup report template \"t.json\": \"footer.boxes[0].color\" must be a colour \"#RRGGBB\"."},
      {R"({"page": {}, "footer": {"boxes": [{"align": "justify"}]}})",
       "Setup report template \"t.json\": \"footer.boxes[0].align\" must be one of \"left\", \"center\", \"right\"."},
      {R"({"page": {}, "footer": {"boxes": [7]}})", "Setup report template \"t.json\": \"footer.boxes[0]\" must be an object."},
      {R"({"page": {}, "footer": {"height": 1e308}})", "Setup report template \"t.json\": \"footer.height\" must be a number from 0 to 300."},
      {R"({"page": {}, "header": {"boxes": [{"frame": {"lines": ["middle"]}}]}})",
       "Setup report template \"t.json\": \"header.boxes[0].frame.lines\" must hold only \"left\", \"top\", \"right\" and \"bottom\"."},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.text), c.message) << c.text;

  std::string many = R"({"page": {}, "header": {"boxes": [)";
  // Empty boxes are valid, so 65 of them break nothing but the limit of 64.
  for (int i = 0; i < 65; ++i) many += std::string(i ? "," : "") + "{}";
  EXPECT_EQ(ErrorOf(many + "]}}"), "Setup report template \"t.json\": \"header.boxes\" must hold at most 64 boxes.");
  // The brackets balance and the outermost value is an array, so this message also shows that
  // depth is checked before the demand for an object.
  EXPECT_EQ(ErrorOf(std::string(100, '[') + std::string(100, ']')),
            "Setup report template \"t.json\": the file nests deeper than 16 levels.");
  // The name alone fills the limit, and the JSON around it goes over.
  EXPECT_EQ(ErrorOf(R"({"page": {}, "name": ")" + std::string(kMaxTemplateFileSize, 'x') + "\"}"),
            "Setup report template \"t.json\": the file is larger than 262144 bytes.");
}

TEST(ReportTemplate, AMissingFileIsWrittenWithTheDefault) {
  // The process id keeps parallel runs apart; the removal clears what an earlier run with the same
  // id may have left.
  const fs::path dir = fs::temp_directory_path() / ("zuv_tmpl_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  // Neither folder level exists yet, so the load has to create both. File names are appended
  // directly, hence the closing slash.
  const std::string folder = (dir / "sub").string() + "/";
  const TReportTemplate t = LoadReportTemplate("SETUP-REPORT-ZUV610C.FR3", folder);
  // The file takes the spelling of the requested name, which matters where file names are
  // case-sensitive.
  EXPECT_TRUE(fs::exists(folder + "SETUP-REPORT-ZUV610C.json"));
  EXPECT_EQ(t.footer.boxes.size(), 3u);
  // An existing file is used as it is; a broken one is an error naming it.
  {
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // load.
    std::ofstream(folder + "setup-report-zuv880.json") << R"({"page": {"height_mm": 200}})";
  }
  EXPECT_EQ(LoadReportTemplate("setup-report-zuv880.fr3", folder).paperHeightMm, 200);
  {
    // Opening truncates the valid file. The next load must read it anew, as a remembered template
    // would hide the error.
    std::ofstream(folder + "setup-report-zuv880.json") << "{broken";
  }
  // EXPECT_THROW checks only the type, so the inner catch compares the text and throws again.
  EXPECT_THROW(
      {
        try {
          LoadReportTemplate("setup-report-zuv880.fr3", folder);
        } catch (const EReportTemplate& e) {
          EXPECT_STREQ(e.what(), "Setup report template \"setup-report-zuv880.json\": the file is not valid JSON.");
          throw;
        }
      },
      EReportTemplate);
  // Nothing but the templates is left in the folder.
  int files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++files;
  // The written default and the hand-made zuv880 file; a temporary file left behind by the writing
  // would make it three.
  EXPECT_EQ(files, 2);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zuv
