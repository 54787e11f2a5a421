// The framed protocol of the logger's WLAN communication module, spoken over
// the logger's serial line while the logger is in transparent mode (57600
// baud). A TKE lives for one module exchange: it awaits the module's
// power-on message, acknowledges it, and then sends parameter commands one
// at a time, each followed by its answer.
//
// Frames (both directions): byte 0 is the header (frame type in bits 3-6).
// Types 0..14 are short frames: length byte, data, CRC-8. Type 15 is a long
// frame: 16-bit little-endian length, data, CRC-16/X-25 low byte first.
//
// The WLAN key passes through here on its way to and from the module; it is
// never put into a message or a log, and the send buffer is wiped after use.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace zuv {

class TComHandle;

// ---- frame rules, free of any port (the receiver and the fuzz target use them) ----

inline constexpr std::size_t kKETxBufferSize = 1501;
inline constexpr std::size_t kKERxBufferSize = 1503;
// The largest data length of a received long frame that fits the buffer.
inline constexpr std::size_t kKEMaxRxLongData = kKERxBufferSize - 5;
inline constexpr int kKEFrameTimeoutMs = 10000;
// The longest value one parameter command carries.
inline constexpr std::size_t kKEParamChars = 28;

// Frame type of a header byte.
constexpr int KEFrameType(std::uint8_t header) { return (header >> 3) & 0x0F; }

// How many bytes the frame starting in buf needs in total, judged from the
// `have` bytes already there: 3 (the shortest frame, and enough for the
// length bytes of a long one) until they are in, then the whole length. A long frame of more than
// kKEMaxRxLongData data bytes raises EZuv(tecKE_UNEXPECTED_ANSWER).
std::size_t KEFrameNeeds(const std::uint8_t* buf, std::size_t have);
// Data length and offset of the data of a complete frame.
std::size_t KEFrameDataLength(const std::uint8_t* frame);
std::size_t KEFrameDataOffset(const std::uint8_t* frame);
// True when the CRC of a complete frame of `len` bytes matches.
bool KEFrameCrcOK(const std::uint8_t* frame, std::size_t len);
// Completes the frame in buf, whose data already sits at its offset (2, or
// 3 for a long frame): header, length (clamped to 100, or 1500 for a long
// frame) and CRC. The frame's size.
std::size_t KESealFrame(std::uint8_t header, std::size_t len, std::uint8_t* buf);

// The text of a received power-on frame (`len` bytes, CRC included); raises
// EZuv(tecKE_POR) when it is not one.
std::string KEPowerOnText(const std::uint8_t* frame, std::size_t len);
// "vV.BB  : por" when por names V and B items, else por unchanged.
std::string KEFormatVersionText(const std::string& por);

// Refuses, with a readable message that never repeats a value, what the
// module cannot hold: a network name or key of more than 28 characters, a
// host of more than 56, or a character outside Latin-1. The key is checked
// only when it is to be written.
void KECheckWlanValues(const std::string& SSID, const std::string& PWD, const std::string& HOST, bool bWritePWD);

class TKE {
 public:
  // The port stays owned by the transfer.
  explicit TKE(TComHandle* hPort) : FhPort(hPort) {}
  ~TKE();
  TKE(const TKE&) = delete;
  TKE& operator=(const TKE&) = delete;

  // Power-on message, network name, key, host and MAC address. Texts come
  // back as UTF-8, each cut at the module's terminator.
  void readCfg(std::string& POR, std::string& MAC, std::string& SSID, std::string& PWD, std::string& HOST);
  // Power-on message, then network name, key (with bWritePWD), host, and
  // the command that applies them. POR receives the version text.
  void writeCfg(std::string& POR, const std::string& SSID, const std::string& PWD, const std::string& HOST,
                bool bWritePWD);

  // One frame in, within its time-out, as the module sent it; its length.
  // For the tests and the benchmark; the exchanges above use it too.
  std::size_t receive() {
    startRxTimeout();
    return receiveFrame();
  }
  const std::uint8_t* RxBuffer() const { return FRxBuffer.data(); }

 private:
  std::size_t receiveFrame();
  void sendFrame(std::uint8_t header, std::size_t length);
  void sendCommand(int command, std::size_t length) { sendFrame(static_cast<std::uint8_t>(command << 3), length); }
  void startRxTimeout();
  std::string readPowerOnMessage();
  void writeParameter(std::uint8_t id, const std::string& bytes);
  std::string readParameter(std::uint8_t id);
  std::size_t readParameterLength(std::uint8_t id);

  TComHandle* FhPort;
  std::array<std::uint8_t, kKETxBufferSize> FTxBuffer{};
  // A frame, then what was read past its end: the start of the next one,
  // which the next receive begins with. Room for a second long frame, so
  // that a stream of them costs one read each.
  std::array<std::uint8_t, 2 * kKERxBufferSize> FRxBuffer{};
  std::size_t FRxFill = 0;       // bytes in the buffer
  std::size_t FRxNextFrom = 0;   // where the bytes after the last frame begin
  std::size_t FRxLength = 0;
  std::size_t FRxDataLength = 0;
  std::uint64_t FRxTimeout = 0;
};

}  // namespace zuv
