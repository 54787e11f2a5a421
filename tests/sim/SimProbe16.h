// A simulated older logger on a pseudo-terminal that speaks the 16-bit
// probe protocol: 8-byte frames, the command in byte 0 (with bit 7 set in a
// request), five parameter bytes and a CRC-16/MODBUS high byte first.
// Echo (0) answers each parameter plus one; identity (1) gives the class
// code in bytes 2-3; a memory read (39, address in byte 2) is fetched with
// command 10, whose answer carries the four bytes from that address in
// bytes 2-5 (address 5 holds the serial number, 80-95 the name).
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/Pty.h"

namespace zuv::sim {

class SimProbe16 {
 public:
  ~SimProbe16() { stop(); }
  std::uint16_t classId = 1;
  std::uint32_t serial = 0x123456;
  std::string name = "  Old logger    ";  // 16 characters
  bool allZeroAnswers = false;            // answer every request with zeros

  bool start();
  void stop();
  const std::string& path() const { return pty_.slavePath(); }
  int requests() const { return requests_; }

 private:
  void run();
  void answer(const std::uint8_t* req);
  std::uint8_t memory(int address) const;

  PseudoTerminal pty_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  int address_ = 0;
};

}  // namespace zuv::sim
