// An output file of the card reader's writers: written under a temporary
// name beside the target (created exclusively) and renamed over the target
// by Commit(). An object that is destroyed or aborted before Commit()
// removes its temporary file, so a cancelled or failed save leaves nothing
// under the target's name.
//
// The bytes collect in a 1 MiB buffer. Once a file has more than that, a
// thread of the file's own writes each full buffer while the writer fills
// the other one, so the kernel's copy into the page cache runs beside the
// formatting instead of after it; it also starts the disk writes of each
// chunk early, so the fsync of Commit has less to wait for. A failed write
// is reported by the next call that hands over a buffer, moves in the file
// or commits it.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/AtomicFile.h"

namespace sillek {

class TOutputFile {
 public:
  TOutputFile() = default;
  ~TOutputFile();
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;

  // Throws std::system_error when the temporary file cannot be made.
  void Create(const std::string& target);
  // Each throws std::system_error when the file does not take the data.
  // Write gathers small pieces inline (the writers give a sample at a time).
  void Write(const void* data, std::size_t n) {
    if (FFile && FLen + n <= kChunk) {
      std::memcpy(FBuf.get() + FLen, data, n);
      FLen += n;
      return;
    }
    WriteLarge(data, n);
  }
  // Room for n more bytes (at most kChunk) at the write position, counted
  // as written: the caller fills them in place, so a block is formatted
  // straight into the file's buffer. Valid until the next call on the file.
  std::uint8_t* Extend(std::size_t n) {
    if (!FFile || FLen + n > kChunk) MakeRoom(n);
    std::uint8_t* p = FBuf.get() + FLen;
    FLen += n;
    return p;
  }
  static constexpr std::size_t kChunk = 1 << 20;
  // Overwrites n bytes at pos that are written already, without moving
  // the write position. Bytes still in the buffer change there; bytes the
  // file has get theirs after the buffers before them are written out (by
  // the next Seek, SeekEnd or Commit), so a patch of a header does not
  // wait for the write thread.
  void Patch(std::int64_t pos, const void* data, std::size_t n);
  void Seek(std::int64_t pos);
  void SeekEnd();
  std::int64_t Tell();
  // Flushes to disk and renames; throws std::system_error (and removes the
  // temporary file) on failure.
  void Commit();
  void Abort();

  bool IsOpen() const { return FFile != nullptr; }
  const std::string& Target() const { return FTarget; }
  const std::string& TempName() const { return FTemp ? FTemp->tempPath() : FNoName; }

 private:
  [[noreturn]] void Fail(const char* what);
  // Hands the buffer's bytes to the write thread (started on first use).
  void Flush();
  // Writes the buffer's bytes on this thread, after what the write thread
  // was given.
  void WriteOut();
  // Waits until the write thread has written what it was given; raises
  // its error.
  void Drain();
  void StopWriter();
  void WriterLoop();
  void WriteLarge(const void* data, std::size_t n);
  void MakeRoom(std::size_t n);
  // Writes the patches held for bytes the file has; after WriteOut.
  void ApplyPatches();
  std::FILE* FFile = nullptr;
  // Small writes (a sample at a time) collect here; the file sees whole
  // chunks.
  std::unique_ptr<std::uint8_t[]> FBuf, FSpare;
  std::size_t FLen = 0;
  std::int64_t FBufStart = 0;  // the file position of FBuf's first byte
  struct TPatch {
    std::int64_t pos;
    std::string bytes;
  };
  std::vector<TPatch> FPatches;
  std::string FTarget;
  std::optional<zuv::platform::AtomicFile> FTemp;  // owns the temporary file until Commit
  static inline const std::string FNoName;

  // The write thread and what it was handed (under FMutex).
  std::thread FWriter;
  std::mutex FMutex;
  std::condition_variable FCond;
  const std::uint8_t* FPending = nullptr;
  std::size_t FPendingLen = 0;
  bool FBusy = false, FStop = false;
  int FWriteError = 0;
};

}  // namespace sillek
