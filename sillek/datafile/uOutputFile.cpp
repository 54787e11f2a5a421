#include "sillek/datafile/uOutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace sillek {

TOutputFile::~TOutputFile() { Abort(); }

void TOutputFile::Create(const std::string& target) {
  Abort();
  FTarget = target;
  // The usual permissions of new files: they are data for other programs of
  // the user.
  FTemp = zuv::platform::AtomicFile::Create(target, 0666, nullptr);
  if (!FTemp) throw std::system_error(errno, std::generic_category(), "Cannot create file " + target);
  // The stream gets its own descriptor; the writer keeps one to sync and
  // rename the file.
  const int fd = ::fcntl(FTemp->fd(), F_DUPFD_CLOEXEC, 0);
  FFile = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
  if (!FFile) {
    const int e = errno;
    if (fd >= 0) ::close(fd);
    FTemp.reset();
    throw std::system_error(e, std::generic_category(), "Cannot create file " + target);
  }
  if (!FBuf) FBuf = std::make_unique_for_overwrite<std::uint8_t[]>(kChunk);
  FLen = 0;
  FBufStart = 0;
}

void TOutputFile::Fail(const char* what) {
  const int e = errno ? errno : EIO;
  const std::string name = FTarget;
  Abort();
  throw std::system_error(e, std::generic_category(), std::string(what) + " " + name);
}

void TOutputFile::Flush() {
  if (FLen == 0) return;
  Drain();
  if (!FWriter.joinable()) {
    if (!FSpare) FSpare = std::make_unique_for_overwrite<std::uint8_t[]>(kChunk);
    FWriter = std::thread([this] { WriterLoop(); });
  }
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FPending = FBuf.get();
    FPendingLen = FLen;
    FBusy = true;
  }
  FCond.notify_all();
  std::swap(FBuf, FSpare);
  FBufStart += static_cast<std::int64_t>(FLen);
  FLen = 0;
}

void TOutputFile::WriteOut() {
  Drain();
  if (FLen != 0) {
    if (std::fwrite(FBuf.get(), 1, FLen, FFile) != FLen) Fail("Cannot write file");
    FBufStart += static_cast<std::int64_t>(FLen);
    FLen = 0;
  }
  ApplyPatches();
}

void TOutputFile::ApplyPatches() {
  if (FPatches.empty()) return;
  if (std::fflush(FFile) != 0) Fail("Cannot write file");
  for (const TPatch& p : FPatches) {
    errno = 0;
    if (::pwrite(::fileno(FFile), p.bytes.data(), p.bytes.size(), static_cast<off_t>(p.pos)) !=
        static_cast<ssize_t>(p.bytes.size()))
      Fail("Cannot write file");
  }
  FPatches.clear();
}

void TOutputFile::Patch(std::int64_t pos, const void* data, std::size_t n) {
  if (!FFile) Fail("File not open:");
  const auto* s = static_cast<const std::uint8_t*>(data);
  const auto len = static_cast<std::int64_t>(n);
  if (pos >= FBufStart && pos + len <= FBufStart + static_cast<std::int64_t>(FLen)) {
    std::memcpy(FBuf.get() + (pos - FBufStart), s, n);
  } else if (pos + len <= FBufStart) {
    // Applied after every buffer before FBuf is in the file, before any
    // later write can reach the same bytes (only a Seek could lead there).
    FPatches.push_back({pos, std::string(reinterpret_cast<const char*>(s), n)});
  } else {
    // Partly in the buffer, or behind it after a Seek back: rare, written
    // at once.
    WriteOut();
    FPatches.push_back({pos, std::string(reinterpret_cast<const char*>(s), n)});
    ApplyPatches();
  }
}

void TOutputFile::Drain() {
  if (!FWriter.joinable()) return;
  std::unique_lock<std::mutex> lock(FMutex);
  FCond.wait(lock, [this] { return !FBusy; });
  if (FWriteError != 0) {
    errno = FWriteError;
    FWriteError = 0;
    lock.unlock();
    Fail("Cannot write file");
  }
}

void TOutputFile::StopWriter() {
  if (!FWriter.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FStop = true;
  }
  FCond.notify_all();
  FWriter.join();
  FStop = false;
  FBusy = false;
  FWriteError = 0;
}

// The file is the write thread's while it is busy: every other use of
// FFile waits for it first (Drain).
void TOutputFile::WriterLoop() {
  std::unique_lock<std::mutex> lock(FMutex);
  for (;;) {
    FCond.wait(lock, [this] { return FBusy || FStop; });
    if (FBusy) {
      const std::uint8_t* p = FPending;
      const std::size_t n = FPendingLen;
      lock.unlock();
      errno = 0;
      const bool ok = std::fwrite(p, 1, n, FFile) == n;
#ifdef SYNC_FILE_RANGE_WRITE
      // Starts the disk writes of what the file has so far, without waiting
      // for them: they run while the writer makes the next chunks, and
      // Commit's fsync has less left to wait for. Only a hint; fsync reports
      // any failure.
      if (ok) ::sync_file_range(::fileno(FFile), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
      const int e = ok ? 0 : errno ? errno : EIO;
      lock.lock();
      if (!ok && FWriteError == 0) FWriteError = e;
      FBusy = false;
      FCond.notify_all();
      continue;
    }
    return;
  }
}

void TOutputFile::WriteLarge(const void* data, std::size_t n) {
  if (!FFile) Fail("File not open:");
  if (n == 0) return;
  if (FLen + n > kChunk) {
    Flush();
    if (n >= kChunk) {
      Drain();
      if (std::fwrite(data, 1, n, FFile) != n) Fail("Cannot write file");
      FBufStart += static_cast<std::int64_t>(n);
      return;
    }
  }
  std::memcpy(FBuf.get() + FLen, data, n);
  FLen += n;
}

void TOutputFile::MakeRoom(std::size_t n) {
  if (!FFile) Fail("File not open:");
  if (n > kChunk) throw std::length_error("TOutputFile::Extend beyond its buffer");
  Flush();
}

void TOutputFile::Seek(std::int64_t pos) {
  if (!FFile) Fail("File not open:");
  WriteOut();
  if (::fseeko(FFile, static_cast<off_t>(pos), SEEK_SET) != 0) Fail("Cannot seek in file");
  FBufStart = pos;
}

void TOutputFile::SeekEnd() {
  if (!FFile) Fail("File not open:");
  WriteOut();
  if (::fseeko(FFile, 0, SEEK_END) != 0) Fail("Cannot seek in file");
  const off_t end = ::ftello(FFile);
  if (end < 0) Fail("Cannot seek in file");
  FBufStart = end;
}

std::int64_t TOutputFile::Tell() {
  if (!FFile) Fail("File not open:");
  Drain();
  const off_t p = ::ftello(FFile);
  if (p < 0) Fail("Cannot seek in file");
  return p + static_cast<off_t>(FLen);
}

void TOutputFile::Commit() {
  if (!FFile) Fail("File not open:");
  WriteOut();
  StopWriter();
  if (std::fflush(FFile) != 0 || ::fsync(::fileno(FFile)) != 0) Fail("Cannot write file");
  const int rc = std::fclose(FFile);
  FFile = nullptr;
  if (rc != 0) Fail("Cannot write file");
  if (!FTemp->Commit(nullptr)) Fail("Cannot rename to file");
  FTemp.reset();
}

void TOutputFile::Abort() {
  StopWriter();
  FLen = 0;
  FBufStart = 0;
  FPatches.clear();
  if (FFile) {
    std::fclose(FFile);
    FFile = nullptr;
  }
  FTemp.reset();  // removes the temporary file unless committed
}

}  // namespace sillek
