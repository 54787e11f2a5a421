/*
 * Builds the whole export as one string in memory: a head, one block per sensor, then a tail, each
 * picked by the same kind so that what is opened also gets closed. Names, units and the time title
 * go through the escaper of their format. Times and numbers come from helpers whose output holds
 * no character that needs escaping.
 */
#include "datafiles/viewer/ubViewerChartText.h"

#include <cmath>
#include <cstdio>

#include "core/ubConvert.h"

namespace zuv::datafiles {

// Works byte by byte; bytes of 0x80 and above pass unchanged, so UTF-8 text survives. Both quote
// characters are replaced because the result also goes into attribute values.
std::string EscapeXml(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        // Control characters other than tab, CR and LF are not allowed in XML.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
          out += ' ';
        else
          out += c;
    }
  }
  return out;
}

std::string EscapeJson(const std::string& s) {
  std::string out;
  out.reserve(s.size() + 2);
  for (char c : s) {
    // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass the test below
    // 0x20; the cast keeps it out.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out;
}

std::string UtcIsoTime(std::int64_t ns) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  DecodeDateTime(NanosecondsToDateTime(ns), y, mo, d, h, mi, s, ms);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", y, mo, d, h, mi, s, ms);
  return buf;
}

namespace {
// JSON has no NaN or infinity, so such values become null, in HTML and XML too. Nine significant
// digits are enough to read the same float back: 0.1f is written as 0.100000001.
std::string Number(float v) {
  if (!std::isfinite(v)) return "null";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
  return buf;
}
}  // namespace

std::string ChartDataText(TViewerChartTextKind kind, const TViewerLoggerList& loggers, const std::string& timeTitle) {
  std::string out;
  switch (kind) {
    case TViewerChartTextKind::HTML: out += "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head><body>\n"; break;
    case TViewerChartTextKind::XML: out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<chart>\n"; break;
    case TViewerChartTextKind::JSON: out += "{\"series\":["; break;
  }
  // Spans all loggers, so the first sensor of a second logger still gets its comma in JSON.
  bool firstSeries = true;
  for (const auto& logger : loggers.Items()) {
    for (const auto& s : logger->Sensors) {
      // Stands in for a sensor without a series, which is then written with its names and unit but
      // no points.
      const TChartSeries empty;
      const TChartSeries& data = s->LineSeries ? *s->LineSeries : empty;
      switch (kind) {
        case TViewerChartTextKind::HTML:
          out += "<table border=\"1\">\n<caption>" + EscapeXml(logger->Name) + " - " + EscapeXml(s->Name) +
                 "</caption>\n<tr><th>" + EscapeXml(timeTitle) + "</th><th>" + EscapeXml(s->ValueUnit) + "</th></tr>\n";
          for (std::size_t i = 0; i < data.Size(); ++i)
            out += "<tr><td>" + UtcIsoTime(data.Time(i)) + "</td><td>" + Number(data.Value(i)) + "</td></tr>\n";
          out += "</table>\n";
          break;
        case TViewerChartTextKind::XML:
          out += "<series logger=\"" + EscapeXml(logger->Name) + "\" title=\"" + EscapeXml(s->Name) + "\" unit=\"" +
                 EscapeXml(s->ValueUnit) + "\">\n";
          for (std::size_t i = 0; i < data.Size(); ++i)
            out += "<point time=\"" + UtcIsoTime(data.Time(i)) + "\" value=\"" + Number(data.Value(i)) + "\"/>\n";
          out += "</series>\n";
          break;
        case TViewerChartTextKind::JSON:
          out += firstSeries ? "" : ",";
          out += "{\"logger\":\"" + EscapeJson(logger->Name) + "\",\"title\":\"" + EscapeJson(s->Name) +
                 "\",\"unit\":\"" + EscapeJson(s->ValueUnit) + "\",\"points\":[";
          for (std::size_t i = 0; i < data.Size(); ++i)
            out += std::string(i ? "," : "") + "{\"time\":\"" + UtcIsoTime(data.Time(i)) + "\",\"value\":" +
                   Number(data.Value(i)) + "}";
          out += "]}";
          break;
      }
      firstSeries = false;
    }
  }
  switch (kind) {
    case TViewerChartTextKind::HTML: out += "</body></html>\n"; break;
    case TViewerChartTextKind::XML: out += "</chart>\n"; break;
    case TViewerChartTextKind::JSON: out += "]}\n"; break;
  }
  return out;
}

}  // namespace zuv::datafiles
