// The files and channels handed to the viewer, and the choice of a time span
// per file before a file with many values is loaded: the span of a file, the
// span kept inside it and on whole minutes, the estimate of the values
// inside a span from the file's block infos (read by a thread of its own),
// and the look of an estimate against the threshold.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/ubConvert.h"
#include "core/ubZuvZip.h"
#include "platform/MessageTarget.h"

namespace zuv::datafiles {

// One chosen channel of a file (times UTC; ValueCount from the catalogue,
// then the estimate for the span).
struct TZuvZipFileChannelInfoRecord {
  std::int64_t ChannelID = 0;
  std::string Name;
  std::string ValueUnit;
  TDateTime StartTime = 0;
  TDateTime EndTime = 0;
  std::int64_t ValueCount = 0;
  std::vector<TZuvZipChannelDataInfo> BlockInfoList;
};

// One file of the selection; the span in data-file time (ns since 2000 UTC).
struct TSelectedFileData {
  std::string FileName;
  std::vector<TZuvZipFileChannelInfoRecord> Channels;
  std::int64_t SelStartTime = 0;
  std::int64_t SelEndTime = 0;
};

// Files are held shared: a reader thread keeps its file alive after the
// window that started it has gone.
using TSelectedFiles = std::vector<std::shared_ptr<TSelectedFileData>>;

// A file needs a span choice when one of its channels has more values than
// the threshold.
bool NeedsSpanChoice(const TSelectedFileData& file, std::int64_t threshold);
// The smallest start and largest end of the file's channels (UTC); false
// without channels.
bool FileSpan(const TSelectedFileData& file, TDateTime& start, TDateTime& end);

// Whole minutes: the start down, the end up, both kept inside [min, max].
struct TSpan {
  TDateTime Start = 0;
  TDateTime End = 0;
};
TSpan SnapSpanToMinutes(TSpan wanted, TSpan limits);

// Local wall time to data-file time (UTC, ns since 2000).
std::int64_t LocalToFileTime(TDateTime local);

// The values of the blocks that overlap [start, end] (both ends count): an
// upper bound of the values inside.
std::int64_t CountValuesInSpan(const std::vector<TZuvZipChannelDataInfo>& blocks, std::int64_t start,
                               std::int64_t end);
// Every channel's ValueCount from its blocks and the file's span.
void RecalculateValueCounts(TSelectedFileData& file);
// Drops the channels without values in their span, then the files without channels.
void DropEmptyChannels(TSelectedFiles& files);

// The estimate cell: -1 while it is calculated.
enum class TCountLook { Calculating, Failed, Over, Within };
TCountLook CountCellLook(std::int64_t count, std::int64_t threshold, bool failed);

// Reads the block infos of the file's chosen channels in a thread; then posts
// WM_USER with 0 (done) or 2 (failed: the file does not open or is damaged)
// to the window, unless it was told to stop. It holds the file data shared.
inline constexpr WParam kBlockInfosRead = 0;
inline constexpr WParam kBlockInfosFailed = 2;
class TZuvZipFileAddToFileSelector {
 public:
  TZuvZipFileAddToFileSelector(WindowHandle handle, std::shared_ptr<TSelectedFileData> file);
  ~TZuvZipFileAddToFileSelector();  // stops and waits
  TZuvZipFileAddToFileSelector(const TZuvZipFileAddToFileSelector&) = delete;
  TZuvZipFileAddToFileSelector& operator=(const TZuvZipFileAddToFileSelector&) = delete;
  void Terminate() { FTerminated = true; }
  void WaitFor();

 private:
  void Execute();
  WindowHandle FHandle;
  std::shared_ptr<TSelectedFileData> FFile;
  std::atomic<bool> FTerminated{false};
  std::thread FThread;
};

}  // namespace zuv::datafiles
