/*
 * Serves an older logger's 8-byte frames from one thread, which collects bytes in run(), finds
 * frames by their CRC and lets answer() write the reply directly. There is no lock: stop_ and
 * requests_ are atomic and address_ belongs to the thread, so the public identity fields should be
 * set before start().
 */
#include "tests/sim/SimProbe16.h"

#include <poll.h>
#include <unistd.h>

#include <vector>

#include "platform/crc.h"

namespace zuv::sim {

bool SimProbe16::start() {
  if (!pty_.open()) return false;
  stop_ = false;
  // Call stop() before starting again, because assigning to a std::thread that is still joinable
  // ends the program.
  thread_ = std::thread([this] { run(); });
  return true;
}

void SimProbe16::stop() {
  stop_ = true;
  // The thread notices the flag after at most one 20 ms poll slice, and the terminal is closed
  // only when it no longer uses it.
  if (thread_.joinable()) thread_.join();
  pty_.close();
}

std::uint8_t SimProbe16::memory(int address) const {
  // The low 24 bits, high byte first: 0x123456 puts 12, 34 and 56 at addresses 5, 6 and 7, so a
  // read from 5 returns 12 34 56 00.
  if (address >= 5 && address < 8) return static_cast<std::uint8_t>(serial >> (8 * (7 - address)));
  if (address >= 80 && address < 96 && static_cast<std::size_t>(address - 80) < name.size())
    return static_cast<std::uint8_t>(name[static_cast<std::size_t>(address - 80)]);
  return 0;
}

void SimProbe16::answer(const std::uint8_t* req) {
  std::uint8_t a[8]{};
  const int cmd = req[0] & 0x7F;
  a[0] = static_cast<std::uint8_t>(cmd);
  if (cmd == 0) {
    for (int i = 1; i <= 5; ++i) a[i] = static_cast<std::uint8_t>(req[i] + 1);
  } else if (cmd == 1) {
    a[2] = static_cast<std::uint8_t>(classId >> 8);
    a[3] = static_cast<std::uint8_t>(classId);
  } else if (cmd == 39) {
    // Only remembers the address, which stays valid for repeated reads with command 10.
    address_ = req[2];
  } else if (cmd == 10) {
    for (int i = 0; i < 4; ++i) a[2 + i] = memory(address_ + i);
  } else {
    return;  // unknown: no answer
  }
  const std::uint16_t crc = Crc16Modbus(a, 6);
  a[6] = static_cast<std::uint8_t>(crc >> 8);
  a[7] = static_cast<std::uint8_t>(crc);
  // Comes after the CRC so that it is wiped too; unknown commands have already returned and stay
  // silent.
  if (allZeroAnswers) std::fill(a, a + 8, 0);
  const ssize_t n = ::write(pty_.masterFd(), a, 8);
  (void)n;
}

void SimProbe16::run() {
  std::vector<std::uint8_t> in;
  while (!stop_) {
    pollfd p{pty_.masterFd(), POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    std::uint8_t buf[64];
    const ssize_t n = ::read(pty_.masterFd(), buf, sizeof buf);
    if (n <= 0) continue;
    in.insert(in.end(), buf, buf + n);
    while (in.size() >= 8) {
      const std::uint16_t crc = Crc16Modbus(in.data(), 6);
      // With one stray byte in front, the first test fails, one byte is dropped and the following
      // eight match.
      if (in[6] == (crc >> 8) && in[7] == (crc & 0xFF) && (in[0] & 0x80)) {
        ++requests_;
        answer(in.data());
        in.erase(in.begin(), in.begin() + 8);
      } else {
        in.erase(in.begin());  // out of step: look for the next frame
      }
    }
  }
}

}  // namespace zuv::sim
