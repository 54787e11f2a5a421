/*
 * Looks up plotted channels among the shown loggers and works out what an export of the visible
 * grid rows covers. Loggers own their sensors, and the look-ups hand out plain pointers that stay
 * good only while the owner lives. The export functions use grid rows alone: hidden rows and rows
 * without a logger name are passed over, and the rest decide the default file name and the
 * channels taken from each file.
 */
#include "datafiles/viewer/ubViewerModel.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "core/ubConvert.h"

namespace zuv::datafiles {

TZuvViewerSensor::TZuvViewerSensor(std::int32_t channelId, std::string name, std::string unit, std::string numberFormat)
    : Name(std::move(name)),
      ValueUnit(std::move(unit)),
      NumberFormat(std::move(numberFormat)),
      LineSeries(std::make_shared<TChartSeries>()),
      ChannelID(channelId) {}

TViewerSensorList::TViewerSensorList(std::int32_t id, std::string name, std::int64_t t1_, std::int64_t t2_)
    : ID(id), t1(t1_), t2(t2_), Name(std::move(name)) {}

// The returned pointer survives later additions: when the vector grows it moves the unique_ptrs,
// not the sensors they own.
TZuvViewerSensor* TViewerSensorList::Add(std::unique_ptr<TZuvViewerSensor> sensor) {
  Sensors.push_back(std::move(sensor));
  return Sensors.back().get();
}

TZuvViewerSensor* TViewerSensorList::FindByChannel(std::int32_t channelId) const {
  for (const auto& s : Sensors)
    if (s->ChannelID == channelId) return s.get();
  return nullptr;
}

int TViewerSensorList::IndexOf(const TZuvViewerSensor* sensor) const {
  for (std::size_t i = 0; i < Sensors.size(); ++i)
    if (Sensors[i].get() == sensor) return static_cast<int>(i);
  return -1;
}

TViewerSensorList* TViewerLoggerList::findLoggerByFileName(const std::string& fileName) const {
  for (const auto& l : FItems)
    if (l->Name == fileName) return l.get();
  return nullptr;
}

TZuvViewerSensor* TViewerLoggerList::FindSensor(const std::string& loggerName, std::int32_t channelId,
                                                TViewerSensorList** logger) const {
  for (const auto& l : FItems) {
    // Several loggers may share a name, so a match without the channel does not end the search.
    // `logger` is written only on a hit.
    if (l->Name != loggerName) continue;
    if (TZuvViewerSensor* s = l->FindByChannel(channelId)) {
      if (logger) *logger = l.get();
      return s;
    }
  }
  return nullptr;
}

std::int64_t GetBlockCount(const std::vector<TZuvZipChannelDataInfo>& blocks, std::int64_t tmin, std::int64_t tmax) {
  std::int64_t n = 0;
  for (const TZuvZipChannelDataInfo& b : blocks) {
    if (b.Tmax < tmin) continue;
    // Stopping here relies on blocks in ascending Tmin order. Both ends are inclusive: blocks
    // 0-10, 11-20 and 21-30 with the span 10-15 give 2.
    if (b.Tmin > tmax) break;
    ++n;
  }
  return n;
}

namespace {
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

std::string GetCommonVisibleFileName(const std::vector<TViewerGridRow>& rows) {
  std::string common;
  bool have = false;
  for (const TViewerGridRow& r : rows) {
    if (!r.Visible || r.LoggerName.empty()) continue;
    if (!have) {
      common = r.LoggerName;
      // A flag marks the first name, whose spelling is the one returned when later rows differ
      // only in case.
      have = true;
    } else if (Lower(r.LoggerName) != Lower(common)) {
      return {};
    }
  }
  return common;
}

// In this format "nn" stands for minutes, as "mm" is the month; the quotes keep the underscore
// literal.
std::string ExportTimeStamp(TDateTime local) { return FormatDateTime("yyyymmdd\"_\"hhnnss", local); }

std::string DefaultJobExportName(const std::vector<TViewerGridRow>& rows, const std::string& stamp) {
  const std::string common = GetCommonVisibleFileName(rows);
  if (!common.empty()) return std::filesystem::path(common).stem().string();
  return "export_" + stamp;
}

std::vector<TViewerExportFile> VisibleExportFiles(const std::vector<TViewerGridRow>& rows) {
  std::vector<TViewerExportFile> files;
  for (const TViewerGridRow& r : rows) {
    if (!r.Visible || r.LoggerName.empty()) continue;
    // Names are compared exactly here, so two spellings that differ in case become two files,
    // although GetCommonVisibleFileName treats them as one.
    auto f = std::find_if(files.begin(), files.end(), [&](const TViewerExportFile& x) { return x.Path == r.LoggerName; });
    // The insertion may reallocate the vector, so `f` must be taken from its result.
    if (f == files.end()) f = files.insert(files.end(), TViewerExportFile{r.LoggerName, {}});
    if (std::find(f->ChannelIDs.begin(), f->ChannelIDs.end(), r.ChannelID) == f->ChannelIDs.end())
      f->ChannelIDs.push_back(r.ChannelID);
  }
  return files;
}

void CsvExtensionAndFilter(const std::string& wizardExtension, std::string& ext, std::string& filter) {
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  auto b = std::find_if_not(wizardExtension.begin(), wizardExtension.end(), blank);
  // For an all-blank input `b` is the end and `e` the beginning, hence the b < e test below.
  auto e = std::find_if_not(wizardExtension.rbegin(), wizardExtension.rend(), blank).base();
  ext = b < e ? std::string(b, e) : std::string();
  // The default must come before front(), which needs a non-empty string. " txt " ends as ".txt"
  // with the filter "TXT (*.txt)|*.txt".
  if (ext.empty()) ext = ".csv";
  if (ext.front() != '.') ext = "." + ext;
  std::string upper = ext.substr(1);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  filter = upper + " (*" + ext + ")|*" + ext;
}

}  // namespace zuv::datafiles
