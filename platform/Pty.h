// A pseudo-terminal pair, for simulators that stand in for a serial device.
//
// The simulator works on the master side; the program under test opens
// slavePath() as if it were /dev/ttyUSB0. The pair keeps a descriptor of the
// slave open for its whole life, so that the program may close and reopen
// the port without the master seeing a hang-up, and so that the simulator
// can read the line settings (the baud rate) that the program has set.
#pragma once
#include <cstdint>
#include <string>

namespace zuv {

class PseudoTerminal {
 public:
  PseudoTerminal() = default;
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  // Creates the pair with the slave in raw mode. False (errno set) on failure.
  bool open();
  void close();
  bool isOpen() const { return master_ >= 0; }

  int masterFd() const { return master_; }
  const std::string& slavePath() const { return slavePath_; }
  // The input baud rate the slave is set to now (0 when unknown).
  std::uint32_t slaveBaudrate() const;

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
};

}  // namespace zuv
