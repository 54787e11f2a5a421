// A serial port on termios, as every program of the suite uses it.
//
// The port is named by its device path (/dev/ttyUSB0, /dev/ttyACM0, or the
// slave side of a pseudo-terminal). open() sets raw 8N1 without flow
// control, takes the port exclusively (TIOCEXCL, plus an advisory flock so
// that the exclusion also holds against processes running as root, which
// TIOCEXCL lets through) and never makes it the controlling terminal.
//
// Reads and writes have a total time-out, like the total time-outs of a
// Windows COM port: read() loops on poll() until the requested count has
// arrived or the deadline has passed and returns what it got.
//
// A pseudo-terminal has no modem lines. When the modem ioctls fail with
// ENOTTY or EINVAL, setDTR()/setRTS() succeed without effect and readDSR()
// reports the line as set, so simulators on ptys behave like a cabled device.
//
// One SerialPort owns one descriptor. It is movable but not copyable; the
// destructor closes the descriptor. Use from one thread at a time, except
// that close() may be called to end a port that no other thread still uses.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace zuv {

class SerialPort {
 public:
  // Baud rates of the logger protocols' index numbering: 0 = 9600,
  // 1 = 19200, 2 = 38400, 3 = 57600, 4 = 115200, 5 = 230400.
  static constexpr int kBaudIndexCount = 6;
  // The rate of an index, or 0 for an index outside 0..5.
  static std::uint32_t BaudFromIndex(int index);
  // True when `baud` is one of the rates termios can set (50 .. 4000000).
  static bool IsStandardBaud(std::uint32_t baud);

  SerialPort() = default;
  ~SerialPort();
  SerialPort(SerialPort&& other) noexcept;
  SerialPort& operator=(SerialPort&& other) noexcept;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens and configures the port. On failure nothing stays open, the
  // result is false and lastError() says why. A port that is already
  // open here is closed first.
  bool open(const std::string& path, std::uint32_t baud);
  bool openIndex(const std::string& path, int baudIndex) { return open(path, BaudFromIndex(baudIndex)); }
  void close();
  bool isOpen() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  // The descriptor, for poll() by callers that wait on several things. The
  // port keeps owning it.
  int fd() const { return fd_; }

  // Changes the line rate, keeping every other setting. False (and the old
  // rate) for a rate termios cannot set.
  bool setBaudrate(std::uint32_t baud);
  bool setBaudIndex(int index) { return setBaudrate(BaudFromIndex(index)); }
  std::uint32_t baudrate() const { return baud_; }

  // Reads until `len` bytes have arrived or `timeoutMs` has passed in total.
  // Returns the number of bytes read (0 when nothing came), or -1 on an
  // error (port closed, device gone).
  ssize_t read(std::uint8_t* buf, std::size_t len, int timeoutMs);
  // The same wait for `want` bytes, but every read takes what is there, up
  // to `max` (>= want): a stream of frames costs one read per frame, not
  // one per piece of it. The count, or -1 on an error.
  ssize_t readAtLeast(std::uint8_t* buf, std::size_t want, std::size_t max, int timeoutMs);
  // Waits up to `timeoutMs` for the first byte, then returns what is
  // already there without waiting further (at most `len`). 0 on time-out,
  // -1 on an error.
  ssize_t readSome(std::uint8_t* buf, std::size_t len, int timeoutMs);
  // Writes all `len` bytes within `timeoutMs` in total. Returns the number
  // written (less than `len` on time-out), or -1 on an error.
  ssize_t write(const std::uint8_t* buf, std::size_t len, int timeoutMs);

  // Discards unread input and/or unsent output.
  bool purge(bool input = true, bool output = true);
  // Waits until all output has been sent.
  bool drain();

  bool setDTR(bool on);
  bool setRTS(bool on);
  // The DSR line; false only on an error of a real port.
  bool readDSR(bool& set);

  // errno of the last failed call, and a readable text of it.
  int lastErrno() const { return errno_; }
  const std::string& lastError() const { return error_; }

 private:
  bool fail(const char* what);
  bool setModemLine(int bit, bool on);

  int fd_ = -1;
  std::string path_;
  std::uint32_t baud_ = 0;
  int errno_ = 0;
  std::string error_;
};

}  // namespace zuv
