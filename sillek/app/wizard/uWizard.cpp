/*
 * Holds the wizard's decisions as plain functions, so the window passes in its state and shows
 * what comes back. NextPage drives the order of pages. Recordings become tree rows, whose parent
 * indexes lead SelectRecords back to the list entries to mark; ProposeOutputFile later starts from
 * the first marked one. Decoded buffers become channel rows, and the seconds typed for a save
 * become a tick window. Rows refer to recordings by list index, so the list must not change
 * between building the rows and selecting from them.
 */
#include "sillek/app/wizard/uWizard.h"

#include <cmath>

#include "core/ubConvert.h"
#include "sillek/buffers/uBuffers.h"
#include "sillek/card/uExtCard.h"
#include "sillek/card/uRecInfo.h"
#include "sillek/common/uTicks.h"
#include "sillek/model/uZUV.h"
#include "sillek/threads/uCardThreads.h"

namespace sillek {

using E = TWizardEvent;

// Each case names the events its page accepts. Leaving the switch means that the event does not
// apply, which differs from returning the same page.
std::optional<TWizardPage> NextPage(TWizardPage page, TWizardEvent ev, const TWizardState& st) {
  switch (page) {
    case wpStart:
      if (ev == E::Start || ev == E::WorkerStarted) return wpProgress;
      if (ev == E::Report) return wpReport;
      break;
    case wpReport:
      if (ev == E::ReportOK) return wpStart;
      break;
    case wpProgress:
      // One worker may start while the progress page is already showing, so this returns the page
      // itself and not nullopt.
      if (ev == E::WorkerStarted) return wpProgress;
      if (ev == E::ScanDone) return wpInfo;
      // The same choice is made for Repeat on the finish page, so a further save begins where the
      // first one did.
      if (ev == E::DecodeDone) return st.ZuvShock ? wpShock : wpChannels;
      if (ev == E::WorkerFailed) return wpStart;
      break;
    case wpInfo:
      if (ev == E::InfoNext || ev == E::WorkerStarted) return wpProgress;
      if (ev == E::ReadNewly) return wpStart;
      break;
    case wpShock:
      if (ev == E::ShockNext) return st.ShockKestrom ? wpOptions : wpChannels;
      if (ev == E::Directory) return wpInfo;
      break;
    case wpChannels:
      // A save without a channel would write an empty file and call it a
      // success: Next waits for a chosen channel.
      if (ev == E::Next) return st.ChannelChosen ? std::optional(wpTime) : std::nullopt;
      if (ev == E::Directory) return wpInfo;
      if (ev == E::Back && st.ZuvShock) return wpShock;
      break;
    case wpTime:
      if (ev == E::Next) return wpSave;
      if (ev == E::Back) return wpChannels;
      break;
    case wpOptions:
      if (ev == E::Next) return wpSave;
      if (ev == E::Back) return wpShock;
      break;
    case wpSave:
      if (ev == E::SaveDone) return wpFinish;
      if (ev == E::WorkerFailed) return wpStart;
      break;
    case wpFinish:
      if (ev == E::Repeat) return st.ZuvShock ? wpShock : wpChannels;
      if (ev == E::Directory) return wpInfo;
      break;
  }
  return std::nullopt;
}

bool IsShockRecording(std::uint16_t classCode, bool shockFlag) {
  switch (classCode) {
    case 0x6606:
    case 0x6607:
    case 0x6628: return shockFlag;
    // For other classes the flag is ignored.
    default: return false;
  }
}

std::string ProgramTitle(const std::string& zuvText, const std::string& versionText) {
  return zuvText + " " + kApplicationTitle + versionText;
}

std::string CaptionText(const std::string& title, bool checkRange, const std::string& debugModeName) {
  // The two blanks stay even when no mark follows them.
  std::string c = title + " [64]  ";
  if (!checkRange) c += " *";
  if (!debugModeName.empty()) c += " [" + debugModeName + "]";
  return c;
}

std::optional<std::string> ProgressTitle(std::int64_t percent) {
  if (percent < 0 || percent > 100) return std::nullopt;
  return std::to_string(percent) + " %";
}

std::string OutputExtension(int type) {
  switch (type) {
    case cftMat: return ".mat";
    case cftBin: return ".bin";
    case cftZuvShock: return ".zuvshock";
    case cftBin2: return ".bin2";
    case cftZuvRec: return ".zuvrec";
    // Covers cftZuv and also any number outside the enum.
    default: return ".zuv";
  }
}

// Builds a flat list in which parents are row indexes. For one logger with two recordings, row 0
// is the logger, row 1 "Select all" with parent 0, and rows 2 and 3 are recordings with parent 1.
std::vector<TTreeRow> BuildRecordTreeRows(const TRecInfoList& list, const TExtCard& card,
                                          const std::string& selectAllText, const std::string& notReadableMark) {
  std::vector<TTreeRow> rows;
  bool haveLogger = false;  // a flag of its own: every serial number is a valid one
  std::uint32_t lastSn = 0;
  int selectAll = -1;
  for (int i = 0; i < list.Count(); ++i) {
    const auto* r = dynamic_cast<const TCardRecord*>(list.GetItem(i));
    // Entries of another type get no row, but the numbering still counts them, so captions and
    // rec_no match the list.
    if (!r) continue;
    // Compared with the previous recording only, so a serial number that returns after another one
    // gets a second logger row.
    if (!haveLogger || r->SN_CARD != lastSn) {
      haveLogger = true;
      lastSn = r->SN_CARD;
      TTreeRow logger;
      logger.kind = TTreeRow::Logger;
      logger.Caption = "ZUV" + std::to_string(r->SN_CARD);
      rows.push_back(logger);
      TTreeRow all;
      all.kind = TTreeRow::SelectAll;
      all.Caption = selectAllText;
      all.parent = static_cast<int>(rows.size()) - 1;
      rows.push_back(all);
      selectAll = static_cast<int>(rows.size()) - 1;
    }
    TTreeRow rec;
    rec.kind = TTreeRow::Record;
    rec.decodable = IsDecodedClass(r->Info.ZUV_CLASS);
    rec.Caption = std::to_string(i + 1);
    if (!rec.decodable) rec.Caption += " " + notReadableMark;
    rec.time = zuv::FormatDateTimeKind(0, zuv::kEpoch2000 + TicksToDays(r->FirstTime()));
    std::int64_t pages = card.CalcClusterSize(r->FirstPos, r->LastPos);
    // A recording that wraps round has a second range, whose clusters are added to the first.
    if (r->bMemoryCirculation) pages += card.CalcClusterSize(r->FirstPos2, r->LastPos2);
    rec.pages = std::to_string(pages);
    rec.pos = std::to_string(r->Pos + 1);
    rec.rec_no = i;
    rec.parent = selectAll;
    rows.push_back(rec);
  }
  return rows;
}

std::vector<std::string> DirectoryListLines(const std::vector<TTreeRow>& rows) {
  std::vector<std::string> lines;
  for (const auto& r : rows) {
    if (r.kind != TTreeRow::Record) continue;
    // Two steps up: from the recording to its "Select all" row, then to the logger. Recording rows
    // therefore need both parents set, as BuildRecordTreeRows does.
    const TTreeRow& logger = rows[static_cast<size_t>(rows[static_cast<size_t>(r.parent)].parent)];
    lines.push_back(logger.Caption + ";" + r.time + ";" + r.pages + ";" + r.pos);
  }
  return lines;
}

bool SelectRecords(TRecInfoList& list, const std::vector<TTreeRow>& rows, int loggerRow,
                   const std::vector<bool>& checked) {
  // Clears earlier marks before any early return, so an old choice cannot leak into the next one.
  for (int i = 0; i < list.Count(); ++i) list.GetItem(i)->Selected = false;
  if (loggerRow < 0) return false;
  bool any = false;
  // The checks run parallel to the rows; rows beyond the shorter of the two are ignored.
  for (size_t i = 0; i < rows.size() && i < checked.size(); ++i) {
    const TTreeRow& r = rows[i];
    if (r.kind != TTreeRow::Record || !checked[i] || !r.decodable) continue;
    // Checks under other loggers are skipped, so one selection never mixes two logger rows.
    if (rows[static_cast<size_t>(r.parent)].parent != loggerRow) continue;
    if (TRecInfo* rec = list.GetItem(r.rec_no)) {
      rec->Selected = true;
      any = true;
    }
  }
  return any;
}

std::vector<TChannelRow> BuildChannelRows(const TBufferDataList& read) {
  std::vector<TChannelRow> rows;
  for (int i = 0; i < read.Count(); ++i) {
    TBufferBaseData* b = read.GetItem(i);
    TChannelRow row;
    // Without a linked recording the texts stay empty, but the values are still counted.
    if (TZUV* zuv = b->LinkZUV()) {
      row.sn = std::to_string(zuv->SN);
      row.name = zuv->GetChName(b->Channel());
      row.unit = zuv->GetChUnit(b->Channel());
    }
    row.values = b->Cnt();
    row.count = std::to_string(row.values);
    rows.push_back(row);
  }
  return rows;
}

bool ShowBigDataHint(const std::vector<TChannelRow>& rows) {
  std::int64_t n = 0;
  // Summed over the listed channels, whether chosen or not; exactly 10,000,000 values give no hint
  // yet.
  for (const auto& r : rows) n += r.values;
  return n > kBigDataHint;
}

namespace {
// Seconds to ticks, truncated; a text that gave no finite number counts as 0.
std::int64_t SecondsToTicks(double s) {
  if (!std::isfinite(s)) return 0;
  const double t = s * static_cast<double>(kTicksPerSecond);
  // Converting a double outside the 64-bit range is undefined, so values near its limits, about
  // 9.22e18, are pinned before the cast.
  if (t >= 9.2e18) return INT64_MAX;
  if (t <= -9.2e18) return INT64_MIN;
  return static_cast<std::int64_t>(t);
}
}  // namespace

TTimeWindow ClampTimeWindow(double beginSeconds, double endSeconds, std::int64_t first, std::int64_t last) {
  const std::int64_t span = last - first;
  std::int64_t b = SecondsToTicks(beginSeconds), e = SecondsToTicks(endSeconds);
  if (b < 0) b = 0;
  // The order matters. With a span of 1000 ticks, begin 1200 and end 1100, the end is raised to
  // 1200, cut to 1000, and the begin then follows down to 1000. The result is an empty window at
  // the end, never a reversed one.
  if (e < b) e = b;
  if (e > span) e = span;
  if (b > e) b = e;
  TTimeWindow w;
  // A window that covers the whole span stays off with zero bounds. With first 5000, last 6000 and
  // offsets 200 and 1000 it is on, from 5200 to 6000.
  if (b > 0 || e < span) {
    w.on = true;
    w.start = first + b;
    w.end = first + e;
  }
  return w;
}

double InitialEndSeconds(std::int64_t first, std::int64_t last) {
  // SecondsToTicks truncates, so the bare span could fall a tick short; the surplus is cut off
  // again by ClampTimeWindow.
  return static_cast<double>(last - first) / static_cast<double>(kTicksPerSecond) + 0.001;
}

std::optional<TFileNameEx> ProposeOutputFile(int type, std::int64_t start, const TRecInfoList& list,
                                             std::uint32_t sn, bool multiple, const std::string& fileDir,
                                             const std::string& prefix) {
  const std::int32_t i = list.FindSelected(0);
  const auto* rec = i >= 0 ? dynamic_cast<const TRecInfoZUV*>(list.GetItem(i)) : nullptr;
  // Nothing selected, or an entry of another type, gives no proposal.
  if (!rec) return std::nullopt;
  // Zero is the start of a window that is off, so the recording's own first time goes into the
  // name.
  if (start == 0) start = rec->FirstTime();
  TFileNameEx fne;
  fne.path = fileDir;
  // An empty folder stays empty; adding a slash would turn it into the root directory.
  if (!fne.path.empty() && fne.path.back() != '/') fne.path += '/';
  fne.name = BuildOutputFileName(prefix, sn, multiple ? "x" : "", TicksToDays(start));
  fne.ext = OutputExtension(type);
  // Comes last because it needs the complete path, name and extension.
  MakeUniqueFileName(fne);
  return fne;
}

}  // namespace sillek
