// The rows of the Data Files view without a toolkit: the catalogue table
// read into memory, the texts of its cells, the row filters, the grouping,
// and what a selection of rows hands on (the files with their channels, the
// default export name).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/ubConvert.h"

struct sqlite3;

namespace zuv::datafiles {

// The grid's columns, in the order they are shown.
enum TCatalogueColumn {
  ccSerialNumber,
  ccLoggerName,
  ccChannel,
  ccChannelUnit,
  ccModel,
  ccRecordedValues,
  ccChannelStartTime,
  ccChannelEndTime,
  ccRecordStartTime,
  ccRecordEndTime,
  ccDataFilePath,
  ccColumnCount
};

// The table field behind a column ("serial_number" ...).
const char* CatalogueColumnField(int column);
// The column of a field name (any case), or -1.
int CatalogueColumnOfField(const std::string& field);
bool IsTimeColumn(int column);

// One catalogue row: one channel of one data file. Times are UTC; a value
// the table holds in no readable form is empty.
struct TCatalogueRow {
  std::int64_t Id = 0;
  std::int64_t ChannelId = 0;
  std::string SerialNumber;
  std::string LoggerName;
  std::string Channel;
  std::string ChannelUnit;
  std::string Model;
  std::int64_t RecordedValues = 0;
  std::optional<TDateTime> ChannelStartTime, ChannelEndTime, RecordStartTime, RecordEndTime;
  std::string DataFilePath;
};

// Every row of the catalogue table in the order of its ids; false (and the
// reason) when the table cannot be read.
bool ReadCatalogueRows(sqlite3* db, std::vector<TCatalogueRow>& rows, std::string* error = nullptr);

// The UTC value of a time column (empty for other columns and unreadable values).
std::optional<TDateTime> RowTime(const TCatalogueRow& row, int column);
// The text a cell shows: times in local time with the short date and long
// time pattern (empty when the value cannot be converted), the file path in
// full or as its name only.
std::string CatalogueCellText(const TCatalogueRow& row, int column, bool fullPath);

// Case-blind comparison of paths and texts (ASCII letters).
bool SameTextNoCase(const std::string& a, const std::string& b);
bool ContainsNoCase(const std::string& text, const std::string& part);
bool IsMissingFile(const std::string& path, const std::vector<std::string>& missing);

// A condition of the filter builder on one column. Numbers and times are
// compared as their values (times to the second, as the grid shows them),
// texts without regard to case; "between" includes both bounds. A cell
// without a value (an empty text, an unreadable time) is empty: it passes
// only "is empty" and "does not equal".
enum TConditionOperator {
  coEquals,
  coNotEquals,
  coContains,
  coBeginsWith,
  coLessThan,
  coGreaterThan,
  coBetween,
  coIsEmpty,
  coOperatorCount
};
struct TFilterCondition {
  int Column = ccSerialNumber;
  TConditionOperator Operator = coEquals;
  // The values as typed: texts, and numbers for the number column.
  std::string Text, Text2;
  // The values of a time column (UTC); empty when the typed text is no time.
  std::optional<TDateTime> Time, Time2;
};
// The conditions, all of which (or any of which) a row meets; no conditions
// let every row pass.
struct TBuiltFilter {
  bool MatchAny = false;
  std::vector<TFilterCondition> Conditions;
};
bool ConditionHolds(const TCatalogueRow& row, const TFilterCondition& condition, bool fullPath);
bool BuiltFilterPasses(const TCatalogueRow& row, const TBuiltFilter& filter, bool fullPath);
bool OperatorTakesValue(TConditionOperator op);
bool OperatorTakesTwoValues(TConditionOperator op);

// What the grid lets pass.
struct TRowFilter {
  // Only the files of a read-out since start (compared without regard to case).
  bool OnlyCurrent = false;
  std::vector<std::string> CurrentFiles;
  // The value of TimeColumn between From and To (UTC), both ends included.
  bool TimeOn = false;
  int TimeColumn = ccChannelStartTime;
  TDateTime FromUtc = 0, ToUtc = 0;
  // The text of the search box: some visible cell contains it (any case).
  std::string Search;
  bool ShowRecordTimes = false;
  bool FullPath = false;
  // The filter builder's conditions, on top of the others.
  TBuiltFilter Built;
};
bool RowPasses(const TCatalogueRow& row, const TRowFilter& filter);
std::vector<std::size_t> FilterRows(const std::vector<TCatalogueRow>& rows, const TRowFilter& filter);

// The grouping choices 0..6: none, name, recording, channel, unit, serial
// number, model; the column grouped by, or -1 for none (and any other index).
inline constexpr int kGroupingCount = 7;
int GroupingColumn(int index);

struct TRowGroup {
  std::string Key;
  std::vector<std::size_t> Rows;  // indices into the row list, in their order
};
// The passing rows in groups by the key of the grouping, groups in the
// ascending order of their keys; without grouping one group with an empty key.
std::vector<TRowGroup> GroupRows(const std::vector<TCatalogueRow>& rows, const std::vector<std::size_t>& passing,
                                 int groupIndex);

// The files of a selection of rows, each once in the order first met, with
// the distinct channel ids of each in the order first met.
struct TSelectedFile {
  std::string Path;
  std::vector<std::int64_t> ChannelIds;
  std::vector<std::size_t> Rows;
};
std::vector<TSelectedFile> SelectionToFiles(const std::vector<TCatalogueRow>& rows,
                                            const std::vector<std::size_t>& selected);

// The one data file all selected rows belong to (compared without regard to
// case), or empty.
std::string CommonSelectedFile(const std::vector<TCatalogueRow>& rows, const std::vector<std::size_t>& selected);
// That file's name without folder and extension, otherwise "export_" and the
// local time as yyyymmdd_hhnnss.
std::string DefaultExportName(const std::vector<TCatalogueRow>& rows, const std::vector<std::size_t>& selected,
                              TDateTime nowLocal);
// The smallest channel start and largest channel end of the selected rows (UTC).
bool SelectionTimeSpan(const std::vector<TCatalogueRow>& rows, const std::vector<std::size_t>& selected,
                       TDateTime& startUtc, TDateTime& endUtc);

// A selected file that is gone or cannot be read, with the reason.
struct TSkippedFile {
  std::string Path;
  std::string Reason;
};
// Takes out of `files` those that do not open as data files and returns them.
std::vector<TSkippedFile> TakeUnreadableFiles(std::vector<TSelectedFile>& files);

}  // namespace zuv::datafiles
