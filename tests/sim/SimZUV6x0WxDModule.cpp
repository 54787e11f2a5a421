/*
 * Answers the PC the way the module would. Incoming bytes collect in rx_ until the length bytes
 * say a frame is complete; onFrame then checks its CRC, logs it and answers type 7 frames that
 * pass. Settings are read from and written to one store that outlives a power cycle, while powerOn
 * discards half-received input and staged values. The one-shot faults are armed again there too.
 */
#include "tests/sim/SimZUV6x0WxDModule.h"

#include "platform/crc.h"
#include "tests/sim/SerialLoggerSim.h"

namespace zuv::sim {

namespace {
constexpr int kLong = 15;
// The module speaks up this long after the logger switched over, and only
// once the PC listens at 57600.
constexpr int kBootMs = 60;

// Byte 0 is the parameter number, so the text starts at 1 and ends at the first zero byte or the
// end of the data: {40, 'a', 'b', 0, 'x'} gives "ab".
std::string Value(const std::vector<std::uint8_t>& d) {
  std::string v;
  for (std::size_t i = 1; i < d.size() && d[i] != 0; ++i) v.push_back(static_cast<char>(d[i]));
  return v;
}

std::vector<std::uint8_t> Terminated(const std::string& s) {
  std::vector<std::uint8_t> v(s.begin(), s.end());
  v.push_back(0);
  return v;
}
}  // namespace

std::vector<std::uint8_t> SimKEFrame::data() const {
  if (bytes.size() < 3) return {};
  const std::size_t off = type() == kLong ? 3 : 2;
  const std::size_t tail = type() == kLong ? 2 : 1;
  if (bytes.size() < off + tail) return {};
  return {bytes.begin() + static_cast<std::ptrdiff_t>(off), bytes.end() - static_cast<std::ptrdiff_t>(tail)};
}

SimKEModule::SimKEModule() {
  // CL 3, PF 1, PR 7, V 2, B 5, "WLAN sim".
  settings.por = {0x01, 0x00, 3, 0, 1, 0, 7, 0, 2, 5};
  for (char c : std::string("WLAN sim")) settings.por.push_back(static_cast<std::uint8_t>(c));
}

// The CRC covers header and length as well as data. Short types have one length byte, so their
// data must stay within 255 bytes.
std::vector<std::uint8_t> SimKEModule::Frame(int type, const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> f;
  f.push_back(static_cast<std::uint8_t>(type << 3));
  if (type == kLong) {
    f.push_back(static_cast<std::uint8_t>(data.size()));
    f.push_back(static_cast<std::uint8_t>(data.size() >> 8));
    f.insert(f.end(), data.begin(), data.end());
    const std::uint16_t crc = Crc16X25(f.data(), f.size());
    f.push_back(static_cast<std::uint8_t>(crc));
    f.push_back(static_cast<std::uint8_t>(crc >> 8));
  } else {
    f.push_back(static_cast<std::uint8_t>(data.size()));
    f.insert(f.end(), data.begin(), data.end());
    f.push_back(Crc8ModuleFrame(f.data(), f.size()));
  }
  return f;
}

void SimKEModule::powerOn(SerialLoggerSim& sim) {
  ++powerOns;
  rx_.clear();
  faultUsed_ = false;
  stagedSsidSet_ = stagedKeySet_ = stagedHostSet_ = false;
  std::vector<std::uint8_t> f = Frame(1, settings.por);
  switch (fault) {
    case SimKEFault::silence: return;
    // Only the checksum byte changes; the length still fits, so the frame arrives whole.
    case SimKEFault::badCrc: f.back() ^= 0x01; break;
    case SimKEFault::split: {
      // Longer apart than one read of the PC waits.
      const std::size_t a = 1, b = f.size() / 2;
      sim.sendLaterInside({f.begin(), f.begin() + a}, kBootMs, 57600);
      sim.sendLaterInside({f.begin() + a, f.begin() + static_cast<std::ptrdiff_t>(b)}, kBootMs + 300, 57600);
      sim.sendLaterInside({f.begin() + static_cast<std::ptrdiff_t>(b), f.end()}, kBootMs + 600, 57600);
      return;
    }
    default: break;
  }
  sim.sendLaterInside(f, kBootMs, 57600);
}

void SimKEModule::onBytes(SerialLoggerSim& sim, const std::uint8_t* data, std::size_t len) {
  rx_.insert(rx_.end(), data, data + len);
  for (;;) {
    if (rx_.size() < 2) return;
    const bool lng = ((rx_[0] >> 3) & 0x0F) == kLong;
    if (lng && rx_.size() < 3) return;
    // Header, length and CRC add 5 bytes to a long frame and 3 to a short one: 78 DB 05 announces
    // 0x05DB = 1499 data bytes, 1504 in total.
    const std::size_t total = lng ? (rx_[1] | (rx_[2] << 8)) + 5u : rx_[1] + 3u;
    if (rx_.size() < total) return;
    std::vector<std::uint8_t> f(rx_.begin(), rx_.begin() + static_cast<std::ptrdiff_t>(total));
    rx_.erase(rx_.begin(), rx_.begin() + static_cast<std::ptrdiff_t>(total));
    onFrame(sim, f);
  }
}

void SimKEModule::onFrame(SerialLoggerSim& sim, const std::vector<std::uint8_t>& f) {
  SimKEFrame e;
  e.bytes = f;
  const bool lng = e.type() == kLong;
  if (lng) {
    const std::uint16_t crc = Crc16X25(f.data(), f.size() - 2);
    e.crcOk = f[f.size() - 2] == static_cast<std::uint8_t>(crc) && f.back() == static_cast<std::uint8_t>(crc >> 8);
  } else {
    e.crcOk = Crc8ModuleFrame(f.data(), f.size() - 1) == f.back();
  }
  log.push_back(e);
  // A module drops a frame it cannot trust, and an acknowledgement needs
  // no answer.
  if (!e.crcOk || e.type() != 7) return;
  const std::vector<std::uint8_t> d = e.data();
  if (d.empty()) return;
  // Returning before the switch means the command is not carried out either: a write hit by this
  // fault stages nothing.
  if (!faultUsed_ && fault == SimKEFault::silentAnswer) {
    faultUsed_ = true;
    return;
  }
  std::vector<std::uint8_t> answer{d[0]};
  switch (d[0]) {
    case 5:
      if (stagedSsidSet_) settings.ssid = stagedSsid_;
      if (stagedKeySet_) settings.key = stagedKey_;
      if (stagedHostSet_) settings.host = stagedHost1_ + stagedHost2_;
      stagedSsidSet_ = stagedKeySet_ = stagedHostSet_ = false;
      break;
    // macLength may shorten the answer but has to stay within 0 to 6, the size of the array.
    case 24: answer.assign(settings.mac.begin(), settings.mac.begin() + macLength); break;
    case 40: stagedSsid_ = Value(d), stagedSsidSet_ = true; break;
    case 42: stagedKey_ = Value(d), stagedKeySet_ = true; break;
    // Part one drops an older part two and marks the host as staged, so 50 has to come before 51;
    // 51 without it is not applied.
    case 50:
      stagedHost1_ = Value(d);
      stagedHost2_.clear();
      stagedHostSet_ = true;
      break;
    case 51: stagedHost2_ = Value(d); break;
    case 41: answer = Terminated(settings.ssid); break;
    case 43: answer = Terminated(settings.key); break;
    case 52: answer = Terminated(settings.host.substr(0, 28)); break;
    // substr throws when it starts past the end, hence the size check. A host of 30 bytes reads
    // back as 28 from parameter 52 and 2 from 53.
    case 53: answer = Terminated(settings.host.size() > 28 ? settings.host.substr(28) : std::string()); break;
    default: break;
  }
  if (!faultUsed_ && fault == SimKEFault::oversized && d[0] == 41) {
    faultUsed_ = true;
    std::vector<std::uint8_t> big(1499, 0x55);
    sim.sendInside(Frame(kLong, big));
    return;
  }
  sim.sendInside(Frame(7, answer));
}

}  // namespace zuv::sim
