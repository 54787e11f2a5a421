/*
 * Finds loggers on USB serial adapters and identifies each by exchanging eight-byte frames. The
 * port list is built completely first; then threads probe the entries, either one thread per port
 * or a single one for the whole list, and each posts an end message. A probe opens its port,
 * greets the logger, reads class, serial number and name in that order, and closes the port on
 * every way out. Its outcome is the port's error field, which reaches mpeOK only at the very end.
 * The answer buffer is shared by all commands, so results must be copied out before the next one
 * is sent.
 */
#include "sillek/ports/uZuvPorts.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "core/ubUsbNotifier.h"
#include "platform/crc.h"
#include "sillek/common/uTools.h"

namespace sillek {

namespace {
// Atomic because the probe threads read it.
std::atomic<int> gPrototypeVersionPC{-1};

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::uint16_t BE16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

std::string TrimBlanks(std::string s) {
  const auto a = s.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// Logger text: one byte per character, the byte is the code point.
std::string Latin1(const std::uint8_t* p, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    if (p[i] < 0x80) {
      s += static_cast<char>(p[i]);
    } else {
      // Two UTF-8 bytes for 0x80 and above: 0xE4 becomes C3 A4.
      s += static_cast<char>(0xC0 | (p[i] >> 6));
      s += static_cast<char>(0x80 | (p[i] & 0x3F));
    }
  }
  return s;
}

// The classes the CRC-8 probe goes on with. 0x6590 is left out because it is admitted only as a
// prototype, by its exact PC version.
bool AcceptedClass(std::uint16_t c) {
  if (c == 0x6400 || c == 0x6500 || (c >= 0x6600 && c <= 0x6608) || c == 0x660B || c == 0x660C || c == 0x660E ||
      c == 0x6610 || (c >= 0x6615 && c <= 0x6619) || (c >= 0x661D && c <= 0x661F) || c == 0x6621 ||
      (c >= 0x6626 && c <= 0x6628) || c == 0x662E)
    return true;
  return false;
}

bool ShortNameClass(std::uint16_t c) {
  return (c >= 0x6603 && c <= 0x6607) || c == 0x660B || c == 0x660E || c == 0x6616 || c == 0x6617 || c == 0x6619 ||
         (c >= 0x661D && c <= 0x661F) || c == 0x6621 || c == 0x6626 || c == 0x6628 || c == 0x662E;
}

// Closes the port whatever way the probe leaves.
struct TCloser {
  zuv::SerialPort& port;
  ~TCloser() { port.close(); }
};
}  // namespace

TValidZuvClasses& ValidZuvClasses() {
  static TValidZuvClasses list;
  return list;
}

void SetPrototypeVersionPC(int version) { gPrototypeVersionPC = version; }
int GetPrototypeVersionPC() { return gPrototypeVersionPC; }

bool TZuvPort::IsAllowedClass(bool checkApp) const {
  const TValidZuvClasses& list = ValidZuvClasses();
  if (list.empty()) return true;
  for (const TValidZuvClass& e : list) {
    if (e.id_class != id_class) continue;
    // A bound of 0 is open: from 774 until 0 admits 1406 and refuses 773. The first entry whose
    // class and range both fit decides.
    const bool from = e.id_ver_pc_from == 0 || id_ver_pc >= e.id_ver_pc_from;
    const bool until = e.id_ver_pc_until == 0 || id_ver_pc <= e.id_ver_pc_until;
    if (!from || !until) continue;
    return !checkApp || e.id_app == 0 || e.id_app == id_app;
  }
  return false;
}

// ---- frames

bool TZuvProbe::OpenComPort(std::uint32_t baud, int mode) {
  // Exclusive: a port that another program (or Dovrane) holds is not
  // touched at all.
  if (!FhPort.open(FPort.port, baud)) return false;
  // Modes 1 and 3 wait 508 ms for an answer and leave RTS alone; modes 0 and 2 wait a full second
  // and also raise RTS, with half a second's pause before the first frame.
  FReadTimeoutMs = (mode == 1 || mode == 3) ? 8 + 500 : 1000;
  if (!FhPort.setDTR(true)) {
    FhPort.close();
    return false;
  }
  if (mode == 0 || mode == 2) {
    if (!FhPort.setRTS(true)) {
      FhPort.close();
      return false;
    }
    Sleep(500);
  }
  return true;
}

bool TZuvProbe::Exchange(const std::uint8_t* frame, bool answer) {
  // Clearing the buffer keeps an old answer from being taken for a new one, and the purge drops
  // late bytes of an earlier attempt. Anything but exactly eight bytes read counts as failure.
  FacBuffer.fill(0);
  FhPort.purge(true, true);
  if (FhPort.write(frame, 8, 100) != 8) return false;
  if (!answer) return true;
  return FhPort.read(FacBuffer.data(), 8, FReadTimeoutMs) == 8;
}

void TZuvProbe::SendSync8() {
  const std::uint8_t zero[8]{};
  Exchange(zero, false);
}

bool TZuvProbe::SendCmd8(std::uint8_t command, std::uint8_t p1, std::uint8_t p2, std::uint8_t p3, std::uint8_t p4,
                         std::uint8_t p5, std::uint8_t p6) {
  // Command 3 goes out as 0x83. The checksum of the first seven bytes fills the eighth, so running
  // the CRC over a whole intact answer gives 0.
  std::uint8_t f[8] = {static_cast<std::uint8_t>(0x80 + command), p1, p2, p3, p4, p5, p6, 0};
  f[7] = zuv::Crc8Maxim(f, 7);
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0) {
      // Before the second and third attempts the line rests and two zero frames are sent, as at
      // the start of the probe.
      Sleep(200);
      SendSync8();
      SendSync8();
    }
    if (!Exchange(f, true)) continue;
    // Eight zero bytes pass the CRC test but are no answer.
    const bool allZero = std::all_of(FacBuffer.begin(), FacBuffer.end(), [](std::uint8_t b) { return b == 0; });
    if (zuv::Crc8Maxim(FacBuffer.data(), 8) == 0 && !allZero) return true;
  }
  return false;
}

bool TZuvProbe::SendCmd16(std::uint8_t command, std::uint8_t p1, std::uint8_t p2, std::uint8_t p3, std::uint8_t p4,
                          std::uint8_t p5) {
  std::uint8_t f[8] = {static_cast<std::uint8_t>(0x80 + command), p1, p2, p3, p4, p5, 0, 0};
  const std::uint16_t crc = zuv::Crc16Modbus(f, 6);
  // The checksum travels high byte first, the reverse of Modbus order, and the answer is read the
  // same way.
  f[6] = static_cast<std::uint8_t>(crc >> 8);
  f[7] = static_cast<std::uint8_t>(crc);
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!Exchange(f, true)) continue;
    const std::uint16_t got = zuv::Crc16Modbus(FacBuffer.data(), 6);
    // The top bit marks a request, so an echo of the sent frame is refused. An all-zero frame
    // fails the CRC by itself, as this CRC starts from 0xFFFF.
    if (BE16(FacBuffer.data() + 6) == got && !(FacBuffer[0] & 0x80)) return true;
  }
  return false;
}

bool TZuvProbe::SendCmd16Checked(std::uint8_t command, std::uint8_t p1, std::uint8_t p2, std::uint8_t p3,
                                 std::uint8_t p4, std::uint8_t p5) {
  if (!SendCmd16(command, p1, p2, p3, p4, p5) || FacBuffer[0] >= 64) return false;
  Sleep(100);
  // Command 10 overwrites the buffer: after success the caller reads the answer to this second
  // command, not to the first.
  return SendCmd16(10, 0, 0, 0, 0, 0) && FacBuffer[0] < 64;
}

bool TZuvProbe::Name8(std::initializer_list<std::pair<int, int>> queries, bool dropFF) {
  std::string raw;
  for (auto [a, b] : queries) {
    if (!SendCmd8(3, static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b), 0, 0, 0, 0)) return false;
    // Byte 0 and the closing checksum are skipped, leaving six characters per query, so two
    // queries give at most 12.
    raw.append(reinterpret_cast<const char*>(FacBuffer.data() + 1), 6);
  }
  // A single FF byte empties the whole name, yet the call still succeeds.
  if (dropFF && raw.find('\xFF') != std::string::npos) raw.clear();
  FPort.id_name = TrimBlanks(Latin1(reinterpret_cast<const std::uint8_t*>(raw.data()), static_cast<int>(raw.size())));
  return true;
}

// ---- the two probes

void TZuvProbe::ProbePort8() {
  FPort.error = mpePORT;
  FPort.id_app = 0;
  const bool opened = OpenComPort(9600, 3);
  TCloser closer{FhPort};
  // Stands until a later assignment, so each bare return below reports a communication failure.
  FPort.error = mpeCOM;
  if (!opened) return;
  SendSync8();
  SendSync8();
  if (!SendCmd8(0, 6, 1, 11, 21, 31, 41) || FacBuffer[2] != 2 || FacBuffer[3] != 12) return;
  if (!SendCmd8(1, 1, 0, 0, 0, 0, 1)) return;
  // Class and version come high byte first (66 01 is 0x6601), whereas the serial number below
  // comes low byte first.
  FPort.id_class = BE16(FacBuffer.data() + 2);
  FPort.id_ver_pc = BE16(FacBuffer.data() + 4);
  const std::uint16_t cls = FPort.id_class, pc = FPort.id_ver_pc;
  const bool prototype = cls == 0x6590 && GetPrototypeVersionPC() >= 0 && pc == GetPrototypeVersionPC();
  if (!prototype && !(AcceptedClass(cls) && FPort.IsAllowedClass(false))) {
    FPort.error = mpeCLASS;
    return;
  }
  if (cls == 0x6400 || cls == 0x6500 || cls == 0x6600) {
    if (!SendCmd8(6, 0, 0, 16, 0, 0, 0)) return;
    // The top byte is widened before its shift, because a value of 0x80 or more would not fit a
    // signed int. The bytes 78 56 34 12 give 0x12345678.
    FPort.id_sn = static_cast<std::uint32_t>(FacBuffer[3] | (FacBuffer[4] << 8) | (FacBuffer[5] << 16)) |
                  (static_cast<std::uint32_t>(FacBuffer[6]) << 24);
  } else if (cls != 0x6590) {
    if (!SendCmd8(1, 3, 0, 0, 0, 0, 0)) return;
    FPort.id_sn = static_cast<std::uint32_t>(FacBuffer[1] | (FacBuffer[2] << 8) | (FacBuffer[3] << 16)) |
                  (static_cast<std::uint32_t>(FacBuffer[4]) << 24);
    if (cls == 0x6615 || cls == 0x6617) {
      FPort.id_app = static_cast<std::uint16_t>(FacBuffer[5] | (FacBuffer[6] << 8));
      // The application id is known only now, so the allow-list is asked a second time with it.
      if (!FPort.IsAllowedClass(true)) {
        FPort.error = mpeCLASS;
        return;
      }
    }
  }
  // The version tests run from high to low, and the first that fits wins: 1500 lies below 0x600
  // (1536) and takes the five-query name. A class without a branch keeps its name empty and still
  // ends as mpeOK.
  bool named = true;
  if (cls == 0x6601 && pc >= 0x600)
    named = Name8({{13, 0}, {13, 6}}, true);
  else if (cls == 0x6601 && pc >= 1406)
    named = Name8({{5, 0}, {5, 1}, {5, 10}, {5, 11}, {5, 12}}, false);
  else if (cls == 0x6601 && pc >= 774)
    named = Name8({{5, 0}, {5, 1}}, false);
  else if (cls == 0x6615 && pc > 257)
    named = Name8({{13, 0}, {13, 6}, {13, 12}, {13, 18}}, false);
  else if (ShortNameClass(cls))
    named = Name8({{5, 0}, {5, 1}}, false);
  if (!named) return;
  FPort.error = mpeOK;
}

void TZuvProbe::ProbePort16() {
  FPort.error = mpePORT;
  FPort.id_app = 0;
  const bool opened = OpenComPort(115200, 2);
  TCloser closer{FhPort};
  FPort.error = mpeCOM;
  if (!opened) return;
  if (!SendCmd16(0, 1, 11, 21, 31, 41) || FacBuffer[1] != 2 || FacBuffer[2] != 12) return;
  if (!SendCmd16(1, 0, 0, 0, 0, 1)) return;
  FPort.id_class = BE16(FacBuffer.data() + 2);
  // Only class 1 speaks this protocol here; the allow-list counts in list mode alone.
  if (FPort.id_class != 1 || (FMode == mptLIST && !FPort.IsAllowedClass(false))) {
    FPort.error = mpeCLASS;
    return;
  }
  if (!SendCmd16Checked(39, 0, 5, 0, 0, 0)) return;
  // Three bytes, high first: 01 02 03 gives 66051.
  FPort.id_sn = (static_cast<std::uint32_t>(FacBuffer[2]) << 16) | (FacBuffer[3] << 8) | FacBuffer[4];
  std::string raw;
  // Four characters per answer make a name of up to 16.
  for (std::uint8_t b : {80, 84, 88, 92}) {
    if (!SendCmd16Checked(39, 0, b, 0, 0, 0)) return;
    raw.append(reinterpret_cast<const char*>(FacBuffer.data() + 2), 4);
  }
  FPort.id_name = TrimBlanks(Latin1(reinterpret_cast<const std::uint8_t*>(raw.data()), static_cast<int>(raw.size())));
  FPort.error = mpeOK;
}

// ---- list and threads

TZuvPortList::~TZuvPortList() { WaitFor(); }

// The threads use this object and its ports, so the destructor must come through here before the
// members go.
void TZuvPortList::WaitFor() {
  for (auto& t : FThreads)
    if (t.joinable()) t.join();
  FThreads.clear();
}

int TZuvPortList::StartPortSearch(zuv::UsbDeviceSource& source, zuv::WindowHandle window, TZuvPortThreadMode mode) {
  // A second search would clear the items while running threads still hold references to them.
  if (FStarted) return 0;
  FStarted = true;
  FItems.clear();
  for (const zuv::UsbSerialDevice& d : source.enumerate()) {
    if (!zuv::IsSerialFamilyDevice(zuv::UsbDeviceInfoOf(d))) continue;
    auto p = std::make_unique<TZuvPort>();
    p->port = d.devNode;
    p->vcp = true;  // the adapters of the loggers are USB virtual COM ports
    FItems.push_back(std::move(p));
  }
  // The negative indexes name no port: -1 stands for the whole list and -2 for an empty one, whose
  // thread only posts the end message.
  const auto start = [&](int index) {
    if (TZuvPort* p = GetItem(index)) p->search = true;
    FThreads.emplace_back([this, window, mode, index] { Run(window, mode, index); });
  };
  if (mode == mptLIST) {
    start(-1);
  } else if (FItems.empty()) {
    start(-2);
  } else {
    const bool anyVcp = std::any_of(FItems.begin(), FItems.end(), [](const auto& p) { return p->vcp; });
    for (int i = 0; i < Count(); ++i)
      if (mode != mptSEARCH_FAST || !anyVcp || FItems[static_cast<std::size_t>(i)]->vcp) start(i);
  }
  // Equals the number of end messages to expect: three for three ports searched singly, one in
  // list mode or without ports.
  return static_cast<int>(FThreads.size());
}

void TZuvPortList::Run(zuv::WindowHandle window, TZuvPortThreadMode mode, int index) {
  const bool oldWindows = GetWinVersion() < 6;
  try {
    if (mode == mptLIST) {
      for (int i = 0; i < Count(); ++i) {
        TZuvPort& p = *FItems[static_cast<std::size_t>(i)];
        if (p.vcp || oldWindows) TZuvProbe(p, mode).ProbePort8();
      }
    } else if (TZuvPort* p = GetItem(index)) {
      TZuvProbe probe(*p, mode);
      if (oldWindows) {
        probe.ProbePort8();
        // The second protocol is tried only after silence or a bad answer; a logger refused for
        // its class is left alone. The first probe has closed the port by now, so it can be opened
        // at the other baud rate.
        if (p->error == mpeCOM) probe.ProbePort16();
      } else if (p->vcp) {
        probe.ProbePort8();
      } else {
        probe.ProbePort16();
      }
    }
  } catch (const std::exception&) {
    // Probing never reaches the user; the port keeps the state it got to.
  }
  // Outside the try block, so a probe that threw still reports its end.
  zuv::PostToWindow(window, kMsgPortThreadDone, static_cast<zuv::WParam>(mode),
                    static_cast<zuv::LParam>(static_cast<std::intptr_t>(index)));
}

}  // namespace sillek
