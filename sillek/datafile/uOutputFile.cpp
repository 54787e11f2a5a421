#include "sillek/datafile/uOutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace sillek {

namespace {

// Files of the writers get the usual permissions of new files, not the
// 0600 of mkstemp: they are data for other programs of the user.
void ApplyUmask(int fd) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
}
}  // namespace

TOutputFile::~TOutputFile() { Abort(); }

void TOutputFile::Create(const std::string& target) {
  Abort();
  FTarget = target;
  std::string tmpl = target + ".tmpXXXXXX";
  const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "Cannot create file " + target);
  ApplyUmask(fd);
  FFile = ::fdopen(fd, "w+b");
  if (!FFile) {
    const int e = errno;
    ::close(fd);
    ::unlink(tmpl.c_str());
    throw std::system_error(e, std::generic_category(), "Cannot create file " + target);
  }
  FTempName = tmpl;
  if (!FBuf) FBuf = std::make_unique<std::uint8_t[]>(kChunk);
  FLen = 0;
}

void TOutputFile::Fail(const char* what) {
  const int e = errno ? errno : EIO;
  const std::string name = FTarget;
  Abort();
  throw std::system_error(e, std::generic_category(), std::string(what) + " " + name);
}

void TOutputFile::Flush() {
  if (FLen != 0) {
    if (std::fwrite(FBuf.get(), 1, FLen, FFile) != FLen) Fail("Cannot write file");
    FLen = 0;
  }
}

void TOutputFile::WriteLarge(const void* data, std::size_t n) {
  if (!FFile) Fail("File not open:");
  if (n == 0) return;
  if (FLen + n > kChunk) {
    Flush();
    if (n >= kChunk) {
      if (std::fwrite(data, 1, n, FFile) != n) Fail("Cannot write file");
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
  Flush();
  if (::fseeko(FFile, static_cast<off_t>(pos), SEEK_SET) != 0) Fail("Cannot seek in file");
}

void TOutputFile::SeekEnd() {
  if (!FFile) Fail("File not open:");
  Flush();
  if (::fseeko(FFile, 0, SEEK_END) != 0) Fail("Cannot seek in file");
}

std::int64_t TOutputFile::Tell() {
  if (!FFile) Fail("File not open:");
  const off_t p = ::ftello(FFile);
  if (p < 0) Fail("Cannot seek in file");
  return p + static_cast<off_t>(FLen);
}

void TOutputFile::Commit() {
  if (!FFile) Fail("File not open:");
  Flush();
  if (std::fflush(FFile) != 0 || ::fsync(::fileno(FFile)) != 0) Fail("Cannot write file");
  const int rc = std::fclose(FFile);
  FFile = nullptr;
  if (rc != 0) Fail("Cannot write file");
  if (::rename(FTempName.c_str(), FTarget.c_str()) != 0) Fail("Cannot rename to file");
  FTempName.clear();
}

void TOutputFile::Abort() {
  FLen = 0;
  if (FFile) {
    std::fclose(FFile);
    FFile = nullptr;
  }
  if (!FTempName.empty()) {
    ::unlink(FTempName.c_str());
    FTempName.clear();
  }
}

}  // namespace sillek
