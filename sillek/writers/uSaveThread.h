// The save worker of the card reader: writes the sample buffers of the save
// list (one decoded recording) into output files. TSaveFileThread owns the
// worker's life (its reports, the time window, the walk over all channel
// buffers in time order, the split of a long recording into "_E1", "_E2"
// ... files) and writes the value rows of the compressed block data file;
// the subclasses add the header blocks per logger model or replace the walk
// for the other formats.
//
// Every output file is written under a temporary name and renamed when it
// is complete; a cancelled or failed save removes the file it was writing,
// so only complete files reach the target folder. A save whose time window
// holds no value writes no file at all and reports smkNoValues.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sillek/buffers/uBuffers.h"
#include "sillek/datafile/uDataFile.h"
#include "sillek/datafile/uOutputFile.h"

namespace sillek {

// Value blocks (rows, FIFO entries) are closed once they pass this size.
inline constexpr std::size_t kRowBlockBytes = 10'000;

class TBufferBaseData;
class TBufferDataList;
class TRecInfoList;
class TZUV;

// Status reports of the save worker (what the window handles as message
// 0x401 with this kind as its word parameter).
constexpr int kMsgSave = 0x401;
enum TSaveMsgKind : int {
  smkStarted = 0,   // value 0
  smkDone = 1,      // value 0: every file written
  smkFailed = 2,    // value: error number (0 for an error without one)
  smkNoValues = 3,  // value 0: no value in the time window, no file written
  smkProgress = 11  // value: percent
};

// Called on the save worker's thread, in call order; the window queues
// them to its own thread.
using TSaveReport = std::function<void(int kind, std::int64_t value)>;
using TAddReport = std::function<void(const std::string& sText)>;

// The file-name prefix of the logger identifiers ("ZUV" unless the
// settings say otherwise).
void SetFileNamePrefix(const std::string& prefix);
std::string GetFileNamePrefix();

class TSaveFileThread {
 public:
  TSaveFileThread(TSaveReport report, TAddReport AddReport, TAddReport AddSaveInfo);
  virtual ~TSaveFileThread();
  TSaveFileThread(const TSaveFileThread&) = delete;
  TSaveFileThread& operator=(const TSaveFileThread&) = delete;

  // The lists the save works on; the program-wide ones unless set before
  // the start.
  TBufferDataList* SaveList;
  TBufferDataList* ReadList;
  TRecInfoList* RecList;

  std::int32_t TimeMode = 0;  // 1: cut to [TimeStart, TimeEnd]
  std::int64_t TimeStart = 0, TimeEnd = 0;

  // Runs Execute on a thread of its own.
  void Start();
  // Asks the worker to stop; it ends with error 3 at its next time step.
  void Terminate() { FTerminated = true; }
  bool Terminated() const { return FTerminated; }
  // Waits for the worker's end (nothing when it was never started).
  void WaitFor();
  // The whole save on the calling thread: reports, SaveAll, end report.
  void Execute();

  // Names of the files completed by this save, in order.
  const std::vector<std::string>& SavedFiles() const { return FSavedFiles; }

 protected:
  // The walk over all channels into compressed block data files; true when
  // it ended normally.
  virtual bool SaveAll();
  virtual void FileOpened(const std::string& fileName);
  virtual void WriteHeader(std::int64_t firstTime);
  // Value rows; true when every value is written, false when the file is
  // full.
  virtual bool WriteData(std::int64_t firstTime);

  void IncPos(std::int64_t n) { FPos += n; }
  bool IsInTimeWindow(std::int64_t t) const { return TimeMode != 1 || (TimeStart <= t && t <= TimeEnd); }
  void DoAddReport(const std::string& text);
  void DoAddSaveInfo(const std::string& text);
  // Posts the percentage when it changed; cheap enough to call per value.
  void PostProgress() {
    if (FPos >= FNextProgress) PostProgressNow();
  }
  void PostProgressNow();
  // How many samples a writer may take at once (at most `max`), so that a
  // block ends where the percentage changes: the reports stay those of one
  // sample at a time.
  std::size_t BlockLimit(std::size_t max) const {
    const std::int64_t left = FNextProgress - FPos;
    return left > 0 && static_cast<std::uint64_t>(left) < max ? static_cast<std::size_t>(left) : max;
  }
  // Inline: the writers ask once per sample.
  void CheckTerminated() const {
    if (FTerminated.load(std::memory_order_relaxed)) [[unlikely]]
      RaiseAbort();
  }
  [[noreturn]] static void RaiseAbort();

  // ---- the walk
  int ChannelCount() const;
  TBufferBaseData* Buffer(int i) const;
  // The earliest next time of the channels that still have values; -1 when
  // none has.
  std::int64_t EarliestTime() const;
  // Takes and counts the values at t of every channel whose next value
  // has that time.
  void SkipTime(std::int64_t t);
  // Skips the times outside the window; the first time inside it, or -1.
  std::int64_t SkipToWindow();
  // The first time inside the window of one channel, skipping (and
  // counting) its values before it; -1 when it has none.
  std::int64_t SkipChannelToWindow(int i);
  // The channel's raw value at t. False when its next value is not at t;
  // a buffer of physical values has no raw value and raises.
  // Inline, and without a virtual call for the usual buffer of raw values:
  // it runs for every sample of every writer.
  static bool TakeRaw(TBufferBaseData* b, std::int64_t t, std::int16_t& raw) {
    if (b->GetSaveTime() != t || t < 0) return false;
    const bool got = b->TakesIntRecords() ? static_cast<TBufferIntData*>(b)->GetSaveIntValue(t, raw)
                                          : b->GetSaveIntValue(t, raw);
    if (!got) RefuseRaw();
    return true;
  }
  [[noreturn]] static void RefuseRaw();
  static bool TakeSingle(TBufferBaseData* b, std::int64_t t, float& value);
  static bool TakeAny(TBufferBaseData* b, std::int64_t t);

  // How the base row writer gets a channel's value.
  enum class TRowKind { Raw, RawNoGap, Physical };
  TRowKind FRowKind = TRowKind::Raw;
  // Extra blocks after the last row of the last file (the ZUV620C's FIFO
  // values); nothing in the base.
  virtual void WriteTrailer() {}

  // Commits a complete file on a thread of its own while the writer goes
  // on with its next file, so the fsync of one runs beside the making of
  // the next. Reports made meanwhile are held back until the commit is
  // done: then the file's name is reported and the held reports follow, so
  // every report keeps its place. SettleBehind waits for the commit and
  // does the same. A failed commit raises (from the next report or from
  // SettleBehind) and the held reports are dropped, as if the writer had
  // stopped there.
  // A writer that commits behind calls SettleBehind before its next commit,
  // at its end and when it fails.
  void CommitBehind(std::unique_ptr<TOutputFile> file, std::string name);
  void SettleBehind();

  // Side files written with a data file; removed again when that data file
  // does not get complete.
  std::vector<std::string> FSideFiles;
  void DropSideFiles();

  TSaveReport FReport;
  TAddReport FAddReport;
  TAddReport FAddSaveInfo;
  std::int64_t FPosEnd = 1;
  std::int64_t FPos = 0;
  std::int64_t FPos100 = 0;
  std::int64_t FNextProgress = 0;  // FPos at which the percentage changes next
  std::unique_ptr<TDataFile> FDat;
  bool FNoValues = false;
  std::vector<std::string> FSavedFiles;

 private:
  void Post(int kind, std::int64_t value);
  std::unique_ptr<TOutputFile> FBehind;
  std::string FBehindName;
  std::future<void> FBehindDone;  // after FBehind: waited for before it goes
  std::vector<std::pair<int, std::int64_t>> FHeld;
  std::atomic<bool> FTerminated{false};
  std::thread FThread;
};

// The thread class for ".zuv" and ".zuvshock" by the model's class code
// and PC version word, and the fixed classes of the other formats.
enum class TSaveThreadClass {
  Base,
  ZUV610,
  ZUV610c,
  ZUV710,
  ZUV590c,
  ZUV58,
  ZUV6x0W,
  ZUV620c,
  ZUV64,
  ZUV64b,
  ZUV64c,
  ZUV630WD,
  ZUV630WxD,
  ZUV71,
  ZUV72,
  Matlab,
  Bin,
  Bin2,
  ZuvRec,
};

TSaveThreadClass CreateSaveThreadClass(std::uint16_t classCode, std::uint16_t pcVersion);
// The class for an output extension (".zuv", ".zuvshock", ".mat", ".bin",
// ".bin2", ".zuvrec"; without regard to case); the model decides for the
// data and shock files.
TSaveThreadClass SaveThreadClassForExtension(const std::string& ext, std::uint16_t classCode,
                                             std::uint16_t pcVersion);
// A save thread of that class. Header writers of families whose models
// this program does not decode give the base (value rows only).
std::unique_ptr<TSaveFileThread> CreateSaveThread(TSaveThreadClass cls, TSaveReport report, TAddReport AddReport,
                                                  TAddReport AddSaveInfo);

}  // namespace sillek
