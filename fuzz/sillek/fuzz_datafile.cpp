// The data-file reader over arbitrary bytes, raw and as a zlib stream: it
// may refuse them, but it must neither crash nor read past a block.
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "sillek/datafile/uDataFile.h"

namespace {
void ReadAll(const std::uint8_t* data, std::size_t size) {
  const int fd = ::memfd_create("zuv", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  if (size && ::write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
  {
    std::unique_ptr<sillek::TDataFile> f(sillek::TDataFile::CreateLoad("/proc/self/fd/" + std::to_string(fd)));
    f->IsLoadOk();
    int guard = 0;
    while (f->ReadBlock() && ++guard < 100000) {
      f->ReadString();
      f->ReadDouble();
      f->ReadWord();
      std::vector<std::uint8_t> s;
      f->storeBufStream(s);
      std::size_t pos = 0;
      f->restoreBufStream(s, pos);
    }
  }
  ::close(fd);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ReadAll(data, size);
  std::vector<std::uint8_t> z(compressBound(static_cast<uLong>(size)));
  uLongf n = z.size();
  if (compress2(z.data(), &n, data, static_cast<uLong>(size), 1) == Z_OK) ReadAll(z.data(), n);
  return 0;
}
