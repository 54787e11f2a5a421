// An output file of the card reader's writers: written under a temporary
// name beside the target (created exclusively) and renamed over the target
// by Commit(). An object that is destroyed or aborted before Commit()
// removes its temporary file, so a cancelled or failed save leaves nothing
// under the target's name.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <memory>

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
  void Seek(std::int64_t pos);
  void SeekEnd();
  std::int64_t Tell();
  // Flushes to disk and renames; throws std::system_error (and removes the
  // temporary file) on failure.
  void Commit();
  void Abort();

  bool IsOpen() const { return FFile != nullptr; }
  const std::string& Target() const { return FTarget; }
  const std::string& TempName() const { return FTempName; }

 private:
  [[noreturn]] void Fail(const char* what);
  void Flush();
  void WriteLarge(const void* data, std::size_t n);
  void MakeRoom(std::size_t n);
  std::FILE* FFile = nullptr;
  // Small writes (a sample at a time) collect here; the file sees whole
  // chunks.
  std::unique_ptr<std::uint8_t[]> FBuf;
  std::size_t FLen = 0;
  std::string FTarget, FTempName;
};

}  // namespace sillek
