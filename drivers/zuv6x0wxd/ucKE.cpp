/*
 * Builds, receives and checks the module's frames and runs the two exchanges that read or write
 * its WLAN settings. Both exchanges wait for the power-on frame and acknowledge it before the
 * first parameter command; each command is then followed by one received frame, which keeps the
 * two sides in step. Data is placed in the send buffer behind the room for header and length, and
 * KESealFrame completes the frame around it. An answer stays in the receive buffer only until the
 * next receive, so callers take what they need first. Port, time-out, CRC and format failures are
 * raised as EZuv and end the exchange.
 */
#include "drivers/zuv6x0wxd/ucKE.h"

#include <cstdio>
#include <cstring>
#include <string.h>
#include <vector>

#include "core/ubClasses.h"
#include "core/ubComport.h"
#include "core/ubExceptions.h"
#include "platform/LoggerText.h"
#include "platform/crc.h"

namespace zuv {

namespace {

constexpr int kLongType = 15;
constexpr std::size_t kMaxShortTx = 100;
constexpr std::size_t kMaxLongTx = 1500;
// Shifted into header bits 3 to 6 this gives 0x38, a short frame.
constexpr std::uint8_t kParameterCommand = 7;
constexpr std::uint8_t kPowerOnType = 1;

// The module's answer as text: up to its first zero byte, Latin-1 to UTF-8.
std::string AnswerText(const std::string& bytes) {
  const std::size_t end = bytes.find('\0');
  return Latin1ToUtf8(std::string_view(bytes).substr(0, end));
}

std::string Latin1Of(const std::string& text) {
  std::string out;
  if (!TryUtf8ToLatin1(text, out)) throw EZuv(std::string("A WLAN setting contains a character the module cannot hold."));
  return out;
}

// Items of por split at blanks: the value of the first "<letter><0..255>".
bool FindItem(const std::string& por, char letter, int& value) {
  std::size_t i = 0;
  while (i < por.size()) {
    while (i < por.size() && por[i] == ' ') ++i;
    std::size_t j = i;
    while (j < por.size() && por[j] != ' ') ++j;
    // An item needs at least one digit after the letter. Testing the limit at each digit keeps v
    // from overflowing, and an item such as B300 is passed over while the search goes on.
    if (j - i > 1 && por[i] == letter) {
      int v = 0;
      bool digits = true;
      for (std::size_t k = i + 1; k < j && digits; ++k) {
        if (por[k] < '0' || por[k] > '9') digits = false;
        else if ((v = v * 10 + (por[k] - '0')) > 255) digits = false;
      }
      if (digits) {
        value = v;
        return true;
      }
    }
    i = j;
  }
  return false;
}

}  // namespace

std::size_t KEFrameNeeds(const std::uint8_t* buf, std::size_t have) {
  // No frame is shorter than three bytes (a short frame without data), so
  // the first read asks for three: one read less per frame.
  if (have < 3) return 3;
  if (KEFrameType(buf[0]) == kLongType) {
    // Low byte first: 0x10 and 0x01 mean 272 data bytes, 277 with the header, two length bytes and
    // two CRC bytes.
    const std::size_t n = static_cast<std::size_t>(buf[1]) | (static_cast<std::size_t>(buf[2]) << 8);
    // A length the receive buffer cannot hold is no answer this link asks
    // for: refused before a byte of its data is read.
    if (n > kKEMaxRxLongData) throw EZuv(tecKE_UNEXPECTED_ANSWER);
    return n + 5;
  }
  return static_cast<std::size_t>(buf[1]) + 3;
}

std::size_t KEFrameDataLength(const std::uint8_t* frame) {
  if (KEFrameType(frame[0]) == kLongType)
    return static_cast<std::size_t>(frame[1]) | (static_cast<std::size_t>(frame[2]) << 8);
  return frame[1];
}

std::size_t KEFrameDataOffset(const std::uint8_t* frame) { return KEFrameType(frame[0]) == kLongType ? 3 : 2; }

bool KEFrameCrcOK(const std::uint8_t* frame, std::size_t len) {
  if (KEFrameType(frame[0]) == kLongType) {
    if (len < 5) return false;
    const std::uint16_t crc = Crc16X25(frame, len - 2);
    return frame[len - 2] == static_cast<std::uint8_t>(crc) && frame[len - 1] == static_cast<std::uint8_t>(crc >> 8);
  }
  if (len < 3) return false;
  return Crc8ModuleFrame(frame, len - 1) == frame[len - 1];
}

std::size_t KESealFrame(std::uint8_t header, std::size_t len, std::uint8_t* buf) {
  buf[0] = header;
  if (KEFrameType(header) == kLongType) {
    if (len > kMaxLongTx) len = kMaxLongTx;
    buf[1] = static_cast<std::uint8_t>(len);
    buf[2] = static_cast<std::uint8_t>(len >> 8);
    // The CRC covers header and length too, so both must be in place first.
    const std::uint16_t crc = Crc16X25(buf, len + 3);
    buf[len + 3] = static_cast<std::uint8_t>(crc);
    buf[len + 4] = static_cast<std::uint8_t>(crc >> 8);
    return len + 5;
  }
  if (len > kMaxShortTx) len = kMaxShortTx;
  buf[1] = static_cast<std::uint8_t>(len);
  buf[len + 2] = Crc8ModuleFrame(buf, len + 2);
  return len + 3;
}

std::string KEPowerOnText(const std::uint8_t* f, std::size_t len) {
  if (len < 10 || KEFrameType(f[0]) != kPowerOnType || (f[2] & 1) == 0) throw EZuv(tecKE_POR);
  // The fields reach up to frame byte 11; only a frame that carries them
  // all before its CRC byte is read field by field.
  if (len >= 13) {
    // Data text starts at byte 12 and the last byte is the CRC, hence len - 13: a frame of 20
    // bytes carries 7 characters, one of 13 none. Frames of 10 to 12 bytes are accepted but shown
    // as hex below.
    const unsigned cl = f[4] | (f[5] << 8), pf = f[6] | (f[7] << 8), pr = f[8] | (f[9] << 8);
    const std::string text = Latin1ToUtf8(std::string_view(reinterpret_cast<const char*>(f) + 12, len - 13));
    char head[80];
    std::snprintf(head, sizeof head, "CL%u PF%u PR%u V%d B%d [", cl, pf, pr, f[10], f[11]);
    return head + text + "]";
  }
  std::string out = "POR" + std::to_string(len) + ": ";
  for (std::size_t i = 0; i < len; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X ", f[i]);
    out += hex;
  }
  return out;
}

// V2 and B5 give "v2.05", B12 gives "v2.12". The hex form of a short power-on frame can contain an
// item like B0, but never a V item, so it comes back unchanged.
std::string KEFormatVersionText(const std::string& por) {
  int v = 0, b = 0;
  if (!FindItem(por, 'V', v) || !FindItem(por, 'B', b)) return por;
  return "v" + std::to_string(v) + "." + (b < 10 ? "0" : "") + std::to_string(b) + "  : " + por;
}

void KECheckWlanValues(const std::string& SSID, const std::string& PWD, const std::string& HOST, bool bWritePWD) {
  // Lengths are counted after conversion, when each character is one byte; an umlaut takes two
  // bytes in UTF-8 but counts once here.
  auto check = [](const std::string& text, std::size_t most, const char* what) {
    std::string bytes;
    if (!TryUtf8ToLatin1(text, bytes))
      throw EZuv(std::string("The WLAN ") + what + " contains a character the module cannot hold.");
    if (bytes.size() > most)
      throw EZuv(std::string("The WLAN ") + what + " is longer than " + std::to_string(most) +
                 " characters; the module cannot hold it.");
  };
  check(SSID, kKEParamChars, "network name");
  if (bWritePWD) check(PWD, kKEParamChars, "network key");
  check(HOST, 2 * kKEParamChars, "server host");
}

// ---- TKE -------------------------------------------------------------------------------------

TKE::~TKE() {
  // Both buffers may have held the network key.
  explicit_bzero(FTxBuffer.data(), FTxBuffer.size());
  explicit_bzero(FRxBuffer.data(), FRxBuffer.size());
}

void TKE::sendFrame(std::uint8_t header, std::size_t length) {
  const std::size_t n = KESealFrame(header, length, FTxBuffer.data());
  if (FhPort == nullptr) throw EZuv(tecPORT_ERROR);
  const ssize_t w = FhPort->Write(FTxBuffer.data(), n);
  if (w < 0 || static_cast<std::size_t>(w) != n) throw EZuv(tecPORT_ERROR);
  SleepMs(5);
}

// Must precede each receiveFrame, which measures against this time but does not set it.
void TKE::startRxTimeout() { FRxTimeout = GetTickCount64(); }

std::size_t TKE::receiveFrame() {
  if (FhPort == nullptr) throw EZuv(tecPORT_ERROR);
  if (FRxNextFrom > 0) {
    // The last frame is dropped only now, so its data could be read until this call. Source and
    // target may overlap, which memmove allows.
    std::memmove(FRxBuffer.data(), FRxBuffer.data() + FRxNextFrom, FRxFill - FRxNextFrom);
    FRxFill -= FRxNextFrom;
    FRxNextFrom = 0;
  }
  FRxLength = 10000;
  try {
    for (;;) {
      const std::size_t need = KEFrameNeeds(FRxBuffer.data(), FRxFill);
      if (FRxFill >= need) {
        FRxLength = need;
        break;
      }
      // A frame may come in pieces: every read waits for the rest, until the
      // frame is complete or its time is up, and takes what follows as well.
      const ssize_t n =
          FhPort->ReadAhead(FRxBuffer.data() + FRxFill, need - FRxFill, FRxBuffer.size() - FRxFill);
      if (n < 0) throw EZuv(tecPORT_ERROR);
      FRxFill += static_cast<std::size_t>(n);
      // The time is tested only while the frame is incomplete, so one completed by a late read is
      // still taken.
      if (FRxFill < KEFrameNeeds(FRxBuffer.data(), FRxFill) && GetTickCount64() - FRxTimeout > kKEFrameTimeoutMs)
        throw EZuv(tecKE_TIMEOUT);
    }
  } catch (...) {
    // Out of step with the module: nothing read so far starts a frame.
    FRxFill = 0;
    throw;
  }
  // Set before the CRC test, so a frame that fails it is skipped and the next receive starts
  // behind it.
  FRxNextFrom = FRxLength;
  if (!KEFrameCrcOK(FRxBuffer.data(), FRxLength)) throw EZuv(tecKE_CRC);
  FRxDataLength = KEFrameDataLength(FRxBuffer.data());
  return FRxLength;
}

std::string TKE::readPowerOnMessage() {
  startRxTimeout();
  const std::size_t len = receiveFrame();
  std::string text = KEPowerOnText(FRxBuffer.data(), len);
  // The acknowledgement repeats the received header byte with no data.
  sendFrame(FRxBuffer[0], 0);
  return text;
}

void TKE::writeParameter(std::uint8_t id, const std::string& bytes) {
  const std::size_t n = bytes.size() < kKEParamChars ? bytes.size() : kKEParamChars;
  FTxBuffer[2] = id;
  std::memcpy(FTxBuffer.data() + 3, bytes.data(), n);
  // The length counts the id, the value and, if the value is shorter than 28 bytes, a closing
  // zero: "home" gives 6, a full 28 bytes give 29.
  std::size_t len = 1 + n;
  if (n < kKEParamChars) FTxBuffer[2 + len++] = 0;
  sendCommand(kParameterCommand, len);
  // If sending throws, this line is not reached and the destructor wipes the buffer instead.
  explicit_bzero(FTxBuffer.data() + 3, n);
  startRxTimeout();
  receiveFrame();
}

std::string TKE::readParameter(std::uint8_t id) {
  const std::size_t n = readParameterLength(id);
  return std::string(reinterpret_cast<const char*>(FRxBuffer.data()) + KEFrameDataOffset(FRxBuffer.data()), n);
}

std::size_t TKE::readParameterLength(std::uint8_t id) {
  FTxBuffer[2] = id;
  sendCommand(kParameterCommand, 1);
  startRxTimeout();
  receiveFrame();
  return FRxDataLength;
}

void TKE::readCfg(std::string& POR, std::string& MAC, std::string& SSID, std::string& PWD, std::string& HOST) {
  POR = readPowerOnMessage();
  SSID = AnswerText(readParameter(41));
  {
    std::string key = readParameter(43);
    PWD = AnswerText(key);
    explicit_bzero(key.data(), key.size());
  }
  const std::string first = readParameter(52);
  HOST = AnswerText(first);
  // A first part of 28 characters and its terminator: the host goes on.
  if (first.size() == kKEParamChars + 1) HOST += AnswerText(readParameter(53));
  // The address is read straight from the receive buffer, so no other receive may come in between.
  // An answer of 5 bytes leaves "? 5" as the text.
  const std::size_t n = readParameterLength(24);
  MAC = "? " + std::to_string(n);
  if (n == 6) {
    const std::uint8_t* d = FRxBuffer.data() + KEFrameDataOffset(FRxBuffer.data());
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", d[0], d[1], d[2], d[3], d[4], d[5]);
    MAC = text;
  }
  POR = KEFormatVersionText(POR);
}

void TKE::writeCfg(std::string& POR, const std::string& SSID, const std::string& PWD, const std::string& HOST,
                   bool bWritePWD) {
  // Nothing goes to the module that it would have to cut.
  KECheckWlanValues(SSID, PWD, HOST, bWritePWD);
  const std::string ssid = Latin1Of(SSID), host = Latin1Of(HOST);
  POR = readPowerOnMessage();
  writeParameter(40, ssid);
  if (bWritePWD) {
    std::string key = Latin1Of(PWD);
    writeParameter(42, key);
    explicit_bzero(key.data(), key.size());
  }
  // A host of 40 characters is sent as 28 and 12. One of exactly 28 also takes the second branch:
  // its first part has no closing zero, and the second sends an empty value.
  if (host.size() < kKEParamChars) {
    writeParameter(50, host);
  } else {
    writeParameter(50, host.substr(0, kKEParamChars));
    writeParameter(51, host.substr(kKEParamChars));
  }
  // Sent last, with the id alone, so a failure in an earlier step means it is never sent.
  FTxBuffer[2] = 5;
  sendCommand(kParameterCommand, 1);
  startRxTimeout();
  receiveFrame();
  POR = KEFormatVersionText(POR);
}

}  // namespace zuv
