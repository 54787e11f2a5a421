/*
 * Creates a pseudo-terminal pair and keeps both descriptors until close(), which the destructor
 * and a new open() also call. The slave's line settings belong to the terminal, not to one
 * descriptor, so slaveBaudrate() sees a rate that another program set through its own descriptor.
 */
#include "platform/Pty.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace zuv {

namespace {

// Rates outside this list give 0, the same answer as a closed pair.
std::uint32_t SpeedToBaud(speed_t s) {
  switch (s) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    case B460800: return 460800;
    case B921600: return 921600;
    default: return 0;
  }
}

}  // namespace

PseudoTerminal::~PseudoTerminal() { close(); }

bool PseudoTerminal::open() {
  close();
  const int m = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (m < 0) return false;
  char name[128];
  if (::grantpt(m) != 0 || ::unlockpt(m) != 0 || ::ptsname_r(m, name, sizeof name) != 0) {
    // The cleanup may overwrite errno, and the caller is to see why the setup failed.
    const int e = errno;
    ::close(m);
    errno = e;
    return false;
  }
  const int s = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (s < 0) {
    const int e = errno;
    ::close(m);
    errno = e;
    return false;
  }
  // Raw from the start, so that nothing the master writes before the
  // program has set up the port is echoed or translated.
  termios tio{};
  if (::tcgetattr(s, &tio) == 0) {
    ::cfmakeraw(&tio);
    ::tcsetattr(s, TCSANOW, &tio);
  }
  // Stored only now, so a failed open() leaves the object closed.
  master_ = m;
  slave_ = s;
  slavePath_ = name;
  return true;
}

void PseudoTerminal::close() {
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
  // With both at -1 a second close() does nothing.
  slave_ = master_ = -1;
  slavePath_.clear();
}

std::uint32_t PseudoTerminal::slaveBaudrate() const {
  if (slave_ < 0) return 0;
  termios tio{};
  if (::tcgetattr(slave_, &tio) != 0) return 0;
  return SpeedToBaud(::cfgetispeed(&tio));
}

}  // namespace zuv
