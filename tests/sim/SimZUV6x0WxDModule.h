// The WLAN communication module of a simulated ZUV6x0WxD logger, reached
// through the logger's transparent mode at 57600 baud. It sends its
// power-on message when the logger switches over, takes the PC's
// acknowledgement, and answers parameter commands from its own store:
// written values are staged and become the module's settings only with the
// apply command (parameter 5).
//
// Frames: header (type in bits 3-6); types 0..14 with a length byte and a
// CRC-8 (poly 0x07 reflected, init 0xFF, inverted result), type 15 with a
// 16-bit length and CRC-16/X-25. Every frame the PC sends is logged with
// whether its CRC was right.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zuv::sim {

class SerialLoggerSim;

enum class SimKEFault {
  none,
  silence,      // no power-on message
  badCrc,       // the power-on message with a wrong CRC
  split,        // the power-on message in three pieces, 300 ms apart
  oversized,    // the answer to the first parameter read is a long frame of 1499 data bytes
  silentAnswer, // the first parameter command gets no answer
};

struct SimKEFrame {
  std::vector<std::uint8_t> bytes;
  bool crcOk = false;
  int type() const { return bytes.empty() ? -1 : (bytes[0] >> 3) & 0x0F; }
  // Data bytes of the frame.
  std::vector<std::uint8_t> data() const;
};

struct SimKESettings {
  std::string ssid, key, host;  // module bytes
  std::array<std::uint8_t, 6> mac{0x00, 0x1E, 0xC0, 0x4A, 0x7B, 0x21};
  // Data of the power-on message: flags, reserved, CL, PF, PR (16-bit
  // little-endian), V, B, text.
  std::vector<std::uint8_t> por;
};

class SimKEModule {
 public:
  SimKEModule();
  // The logger switched to transparent mode: power-on message out.
  void powerOn(SerialLoggerSim& sim);
  // Bytes from the PC while in transparent mode.
  void onBytes(SerialLoggerSim& sim, const std::uint8_t* data, std::size_t len);

  SimKESettings settings;
  SimKEFault fault = SimKEFault::none;
  // The MAC answer's data length (6 normally).
  int macLength = 6;
  std::vector<SimKEFrame> log;
  int powerOns = 0;

  static std::vector<std::uint8_t> Frame(int type, const std::vector<std::uint8_t>& data);

 private:
  void onFrame(SerialLoggerSim& sim, const std::vector<std::uint8_t>& f);
  std::vector<std::uint8_t> rx_;
  std::string stagedSsid_, stagedKey_, stagedHost1_, stagedHost2_;
  bool stagedSsidSet_ = false, stagedKeySet_ = false, stagedHostSet_ = false;
  bool faultUsed_ = false;
};

}  // namespace zuv::sim
