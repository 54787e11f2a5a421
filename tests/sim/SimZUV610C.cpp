/*
 * Adds the commands of one logger family to the serial simulator: settings, tasks, channels, live
 * values and recorded pages. The simulator calls handle(), which picks a group function; returning
 * false passes the request on to the next set or the common commands. Settings exist twice: writes
 * change staged_, reads report active_, and activate() copies one section from the first to the
 * second. The test accessors and handle() share these under m_, and the group functions expect it
 * to be held.
 */
#include "tests/sim/SimZUV610C.h"

namespace zuv::sim {

using namespace wire;

SimZUV610C::SimZUV610C() {
  // A small two-task logger: temperature (2 channels) and humidity (1).
  Sim610Settings s;
  s.name = "ZUV610 sim";
  // Intervals in 1/512 s: temperature every second, humidity every 2 s.
  s.tasks.push_back({1, 0, 0, 2, 0, 512, 16, 0, 0, "Temp"});
  s.tasks.push_back({4, 0, 2, 1, 0x100, 1024, 32, 0, 0, "Humid"});
  const char* names[] = {"T1", "T2", "RH"};
  const char* units[] = {"C", "C", "%"};
  for (int i = 0; i < 3; ++i) {
    Sim610Channel c;
    c.name = names[i];
    c.unit = units[i];
    c.id = static_cast<std::uint16_t>(0x10 + i);
    // Scaling is gain * raw + ofs: on T2 a raw value of 6500 means 0.01 * 6500 - 40 = 25, and on
    // RH a raw value of 455 means 45.5.
    c.gain = i == 2 ? 0.1f : 0.01f;
    c.ofs = i == 1 ? -40.0f : 0.0f;
    c.device = {names[i], units[i], c.id, 1, 0, 2, 0};
    c.base = {names[i], units[i], c.id, 1, 0, 2, 0};
    c.disp = {names[i], units[i], c.id, 1, 0, 2, 0};
    s.channels.push_back(c);
  }
  // Both copies start out alike and with the same number of tasks and channels, which the index
  // checks in group56() and group78() depend on.
  active_ = staged_ = s;
}

SimLogger SimZUV610C::Identity(std::uint32_t serial) { return SerialIdentity(0x6601, 0x0605, 0x0603, serial); }

SimZUV610C& SimZUV610C::Attach(SerialLoggerSim& sim) { return AttachCommandSet<SimZUV610C>(sim); }

// ---- test access ------------------------------------------------------------

void SimZUV610C::armTimed(std::uint32_t startTime, std::uint32_t stopTime) {
  Sim610Settings s = settings();
  // Start mode 2 is the value for which the start command in group2() sets ctrl_ to 2 instead of
  // 1.
  s.startMode = 2;
  s.stopMode = 2;
  s.startTime = startTime;
  s.stopTime = stopTime;
  s.recOptions = 1;
  setSettings(s);
  setRecordCtrl(1);
}

void SimZUV610C::setConfigWord(std::uint16_t w) {
  std::lock_guard l(m_);
  cfgWord_ = w;
}
void SimZUV610C::setResults(std::uint8_t recordMode, std::uint8_t start) {
  std::lock_guard l(m_);
  // Sent back in later answers to the record-mode write and the start command; a start result
  // other than 0 also keeps ctrl_ as it is.
  recordModeResult_ = recordMode;
  startResult_ = start;
}
void SimZUV610C::setUnreadablePage(int page) {
  std::lock_guard l(m_);
  unreadablePage_ = page;
}
float SimZUV610C::expectedValue(int channel, std::int16_t raw) const {
  std::lock_guard l(m_);
  // Uses the active scaling, so a staged calibration has no effect yet. A channel number out of
  // range throws from at().
  const auto& c = active_.channels.at(static_cast<std::size_t>(channel));
  return static_cast<float>(static_cast<double>(c.gain) * raw + static_cast<double>(c.ofs));
}
// Divides at microsecond level, so fractions are cut: 512 units give exactly 1000000000 ns, while
// 1 unit gives 1953000 ns.
std::int64_t SimZUV610C::UnitsToNs(std::int64_t units) { return units * 1000000 / 512 * 1000; }

// ---- page encoder ---------------------------------------------------------------

std::vector<SimZUV610C::Page> SimZUV610C::EncodeRecording(const Sim610Recording& rec, std::uint16_t firstPage) {
  auto put = [](Page& p, std::size_t& pos, const Sim610Sample& s, std::int64_t t) {
    std::int64_t d = s.time - t;
    std::uint8_t unitBit = 0;
    std::int64_t jump = 0;
    // A step field holds 10 signed bits, -512 to 511. A longer distance that is a multiple of 512
    // is stored in units of 512 instead: 1024 becomes step 2 with the unit bit set.
    if (d < -512 || d > 511) {
      if (d % 512 == 0 && d / 512 >= -512 && d / 512 <= 511) {
        d /= 512;
        unitBit = 4;
      } else {
        // A jump of whole 256-unit steps, then the rest as a step.
        std::int64_t rest = d % 256;
        // The remainder takes the sign of d in C++, so it is moved into 0 to 255. For d = -700 the
        // rest is -188 + 256 = 68 and the jump is -768.
        if (rest < 0) rest += 256;
        jump = d - rest;
        d = rest;
      }
    }
    // A jump and its sample must share a page. The test comes before the first write, so a refused
    // sample leaves the page and pos unchanged.
    if (pos + 4 * (jump != 0 ? 2u : 1u) > static_cast<std::size_t>(kPageSize)) return false;
    if (jump != 0) {
      // The jump is a multiple of 256, so its low byte is zero and is not stored. Channel number
      // 31 marks the entry, which no sample may therefore use: a jump of 512 becomes 00 F8 02 00.
      const auto j = static_cast<std::uint32_t>(static_cast<std::int32_t>(jump));
      p[pos] = static_cast<std::uint8_t>(j >> 24);
      p[pos + 1] = 31 << 3;
      p[pos + 2] = static_cast<std::uint8_t>(j >> 8);
      p[pos + 3] = static_cast<std::uint8_t>(j >> 16);
      pos += 4;
    }
    // Keeps the two's complement in 10 bits, so -1 becomes 0x3FF. Channel 1 with step 300 (0x12C)
    // and raw value 2500 gives 2C 09 C4 09: the second byte holds the channel, the unit bit and
    // the top two step bits.
    const auto step = static_cast<std::uint16_t>(d & 0x3FF);
    p[pos] = static_cast<std::uint8_t>(step);
    p[pos + 1] = static_cast<std::uint8_t>((s.channel << 3) | unitBit | (step >> 8));
    p[pos + 2] = static_cast<std::uint8_t>(s.raw);
    p[pos + 3] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(s.raw) >> 8);
    pos += 4;
    return true;
  };
  return encodePages(rec, firstPage, [](Page&, bool, std::size_t&) {}, put);
}

void SimZUV610C::loadRecordings(const std::vector<Sim610Recording>& recs) {
  std::lock_guard l(m_);
  putRecordings(recs, EncodeRecording);
  writePos_ = 0;
}

// ---- sections ------------------------------------------------------------------------

void SimZUV610C::activate(int section) {
  // Other section numbers are ignored, which also keeps the index into open_ within range.
  if (section < 0 || section > 7) return;
  Sim610Settings& a = active_;
  const Sim610Settings& s = staged_;
  switch (section) {
    case 0: a.cfgTime = s.cfgTime; break;
    case 1: activateRecordSettings(); break;
    case 2:
      a.name = s.name;
      // Takes over only the names; other staged task fields wait for their own section.
      for (std::size_t k = 0; k < a.tasks.size(); ++k) a.tasks[k].name = s.tasks[k].name;
      break;
    case 3: activateLimits(); break;
    case 4: activateBaseQuantities(); break;
    case 5: activateCalibration(); break;
    case 6: activateDisplayQuantities(); break;
    case 7:
      a.startMode = s.startMode;
      a.stopMode = s.stopMode;
      a.recOptions = s.recOptions;
      a.startTime = s.startTime;
      a.stopTime = s.stopTime;
      break;
  }
  open_[static_cast<std::size_t>(section)] = false;
}

// ---- commands ----------------------------------------------------------------------------

bool SimZUV610C::handle(SerialLoggerSim&, const std::uint8_t* req, SimReply& reply) {
  // The simulator's own lock is already held here, so the order is that lock first and m_ second.
  // Code holding m_ must not call simulator functions that lock.
  std::lock_guard l(m_);
  switch (req[0] & 0x7F) {
    // Groups 2 and 11 work on the reply itself; the groups below only fill the answer bytes.
    case 2: return group2(req, reply);
    case 11: return flash_.readPage(req, reply, unreadablePage_);
    default: break;
  }
  return answer(req, reply, [&](std::vector<std::uint8_t>& a) {
    switch (a[0]) {
      case 1: return group1(req, a);
      case 3:
      case 4: return group34(req, a);
      case 5:
      case 6: return group56(req, a);
      case 7:
      case 8: return group78(req, a);
      case 10:
        return flash_.group10(req, a, false, [this] {
          // The write position belongs to the old ring contents, so it returns to 0 together with
          // them.
          ringFormatted();
          writePos_ = 0;
        });
      default: return false;
    }
  });
}

bool SimZUV610C::group1(const std::uint8_t* r, std::vector<std::uint8_t>& a) {
  switch (r[1]) {
    case 4:
      if (r[2] == 0) {
        le16(a, 1, cfgWord_);
        le16(a, 3, 0);
        le16(a, 5, 0);
      } else if (r[2] == 2) {
        le16(a, 1, accu_);
      } else {
        return false;
      }
      return true;
    case 20:
      a[1] = sdCard_;
      a[2] = sdCtrl_;
      le16(a, 3, sdClass_);
      le16(a, 5, sdVersion_);
      return true;
    case 32: return recordState(a, writePos_);
    case 48: return liveValue(r, a);
    default: return false;  // 0..3 are the common commands
  }
}

bool SimZUV610C::group2(const std::uint8_t* r, SimReply& reply) {
  if (r[1] == 128) return resetRequest(reply);
  return answer(r, reply, [&](std::vector<std::uint8_t>& a) {
    // A result here means the request was a section command and is settled; without one the start
    // command is tried.
    if (const auto common = sectionRequest(r, [this](int section) { activate(section); })) return *common;
    if (r[1] != 8 || r[2] != 1) return false;  // 32: the common baud-rate switch
    a[2] = startResult_;
    // A refused start is still answered, with the result code in byte 2, but the recording state
    // does not change.
    if (startResult_ == 0) ctrl_ = active_.startMode == 2 ? 2 : 1;
    return true;
  });
}

bool SimZUV610C::group34(const std::uint8_t* r, std::vector<std::uint8_t>& a) {
  const bool write = (r[0] & 0x7F) == 4;
  // A value written here is not read back until its section is activated: after a new cfgTime is
  // written, a read returns the old one until section 0 is taken over.
  Sim610Settings& s = staged_;
  if (!write) {
    switch (r[1]) {
      case 1: le32(a, 3, active_.cfgTime); return true;
      case 2:
        a[2] = active_.startMode;
        a[3] = active_.stopMode;
        le16(a, 5, active_.recOptions);
        return true;
      case 13: putText(a, 1, active_.name, r[2], 6); return true;
      case 16: le32(a, 3, clockNow()); return true;
      case 17: le32(a, 3, active_.startTime); return true;
      case 18: le32(a, 3, active_.stopTime); return true;
      default: return false;
    }
  }
  switch (r[1]) {
    case 1: s.cfgTime = rd32(r, 3); return true;
    case 2:
      s.startMode = r[2];
      s.stopMode = r[3];
      s.recOptions = rd16(r, 5);
      // The result code is only reported; the staged modes have been changed whatever it says.
      a[1] = recordModeResult_;
      return true;
    case 13:
      // A position above 20 is declined before the staged name is touched.
      if (r[2] > 20) return false;
      takeTrimmed(s.name, r, 3, r[2], 4);
      return true;
    case 16: setClockInside(r); return true;
    case 17: s.startTime = rd32(r, 3); return true;
    case 18: s.stopTime = rd32(r, 3); return true;
    default: return false;
  }
}

bool SimZUV610C::group56(const std::uint8_t* r, std::vector<std::uint8_t>& a) {
  const bool write = (r[0] & 0x7F) == 6;
  // The count request names no task, so it is answered before byte 2 is checked as an index.
  if (!write && r[1] == 0) {
    a[1] = static_cast<std::uint8_t>(active_.tasks.size());
    return true;
  }
  const std::size_t k = r[2];
  // Checked against the active list but also used for the staged one, so both must keep the same
  // length.
  if (k >= active_.tasks.size()) return false;
  if (!write) return ReadSimTask(active_.tasks[k], r[1], a);
  return WriteSimTask(staged_.tasks[k], r, true);
}

bool SimZUV610C::group78(const std::uint8_t* r, std::vector<std::uint8_t>& a) {
  const bool write = (r[0] & 0x7F) == 8;
  if (!write && r[1] == 0) {
    a[1] = static_cast<std::uint8_t>(active_.channels.size());
    return true;
  }
  const std::size_t ch = r[2];
  // The same rule holds for channels: the active count guards the staged list too.
  if (ch >= active_.channels.size()) return false;
  if (!write) return ReadSimChannel(active_.channels[ch], r[1], a);
  return WriteSimChannel(staged_.channels[ch], r);
}

}  // namespace zuv::sim
