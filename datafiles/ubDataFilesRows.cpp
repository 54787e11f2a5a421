/*
 * Reads the catalogue table into a vector of rows, then answers filtering, grouping and selection
 * questions from that vector without going back to the database. Filtering, grouping and selecting
 * hand on positions in the vector rather than copies of rows, so such positions hold only until
 * the rows are read again. Filtering runs the built conditions first, then the time range and file
 * list, then the search text, because formatting times is the costly part. Times stay in UTC for
 * comparisons and become local only in cell texts. Two small caches exploit neighbouring rows that
 * share times: one on parsing, one on formatting.
 */
#include "datafiles/ubDataFilesRows.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>

#include "core/ubFileUtils.h"
#include "core/ubZuvZip.h"
#include "core/ucLanguage.h"
#include "datafiles/ubDataFilesCatalogue.h"

namespace zuv::datafiles {
namespace {

// Indexed by TCatalogueColumn, so the order must follow the enum. A column added there without a
// name here would leave a null pointer, which CatalogueColumnOfField would turn into a
// std::string.
constexpr const char* kFields[ccColumnCount] = {
    "serial_number",      "logger_name",      "channel",           "channel_unit",    "model",         "recorded_values",
    "channel_start_time", "channel_end_time", "record_start_time", "record_end_time", "data_file_path"};

// A NULL column becomes an empty string. The text is copied because SQLite's pointer lasts only
// until the next step or finalize.
std::string ColumnText(sqlite3_stmt* st, int i) {
  const unsigned char* t = sqlite3_column_text(st, i);
  return t ? reinterpret_cast<const char*>(t) : std::string();
}

// "yyyy-mm-dd hh:nn:ss.zzz" read by hand (the catalogue writes nothing
// else); any other text goes through the general parser.
std::optional<TDateTime> ParseTimeText(const char* t, int n) {
  // Each 'd' stands for one digit, other characters must match exactly. The 17 digits are packed
  // without separators: "2024-03-05 07:08:09.250" gives 20240305070809250, so the month is num(4,
  // 2) = 3 and the milliseconds num(14, 3) = 250.
  static constexpr char kLayout[] = "dddd-dd-dd dd:dd:dd.ddd";
  if (n == 23) {
    int digits[17];
    int k = 0;
    bool ok = true;
    for (int i = 0; i < 23 && ok; ++i) {
      if (kLayout[i] == 'd') {
        ok = t[i] >= '0' && t[i] <= '9';
        digits[k++] = t[i] - '0';
      } else {
        ok = t[i] == kLayout[i];
      }
    }
    if (ok) {
      auto num = [&](int from, int count) {
        int v = 0;
        for (int i = 0; i < count; ++i) v = v * 10 + digits[from + i];
        return v;
      };
      TDateTime v = 0;
      // A text of the right shape but with an impossible value, such as month 13, ends here as no
      // value; it isn't passed to the general parser.
      if (!TryEncodeDateTime(num(0, 4), num(4, 2), num(6, 2), num(8, 2), num(10, 2), num(12, 2), num(14, 3), v))
        return std::nullopt;
      return v;
    }
  }
  return ParseCatalogueTime(std::string(t, static_cast<std::size_t>(n)));
}

// Rows of one file follow each other and share their times: the last text
// of a column and its value are kept.
struct TTimeColumnReader {
  std::string last;
  std::optional<TDateTime> value;
  std::optional<TDateTime> Read(sqlite3_stmt* st, int i) {
    // The text is fetched before its length: the fetch may convert the value to UTF-8, and the
    // byte count must be that of the converted text.
    const unsigned char* t = sqlite3_column_text(st, i);
    const int n = sqlite3_column_bytes(st, i);
    if (!t || n == 0) return std::nullopt;
    const char* text = reinterpret_cast<const char*>(t);
    // A text that could not be parsed is remembered too, so a run of equal unreadable texts is
    // parsed once. NULL and empty values return earlier and leave the remembered pair as it is.
    if (last.size() != static_cast<std::size_t>(n) || last.compare(0, last.size(), text, n) != 0) {
      last.assign(text, static_cast<std::size_t>(n));
      value = ParseTimeText(text, n);
    }
    return value;
  }
};

// ASCII letters only: paths and channel names compare as the file system
// shows them.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// The texts of the time columns of the previous row, which most rows share.
struct TCellTextCache {
  std::optional<TDateTime> value[4];
  std::string text[4];
  const std::string& Time(const TCatalogueRow& row, int column) {
    const std::optional<TDateTime> t = RowTime(row, column);
    // Maps the four time columns to 0..3; any other column would index outside the arrays.
    const int k = column - ccChannelStartTime;
    // An absent time matches the initial state and yields the empty text without formatting. A
    // present time whose text came out empty is formatted again on the next call.
    if (t != value[k] || (t && text[k].empty())) {
      value[k] = t;
      text[k] = CatalogueCellText(row, column, true);
    }
    return text[k];
  }
};

std::string FileStem(const std::string& path) {
  const std::string name = GetFileNameOnly(path);
  const std::string ext = GetFileExtension(name);
  return name.substr(0, name.size() - ext.size());
}

}  // namespace

const char* CatalogueColumnField(int column) {
  return column >= 0 && column < ccColumnCount ? kFields[column] : "";
}

int CatalogueColumnOfField(const std::string& field) {
  for (int c = 0; c < ccColumnCount; ++c)
    if (SameTextNoCase(field, kFields[c])) return c;
  return -1;
}

// Relies on the four time columns being neighbours in the enum, as do the search loop and
// TCellTextCache.
bool IsTimeColumn(int column) { return column >= ccChannelStartTime && column <= ccRecordEndTime; }

// The rows are cleared before anything can fail. If stepping breaks off midway, the result is
// false but the rows read so far remain in the vector.
bool ReadCatalogueRows(sqlite3* db, std::vector<TCatalogueRow>& rows, std::string* error) {
  rows.clear();
  if (!db) {
    if (error) *error = kCatalogueOpenFailed;
    return false;
  }
  // The reads below address these fields by position, so a field inserted here shifts the index of
  // those after it.
  const char* sql =
      "select id, channel_id, serial_number, logger_name, channel, channel_unit, model, recorded_values, "
      "channel_start_time, channel_end_time, record_start_time, record_end_time, data_file_path "
      "from zuv_data_files order by id";
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
    if (error) *error = sqlite3_errmsg(db);
    sqlite3_finalize(st);
    return false;
  }
  int rc;
  // One reader per time column, since each remembers a single text; a shared one would be
  // overwritten by the next column of the same row.
  TTimeColumnReader times[4];
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    TCatalogueRow r;
    r.Id = sqlite3_column_int64(st, 0);
    r.ChannelId = sqlite3_column_int64(st, 1);
    r.SerialNumber = ColumnText(st, 2);
    r.LoggerName = ColumnText(st, 3);
    r.Channel = ColumnText(st, 4);
    r.ChannelUnit = ColumnText(st, 5);
    r.Model = ColumnText(st, 6);
    r.RecordedValues = sqlite3_column_int64(st, 7);
    r.ChannelStartTime = times[0].Read(st, 8);
    r.ChannelEndTime = times[1].Read(st, 9);
    r.RecordStartTime = times[2].Read(st, 10);
    r.RecordEndTime = times[3].Read(st, 11);
    r.DataFilePath = ColumnText(st, 12);
    rows.push_back(std::move(r));
  }
  // The loop also ends on errors, so only SQLITE_DONE means the table was read to its end. The
  // message is fetched before finalize, while it still belongs to this failure.
  const bool ok = rc == SQLITE_DONE;
  if (!ok && error) *error = sqlite3_errmsg(db);
  sqlite3_finalize(st);
  return ok;
}

std::optional<TDateTime> RowTime(const TCatalogueRow& row, int column) {
  switch (column) {
    case ccChannelStartTime: return row.ChannelStartTime;
    case ccChannelEndTime: return row.ChannelEndTime;
    case ccRecordStartTime: return row.RecordStartTime;
    case ccRecordEndTime: return row.RecordEndTime;
    default: return std::nullopt;
  }
}

std::string CatalogueCellText(const TCatalogueRow& row, int column, bool fullPath) {
  switch (column) {
    case ccSerialNumber: return row.SerialNumber;
    case ccLoggerName: return row.LoggerName;
    case ccChannel: return row.Channel;
    case ccChannelUnit: return row.ChannelUnit;
    case ccModel: return row.Model;
    case ccRecordedValues: return std::to_string(row.RecordedValues);
    case ccDataFilePath: return fullPath ? row.DataFilePath : GetFileNameOnly(row.DataFilePath);
    default: break;
  }
  const std::optional<TDateTime> t = RowTime(row, column);
  if (!t) return std::string();
  // A time that cannot be converted leaves its cell blank instead of aborting the whole filtering
  // or drawing pass.
  try {
    return FormatDateTimeKind(0, UtcToLocal(*t));
  } catch (const std::exception&) {
    return std::string();
  }
}

bool SameTextNoCase(const std::string& a, const std::string& b) {
  // The size check must come first: std::equal takes no end for b and would read past a shorter
  // one.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

bool ContainsNoCase(const std::string& text, const std::string& part) {
  // Needed for an empty text: std::search would return its begin, which is also its end, and so
  // report no match.
  if (part.empty()) return true;
  return std::search(text.begin(), text.end(), part.begin(), part.end(),
                     [](char x, char y) { return Lower(x) == Lower(y); }) != text.end();
}

namespace {
// `lowerPart` is already in lower case.
bool ContainsLower(const std::string& text, const std::string& lowerPart) {
  return std::search(text.begin(), text.end(), lowerPart.begin(), lowerPart.end(),
                     [](char x, char y) { return Lower(x) == y; }) != text.end();
}
}  // namespace

bool IsMissingFile(const std::string& path, const std::vector<std::string>& missing) {
  return std::any_of(missing.begin(), missing.end(), [&](const std::string& m) { return SameTextNoCase(m, path); });
}

namespace {
std::string LowerText(std::string s) {
  for (char& c : s) c = Lower(c);
  return s;
}

// `search` must already be in lower case, since ContainsLower folds only the cell's side. The
// caller keeps one cache over a whole pass, so rows with equal times are formatted once.
bool RowPassesWith(const TCatalogueRow& row, const TRowFilter& f, const std::string& search, TCellTextCache& cache) {
  if (!BuiltFilterPasses(row, f.Built, f.FullPath)) return false;
  if (f.TimeOn) {
    const std::optional<TDateTime> t = RowTime(row, f.TimeColumn);
    // With the time range on, a row without a value in that column is dropped.
    if (!t || *t < f.FromUtc || *t > f.ToUtc) return false;
  }
  // IsMissingFile serves here as a plain case-blind list lookup. An empty CurrentFiles therefore
  // lets no row pass.
  if (f.OnlyCurrent && !IsMissingFile(row.DataFilePath, f.CurrentFiles)) return false;
  if (search.empty()) return true;
  // The texts first, the formatted ones last.
  for (const std::string* text : {&row.SerialNumber, &row.LoggerName, &row.Channel, &row.ChannelUnit, &row.Model})
    if (ContainsLower(*text, search)) return true;
  if (ContainsLower(std::to_string(row.RecordedValues), search)) return true;
  if (ContainsLower(f.FullPath ? row.DataFilePath : GetFileNameOnly(row.DataFilePath), search)) return true;
  for (int c = ccChannelStartTime; c <= ccRecordEndTime; ++c) {
    // Record times are searched only when shown; otherwise a row would match on text the user
    // cannot see.
    if (!f.ShowRecordTimes && (c == ccRecordStartTime || c == ccRecordEndTime)) continue;
    if (ContainsLower(cache.Time(row, c), search)) return true;
  }
  return false;
}
}  // namespace

bool OperatorTakesValue(TConditionOperator op) { return op != coIsEmpty; }
bool OperatorTakesTwoValues(TConditionOperator op) { return op == coBetween; }

namespace {
// -1, 0, 1 as a is below, equal to or above b.
template <typename T>
int Order(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// A whole number or decimal with a point or a comma, blanks around it allowed.
std::optional<double> NumberOf(std::string text) {
  std::replace(text.begin(), text.end(), ',', '.');
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::nullopt;
  const std::size_t last = text.find_last_not_of(" \t");
  text = text.substr(first, last - first + 1);
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// t counts days. The small addition makes up for rounding in the fraction: a time meant as second
// 28801 may come out as 28800.9999999, which floor alone would put one second too early.
std::int64_t WholeSeconds(TDateTime t) { return static_cast<std::int64_t>(std::floor(t * 86400.0 + 1e-6)); }
}  // namespace

bool ConditionHolds(const TCatalogueRow& row, const TFilterCondition& c, bool fullPath) {
  const std::string cell = CatalogueCellText(row, c.Column, fullPath);
  const bool timeColumn = IsTimeColumn(c.Column);
  const std::optional<TDateTime> time = timeColumn ? RowTime(row, c.Column) : std::nullopt;
  // A time cell is judged by its value, not its text, because the text is also empty when a
  // present time fails to convert.
  const bool empty = timeColumn ? !time.has_value() : cell.empty();
  if (c.Operator == coIsEmpty) return empty;
  if (empty) return c.Operator == coNotEquals;
  // "Contains" and "begins with" work on the shown text, so for a time column they match the local
  // form, not the UTC value. An empty typed text holds for any non-empty cell.
  if (c.Operator == coContains) return ContainsNoCase(cell, c.Text);
  if (c.Operator == coBeginsWith) return LowerText(cell).rfind(LowerText(c.Text), 0) == 0;
  // The place of the cell against one typed value, or none when that value
  // is not of the column's kind.
  auto compare = [&](const std::string& text, const std::optional<TDateTime>& t) -> std::optional<int> {
    if (timeColumn) {
      if (!t) return std::nullopt;
      // Both sides are cut to whole seconds, so 10:00:05.900 equals a typed 10:00:05.
      return Order(WholeSeconds(*time), WholeSeconds(*t));
    }
    if (c.Column == ccRecordedValues) {
      const std::optional<double> v = NumberOf(text);
      if (!v) return std::nullopt;
      return Order(static_cast<double>(row.RecordedValues), *v);
    }
    // Texts compare character by character, so the serial number "10" sorts below "9". For the
    // path column the cell is the bare name unless fullPath is set.
    return Order(LowerText(cell), LowerText(text));
  };
  const std::optional<int> first = compare(c.Text, c.Time);
  // A typed value of the wrong kind fails the condition whatever the operator, "does not equal"
  // included, whereas an empty cell has already passed that operator above.
  if (!first) return false;
  switch (c.Operator) {
    case coEquals: return *first == 0;
    case coNotEquals: return *first != 0;
    case coLessThan: return *first < 0;
    case coGreaterThan: return *first > 0;
    case coBetween: {
      const std::optional<int> second = compare(c.Text2, c.Time2);
      // With bounds 10 and 20, a cell of 15 gives 1 and -1 and passes. Bounds entered as 20 and 10
      // are not swapped, so nothing passes.
      return second && *first >= 0 && *second <= 0;
    }
    default: return false;
  }
}

bool BuiltFilterPasses(const TCatalogueRow& row, const TBuiltFilter& filter, bool fullPath) {
  // Without this, an empty list with MatchAny set would fall through to false and hide all rows.
  if (filter.Conditions.empty()) return true;
  // One result settles the matter: the first true under "any", the first false under "all". If the
  // loop finds none, the answer is the opposite one: false for "any", true for "all".
  for (const TFilterCondition& c : filter.Conditions)
    if (ConditionHolds(row, c, fullPath) == filter.MatchAny) return filter.MatchAny;
  return !filter.MatchAny;
}

bool RowPasses(const TCatalogueRow& row, const TRowFilter& f) {
  // The cache lives for this one row only; for whole lists FilterRows shares it between rows.
  TCellTextCache cache;
  return RowPassesWith(row, f, LowerText(f.Search), cache);
}

std::vector<std::size_t> FilterRows(const std::vector<TCatalogueRow>& rows, const TRowFilter& filter) {
  std::vector<std::size_t> out;
  const std::string search = LowerText(filter.Search);
  TCellTextCache cache;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (RowPassesWith(rows[i], filter, search, cache)) out.push_back(i);
  return out;
}

int GroupingColumn(int index) {
  switch (index) {
    case 1: return ccLoggerName;
    case 2: return ccDataFilePath;
    case 3: return ccChannel;
    case 4: return ccChannelUnit;
    case 5: return ccSerialNumber;
    case 6: return ccModel;
    default: return -1;
  }
}

std::vector<TRowGroup> GroupRows(const std::vector<TCatalogueRow>& rows, const std::vector<std::size_t>& passing,
                                 int groupIndex) {
  const int column = GroupingColumn(groupIndex);
  // Ungrouped, there is one group even when no row passes; grouped, an empty input gives no
  // groups.
  if (column < 0) return {TRowGroup{std::string(), passing}};
  std::map<std::string, std::vector<std::size_t>> groups;
  // The full path is the key, so files of the same name in different folders stay apart. Keys
  // compare exactly, so "Abc" and "abc" form two groups, unlike in the filters.
  for (std::size_t i : passing) groups[CatalogueCellText(rows[i], column, true)].push_back(i);
  std::vector<TRowGroup> out;
  out.reserve(groups.size());
  for (auto& [key, list] : groups) out.push_back({key, std::move(list)});
  return out;
}

std::vector<TSelectedFile> SelectionToFiles(const std::vector<TCatalogueRow>& rows,
                                            const std::vector<std::size_t>& selected) {
  std::vector<TSelectedFile> files;
  std::map<std::string, std::size_t> index;
  for (std::size_t i : selected) {
    if (i >= rows.size()) continue;
    const TCatalogueRow& r = rows[i];
    // files.size() is the position the new entry will take, and it is stored only if the path is
    // new. Paths match exactly here, so two spellings differing in case give two entries.
    auto [it, added] = index.try_emplace(r.DataFilePath, files.size());
    if (added) files.push_back({r.DataFilePath, {}, {}});
    TSelectedFile& f = files[it->second];
    // A repeated channel is left out of both lists, which keeps ChannelIds and Rows parallel:
    // channel ids 3, 5, 3 give ids 3, 5 and the first two rows.
    if (std::find(f.ChannelIds.begin(), f.ChannelIds.end(), r.ChannelId) == f.ChannelIds.end()) {
      f.ChannelIds.push_back(r.ChannelId);
      f.Rows.push_back(i);
    }
  }
  return files;
}

// The result keeps the spelling of the first path met. Positions beyond the rows are skipped, and
// an empty selection gives an empty result.
std::string CommonSelectedFile(const std::vector<TCatalogueRow>& rows, const std::vector<std::size_t>& selected) {
  std::string common;
  for (std::size_t i : selected) {
    if (i >= rows.size()) continue;
    if (common.empty()) common = rows[i].DataFilePath;
    else if (!SameTextNoCase(common, rows[i].DataFilePath)) return std::string();
  }
  return common;
}

std::string DefaultExportName(const std::vector<TCatalogueRow>& rows, const std::vector<std::size_t>& selected,
                              TDateTime nowLocal) {
  const std::string common = CommonSelectedFile(rows, selected);
  if (!common.empty()) return FileStem(common);
  // The quotes inside the pattern make the underscore literal, giving for example
  // "export_20240305_070809".
  return "export_" + FormatDateTime("yyyymmdd\"_\"hhnnss", nowLocal);
}

// True only if a start and an end were both found, possibly in different rows. On false, one of
// the two outputs may still have been written.
bool SelectionTimeSpan(const std::vector<TCatalogueRow>& rows, const std::vector<std::size_t>& selected,
                       TDateTime& startUtc, TDateTime& endUtc) {
  bool haveStart = false, haveEnd = false;
  for (std::size_t i : selected) {
    if (i >= rows.size()) continue;
    // The haveStart test comes before the comparison, so whatever the caller left in startUtc
    // never takes part.
    if (const auto& s = rows[i].ChannelStartTime; s && (!haveStart || *s < startUtc)) {
      startUtc = *s;
      haveStart = true;
    }
    if (const auto& e = rows[i].ChannelEndTime; e && (!haveEnd || *e > endUtc)) {
      endUtc = *e;
      haveEnd = true;
    }
  }
  return haveStart && haveEnd;
}

std::vector<TSkippedFile> TakeUnreadableFiles(std::vector<TSelectedFile>& files) {
  std::vector<TSkippedFile> skipped;
  std::vector<TSelectedFile> kept;
  for (TSelectedFile& f : files) {
    // Checked before opening so that a vanished file gets its own reason rather than the general
    // one for unreadable files.
    if (!CheckFileExists(f.Path)) {
      skipped.push_back({f.Path, std::string(LoadLangString(rsDataFileNoLongerExists))});
      continue;
    }
    bool opens = false;
    // An exception while opening counts as unreadable, so one bad file doesn't stop the check of
    // the rest.
    try {
      TZuvZipReadFile reader;
      opens = reader.OpenFile(f.Path);
    } catch (const std::exception&) {
      opens = false;
    }
    if (!opens) {
      skipped.push_back({f.Path, std::string(LoadLangString(rsDataFileCannotBeRead))});
      continue;
    }
    // Kept entries are moved in their original order, and `files` is replaced only after the loop,
    // since it is being iterated here.
    kept.push_back(std::move(f));
  }
  files = std::move(kept);
  return skipped;
}

}  // namespace zuv::datafiles
