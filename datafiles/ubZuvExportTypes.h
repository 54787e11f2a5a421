// The options, time range, channel selection and file list of a channel
// export (CSV or XLSX).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/ubConvert.h"

namespace zuv::datafiles {

enum class TZuvExportFormat { mefCSV = 0, mefXLSX = 1, mefJSON = 2, mefXML = 3 };

// The regional formats of the running system that the export falls back
// on: the program's date, time and decimal settings and a list separator.
struct TZuvSystemFormats {
  char ListSeparator = ';';
  TFormatSettings Format;

  // The program's settings; the list separator is ';' where the decimal
  // separator is ',' and ',' elsewhere.
  static TZuvSystemFormats FromProgram();
};

struct TZuvExportTimeRange {
  bool UseTimeRange = false;
  TDateTime StartTime = 0;
  TDateTime EndTime = 0;

  static TZuvExportTimeRange AllData() { return {}; }
  static TZuvExportTimeRange FromRange(TDateTime AStart, TDateTime AEnd) { return {true, AStart, AEnd}; }
};

struct TZuvExportChannelSelection {
  std::vector<std::int32_t> ChannelIDs;
  std::vector<std::string> ChannelNames;

  static TZuvExportChannelSelection AllChannels() { return {}; }
  static TZuvExportChannelSelection FromIDs(std::vector<std::int32_t> AIDs) { return {std::move(AIDs), {}}; }
  static TZuvExportChannelSelection FromNames(std::vector<std::string> ANames) { return {{}, std::move(ANames)}; }
  bool IsAllChannels() const { return ChannelIDs.empty() && ChannelNames.empty(); }
  bool Matches(std::int32_t id, const std::string& name) const;
};

struct TZuvCSVExportOptions {
  char ColumnSeparator = ';';
  bool IncludeHeader = false;  // the sections are always written
  bool UseUTF8 = true;
  std::string LineBreak = "\r\n";
  std::string FileExtension = ".csv";

  static TZuvCSVExportOptions CreateDefault() { return {}; }
};

struct TZuvExportOptions {
  TZuvExportFormat Format = TZuvExportFormat::mefCSV;
  char DecimalSeparator = ',';
  std::int32_t NumberFormatIndex = 0;  // 0 "0.000", 1 "0.000E+00", 2 full
  std::int32_t NaNFormatIndex = 0;     // 0 empty, 1 "0", 2 "NaN"
  std::int32_t TimeColumnIndex = 0;    // 0 seconds ... 4 date, time and ms
  std::string DateFormat = "dd.mm.yyyy";
  std::string TimeFormat = "hh:nn:ss";
  std::string OutputDirectory;
  std::string BaseFileName = "export";
  bool MergeFilesToSingleOutput = true;
  TZuvCSVExportOptions CSV;

  static TZuvExportOptions CreateDefaultCSV();
  static TZuvExportOptions CreateDefaultXLSX(const TZuvSystemFormats& system);
};

class TZuvExportFileItem {
 public:
  TZuvExportFileItem(std::string path, TZuvExportChannelSelection channels)
      : FFilePath(std::move(path)), FChannelSelection(std::move(channels)) {}
  std::string FFilePath;
  TZuvExportChannelSelection FChannelSelection;
  bool FEnabled = true;
};

class TZuvExportFileList {
 public:
  TZuvExportFileItem& AddFile(const std::string& AFilePath,
                              const TZuvExportChannelSelection& AChannels = TZuvExportChannelSelection::AllChannels());
  std::size_t Count() const { return items_.size(); }
  TZuvExportFileItem& operator[](std::size_t i) { return *items_[i]; }
  const TZuvExportFileItem& operator[](std::size_t i) const { return *items_[i]; }
  void Clear() { items_.clear(); }

 private:
  std::vector<std::unique_ptr<TZuvExportFileItem>> items_;
};

}  // namespace zuv::datafiles
