// A libzip source for an archive entry whose bytes are deflated already, as
// one raw deflate stream: libzip copies them into the archive as they stand
// instead of deflating them again, so they can be made beforehand or on
// other threads. Sizes and CRC are told once the stream has been read to its
// end, as libzip's own compression layer tells them: the local header then
// carries the same Zip64 extra field as an entry that libzip deflated.
#pragma once

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <ctime>

namespace zuv::platform {

class ZipDeflatedEntry {
 public:
  // The general purpose flags tell how hard the stream was deflated, as
  // libzip sets them: 0x0002 maximum, 0x0004 fast, 0 normal.
  ZipDeflatedEntry(std::time_t mtime, std::uint16_t generalFlags);
  virtual ~ZipDeflatedEntry();
  ZipDeflatedEntry(const ZipDeflatedEntry&) = delete;
  ZipDeflatedEntry& operator=(const ZipDeflatedEntry&) = delete;

  // A source for zip_file_add (nullptr with `error` set). It does not own
  // the entry, which must outlive the archive's close.
  zip_source_t* Source(zip_error_t* error);

 protected:
  // libzip reads the entry from its start after each Open.
  virtual void Open() {}
  // Up to `len` deflated bytes; 0 at the end, once Ended has been called;
  // -1 from Fail.
  virtual zip_int64_t Read(void* data, std::size_t len) = 0;
  virtual void Close() {}

  // The unpacked size, the deflated size and the CRC-32 of the unpacked
  // bytes, known once the whole stream has been handed over.
  void Ended(std::uint64_t size, std::uint64_t deflatedSize, std::uint32_t crc);
  bool HasEnded() const { return ended_; }
  zip_int64_t Fail(int zipError);

 private:
  static zip_int64_t Callback(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd);

  std::time_t mtime_;
  std::uint16_t flags_;
  bool ended_ = false;
  std::uint64_t size_ = 0, deflatedSize_ = 0;
  std::uint32_t crc_ = 0;
  zip_error_t error_;
};

}  // namespace zuv::platform
