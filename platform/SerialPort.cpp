/*
 * Drives a serial device through a non-blocking descriptor, with poll() supplying the waiting.
 * open() takes the port exclusively and sets it up completely before storing the descriptor, so an
 * object with fd_ >= 0 has a configured port. Transfers try the system call first and poll only
 * when it yields nothing, measuring each wait against one deadline fixed at the start. Failures
 * pass through fail(), or in one case in open() are set directly, and leave a code and text that
 * later successful transfers do not clear.
 */
#include "platform/SerialPort.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace zuv {

namespace {

struct BaudEntry {
  std::uint32_t baud;
  speed_t code;
};

// The termios codes need not equal the rates they stand for, so each rate is paired with its
// constant. Only exact matches count; nothing is rounded to a near rate.
constexpr BaudEntry kBauds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

bool SpeedCode(std::uint32_t baud, speed_t& code) {
  for (const auto& e : kBauds) {
    if (e.baud == baud) {
      code = e.code;
      return true;
    }
  }
  return false;
}

using Clock = std::chrono::steady_clock;

// With 0.2 ms left this gives 1, and 0 means the deadline has passed. Rounding down would give 0
// too early, which callers take as a time-out.
int RemainingMs(Clock::time_point deadline) {
  // Rounded up, so that a wait never ends just before the deadline.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// A pty (or any port without modem lines) answers the modem ioctls so.
bool NoModemLines(int err) { return err == ENOTTY || err == EINVAL; }

}  // namespace

std::uint32_t SerialPort::BaudFromIndex(int index) {
  static constexpr std::uint32_t kRates[kBaudIndexCount] = {9600, 19200, 38400, 57600, 115200, 230400};
  // The 0 is not in the rate table, so openIndex() and setBaudIndex() fail with an unsupported
  // rate for a bad index.
  if (index < 0 || index >= kBaudIndexCount) return 0;
  return kRates[index];
}

bool SerialPort::IsStandardBaud(std::uint32_t baud) {
  speed_t code;
  return SpeedCode(baud, code);
}

SerialPort::~SerialPort() { close(); }

SerialPort::SerialPort(SerialPort&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      baud_(std::exchange(other.baud_, 0)),
      errno_(other.errno_),
      error_(std::move(other.error_)) {}

SerialPort& SerialPort::operator=(SerialPort&& other) noexcept {
  if (this != &other) {
    // The port held so far is closed first, or its descriptor would be lost when overwritten.
    close();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    baud_ = std::exchange(other.baud_, 0);
    errno_ = other.errno_;
    error_ = std::move(other.error_);
  }
  return *this;
}

bool SerialPort::fail(const char* what) {
  // errno is copied first because building the text may change it. Callers that find an error
  // themselves set errno before calling.
  errno_ = errno;
  error_ = std::string(what) + ": " + std::strerror(errno_);
  return false;
}

bool SerialPort::open(const std::string& path, std::uint32_t baud) {
  close();
  errno_ = 0;
  error_.clear();
  speed_t code;
  // Checked before the device is opened, so a bad rate does not touch it.
  if (!SpeedCode(baud, code)) {
    errno_ = EINVAL;
    error_ = "unsupported baud rate " + std::to_string(baud);
    return false;
  }
  // O_NONBLOCK keeps the open from waiting for a carrier signal, and makes later reads and writes
  // return at once so that the time-outs hold.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(("cannot open " + path).c_str());

  auto abandon = [&](const char* what) {
    // The error is recorded before the descriptor is closed, as closing may change errno.
    fail(what);
    ::close(fd);
    return false;
  };
  // flock first: it is what keeps a second process out even when that one
  // runs as root, for whom TIOCEXCL does not count.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // A lock held elsewhere is reported as EBUSY, which says more than "try again".
    if (errno == EWOULDBLOCK) errno = EBUSY;
    return abandon("port in use");
  }
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) return abandon("not a serial port");
  if (::ioctl(fd, TIOCEXCL) != 0) return abandon("cannot take the port exclusively");
  ::cfmakeraw(&tio);
  // CSIZE is a mask over the character size bits, so it must be cleared before CS8 is put in.
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  // CLOCAL ignores the modem status lines, so a cable without them works; CREAD turns the receiver
  // on.
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | ISTRIP | IGNBRK | BRKINT | PARMRK);
  // With both at 0 a read returns at once with what is there, possibly nothing.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (::cfsetispeed(&tio, code) != 0 || ::cfsetospeed(&tio, code) != 0) return abandon("cannot set the baud rate");
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) return abandon("cannot set the line settings");
  fd_ = fd;
  path_ = path;
  baud_ = baud;
  return true;
}

void SerialPort::close() {
  if (fd_ >= 0) {
    // Give up the exclusive use explicitly: another descriptor of the same
    // tty (a simulator's own end of a pty) would otherwise keep it set.
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
  }
  // The path and the last error stay readable after closing.
  baud_ = 0;
}

bool SerialPort::setBaudrate(std::uint32_t baud) {
  if (fd_ < 0) {
    errno = EBADF;
    return fail("port not open");
  }
  speed_t code;
  if (!SpeedCode(baud, code)) {
    errno = EINVAL;
    return fail("unsupported baud rate");
  }
  termios tio{};
  // The current settings are read and written back with only the speeds changed. baud_ follows
  // after success, so it keeps the old rate on failure.
  if (::tcgetattr(fd_, &tio) != 0) return fail("cannot read the line settings");
  if (::cfsetispeed(&tio, code) != 0 || ::cfsetospeed(&tio, code) != 0) return fail("cannot set the baud rate");
  if (::tcsetattr(fd_, TCSANOW, &tio) != 0) return fail("cannot set the line settings");
  baud_ = baud;
  return true;
}

ssize_t SerialPort::read(std::uint8_t* buf, std::size_t len, int timeoutMs) {
  // With the minimum also as the maximum, no byte beyond `len` is taken; later ones stay for the
  // next call.
  return readAtLeast(buf, len, len, timeoutMs);
}

ssize_t SerialPort::readAtLeast(std::uint8_t* buf, std::size_t len, std::size_t max, int timeoutMs) {
  if (max < len) max = len;
  if (fd_ < 0) {
    errno = EBADF;
    fail("port not open");
    return -1;
  }
  // A negative time-out counts as 0: take what has arrived and do not wait.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  std::size_t got = 0;
  while (got < len) {
    // Asks for up to `max` although `len` is enough: with len 4, max 64 and 10 bytes waiting, one
    // call takes all 10 and the loop ends.
    const ssize_t n = ::read(fd_, buf + got, max - got);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      fail("read failed");
      // Bytes that arrived before the error are still handed over; the error itself can be read
      // from lastErrno().
      return got > 0 ? static_cast<ssize_t>(got) : -1;
    }
    // Nothing there right now (n == 0 is a raw tty with VMIN 0 and no data).
    const int left = RemainingMs(deadline);
    if (left == 0) break;
    pollfd p{fd_, POLLIN, 0};
    const int r = ::poll(&p, 1, left);
    if (r < 0) {
      // The next round computes the time left anew, so signals do not lengthen the total wait.
      if (errno == EINTR) continue;
      fail("poll failed");
      return got > 0 ? static_cast<ssize_t>(got) : -1;
    }
    if (r == 0) break;
    // A hang-up with POLLIN set still has data to read, so the loop goes on and fetches it first.
    if ((p.revents & (POLLERR | POLLNVAL)) != 0 || ((p.revents & POLLHUP) != 0 && (p.revents & POLLIN) == 0)) {
      errno = EIO;
      fail("device gone");
      return got > 0 ? static_cast<ssize_t>(got) : -1;
    }
  }
  return static_cast<ssize_t>(got);
}

ssize_t SerialPort::readSome(std::uint8_t* buf, std::size_t len, int timeoutMs) {
  if (len == 0) return 0;
  const ssize_t first = read(buf, 1, timeoutMs);
  if (first <= 0) return first;
  // A time-out of 0 takes only what has already arrived. With 5 bytes waiting and len 8, the first
  // read gives 1, this one 4, and the result is 5.
  const ssize_t more = read(buf + 1, len - 1, 0);
  // The first byte is already in the buffer, so an error in the second read must not hide it.
  return more < 0 ? 1 : 1 + more;
}

ssize_t SerialPort::write(const std::uint8_t* buf, std::size_t len, int timeoutMs) {
  if (fd_ < 0) {
    errno = EBADF;
    fail("port not open");
    return -1;
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  std::size_t put = 0;
  while (put < len) {
    const ssize_t n = ::write(fd_, buf + put, len - put);
    if (n > 0) {
      // The driver may accept only part of the data; the next round goes on from there.
      put += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      fail("write failed");
      // Unlike a read, an error here gives -1 even when part of the data has gone out.
      return -1;
    }
    const int left = RemainingMs(deadline);
    // On a time-out the loop ends and the count so far is returned, so callers compare it with
    // `len`.
    if (left == 0) break;
    pollfd p{fd_, POLLOUT, 0};
    const int r = ::poll(&p, 1, left);
    if (r < 0) {
      if (errno == EINTR) continue;
      fail("poll failed");
      return -1;
    }
    if (r == 0) break;
    if ((p.revents & (POLLERR | POLLNVAL | POLLHUP)) != 0 && (p.revents & POLLOUT) == 0) {
      errno = EIO;
      fail("device gone");
      return -1;
    }
  }
  return static_cast<ssize_t>(put);
}

bool SerialPort::purge(bool input, bool output) {
  if (!input && !output) return true;
  const int what = input && output ? TCIOFLUSH : (input ? TCIFLUSH : TCOFLUSH);
  if (fd_ < 0 || ::tcflush(fd_, what) != 0) return fail("purge failed");
  return true;
}

bool SerialPort::drain() {
  if (fd_ < 0) {
    errno = EBADF;
    return fail("port not open");
  }
  // There is no time limit here: the call lasts until the output has gone, and a signal merely
  // restarts it.
  while (::tcdrain(fd_) != 0) {
    if (errno != EINTR) return fail("drain failed");
  }
  return true;
}

bool SerialPort::setModemLine(int bit, bool on) {
  if (fd_ < 0) {
    errno = EBADF;
    return fail("port not open");
  }
  // These requests set or clear just the bits in the mask, so changing DTR leaves RTS alone and
  // the reverse.
  if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit) == 0) return true;
  if (NoModemLines(errno)) return true;
  return fail("cannot set a modem line");
}

bool SerialPort::setDTR(bool on) { return setModemLine(TIOCM_DTR, on); }
bool SerialPort::setRTS(bool on) { return setModemLine(TIOCM_RTS, on); }

bool SerialPort::readDSR(bool& set) {
  if (fd_ < 0) {
    errno = EBADF;
    return fail("port not open");
  }
  int bits = 0;
  if (::ioctl(fd_, TIOCMGET, &bits) == 0) {
    // `set` is written only on success; after a false result it holds what the caller put in.
    set = (bits & TIOCM_DSR) != 0;
    return true;
  }
  if (NoModemLines(errno)) {
    set = true;
    return true;
  }
  return fail("cannot read the modem lines");
}

}  // namespace zuv
