/*
 * Drives a SerialPort against the slave side of a pseudo terminal while the test plays the device
 * on the master side. The fixture opens a new terminal for each test, and the port is a local of
 * the test body, so it is gone before the terminal is. Bytes written on one side are expected on
 * the other, and line settings are read back through the terminal instead of being taken from the
 * port alone. The tests without the fixture cover the baud rate table and opens that must fail.
 */
#include "platform/Pty.h"
#include "platform/SerialPort.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace {

using zuv::PseudoTerminal;
using zuv::SerialPort;

// Reads what the port wrote, from the master side, within 10 s.
std::vector<std::uint8_t> ReadMaster(int fd, std::size_t want) {
  // Gives up at the deadline with whatever has come, so the caller has to compare the result. It
  // can also hold more than `want` bytes, since each read takes up to 64; comparing whole vectors
  // therefore catches surplus bytes too.
  std::vector<std::uint8_t> out;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (out.size() < want && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    // Waiting in slices of 50 ms lets the loop look at the deadline again even when nothing
    // arrives.
    if (::poll(&p, 1, 50) <= 0) continue;
    std::uint8_t buf[64];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) out.insert(out.end(), buf, buf + n);
  }
  return out;
}

class SerialPortOnPty : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so no test runs without a terminal.
  void SetUp() override { ASSERT_TRUE(pty.open()) << std::strerror(errno); }
  PseudoTerminal pty;
};

TEST(SerialPortBaud, IndexTableAndStandardRates) {
  const std::uint32_t expected[] = {9600, 19200, 38400, 57600, 115200, 230400};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(SerialPort::BaudFromIndex(i), expected[i]) << i;
  // Rate 0 stands for an index outside the table, on either side of 0 to 5.
  EXPECT_EQ(SerialPort::BaudFromIndex(-1), 0u);
  EXPECT_EQ(SerialPort::BaudFromIndex(6), 0u);
  EXPECT_TRUE(SerialPort::IsStandardBaud(4800));
  // A valid rate need not be in the index table: 4800 and 921600 can only be set by value.
  EXPECT_TRUE(SerialPort::IsStandardBaud(921600));
  EXPECT_FALSE(SerialPort::IsStandardBaud(12345));
}

TEST_F(SerialPortOnPty, BytesTravelBothWaysRaw) {
  SerialPort port;
  ASSERT_TRUE(port.open(pty.slavePath(), 9600)) << port.lastError();
  // Bytes a cooked terminal would translate or swallow: CR, LF, ^C, ^D, XON/XOFF, 0.
  const std::uint8_t out[] = {0x0D, 0x0A, 0x03, 0x04, 0x11, 0x13, 0x00, 0xFF};
  ASSERT_EQ(port.write(out, sizeof out, 100), 8);
  EXPECT_EQ(ReadMaster(pty.masterFd(), 8), std::vector<std::uint8_t>(out, out + 8));

  ASSERT_EQ(::write(pty.masterFd(), out, sizeof out), 8);
  std::uint8_t in[8] = {};
  ASSERT_EQ(port.read(in, sizeof in, 1000), 8);
  EXPECT_EQ(0, std::memcmp(in, out, 8));
}

TEST_F(SerialPortOnPty, ReadReturnsWhatCameByTheDeadline) {
  SerialPort port;
  ASSERT_TRUE(port.open(pty.slavePath(), 9600));
  std::uint8_t buf[8];
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(port.read(buf, sizeof buf, 30), 0);
  // An idle line must use up the whole timeout and then give 0, which is not an error; -1 is kept
  // for failures.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(30));

  const std::uint8_t three[] = {1, 2, 3};
  ASSERT_EQ(::write(pty.masterFd(), three, 3), 3);
  // The kernel moves the bytes to the slave's input queue in a work item of
  // its own, which a busy machine runs late: wait for them, then read.
  pollfd p{port.fd(), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 10000), 1);
  // Three of the eight bytes asked for is a normal result: the count tells how much of the buffer
  // is filled.
  EXPECT_EQ(port.read(buf, sizeof buf, 30), 3);

  ASSERT_EQ(::write(pty.masterFd(), three, 3), 3);
  // No poll is needed before this call, because its long timeout covers the kernel's delay. The
  // next call has timeout 0 and finds the queue empty.
  EXPECT_EQ(port.readSome(buf, sizeof buf, 1000), 3);
  EXPECT_EQ(port.readSome(buf, sizeof buf, 0), 0);
}

TEST_F(SerialPortOnPty, PurgeDropsPendingInput) {
  SerialPort port;
  ASSERT_TRUE(port.open(pty.slavePath(), 9600));
  const std::uint8_t junk[] = {9, 9, 9, 9};
  ASSERT_EQ(::write(pty.masterFd(), junk, 4), 4);
  // Let the bytes reach the slave's input queue before purging it.
  pollfd p{port.fd(), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 10000), 1);
  EXPECT_TRUE(port.purge());
  std::uint8_t buf[4];
  // Without the purge this read would return the 4 junk bytes.
  EXPECT_EQ(port.read(buf, sizeof buf, 20), 0);
  EXPECT_TRUE(port.drain());
}

TEST_F(SerialPortOnPty, SecondOpenIsRefusedUntilTheFirstCloses) {
  SerialPort first;
  ASSERT_TRUE(first.open(pty.slavePath(), 9600));
  SerialPort second;
  EXPECT_FALSE(second.open(pty.slavePath(), 9600));
  EXPECT_EQ(second.lastErrno(), EBUSY);
  EXPECT_FALSE(second.isOpen());
  first.close();
  // The object whose open was refused can be used again once the device is free.
  EXPECT_TRUE(second.open(pty.slavePath(), 9600)) << second.lastError();
}

TEST_F(SerialPortOnPty, ModemLinesOfAPtyAreIgnoredAndDsrCountsAsSet) {
  SerialPort port;
  ASSERT_TRUE(port.open(pty.slavePath(), 9600));
  EXPECT_TRUE(port.setDTR(true));
  EXPECT_TRUE(port.setRTS(true));
  EXPECT_TRUE(port.setDTR(false));
  // Starts as false, so the true expected below can only come from readDSR.
  bool dsr = false;
  EXPECT_TRUE(port.readDSR(dsr));
  EXPECT_TRUE(dsr);
}

TEST_F(SerialPortOnPty, BaudRateChangesReachTheLine) {
  SerialPort port;
  // Indexes 0 and 5 are the two ends of the table, 9600 and 230400. Asking the terminal as well
  // shows that the rate reached the line and not just the port's own record.
  ASSERT_TRUE(port.openIndex(pty.slavePath(), 0));
  EXPECT_EQ(pty.slaveBaudrate(), 9600u);
  ASSERT_TRUE(port.setBaudIndex(5));
  EXPECT_EQ(pty.slaveBaudrate(), 230400u);
  EXPECT_EQ(port.baudrate(), 230400u);
  ASSERT_TRUE(port.setBaudrate(57600));
  EXPECT_EQ(pty.slaveBaudrate(), 57600u);
  // A rate termios cannot set, and an index outside the table, keep the old one.
  EXPECT_FALSE(port.setBaudrate(12345));
  EXPECT_FALSE(port.setBaudIndex(6));
  EXPECT_EQ(port.baudrate(), 57600u);
  EXPECT_EQ(pty.slaveBaudrate(), 57600u);
}

TEST_F(SerialPortOnPty, VanishedDeviceIsAnError) {
  SerialPort port;
  ASSERT_TRUE(port.open(pty.slavePath(), 9600));
  pty.close();
  std::uint8_t buf[8];
  // Closing the master hangs up the slave. The read must report that as -1, as 0 would look like a
  // quiet line.
  EXPECT_EQ(port.read(buf, sizeof buf, 200), -1);
}

TEST(SerialPortOpen, FailuresLeaveNothingOpen) {
  struct Case {
    const char* path;
    std::uint32_t baud;
  } cases[] = {
      {"/dev/does-not-exist-zuv", 9600},  // no such device
      {"/dev/null", 9600},                // opens, but is no serial port
      {"/dev/ptmx", 12345},               // a rate termios has no code for
  };
  for (const auto& c : cases) {
    SerialPort port;
    EXPECT_FALSE(port.open(c.path, c.baud)) << c.path;
    EXPECT_FALSE(port.isOpen()) << c.path;
    EXPECT_FALSE(port.lastError().empty()) << c.path;
  }
  SerialPort closed;
  std::uint8_t b = 0;
  EXPECT_EQ(closed.read(&b, 1, 0), -1);
  EXPECT_EQ(closed.write(&b, 1, 0), -1);
}

TEST_F(SerialPortOnPty, MovedPortKeepsOneOwner) {
  SerialPort a;
  ASSERT_TRUE(a.open(pty.slavePath(), 9600));
  // Noted before the move, to show that the same descriptor is handed on and not a newly opened
  // one.
  const int fd = a.fd();
  SerialPort b(std::move(a));
  EXPECT_FALSE(a.isOpen());
  EXPECT_EQ(b.fd(), fd);
  a.close();  // must not touch b's descriptor
  const std::uint8_t x = 0x5A;
  // This write succeeds only if the descriptor is still open after a.close().
  EXPECT_EQ(b.write(&x, 1, 100), 1);
}

}  // namespace
