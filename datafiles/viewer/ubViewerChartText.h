// The chart's own data exports as text: every series of the shown loggers
// with its points, as HTML, XML or JSON. Names and units come from files
// and loggers, so every text is escaped for its format. Times are written
// as UTC (ISO 8601 with milliseconds), values with up to nine digits.
#pragma once

#include <string>

#include "datafiles/viewer/ubViewerModel.h"

namespace zuv::datafiles {

enum class TViewerChartTextKind { HTML, XML, JSON };

std::string ChartDataText(TViewerChartTextKind kind, const TViewerLoggerList& loggers, const std::string& timeTitle);

std::string EscapeXml(const std::string& s);
std::string EscapeJson(const std::string& s);
// A data-file time as "YYYY-MM-DDTHH:MM:SS.mmmZ".
std::string UtcIsoTime(std::int64_t ns);

}  // namespace zuv::datafiles
