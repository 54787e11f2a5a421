// What the command sets of the two serial families (ZUV610C, ZUV6x0WxD)
// answer alike: the byte helpers of their frames, the channel and task
// reads and writes of groups 5 to 8, and the flash memory behind groups 10
// and 11. The channel and task handlers take the family's own structs and
// use the fields both families name alike.
#pragma once
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/sim/SerialLoggerSim.h"

namespace zuv::sim {

namespace wire {

// 2000-01-01 00:00 UTC in Unix seconds: the loggers count from there.
constexpr std::int64_t kUnix2000 = 946684800;

inline void le16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void le32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline std::uint16_t rd16(const std::uint8_t* r, int at) {
  return static_cast<std::uint16_t>(r[at] | (r[at + 1] << 8));
}
inline std::uint32_t rd32(const std::uint8_t* r, int at) {
  return static_cast<std::uint32_t>(r[at]) | (static_cast<std::uint32_t>(r[at + 1]) << 8) |
         (static_cast<std::uint32_t>(r[at + 2]) << 16) | (static_cast<std::uint32_t>(r[at + 3]) << 24);
}
inline void putF(std::vector<std::uint8_t>& b, float v) { le32(b, 3, std::bit_cast<std::uint32_t>(v)); }
inline float getF(const std::uint8_t* r) { return std::bit_cast<float>(rd32(r, 3)); }

// `count` characters of `s` from `from` (blank where `s` is shorter).
void putText(std::vector<std::uint8_t>& b, std::size_t at, const std::string& s, std::size_t from, int count);
// Stores request characters into `s` at `from`, growing it with blanks.
void takeText(std::string& s, const std::uint8_t* r, int at, std::size_t from, int count);
std::string trimRight(std::string s);
// takeText, then the blanks at the end dropped.
inline void takeTrimmed(std::string& s, const std::uint8_t* r, int at, std::size_t from, int count) {
  takeText(s, r, at, from, count);
  s = trimRight(s);
}

}  // namespace wire

// Group 5 reads of task `t` (sub 1..5, 16, 17); false for any other sub.
template <class Task>
bool ReadSimTask(const Task& t, int sub, std::vector<std::uint8_t>& a) {
  using namespace wire;
  switch (sub) {
    case 1:
      le16(a, 1, t.id);
      le16(a, 3, t.config);
      a[5] = t.first;
      a[6] = t.count;
      return true;
    case 2:
      le16(a, 1, t.regConfig);
      le32(a, 3, t.measRate);
      return true;
    case 3: le32(a, 3, t.measRateMin); return true;
    case 4: le32(a, 3, t.preTime); return true;
    case 5: le32(a, 3, t.options); return true;
    case 16: putText(a, 3, t.name, 0, 4); return true;
    case 17: putText(a, 3, t.name, 4, 4); return true;
    default: return false;
  }
}

// Group 6 writes into task `w`: interval (2), options (5) and, where the
// family takes them, the two name halves (16, 17).
template <class Task>
bool WriteSimTask(Task& w, const std::uint8_t* r, bool names) {
  using namespace wire;
  switch (r[1]) {
    case 2: w.measRate = rd32(r, 3); return true;
    case 5: w.options = rd32(r, 3); return true;
    case 16:
    case 17:
      if (!names) return false;
      takeTrimmed(w.name, r, 3, r[1] == 16 ? 0 : 4, 4);
      return true;
    default: return false;
  }
}

// Group 7 reads of channel `c` both families answer; the control word
// (sub 4) carries the plug-in sensor bits where the channel has them.
template <class Channel>
bool ReadSimChannel(const Channel& c, int sub, std::vector<std::uint8_t>& a) {
  using namespace wire;
  if (sub >= 6 && sub <= 17) {
    const auto& q = sub < 10 ? c.device : sub < 14 ? c.base : c.disp;
    switch ((sub - 6) % 4) {
      case 0: putText(a, 1, q.name, 0, 6); break;
      case 1: putText(a, 1, q.unit, 0, 6); break;
      case 2:
        le16(a, 1, q.id);
        putF(a, q.gain);
        break;
      case 3:
        a[1] = q.fmt;
        a[2] = q.cfg;
        putF(a, q.ofs);
        break;
    }
    return true;
  }
  switch (sub) {
    case 2: putText(a, 1, c.name, 0, 6); return true;
    case 3: putText(a, 1, c.unit, 0, 6); return true;
    case 4: {
      int flags = (c.enabled ? 0x8000 : 0) | (c.math ? 0x4000 : 0) | (c.id & 0x0FFF);
      if constexpr (requires { c.vamo; }) flags |= c.vamo == 1 ? 0x2000 : c.vamo == 2 ? 0x1000 : 0;
      le16(a, 1, static_cast<std::uint16_t>(flags));
      putF(a, c.gain);
      return true;
    }
    case 5:
      a[1] = c.fmt;
      a[2] = c.cfg;
      putF(a, c.ofs);
      return true;
    case 21:
      a[1] = c.limitCtrl;
      a[2] = c.limitCtrl2;
      putF(a, c.L1);
      return true;
    case 22: putF(a, c.L2); return true;
    case 32:
      a[1] = c.calEnable;
      putF(a, c.P1S);
      return true;
    case 33: putF(a, c.P1I); return true;
    case 34: putF(a, c.P2S); return true;
    case 35: putF(a, c.P2I); return true;
    case 48:
      a[1] = c.recCfg;
      a[2] = c.recMask;
      le16(a, 3, c.rateL);
      le16(a, 5, c.rateH);
      return true;
    default: return false;
  }
}

// Group 8 writes into channel `w`: the base (sub 2..7) and display (8..13)
// quantity, limits, calibration and record settings.
template <class Channel>
bool WriteSimChannel(Channel& w, const std::uint8_t* r) {
  using namespace wire;
  const int sub = r[1];
  if (sub >= 2 && sub <= 13) {
    auto& q = sub < 8 ? w.base : w.disp;
    switch ((sub - 2) % 6) {
      case 0:
        q.fmt = r[3];
        takeTrimmed(q.name, r, 4, 0, 3);
        break;
      case 1:
        q.cfg = r[3];
        takeTrimmed(q.name, r, 4, 3, 3);
        break;
      case 2: takeTrimmed(q.unit, r, 4, 0, 3); break;
      case 3: takeTrimmed(q.unit, r, 4, 3, 3); break;
      case 4: q.gain = getF(r); break;
      case 5: q.ofs = getF(r); break;
    }
    return true;
  }
  switch (sub) {
    case 20:
      w.limitCtrl = r[3];
      w.limitCtrl2 = r[4];
      return true;
    case 21: w.L1 = getF(r); return true;
    case 22: w.L2 = getF(r); return true;
    case 32: w.P1S = getF(r); return true;
    case 33: w.P1I = getF(r); return true;
    case 34: w.P2S = getF(r); return true;
    case 35:
    case 36:
      w.P2I = getF(r);
      w.calEnable = sub == 36 ? 1 : 0;
      return true;
    case 48:
      w.recCfg = r[3];
      w.recMask = r[4];
      return true;
    case 49:
      w.rateL = rd16(r, 3);
      w.rateH = rd16(r, 5);
      return true;
    default: return false;
  }
}

// The logger's flash memory: a ring of pages, erased in blocks of 2 pages
// (type 1) or 8 pages (other types), in 33 sectors, or as a whole chip, and
// busy for a number of polls after each erase.
struct SimSerialFlash {
  static constexpr int kPages = 8192;
  static constexpr int kPageSize = 1056;
  using Page = std::array<std::uint8_t, kPageSize>;

  SimSerialFlash();

  // Group 10. An erase needs the flash awake and, with `eraseGuard`, the
  // guard word; erasing the first unit or the chip is a format, after which
  // `formatted` runs.
  bool group10(const std::uint8_t* r, std::vector<std::uint8_t>& a, bool eraseGuard,
               const std::function<void()>& formatted);
  // Group 11: page `r[3..4]`, `r[5..6]` bytes of it. A whole-page read of
  // `unreadablePage` gets no answer (the headers stay readable for the list).
  bool readPage(const std::uint8_t* r, SimReply& reply, int unreadablePage = -1) const;
  void erase(int first, int count);
  bool erased() const;

  std::vector<Page> ring;
  std::uint8_t memoryType = 2;
  int busyPolls = 0, busyLeft = 0;
  int erasedUnits = 0, formatCount = 0;
  bool awake = false;
};

// The identity a family's logger reports, for SerialLoggerSim's
// constructor (highest baud-rate index 5).
inline SimLogger SerialIdentity(std::uint16_t classId, std::uint16_t version, std::uint16_t versionPC,
                                std::uint32_t serial) {
  SimLogger l;
  l.classId = classId;
  l.version = version;
  l.versionPC = versionPC;
  l.serial = serial;
  l.maxBaudIndex = 5;
  return l;
}

// Adds a command set of type `Set` to `sim` and returns it (owned by `sim`).
template <class Set>
Set& AttachCommandSet(SerialLoggerSim& sim) {
  auto set = std::make_unique<Set>();
  Set& ref = *set;
  sim.addCommandSet(std::move(set));
  return ref;
}

// The state both family simulators keep, with its test access: the
// settings active in the logger and those staged section by section
// (`Sections` of them), the record state, the logger clock, the flash
// memory and the pages recordings were put on.
template <class Settings, std::size_t Sections>
class SimSerialFamily : public SimCommandSet {
 public:
  static constexpr int kPages = SimSerialFlash::kPages;
  static constexpr int kPageSize = SimSerialFlash::kPageSize;
  using Page = SimSerialFlash::Page;

  // The active settings (what a reading program sees) and direct edits.
  Settings settings() const {
    std::lock_guard l(m_);
    return active_;
  }
  void setSettings(const Settings& s) {
    std::lock_guard l(m_);
    active_ = staged_ = s;
  }
  std::uint8_t recordCtrl() const {
    std::lock_guard l(m_);
    return ctrl_;
  }
  void setRecordCtrl(std::uint8_t ctrl) {
    std::lock_guard l(m_);
    ctrl_ = ctrl;
  }
  void setMemoryType(std::uint8_t type, int busyPolls) {
    std::lock_guard l(m_);
    flash_.memoryType = type;
    flash_.busyPolls = busyPolls;
  }
  void setLive(int channel, float value) {
    std::lock_guard l(m_);
    active_.channels.at(static_cast<std::size_t>(channel)).live = value;
  }
  // Logger clock minus the PC's clock, in seconds.
  void setClockOffset(std::int64_t seconds) {
    std::lock_guard l(m_);
    clockOffset_ = seconds;
  }
  std::int64_t clockOffset() const {
    std::lock_guard l(m_);
    return clockOffset_;
  }
  // Pages a recording takes (after loadRecordings).
  std::vector<std::pair<int, int>> recordingPages() const {
    std::lock_guard l(m_);
    return recPages_;
  }
  bool ringErased() const {
    std::lock_guard l(m_);
    return flash_.erased();
  }
  int formatCount() const {
    std::lock_guard l(m_);
    return flash_.formatCount;
  }
  int erasedUnits() const {
    std::lock_guard l(m_);
    return flash_.erasedUnits;
  }

 protected:
  using Channel = typename decltype(Settings::channels)::value_type;

  std::uint32_t clockNow() const {
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(std::time(nullptr)) - wire::kUnix2000 + clockOffset_);
  }
  // Group 4 sub 16: the logger clock set to `r[3..6]`.
  void setClockInside(const std::uint8_t* r) {
    clockOffset_ = static_cast<std::int64_t>(wire::rd32(r, 3)) - (std::time(nullptr) - wire::kUnix2000);
  }
  // Group 2 sub 17: opens a section for new values; the first open section
  // takes a fresh copy of what is active.
  bool openSection(std::uint8_t section) {
    if (section >= open_.size()) return false;
    if (std::none_of(open_.begin(), open_.end(), [](bool b) { return b; })) staged_ = active_;
    open_[section] = true;
    return true;
  }
  // A reset drops every section that was not activated.
  void dropOpenSections() {
    staged_ = active_;
    open_.fill(false);
  }

  // The 7-byte answer to `req` that `fill` writes after the group byte; a
  // false from `fill` leaves the request to the next command set.
  template <class Fill>
  static bool answer(const std::uint8_t* req, SimReply& reply, Fill fill) {
    std::vector<std::uint8_t> a(7, 0);
    a[0] = static_cast<std::uint8_t>(req[0] & 0x7F);
    if (!fill(a)) return false;
    reply.bytes = std::move(a);
    return true;
  }
  // The group-2 requests both families answer alike: start the tasks (6),
  // stop recording (9), activate (16) or open (17) section `r[2]`, refresh
  // the limits (20); nothing for any other sub-command.
  template <class Activate>
  std::optional<bool> sectionRequest(const std::uint8_t* r, Activate activate) {
    switch (r[1]) {
      case 6:
      case 20: return true;
      case 9: ctrl_ = 0; return true;
      case 16: activate(r[2]); return true;
      case 17: return openSection(r[2]);
      default: return std::nullopt;
    }
  }
  // Group 1 sub 32: the record control, free memory in percent, the write
  // page and the position `pos` in it.
  bool recordState(std::vector<std::uint8_t>& a, std::uint16_t pos) const {
    a[1] = ctrl_;
    a[2] = cap_;
    wire::le16(a, 3, writePage_);
    wire::le16(a, 5, pos);
    return true;
  }
  // Group 1 sub 48: the live value of channel `r[3]`.
  bool liveValue(const std::uint8_t* r, std::vector<std::uint8_t>& a) const {
    const std::size_t ch = r[3];
    if (ch >= active_.channels.size()) return false;
    wire::putF(a, active_.channels[ch].live);
    return true;
  }
  // After a format the ring is empty and the recordings gone.
  void ringFormatted() {
    writePage_ = 0;
    cap_ = 100;
    recPages_.clear();
  }
  // Group 2 sub 128: the logger restarts without an answer.
  bool resetRequest(SimReply& reply) {
    dropOpenSections();
    reply.answer = false;
    return true;
  }

  // Section activation: the staged values of one kind become active.
  void activateRecordSettings() {
    Settings& a = active_;
    const Settings& s = staged_;
    for (std::size_t k = 0; k < a.tasks.size(); ++k) {
      a.tasks[k].measRate = s.tasks[k].measRate;
      a.tasks[k].options = s.tasks[k].options;
    }
    for (std::size_t c = 0; c < a.channels.size(); ++c) {
      a.channels[c].recCfg = s.channels[c].recCfg;
      a.channels[c].recMask = s.channels[c].recMask;
      a.channels[c].rateL = s.channels[c].rateL;
      a.channels[c].rateH = s.channels[c].rateH;
    }
  }
  void activateCalibration() {
    activateChannelFields(&Channel::calEnable, &Channel::P1S, &Channel::P1I, &Channel::P2S, &Channel::P2I);
  }
  void activateLimits() {
    activateChannelFields(&Channel::limitCtrl, &Channel::limitCtrl2, &Channel::L1, &Channel::L2);
  }
  void activateBaseQuantities() { activateChannelFields(&Channel::base); }
  void activateDisplayQuantities() { activateChannelFields(&Channel::disp); }
  template <class... Fields>
  void activateChannelFields(Fields... fields) {
    for (std::size_t c = 0; c < active_.channels.size(); ++c)
      ((active_.channels[c].*fields = staged_.channels[c].*fields), ...);
  }
  // Puts the pages `encode` makes of each recording one after the other
  // from page 0 into the erased ring and makes the last written page the
  // write page.
  template <class Recording, class Encode>
  void putRecordings(const std::vector<Recording>& recs, Encode encode) {
    for (auto& p : flash_.ring) p.fill(0xFF);
    recPages_.clear();
    int next = 0;
    for (const auto& r : recs) {
      const auto pages = encode(r, static_cast<std::uint16_t>(next));
      recPages_.emplace_back(next, next + static_cast<int>(pages.size()) - 1);
      for (const auto& p : pages) flash_.ring[static_cast<std::size_t>(next++ % kPages)] = p;
    }
    writePage_ = static_cast<std::uint16_t>(next == 0 ? 0 : (next - 1) % kPages);
    cap_ = static_cast<std::uint8_t>(100 - next * 100 / kPages);
  }

  // The pages of one recording: each erased, with flags (bit 5 on the
  // first page), the time of its first value in bytes 1-5 (byte 1 the high
  // bits) and `firstPage` in bytes 6-7. `head(p, first, pos)` may add to
  // the flags and write after byte 8, moving `pos`; `put(p, pos, sample, t)`
  // writes one sample at `pos` after the time `t` of the one before and
  // false when it does not fit, which starts the next page.
  template <class Recording, class Head, class Put>
  static std::vector<Page> encodePages(const Recording& rec, std::uint16_t firstPage, Head head, Put put) {
    std::vector<Page> pages;
    std::int64_t t = rec.startTime;
    std::size_t i = 0;
    do {
      Page p;
      p.fill(0xFF);
      const bool first = pages.empty();
      p[0] = first ? 0x20 : 0x00;
      const auto pt = static_cast<std::uint64_t>(t);
      p[1] = static_cast<std::uint8_t>(pt >> 32);
      for (int k = 0; k < 4; ++k) p[2 + k] = static_cast<std::uint8_t>(pt >> (8 * k));
      p[6] = static_cast<std::uint8_t>(firstPage);
      p[7] = static_cast<std::uint8_t>(firstPage >> 8);
      std::size_t pos = 8;
      head(p, first, pos);
      for (; i < rec.samples.size() && put(p, pos, rec.samples[i], t); ++i) t = rec.samples[i].time;
      pages.push_back(p);
    } while (i < rec.samples.size());
    return pages;
  }

  mutable std::mutex m_;
  Settings active_, staged_;
  std::array<bool, Sections> open_{};
  std::uint8_t ctrl_ = 0, cap_ = 100;
  std::uint16_t writePage_ = 0;
  std::int64_t clockOffset_ = 0;
  SimSerialFlash flash_;
  std::vector<std::pair<int, int>> recPages_;
};

}  // namespace zuv::sim
