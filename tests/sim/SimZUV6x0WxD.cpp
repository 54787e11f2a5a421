/*
 * Plays the logger's side of the serial protocol for tests: handle() splits requests by group
 * number and lets them read or change simulated settings, clock, module and page ring. Setting
 * reads answer from active_, while setting writes go to staged_ and take effect when activate()
 * copies their section across. Request 2/48 can switch to transparent mode, in which onRaw() gets
 * the line's bytes and passes them to the module. Tests fill the ring with encoded recordings and
 * choose what the logger reports. m_ guards this shared state; transparent_ is atomic because
 * wantsRaw() reads it without the lock.
 */
#include "tests/sim/SimZUV6x0WxD.h"

#include <algorithm>
#include <bit>

namespace zuv::sim {

using namespace wire;

namespace {

// Request 2/128 must carry this word from byte 3 on; with another value group2() refuses it and no
// reset is requested.
constexpr std::uint16_t kResetGuard = 0xA55A;

}  // namespace

// The tasks name their channels by first index and count: 0-2, 3-7 and 8-11. Together they cover
// the 12 channels made below without gap or overlap, so a change to one list needs a matching
// change to the other.
SimZUV6x0WxD::SimZUV6x0WxD() {
  Sim6Settings s;
  s.name = "ZUV6 sim";
  s.tasks.push_back({1, 0, 0, 3, 0, 1024, 32, 0, 0, "Temp"});
  s.tasks.push_back({4, 0, 3, 5, 0x100, 2048, 64, 0, 0, "Vamo"});
  s.tasks.push_back({29, 0, 8, 4, 0, 4096, 64, 0, 0, "Analog"});
  for (int i = 0; i < 12; ++i) {
    Sim6Channel c;
    c.name = "CH" + std::to_string(i + 1);
    // The literal is split because a hex escape takes in every hex digit that follows: written in
    // one piece, the C would become part of the escape.
    c.unit = i < 3 ? "\xB0" "C" : "V";
    c.id = static_cast<std::uint16_t>(0x20 + i);
    c.gain = 1;
    c.device = {c.name, c.unit, c.id, 1, 0, 2, 0};
    c.base = {c.name, c.unit, c.id, 1, 0, 2, 0};
    c.disp = {c.name, c.unit, c.id, 1, 0, 2, 0};
    // Channel 3, the first one of the second task, is the only plug-in sensor channel; request
    // 7/50 reports its serial number and 0 for the others.
    if (i == 3) {
      c.vamo = 1;
      c.vamoSN = 12345;
    }
    s.channels.push_back(c);
  }
  // Both copies start equal, so reads have values to answer before any section is activated, and
  // the task lists have the same length, which group56() relies on.
  active_ = staged_ = s;
}

// The version words hold the major number in the high byte and the minor one in the low byte:
// 0x022B is 2.43, as 0x2B is 43, and 0x0205 is 2.05.
SimLogger SimZUV6x0WxD::Identity(std::uint32_t serial) { return SerialIdentity(0x6617, 0x022B, 0x0205, serial); }

SimZUV6x0WxD& SimZUV6x0WxD::Attach(SerialLoggerSim& sim) { return AttachCommandSet<SimZUV6x0WxD>(sim); }

// ---- test access --------------------------------------------------------------

void SimZUV6x0WxD::setModule(std::uint16_t keType, std::uint16_t modulCfg) {
  // The type decides behaviour as well as the reported number: only type 2 enters transparent
  // mode, and it gets the longer answer to request 2/40.
  std::lock_guard l(m_);
  keType_ = keType;
  modulCfg_ = modulCfg;
}
// A negative number goes back to reporting the real list length. Only the answered count changes;
// index checks still use the lists, so a reported channel or task beyond them is refused when it
// is read.
void SimZUV6x0WxD::reportCounts(int channels, int tasks) {
  std::lock_guard l(m_);
  reportChannels_ = channels;
  reportTasks_ = tasks;
}
// Clears the eight low bits, which the encoder does not store. 0.1f is 0x3DCCCCCD and comes back
// as 0x3DCCCC00, so tests must compare with this value and not with the one they put in.
float SimZUV6x0WxD::Recorded(float v) { return std::bit_cast<float>(std::bit_cast<std::uint32_t>(v) & 0xFFFFFF00u); }
// The division comes before the last factor on purpose of whole microseconds: 1 unit gives 1000000
// / 1024 = 976, so 976000 ns and not 976562. Reordering the factors would change the results.
std::int64_t SimZUV6x0WxD::UnitsToNs(std::int64_t units) { return units * 1000000 / 1024 * 1000; }

// ---- page encoder -------------------------------------------------------------------
//
// Flags byte 0 (bit 5 first page, bit 4 extended header), page time in
// 1/1024 s in bytes 1-5 (byte 1 the high bits), start page in 6-7. The
// first page may carry an extended header: tag 0x00E0, body length in
// words, one block of type 3 with an 18-byte entry per sensor channel.
// Records: a value is the channel byte and the upper three bytes of the
// single; a time step of -4096..4095 takes 2 bytes (0x80 | high 5 bits,
// low byte), a larger one 4 bytes (0xA0 | bits 24-28, bits 16-23, bits
// 0-7, bits 8-15). Unused bytes stay erased (0xFF, an end code).

std::vector<SimZUV6x0WxD::Page> SimZUV6x0WxD::EncodeRecording(const Sim6Recording& rec, std::uint16_t firstPage) {
  auto head = [&rec](Page& p, bool first, std::size_t& pos) {
    // Without sensors, and on later pages, pos stays as it was handed in and bit 4 of the flags
    // stays clear, so records follow the plain header.
    if (!first || rec.sensors.empty()) return;
    p[0] |= 0x10;
    // Two words for the block's type and length plus nine words per 18-byte entry. One sensor
    // gives 11 words, or 22 bytes from byte 12 on, so the records begin at 34, which is where pos
    // ends up.
    const std::size_t words = 2 + 9 * rec.sensors.size();
    p[8] = 0xE0;
    p[9] = 0x00;
    p[10] = static_cast<std::uint8_t>(words);
    p[11] = static_cast<std::uint8_t>(words >> 8);
    p[12] = 3;
    p[13] = 0;
    p[14] = static_cast<std::uint8_t>(9 * rec.sensors.size());
    p[15] = static_cast<std::uint8_t>((9 * rec.sensors.size()) >> 8);
    pos = 16;
    for (const auto& e : rec.sensors) {
      p[pos] = static_cast<std::uint8_t>(e.channel);
      p[pos + 1] = 0;
      for (int k = 0; k < 4; ++k) p[pos + 2 + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(e.serial >> (8 * k));
      for (std::size_t k = 0; k < 6; ++k) {
        // Name and unit take exactly six bytes each: shorter texts are padded with spaces, longer
        // ones are cut.
        p[pos + 6 + k] = k < e.name.size() ? static_cast<std::uint8_t>(e.name[k]) : ' ';
        p[pos + 12 + k] = k < e.unit.size() ? static_cast<std::uint8_t>(e.unit[k]) : ' ';
      }
      pos += 18;
    }
  };
  // Appends one sample, with t as the time the step is counted from. It returns false before
  // writing anything or moving pos when the record does not fit, so the same sample can be put on
  // another page.
  auto put = [](Page& p, std::size_t& pos, const Sim6Sample& s, std::int64_t t) {
    const std::int64_t d = s.time - t;
    // Samples with the same time as t need no step, so a round of channels measured together costs
    // one step and four bytes per value.
    const std::size_t stepLen = d == 0 ? 0 : (d >= -4096 && d <= 4095) ? 2 : 4;
    // The step and its value must both be read: four bytes must remain
    // at each record.
    if (pos + stepLen + 4 > static_cast<std::size_t>(kPageSize)) return false;
    // Both forms keep the low bits of the two's complement step. A step of 1 becomes 80 01 and -1
    // becomes 9F FF; 5000 (0x1388) needs the long form and becomes A0 00 88 13, with the middle
    // byte after the low one. The long form has 29 bits, which limits a step to about 72 hours
    // either way.
    if (stepLen == 2) {
      const auto u = static_cast<std::uint16_t>(d & 0x1FFF);
      p[pos] = static_cast<std::uint8_t>(0x80 | (u >> 8));
      p[pos + 1] = static_cast<std::uint8_t>(u);
    } else if (stepLen == 4) {
      const auto u = static_cast<std::uint32_t>(d) & 0x1FFFFFFFu;
      p[pos] = static_cast<std::uint8_t>(0xA0 | (u >> 24));
      p[pos + 1] = static_cast<std::uint8_t>(u >> 16);
      p[pos + 2] = static_cast<std::uint8_t>(u);
      p[pos + 3] = static_cast<std::uint8_t>(u >> 8);
    }
    pos += stepLen;
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(s.value);
    // The top bit must stay clear, because a set one marks a time step.
    p[pos] = static_cast<std::uint8_t>(s.channel & 0x7F);
    p[pos + 1] = static_cast<std::uint8_t>(bits >> 8);
    p[pos + 2] = static_cast<std::uint8_t>(bits >> 16);
    p[pos + 3] = static_cast<std::uint8_t>(bits >> 24);
    pos += 4;
    return true;
  };
  return encodePages(rec, firstPage, head, put);
}

void SimZUV6x0WxD::loadRecordings(const std::vector<Sim6Recording>& recs) {
  std::lock_guard l(m_);
  putRecordings(recs, EncodeRecording);
}

// Encodes more samples than the ring can hold and cuts the surplus pages. channels must be at
// least 1, as it is used as a divisor.
void SimZUV6x0WxD::fillRing(int channels, std::int64_t startTime) {
  Sim6Recording r{startTime, {}, {}};
  // 1 + 4 bytes per round of values: about 200 values per page.
  const std::size_t perPage = (kPageSize - 8) / 4;
  r.samples.reserve(perPage * kPages);
  std::int64_t t = startTime;
  // 262 values per page is the most that fits without time steps. The steps take room too, so the
  // samples spread over more than 8192 pages although only 8191 pages' worth are made.
  for (std::size_t k = 0; k < perPage * (kPages - 1); ++k) {
    // Time moves on once per round of channels, the first round included, so the first sample lies
    // one unit after startTime. The values stay below 1000 and need at most 10 bits, so they
    // survive Recorded() unchanged.
    if (k % static_cast<std::size_t>(channels) == 0) ++t;
    r.samples.push_back({static_cast<int>(k % static_cast<std::size_t>(channels)), t, static_cast<float>(k % 1000)});
  }
  // The long encoding runs before the lock is taken, so the simulator can go on answering
  // meanwhile.
  auto pages = EncodeRecording(r, 0);
  pages.resize(std::min<std::size_t>(pages.size(), kPages));
  std::lock_guard l(m_);
  for (auto& p : flash_.ring) p.fill(0xFF);
  for (std::size_t k = 0; k < pages.size(); ++k) flash_.ring[k] = pages[k];
  // The ring then counts as one recording from page 0 to the last page, which is also the write
  // page.
  recPages_ = {{0, static_cast<int>(pages.size()) - 1}};
  writePage_ = static_cast<std::uint16_t>(pages.size() - 1);
}

// ---- sections ----------------------------------------------------------------------------

void SimZUV6x0WxD::activate(int section) {
  if (section < 0 || section >= static_cast<int>(open_.size())) return;
  Sim6Settings& a = active_;
  const Sim6Settings& s = staged_;
  switch (section) {
    // group4() stages only cfgTime, so both times that request 3/1 can read are set from it here.
    case 0: a.cfgTime = a.cfgTime2 = s.cfgTime; break;
    case 1:
      a.utcByte = s.utcByte;
      a.rtcRule = s.rtcRule;
      a.name = s.name;
      activateRecordSettings();
      a.startTime = s.startTime;
      a.stopTime = s.stopTime;
      a.startMode = s.startMode;
      a.stopMode = s.stopMode;
      a.recOpt = s.recOpt;
      break;
    case 3: activateCalibration(); break;
    case 4: activateDisplayQuantities(); break;
    case 5:
      a.timeOff = s.timeOff;
      a.timeLogo = s.timeLogo;
      a.viewCfg = s.viewCfg;
      a.table = s.table;
      a.graphic = s.graphic;
      break;
    case 6: activateBaseQuantities(); break;
    case 7:
      a.wlanCfg = s.wlanCfg;
      a.wlanWeek = s.wlanWeek;
      a.wlanFrom = s.wlanFrom;
      a.wlanTo = s.wlanTo;
      a.wlanFrom2 = s.wlanFrom2;
      a.wlanTo2 = s.wlanTo2;
      a.bleCfg = s.bleCfg;
      a.bleWeek = s.bleWeek;
      a.bleFrom = s.bleFrom;
      a.bleTo = s.bleTo;
      a.blePwd = s.blePwd;
      break;
    case 9:
      a.limitCfg0 = s.limitCfg0;
      activateLimits();
      break;
    default: break;
  }
  open_[static_cast<std::size_t>(section)] = false;
}

// ---- commands ---------------------------------------------------------------------------------

void SimZUV6x0WxD::onRaw(SerialLoggerSim& sim, const std::uint8_t* data, std::size_t len) {
  // Another rate than 57600 ends transparent mode, and the bytes that revealed it are already
  // request frames, so they are passed on and not dropped. This happens before m_ is taken,
  // because handle() locks it itself.
  if (sim.lineBaudInside() != 57600) {
    transparent_ = false;
    sim.framesInside(data, len);
    return;
  }
  std::lock_guard l(m_);
  module_.onBytes(sim, data, len);
}

// Use the module only inside fn: onRaw() and request 2/48 work on it under the same lock.
void SimZUV6x0WxD::withModule(const std::function<void(SimKEModule&)>& fn) {
  std::lock_guard l(m_);
  fn(module_);
}

int SimZUV6x0WxD::transparentRequests() const {
  std::lock_guard l(m_);
  return transparentRequests_;
}

// Bit 7 of the first byte is not part of the group number. Groups 2 and 11 are taken first because
// they work on the reply themselves; the others fill the buffer a that answer() provides, and
// return false for what they do not serve.
bool SimZUV6x0WxD::handle(SerialLoggerSim& sim, const std::uint8_t* req, SimReply& reply) {
  std::lock_guard l(m_);
  switch (req[0] & 0x7F) {
    case 2: return group2(sim, req, reply);
    case 11: return flash_.readPage(req, reply);
    default: break;
  }
  return answer(req, reply, [&](std::vector<std::uint8_t>& a) {
    switch (a[0]) {
      case 1: return group1(req, a);
      case 3: return group3(req, a);
      case 4: return group4(req, a);
      case 5:
      case 6: return group56(req, a);
      case 7: return group7(req, a);
      // Channel writes go to the staged list, while group7() reads the active one.
      case 8: return req[2] < staged_.channels.size() && WriteSimChannel(staged_.channels[req[2]], req);
      case 10:
        return flash_.group10(req, a, true, [this] { ringFormatted(); });
      default: return false;
    }
  });
}

bool SimZUV6x0WxD::group1(const std::uint8_t* r, std::vector<std::uint8_t>& a) {
  switch (r[1]) {
    case 4:
      le16(a, 1, modulCfg_);
      le16(a, 3, accu_);
      return true;
    case 16:
      a[3] = 0;
      a[4] = 0;
      // The state goes out high byte first, so le16 cannot be used here.
      a[5] = static_cast<std::uint8_t>(state_ >> 8);
      a[6] = static_cast<std::uint8_t>(state_);
      return true;
    case 32: return recordState(a, 0);
    case 48: return liveValue(r, a);
    default: return false;  // 0..3 are the common commands
  }
}

bool SimZUV6x0WxD::group2(SerialLoggerSim& sim, const std::uint8_t* r, SimReply& reply) {
  switch (r[1]) {
    case 48:
      // Counts each such request, including those that do not switch modes because the mode is not
      // 1 or the module is not type 2. None of them gets an answer.
      ++transparentRequests_;
      reply.answer = false;
      if (r[2] == 1 && keType_ == 2) {
        transparent_ = true;
        module_.powerOn(sim);
      }
      return true;
    case 128: return rd16(r, 3) == kResetGuard && resetRequest(reply);
    default: break;
  }
  return answer(r, reply, [&](std::vector<std::uint8_t>& a) {
    // The section commands shared by the family come first; an empty result means the request is
    // not one of them and the switch below decides.
    if (const auto common = sectionRequest(r, [this](int section) { activate(section); })) return *common;
    switch (r[1]) {
      case 8:
        a[1] = 0;
        // Looks at the active start mode, so a mode that was sent but not activated has no
        // influence.
        ctrl_ = active_.startMode == 2 ? 1 : 2;
        return true;
      case 40:
        // 1 switches the module state to 2 and 2 switches it to 0; other values leave it alone and
        // just query it.
        if (r[2] == 1) moduleState_ = 2;
        if (r[2] == 2) moduleState_ = 0;
        if (keType_ == 2) {
          le16(a, 1, moduleState_ == 2 ? 0x00C0 : 0);
          a[3] = moduleState_;
          a[4] = 7;
          // A negative number in one byte, sent as two's complement: -61 is 0xC3.
          a[5] = static_cast<std::uint8_t>(-61);
        } else {
          a[1] = moduleState_ == 2 ? 2 : 0;
        }
        return true;
      default: return false;  // 32: the common baud-rate switch
    }
  });
}

// Answers from active_ only, so a value sent through group4() reads back as the old one until its
// section is activated.
bool SimZUV6x0WxD::group3(const std::uint8_t* r, std::vector<std::uint8_t>& a) {
  const Sim6Settings& s = active_;
  switch (r[1]) {
    case 1: le32(a, 3, r[2] == 1 ? s.cfgTime2 : s.cfgTime); return true;
    case 2:
      a[2] = s.startMode;
      a[3] = s.stopMode;
      a[4] = s.recOpt;
      return true;
    case 13: putText(a, 1, s.name, r[2], 6); return true;
    case 16:
      if (r[2] == 1) {
        a[3] = s.utcByte;
        a[4] = s.rtcRule;
      } else {
        // The running clock is not part of any section, unlike the two time zone bytes above.
        le32(a, 3, clockNow());
      }
      return true;
    case 17: le32(a, 3, s.startTime); return true;
    case 18: le32(a, 3, s.stopTime); return true;
    case 24: le16(a, 3, s.limitCfg0); return true;
    case 32:
      a[3] = s.timeOff;
      a[4] = s.timeLogo;
      le16(a, 5, s.viewCfg);
      return true;
    case 33: {
      // Each request carries four of the eight entries: block 0 gives 0-3, block 1 gives 4-7.
      // Higher blocks answer zeros, and the check keeps them from reading past the table.
      const std::size_t base = (r[2] & 15) * 4u;
      for (std::size_t k = 0; k < 4; ++k) a[3 + k] = base + k < 8 ? s.table[base + k] : 0;
      return true;
    }
    case 36: {
      // Bit 4 picks the graphic and the low four bits the field: 0x11 is ymin of the second
      // graphic.
      const Sim6Graphic& g = s.graphic[(r[2] >> 4) & 1];
      switch (r[2] & 15) {
        case 0:
          a[3] = g.yfmt;
          a[4] = g.penwidth;
          break;
        case 1: putF(a, g.ymin); break;
        default: putF(a, g.ystep); break;
      }
      return true;
    }
    case 37: {
      const Sim6Graphic& g = s.graphic[(r[2] >> 4) & 1];
      // Bit 0 picks a pair of channels: 0x11 means channels 2 and 3 of the second graphic.
      const std::size_t k = (r[2] & 1) * 2u;
      a[3] = g.channel[k];
      a[4] = g.color[k];
      a[5] = g.channel[k + 1];
      a[6] = g.color[k + 1];
      return true;
    }
    case 79: le16(a, 1, keType_); return true;
    case 80:
      // Sub-numbers 0 and 10 answer fixed words and cannot be written; the others have the same
      // layout in group4().
      switch (r[2]) {
        case 0:
          le16(a, 1, 0x0102);
          le16(a, 3, 0x0203);
          le16(a, 5, 4);
          return true;
        case 1:
          le16(a, 3, s.bleCfg);
          le16(a, 5, s.bleWeek);
          return true;
        case 2:
          le16(a, 3, s.bleFrom);
          le16(a, 5, s.bleTo);
          return true;
        case 3: le32(a, 3, s.blePwd); return true;
        case 10:
          le16(a, 1, 0x0A01);
          le16(a, 3, 0x0105);
          return true;
        case 12:
          le16(a, 3, s.wlanCfg);
          le16(a, 5, s.wlanWeek);
          return true;
        case 13:
          le16(a, 3, s.wlanFrom);
          le16(a, 5, s.wlanTo);
          return true;
        case 14:
          le16(a, 3, s.wlanFrom2);
          le16(a, 5, s.wlanTo2);
          return true;
        default: return false;
      }
    default: return false;
  }
}

// Mirrors the byte layout of group3() but stores into staged_, so a change to one layout must be
// made in both.
bool SimZUV6x0WxD::group4(const std::uint8_t* r, std::vector<std::uint8_t>& a) {
  Sim6Settings& s = staged_;
  switch (r[1]) {
    case 1: s.cfgTime = rd32(r, 3); return true;
    case 2:
      s.startMode = r[2];
      s.stopMode = r[3];
      s.recOpt = r[4];
      a[1] = 0;
      return true;
    case 13:
      // A request brings four characters and the name keeps 24, so 20 is the last offset that
      // fits.
      if (r[2] > 20) return false;
      takeTrimmed(s.name, r, 3, r[2], 4);
      return true;
    case 16:
      if (r[2] == 1) {
        s.utcByte = r[3];
        s.rtcRule = r[4];
      } else {
        // Setting the clock bypasses staged_ and needs no activation.
        setClockInside(r);
      }
      return true;
    case 17: s.startTime = rd32(r, 3); return true;
    case 18: s.stopTime = rd32(r, 3); return true;
    case 24: s.limitCfg0 = rd16(r, 3); return true;
    case 32:
      s.timeOff = r[3];
      s.timeLogo = r[4];
      s.viewCfg = rd16(r, 5);
      return true;
    case 33: {
      const std::size_t base = (r[2] & 15) * 4u;
      // Blocks past the table are accepted but store nothing.
      for (std::size_t k = 0; k < 4 && base + k < 8; ++k) s.table[base + k] = r[3 + k];
      return true;
    }
    case 36: {
      Sim6Graphic& g = s.graphic[(r[2] >> 4) & 1];
      switch (r[2] & 15) {
        case 0:
          g.yfmt = r[3];
          g.penwidth = r[4];
          break;
        case 1: g.ymin = getF(r); break;
        default: g.ystep = getF(r); break;
      }
      return true;
    }
    case 37: {
      Sim6Graphic& g = s.graphic[(r[2] >> 4) & 1];
      const std::size_t k = (r[2] & 1) * 2u;
      g.channel[k] = r[3];
      g.color[k] = r[4];
      g.channel[k + 1] = r[5];
      g.color[k + 1] = r[6];
      return true;
    }
    case 80:
      switch (r[2]) {
        case 1: s.bleCfg = rd16(r, 3); s.bleWeek = rd16(r, 5); return true;
        case 2: s.bleFrom = rd16(r, 3); s.bleTo = rd16(r, 5); return true;
        case 3: s.blePwd = rd32(r, 3); return true;
        case 12: s.wlanCfg = rd16(r, 3); s.wlanWeek = rd16(r, 5); return true;
        case 13: s.wlanFrom = rd16(r, 3); s.wlanTo = rd16(r, 5); return true;
        case 14: s.wlanFrom2 = rd16(r, 3); s.wlanTo2 = rd16(r, 5); return true;
        default: return false;
      }
    default: return false;
  }
}

bool SimZUV6x0WxD::group56(const std::uint8_t* r, std::vector<std::uint8_t>& a) {
  const bool write = (r[0] & 0x7F) == 6;
  if (!write && r[1] == 0) {
    a[1] = static_cast<std::uint8_t>(reportTasks_ >= 0 ? reportTasks_ : static_cast<int>(active_.tasks.size()));
    return true;
  }
  const std::size_t k = r[2];
  // Checked against the active list for writes too, so staged_.tasks must never be shorter than
  // active_.tasks.
  if (k >= active_.tasks.size()) return false;
  if (!write) return ReadSimTask(active_.tasks[k], r[1], a);
  return WriteSimTask(staged_.tasks[k], r, false);
}

bool SimZUV6x0WxD::group7(const std::uint8_t* r, std::vector<std::uint8_t>& a) {
  if (r[1] == 0) {
    // The override replaces only the number; the index check below uses the real list.
    a[1] = static_cast<std::uint8_t>(reportChannels_ >= 0 ? reportChannels_ : static_cast<int>(active_.channels.size()));
    return true;
  }
  const std::size_t ch = r[2];
  if (ch >= active_.channels.size()) return false;
  const Sim6Channel& c = active_.channels[ch];
  switch (r[1]) {
    case 50: le32(a, 1, c.vamoSN); return true;
    case 90: a[1] = 0; return true;
    default: return ReadSimChannel(c, r[1], a);
  }
}

}  // namespace zuv::sim
