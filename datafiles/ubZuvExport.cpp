/*
 * Exports chosen channels from several data files into one CSV or XLSX table, merging their values
 * into rows by time. TZuvExportJob checks the options and runs on the caller's thread or on a
 * worker. TExportRun opens the inputs and must go through Prepare, WriteSections, StartMerge and
 * then Step until that returns false. Its rows go to an IRowSink, which makes CSV text or sheet
 * XML; the XML is deflated in pieces by further threads and packed by libzip. Both writers fill a
 * temporary file, which replaces the target at the final commit.
 */
#include "datafiles/ubZuvExport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <algorithm>
#include <ctime>
#include <optional>

#include "core/ubFileUtils.h"
#include "core/ubZuvZip.h"
#include "platform/AtomicFile.h"
#include "platform/ZipDeflated.h"
#include "platform/ZipOpen.h"
#include "shell/settings/ubRegistry.h"
#include "datafiles/ubZuvExportFormat.h"

namespace zuv::datafiles {

namespace fs = std::filesystem;

namespace {

// Replaces the first "%s" and nothing else; the result is not scanned again, so a percent sign in
// a path stays as it is.
std::string Printf1(const char* pattern, const std::string& arg) {
  std::string out(pattern);
  const std::size_t at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, arg);
  return out;
}

std::string BlocksText(const char* prefix, std::int64_t done, std::int64_t total) {
  return std::string(prefix) + " (" + std::to_string(done) + "/" + std::to_string(total) + " blocks)";
}

// UTF-8 to Windows-1252; what that code page cannot hold becomes '?'.
void AppendCp1252(std::string& out, std::string_view s) {
  // Entry k belongs to byte 0x80 + k, and 0 marks a byte without a character. U+2013 stands at
  // index 22 and so becomes 0x96.
  static const char16_t high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    std::uint32_t cp = 0;
    std::size_t len = 0;
    // The lead byte gives the length and the first bits. C3 A9 starts with 3, then 3 * 64 + 0x29
    // makes 0xE9. A stray continuation byte matches no case and keeps len at 0, which counts as
    // broken.
    if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; len = 2; }
    else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; len = 3; }
    else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; len = 4; }
    bool ok = len > 0 && i + len <= s.size();
    for (std::size_t k = 1; ok && k < len; ++k) {
      const unsigned char cc = static_cast<unsigned char>(s[i + k]);
      ok = (cc & 0xC0) == 0x80;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (!ok) {
      out += '?';
      ++i;
      continue;
    }
    i += len;
    char mapped = '?';
    // From 0xA0 to 0xFF the code page and Unicode agree. U+0080 to U+009F are not in the table and
    // end as '?'.
    if (cp >= 0xA0 && cp <= 0xFF) {
      mapped = static_cast<char>(cp);
    } else {
      for (int k = 0; k < 32; ++k)
        if (high[k] && high[k] == cp) mapped = static_cast<char>(0x80 + k);
    }
    out += mapped;
  }
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// "_x" + four hex digits + "_": the form in which a workbook's text carries
// a character; a reader turns it back into that character.
bool IsXstringEscape(std::string_view s, std::size_t i) {
  // The length is tested first, because the reads go up to i + 6.
  if (i + 7 > s.size() || s[i] != '_' || (s[i + 1] != 'x' && s[i + 1] != 'X') || s[i + 6] != '_') return false;
  for (std::size_t k = 2; k < 6; ++k)
    if (!IsHexDigit(s[i + k])) return false;
  return true;
}

// Text of a workbook cell: the five markup characters escaped, control
// characters that XML 1.0 cannot hold dropped, broken UTF-8 replaced by
// U+FFFD. A carriage return goes as "_x000D_": XML readers turn a literal
// one into a line feed. Text that looks like such an escape keeps its
// underscore as "_x005F_", so it comes back as written.
void AppendXmlText(std::string& out, std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      // Cell text that itself reads "_x000D_" is written as "_x005F_x000D_". Just the underscore
      // is consumed here; the rest goes through the loop as plain characters.
      if (c == '_' && IsXstringEscape(s, i)) {
        out += "_x005F_";
        ++i;
        continue;
      }
      ++i;
      switch (c) {
        case '\r': out += "_x000D_"; break;
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
          if (c >= 0x20 || c == '\t' || c == '\n') out += static_cast<char>(c);
      }
      continue;
    }
    std::size_t len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    std::uint32_t cp = len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    bool ok = len > 0 && i + len <= s.size();
    for (std::size_t k = 1; ok && k < len; ++k) {
      const unsigned char cc = static_cast<unsigned char>(s[i + k]);
      ok = (cc & 0xC0) == 0x80;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and the two non-characters are not XML.
    if (ok) {
      // The smallest code point that needs this length. C0 AF would decode to 0x2F, which is below
      // 0x80, so it is refused as overlong.
      const std::uint32_t minimum = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
      ok = cp >= minimum && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF) && cp != 0xFFFE && cp != 0xFFFF;
    }
    if (ok) {
      out.append(s.substr(i, len));
      i += len;
    } else {
      // These bytes are U+FFFD in UTF-8. One input byte is consumed, so a broken sequence can
      // yield several of them.
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
}

void AppendColumnName(std::string& out, std::int64_t column) {  // 1 = A
  char buf[8];
  int n = 0;
  while (column > 0) {
    // Column letters have no zero digit, hence the minus one before both the remainder and the
    // division. Column 28 gives B, then A, and is written backwards as AB. Column 0 appends
    // nothing.
    const std::int64_t rem = (column - 1) % 26;
    buf[n++] = static_cast<char>('A' + rem);
    column = (column - 1) / 26;
  }
  while (n > 0) out += buf[--n];
}

// One row of cells as the two formats receive it.
class IRowSink {
 public:
  // Calls come as BeginRow, any number of Cell, EndRow. The text belongs to the caller, which
  // reuses its buffer for the next cell, so a sink must copy what it keeps.
  virtual ~IRowSink() = default;
  virtual void BeginRow() = 0;
  virtual void Cell(std::string_view text, bool number) = 0;
  virtual void EndRow() = 0;
};

// Owns the opened file; the channel entries point into it and are usable for as long as this entry
// lives.
struct TExportFileRef {
  std::unique_ptr<IExportDataFile> Zip;
  std::string FilePath;
  std::int64_t StartNs = 0, EndNs = 0, Amount = 0;
  bool HasRange = false;
};

// One output column. While active is true, time and value hold the channel's next value that has
// not been written yet.
struct TExportChannelRef {
  IExportDataFile* Zip = nullptr;
  std::size_t Channel = 0;
  std::int32_t ID = 0;
  std::string FilePath, OwnerName, OwnerSN, ChannelName, UnitName;
  std::int64_t StartNs = 0, EndNs = 0, Amount = 0;
  std::int64_t AmBlocks = 0;
  bool HasRange = false;
  // merge state
  bool active = false;
  std::int64_t time = 0;
  float value = 0;
};

}  // namespace

// Everything one run of a writer needs: the opened files, the chosen
// channels and the merge of their values by time.
class TExportRun {
 public:
  // The options are held by reference, so the job must outlive the run and its options must not
  // change meanwhile.
  TExportRun(TZuvExportJob& job, bool xlsx) : job_(job), opt_(job.FOptions), xlsx_(xlsx) {}

  // Collects the columns and fails before an output file exists. A missing or unreadable input
  // ends the whole export, whereas a file without channels and a channel whose data infos cannot
  // be counted are left out.
  void Prepare() {
    if (job_.TimeRange.UseTimeRange) {
      // The range is kept in milliseconds, the unit in which Step compares.
      rangeStartMs_ = NsToMilliseconds(DateTimeToNanoseconds(job_.TimeRange.StartTime));
      rangeEndMs_ = NsToMilliseconds(DateTimeToNanoseconds(job_.TimeRange.EndTime));
    }
    // This may already create the output folder, even if an input fails afterwards.
    outputPath_ = OutputPath();
    for (std::size_t i = 0; i < job_.FFiles.Count(); ++i) {
      const TZuvExportFileItem& item = job_.FFiles[i];
      if (!item.FEnabled || item.FFilePath.empty()) continue;
      if (!job_.Source.Exists || !job_.Source.Exists(item.FFilePath))
        throw EZuvExport(Printf1("File not found: %s", item.FFilePath));
      std::unique_ptr<IExportDataFile> zip = job_.Source.Open ? job_.Source.Open(item.FFilePath) : nullptr;
      if (!zip) throw EZuvExport(Printf1("Cannot open file \"%s\".", item.FFilePath));
      std::vector<TExportChannelDesc> channels = zip->ReadChannels();
      if (channels.empty()) continue;  // closed by going out of scope
      TExportFileRef ref;
      ref.FilePath = item.FFilePath;
      ref.HasRange = zip->GetRangeInfo(ref.Amount, ref.StartNs, ref.EndNs);
      if (!ref.HasRange) ref.Amount = ref.StartNs = ref.EndNs = 0;
      for (std::size_t c = 0; c < channels.size(); ++c) {
        const TExportChannelDesc& d = channels[c];
        if (!item.FChannelSelection.Matches(d.ID, d.Name)) continue;
        // The count is the channel's share of the progress total.
        const std::int64_t infos = zip->CountDataInfos(c);
        if (infos < 0) continue;
        TExportChannelRef ch;
        // The raw pointer survives the later move of zip into files_, since the move passes on
        // ownership and leaves the object where it is.
        ch.Zip = zip.get();
        ch.Channel = c;
        ch.ID = d.ID;
        ch.FilePath = item.FFilePath;
        ch.OwnerName = d.ZuvName;
        ch.OwnerSN = d.ZuvSN;
        ch.ChannelName = d.Name;
        ch.UnitName = d.Unit;
        ch.HasRange = d.HasRange;
        if (d.HasRange) {
          ch.StartNs = d.StartNs;
          ch.EndNs = d.EndNs;
          ch.Amount = d.Amount;
        }
        ch.AmBlocks = infos;
        totalBlocks_ += infos;
        channels_.push_back(std::move(ch));
      }
      ref.Zip = std::move(zip);
      files_.push_back(std::move(ref));
    }
    if (channels_.empty())
      throw EZuvExport(xlsx_ ? "No channels selected for XLSX export." : "No channels selected for CSV export.");
    // Time columns count too: with three of them, the channels may fill the limit less three.
    // Testing here spares writing a sheet that could not be opened.
    if (xlsx_ && static_cast<std::int64_t>(TimeColumns() + channels_.size()) > kXlsxMaxColumns)
      throw EZuvExport("The export has more columns than an XLSX sheet holds (" + std::to_string(kXlsxMaxColumns) +
                       ").");
    for (TExportFileRef& f : files_) f.Zip->BeginReadout();
  }

  const std::string& Output() const { return outputPath_; }
  std::int64_t TotalBlocks() const { return totalBlocks_; }

  // Writes everything above the values. An empty row closes each block except the last heading,
  // because the data rows follow it directly.
  void WriteSections(IRowSink& sink) {
    Row(sink, {"*CREATOR"});
    sink.BeginRow();
    sink.Cell(job_.CreatorName, false);
    sink.Cell(job_.CreatorVersion, false);
    sink.EndRow();
    EmptyRow(sink);

    Row(sink, {"*CHANNEL_INFO"});
    // InfoRow empties the string before the call, so a channel without a serial number gets an
    // empty cell and not the previous channel's text.
    InfoRow(sink, "SN", [](const TExportChannelRef& c, std::string& s) {
      if (!c.OwnerSN.empty()) s = "ZUV" + c.OwnerSN;
    }, false);
    InfoRow(sink, "NAME", [](const TExportChannelRef& c, std::string& s) { s = c.OwnerName; }, false);
    InfoRow(sink, "ID", [](const TExportChannelRef& c, std::string& s) { s = std::to_string(c.ID); }, true);
    const std::string stamp = opt_.DateFormat + " " + opt_.TimeFormat;
    InfoRow(sink, "START TIME", [&](const TExportChannelRef& c, std::string& s) {
      s = FormatStamp(stamp, NsToMilliseconds(c.StartNs), job_.System.Format) + " (UTC)";
    }, false);
    InfoRow(sink, "END TIME", [&](const TExportChannelRef& c, std::string& s) {
      s = FormatStamp(stamp, NsToMilliseconds(c.EndNs), job_.System.Format) + " (UTC)";
    }, false);
    InfoRow(sink, "MEASUREMENTS", [](const TExportChannelRef& c, std::string& s) { s = std::to_string(c.Amount); },
            true);
    InfoRow(sink, "FILE", [](const TExportChannelRef& c, std::string& s) { s = c.FilePath; }, false);
    EmptyRow(sink);

    Row(sink, {"*CHANNEL_NAMES"});
    sink.BeginRow();
    for (const std::string& n : TimeNames()) sink.Cell(n, false);
    for (const auto& c : channels_) sink.Cell(c.ChannelName, false);
    sink.EndRow();
    EmptyRow(sink);

    Row(sink, {"*CHANNEL_UNITS"});
    sink.BeginRow();
    for (const std::string& u : TimeUnits()) sink.Cell(u, false);
    for (const auto& c : channels_) sink.Cell(c.UnitName, false);
    sink.EndRow();
    EmptyRow(sink);

    Row(sink, {"*CHANNEL_DATA"});
  }

  // Reads the first value of every channel; false when none has one.
  bool StartMerge() {
    bool any = false;
    for (auto& c : channels_) {
      bool nb = false;
      // The call stands apart from the test on any, so it runs for every channel; inside the || it
      // would be skipped once one channel had a value. The block flag is dropped here, so
      // blocksDone_ can end below the total and the writers report the full total themselves.
      c.active = c.Zip->GetNextValue(c.Channel, c.time, c.value, nb);
      any = any || c.active;
    }
    return any;
  }

  // One step of the merge: writes at most one row. False when the merge has
  // ended (no value left, past the range, or cancelled).
  bool Step(IRowSink& sink) {
    // Looked at once per row, so a cancel takes effect within one row.
    if (job_.IsCancelled()) {
      cancelled_ = true;
      return false;
    }
    bool any = false;
    std::int64_t t = 0;
    // Finds the earliest waiting time. With channels at 10, 10 and 20 the row is for 10: two
    // values and one missing cell, after which the first two move on. The test on any keeps the
    // starting 0 of t from counting as a time, so negative times work.
    for (const auto& c : channels_)
      if (c.active && (!any || c.time < t)) {
        t = c.time;
        any = true;
      }
    if (!any) return false;
    // Rows are told apart by nanoseconds but filtered by milliseconds, so two values within one
    // millisecond make two rows.
    const std::int64_t ms = NsToMilliseconds(t);
    // Ending here relies on times that rise within a channel: t is the smallest one waiting, so
    // what follows is past the range too.
    if (job_.TimeRange.UseTimeRange && ms > rangeEndMs_) return false;
    // Before the range no row is written, but the channels below still advance; otherwise the
    // merge would stay at this time forever.
    if (!job_.TimeRange.UseTimeRange || ms >= rangeStartMs_) {
      sink.BeginRow();
      TimeCells(sink, t, ms);
      for (const auto& c : channels_) {
        if (c.active && c.time == t) {
          cell_.clear();
          FormatValue(cell_, c.value);
          // NaN and infinity go as text, since a number cell of the sheet cannot hold them.
          sink.Cell(cell_, std::isfinite(c.value));
        } else {
          MissingCell(sink);
        }
      }
      sink.EndRow();
    }
    for (auto& c : channels_) {
      // The comparison needs t as a copy, because reading on overwrites c.time. A channel moves
      // one value per step, so a repeated time in one channel makes a second row.
      if (!c.active || c.time != t) continue;
      bool newBlock = false;
      c.active = c.Zip->GetNextValue(c.Channel, c.time, c.value, newBlock);
      if (c.active && newBlock) {
        ++blocksDone_;
        job_.DoProgress(blocksDone_, totalBlocks_,
                        BlocksText(xlsx_ ? "Writing XLSX data" : "Writing CSV Data", blocksDone_, totalBlocks_));
      }
    }
    return true;
  }

  // Also asks the job, so a cancel that arrives after the last Step is noticed.
  bool Cancelled() const { return cancelled_ || job_.IsCancelled(); }
  void Progress(std::int64_t current, std::int64_t total, const std::string& message) {
    job_.DoProgress(current, total, message);
  }

 private:
  void Row(IRowSink& sink, std::initializer_list<const char*> cells) {
    sink.BeginRow();
    for (const char* c : cells) sink.Cell(c, false);
    sink.EndRow();
  }
  void EmptyRow(IRowSink& sink) {
    sink.BeginRow();
    sink.EndRow();
  }
  template <typename F>
  void InfoRow(IRowSink& sink, const char* label, F&& text, bool number) {
    sink.BeginRow();
    sink.Cell(label, false);
    std::string s;
    for (const auto& c : channels_) {
      s.clear();
      text(c, s);
      sink.Cell(s, number);
    }
    sink.EndRow();
  }

  // Must agree with the number of entries in TimeNames and TimeUnits and the cells written by
  // TimeCells, or headings and values shift against each other.
  std::size_t TimeColumns() const {
    switch (opt_.TimeColumnIndex) {
      case 3: return 2;
      case 4: return 3;
      default: return 1;
    }
  }

  std::vector<std::string> TimeNames() const {
    switch (opt_.TimeColumnIndex) {
      case 1: return {xlsx_ ? "DATUM/ZEIT MS" : "DATE/TIME MS"};
      case 2: return {xlsx_ ? "DATUM/ZEIT" : "DATE/TIME"};
      case 3: return {xlsx_ ? "DATUM" : "DATE", xlsx_ ? "ZEIT" : "TIME"};
      case 4: return {xlsx_ ? "DATUM" : "DATE", xlsx_ ? "ZEIT" : "TIME", "MS"};
      default: return {xlsx_ ? "SEKUNDEN" : "SECONDS"};
    }
  }

  std::vector<std::string> TimeUnits() const {
    switch (opt_.TimeColumnIndex) {
      case 1: return {opt_.DateFormat + " " + opt_.TimeFormat + opt_.DecimalSeparator + "zzz"};
      case 2: return {opt_.DateFormat + " " + opt_.TimeFormat};
      case 3: return {opt_.DateFormat, opt_.TimeFormat};
      case 4: return {opt_.DateFormat, opt_.TimeFormat, "zzz"};
      default: return {"s"};
    }
  }

  void TimeCells(IRowSink& sink, std::int64_t ns, std::int64_t ms) {
    // An index outside 1 to 4 means seconds, as in the default cases of the other time methods.
    // The sheet needs a point as decimal sign whatever the option says; CSV gets six decimals with
    // the chosen one.
    if (opt_.TimeColumnIndex < 1 || opt_.TimeColumnIndex > 4) {
      cell_.clear();
      if (xlsx_) AppendGeneral15(cell_, NsToSeconds(ns), '.');
      else AppendFixed(cell_, NsToSeconds(ns), 6, opt_.DecimalSeparator);
      sink.Cell(cell_, true);
      return;
    }
    // Made from the milliseconds and not from ns, so the cells show the same time that the range
    // test used.
    const TDateTime t = NanosecondsToDateTime(ms * 1'000'000);
    auto one = [&](const std::string& pattern) {
      cell_ = FormatDateTime(pattern, t, job_.System.Format);
      sink.Cell(cell_, false);
    };
    switch (opt_.TimeColumnIndex) {
      case 1: {
        // The option's decimal separator stands in the pattern, quoted so
        // that it is never read as a pattern letter.
        if (pattern1_.empty()) {
          const std::string sep = opt_.DecimalSeparator == '"' ? std::string("'\"'")
                                                               : "\"" + std::string(1, opt_.DecimalSeparator) + "\"";
          // Built at the first row and kept, as the options stay the same for the run. With a
          // comma as separator the end of the pattern is "," in quotes and then zzz.
          pattern1_ = opt_.DateFormat + " " + opt_.TimeFormat + sep + "zzz";
        }
        one(pattern1_);
        break;
      }
      case 2:
        if (pattern2_.empty()) pattern2_ = opt_.DateFormat + " " + opt_.TimeFormat;
        one(pattern2_);
        break;
      case 3:
        one(opt_.DateFormat);
        one(opt_.TimeFormat);
        break;
      case 4:
        one(opt_.DateFormat);
        one(opt_.TimeFormat);
        one("zzz");
        break;
    }
  }

  void FormatValue(std::string& out, float v) const {
    const double d = v;
    // The sheet ignores the chosen number format and separator, because its XML holds plain
    // numbers with a point.
    if (xlsx_) {
      AppendGeneral15(out, d, '.');
      return;
    }
    switch (opt_.NumberFormatIndex) {
      case 1: AppendScientific3(out, d, opt_.DecimalSeparator); break;
      case 2: AppendGeneral15(out, d, opt_.DecimalSeparator); break;
      default: AppendFixed(out, d, 3, opt_.DecimalSeparator); break;
    }
  }

  // For a channel that has no value at the row's time. A NaN that was really measured does not
  // come here; it goes through FormatValue.
  void MissingCell(IRowSink& sink) {
    switch (opt_.NaNFormatIndex) {
      case 1: sink.Cell("0", true); break;
      case 2: sink.Cell("NaN", false); break;
      default: sink.Cell("", false); break;
    }
  }

  std::string OutputPath() const {
    fs::path folder = opt_.OutputDirectory.empty() ? fs::current_path() : fs::path(opt_.OutputDirectory);
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
      fs::create_directories(folder, ec);
      if (ec) throw EZuvExport("Cannot create the folder " + folder.string() + ": " + ec.message());
    }
    const std::string name = opt_.BaseFileName.empty() ? "export" : opt_.BaseFileName;
    fs::path path = folder / name;  // a full path in the name stays as it is
    // A dot in the name counts as an extension, so "run.1" stays "run.1" while "run" gets one
    // added.
    if (!path.has_extension()) {
      std::string ext;
      if (xlsx_) {
        ext = ".xlsx";
      } else {
        std::string_view e = opt_.CSV.FileExtension;
        while (!e.empty() && (e.front() == ' ' || e.front() == '\t')) e.remove_prefix(1);
        while (!e.empty() && (e.back() == ' ' || e.back() == '\t')) e.remove_suffix(1);
        // Both "txt" and ".txt" give ".txt"; an extension of blanks gives ".csv".
        ext = e.empty() ? ".csv" : (e.front() == '.' ? std::string(e) : "." + std::string(e));
      }
      path += ext;
    }
    return path.string();
  }

  TZuvExportJob& job_;
  const TZuvExportOptions& opt_;
  bool xlsx_;
  std::string outputPath_;
  std::vector<TExportFileRef> files_;
  std::vector<TExportChannelRef> channels_;
  std::int64_t totalBlocks_ = 0, blocksDone_ = 0;
  std::int64_t rangeStartMs_ = 0, rangeEndMs_ = 0;
  bool cancelled_ = false;
  // Scratch text for a cell and the patterns made once, kept as members so that a row needs no new
  // strings.
  std::string cell_, pattern1_, pattern2_;
};

namespace {

// The CSV file under a temporary name beside the target, renamed over it by
// Commit; removed when dropped without. Failures raise EZuvExport.
class TempFileBeside {
 public:
  explicit TempFileBeside(const std::string& target)
      : target_(target), file_(platform::AtomicFile::Create(target, 0644, nullptr)) {
    // The message is taken from errno, so no other call may come between the failure and this
    // line.
    if (!file_) throw EZuvExport("Cannot create the file " + target + ": " + std::strerror(errno));
  }
  void Write(const char* p, std::size_t n) {
    if (!file_->Write(p, n, nullptr))
      throw EZuvExport("Cannot write the file " + target_ + ": " + std::strerror(errno));
  }
  void Commit() {
    if (!file_->Commit(nullptr)) throw EZuvExport("Cannot write the file " + target_ + ": " + std::strerror(errno));
  }

 private:
  std::string target_;
  std::optional<platform::AtomicFile> file_;
};

class CsvSink : public IRowSink {
 public:
  CsvSink(TempFileBeside& file, const TZuvExportOptions& opt)
      : file_(file), sep_(opt.CSV.ColumnSeparator), utf8_(opt.CSV.UseUTF8),
        lineBreak_(opt.CSV.LineBreak.empty() ? std::string("\r\n") : opt.CSV.LineBreak) {
    // The threshold plus room for the row that crosses it, which spares most regrowth.
    buf_.reserve(kFlushAt + 4096);
    // The byte order mark tells a reader that the text is UTF-8; Windows-1252 text gets none.
    if (utf8_) buf_ += "\xEF\xBB\xBF";
  }
  void BeginRow() override { first_ = true; }
  void Cell(std::string_view text, bool) override {
    if (!first_) buf_ += sep_;
    first_ = false;
    std::string_view out = text;
    // Plain ASCII is the same in both encodings, so the conversion runs just for text with a high
    // byte. The view then points into conv_, which is why that buffer is a member and outlives
    // this block.
    if (!utf8_) {
      bool high = false;
      for (char c : text) high = high || static_cast<unsigned char>(c) >= 0x80;
      if (high) {
        conv_.clear();
        AppendCp1252(conv_, text);
        out = conv_;
      }
    }
    // RFC 4180: a cell holding the separator, a quote or a line break is
    // quoted, its quotes doubled.
    bool quote = false;
    for (char c : out)
      if (c == sep_ || c == '"' || c == '\n' || c == '\r') {
        quote = true;
        break;
      }
    if (!quote) {
      buf_.append(out);
      return;
    }
    buf_ += '"';
    // With ';' as separator the text a"b;c is written as "a""b;c".
    for (char c : out) {
      if (c == '"') buf_ += '"';
      buf_ += c;
    }
    buf_ += '"';
  }
  void EndRow() override {
    buf_ += lineBreak_;
    // Writes in portions of at least 64 KiB. What is left at the end stays in buf_ until the
    // exporter calls Flush, which must come before Commit.
    if (buf_.size() >= kFlushAt) Flush();
  }
  void Flush() {
    file_.Write(buf_.data(), buf_.size());
    buf_.clear();
  }

 private:
  static constexpr std::size_t kFlushAt = 1 << 16;
  TempFileBeside& file_;
  char sep_;
  bool utf8_;
  std::string lineBreak_;
  std::string buf_, conv_;
  bool first_ = true;
};

// The rows of the sheet as XML, with the row limit of a sheet.
class XlsxSink : public IRowSink {
 public:
  XlsxSink(std::string& out, std::int64_t maxRows) : out_(out), maxRows_(maxRows) {}
  void BeginRow() override {
    // Thrown before anything of the row is added. In the exporter it is raised inside
    // SheetStream::Produce, which keeps it and passes it on.
    if (row_ >= maxRows_)
      throw EZuvExport("The export has more rows than an XLSX sheet holds (" + std::to_string(maxRows_) + ").");
    ++row_;
    col_ = 0;
    rowText_ = std::to_string(row_);
    // EndRow goes back to this position for a row without cells, so the buffer must not be cut
    // between BeginRow and EndRow. SheetStream cuts between its steps, where the row is complete.
    open_ = out_.size();
    out_ += "    <row r=\"";
    out_ += rowText_;
    out_ += "\">";
  }
  void Cell(std::string_view text, bool number) override {
    ++col_;
    // The column's opening text is made at its first use and kept. One push is enough because col_
    // grows by one at a time.
    if (static_cast<std::size_t>(col_) > colRefs_.size()) {
      std::string ref = "<c r=\"";
      AppendColumnName(ref, col_);
      colRefs_.push_back(std::move(ref));
    }
    const std::string& ref = colRefs_[static_cast<std::size_t>(col_ - 1)];
    // The trimmed form serves number cells; a text cell below keeps its blanks.
    std::string_view trimmed = text;
    while (!trimmed.empty() && trimmed.front() == ' ') trimmed.remove_prefix(1);
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.remove_suffix(1);
    // Number text is put in without escaping, so the caller must pass plain digits and signs. An
    // empty number falls through to the text form.
    if (number && !trimmed.empty()) {
      // Most cells of a sheet: made on the stack and appended at once.
      constexpr std::string_view open = "\"><v>", close = "</v></c>";
      char cell[160];
      const std::size_t n = ref.size() + rowText_.size() + open.size() + trimmed.size() + close.size();
      if (n <= sizeof cell) {
        char* w = cell;
        // The order gives the cell reference from two parts, column B and row 7 making B7, then
        // the value and the closing tags.
        for (std::string_view part : {std::string_view(ref), std::string_view(rowText_), open, trimmed, close}) {
          std::memcpy(w, part.data(), part.size());
          w += part.size();
        }
        out_.append(cell, n);
        return;
      }
      out_ += ref;
      out_ += rowText_;
      out_ += open;
      out_ += trimmed;
      out_ += close;
      return;
    }
    out_ += ref;
    out_ += rowText_;
    out_ += "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">";
    AppendXmlText(out_, text);
    out_ += "</t></is></c>";
  }
  void EndRow() override {
    // Replaces the opened row by the short form of an empty one; the row number is still used up,
    // so later rows keep their places.
    if (col_ == 0) {
      out_.resize(open_);
      out_ += "    <row r=\"";
      out_ += rowText_;
      out_ += "\"/>\r\n";
    } else {
      out_ += "</row>\r\n";
    }
  }

 private:
  std::string& out_;
  std::int64_t maxRows_;
  std::int64_t row_ = 0, col_ = 0;
  std::size_t open_ = 0;
  std::string rowText_;
  std::vector<std::string> colRefs_;  // "<c r=\"" and the column's letters
};

constexpr const char* kXmlHead = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";

// Names the same part paths that ExportToXLSX adds to the package. A path changed in one place
// must change in the other, or the workbook will not open.
const std::string kContentTypes = std::string(kXmlHead) +
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">\r\n"
    "  <Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>\r\n"
    "  <Default Extension=\"xml\" ContentType=\"application/xml\"/>\r\n"
    "  <Override PartName=\"/xl/workbook.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>\r\n"
    "  <Override PartName=\"/xl/worksheets/sheet1.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>\r\n"
    "</Types>\r\n";

const std::string kRootRels = std::string(kXmlHead) +
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\r\n"
    "  <Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/>\r\n"
    "</Relationships>\r\n";

// The sheet is tied to its file by rId1, which kWorkbookRels resolves; that target is relative to
// the xl folder.
const std::string kWorkbook = std::string(kXmlHead) +
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">\r\n"
    "  <sheets>\r\n"
    "    <sheet name=\"Export\" sheetId=\"1\" r:id=\"rId1\"/>\r\n"
    "  </sheets>\r\n"
    "</workbook>\r\n";

const std::string kWorkbookRels = std::string(kXmlHead) +
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\r\n"
    "  <Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/>\r\n"
    "</Relationships>\r\n";

// The sheet is made on the exporting thread and cut into pieces of a fixed
// size, which a few workers deflate side by side. Each piece is deflated on
// its own and ends on a byte boundary (a sync flush; the last one ends the
// stream), so the pieces joined in order are one deflate stream, the same
// bytes whatever the number of workers. Without the previous piece as a
// dictionary the sheet packs 0.5 % larger, and deflating takes a fifth less. libzip is
// handed that stream as deflated data and copies it as it stands, on a
// thread of its own. Only a few pieces exist at any time; progress and
// cancelling stay on the exporting thread.
class SheetStream : public platform::ZipDeflatedEntry {
 public:
  // Deflated at the fastest level: the general flags say so.
  SheetStream(TExportRun& run, std::int64_t total, std::int64_t maxRows, int workers)
      : ZipDeflatedEntry(std::time(nullptr), 0x0004), run_(run), total_(total), sink_(buf_, maxRows) {
    // hardware_concurrency may return 0 when it does not know; the clamp turns that into one
    // worker.
    if (workers <= 0) workers = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    // Four workers allow six queued pieces: one in hand for each, plus two finished or waiting, so
    // a short stall on one side does not stop the other.
    queued_ = static_cast<std::size_t>(workers + 2);
    buf_.reserve(kPiece + 4096);
    // Started in the body, after the mutex, the condition variable and the queue have been built,
    // since a worker uses them at once.
    for (int i = 0; i < workers; ++i) {
      try {
        workers_.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        // Without a single worker nobody would deflate and the packing thread would wait forever.
        if (workers_.empty()) throw;
        break;  // fewer workers: the same bytes, a little later
      }
    }
  }
  ~SheetStream() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stop_ = true;
      cv_.notify_all();
    }
    // A worker finishes the piece it has in hand before it sees stop_. libzip must be done with
    // this object by then, which ExportToXLSX ensures by closing or discarding the archive first.
    for (auto& w : workers_) w.join();
  }
  SheetStream(const SheetStream&) = delete;
  SheetStream& operator=(const SheetStream&) = delete;

  // On the exporting thread: the whole sheet, handed over in pieces. Ends
  // early when libzip has stopped reading.
  void Produce() {
    // An exception is stored, not passed on, because the packing thread is still running and must
    // be joined before the caller may leave.
    try {
      while (stage_ < 4) {
        Step();
        if (cancelled) break;
        // A loop, as the heading rows come from one step and can fill more than one piece.
        while (buf_.size() >= kPiece)
          if (!Cut(kPiece, false)) return Finish();
      }
      // The last piece is sent even if it is small or empty, as it carries the end of the deflate
      // stream. After a cancel it is left out, and Read then reports the failure.
      if (!cancelled) Cut(buf_.size(), true);
    } catch (...) {
      std::lock_guard<std::mutex> lock(mu_);
      failure = std::current_exception();
    }
    Finish();
  }

  // On the packing thread, once libzip is done: the producer stops waiting.
  void Abandon() {
    std::lock_guard<std::mutex> lock(mu_);
    // Without this a producer waiting for room in the queue would hang once libzip has given up
    // early.
    abandoned_ = true;
    cv_.notify_all();
  }

  std::exception_ptr failure;
  bool cancelled = false;

 private:
  // 128 KiB of sheet text.
  static constexpr std::size_t kPiece = 1u << 17;

  // The state changes under mu_. While it is kWorking the piece belongs to one worker, which may
  // then use text and out without the lock; once kDone it belongs to the packing thread.
  struct Piece {
    std::string text;
    bool last = false;
    enum { kWaiting, kWorking, kDone } state = kWaiting;
    std::unique_ptr<char[]> out;
    // inLen keeps the text's length for the checksum, because Deflate empties the text.
    std::size_t inLen = 0, outLen = 0, outCap = 0;
    std::uint32_t crc = 0;
    bool failed = false;
  };

  void Finish() {
    std::lock_guard<std::mutex> lock(mu_);
    // Set after success, failure and cancel alike, so that Read can tell an empty queue from one
    // that will still be filled.
    ended_ = true;
    cv_.notify_all();
  }

  // Hands over buf_ up to `end`; what follows goes on in buf_. False when
  // nobody reads any more.
  bool Cut(std::size_t end, bool last) {
    std::unique_ptr<Piece> p;
    {
      // The lock covers just the look at spare_; the copying below runs without holding up the
      // workers.
      std::lock_guard<std::mutex> lock(mu_);
      if (!spare_.empty()) {
        p = std::move(spare_.back());
        spare_.pop_back();
      }
    }
    if (!p) p = std::make_unique<Piece>();
    std::string next = std::move(p->text);  // a spare piece's buffer, emptied
    if (!last) {
      next.reserve(kPiece + 4096);
      // With 140000 bytes and a cut at 131072, the last 8928 go on in the new buffer.
      next.assign(buf_, end, std::string::npos);
    }
    p->last = last;
    p->state = Piece::kWaiting;
    // A reused piece still has the length of its former output, and Deflate appends from outLen.
    p->outLen = 0;
    buf_.resize(end);
    p->text = std::move(buf_);
    // The sink refers to buf_ itself, so it goes on writing into the new content without being
    // told.
    buf_ = std::move(next);
    std::unique_lock<std::mutex> lock(mu_);
    // Keeps memory bounded: the sheet is not made faster than it is packed.
    cv_.wait(lock, [&] { return pieces_.size() < queued_ || abandoned_; });
    if (abandoned_) return false;
    pieces_.push_back(std::move(p));
    // Producer, workers and packing thread share one condition variable, so waking a single thread
    // could reach one that has nothing to do.
    cv_.notify_all();
    return true;
  }

  // The sheet repeats itself a lot, which makes the thorough levels of
  // deflate crawl; the fastest level still packs it well.
  void Work() {
    z_stream z{};
    // The negative window size asks for raw deflate data without a zlib header, as a ZIP entry
    // needs it.
    const bool ready = deflateInit2(&z, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
      Piece* p = nullptr;
      // Takes the oldest waiting piece and leaves p null on stop, which ends the loop.
      cv_.wait(lock, [&] {
        if (stop_) return true;
        for (auto& q : pieces_)
          if (q->state == Piece::kWaiting) {
            p = q.get();
            return true;
          }
        return false;
      });
      if (!p) break;
      // Marked before the lock is released, so no second worker picks the same piece. The pointer
      // stays valid meanwhile, since Read removes a piece from the queue only when it is kDone.
      p->state = Piece::kWorking;
      lock.unlock();
      // A worker whose zlib setup failed still takes pieces and marks them failed; that way Read
      // gets an error and does not wait for a piece nobody finishes.
      p->failed = !ready || !Deflate(z, *p);
      lock.lock();
      p->state = Piece::kDone;
      cv_.notify_all();
    }
    lock.unlock();
    if (ready) deflateEnd(&z);
  }

  static bool Deflate(z_stream& z, Piece& p) {
    // Forgets the previous piece, so the output depends on this text alone and not on which worker
    // had what before.
    if (deflateReset(&z) != Z_OK) return false;
    auto* text = reinterpret_cast<Bytef*>(p.text.data());
    const std::size_t len = p.text.size();
    p.inLen = len;
    p.crc = static_cast<std::uint32_t>(crc32(0, text, static_cast<uInt>(len)));
    z.next_in = text;
    z.avail_in = static_cast<uInt>(len);
    // deflateBound is meant for a single finishing call; the extra bytes leave room for the sync
    // flush, and the loop below grows the buffer if that is still too little.
    std::size_t cap = deflateBound(&z, static_cast<uLong>(len)) + 64;
    try {
      if (p.outCap < cap) {
        p.out.reset(new char[cap]);
        p.outCap = cap;
      }
      // A reused buffer may be larger than needed now, and its full size is used.
      cap = p.outCap;
      const int flush = p.last ? Z_FINISH : Z_SYNC_FLUSH;
      for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(p.out.get()) + p.outLen;
        z.avail_out = static_cast<uInt>(cap - p.outLen);
        const int rc = deflate(&z, flush);
        p.outLen = cap - z.avail_out;
        if (rc == Z_STREAM_END) break;
        // Z_BUF_ERROR means that no progress was possible, which happens when the earlier call had
        // just filled the buffer. It is no failure here.
        if (rc != Z_OK && rc != Z_BUF_ERROR) return false;
        if (!p.last && z.avail_out > 0) break;  // flushed to a byte boundary
        // Stops endless growth: for a piece of 131072 bytes the limit is 1572864.
        if (cap > 4 * len + (1u << 20)) return false;
        std::unique_ptr<char[]> more(new char[2 * cap]);
        std::memcpy(more.get(), p.out.get(), p.outLen);
        p.out = std::move(more);
        cap *= 2;
        p.outCap = cap;
      }
    } catch (const std::bad_alloc&) {
      // Returned as a failure, since an exception that leaves a worker thread would end the
      // program. Read reports it as a lack of memory.
      return false;
    }
    p.text.clear();  // keeps its buffer for a later piece
    return true;
  }

  // On the packing thread: the deflated pieces in their order.
  zip_int64_t Read(void* data, std::size_t len) override {
    while (!cur_ || pos_ == cur_->outLen) {
      if (cur_ && cur_->last) {
        // The totals are known once the last piece is used up and are handed over before the 0
        // that marks the end.
        Ended(size_, csize_, crc_);
        return 0;
      }
      std::unique_lock<std::mutex> lock(mu_);
      cv_.wait(lock, [&] {
        // Waits for the front piece even if later ones are finished, which keeps the stream in
        // order.
        return pieces_.empty() ? ended_ : pieces_.front()->state == Piece::kDone;
      });
      if (pieces_.empty()) return Fail(failure ? ZIP_ER_INTERNAL : ZIP_ER_CANCELLED);  // ended without the last piece
      // Put back for Cut, whose next piece reuses both buffers.
      if (cur_) spare_.push_back(std::move(cur_));
      cur_ = std::move(pieces_.front());
      pieces_.pop_front();
      cv_.notify_all();
      lock.unlock();
      if (cur_->failed) return Fail(ZIP_ER_MEMORY);
      // Joins the checksum so far with that of the piece, given the piece's plain length, so the
      // workers can compute theirs independently.
      crc_ = static_cast<std::uint32_t>(crc32_combine(crc_, cur_->crc, static_cast<z_off_t>(cur_->inLen)));
      size_ += cur_->inLen;
      csize_ += cur_->outLen;
      pos_ = 0;
    }
    // A piece may take several reads: 20000 bytes asked for in blocks of 8192 go out as 8192, 8192
    // and 3616.
    const std::size_t n = std::min<std::size_t>(len, cur_->outLen - pos_);
    std::memcpy(static_cast<char*>(data), cur_->out.get() + pos_, n);
    pos_ += n;
    return static_cast<zip_int64_t>(n);
  }

  // Adds the next part of the sheet to buf_. The stages go from head and sections (0) over the
  // rows (1) to the closing tags (2) and the end (4).
  void Step() {
    switch (stage_) {
      case 0:
        buf_ += kXmlHead;
        buf_ += "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">\r\n";
        buf_ += "  <sheetData>\r\n";
        run_.WriteSections(sink_);
        run_.Progress(0, total_, "Writing XLSX data");
        // The result is not needed: without any value the first row step returns false and the
        // sheet is closed with its headings.
        run_.StartMerge();
        stage_ = 1;
        break;
      case 1:
        // One row at a time, so that a piece never runs far past its size.
        if (!run_.Step(sink_)) {
          // Step returns false both at the end of the data and on a cancel, so the two are told
          // apart here. After a cancel the closing tags are not written.
          if (run_.Cancelled()) {
            std::lock_guard<std::mutex> lock(mu_);
            cancelled = true;
            stage_ = 4;
            return;
          }
          stage_ = 2;
        }
        break;
      case 2:
        buf_ += "  </sheetData>\r\n</worksheet>\r\n";
        run_.Progress(total_, total_, "XLSX export finished");
        stage_ = 4;
        break;
      default:
        stage_ = 4;
    }
  }

  TExportRun& run_;
  std::int64_t total_;
  std::string buf_;  // being filled by the exporting thread
  int stage_ = 0;
  // Holds a reference to buf_, which is declared above it.
  XlsxSink sink_;
  std::size_t queued_ = 2;
  std::vector<std::thread> workers_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::unique_ptr<Piece>> pieces_;  // in the sheet's order, each until libzip has taken it
  std::vector<std::unique_ptr<Piece>> spare_;   // taken ones, their buffers kept for the next
  // ended_ says the producer is done, abandoned_ that libzip is, and stop_ sends the workers home;
  // the three are guarded by mu_.
  bool ended_ = false, abandoned_ = false, stop_ = false;
  // The packing thread's own.
  std::unique_ptr<Piece> cur_;
  // Position within cur_. This and the totals below are used by Read alone and need no lock.
  std::size_t pos_ = 0;
  std::uint32_t crc_ = 0;
  std::uint64_t size_ = 0, csize_ = 0;
};

void AddBuffer(zip_t* za, const char* name, const std::string& text) {
  // libzip does not copy the text and reads it as late as zip_close, so it must live until then;
  // the constants passed here do.
  zip_source_t* src = zip_source_buffer(za, text.data(), text.size(), 0);
  if (!src) throw EZuvExport(std::string("Cannot build the XLSX package: ") + zip_strerror(za));
  const zip_int64_t idx = zip_file_add(za, name, src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
  if (idx < 0) {
    // libzip takes over the source when the add succeeds; after a failure it is still ours to
    // free.
    zip_source_free(src);
    throw EZuvExport(std::string("Cannot build the XLSX package: ") + zip_strerror(za));
  }
  zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 0);
}

}  // namespace

namespace {

// A data file through the container reader.
class ZuvrecExportFile : public IExportDataFile {
 public:
  bool Open(const std::string& path) { return file_.OpenFile(path); }
  std::vector<TExportChannelDesc> ReadChannels() override {
    file_.ReadChannels();
    std::vector<TExportChannelDesc> out;
    for (std::size_t i = 0; i < file_.ChannelCount(); ++i) {
      const TZuvZipChannel* ch = file_.Channel(i);
      TExportChannelDesc d;
      d.ID = ch->ID;
      d.Name = ch->GetName();
      d.Unit = ch->GetUnit();
      d.ZuvName = ch->GetZuvName();
      d.ZuvModel = ch->GetZuvModel();
      d.ZuvSN = ch->GetZuvSN();
      d.HasRange = ch->GetRangeInfo(d.Amount, d.StartNs, d.EndNs);
      out.push_back(std::move(d));
    }
    return out;
  }
  bool GetRangeInfo(std::int64_t& amount, std::int64_t& tmin, std::int64_t& tmax) override {
    return file_.GetRangeInfo(amount, tmin, tmax);
  }
  // Walks through the infos once to count them. A channel that opens but has none counts as 1, so
  // it stays in the export and the progress total does not become 0.
  std::int64_t CountDataInfos(std::size_t index) override {
    TZuvZipChannel* ch = file_.Channel(index);
    if (!ch->BeginReadoutDataInfo()) return -1;
    std::int64_t n = 0;
    TZuvZipChannelDataInfo info;
    while (ch->GetNextDataInfo(info)) ++n;
    return n > 0 ? n : 1;
  }
  bool BeginReadout() override { return file_.BeginReadout(); }
  bool GetNextValue(std::size_t index, std::int64_t& time, float& value, bool& newBlock) override {
    return file_.Channel(index)->GetNextValue(time, value, newBlock);
  }

 private:
  TZuvZipReadFile file_;
};

}  // namespace

TExportFileSource ZuvrecFileSource() {
  return TExportFileSource{
      [](const std::string& path) { return CheckFileExists(path); },
      [](const std::string& path) -> std::unique_ptr<IExportDataFile> {
        auto f = std::make_unique<ZuvrecExportFile>();
        // Null makes Prepare raise the error with the file's name.
        if (!f->Open(path)) return nullptr;
        return f;
      }};
}

TZuvExportJob::TZuvExportJob(const TZuvExportOptions& AOptions) : FOptions(AOptions) {
  Source = ZuvrecFileSource();
  CreatorName = GetFileNameOnly(shell::GetProgramFile());
  CreatorVersion = shell::GetProgramVersion();
}

// The queued calls hold alive_ shared, so they can still read it after the job is gone. The job
// must be freed on the thread that runs those calls, or it could vanish between their check and
// the callback.
TZuvExportJob::~TZuvExportJob() {
  *alive_ = false;  // calls still queued to the main thread find the job gone
  if (worker_.joinable()) {
    if (worker_.get_id() == std::this_thread::get_id()) {
      worker_.detach();  // freed from its own finished callback: the thread ends right after it
    } else {
      FCancelRequested = true;  // freed while it runs: stop between rows, leave no file
      worker_.join();
    }
  }
}

void TZuvExportJob::ExecuteAsync() {
  if (FIsRunning.load()) throw EZuvExport("Export job is already running.");
  // A finished thread stays joinable, and assigning a new one over it would end the program.
  if (worker_.joinable()) worker_.join();
  FIsAsync = true;
  // Set before the thread starts, so a second call right after this one is refused.
  FIsRunning = true;
  FLastError.clear();
  FCancelRequested = false;
  worker_ = std::thread([this] { RunInThread(); });
}

void TZuvExportJob::ExecuteSync() {
  if (FIsRunning.load()) throw EZuvExport("Export job is already running.");
  // With this off IsCancelled stays false: a run on the caller's thread cannot be cancelled.
  FIsAsync = false;
  FIsRunning = true;
  FCancelRequested = false;
  RunInThread();
}

void TZuvExportJob::CancelAsync() {
  // Just sets a flag; the run stops at its next check, so the caller may still have to wait.
  if (FIsAsync.load()) FCancelRequested = true;
}

void TZuvExportJob::WaitFor() {
  // Called from the worker itself it does nothing, since a thread cannot join itself.
  if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

bool TZuvExportJob::IsCancelled() const { return FIsAsync.load() && FIsRunning.load() && FCancelRequested.load(); }

// Reports the first condition that fails; an empty message means the job may run. The separator
// test is for CSV alone, where a decimal sign equal to the column separator is refused.
bool TZuvExportJob::Validate(std::string& AErrorMessage) const {
  AErrorMessage.clear();
  if (FFiles.Count() == 0)
    AErrorMessage = "No input files specified.";
  else if (FOptions.OutputDirectory.empty())
    AErrorMessage = "Output directory is not set.";
  else if (FOptions.Format == TZuvExportFormat::mefCSV && FOptions.DecimalSeparator == FOptions.CSV.ColumnSeparator)
    AErrorMessage = kExportSeparatorClash;
  return AErrorMessage.empty();
}

// Runs the export for both ways of starting. Errors do not leave it as exceptions: they end in
// FLastError, because one that left the worker thread would end the program.
void TZuvExportJob::RunInThread() {
  FLastError.clear();
  try {
    std::string message;
    if (!Validate(message)) throw EZuvExport(message);
    RunExport();
    if (IsCancelled() && FLastError.empty()) FLastError = kExportCancelled;
  } catch (const std::exception& e) {
    FLastError = e.what();
    // An empty text would look like success to OnFinished.
    if (FLastError.empty()) FLastError = "Export failed.";
  } catch (...) {
    FLastError = "Export failed.";
  }
  // Read before FIsRunning drops, as another run may change it from then on.
  const bool async = FIsAsync.load();
  FIsRunning = false;
  if (!OnFinished) return;
  if (async && QueueToMain) {
    // A copy for the queued call, which runs later, when FLastError may already belong to another
    // run.
    const std::string error = FLastError;
    QueueToMain([this, error, alive = alive_] {
      if (*alive) OnFinished(*this, error);
    });
  } else {
    OnFinished(*this, FLastError);  // last touch of the job: the owner may free it here
  }
}

void TZuvExportJob::DoProgress(std::int64_t current, std::int64_t total, const std::string& message) {
  // Called on the exporting thread. An asynchronous job without QueueToMain reports right there,
  // so such a handler must cope with a foreign thread.
  if (!OnProgress) return;
  if (FIsAsync.load() && QueueToMain)
    QueueToMain([this, current, total, message, alive = alive_] {
      if (*alive) OnProgress(*this, current, total, message);
    });
  else
    OnProgress(*this, current, total, message);
}

void TZuvExportJob::RunExport() {
  switch (FOptions.Format) {
    case TZuvExportFormat::mefCSV: ExportToCSV(); break;
    case TZuvExportFormat::mefXLSX: ExportToXLSX(); break;
    case TZuvExportFormat::mefJSON: ExportToJSON(); break;
    case TZuvExportFormat::mefXML: ExportToXML(); break;
  }
}

// The exception is caught in RunInThread and becomes the job's error text.
void TZuvExportJob::ExportToJSON() { throw EZuvExport(kExportNotSupported); }
void TZuvExportJob::ExportToXML() { throw EZuvExport(kExportNotSupported); }

void TZuvExportJob::ExportToCSV() {
  if (FFiles.Count() == 0) return;
  TExportRun run(*this, false);
  run.Prepare();
  FOutputPath = run.Output();
  const std::int64_t total = run.TotalBlocks();
  DoProgress(0, total, Printf1("Writing CSV header to %s", FOutputPath));
  // Created after Prepare, so bad inputs leave no temporary file behind.
  TempFileBeside file(FOutputPath);
  CsvSink sink(file, FOptions);
  run.WriteSections(sink);
  DoProgress(0, total, "Writing CSV data");
  // Without any value the file still gets its headings and is committed.
  if (run.StartMerge()) {
    while (run.Step(sink)) {
    }
    if (!run.Cancelled()) DoProgress(total, total, "CSV export finished");
  }
  if (run.Cancelled()) {
    FLastError = kExportCancelled;
    return;  // the temporary file goes with `file`
  }
  // The remaining text is below the flush threshold and would be missing from the file without
  // this call.
  sink.Flush();
  file.Commit();
}

void TZuvExportJob::ExportToXLSX() {
  if (FFiles.Count() == 0) return;
  TExportRun run(*this, true);
  run.Prepare();
  FOutputPath = run.Output();
  const std::int64_t total = run.TotalBlocks();
  DoProgress(0, total, Printf1("Writing XLSX to %s", FOutputPath));

  // The package goes to a temporary name beside the target and replaces the
  // target only when it is complete and not cancelled.
  zip_t* za = nullptr;
  int zerr = 0;
  std::optional<platform::AtomicFile> tmp = platform::AtomicFile::Create(FOutputPath, 0644, nullptr);
  // libzip opens the file by its path, so our own descriptor is closed first. The file exists by
  // then, hence ZIP_TRUNCATE.
  if (!tmp || !tmp->CloseDescriptor(nullptr)) {
    zerr = ZIP_ER_OPEN;
  } else {
    za = platform::ZipOpen(tmp->tempPath().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &zerr);
  }
  if (!za) {
    zip_error_t e;
    zip_error_init_with_code(&e, zerr);
    // Copied into a string, because zip_error_fini frees the text.
    const std::string why = zip_error_strerror(&e);
    zip_error_fini(&e);
    throw EZuvExport("Cannot create the file " + FOutputPath + ": " + why);
  }
  // The workers start here. The object is destroyed before tmp, when the archive has been closed
  // or discarded.
  SheetStream sheet(run, total, XlsxRowLimit, XlsxDeflateThreads);
  // Says whether the archive still has to be discarded when an exception comes through.
  bool closed = false;
  try {
    AddBuffer(za, "[Content_Types].xml", kContentTypes);
    AddBuffer(za, "_rels/.rels", kRootRels);
    AddBuffer(za, "xl/workbook.xml", kWorkbook);
    AddBuffer(za, "xl/_rels/workbook.xml.rels", kWorkbookRels);
    zip_source_t* src = sheet.Source(zip_get_error(za));
    if (!src) throw EZuvExport(std::string("Cannot build the XLSX package: ") + zip_strerror(za));
    if (zip_file_add(za, "xl/worksheets/sheet1.xml", src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
      zip_source_free(src);
      throw EZuvExport(std::string("Cannot build the XLSX package: ") + zip_strerror(za));
    }
    int closeRc = 0;
    std::string why;
    // zip_close does the reading and calls SheetStream::Read. On this thread it would block: Read
    // waits for pieces that Produce has yet to make, and Produce waits for room that Read makes.
    std::thread packer([&] {
      closeRc = zip_close(za);
      if (closeRc != 0) why = zip_strerror(za);
      // Needed after success as well as failure, since both mean that nobody reads any more.
      sheet.Abandon();
    });
    sheet.Produce();
    // closeRc and why are written by the packing thread and may be read after the join.
    packer.join();
    if (closeRc != 0) {
      // A failed zip_close leaves the archive open, so it must be discarded. The error text was
      // copied before, as it belongs to the archive.
      zip_discard(za);
      closed = true;
      // The stored exception goes first: libzip's error is then just a consequence, and its text
      // would hide the real cause, such as too many rows.
      if (sheet.failure) std::rethrow_exception(sheet.failure);
      if (sheet.cancelled) {
        FLastError = kExportCancelled;
        return;  // the temporary file goes with `tmp`
      }
      throw EZuvExport("Cannot write the file " + FOutputPath + ": " + why);
    }
    closed = true;
  } catch (...) {
    if (!closed) zip_discard(za);
    throw;
  }
  // A cancel can arrive after the last row, when the package is complete; the target is left as it
  // was.
  if (run.Cancelled()) {
    FLastError = kExportCancelled;
    return;
  }
  // Comes after zip_close has written the whole package, so the target does not get a partial one.
  if (!tmp->Commit(nullptr)) throw EZuvExport("Cannot write the file " + FOutputPath + ": " + std::strerror(errno));
}

}  // namespace zuv::datafiles
