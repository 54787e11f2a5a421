/*
 * Runs one save from start to end report and writes the base format's time rows. Execute resets
 * the progress counters, calls the virtual SaveAll and turns its result or exception into one
 * final status. The base SaveAll skips to the first time inside the window, opens a file, and lets
 * WriteHeader and WriteData fill it, repeating while WriteData says the file is full. Reports pass
 * through Post, which holds them back while an earlier file is still being committed on another
 * thread. The last two functions choose the worker class from the file extension or the model's
 * code and version.
 */
#include "sillek/writers/uSaveThread.h"

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "sillek/common/uZuvError.h"
#include "sillek/buffers/uBuffers.h"
#include "sillek/card/uRecInfo.h"
#include "sillek/common/uTicks.h"
#include "sillek/common/uTools.h"
#include "sillek/model/uZUV.h"

namespace sillek {

namespace {
// Guards gPrefix. The getter copies the string while it holds the lock, so a caller never reads a
// prefix that is being replaced.
std::mutex gPrefixMutex;
std::string gPrefix = "ZUV";
}  // namespace

void SetFileNamePrefix(const std::string& prefix) {
  std::lock_guard<std::mutex> lock(gPrefixMutex);
  gPrefix = prefix;
}

std::string GetFileNamePrefix() {
  std::lock_guard<std::mutex> lock(gPrefixMutex);
  return gPrefix;
}

TSaveFileThread::TSaveFileThread(TSaveReport report, TAddReport AddReport, TAddReport AddSaveInfo)
    : SaveList(&SaveBufferList()),
      ReadList(&ReadBufferList()),
      RecList(&RecInfoList()),
      FReport(std::move(report)),
      FAddReport(std::move(AddReport)),
      FAddSaveInfo(std::move(AddSaveInfo)) {}

TSaveFileThread::~TSaveFileThread() {
  if (FThread.joinable()) {
    FTerminated = true;
    FThread.join();
  }
}

void TSaveFileThread::Start() {
  // A worker that has finished stays joinable until WaitFor joins it, so a second Start is refused
  // even after the save has ended.
  if (FThread.joinable()) throw std::logic_error("save thread started twice");
  FThread = std::thread([this] { Execute(); });
}

void TSaveFileThread::WaitFor() {
  if (FThread.joinable()) FThread.join();
}

void TSaveFileThread::Post(int kind, std::int64_t value) {
  // A set FBehind means a commit has not been settled yet. The zero-second wait merely polls, so
  // the writer is not blocked by a report.
  if (FBehind) {
    // Held while the file before is still being committed; once it is
    // done, its name and the held reports go first.
    if (FBehindDone.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      FHeld.emplace_back(kind, value);
      return;
    }
    // Clears FBehind and sends the held reports, so the present report goes out after them. A
    // failed commit throws here, and this report is then not sent.
    SettleBehind();
  }
  if (FReport) FReport(kind, value);
}

void TSaveFileThread::CommitBehind(std::unique_ptr<TOutputFile> file, std::string name) {
  // There is one slot for a pending commit, so the previous one is finished and reported before
  // its members are overwritten.
  SettleBehind();
  TOutputFile* f = file.get();
  // The async policy matters: a deferred task would never become ready for the poll in Post. The
  // task uses a plain pointer, so FBehind has to keep the file alive until the future is done.
  FBehindDone = std::async(std::launch::async, [f] { f->Commit(); });
  FBehind = std::move(file);
  FBehindName = std::move(name);
}

void TSaveFileThread::SettleBehind() {
  if (!FBehind) return;
  // The pending state is moved to locals first, so that the Post calls at the end start from an
  // empty state and cannot come back into this commit.
  std::future<void> done = std::move(FBehindDone);
  std::vector<std::pair<int, std::int64_t>> held = std::move(FHeld);
  FHeld.clear();
  try {
    // Waits for the commit and rethrows its exception, if it had one.
    done.get();
  } catch (...) {
    // With FBehind empty, a further SettleBehind in a caller's catch block returns at once instead
    // of waiting on a used future.
    FBehind.reset();
    throw;
  }
  // Has to come before the replay: with FBehind still set, Post would poll a future that has
  // already been moved away.
  FBehind.reset();
  DoAddSaveInfo(FBehindName);
  for (const auto& [kind, value] : held) Post(kind, value);
}

void TSaveFileThread::DoAddReport(const std::string& text) {
  if (FAddReport) FAddReport(text);
}

void TSaveFileThread::DoAddSaveInfo(const std::string& text) {
  // Recorded before the callback, so SavedFiles is filled even when no callback was given.
  FSavedFiles.push_back(text);
  if (FAddSaveInfo) FAddSaveInfo(text);
}

void TSaveFileThread::PostProgressNow() {
  // Integer percentage, rounded down. Execute keeps FPosEnd at 1 or more, so the division is
  // defined for an empty list.
  const std::int64_t percent = FPos * 100 / FPosEnd;
  if (percent != FPos100) {
    FPos100 = percent;
    Post(smkProgress, percent);
  }
  // The smallest FPos whose percentage is above this one.
  FNextProgress = ((percent + 1) * FPosEnd + 99) / 100;
}

void TSaveFileThread::RaiseAbort() { throw EZuv(kErrAbort); }

void TSaveFileThread::DropSideFiles() {
  for (const auto& f : FSideFiles) ::unlink(f.c_str());
  FSideFiles.clear();
}

void TSaveFileThread::Execute() {
  try {
    DoAddReport("**** SAVE DATA ****");
    DoAddReport("");
    Post(smkStarted, 0);
    FPosEnd = SaveList->GetAllCnts();
    if (FPosEnd < 1) FPosEnd = 1;
    FPos = 0;
    FPos100 = 0;
    // Zero makes the first PostProgress call compute the real threshold.
    FNextProgress = 0;
    DoAddReport("values to save : " + std::to_string(FPosEnd));
    FNoValues = false;
    const bool ok = SaveAll();
    if (!ok) {
      // A save that did not end normally is a failure, not a done.
      DoAddReport("Error : " + FileNameExToText(SaveList->FileNameEx));
      Post(smkFailed, 0);
    } else if (FNoValues) {
      DoAddReport("no values");
      Post(smkNoValues, 0);
    } else {
      Post(smkDone, 0);
    }
  } catch (const EZuv& e) {
    // A cancel arrives here as well, because RaiseAbort throws EZuv; it is reported as smkFailed
    // with the abort error's number.
    SetLastExceptionText(e.what());
    DoAddReport("Exception #" + std::to_string(e.iException) + " : " + e.what());
    Post(smkFailed, e.iException);
  } catch (const std::exception& e) {
    SetLastExceptionText(e.what());
    DoAddReport(std::string("Exception #0 : ") + e.what());
    Post(smkFailed, 0);
  }
}

// ---- the walk

int TSaveFileThread::ChannelCount() const { return SaveList->Count(); }

TBufferBaseData* TSaveFileThread::Buffer(int i) const { return SaveList->GetItem(i); }

std::int64_t TSaveFileThread::EarliestTime() const {
  // A negative time marks a channel with nothing left, so -1 serves both as "none found yet" and
  // as the result when all channels are exhausted.
  std::int64_t best = -1;
  const int n = ChannelCount();
  for (int i = 0; i < n; ++i) {
    const std::int64_t t = Buffer(i)->GetSaveTime();
    if (t >= 0 && (best < 0 || t < best)) best = t;
  }
  return best;
}

void TSaveFileThread::RefuseRaw() { throw std::runtime_error("The channel holds physical values, not raw values"); }

bool TSaveFileThread::TakeSingle(TBufferBaseData* b, std::int64_t t, float& value) {
  // False means the channel's next value is not due at t. A buffer of the wrong kind throws
  // instead, so the two cases stay apart.
  if (b->GetSaveTime() != t || t < 0) return false;
  if (!b->GetSaveSingleValue(t, value)) throw std::runtime_error("The channel holds raw values, not physical values");
  return true;
}

bool TSaveFileThread::TakeAny(TBufferBaseData* b, std::int64_t t) {
  if (b->GetSaveTime() != t || t < 0) return false;
  // The kind is tested first because TakeRaw throws for a buffer of physical values. The value is
  // dropped; the call serves to move the channel on.
  if (dynamic_cast<TBufferSingleData*>(b)) {
    float v;
    return TakeSingle(b, t, v);
  }
  std::int16_t raw;
  return TakeRaw(b, t, raw);
}

void TSaveFileThread::SkipTime(std::int64_t t) {
  const int n = ChannelCount();
  for (int i = 0; i < n; ++i)
    if (TakeAny(Buffer(i), t)) {
      // Counted per channel: three channels with a value at t advance the position by 3.
      IncPos(1);
      PostProgress();
    }
}

std::int64_t TSaveFileThread::SkipToWindow() {
  for (;;) {
    const std::int64_t t = EarliestTime();
    // The time returned has not been taken yet, so the row writer still finds its values in the
    // buffers.
    if (t < 0 || IsInTimeWindow(t)) return t;
    SkipTime(t);
    // A long run before the window must not make a cancel wait for it.
    CheckTerminated();
  }
}

std::int64_t TSaveFileThread::SkipChannelToWindow(int i) {
  TBufferBaseData* b = Buffer(i);
  for (;;) {
    const std::int64_t t = b->GetSaveTime();
    if (t < 0 || IsInTimeWindow(t)) return t;
    TakeAny(b, t);
    IncPos(1);
    PostProgress();
    CheckTerminated();
  }
}

bool TSaveFileThread::SaveAll() {
  SaveList->BeginSave();
  struct Guard {
    TSaveFileThread* t;
    ~Guard() {
      // FDat is still set here only if an exception left a file unfinished. After a normal end it
      // is already empty, and the side files stay.
      if (t->FDat) t->DropSideFiles();
      t->FDat.reset();  // an incomplete file is removed
      t->SaveList->ClearAll();
    }
  } guard{this};
  int i = 0;
  for (;;) {
    // The skip comes before the file is made: a window without values, or
    // a split that ended exactly with the last value, makes no file.
    const std::int64_t t = SkipToWindow();
    if (t < 0) {
      if (i == 0) FNoValues = true;
      break;
    }
    // The first file has no suffix, the second gets "_E1", the third "_E2".
    SaveList->FileNameEx.cnt = i == 0 ? "" : "_E" + std::to_string(i);
    const std::string name = FileNameExToText(SaveList->FileNameEx);
    FSideFiles.clear();
    FDat.reset(TDataFile::CreateSave(name));
    ++i;
    FileOpened(name);
    WriteHeader(t);
    const bool done = WriteData(t);
    if (done) WriteTrailer();
    FDat->Close();
    FDat.reset();
    FSideFiles.clear();
    DoAddSaveInfo(name);
    // False from WriteData means the file is full, so the loop goes on with the next file, whose
    // times count from its own first value.
    if (done) break;
  }
  return true;
}

void TSaveFileThread::FileOpened(const std::string&) {}

void TSaveFileThread::WriteHeader(std::int64_t) {}

bool TSaveFileThread::WriteData(std::int64_t firstTime) {
  RecList->InitSize();
  const int n = ChannelCount();
  // One row is an 8-byte time followed by a 4-byte float per channel, so three channels give 20
  // bytes. The buffer is reused for each row.
  std::vector<std::uint8_t> row(8 + 4 * static_cast<std::size_t>(n));
  FDat->NewBlock(8);
  bool done = false;
  for (;;) {
    const std::int64_t b = EarliestTime();
    if (b < 0) {
      done = true;
      break;
    }
    if (IsInTimeWindow(b)) {
      bool any = false;
      for (int i = 0; i < n; ++i) {
        TBufferBaseData* buf = Buffer(i);
        // Channels without a value at this time keep the NoValue mark, so each row has a column
        // for every channel.
        float v = NoValue();
        switch (FRowKind) {
          case TRowKind::Raw: {
            std::int16_t raw;
            if (TakeRaw(buf, b, raw)) {
              // A gap value also counts as present: the row is written, with GapValue in that
              // column.
              any = true;
              TZUV* zuv = buf->LinkZUV();
              if (zuv->IsGAPValue(buf->Channel(), raw)) {
                v = GapValue();
              } else {
                v = zuv->CalcChValue(buf->Channel(), raw);
                IncPos(1);
              }
            }
            break;
          }
          case TRowKind::RawNoGap: {
            std::int16_t raw;
            if (TakeRaw(buf, b, raw)) {
              any = true;
              v = buf->LinkZUV()->CalcChValue(buf->Channel(), raw);
              IncPos(1);
            }
            break;
          }
          case TRowKind::Physical:
            if (TakeSingle(buf, b, v)) {
              any = true;
              IncPos(1);
            } else {
              v = NoValue();
            }
            break;
        }
        // Parked in the buffer until all channels have been asked; the loop below copies it into
        // the row.
        buf->CutterValue = v;
      }
      if (any) {
        // One row in its file encoding (little-endian), handed over at once.
        const double d = TicksToDays(b - firstTime);
        std::uint64_t du;
        std::memcpy(&du, &d, 8);
        for (int k = 0; k < 8; ++k) row[k] = static_cast<std::uint8_t>(du >> (8 * k));
        for (int i = 0; i < n; ++i) {
          std::uint32_t u;
          std::memcpy(&u, &Buffer(i)->CutterValue, 4);
          std::uint8_t* p = row.data() + 8 + 4 * i;
          p[0] = static_cast<std::uint8_t>(u);
          p[1] = static_cast<std::uint8_t>(u >> 8);
          p[2] = static_cast<std::uint8_t>(u >> 16);
          p[3] = static_cast<std::uint8_t>(u >> 24);
        }
        FDat->WriteBytes(row.data(), row.size());
      }
      // Counts times inside the window against the file's capacity; skipped times use up none of
      // it.
      RecList->DecSize();
    } else {
      SkipTime(b);
    }
    CheckTerminated();
    PostProgress();
    if (FDat->BlockSize() > kRowBlockBytes || RecList->IsFullSize()) {
      FDat->WriteBlock();
      // Leaves done false, which tells SaveAll to continue in another file.
      if (RecList->IsFullSize()) break;
      FDat->NewBlock(8);
    }
  }
  FDat->WriteBlock();
  return done;
}

// ---- classes by model and format

TSaveThreadClass CreateSaveThreadClass(std::uint16_t classCode, std::uint16_t pcVersion) {
  switch (classCode) {
    case 0x6601: return pcVersion < 1536 ? TSaveThreadClass::ZUV610 : TSaveThreadClass::ZUV610c;
    case 0x6606:
    case 0x6607: return TSaveThreadClass::ZUV710;
    case 0x6615: return TSaveThreadClass::ZUV590c;
    case 0x6616: return TSaveThreadClass::ZUV58;
    case 0x6617: return TSaveThreadClass::ZUV6x0W;
    case 0x6619: return TSaveThreadClass::ZUV620c;
    case 0x661D:
      // The first bound that fits wins: version 600 is not below 512 but is below 768, so it gives
      // ZUV64b, and 768 itself gives ZUV64c.
      return pcVersion < 512 ? TSaveThreadClass::ZUV64
             : pcVersion < 768 ? TSaveThreadClass::ZUV64b
                               : TSaveThreadClass::ZUV64c;
    case 0x6621: return pcVersion < 512 ? TSaveThreadClass::ZUV630WD : TSaveThreadClass::ZUV630WxD;
    case 0x6626: return TSaveThreadClass::ZUV71;
    case 0x6628: return TSaveThreadClass::ZUV72;
    default: return TSaveThreadClass::Base;
  }
}

TSaveThreadClass SaveThreadClassForExtension(const std::string& ext, std::uint16_t classCode,
                                             std::uint16_t pcVersion) {
  std::string e;
  // Lowers A to Z alone, independent of the locale. The comparisons below are exact and include
  // the dot: ".BIN2" becomes ".bin2" and gives Bin2, while "bin" falls through to the choice by
  // model.
  for (char c : ext) e += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (e == ".mat") return TSaveThreadClass::Matlab;
  if (e == ".bin") return TSaveThreadClass::Bin;
  if (e == ".bin2") return TSaveThreadClass::Bin2;
  if (e == ".zuvrec") return TSaveThreadClass::ZuvRec;
  return CreateSaveThreadClass(classCode, pcVersion);
}

}  // namespace sillek
