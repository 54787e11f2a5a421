// The outside PDF tools the report tests check their files with (qpdf,
// pdfinfo and pdftotext of poppler-utils), and the fixtures of an export
// into a folder of the test's own.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "reports/gui/ucSetupReportPdf.h"
#include "reports/ucSetupReportRenderer.h"

namespace zuv::test {

struct Run {
  int status;
  std::string out;
};

// Runs a command of this test (fixed tools, paths of its own folder).
inline Run Sh(const std::string& cmd) {
  Run r{-1, ""};
  FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  r.status = ::pclose(p);
  return r;
}

inline std::string Q(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

inline int Pages(const std::filesystem::path& pdf) {
  const auto r = Sh("pdfinfo " + Q(pdf));
  const auto at = r.out.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(r.out.substr(at + 6));
}

inline std::string PageText(const std::filesystem::path& pdf, int page) {
  return Sh("pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) + " " + Q(pdf) + " -").out;
}

// What every exported report passes: qpdf finds the file sound, and the
// template it was laid out by was written as `templateFile`.
// ZUV_REPORT_SAMPLE=<file> keeps a copy to look at.
inline void ExpectSoundExport(const std::filesystem::path& pdf, const std::filesystem::path& templateFile) {
  if (const char* keep = std::getenv("ZUV_REPORT_SAMPLE"))
    std::filesystem::copy_file(pdf, keep, std::filesystem::copy_options::overwrite_existing);
  const auto check = Sh("qpdf --check " + Q(pdf));
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_TRUE(std::filesystem::exists(templateFile)) << templateFile;
}

// The fixture `Base` (with a folder `dir` of the test's own) with the PDF
// renderer installed, and the templates read from (and written to)
// `dir`/templates.
template <class Base>
class WithPdfExport : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    std::filesystem::create_directories(this->dir / "templates");
    savedFolder = SetupReportTemplateFolderProc;
    SetupReportTemplateFolderProc = [this] { return (this->dir / "templates").string() + "/"; };
    InstallSetupReportPdfRenderer();
  }
  void TearDown() override {
    SetupReportTemplateFolderProc = savedFolder;
    Base::TearDown();
  }
  std::function<std::string()> savedFolder;
};

// A folder `dir` of the test's own, made afresh and removed afterwards.
class PdfFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("zuv_pdf_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

using PdfExportTest = WithPdfExport<PdfFolderTest>;

}  // namespace zuv::test
