#include "platform/FileVersion.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string_view>
#include <vector>

#ifndef ZUV_VERSION_TEXT
#define ZUV_VERSION_TEXT "0.0.0"
#endif

namespace zuv {

namespace {
// Kept in the binary even when nobody reads it, so that other programs (and
// this one) can find it in the file.
__attribute__((used)) const char kMarker[] = "ZUV-FILE-VERSION:" ZUV_VERSION_TEXT ".0";
constexpr std::string_view kTag = "ZUV-FILE-VERSION:";

// Parses "a.b.c.d" followed by NUL; false for anything else.
bool ParseNumbers(const char* p, const char* end, std::array<std::uint16_t, 4>& out) {
  for (int i = 0; i < 4; ++i) {
    unsigned v = 0;
    int digits = 0;
    while (p < end && *p >= '0' && *p <= '9' && digits < 6) {
      v = v * 10 + static_cast<unsigned>(*p - '0');
      ++p;
      ++digits;
    }
    if (digits == 0 || v > 0xFFFF || p >= end) return false;
    out[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(v);
    if (i < 3) {
      if (*p != '.') return false;
      ++p;
    } else if (*p != '\0') {
      return false;
    }
  }
  return true;
}
}  // namespace

const char* OwnVersionMarker() { return kMarker; }

std::string OwnProgramFile() {
  std::vector<char> buf(4096);
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  return std::string(buf.data(), static_cast<std::size_t>(n));
}

namespace {
std::array<std::uint16_t, 4> ScanFileVersion(const std::string& fileName) {
  std::array<std::uint16_t, 4> none{0, 0, 0, 0};
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return none;
  // Read in blocks with an overlap big enough for a whole marker, so one
  // that straddles two blocks is still seen.
  constexpr std::size_t kBlock = 1 << 16, kKeep = 64;
  std::vector<char> buf(kBlock + kKeep);
  std::size_t have = 0;
  std::array<std::uint16_t, 4> found = none;
  bool ok = false;
  for (;;) {
    const ssize_t n = ::read(fd, buf.data() + have, kBlock);
    if (n <= 0) break;
    have += static_cast<std::size_t>(n);
    const std::string_view view(buf.data(), have);
    std::size_t pos = 0;
    while ((pos = view.find(kTag, pos)) != std::string_view::npos) {
      const char* p = buf.data() + pos + kTag.size();
      if (p + 24 > buf.data() + have && static_cast<std::size_t>(n) == kBlock) break;  // may continue in the next block
      if (ParseNumbers(p, buf.data() + have, found)) {
        ok = true;
        break;
      }
      ++pos;
    }
    if (ok) break;
    const std::size_t keep = have < kKeep ? have : kKeep;
    std::memmove(buf.data(), buf.data() + have - keep, keep);
    have = keep;
  }
  ::close(fd);
  return ok ? found : none;
}
}  // namespace

std::array<std::uint16_t, 4> ReadFileVersion(const std::string& fileName) {
  // The running program's own file is asked for several times at start
  // (start mode, settings, the Welcome view), and its version cannot change
  // during the run: it is read once.
  if (!fileName.empty() && fileName == OwnProgramFile()) {
    static const std::array<std::uint16_t, 4> own = ScanFileVersion(fileName);
    return own;
  }
  return ScanFileVersion(fileName);
}

}  // namespace zuv
