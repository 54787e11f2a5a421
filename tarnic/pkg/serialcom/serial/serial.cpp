/*
 * Puts a serial line behind the link's SerialPorter interface and lists USB serial ports. Open
 * configures a platform port and hands it to a PlatformPort, which keeps it for its whole life and
 * also works on its descriptor directly. The link's port task sits in Read while an exchange calls
 * Write, Drain and GetDSR from another thread. What they share is the closed_ flag, which ends the
 * waiting calls, and mu_, which guards calls into the platform port.
 */
#include "tarnic/pkg/serialcom/serial/serial.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <fmt/format.h>

#include "platform/SerialPort.h"
#include "platform/UsbDevices.h"

namespace tarnic::serial {

namespace {

// IsPortClosedError compares this whole text, and the link uses the answer to tell an orderly
// close from a lost port. The two texts must therefore stay different, and a closed error that has
// been wrapped with a prefix no longer matches.
constexpr const char* kClosedText = "Port has been closed";
constexpr const char* kDisconnectedText = "Port has been disconnected";

// Reads and writes go straight to the descriptor, so that the port task
// can wait in a read while an exchange writes; the line settings, buffers
// and modem lines go through the platform port under a lock.
class PlatformPort : public serialcom::SerialPorter {
 public:
  // fd_ is taken from p_, not from the moved-from p. This relies on p_ being declared before fd_,
  // since members are initialised in declaration order.
  explicit PlatformPort(zuv::SerialPort p) : p_(std::move(p)), fd_(p_.fd()) {}

  // Only raises the flag and leaves the descriptor alone, so a Read waiting in poll notices it
  // when its time-out ends at the latest.
  Error Close() override {
    closed_ = true;
    return {};
  }
  // The errno travels with the error because SerialPort::Drain decides by it whether to try again.
  Error Drain() override {
    std::lock_guard<std::mutex> lk(mu_);
    if (closed_) return PortClosedError();
    if (!p_.drain()) return Error::New(p_.lastError()).WithErrno(p_.lastErrno());
    return {};
  }
  Result<bool> GetDSR() override {
    std::lock_guard<std::mutex> lk(mu_);
    if (closed_) return PortClosedError();
    bool set = false;
    if (!p_.readDSR(set)) return Error::New(p_.lastError()).WithErrno(p_.lastErrno());
    return set;
  }
  bool IsPortClosedError(const Error& e) const override { return e.text() == kClosedText; }
  // Returning 0 with err untouched means a quiet line: time-out, interrupted call or nothing to
  // read yet. The port task then simply calls again, whereas a set err ends it.
  std::size_t Read(std::uint8_t* buf, std::size_t len, Error& err) override {
    if (closed_) {
      err = PortClosedError();
      return 0;
    }
    pollfd p{fd_, POLLIN, 0};
    const int r = poll(&p, 1, timeoutMs_.load());
    // Checked again because Close may have come during the wait; otherwise a closed port could
    // still deliver bytes or be reported as disconnected.
    if (closed_) {
      err = PortClosedError();
      return 0;
    }
    if (r < 0) {
      if (errno == EINTR) return 0;
      err = Error::New(std::strerror(errno)).WithErrno(errno);
      return 0;
    }
    if (r == 0) return 0;
    const bool hungUp = (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    // A hang-up with POLLIN also set falls through to read, so bytes that arrived before the line
    // ended are still delivered.
    if (hungUp && !(p.revents & POLLIN)) return Disconnected(err);
    const ssize_t n = ::read(fd_, buf, len);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
      if (errno == EIO) return Disconnected(err);
      err = Error::New(std::strerror(errno)).WithErrno(errno);
      return 0;
    }
    // A hung-up tty (the USB adapter unplugged, the far end of a pty closed)
    // stays readable and reads nothing: that is the end of the line, not a
    // quiet one.
    if (n == 0 && hungUp) return Disconnected(err);
    return static_cast<std::size_t>(n);
  }
  Error ResetInputBuffer() override {
    std::lock_guard<std::mutex> lk(mu_);
    if (!p_.purge(true, false)) return Error::New(p_.lastError());
    return {};
  }
  Error ResetOutputBuffer() override {
    std::lock_guard<std::mutex> lk(mu_);
    if (!p_.purge(false, true)) return Error::New(p_.lastError());
    return {};
  }
  Error SetDTR(bool on) override {
    std::lock_guard<std::mutex> lk(mu_);
    if (!p_.setDTR(on)) return Error::New(p_.lastError());
    return {};
  }
  Error SetReadTimeout(std::chrono::milliseconds t) override {
    timeoutMs_ = static_cast<int>(t.count());
    return {};
  }
  // The kernel may take only part of the buffer: of 20 bytes it accepts 12, off becomes 12 and the
  // next turn offers the remaining 8.
  Error Write(const std::uint8_t* buf, std::size_t len) override {
    std::size_t off = 0;
    while (off < len) {
      if (closed_) return PortClosedError();
      const ssize_t n = ::write(fd_, buf + off, len - off);
      if (n > 0) {
        off += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        return Error::New(std::strerror(errno)).WithErrno(errno);
      }
      pollfd p{fd_, POLLOUT, 0};
      // The limit of 1000 ms holds for each wait, not for the whole buffer, so a slow line that
      // keeps accepting bytes does not time out.
      if (poll(&p, 1, 1000) == 0) return Error::New("write timeout").WithErrno(ETIMEDOUT);
    }
    return {};
  }

 private:
  static std::size_t Disconnected(Error& err) {
    err = Error::New(kDisconnectedText).WithErrno(EIO);
    return 0;
  }

  zuv::SerialPort p_;
  int fd_;
  std::mutex mu_;
  std::atomic<bool> closed_{false};
  std::atomic<int> timeoutMs_{100};
};

}  // namespace

Error PortClosedError() { return Error::New(kClosedText); }

Result<std::shared_ptr<serialcom::SerialPorter>> Open(const std::string& name) {
  zuv::SerialPort p;
  if (!p.open(name, 9600)) {
    const int e = p.lastErrno();
    // Missing permission reads as busy too; the errno kept in the error tells the cases apart.
    if (e == EBUSY || e == EACCES || e == EPERM) return Error::New("Serial port busy").WithErrno(e);
    if (e == ENOENT || e == ENODEV || e == ENXIO) return Error::New("Serial port not found").WithErrno(e);
    return Error::New("Invalid serial port").WithErrno(e);
  }
  p.setDTR(true);
  p.setRTS(true);
  return std::shared_ptr<serialcom::SerialPorter>(std::make_shared<PlatformPort>(std::move(p)));
}

Result<std::vector<PortDetails>> GetDetailedPortsList() {
  auto src = zuv::CreateUdevDeviceSource();
  std::vector<PortDetails> out;
  for (const auto& d : src->enumerate()) {
    PortDetails p;
    p.Name = d.devNode;
    p.IsUSB = true;
    // Padded to four digits, so 0x1a2 becomes "01a2".
    p.VID = fmt::format("{:04x}", d.vendorId);
    p.PID = fmt::format("{:04x}", d.productId);
    p.SerialNumber = d.serialNumber;
    p.Product = d.product;
    out.push_back(p);
  }
  return out;
}

}  // namespace tarnic::serial
