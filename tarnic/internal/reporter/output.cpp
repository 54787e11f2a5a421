/*
 * Sends text to a file descriptor through plain system calls, and closes the descriptor at
 * destruction if this object owns it.
 */
#include "tarnic/internal/reporter/output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarnic::reporter {

FdOutput::~FdOutput() {
  if (owned_ && fd_ >= 0) ::close(fd_);
}

Error FdOutput::Write(const std::string& text) {
  std::size_t off = 0;
  while (off < text.size()) {
    const ssize_t n = ::write(fd_, text.data() + off, text.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error::New(std::string("write: ") + std::strerror(errno));
    }
    if (n == 0) return Error::New("short write");
    // One write may take only part of the text, so the loop continues from here.
    off += static_cast<std::size_t>(n);
  }
  return {};
}

bool FdOutput::IsTerminal() const { return ::isatty(fd_) == 1; }

}  // namespace tarnic::reporter
