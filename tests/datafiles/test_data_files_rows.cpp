/*
 * Exercises the functions that turn catalogue rows into a view and then into export input:
 * filtering, grouping, collecting files from a selection, suggesting a name, dropping unreadable
 * files and loading rows from SQLite. Filtering and grouping hand back positions in the row
 * vector, not row ids, so Ids translates them before a result is compared. The tests on rows in
 * memory share the four rows built by Rows(), and their expected lists depend on those exact
 * times, paths and serial numbers. The last two tests use real files and an in-memory database
 * instead.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "core/ubZuvZip.h"
#include "core/ucLanguage.h"
#include "datafiles/ubDataFilesCatalogue.h"
#include "datafiles/ubDataFilesRows.h"

namespace fs = std::filesystem;
using namespace zuv;
using namespace zuv::datafiles;

namespace {

// A default of 0 still stores a value in the optional times, so a row that needs an unreadable
// time must have it reset afterwards.
TCatalogueRow Row(std::int64_t id, std::string sn, std::string channel, std::string path, std::int64_t channelId,
                  TDateTime start = 0, TDateTime end = 0) {
  TCatalogueRow r;
  r.Id = id;
  r.ChannelId = channelId;
  r.SerialNumber = std::move(sn);
  r.LoggerName = "Cellar";
  r.Channel = std::move(channel);
  r.ChannelUnit = "°C";
  r.Model = "ZUV610";
  r.DataFilePath = std::move(path);
  r.ChannelStartTime = start;
  r.ChannelEndTime = end;
  r.RecordStartTime = start;
  r.RecordEndTime = end;
  return r;
}

const TDateTime kDay = EncodeDateTime(2024, 3, 1);
// TDateTime counts days, so kDay + 10 * kSecond is ten seconds past midnight.
const TDateTime kSecond = 1.0 / 86400;

// Ids run one ahead of positions: id 3 sits at position 2. Rows 1 and 2 are two channels of one
// file; row 4 has their serial number but another file. A changed value here shifts the expected
// results of several tests.
std::vector<TCatalogueRow> Rows() {
  return {Row(1, "4711", "Temp", "/d/SN4711_a.zuvrec", 0, kDay, kDay + 10 * kSecond),
          Row(2, "4711", "Hum", "/d/SN4711_a.zuvrec", 1, kDay + 5 * kSecond, kDay + 20 * kSecond),
          Row(3, "815", "Temp", "/d/SN815_b.zuvrec", 0, kDay + 30 * kSecond, kDay + 40 * kSecond),
          Row(4, "4711", "Temp", "/d/SN4711_c.zuvrec", 0, kDay + 50 * kSecond, kDay + 60 * kSecond)};
}

// Keeps the order of idx, so a comparison also checks the order in which rows come back. Positions
// are not range-checked and must be below rows.size().
std::vector<std::int64_t> Ids(const std::vector<TCatalogueRow>& rows, const std::vector<std::size_t>& idx) {
  std::vector<std::int64_t> out;
  for (std::size_t i : idx) out.push_back(rows[i].Id);
  return out;
}

TEST(DataFilesRows, FiltersPassRowsWithInclusiveBoundsCaseBlindPathsAndSearch) {
  const auto rows = Rows();
  struct Case {
    const char* what;
    TRowFilter filter;
    std::vector<std::int64_t> ids;
  };
  auto time = [](int column, TDateTime from, TDateTime to) {
    TRowFilter f;
    f.TimeOn = true;
    f.TimeColumn = column;
    f.FromUtc = from;
    f.ToUtc = to;
    return f;
  };
  // OnlyCurrent is set even for an empty list, and then no row may pass: an empty list does not
  // switch the restriction off.
  auto recent = [](std::vector<std::string> files) {
    TRowFilter f;
    f.OnlyCurrent = true;
    f.CurrentFiles = std::move(files);
    return f;
  };
  auto search = [](std::string text) {
    TRowFilter f;
    f.Search = std::move(text);
    return f;
  };
  TRowFilter both = time(ccChannelStartTime, kDay, kDay + 30 * kSecond);
  both.OnlyCurrent = true;
  both.CurrentFiles = {"/d/SN815_b.zuvrec"};
  // The range is compared with one column and is not an overlap test: row 1 runs from second 0 to
  // 10, yet the span from 1 to 4 leaves it out because its start is earlier.
  const Case cases[] = {
      {"no filter", {}, {1, 2, 3, 4}},
      {"start exactly at both bounds", time(ccChannelStartTime, kDay, kDay + 30 * kSecond), {1, 2, 3}},
      {"end column", time(ccChannelEndTime, kDay + 20 * kSecond, kDay + 40 * kSecond), {2, 3}},
      {"empty span", time(ccChannelStartTime, kDay + 1 * kSecond, kDay + 4 * kSecond), {}},
      {"recent, other case", recent({"/D/sn815_B.ZUVREC"}), {3}},
      {"recent, none", recent({}), {}},
      {"both must hold", both, {3}},
      {"search serial number", search("815"), {3}},
      {"search any case", search("hUm"), {2}},
      {"search file name", search("SN4711_C"), {4}},
      {"search no match", search("nothing"), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Ids(rows, FilterRows(rows, c.filter)), c.ids) << c.what;
}

TEST(DataFilesRows, BuiltConditionsCompareNumbersAndTimesByValueAndTextsWithoutCase) {
  std::vector<TCatalogueRow> rows = Rows();
  // These counts sort differently as numbers and as text. Below 10 lie 9 and 0, rows 1 and 4,
  // whereas by letters "9" comes after "10" and row 1 would drop out.
  rows[0].RecordedValues = 9;
  rows[1].RecordedValues = 10;
  rows[2].RecordedValues = 100;
  rows[3].RecordedValues = 0;
  rows[1].ChannelUnit.clear();  // an empty text
  rows[2].ChannelEndTime.reset();  // an unreadable time
  auto one = [](int column, TConditionOperator op, std::string text, std::string text2 = std::string()) {
    TBuiltFilter f;
    f.Conditions.push_back({column, op, std::move(text), std::move(text2), std::nullopt, std::nullopt});
    return f;
  };
  auto times = [](int column, TConditionOperator op, TDateTime t, TDateTime t2 = 0) {
    TBuiltFilter f;
    f.Conditions.push_back({column, op, std::string(), std::string(), t, t2});
    return f;
  };
  // Temp matches rows 1, 3 and 4, and serial number 4711 rows 1, 2 and 4, which leaves 1 and 4
  // when both must hold. In the second filter Hum gives row 2 and 815 gives row 3, and MatchAny
  // joins them.
  TBuiltFilter all = one(ccChannel, coEquals, "temp");
  all.Conditions.push_back(one(ccSerialNumber, coEquals, "4711").Conditions[0]);
  TBuiltFilter any = one(ccChannel, coEquals, "hum");
  any.Conditions.push_back(one(ccSerialNumber, coEquals, "815").Conditions[0]);
  any.MatchAny = true;
  struct Case {
    const char* what;
    TBuiltFilter filter;
    std::vector<std::int64_t> ids;
  };
  // Some results hang on details of the comparison. "sn8" matches because the file name is
  // compared, not the folder in front of it. "4711" sorts before "5", so the range up to "815"
  // holds row 3 alone. Row 2's empty unit satisfies "does not equal" but no ordering, and row 3's
  // missing end time counts as empty yet is absent from "greater than".
  const Case cases[] = {
      {"no conditions", {}, {1, 2, 3, 4}},
      {"number less than, not as text", one(ccRecordedValues, coLessThan, "10"), {1, 4}},
      {"number greater than", one(ccRecordedValues, coGreaterThan, " 9 "), {2, 3}},
      {"number between, both bounds in", one(ccRecordedValues, coBetween, "9", "100"), {1, 2, 3}},
      {"number equals a decimal with a comma", one(ccRecordedValues, coEquals, "10,0"), {2}},
      {"number against a text matches nothing", one(ccRecordedValues, coLessThan, "ten"), {}},
      {"text equals any case", one(ccChannel, coEquals, "TEMP"), {1, 3, 4}},
      {"text does not equal", one(ccChannel, coNotEquals, "temp"), {2}},
      {"text contains", one(ccDataFilePath, coContains, "4711_"), {1, 2, 4}},
      {"text begins with", one(ccDataFilePath, coBeginsWith, "sn8"), {3}},
      {"texts ordered without case", one(ccChannel, coLessThan, "i"), {2}},
      {"text between, by letters, bounds in", one(ccSerialNumber, coBetween, "5", "815"), {3}},
      {"empty text", one(ccChannelUnit, coIsEmpty, ""), {2}},
      {"empty text does not equal", one(ccChannelUnit, coNotEquals, "°c"), {2}},
      {"an empty text passes no order", one(ccChannelUnit, coGreaterThan, "a"), {1, 3, 4}},
      {"numbers are never empty", one(ccRecordedValues, coIsEmpty, ""), {}},
      {"unreadable time is empty", one(ccChannelEndTime, coIsEmpty, ""), {3}},
      {"time between, both bounds in", times(ccChannelStartTime, coBetween, kDay + 5 * kSecond, kDay + 30 * kSecond), {2, 3}},
      {"time equals to the second", times(ccChannelStartTime, coEquals, kDay + 5.4 * kSecond), {2}},
      {"time greater than", times(ccChannelEndTime, coGreaterThan, kDay + 20 * kSecond), {4}},
      {"typed text that is no time", one(ccChannelStartTime, coEquals, "soon"), {}},
      {"all", all, {1, 4}},
      {"any", any, {2, 3}},
  };
  for (const Case& c : cases) {
    TRowFilter f;
    f.Built = c.filter;
    EXPECT_EQ(Ids(rows, FilterRows(rows, f)), c.ids) << c.what;
  }
  TRowFilter withSearch;
  withSearch.Built = one(ccChannel, coEquals, "temp");
  withSearch.Search = "815";
  EXPECT_EQ(Ids(rows, FilterRows(rows, withSearch)), (std::vector<std::int64_t>{3})) << "on top of the search";
}

TEST(DataFilesRows, GroupsComeInKeyOrderAndKeepTheRowOrder) {
  const auto rows = Rows();
  const std::vector<std::size_t> all{0, 1, 2, 3};
  struct Case {
    int index;
    std::vector<std::pair<std::string, std::vector<std::int64_t>>> groups;
  };
  // Groups are sorted by key, not by first appearance: the file of row 4 comes before that of row
  // 3, and Hum before Temp. Index 0 puts the rows in a single group with an empty key.
  const Case cases[] = {
      {0, {{"", {1, 2, 3, 4}}}},
      {5, {{"4711", {1, 2, 4}}, {"815", {3}}}},
      {3, {{"Hum", {2}}, {"Temp", {1, 3, 4}}}},
      {2, {{"/d/SN4711_a.zuvrec", {1, 2}}, {"/d/SN4711_c.zuvrec", {4}}, {"/d/SN815_b.zuvrec", {3}}}},
      {9, {{"", {1, 2, 3, 4}}}},  // an index out of range groups by nothing
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, std::vector<std::int64_t>>> got;
    for (const TRowGroup& g : GroupRows(rows, all, c.index)) got.emplace_back(g.Key, Ids(rows, g.Rows));
    EXPECT_EQ(got, c.groups) << "grouping " << c.index;
  }
}

TEST(DataFilesRows, SelectionGivesEachFileOnceInFirstMetOrderWithItsDistinctChannels) {
  auto rows = Rows();
  rows.push_back(Row(5, "4711", "Temp", "/d/SN4711_a.zuvrec", 0));  // the same channel again
  // Position 3 brings in file c, 0 file a and 2 file b. Positions 1 and 4 then add to file a,
  // which keeps its second place, and position 4 repeats channel 0, which is not listed twice.
  const auto files = SelectionToFiles(rows, {3, 0, 2, 1, 4});
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].Path, "/d/SN4711_c.zuvrec");
  EXPECT_EQ(files[1].Path, "/d/SN4711_a.zuvrec");
  EXPECT_EQ(files[1].ChannelIds, (std::vector<std::int64_t>{0, 1}));
  EXPECT_EQ(files[2].Path, "/d/SN815_b.zuvrec");
  EXPECT_TRUE(SelectionToFiles(rows, {}).empty());
}

TEST(DataFilesRows, DefaultExportNameIsTheCommonFileOrAStamp) {
  auto rows = Rows();
  rows.push_back(Row(5, "4711", "Temp", "/D/sn4711_A.zuvrec", 3));  // the first file in other case
  const TDateTime now = EncodeDateTime(2024, 5, 6, 7, 8, 9);
  struct Case {
    std::vector<std::size_t> selected;
    const char* name;
  };
  // Paths that differ only in case count as one file, named in the spelling of the first. Two
  // files, or an empty selection, fall back to a stamp made from the time passed in.
  const Case cases[] = {
      {{0, 1}, "SN4711_a"}, {{0, 4}, "SN4711_a"}, {{0, 2}, "export_20240506_070809"}, {{}, "export_20240506_070809"}};
  for (const Case& c : cases) EXPECT_EQ(DefaultExportName(rows, c.selected, now), c.name);
  TDateTime start = 0, end = 0;
  // Rows 2 and 3 cover seconds 5 to 20 and 30 to 40; the span runs from the earliest start to the
  // latest end, gap included.
  ASSERT_TRUE(SelectionTimeSpan(rows, {1, 2}, start, end));
  EXPECT_DOUBLE_EQ(start, kDay + 5 * kSecond);
  EXPECT_DOUBLE_EQ(end, kDay + 40 * kSecond);
}

TEST(DataFilesRows, GoneAndUnreadableFilesAreSkippedWithTheirReason) {
  std::string tmpl = (fs::temp_directory_path() / "zuvrows.XXXXXX").string();
  const std::string dir = mkdtemp(tmpl.data());
  const std::string good = dir + "/good.zuvrec", broken = dir + "/broken.zuvrec", gone = dir + "/gone.zuvrec";
  {
    TZuvZipWriteFile w;
    ASSERT_TRUE(w.OpenFile(good));
    w.AddChannel(0)->AddValue(0, 1.0f);
    w.CloseFile();
  }
  std::ofstream(broken) << "not a data file";
  std::vector<TSelectedFile> files{{gone, {0}, {}}, {good, {0}, {}}, {broken, {0}, {}}};
  // The reasons are translated texts, so the language is fixed for this call. It is set back
  // before the first ASSERT below, which could leave the test early.
  SetLanguage(LANG_ENGLISH);
  const auto skipped = TakeUnreadableFiles(files);
  SetLanguage(GetDefaultLanguage());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].Path, good);
  ASSERT_EQ(skipped.size(), 2u);
  EXPECT_EQ(skipped[0].Path, gone);
  EXPECT_EQ(skipped[0].Reason, "The file no longer exists.");
  EXPECT_EQ(skipped[1].Path, broken);
  EXPECT_EQ(skipped[1].Reason, "The file cannot be read as a data file.");
  fs::remove_all(dir);
}

TEST(DataFilesRows, TheTableIsReadWithItsTimesAndAnUnreadableTimeStaysEmpty) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, kCreateCatalogueSQL, nullptr, nullptr, nullptr), SQLITE_OK);
  // The unreadable record end must not cost the whole row: it is still read, with that one field
  // empty.
  const char* insert =
      "insert into zuv_data_files(channel_id, serial_number, logger_name, model, channel, channel_unit, "
      "record_start_time, record_end_time, data_file_path, recorded_values, channel_start_time, channel_end_time) "
      "values (2, '4711', 'Cellar', 'ZUV610', 'Temp', 'C', '2024-03-01 00:00:00.000', 'garbage', '/d/a.zuvrec', 7, "
      "'2024-03-01 00:00:01.500', '2024-03-01 00:00:09.000')";
  ASSERT_EQ(sqlite3_exec(db, insert, nullptr, nullptr, nullptr), SQLITE_OK);
  std::vector<TCatalogueRow> rows;
  ASSERT_TRUE(ReadCatalogueRows(db, rows));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].ChannelId, 2);
  EXPECT_EQ(rows[0].RecordedValues, 7);
  ASSERT_TRUE(rows[0].ChannelStartTime.has_value());
  // The tolerance of 1e-9 days is about 0.09 ms, so a lost half second would show.
  EXPECT_NEAR(*rows[0].ChannelStartTime, EncodeDateTime(2024, 3, 1, 0, 0, 1, 500), 1e-9);
  EXPECT_FALSE(rows[0].RecordEndTime.has_value());
  EXPECT_EQ(CatalogueCellText(rows[0], ccRecordEndTime, false), "");
  EXPECT_EQ(CatalogueCellText(rows[0], ccDataFilePath, false), "a.zuvrec");
  EXPECT_EQ(CatalogueCellText(rows[0], ccDataFilePath, true), "/d/a.zuvrec");
  sqlite3_close(db);
  EXPECT_FALSE(ReadCatalogueRows(nullptr, rows));
}

}  // namespace
