// The viewer's data model without a toolkit: the shown loggers (a data file
// or a live logger each) with their plotted channels, and the rules the view
// applies to them: block counts for a span, the grid's sensor look-up, the
// common file name of the visible rows and the files and channels an export
// of the visible rows takes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/ubConvert.h"
#include "core/ubZuvZip.h"
#include "datafiles/chart/ubChartSeries.h"

namespace zuv::datafiles {

// One plotted channel.
class TZuvViewerSensor {
 public:
  TZuvViewerSensor(std::int32_t channelId, std::string name, std::string unit, std::string numberFormat);

  std::string Name;
  std::string ValueUnit;
  std::string NumberFormat;
  // The channel's points; a loader thread fills it before the logger is
  // shown, the chart then shares it.
  std::shared_ptr<TChartSeries> LineSeries;
  std::int32_t ChannelID;
  std::int32_t GridIndex = -1;
  std::int64_t BlockCount = 0;
  // The view's state of the series: shown, colour (0xRRGGBB), chart id.
  bool Visible = true;
  std::uint32_t Color = 0x0072FF;
  int SeriesId = -1;
};

// One shown logger: a data file (ControllerID -1) or a live logger.
class TViewerSensorList {
 public:
  TViewerSensorList(std::int32_t id, std::string name, std::int64_t t1 = -1, std::int64_t t2 = -1);

  std::int32_t ID;
  std::int32_t ControllerID = -1;
  std::string ZuvName;
  std::string ZuvModel;
  std::uint32_t ZuvSN = 0;
  std::int64_t t1, t2;  // the span in data-file time, -1 -1 for all
  std::string Name;     // file: the full path; live: "SN: " + serial
  std::vector<std::unique_ptr<TZuvViewerSensor>> Sensors;
  // A file that did not open or broke while it was read keeps what was
  // read; the reason is kept for the warning and the panel's mark.
  std::string LoadError;

  TZuvViewerSensor* Add(std::unique_ptr<TZuvViewerSensor> sensor);
  std::size_t Count() const { return Sensors.size(); }
  TZuvViewerSensor* Sensor(std::size_t i) const { return Sensors[i].get(); }
  // The first sensor with that channel id, or null.
  TZuvViewerSensor* FindByChannel(std::int32_t channelId) const;
  int IndexOf(const TZuvViewerSensor* sensor) const;
};

// The shown loggers (or those of a load), held shared: a loader thread keeps
// its logger alive while it runs.
class TViewerLoggerList {
 public:
  using TItem = std::shared_ptr<TViewerSensorList>;
  std::size_t Count() const { return FItems.size(); }
  bool Empty() const { return FItems.empty(); }
  TViewerSensorList* Logger(std::size_t i) const { return FItems[i].get(); }
  const std::vector<TItem>& Items() const { return FItems; }
  void Append(TItem logger) { FItems.push_back(std::move(logger)); }
  void Clear() { FItems.clear(); }
  // The logger whose Name equals the file name exactly, or null.
  TViewerSensorList* findLoggerByFileName(const std::string& fileName) const;
  // The grid's look-up: over the loggers in order whose Name equals the
  // name exactly (case-sensitive), the first sensor with that channel id.
  TZuvViewerSensor* FindSensor(const std::string& loggerName, std::int32_t channelId,
                               TViewerSensorList** logger = nullptr) const;

 private:
  std::vector<TItem> FItems;
};

// Blocks that overlap [tmin, tmax] in file order: blocks ending before tmin
// are skipped, the walk stops at the first block starting after tmax.
std::int64_t GetBlockCount(const std::vector<TZuvZipChannelDataInfo>& blocks, std::int64_t tmin, std::int64_t tmax);

// A row of the settings grid as the exports see it.
struct TViewerGridRow {
  std::string LoggerName;
  std::int32_t ChannelID = 0;
  bool Visible = true;
};

// Over the visible rows with a logger name: that name when all are equal
// ignoring case, else (or without such a row) "".
std::string GetCommonVisibleFileName(const std::vector<TViewerGridRow>& rows);
// The default name of a job export: the common file's name without folder
// and extension, else "export_" + stamp.
std::string DefaultJobExportName(const std::vector<TViewerGridRow>& rows, const std::string& stamp);
// "YYYYMMDD_HHMMSS" of a local date-time.
std::string ExportTimeStamp(TDateTime local);

// The visible rows grouped by logger name in the order the names first
// appear, each with its channel ids once, in row order.
struct TViewerExportFile {
  std::string Path;
  std::vector<std::int32_t> ChannelIDs;
};
std::vector<TViewerExportFile> VisibleExportFiles(const std::vector<TViewerGridRow>& rows);

// The extension and filter of a CSV save dialog from the wizard's
// extension: trimmed, ".csv" when empty, a leading "." added; the filter
// "EXT (*.ext)|*.ext".
void CsvExtensionAndFilter(const std::string& wizardExtension, std::string& ext, std::string& filter);

}  // namespace zuv::datafiles
