/*
 * Runs the export job on in-memory data files and checks the XLSX package it leaves on disk. The
 * fixture gives each test a temporary folder and a two-channel file; Job ties a job to them and
 * records the final error text and the progress lines, which the tests read after the run. The
 * package is then opened as a ZIP with libzip for entry order, raw XML and checksums, or read with
 * openpyxl, where installed, for cell values and types. Further tests cover cancelling, a blocked
 * output name, the row limit and equal output for different thread counts.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <zip.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "datafiles/ubZuvExport.h"
#include "tests/datafiles/MemoryDataFile.h"
#include "tests/datafiles/OpenpyxlReader.h"
#include "tests/platform/ZipTimes.h"

namespace fs = std::filesystem;
using namespace zuv::datafiles;
using namespace zuv::datafiles::testing;

namespace {

// Sample times are in nanoseconds, so this is one second: a last value at 2 * S gives an END TIME
// of 00:00:02 in the cell listing.
constexpr std::int64_t S = 1'000'000'000;

// Returns one entry unpacked; st.size is the unpacked length, so the buffer fits the whole text.
// An absent entry yields "<missing>", which then fails the caller's content checks.
std::string Entry(zip_t* za, const char* name) {
  zip_stat_t st;
  if (zip_stat(za, name, 0, &st) != 0) return "<missing>";
  zip_file_t* f = zip_fopen(za, name, 0);
  std::string data(st.size, '\0');
  zip_fread(f, data.data(), st.size);
  zip_fclose(f);
  return data;
}

class ExportXlsx : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, hence the writable local string; dir copies the
    // result before that buffer goes away.
    std::string tmpl = (fs::temp_directory_path() / "zuvxlsx.XXXXXX").string();
    dir = mkdtemp(tmpl.data());
    auto& a = files.Add("/data/a.zuvrec");
    // The two names carry characters that XML must escape, and this one also a control character
    // that XML 1.0 cannot hold.
    a.channels.push_back(MakeChannel(0, "Temp <&>\x01", "°C", {{0, 1.5f}, {1 * S, 0.1f}, {2 * S, -3.0f}}));
    // There is no value at second 1, so the row for that second has a gap in this channel, which
    // shows the effect of the chosen NaN format.
    a.channels.push_back(MakeChannel(5, "Hum \"x\" 'y'", "%rH", {{0, 50.0f}, {2 * S, 51.125f}}, "", "L;B"));
  }
  void TearDown() override { fs::remove_all(dir); }
  // The callbacks write into the fixture, so the fixture must outlive the job. A test may still
  // change the job's fields, or replace a callback, until it executes the job.
  std::unique_ptr<TZuvExportJob> Job(TZuvExportOptions o) {
    o.OutputDirectory = dir;
    auto job = std::make_unique<TZuvExportJob>(o);
    job->Source = files.Source();
    job->CreatorName = "dovrane";
    job->CreatorVersion = "1.00.00";
    job->OnFinished = [this](TZuvExportJob&, const std::string& e) { error = e; };
    job->OnProgress = [this](TZuvExportJob&, std::int64_t c, std::int64_t t, const std::string& m) {
      progress.push_back(std::to_string(c) + "/" + std::to_string(t) + " " + m);
    };
    return job;
  }
  std::string dir;
  MemFiles files;
  // Differs from the empty text that means success, so a job that ends without calling OnFinished
  // fails the checks.
  std::string error = "<none>";
  std::vector<std::string> progress;
};

TEST_F(ExportXlsx, PackageHasTheFiveEntriesInOrder) {
  auto job = Job(TZuvExportOptions::CreateDefaultXLSX(TZuvSystemFormats{}));
  job->Files().AddFile("/data/a.zuvrec");
  job->ExecuteSync();
  ASSERT_EQ(error, "");
  ASSERT_EQ(job->OutputPath(), dir + "/export.xlsx");
  int err = 0;
  // ZIP_CHECKCONS makes libzip compare the central directory with the local headers, so a package
  // with contradictory records does not open.
  zip_t* za = zip_open(job->OutputPath().c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
  ASSERT_NE(za, nullptr);
  const char* names[] = {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                         "xl/worksheets/sheet1.xml"};
  ASSERT_EQ(zip_get_num_entries(za, 0), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_STREQ(zip_get_name(za, i, 0), names[i]);
    zip_stat_t st;
    zip_stat_index(za, i, 0, &st);
    EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
    // rfind with position 0 can match only at the start, which makes this a prefix test: each part
    // must open with the UTF-8 byte order mark and then the XML declaration.
    EXPECT_EQ(Entry(za, names[i]).rfind("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n", 0), 0u);
  }
  const std::string sheet = Entry(za, "xl/worksheets/sheet1.xml");
  EXPECT_NE(sheet.find("\r\n  <sheetData>\r\n    <row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">*CREATOR</t></is></c></row>\r\n"),
            std::string::npos);
  EXPECT_NE(sheet.find("\r\n    <row r=\"3\"/>\r\n"), std::string::npos);  // the empty row after CREATOR
  EXPECT_NE(sheet.find("Temp &lt;&amp;&gt;</t>"), std::string::npos);  // control character dropped
  EXPECT_NE(sheet.find("Hum &quot;x&quot; &apos;y&apos;"), std::string::npos);
  // The closing text is 30 bytes long: 16 for the indented sheetData end tag with its line break
  // and 14 for the worksheet end tag with its own. Nothing may follow it.
  EXPECT_TRUE(sheet.size() > 30 && sheet.compare(sheet.size() - 30, 30, "  </sheetData>\r\n</worksheet>\r\n") == 0);
  zip_close(za);
  // The whole list is compared, so an extra, missing or reordered report fails as well.
  const std::vector<std::string> expected = {"0/2 Writing XLSX to " + dir + "/export.xlsx", "0/2 Writing XLSX data",
                                             "2/2 XLSX export finished"};
  EXPECT_EQ(progress, expected);
}

TEST_F(ExportXlsx, OutsideReaderSeesTheRightCells) {
  if (!HaveOpenpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
  auto o = TZuvExportOptions::CreateDefaultXLSX(TZuvSystemFormats{});
  // With this format the gap in the second channel becomes the number 0, seen below as C21=0:int.
  o.NaNFormatIndex = 1;
  auto job = Job(o);
  job->Files().AddFile("/data/a.zuvrec");
  job->ExecuteSync();
  ASSERT_EQ(error, "");
  const std::string cells = ReadWithOpenpyxl(job->OutputPath(), dir);
  // Whole values come back as int because their text has no decimal point: 50.0 reads as 50. The
  // float nearest to 0.1 shows as 0.100000001490116 at 15 significant digits. Rows 3, 12, 15 and
  // 18 are empty, so they have no line here but still count towards the 22.
  EXPECT_EQ(cells,
            "sheets=['Export'] rows=22\n"
            "A1='*CREATOR':str\n"
            "A2='dovrane':str\n"
            "B2='1.00.00':str\n"
            "A4='*CHANNEL_INFO':str\n"
            "A5='SN':str\n"
            "B5='ZUV1234':str\n"
            "C5='':str\n"
            "A6='NAME':str\n"
            "B6='Logger A':str\n"
            "C6='L;B':str\n"
            "A7='ID':str\n"
            "B7=0:int\n"
            "C7=5:int\n"
            "A8='START TIME':str\n"
            "B8='01.01.2000 00:00:00 (UTC)':str\n"
            "C8='01.01.2000 00:00:00 (UTC)':str\n"
            "A9='END TIME':str\n"
            "B9='01.01.2000 00:00:02 (UTC)':str\n"
            "C9='01.01.2000 00:00:02 (UTC)':str\n"
            "A10='MEASUREMENTS':str\n"
            "B10=3:int\n"
            "C10=2:int\n"
            "A11='FILE':str\n"
            "B11='/data/a.zuvrec':str\n"
            "C11='/data/a.zuvrec':str\n"
            "A13='*CHANNEL_NAMES':str\n"
            "A14='SEKUNDEN':str\n"
            "B14='Temp <&>':str\n"
            "C14='Hum \"x\" \\'y\\'':str\n"
            "A16='*CHANNEL_UNITS':str\n"
            "A17='s':str\n"
            "B17='°C':str\n"
            "C17='%rH':str\n"
            "A19='*CHANNEL_DATA':str\n"
            "A20=0:int\n"
            "B20=1.5:float\n"
            "C20=50:int\n"
            "A21=1:int\n"
            "B21=0.100000001490116:float\n"
            "C21=0:int\n"
            "A22=2:int\n"
            "B22=-3:int\n"
            "C22=51.125:float\n");
}

TEST_F(ExportXlsx, DateColumnsAndMissingTextsAreTextCells) {
  if (!HaveOpenpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
  auto o = TZuvExportOptions::CreateDefaultXLSX(TZuvSystemFormats{});
  // This layout splits the time into date, time of day and milliseconds. They take columns A to C,
  // so the channels move to D and E.
  o.TimeColumnIndex = 4;
  o.NaNFormatIndex = 2;
  auto job = Job(o);
  job->System.Format.TimeSeparator = ':';
  job->Files().AddFile("/data/a.zuvrec");
  job->ExecuteSync();
  ASSERT_EQ(error, "");
  const std::string cells = ReadWithOpenpyxl(job->OutputPath(), dir);
  EXPECT_NE(cells.find("A14='DATUM':str\nB14='ZEIT':str\nC14='MS':str\n"), std::string::npos) << cells;
  EXPECT_NE(cells.find("A17='dd.mm.yyyy':str\nB17='hh:nn:ss':str\nC17='zzz':str\n"), std::string::npos) << cells;
  // Row 21 is the second data row, at second 1. The gap in the second channel is now the text NaN,
  // so that cell has type str and not a number type.
  EXPECT_NE(cells.find("A21='01.01.2000':str\nB21='00:00:01':str\nC21='000':str\nD21=0.100000001490116:float\nE21='NaN':str\n"),
            std::string::npos) << cells;
}

TEST_F(ExportXlsx, LineBreaksAndEscapeLookalikesComeBackAsWritten) {
  // XML readers turn a literal carriage return into a line feed, and a
  // workbook reader turns "_xHHHH_" into the character it names.
  files.Add("/data/b.zuvrec").channels.push_back(
      MakeChannel(0, "Hum\r\nrel\rx", "a_x0041_b_X00e9_", {{0, 1.0f}}));
  auto job = Job(TZuvExportOptions::CreateDefaultXLSX(TZuvSystemFormats{}));
  job->Files().AddFile("/data/b.zuvrec");
  job->ExecuteSync();
  ASSERT_EQ(error, "");
  int err = 0;
  zip_t* za = zip_open(job->OutputPath().c_str(), ZIP_RDONLY, &err);
  ASSERT_NE(za, nullptr);
  const std::string sheet = Entry(za, "xl/worksheets/sheet1.xml");
  zip_close(za);
  // Each carriage return is written as _x000D_ while the line feed stays literal: "Hum\r\nrel\rx"
  // becomes Hum_x000D_, a line feed, then rel_x000D_x.
  EXPECT_NE(sheet.find(">Hum_x000D_\nrel_x000D_x</t>"), std::string::npos);
  // Only the underscore that opens a lookalike is escaped, as _x005F_, so a reader decodes it back
  // to "_" and leaves the rest as text. The upper-case X form is treated the same way.
  EXPECT_NE(sheet.find(">a_x005F_x0041_b_x005F_X00e9_</t>"), std::string::npos);
  // The raw XML checks above come before this skip, so they also run on machines without openpyxl.
  if (!HaveOpenpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
  const std::string cells = ReadWithOpenpyxl(job->OutputPath(), dir, true);
  EXPECT_NE(cells.find("B14='Hum\\r\\nrel\\rx':str\n"), std::string::npos) << cells;
  EXPECT_NE(cells.find("B17='a_x0041_b_X00e9_':str\n"), std::string::npos) << cells;
}

TEST_F(ExportXlsx, CancelBuildsNoPackage) {
  std::vector<std::pair<std::int64_t, float>> many;
  for (int i = 0; i < 30'000; ++i) many.push_back({i * S, static_cast<float>(i)});
  files.Add("/data/long.zuvrec").channels.push_back(MakeChannel(0, "L", "-", many));
  auto job = Job(TZuvExportOptions::CreateDefaultXLSX(TZuvSystemFormats{}));
  job->Files().AddFile("/data/long.zuvrec");
  // Replaces the fixture's recorder, so progress stays empty here. The cancel comes from inside
  // the job's own callback, once the first step has been reported.
  job->OnProgress = [](TZuvExportJob& j, std::int64_t c, std::int64_t, const std::string&) {
    if (c == 1) j.CancelAsync();
  };
  job->ExecuteAsync();
  // The outcome and the folder are looked at only after the job has ended; before that, error
  // could still hold its start text.
  job->WaitFor();
  EXPECT_EQ(error, kExportCancelled);
  // An empty folder shows that no partial or temporary file stays behind either.
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(ExportXlsx, APackageThatCannotTakeItsNameLeavesNothing) {
  fs::create_directories(dir + "/export.xlsx/inner");  // a folder where the package belongs
  auto job = Job(TZuvExportOptions::CreateDefaultXLSX(TZuvSystemFormats{}));
  job->Files().AddFile("/data/a.zuvrec");
  job->ExecuteSync();
  // Only the start of the message is compared; the reason after the colon is left open and printed
  // if the check fails.
  EXPECT_EQ(error.rfind("Cannot write the file " + dir + "/export.xlsx: ", 0), 0u) << error;
  // The blocking folder is the single item left, so no temporary file remains beside it, and its
  // inner folder must still be there.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  EXPECT_TRUE(fs::is_directory(dir + "/export.xlsx/inner"));
}

TEST_F(ExportXlsx, MoreRowsThanASheetHoldsIsAnError) {
  // 19 rows of sections and markers, then the values: one too many. A
  // lower limit stands in for the sheet's 1,048,576 rows to keep this fast.
  std::vector<std::pair<std::int64_t, float>> many;
  // 982 distinct times, hence 982 data rows: with the 19 rows before them the sheet needs 1001,
  // one more than the limit of 1000 set below.
  const std::int64_t rows = 1000 - 19 + 1;
  many.reserve(rows);
  for (std::int64_t i = 0; i < rows; ++i) many.push_back({i * 1000, 1.0f});
  files.Add("/data/huge.zuvrec").channels.push_back(MakeChannel(0, "H", "-", std::move(many)));
  auto job = Job(TZuvExportOptions::CreateDefaultXLSX(TZuvSystemFormats{}));
  job->Files().AddFile("/data/huge.zuvrec");
  EXPECT_EQ(job->XlsxRowLimit, kXlsxMaxRows);
  job->XlsxRowLimit = 1000;
  job->ExecuteSync();
  EXPECT_EQ(error, "The export has more rows than an XLSX sheet holds (1000).");
  // The same job runs again with a limit that fits exactly, which shows that the limit itself is
  // still allowed. OnFinished overwrites the earlier error text.
  job->XlsxRowLimit = 1001;
  job->ExecuteSync();
  EXPECT_EQ(error, "");
  fs::remove(job->OutputPath());
  // With the good package removed the folder must be empty, so the failed run left nothing behind.
  EXPECT_TRUE(fs::is_empty(dir));
}

}  // namespace

// The content of a fixed export: the entries in order, and the size and
// CRC-32 of each one's unpacked bytes (cell texts, tags, row numbers). The
// deflated bytes may change; what a reader unpacks may not.
TEST_F(ExportXlsx, ContentIsPinned) {
  std::vector<std::pair<std::int64_t, float>> values;
  // The values mix number shapes: every 50th is NaN, starting at i = 7, and every third is scaled
  // by 1e-5. For example, i = 0 gives about -0.00091 and i = 1 gives -90.63.
  for (int i = 0; i < 3000; ++i)
    values.push_back({std::int64_t(i) * S / 10, i % 50 == 7 ? std::nanf("") : float((i % 613) * 0.37 - 91.0) * (i % 3 ? 1.0f : 1e-5f)});
  // SetUp already filled this path, and the new channel joins the two that are there. Their times
  // 0, 1 and 2 s fall on the 0.1 s grid, so they add no rows.
  files.Add("/data/a.zuvrec").channels.push_back(MakeChannel(9, "Wide", "V", values));
  struct Case {
    // These go into TimeColumnIndex and NaNFormatIndex; the sheet's size and checksum depend on
    // both.
    int time, nan;
    std::size_t sheetSize;
    std::uint32_t sheetCrc;
  };
  // The four fixed entries, whatever the layout.
  struct Fixed {
    const char* name;
    std::size_t size;
    std::uint32_t crc;
  };
  const Fixed fixed[] = {{"[Content_Types].xml", 582, 2022572605u},
                         {"_rels/.rels", 308, 841451000u},
                         {"xl/workbook.xml", 306, 194785216u},
                         {"xl/_rels/workbook.xml.rels", 309, 3159056662u}};
  for (const Case& c : {Case{0, 0, 695125, 592875950u}, Case{1, 1, 625067, 1748008858u},
                        Case{4, 2, 1300977, 1254550505u}}) {
    auto o = TZuvExportOptions::CreateDefaultXLSX(TZuvSystemFormats{});
    o.TimeColumnIndex = c.time;
    o.NaNFormatIndex = c.nan;
    auto job = Job(o);
    job->Files().AddFile("/data/a.zuvrec");
    job->ExecuteSync();
    ASSERT_EQ(error, "");
    int err = 0;
    zip_t* za = zip_open(job->OutputPath().c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    ASSERT_NE(za, nullptr);
    ASSERT_EQ(zip_get_num_entries(za, 0), 5);
    // The checksum is taken over the bytes Entry unpacked, not read from the archive's own record.
    auto crcOf = [](const std::string& s) {
      return std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(s.data()), uInt(s.size())));
    };
    for (int i = 0; i < 4; ++i) {
      EXPECT_STREQ(zip_get_name(za, i, 0), fixed[i].name);
      const std::string e = Entry(za, fixed[i].name);
      EXPECT_EQ(e.size(), fixed[i].size) << fixed[i].name;
      EXPECT_EQ(crcOf(e), fixed[i].crc) << fixed[i].name;
    }
    EXPECT_STREQ(zip_get_name(za, 4, 0), "xl/worksheets/sheet1.xml");
    const std::string sheet = Entry(za, "xl/worksheets/sheet1.xml");
    EXPECT_EQ(sheet.size(), c.sheetSize) << c.time;
    EXPECT_EQ(crcOf(sheet), c.sheetCrc) << c.time;
    zip_close(za);
  }
}

// A sheet of many deflate pieces: the package is the same for any number of
// deflating threads, well packed, and an outside reader gets every cell.
TEST_F(ExportXlsx, PackageIsTheSameForAnyNumberOfDeflateThreads) {
  std::vector<std::pair<std::int64_t, float>> values;
  for (int i = 0; i < 20'000; ++i) values.push_back({std::int64_t(i) * S / 100, float(std::sin(i * 0.001) * 1000.0)});
  // Wave becomes the third channel of the file from SetUp, which is why its last value is looked
  // for in column D.
  files.Add("/data/a.zuvrec").channels.push_back(MakeChannel(9, "Wave", "V", values));
  std::string first;
  for (int threads : {1, 2, 4, 7}) {
    auto job = Job(TZuvExportOptions::CreateDefaultXLSX(TZuvSystemFormats{}));
    job->XlsxDeflateThreads = threads;
    job->Files().AddFile("/data/a.zuvrec");
    job->ExecuteSync();
    ASSERT_EQ(error, "");
    std::ifstream in(job->OutputPath(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // ZIP entries carry modification times, which can differ between runs with equal content. The
    // expected count is one for each of the five entries.
    EXPECT_EQ(ziptimes::BlankTimes(bytes), 5u);
    // The run with one thread becomes the reference, and only its content is examined; later runs
    // just have to equal it byte for byte.
    if (first.empty()) {
      first = bytes;
      int err = 0;
      zip_t* za = zip_open(job->OutputPath().c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
      ASSERT_NE(za, nullptr);
      zip_stat_t st;
      ASSERT_EQ(zip_stat(za, "xl/worksheets/sheet1.xml", 0, &st), 0);
      EXPECT_GT(st.size, 2'000'000u);      // some twenty pieces
      EXPECT_LT(st.comp_size, st.size / 4);  // packed about as well as one stream
      zip_close(za);
      if (HaveOpenpyxl()) {
        const std::string cells = ReadWithOpenpyxl(job->OutputPath(), dir);
        EXPECT_NE(cells.find("sheets=['Export'] rows=20019\n"), std::string::npos) << cells.substr(0, 200);
        char last[96];
        // The last of 20,000 values stands in row 19 + 20,000 = 20019, at 19,999 hundredths of a
        // second, or 199.99. It is formatted with the same 15 digits as the cells.
        std::snprintf(last, sizeof last, "D20019=%.15g:float\n", double(values.back().second));
        EXPECT_NE(cells.find("A20019=199.99:float\n"), std::string::npos);
        EXPECT_NE(cells.find(last), std::string::npos) << last;
      }
    } else {
      // Comparing inside EXPECT_TRUE keeps a mismatch from printing both binary packages.
      EXPECT_TRUE(bytes == first) << threads << " threads";
    }
    fs::remove(job->OutputPath());
  }
}
