/*
 * Keeps a flash image and the list of recordings in it, and answers the store's commands from
 * both. Encode merges a recording's rows and events by time into pages, Add copies these into the
 * image and appends to the list, and Handle serves reads from the image and recording details from
 * the list. Packets that follow an answer are only collected in the reply; the caller sends them.
 * Recordings have to be added oldest first, because Handle takes the list order as their age.
 */
#include "tests/sim/zuv880/flash/flashstore.h"

#include <cmath>
#include <cstring>

namespace zuvsim {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Keeps the low 8 bits. The wider writers build on it low byte first, so U16 of 0x1234 writes 34
// 12.
void U8(Bytes& b, unsigned v) { b.push_back(std::uint8_t(v)); }
void U16(Bytes& b, unsigned v) {
  U8(b, v);
  U8(b, v >> 8);
}
void U32(Bytes& b, std::uint32_t v) {
  U16(b, v & 0xFFFF);
  U16(b, v >> 16);
}
void U64(Bytes& b, std::uint64_t v) {
  U32(b, std::uint32_t(v));
  U32(b, std::uint32_t(v >> 32));
}
void F32(Bytes& b, float f) {
  std::uint32_t x;
  std::memcpy(&x, &f, 4);
  U32(b, x);
}
// One length byte and no terminator, so the text may have at most 255 bytes.
void Str(Bytes& b, const std::string& s) {
  U8(b, unsigned(s.size()));
  b.insert(b.end(), s.begin(), s.end());
}
// Low byte first; bytes past the end count as zero, so short input does not read out of range.
std::uint32_t Get32(const Bytes& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | (at + std::size_t(i) < b.size() ? b[at + std::size_t(i)] : 0);
  return v;
}

// Fills pages with blocks; a block that does not fit (with room for the end
// mark) starts a new page.
struct PageWriter {
  const SimRecording& r;
  std::vector<Bytes> pages;
  Bytes cur;
  std::int64_t running = 0;  // tenths since the device epoch
  std::uint32_t pageIndex = 0;

  explicit PageWriter(const SimRecording& rec) : r(rec) {}

  void StartPage(std::int64_t timeTenths) {
    cur.clear();
    const bool first = pages.empty();
    U8(cur, 0x80);
    U8(cur, 1);
    // Bit 0 marks the first page, bits 11 and 12 hold the overflow, bits 13 to 15 the trigger: a
    // first page with trigger 3 and overflow 0 gets 0x6001.
    U16(cur, (first ? 1u : 0u) | (unsigned(r.overflow & 3) << 11) | (unsigned(r.trigger & 7) << 13));
    U32(cur, r.startSec);
    U32(cur, r.startPage);
    const std::uint32_t pageSec = std::uint32_t(timeTenths / 10);
    U32(cur, pageSec);
    // The page header holds whole seconds, so steps count from the start of that second: a page
    // begun at 360000007 tenths stores 36000000, and its first block gets step 7.
    running = std::int64_t(pageSec) * 10;
    // Every page maps the Vamo channels; the first also describes the sensors.
    for (std::size_t k = 0; k < r.vamo.size(); ++k) {
      const auto& s = r.vamo[k];
      U8(cur, 0xB0);
      // Sensor k owns the numbers from 100 + 10k, which Encode uses again in the rows; more than
      // ten channels would run into the next sensor's.
      U8(cur, unsigned(100 + 10 * k));
      U32(cur, s.serial);
      cur.insert(cur.end(), s.hash, s.hash + 4);
      U8(cur, unsigned(s.channels.size() - 1));
    }
    if (first) {
      for (const auto& s : r.vamo) {
        Bytes d;
        U32(d, s.serial);
        d.insert(d.end(), s.hash, s.hash + 4);
        U16(d, s.swNumber);
        U16(d, s.swMinor);
        U16(d, s.swMajor);
        U8(d, unsigned(s.channels.size()));
        Str(d, s.name);
        for (const auto& c : s.channels) {
          U8(d, c.symbol.size() > 0 ? unsigned(std::uint8_t(c.symbol[0])) : 0);
          U8(d, c.symbol.size() > 1 ? unsigned(std::uint8_t(c.symbol[1])) : 0);
        }
        for (const auto& c : s.channels) Str(d, c.name);
        for (const auto& c : s.channels) Str(d, c.unit);
        for (const auto& c : s.channels) U8(d, c.accuracy);
        // The length takes 12 bits, its top four in the low half of the mark byte. The probe in
        // SampleStore gives 56 bytes, written as 90 38.
        U8(cur, 0x90 | unsigned((d.size() >> 8) & 0x0F));
        U8(cur, unsigned(d.size() & 0xFF));
        cur.insert(cur.end(), d.begin(), d.end());
      }
    }
  }
  void FinishPage() {
    cur.resize(kPage, 0xFF);
    pages.push_back(cur);
    cur.clear();
  }
  // A block at time t (tenths since the epoch) built by `make` from the step.
  template <class F>
  void Block(std::int64_t t, std::size_t size, F make) {
    if (cur.empty()) StartPage(t);
    // The extra byte keeps room for at least one 0xFF from FinishPage, which marks the end of the
    // blocks.
    if (cur.size() + size + 1 > kPage) {
      FinishPage();
      StartPage(t);
    }
    // Taken only now, because a new page resets running.
    const std::int64_t step = t - running;
    make(step);
    running = t;
  }
};

}  // namespace

std::vector<std::vector<std::uint8_t>> FlashStore::Encode(const SimRecording& r) {
  PageWriter w(r);
  const std::int64_t start = std::int64_t(r.startSec) * 10;
  std::size_t nch = r.internalChannels.size();
  for (const auto& s : r.vamo) nch += s.channels.size();
  std::size_t ev = 0;
  auto events = r.events;
  // Lies one period after the last row: 700 rows of 10 tenths end at 6990, the stop event is at
  // 7000.
  if (r.stopped) events.push_back(SimEvent{r.rows * r.periodTenths, 1, {r.trigger}});
  auto emitEvent = [&](const SimEvent& e) {
    const std::int64_t t = start + e.tenths;
    w.Block(t, 6 + e.data.size(), [&](std::int64_t step) {
      // 22 bits of step and 6 of id share four bytes with the mark. The event at 55 tenths in the
      // first sample follows the row at 50, so step 5 and id 2 give A0 00 01 42.
      const std::uint32_t s = std::uint32_t(step) & 0x3FFFFF;
      U8(w.cur, 0xA0 | (s >> 18));
      U8(w.cur, (s >> 10) & 0xFF);
      U8(w.cur, (s >> 2) & 0xFF);
      U8(w.cur, ((s & 3) << 6) | (e.id & 0x3F));
      U16(w.cur, unsigned(e.data.size()));
      w.cur.insert(w.cur.end(), e.data.begin(), e.data.end());
    });
  };
  // Events due at or before a row go in front of it, which keeps steps from going negative; the
  // events must be sorted by time.
  for (std::uint32_t row = 0; row < r.rows; ++row) {
    const std::int64_t t = start + std::int64_t(row) * r.periodTenths;
    while (ev < events.size() && start + events[ev].tenths <= t) emitEvent(events[ev++]);
    // Two bytes of step, five per channel (number and float) and the closing 0xFF: three channels
    // take 18 bytes.
    w.Block(t, 2 + nch * 5 + 1, [&](std::int64_t step) {
      // 14 bits leave the top two bits of the first byte clear, which tells a row from the marks
      // 0x80 to 0xB0. Steps beyond 16383 tenths would wrap.
      const std::uint32_t s = std::uint32_t(step) & 0x3FFF;
      U8(w.cur, s >> 8);
      U8(w.cur, s & 0xFF);
      std::size_t idx = 0;
      for (std::uint8_t c : r.internalChannels) {
        U8(w.cur, c);
        F32(w.cur, r.value ? r.value(row, idx) : float(row));
        ++idx;
      }
      for (std::size_t k = 0; k < r.vamo.size(); ++k) {
        for (std::size_t i = 0; i < r.vamo[k].channels.size(); ++i) {
          U8(w.cur, unsigned(100 + 10 * k + i));
          F32(w.cur, r.value ? r.value(row, idx) : float(row));
          ++idx;
        }
      }
      U8(w.cur, 0xFF);
    });
  }
  while (ev < events.size()) emitEvent(events[ev++]);
  if (!w.cur.empty()) w.FinishPage();
  return w.pages;
}

FlashStore::FlashStore(std::uint32_t size) : image_(size, 0xFF) {}

void FlashStore::Add(SimRecording r) {
  const auto pages = Encode(r);
  const std::uint32_t n = Size() / kPage;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // Wraps round the end of the store: from page 50 of 64, the fifteenth page lands on page 0.
    const std::uint32_t p = (r.startPage + std::uint32_t(i)) % n;
    std::memcpy(image_.data() + std::size_t(p) * kPage, pages[i].data(), kPage);
  }
  r.endPage = (r.startPage + std::uint32_t(pages.size()) - 1) % n;
  recs_.push_back(std::move(r));
}

bool FlashStore::Handle(std::uint16_t cmd, const std::vector<std::uint8_t>& in, Reply& out) {
  out = Reply{};
  const std::uint32_t size = Size();
  switch (cmd) {
    case 30: {  // read flash
      if (in.size() != 4 && in.size() != 8) {
        out.status = -22;
        return true;
      }
      const std::uint32_t addr = Get32(in, 0);
      std::uint32_t len = in.size() == 8 ? Get32(in, 4) : kPage;
      if (len == 0 || len > kPage) len = kPage;
      if (addr >= size) {
        out.status = -22;
        return true;
      }
      len = std::min(len, size - addr);
      out.payload.assign(image_.begin() + addr, image_.begin() + addr + len);
      return true;
    }
    case 31: {  // read sectors
      if (in.size() != 8) {
        out.status = -22;
        return true;
      }
      // Both addresses are rounded down to a sector start, otherwise a could step past e without
      // being equal to it.
      std::uint32_t a = Get32(in, 0) / kPage * kPage;
      const std::uint32_t e = Get32(in, 4) / kPage * kPage;
      if (a >= size || e >= size) {
        out.status = -22;
        return true;
      }
      // Runs to e inclusive and wraps at the end of the store when e lies before a; the guard
      // bounds the loop.
      for (std::uint32_t guard = 0; guard <= size / kPage; ++guard) {
        if (hangUpAtSector && *hangUpAtSector == a) {
          Packet h;
          h.hangUp = true;
          out.after.push_back(h);
          return true;
        }
        if (sectorFault && sectorFault->first == a) {
          out.after.push_back(Packet{0x4014, sectorFault->second, {}});
          return true;
        }
        out.after.push_back(Packet{0x4014, 0, Bytes(image_.begin() + a, image_.begin() + a + kPage)});
        if (a == e) break;
        a = (a + kPage) % size;
      }
      out.after.push_back(Packet{0x4014, -61, {}});
      return true;
    }
    case 32: {  // erase sector
      if (in.size() != 4 || Get32(in, 0) >= size) {
        out.status = -22;
        return true;
      }
      const std::uint32_t a = Get32(in, 0) / kPage * kPage;
      std::fill(image_.begin() + a, image_.begin() + a + kPage, 0xFF);
      return true;
    }
    case 33:  // rescan
      return true;
    case 40: {  // record info
      if (in.size() != 4) {
        out.status = -22;
        return true;
      }
      const std::uint32_t addr = Get32(in, 0);
      for (std::size_t i = 0; i < recs_.size(); ++i) {
        const auto& r = recs_[i];
        const std::uint32_t start = r.startPage * kPage;
        // Address 0 stands for the oldest recording; other addresses must be the exact start of
        // one.
        if (!(addr == start || (addr == 0 && i == 0))) continue;
        // Links to the following recording. After the last one the chain loops, ends in 0 or ends
        // in 0xFFFFFFFF, as set by loopToSecond and end.
        std::uint32_t next;
        if (i + 1 < recs_.size()) next = recs_[i + 1].startPage * kPage;
        else if (loopToSecond && recs_.size() > 1) next = recs_[1].startPage * kPage;
        else if (end == End::Ring) next = recs_[0].startPage * kPage;
        else if (end == End::Zero) next = 0;
        else next = 0xFFFFFFFFu;
        U8(out.payload, r.overflow);
        U8(out.payload, r.trigger);
        U64(out.payload, std::uint64_t(r.startSec) * 10);
        U32(out.payload, start);
        U32(out.payload, r.endPage * kPage);
        U32(out.payload, next);
        U32(out.payload, start);
        return true;
      }
      return true;  // no recording there: an answer without data
    }
    case 41: {  // record control
      if (in.empty() || in[0] > 2) {
        out.status = -22;
        return true;
      }
      if (in[0] == 1) active = true;
      if (in[0] == 2) active = false;
      U8(out.payload, active ? 1 : 0);
      // A query (0) after a finished recording describes nothing, while a start or stop still
      // describes the last one.
      if (recs_.empty() || (!active && in[0] == 0 && recs_.back().stopped)) {
        // No recording to describe.
        U8(out.payload, 0);
        U8(out.payload, 0);
        U64(out.payload, 0);
        U64(out.payload, 0);
        U32(out.payload, 0xFFFFFFFFu);
        U32(out.payload, 0xFFFFFFFFu);
        return true;
      }
      const auto& r = recs_.back();
      U8(out.payload, r.overflow);
      U8(out.payload, r.trigger);
      U64(out.payload, std::uint64_t(r.startSec) * 10);
      U64(out.payload, active ? 0 : std::uint64_t(r.startSec) * 10 + std::uint64_t(r.rows) * r.periodTenths);
      U32(out.payload, r.startPage * kPage);
      U32(out.payload, r.endPage * kPage);
      return true;
    }
    case 42: {  // format
      if (in.size() != 1) {
        out.status = -22;
        return true;
      }
      if (active) {
        out.status = -16;
        return true;
      }
      if (formatRunning) out.status = -119;
      if (formatSilent) return true;
      const std::uint32_t total = in[0] ? 4 : 8;
      auto progress = [&](std::uint32_t cur, std::int32_t err) {
        Bytes p;
        U32(p, cur);
        U32(p, total);
        U32(p, std::uint32_t(err));
        out.after.push_back(Packet{0x400A, 0, p});
      };
      for (std::uint32_t i = 1; i < total; ++i) {
        // A failure comes halfway and leaves image and list untouched: with 4 steps, step 1 is
        // normal and step 2 carries the error.
        if (formatError < 0 && i == total / 2) {
          progress(i, formatError);
          return true;
        }
        progress(i, 1);
      }
      progress(total, 0);
      std::fill(image_.begin(), image_.end(), 0xFF);
      recs_.clear();
      formatRunning = false;
      return true;
    }
    default:
      return false;
  }
}

FlashStore SampleStore() {
  FlashStore fs(64 * kPage);
  SimVamoSensor probe;
  probe.serial = 1234;
  probe.hash[0] = 1;
  probe.hash[1] = 2;
  probe.hash[2] = 3;
  probe.hash[3] = 4;
  probe.name = "T-Probe";
  probe.channels = {{"T", "Temperature", "\xC2\xB0" "C", 0x0A}, {"RH", "Humidity", "%", 0x09}};

  // Oldest: pages 10.. with the logger's own channels only and a marker.
  SimRecording a;
  a.startSec = 36000000;  // 2025-02-20 16:00 UTC
  a.trigger = 1;
  a.startPage = 10;
  a.rows = 700;
  a.periodTenths = 10;
  a.events = {SimEvent{55, 2, {}}};
  a.value = [](std::uint32_t row, std::size_t ch) { return ch == 0 ? 20.0f + float(row % 50) * 0.1f : 1000.0f - float(row); };
  fs.Add(a);

  // Middle: a Vamo sensor plugged in, with one NaN sample.
  SimRecording b;
  b.startSec = 36100000;
  b.trigger = 3;
  b.startPage = fs.Recordings().back().endPage + 1;
  b.rows = 500;
  b.periodTenths = 5;
  b.vamo = {probe};
  // The data repeats the probe's serial number, D2 04 00 00 being 1234 low byte first, and then
  // its hash.
  b.events = {SimEvent{3, 10, {0xD2, 0x04, 0, 0, 1, 2, 3, 4, 1}}};
  b.value = [](std::uint32_t row, std::size_t ch) {
    if (row == 7 && ch == 2) return std::nanf("");
    return float(row) + float(ch) * 0.5f;
  };
  fs.Add(b);

  // Newest: runs past the end of the store and goes on at page 0.
  SimRecording c;
  c.startSec = 36200000;
  c.trigger = 2;
  c.startPage = 50;
  c.rows = 6000;
  c.periodTenths = 10;
  c.value = [](std::uint32_t row, std::size_t ch) { return float(std::sin(double(row) / 20.0) * 5.0) + float(ch); };
  fs.Add(c);
  return fs;
}

}  // namespace zuvsim
