/*
 * Narrows large data files to a time span before they are loaded. TZuvZipFileAddToFileSelector
 * reads the block infos of a file's chosen channels on its own thread and posts a message to the
 * window; after that RecalculateValueCounts can estimate the values for the span in SelStartTime
 * and SelEndTime, and DropEmptyChannels removes what holds nothing. The thread fills BlockInfoList
 * without a lock, so the lists must not be read before the message has arrived or WaitFor has
 * returned.
 */
#include "datafiles/ubFileTimeSelection.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace zuv::datafiles {
namespace {
constexpr double kMinute = 1.0 / 1440.0;
}

bool NeedsSpanChoice(const TSelectedFileData& file, std::int64_t threshold) {
  return std::any_of(file.Channels.begin(), file.Channels.end(),
                     [threshold](const TZuvZipFileChannelInfoRecord& c) { return c.ValueCount > threshold; });
}

bool FileSpan(const TSelectedFileData& file, TDateTime& start, TDateTime& end) {
  if (file.Channels.empty()) return false;
  start = file.Channels.front().StartTime;
  end = file.Channels.front().EndTime;
  for (const auto& c : file.Channels) {
    start = std::min(start, c.StartTime);
    end = std::max(end, c.EndTime);
  }
  return true;
}

TSpan SnapSpanToMinutes(TSpan wanted, TSpan limits) {
  // A small tolerance keeps a time that is a whole minute where it is.
  const auto down = [](TDateTime t) { return std::floor(t / kMinute + 1e-6) * kMinute; };
  const auto up = [](TDateTime t) { return std::ceil(t / kMinute - 1e-6) * kMinute; };
  // A span from 10:07:30 to 10:09:30 becomes 10:07 to 10:10.
  TSpan s{down(wanted.Start), up(wanted.End)};
  // The limits come after the rounding and win over it: with a limit of 10:09:40 the end is
  // 10:09:40, not 10:10. std::clamp needs limits.Start to be no later than limits.End.
  s.Start = std::clamp(s.Start, limits.Start, limits.End);
  s.End = std::clamp(s.End, limits.Start, limits.End);
  if (s.End < s.Start) std::swap(s.Start, s.End);
  return s;
}

std::int64_t LocalToFileTime(TDateTime local) { return DateTimeToNanoseconds(LocalToUtc(local)); }

std::int64_t CountValuesInSpan(const std::vector<TZuvZipChannelDataInfo>& blocks, std::int64_t start,
                               std::int64_t end) {
  std::int64_t n = 0;
  for (const TZuvZipChannelDataInfo& b : blocks) {
    if (b.Tmax < start) continue;
    // Leaving the loop relies on blocks sorted by Tmin. Blocks 0-10, 11-20 and 21-30 of 5 values
    // each give 10 for the span 10 to 15: the first touches it, the third ends the loop.
    if (b.Tmin > end) break;
    n += b.Values;
  }
  return n;
}

void RecalculateValueCounts(TSelectedFileData& file) {
  for (auto& c : file.Channels) c.ValueCount = CountValuesInSpan(c.BlockInfoList, file.SelStartTime, file.SelEndTime);
}

// A negative count is dropped like a zero, so the counts must be final before this runs.
void DropEmptyChannels(TSelectedFiles& files) {
  for (auto& f : files)
    f->Channels.erase(std::remove_if(f->Channels.begin(), f->Channels.end(),
                                     [](const TZuvZipFileChannelInfoRecord& c) { return c.ValueCount <= 0; }),
                      f->Channels.end());
  files.erase(std::remove_if(files.begin(), files.end(), [](const auto& f) { return f->Channels.empty(); }),
              files.end());
}

TCountLook CountCellLook(std::int64_t count, std::int64_t threshold, bool failed) {
  if (failed) return TCountLook::Failed;
  if (count < 0) return TCountLook::Calculating;
  return count > threshold ? TCountLook::Over : TCountLook::Within;
}

TZuvZipFileAddToFileSelector::TZuvZipFileAddToFileSelector(WindowHandle handle, std::shared_ptr<TSelectedFileData> file)
    : FHandle(handle), FFile(std::move(file)) {
  FThread = std::thread([this] { Execute(); });
}

TZuvZipFileAddToFileSelector::~TZuvZipFileAddToFileSelector() {
  // The flag is looked at between channels, so the wait can last until the file is open or one
  // channel is read.
  Terminate();
  WaitFor();
}

void TZuvZipFileAddToFileSelector::WaitFor() {
  if (FThread.joinable()) FThread.join();
}

void TZuvZipFileAddToFileSelector::Execute() {
  WParam result = kBlockInfosFailed;
  try {
    TZuvZipReadFile reader;
    bool opened = false;
    {
      // One file opens at a time: opening converts the archive's times with
      // the C library's time-zone state, whose lock the thread checker does
      // not see.
      static std::mutex openLock;
      const std::lock_guard<std::mutex> lock(openLock);
      opened = reader.OpenFile(FFile->FileName);
    }
    if (opened) {
      reader.ReadChannels();
      for (std::size_t i = 0; i < reader.ChannelCount() && !FTerminated; ++i) {
        TZuvZipChannel* ch = reader.Channel(i);
        for (auto& record : FFile->Channels) {
          if (record.ChannelID != ch->ID) continue;
          // Emptied first, so a channel whose infos cannot be read ends with no blocks and an
          // estimate of 0.
          record.BlockInfoList.clear();
          if (!ch->BeginReadoutDataInfo()) continue;
          TZuvZipChannelDataInfo info;
          while (ch->GetNextDataInfo(info)) record.BlockInfoList.push_back(info);
        }
      }
      result = kBlockInfosRead;
    }
  } catch (const std::exception&) {
    result = kBlockInfosFailed;  // what was read stays; the window counts with it
  }
  if (!FTerminated) PostToWindow(FHandle, WM_USER, result, 0);
}

}  // namespace zuv::datafiles
