/*
 * Runs the export job from options to finished file and compares the bytes it wrote. The fixture
 * gives every test a fresh output directory and data files held in memory; Job() wires these to a
 * job whose callbacks record the error text, the progress lines and the number of finishes. A test
 * adjusts the options, adds input files, executes the job and then reads the output back through
 * ReadAll and DataLines. The rounding test calls the number formatter directly, and the last test
 * writes a real container file and reads it through the job's default source.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <filesystem>
#include <mutex>
#include <fstream>
#include <sstream>

#include "core/ubZuvZip.h"
#include "datafiles/ubZuvExport.h"
#include "datafiles/ubZuvExportFormat.h"
#include "tests/datafiles/MemoryDataFile.h"

namespace fs = std::filesystem;
using namespace zuv::datafiles;
using namespace zuv::datafiles::testing;

namespace {

// Stamp 0 is 2000-01-01 00:00:00 UTC, as the START TIME cells expected below show.
constexpr std::int64_t S = 1'000'000'000;  // one second in stamps

// Binary mode keeps \r\n and the byte order mark as written, so whole files can be compared. A
// file that cannot be opened reads as an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class ExportCsv : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "zuvexport.XXXXXX").string();
    dir = mkdtemp(tmpl.data());
    auto& a = files.Add("/data/a.zuvrec");
    a.channels.push_back(MakeChannel(0, "Temp", "°C", {{0, 1.5f}, {1 * S, 2.25f}, {2 * S, -3.0f}}));
    // Hum has no value at second 1, which gives the merged output a row with a missing cell.
    a.channels.push_back(MakeChannel(1, "Hum", "%rH", {{0, 50.0f}, {2 * S, 51.125f}}));
  }
  void TearDown() override { fs::remove_all(dir); }

  // The callbacks capture the fixture, so a job must not outlive it. The caller's OutputDirectory
  // is overwritten, so a test that needs a different one has to build its job itself.
  std::unique_ptr<TZuvExportJob> Job(TZuvExportOptions o = TZuvExportOptions::CreateDefaultCSV()) {
    o.OutputDirectory = dir;
    auto job = std::make_unique<TZuvExportJob>(o);
    job->Source = files.Source();
    job->CreatorName = "dovrane";
    job->CreatorVersion = "1.00.00";
    // Fixed separators keep the date and time cells independent of the machine's settings.
    job->System.Format.TimeSeparator = ':';
    job->System.Format.DateSeparator = '.';
    job->OnFinished = [this](TZuvExportJob&, const std::string& e) { error = e; ++finished; };
    job->OnProgress = [this](TZuvExportJob&, std::int64_t c, std::int64_t t, const std::string& m) {
      progress.push_back(std::to_string(c) + "/" + std::to_string(t) + " " + m);
    };
    return job;
  }
  // The lines of CHANNEL_DATA after its marker.
  static std::vector<std::string> DataLines(const std::string& text) {
    std::vector<std::string> lines;
    // The marker with its line break is 15 characters long. If it is absent, at is npos and the
    // loop is not entered, which gives an empty list. Rows must end in \r\n, so output with
    // another LineBreak cannot be split here.
    const std::size_t at = text.find("*CHANNEL_DATA\r\n");
    std::size_t p = at + 15;
    while (at != std::string::npos && p < text.size()) {
      const std::size_t e = text.find("\r\n", p);
      lines.push_back(text.substr(p, e - p));
      p = e + 2;
    }
    return lines;
  }

  std::string dir;
  MemFiles files;
  // Success is reported as an empty string, so this start value tells a good export from a
  // callback that never ran.
  std::string error = "<none>";
  int finished = 0;
  std::vector<std::string> progress;
};

TEST_F(ExportCsv, WholeFileWithSectionsMergeAndProgress) {
  auto job = Job();
  job->Files().AddFile("/data/a.zuvrec");
  job->ExecuteSync();
  EXPECT_EQ(error, "");
  EXPECT_EQ(finished, 1);
  const std::string out = dir + "/export.csv";
  EXPECT_EQ(job->OutputPath(), out);
  EXPECT_EQ(ReadAll(out),
            "\xEF\xBB\xBF*CREATOR\r\n"
            "dovrane;1.00.00\r\n"
            "\r\n"
            "*CHANNEL_INFO\r\n"
            "SN;ZUV1234;ZUV1234\r\n"
            "NAME;Logger A;Logger A\r\n"
            "ID;0;1\r\n"
            "START TIME;01.01.2000 00:00:00 (UTC);01.01.2000 00:00:00 (UTC)\r\n"
            "END TIME;01.01.2000 00:00:02 (UTC);01.01.2000 00:00:02 (UTC)\r\n"
            "MEASUREMENTS;3;2\r\n"
            "FILE;/data/a.zuvrec;/data/a.zuvrec\r\n"
            "\r\n"
            "*CHANNEL_NAMES\r\n"
            "SECONDS;Temp;Hum\r\n"
            "\r\n"
            "*CHANNEL_UNITS\r\n"
            "s;°C;%rH\r\n"
            "\r\n"
            "*CHANNEL_DATA\r\n"
            "0,000000;1,500;50,000\r\n"
            "1,000000;2,250;\r\n"
            "2,000000;-3,000;51,125\r\n");
  // The header message names the final path, although the data goes through a temporary file
  // first.
  const std::vector<std::string> expected = {"0/2 Writing CSV header to " + out, "0/2 Writing CSV data",
                                             "2/2 CSV export finished"};
  EXPECT_EQ(progress, expected);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);  // no temporary left
}

TEST_F(ExportCsv, TimeColumnLayouts) {
  // 2019-03-05 14:07:45.123 UTC
  const std::int64_t t = (7003LL * 86400 + 14 * 3600 + 7 * 60 + 45) * S + 123'000'000;
  // 7003 days lead from 2000-01-01 to 2019-03-05, and 14:07:45 is 50865 seconds into the day: 7003
  // * 86400 + 50865 = 605110065, the seconds expected for layout 0.
  files.Add("/data/t.zuvrec").channels.push_back(MakeChannel(3, "V", "V", {{t, 1.0f}}));
  const struct { int index; const char* names; const char* units; const char* row; } cases[] = {
      {0, "SECONDS;V", "s;V", "605110065,123000;1,000"},
      {1, "DATE/TIME MS;V", "dd.mm.yyyy hh:nn:ss,zzz;V", "05.03.2019 14:07:45,123;1,000"},
      {2, "DATE/TIME;V", "dd.mm.yyyy hh:nn:ss;V", "05.03.2019 14:07:45;1,000"},
      {3, "DATE;TIME;V", "dd.mm.yyyy;hh:nn:ss;V", "05.03.2019;14:07:45;1,000"},
      {4, "DATE;TIME;MS;V", "dd.mm.yyyy;hh:nn:ss;zzz;V", "05.03.2019;14:07:45;123;1,000"},
  };
  for (const auto& c : cases) {
    auto o = TZuvExportOptions::CreateDefaultCSV();
    o.TimeColumnIndex = c.index;
    auto job = Job(o);
    job->Files().AddFile("/data/t.zuvrec");
    job->ExecuteSync();
    ASSERT_EQ(error, "");
    const std::string text = ReadAll(job->OutputPath());
    // The marker in front and the line break behind make this match the complete line, so an extra
    // or lacking column fails.
    EXPECT_NE(text.find(std::string("*CHANNEL_NAMES\r\n") + c.names + "\r\n"), std::string::npos) << c.index;
    EXPECT_NE(text.find(std::string("*CHANNEL_UNITS\r\n") + c.units + "\r\n"), std::string::npos) << c.index;
    EXPECT_EQ(DataLines(text), std::vector<std::string>{c.row}) << c.index;
  }
}

TEST_F(ExportCsv, MissingValueFormsAndNumberFormats) {
  // The second row is the one where Hum has no value. The missing value is written as nothing, 0
  // or NaN and does not take on the number format: with the exponent format it is a bare 0.
  const struct { int nan, number; const char* row1; const char* row2; } cases[] = {
      {0, 0, "0,000000;1,500;50,000", "1,000000;2,250;"},
      {1, 1, "0,000000;1,500E+00;5,000E+01", "1,000000;2,250E+00;0"},
      {2, 2, "0,000000;1,5;50", "1,000000;2,25;NaN"},
  };
  for (const auto& c : cases) {
    auto o = TZuvExportOptions::CreateDefaultCSV();
    o.NaNFormatIndex = c.nan;
    o.NumberFormatIndex = c.number;
    auto job = Job(o);
    job->Files().AddFile("/data/a.zuvrec");
    job->ExecuteSync();
    ASSERT_EQ(error, "");
    const auto lines = DataLines(ReadAll(job->OutputPath()));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], c.row1);
    EXPECT_EQ(lines[1], c.row2);
  }
  // The full form widens the float: 0.1f is not 0.1.
  std::string s;
  AppendGeneral15(s, 0.1f, '.');
  EXPECT_EQ(s, "0.100000001490116");
  // The pairs sit on both sides of the switch to exponent form: 1e-5 is still written out while
  // 1e-6 is not, and 15 integer digits fit while 1e15 does not.
  const struct { double v; const char* text; } general[] = {
      {1e-5, "0.00001"}, {1e-6, "1E-6"}, {123456789012345.0, "123456789012345"}, {1e15, "1E15"},
      {-2.5e20, "-2.5E20"}, {0.0, "0"}, {std::nan(""), "NaN"}, {-HUGE_VAL, "-INF"}};
  for (const auto& g : general) {
    // AppendGeneral15 adds to the string, so the previous text has to go first.
    s.clear();
    AppendGeneral15(s, g.v, '.');
    EXPECT_EQ(s, g.text);
  }
}

// The 15-digit form against the C library's correctly rounded exponent
// form of the same value: random floats and doubles of every magnitude,
// exact halves at the 16th digit (1 + odd / 2^15 has 16 digits, ending in 5),
// and the neighbours of the decade and range edges.
TEST(ExportFormat, General15DigitsAreCorrectlyRounded) {
  std::vector<double> values;
  // The fixed seed makes a failure repeatable.
  std::mt19937_64 rng(16);
  for (int i = 0; i < 200'000; ++i) {
    // Random bits taken as a float spread over all exponents. Infinities and NaN are left out
    // because the check below compares values, and NaN equals nothing.
    const auto f = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
    if (std::isfinite(f)) values.push_back(f);
    const auto d = std::bit_cast<double>(rng());
    if (std::isfinite(d)) values.push_back(d);
    // Where cells usually are: a few digits either side of the point.
    values.push_back(std::ldexp(static_cast<double>(rng() >> 11), -static_cast<int>(rng() % 120)));
  }
  // The step of 2 keeps j odd. At scale 0, j = 1 gives 1.000030517578125, whose sixteenth digit is
  // a final 5, so rounding to 15 digits has to settle an exact tie.
  for (std::uint32_t j = 1; j < 4096; j += 2)
    for (int scale : {-16, -4, 0, 7, 30}) values.push_back(std::ldexp(1.0 + j / 32768.0, scale));
  // The factors land around the point where rounding carries into the next decade: 1 - 4e-16 has
  // 15 nines followed by a 6 and rounds up to 1, while 1 - 6e-16 has a 4 there and stays at the
  // nines.
  for (double edge = 1e-6; edge < 1e17; edge *= 10)
    for (double v : {edge, std::nextafter(edge, 0.0), std::nextafter(edge, HUGE_VAL)})
      for (double w : {v, v * (1 - 5e-16), v * (1 - 4e-16), v * (1 - 6e-16)}) values.push_back(w);
  std::size_t wrong = 0;
  for (const double v : values) {
    for (const double x : {v, -v}) {
      std::string s;
      AppendGeneral15(s, x, '.');
      char ref[48];
      std::snprintf(ref, sizeof ref, "%.14e", x);
      // The two texts are laid out differently, for example 1E15 against 1.00000000000000e+15, so
      // they are compared as parsed values. The second condition rejects a lower-case e or a plus
      // sign, which parsing would accept.
      const bool same = std::strtod(s.c_str(), nullptr) == std::strtod(ref, nullptr) &&
                        s.find_first_of("e+") == std::string::npos;
      // Counts every mismatch but prints just the first ten; hexfloat shows the exact value to
      // reproduce.
      if (!same && ++wrong <= 10) ADD_FAILURE() << std::hexfloat << x << ": " << s << " vs " << ref;
    }
  }
  EXPECT_EQ(wrong, 0u) << "of " << 2 * values.size();
}

TEST_F(ExportCsv, TwoFilesAtDifferentRatesMergeByTime) {
  auto& b = files.Add("/data/b.zuvrec");
  // A second logger recording every 500 ms, starting later than the first.
  b.channels.push_back(MakeChannel(0, "Press", "hPa", {{S / 2, 1000.0f}, {S, 1001.0f}, {3 * S / 2, 1002.0f}}, "77", "B"));
  auto o = TZuvExportOptions::CreateDefaultCSV();
  o.NaNFormatIndex = 2;
  o.DecimalSeparator = '.';
  auto job = Job(o);
  job->Files().AddFile("/data/a.zuvrec");
  job->Files().AddFile("/data/b.zuvrec");
  job->ExecuteSync();
  ASSERT_EQ(error, "");
  const std::string text = ReadAll(job->OutputPath());
  EXPECT_NE(text.find("SN;ZUV1234;ZUV1234;ZUV77\r\n"), std::string::npos);
  // The rows are the union of both files' times. Second 1 occurs in both and gives one row with
  // values from each, while the other rows have NaN for the channels that recorded nothing then.
  const std::vector<std::string> expected = {
      "0.000000;1.500;50.000;NaN",    "0.500000;NaN;NaN;1000.000",   "1.000000;2.250;NaN;1001.000",
      "1.500000;NaN;NaN;1002.000",    "2.000000;-3.000;51.125;NaN"};
  EXPECT_EQ(DataLines(text), expected);
}

TEST_F(ExportCsv, RangeBoundsInWholeMillisecondsRoundedTwice) {
  // 1.49995 ms: to tenths of microseconds 14999.5 -> 15000 (even), then
  // 1.5 ms -> 2 ms (even). One rounding would give 1 ms.
  EXPECT_EQ(NsToMilliseconds(1'499'950), 2);
  // Ties go to the even millisecond: 2.5 becomes 2 and 3.5 becomes 4.
  EXPECT_EQ(NsToMilliseconds(2'500'000), 2);
  EXPECT_EQ(NsToMilliseconds(3'500'000), 4);
  EXPECT_EQ(NsToMilliseconds(-1'500'000), -2);
  files.Add("/data/r.zuvrec").channels.push_back(
      MakeChannel(0, "X", "-", {{1'000'000, 1.0f}, {1'499'950, 2.0f}, {3'000'000, 3.0f}}));
  const double ms = 1.0 / 86'400'000.0;
  // Day 36526 is stamp 0. The range from 2 to 3 ms takes the value at 1.49995 ms because that
  // stamp counts as 2 ms, although its time cell reads 0.001500; the range up to 1 ms leaves it
  // out for the same reason. A range without values still ends as a successful export with no data
  // rows.
  const struct { double start, end; std::vector<std::string> rows; } cases[] = {
      {36526 + 2 * ms, 36526 + 3 * ms, {"0.001500;2.000", "0.003000;3.000"}},
      {36526 + 0 * ms, 36526 + 1 * ms, {"0.001000;1.000"}},
      {36526 - 10 * ms, 36526 - 5 * ms, {}},  // ends before the first value
  };
  for (const auto& c : cases) {
    // The fixture's list is shared by the jobs of this loop, so the lines of the previous case are
    // dropped.
    progress.clear();
    auto o = TZuvExportOptions::CreateDefaultCSV();
    o.DecimalSeparator = '.';
    auto job = Job(o);
    job->Files().AddFile("/data/r.zuvrec");
    job->TimeRange = TZuvExportTimeRange::FromRange(c.start, c.end);
    job->ExecuteSync();
    ASSERT_EQ(error, "");
    const std::string text = ReadAll(job->OutputPath());
    EXPECT_EQ(DataLines(text), c.rows);
    EXPECT_EQ(progress.back(), "1/1 CSV export finished");
  }
}

TEST_F(ExportCsv, CellsAreQuotedAndAnsiOutputIsWindows1252) {
  // The name holds a separator, quotes and a line break, so the cell must be quoted as a whole and
  // its inner quotes doubled.
  files.Add("/data/q.zuvrec").channels.push_back(
      MakeChannel(0, "T;1 \"inner\"\nnext", "°C", {{0, 1.0f}}, "", "Größe €"));
  auto o = TZuvExportOptions::CreateDefaultCSV();
  o.CSV.UseUTF8 = false;
  o.CSV.LineBreak = "\n";
  auto job = Job(o);
  job->Files().AddFile("/data/q.zuvrec");
  job->ExecuteSync();
  ASSERT_EQ(error, "");
  const std::string text = ReadAll(job->OutputPath());
  EXPECT_EQ(text.rfind("*CREATOR\n", 0), 0u);  // no byte order mark
  EXPECT_NE(text.find("\nSN;\n"), std::string::npos);  // no serial number: empty cell
  // The literal is split because e is a hex digit and would otherwise be read as part of the \xDF
  // escape; the same goes for the C after \xB0 below.
  EXPECT_NE(text.find("\nNAME;Gr\xF6\xDF" "e \x80\n"), std::string::npos);
  EXPECT_NE(text.find("\nSECONDS;\"T;1 \"\"inner\"\"\nnext\"\n"), std::string::npos);
  EXPECT_NE(text.find("\ns;\xB0" "C\n"), std::string::npos);
}

TEST_F(ExportCsv, FailuresBecomeTheErrorText) {
  // A registered file that refuses to open and a path that was never registered must give
  // different messages, and a file that opens but has no channels a third one.
  files.Add("/data/broken.zuvrec").opens = false;
  files.Add("/data/empty.zuvrec");
  // A null file means that none is added, and an empty change leaves the options alone. The comma
  // as column separator clashes with the default decimal comma.
  const struct { const char* file; TZuvExportFormat format; std::function<void(TZuvExportOptions&)> change; const char* error; } cases[] = {
      {nullptr, TZuvExportFormat::mefCSV, {}, "No input files specified."},
      {"/data/a.zuvrec", TZuvExportFormat::mefCSV, [](TZuvExportOptions& o) { o.OutputDirectory.clear(); },
       "Output directory is not set."},
      {"/data/gone.zuvrec", TZuvExportFormat::mefCSV, {}, "File not found: /data/gone.zuvrec"},
      {"/data/broken.zuvrec", TZuvExportFormat::mefCSV, {}, "Cannot open file \"/data/broken.zuvrec\"."},
      {"/data/empty.zuvrec", TZuvExportFormat::mefCSV, {}, "No channels selected for CSV export."},
      {"/data/empty.zuvrec", TZuvExportFormat::mefXLSX, {}, "No channels selected for XLSX export."},
      {"/data/a.zuvrec", TZuvExportFormat::mefCSV, [](TZuvExportOptions& o) { o.CSV.ColumnSeparator = ','; },
       kExportSeparatorClash},
      {"/data/a.zuvrec", TZuvExportFormat::mefJSON, {}, kExportNotSupported},
      {"/data/a.zuvrec", TZuvExportFormat::mefXML, {}, kExportNotSupported},
  };
  for (const auto& c : cases) {
    auto o = TZuvExportOptions::CreateDefaultCSV();
    o.Format = c.format;
    o.OutputDirectory = dir;
    if (c.change) c.change(o);
    // Built without Job(), which would put back the output directory that one case clears.
    auto job = std::make_unique<TZuvExportJob>(o);
    job->Source = files.Source();
    job->OnFinished = [this](TZuvExportJob&, const std::string& e) { error = e; };
    if (c.file) job->Files().AddFile(c.file);
    // A selection by id that matches nothing is the same as no channel.
    job->ExecuteSync();
    EXPECT_EQ(error, c.error);
  }
  auto job = Job();
  job->Files().AddFile("/data/a.zuvrec", TZuvExportChannelSelection::FromIDs({7}));
  job->ExecuteSync();
  EXPECT_EQ(error, "No channels selected for CSV export.");
  // None of the failed exports may leave a file behind.
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(ExportCsv, ChannelSelectionByIdOrExactName) {
  auto job = Job();
  // Names are matched with case, so "hum" selects nothing and the Hum column comes from the second
  // entry.
  job->Files().AddFile("/data/a.zuvrec", TZuvExportChannelSelection::FromNames({"hum", "Hum"}));
  job->ExecuteSync();
  ASSERT_EQ(error, "");
  EXPECT_NE(ReadAll(job->OutputPath()).find("\r\nSECONDS;Hum\r\n"), std::string::npos);
  TZuvExportChannelSelection byId = TZuvExportChannelSelection::FromIDs({0});
  EXPECT_TRUE(byId.Matches(0, "x"));
  EXPECT_FALSE(byId.Matches(1, "Temp"));
}

TEST_F(ExportCsv, OutputNameAndExtension) {
  fs::create_directories(dir + "/sub");
  // The extension is trimmed and given its dot, and an empty one becomes .csv. A base name that
  // already has an extension keeps it: report.dat does not turn into a .txt file. A base name may
  // also lead into a subfolder.
  const struct { const char* base; const char* ext; std::string expected; } cases[] = {
      {"", " txt ", dir + "/export.txt"},
      {"report", "", dir + "/report.csv"},
      {"report.dat", ".txt", dir + "/report.dat"},
      {"new/folder/x", ".csv", dir + "/new/folder/x.csv"},
  };
  for (const auto& c : cases) {
    auto o = TZuvExportOptions::CreateDefaultCSV();
    o.BaseFileName = c.base;
    o.CSV.FileExtension = c.ext;
    if (std::string(c.base).find('/') != std::string::npos) fs::create_directories(dir + "/new/folder");
    auto job = Job(o);
    job->Files().AddFile("/data/a.zuvrec");
    job->ExecuteSync();
    EXPECT_EQ(error, "");
    EXPECT_EQ(job->OutputPath(), c.expected);
    EXPECT_TRUE(fs::exists(c.expected));
  }
}

TEST_F(ExportCsv, CancelLeavesNoFileAndAnExistingOneUntouched) {
  // The series is long enough to span several blocks, so the cancel request arrives while data is
  // still being written.
  std::vector<std::pair<std::int64_t, float>> many;
  for (int i = 0; i < 50'000; ++i) many.push_back({i * S, static_cast<float>(i)});
  files.Add("/data/long.zuvrec").channels.push_back(MakeChannel(0, "L", "-", many));
  const std::string out = dir + "/export.csv";
  std::ofstream(out) << "old";
  auto job = Job();
  job->Files().AddFile("/data/long.zuvrec");
  // Replaces the recording callback from Job(), so progress stays empty in this test.
  job->OnProgress = [](TZuvExportJob& j, std::int64_t c, std::int64_t, const std::string&) {
    if (c == 1) j.CancelAsync();  // the first block report
  };
  job->ExecuteAsync();
  EXPECT_THROW(job->ExecuteAsync(), EZuvExport);  // still running, or finished just now
  // The error text is written by the job's callback, so it may be read only after this wait.
  job->WaitFor();
  EXPECT_EQ(error, kExportCancelled);
  EXPECT_EQ(ReadAll(out), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(ExportCsv, AsyncCallsReachTheMainThreadInOrderFinishedLast) {
  // The queue and its mutex are declared before the job and thus destroyed after it, because
  // QueueToMain refers to both.
  std::vector<std::function<void()>> mainQueue;
  std::mutex m;
  auto job = Job();
  job->Files().AddFile("/data/a.zuvrec");
  job->QueueToMain = [&](std::function<void()> f) {
    std::lock_guard<std::mutex> lock(m);
    mainQueue.push_back(std::move(f));
  };
  job->ExecuteAsync();
  job->WaitFor();
  EXPECT_TRUE(progress.empty());  // nothing ran in the worker
  // No lock is needed here: WaitFor has returned, so the worker no longer adds to the queue.
  for (auto& f : mainQueue) f();
  EXPECT_EQ(progress.size(), 3u);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(error, "");
  EXPECT_FALSE(job->IsRunning());

  // A job freed before its queued calls ran: they find it gone and do nothing.
  mainQueue.clear();
  progress.clear();
  finished = 0;
  job->ExecuteAsync();
  job->WaitFor();
  job.reset();
  for (auto& f : mainQueue) f();
  EXPECT_TRUE(progress.empty());
  EXPECT_EQ(finished, 0);
}

}  // namespace

namespace {

TEST_F(ExportCsv, ReadsRealDataFiles) {
  const std::string path = dir + "/SN42.zuvrec";
  {
    zuv::TZuvZipWriteFile w;
    ASSERT_TRUE(w.OpenFile(path));
    zuv::TZuvZipChannel* a = w.AddChannel(0);
    a->SetName("Temp");
    a->SetUnit("°C");
    a->SetZuvName("Cellar");
    a->SetZuvModel("ZUV610");
    a->SetZuvSN("42");
    zuv::TZuvZipChannel* b = w.AddChannel(1);
    b->SetName("Hum");
    b->SetUnit("%");
    // Temp has a value each second and Hum just 50, 51 and 52 at seconds 0, 2 and 4. Hum adds no
    // time of its own, so the output has 25,000 rows, with an empty Hum cell in row 1 and 52 in
    // row 4.
    for (int i = 0; i < 25'000; ++i) a->AddValue(i * S, static_cast<float>(i));
    for (int i = 0; i < 3; ++i) b->AddValue(i * 2 * S, 50.0f + i);
    w.CloseFile();
  }
  auto o = TZuvExportOptions::CreateDefaultCSV();
  o.OutputDirectory = dir;
  o.DecimalSeparator = '.';
  // Made without Job(), which would set the in-memory source and a creator name; here both must
  // come from the defaults.
  TZuvExportJob job(o);  // the container reader is the default source
  job.OnFinished = [this](TZuvExportJob&, const std::string& e) { error = e; };
  job.OnProgress = [this](TZuvExportJob&, std::int64_t c, std::int64_t t, const std::string& m) {
    progress.push_back(std::to_string(c) + "/" + std::to_string(t) + " " + m);
  };
  job.Files().AddFile(path);
  job.ExecuteSync();
  ASSERT_EQ(error, "");
  const std::string text = ReadAll(job.OutputPath());
  EXPECT_NE(text.find("\r\nSN;ZUV42;\r\nNAME;Cellar;\r\n"), std::string::npos) << text.substr(0, 300);
  EXPECT_EQ(text.rfind("\xEF\xBB\xBF*CREATOR\r\ntest_datafiles;", 0), 0u);  // the running program
  EXPECT_NE(text.find("\r\nMEASUREMENTS;25000;3\r\n"), std::string::npos);
  const auto lines = DataLines(text);
  ASSERT_EQ(lines.size(), 25'000u);
  EXPECT_EQ(lines[0], "0.000000;0.000;50.000");
  EXPECT_EQ(lines[1], "1.000000;1.000;");
  EXPECT_EQ(lines[4], "4.000000;4.000;52.000");
  EXPECT_EQ(lines.back(), "24999.000000;24999.000;");
  // Four blocks in all: two new ones are entered while reading, then the end.
  const std::vector<std::string> tail(progress.end() - 3, progress.end());
  const std::vector<std::string> expected = {"1/4 Writing CSV Data (1/4 blocks)", "2/4 Writing CSV Data (2/4 blocks)",
                                             "4/4 CSV export finished"};
  EXPECT_EQ(tail, expected);
  // The job is reused with a second input that cannot be read. The error was empty after the first
  // run, so any text now comes from this one.
  job.Files().AddFile(dir + "/export.csv");  // not a data file
  job.ExecuteSync();
  EXPECT_FALSE(error.empty());
}

}  // namespace
