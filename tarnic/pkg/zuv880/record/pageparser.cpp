/*
 * Walks one flash page as a run of tagged blocks and hands values, events and sensor descriptions
 * to callbacks as it meets them. SetPageData comes first; GetHeader and GetData may follow in
 * either order, as each parses the header when it is not there yet. GetData keeps one running time
 * that starts at the page time and is moved by value blocks and events. The channel map and the
 * known sensors outlive a page, so pages must be fed in recording order for a mapping to reach the
 * values that follow it.
 */
#include "tarnic/pkg/zuv880/record/pageparser.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include <fmt/format.h>

#include "tarnic/pkg/zuvlib/bytes/reader.h"

namespace tarnic::record {

using zuv880::Event;
using zuv880::VamoSensor;
using zuv880::VamoSensorId;

// The byte reader with reads that keep the first failure.
class PageParser::Rd {
 public:
  Rd(const std::uint8_t* d, std::size_t n) : r_(d, n) {}
  Error err;
  std::size_t Len() const { return r_.Len(); }
  std::size_t Pos() const { return r_.Pos(); }
  void Skip(std::int64_t n) { r_.Seek(std::min<std::int64_t>(n, std::int64_t(r_.Len())), 1); }
  template <class T>
  bool Take(Result<T> x, T& v) {
    // The value is moved before the check, so a failed read overwrites the target too.
    v = std::move(x.value);
    if (!x) {
      err = x.err;
      return false;
    }
    return true;
  }
  bool U8(std::uint8_t& v) { return Take(r_.ReadUint8(), v); }
  bool U16(std::uint16_t& v) { return Take(r_.ReadUint16(), v); }
  bool U32(std::uint32_t& v) { return Take(r_.ReadUint32(), v); }
  bool U64(std::uint64_t& v) { return Take(r_.ReadUint64(), v); }
  bool I32(std::int32_t& v) { return Take(r_.ReadInt32(), v); }
  bool F32(float& v) { return Take(r_.ReadFloat32(), v); }
  bool Bytes(std::size_t n, std::vector<std::uint8_t>& v) { return Take(r_.ReadNBytes(n), v); }
  bool PString(std::string& v) { return Take(r_.ReadPString(), v); }
  bool Hash(zuv880::VamoHash& h) {
    std::vector<std::uint8_t> b;
    if (!Bytes(4, b)) return false;
    std::copy(b.begin(), b.end(), h.b.begin());
    return true;
  }

 private:
  zuvlib::Reader r_;
};

Json RecordHdr::ToJson() const {
  Json j = Json::object();
  j["version"] = Version;
  j["first_page"] = FirstPage;
  j["overflow_cnt"] = OverflowCnt;
  j["start_page"] = StartPage;
  j["start_time"] = zuv880::Rfc3339(StartTime);
  j["trigger"] = trigger.ToJson();
  return j;
}

std::string RecordHdr::String() const {
  std::time_t t = std::time_t(StartTime.sec);
  std::tm tm{};
  localtime_r(&t, &tm);
  char when[32];
  std::strftime(when, sizeof when, "%d.%m.%y %H:%M:%S", &tm);
  return fmt::format("Page: {} (first: {}), OvflCnt: {}, StartTime: {},Trigger: {}", StartPage, FirstPage,
                     unsigned(OverflowCnt), when, trigger.String());
}

void PageParser::SetPageData(std::string_view page) {
  page_.assign(page.begin(), page.end());
  // Makes the next call parse the new page's header. The channel map is kept on purpose of later
  // pages that use channels mapped earlier.
  hdr_.reset();
}

Error PageParser::ParseHeader(Rd& r) {
  std::uint8_t tag, version;
  if (!r.U8(tag)) return r.err;
  if ((tag & 0xF0) != 0x80) return Error::New("unexpected start of data");
  if (!r.U8(version)) return r.err;
  if (version != 1) return Error::New(fmt::format("unsupported page version: {}", unsigned(version)));
  std::uint16_t flags;
  std::uint32_t start, startPage, pageTime;
  if (!r.U16(flags) || !r.U32(start) || !r.U32(startPage) || !r.U32(pageTime)) return r.err;
  RecordHdr h;
  h.Version = 1;
  // Bit 0 marks the first page, bits 11 and 12 hold the overflow count (0 to 3), bits 13 to 15 the
  // trigger (0 to 7). Flags 0x2801 mean first page, count 1, trigger 1.
  h.FirstPage = flags & 1;
  h.OverflowCnt = std::uint8_t((flags >> 11) & 3);
  h.trigger.v = std::uint8_t(flags >> 13);
  h.StartPage = startPage;
  h.StartTime = FromNs(FromDeviceSeconds(start));
  h.PageTime = FromNs(FromDeviceSeconds(pageTime));
  // Stored only after every read succeeded, so a failed parse leaves no half-filled header behind.
  hdr_ = h;
  return {};
}

Error PageParser::GetHeader(RecordHdr& out) {
  if (!hdr_) {
    Rd r(page_.data(), page_.size());
    if (Error e = ParseHeader(r)) return e;
  }
  out = *hdr_;
  return {};
}

Error PageParser::ReadSensorDescriptor(Rd& r, std::uint8_t tag, const SensorFunc& onSensor) {
  std::uint8_t l;
  if (!r.U8(l)) return r.err;
  // Twelve bits of length, the upper four from the tag: tag 0x91 and byte 0x20 give 0x120, or 288
  // bytes.
  const std::size_t len = (std::size_t(tag & 0x0F) << 8) + l;
  std::vector<std::uint8_t> desc;
  if (!r.Bytes(len, desc)) return r.err;
  // A reader of its own keeps a wrong channel count or text length from running into the blocks
  // behind the descriptor.
  Rd d(desc.data(), desc.size());
  VamoSensor s;
  // Fields up to the name are read as far as they go: a short descriptor
  // leaves them zero.
  std::uint8_t n = 0;
  [&] {
    if (!d.U32(s.Uid.Serial) || !d.Hash(s.Uid.Hash)) return;
    if (!d.U16(s.SwNumber) || !d.U16(s.SwMinor) || !d.U16(s.SwMajor) || !d.U8(n)) return;
    d.PString(s.Name);
  }();
  // The channels are stored by column: all symbols, then all names, all units and all accuracies,
  // hence one loop for each.
  std::vector<zuv880::SensorChannel> chans(n);
  for (auto& c : chans) {
    std::vector<std::uint8_t> sym;
    if (!d.Bytes(2, sym)) return d.err;
    // A symbol has two bytes; zero bytes at either end are padding.
    std::size_t b = 0, e = sym.size();
    while (b < e && sym[b] == 0) ++b;
    while (e > b && sym[e - 1] == 0) --e;
    c.Symbol.assign(sym.begin() + long(b), sym.begin() + long(e));
  }
  for (auto& c : chans)
    if (!d.PString(c.Name)) return d.err;
  for (auto& c : chans)
    if (!d.PString(c.Unit)) return d.err;
  for (auto& c : chans) {
    std::uint8_t a;
    if (!d.U8(a)) return Error::New("DisplayAccuracy: Unpack: to bew bytes");
    c.Accuracy = zuv880::DisplayAccuracy::FromByte(a);
  }
  for (std::size_t i = 0; i < chans.size(); ++i) s.Channels[std::uint8_t(i)] = std::move(chans[i]);
  // A later descriptor with the same id replaces the earlier one.
  vamoSensors_[s.Uid] = s;
  if (onSensor) onSensor(s);
  return {};
}

Error PageParser::ReadEvent(Rd& r, std::uint8_t tag, std::int64_t& t, const EventFunc& onEvent) {
  std::uint8_t e1, e2, e3;
  if (!r.U8(e1) || !r.U8(e2) || !r.U8(e3)) return r.err;
  // A signed step of 22 bits in tenths of a second: four bits from the tag, two full bytes and the
  // top two bits of the third, whose other six bits are the event id. Tag 0xAF with FF FF CA is
  // step -1 and id 10.
  std::int32_t step = (std::int32_t(tag & 0x0F) << 18) | (std::int32_t(e1) << 10) | (std::int32_t(e2) << 2) | (e3 >> 6);
  if (step & (1 << 21)) step -= 1 << 22;
  // This is the caller's running time, so the step also counts for the blocks after the event.
  t += std::int64_t(step) * kNsPerTenth;
  Event ev;
  ev.ID.v = e3 & 0x3F;
  ev.time = FromNs(t);
  std::uint16_t dlen;
  if (!r.U16(dlen)) return r.err;
  // Ids with a known layout are read by that layout; the declared length matters only in the
  // default case.
  switch (ev.ID.v) {
    case zuv880::kEventRecordStopped: {
      zuv880::EventDataRecordStopped d;
      if (!r.U8(d.trigger.v)) return r.err;
      ev.Data = d;
      break;
    }
    case zuv880::kEventTimeChanged: {
      std::uint32_t base;
      std::uint64_t prev, now;
      zuv880::EventDataTimeChanged d;
      if (!r.U32(base) || !r.U64(prev) || !r.U64(now) || !r.U8(d.trigger.v)) return r.err;
      d.PreviousTime = Time::FromDevice(prev);
      d.NewTime = Time::FromDevice(now);
      ev.Data = d;
      // The blocks that follow count from the new clock, while the event itself keeps the time
      // reached on the old one.
      t = FromDeviceSeconds(base);
      break;
    }
    case zuv880::kEventVamoAttached:
    case zuv880::kEventVamoDetached: {
      zuv880::EventDataVamoSensor d;
      if (!r.U32(d.Id.Serial) || !r.Hash(d.Id.Hash) || !r.U8(d.Port)) return r.err;
      ev.Data = d;
      break;
    }
    default: {
      // The data of a damaged event can declare up to 64 KiB on a 4 KiB
      // page; padding that with zeros would let one page of garbage hold
      // tens of megabytes of events, so the data ends with the page.
      std::vector<std::uint8_t> raw;
      if (!r.Bytes(std::min<std::size_t>(dlen, r.Len()), raw)) return r.err;
      ev.Data = std::move(raw);
    }
  }
  if (onEvent) onEvent(ev);
  return {};
}

Error PageParser::GetData(const ValueFunc& onValue, const EventFunc& onEvent, const SensorFunc& onSensor) {
  Rd r(page_.data(), page_.size());
  if (hdr_) {
    std::uint8_t tag;
    if (!r.U8(tag)) return r.err;
    if ((tag & 0xF0) != 0x80) return Error::New("unexpected start of data");
    // The header has 16 bytes, and the tag is already read.
    r.Skip(15);
  } else if (Error e = ParseHeader(r)) {
    return e;
  }
  std::int64_t t = Ns(hdr_->PageTime);
  const std::int64_t startNs = Ns(hdr_->StartTime);
  auto emit = [&](std::uint32_t serial, std::uint8_t ch, std::int64_t when, const std::optional<VamoSensorId>& id,
                  float v) {
    if (onValue) onValue(serial, ch, when, id, v);
  };
  // Value pairs of a block; `endOk` says whether the end of the page in
  // place of a channel number ends the walk successfully.
  auto pairs = [&](bool endOk, bool& stop) -> Error {
    for (;;) {
      std::uint8_t c;
      if (!r.U8(c)) {
        stop = true;
        // The caller learns of the page end through stop, as an empty error alone would look like
        // a finished list.
        return endOk ? Error{} : r.err;
      }
      if (c == 0xFF) return {};
      float v;
      if (!r.F32(v)) return r.err;
      // A mapped number becomes the sensor's own channel: with offset 8, number 10 is channel 2.
      // An unmapped one goes out with serial 0 and no id.
      if (const auto& m = chMap_[c]) {
        emit(m->id.Serial, std::uint8_t(c - m->offset), t, m->id, v);
      } else {
        emit(0, c, t, std::nullopt, v);
      }
    }
  };

  for (;;) {
    const std::size_t at = r.Pos();
    std::uint8_t b;
    if (!r.U8(b)) return {};
    if (b <= 0x3F) {
      std::uint8_t s;
      if (!r.U8(s)) return r.err;
      // A signed step of 14 bits in tenths: bytes 3F FF are 16383, which becomes -1.
      std::int32_t step = (std::int32_t(b & 0x3F) << 8) | s;
      if (step & (1 << 13)) step -= 1 << 14;
      t += std::int64_t(step) * kNsPerTenth;
      bool stop = false;
      // After this short form the page may end in place of a channel number; after the long form
      // below that is an error.
      if (Error e = pairs(true, stop)) return e;
      if (stop) return {};
    } else if (b <= 0x7F) {
      std::uint8_t s1, s2;
      if (!r.U8(s1) || !r.U8(s2)) return r.err;
      // These 22 bits have no sign, so the long form only moves forward, by up to 4194303 tenths
      // or about 116 hours.
      const std::int32_t step = (std::int32_t(b & 0x3F) << 16) | (std::int32_t(s1) << 8) | s2;
      t += std::int64_t(step) * kNsPerTenth;
      bool stop = false;
      if (Error e = pairs(false, stop)) return e;
    } else if (b <= 0x8F) {
      // The header tag is valid only as the first byte of a page.
      return Error::New(fmt::format("unexpected data block at 0x{:x}", at));
    } else if (b <= 0x9F) {
      if (Error e = ReadSensorDescriptor(r, b, onSensor)) return e;
    } else if (b <= 0xAF) {
      if (Error e = ReadEvent(r, b, t, onEvent)) return e;
    } else if (b <= 0xBF) {
      std::uint8_t first, span;
      ChMapEntry m;
      if (!r.U8(first) || !r.U32(m.id.Serial) || !r.Hash(m.id.Hash) || !r.U8(span)) return r.err;
      m.offset = first;
      // 255 ends a list of value pairs and is never a channel; a range
      // that passes it (counted in 8 bits) maps nothing.
      const unsigned last = std::uint8_t(first + span);
      // Both ends count: first 8 with span 3 maps 8 to 11 onto the sensor's channels 0 to 3. First
      // 250 with span 10 wraps to 4 and is passed over.
      if (last >= first) {
        // A later range takes over the numbers it shares with an earlier one.
        for (unsigned c = first; c <= last && c < 255; ++c) chMap_[c] = m;
      }
    } else if (b == 0xC1) {
      VamoSensorId id;
      std::int32_t off;
      if (!r.U32(id.Serial) || !r.Hash(id.Hash) || !r.I32(off)) return r.err;
      // Times in this block count from the start of the recording; the running time is neither
      // used nor moved.
      const std::int64_t base = startNs + std::int64_t(off) * kNsPerTenth;
      std::uint8_t d;
      if (!r.U8(d)) return r.err;
      // A block without values ends here, before any channel is chosen.
      if (d == 0xFF) continue;
      std::uint8_t ch = d & 0x7F;
      for (;;) {
        if (!r.U8(d)) return r.err;
        if (d == 0xFF) break;
        // With the top bit set the byte selects the channel for the values that follow; without
        // it, it is the top of a time offset. The end mark 0xFF has that bit too, so it must be
        // tested first.
        if (d & 0x80) {
          ch = d & 0x7F;
          continue;
        }
        std::uint8_t x, y;
        float v;
        if (!r.U8(x) || !r.U8(y)) return r.err;
        // A signed offset of 23 bits in tenths: 7F FF FF gives -1, a tenth before the base.
        std::int32_t o = (std::int32_t(d) << 16) | (std::int32_t(x) << 8) | y;
        if (o & (1 << 22)) o -= 1 << 23;
        if (!r.F32(v)) return r.err;
        const std::int64_t when = base + std::int64_t(o) * kNsPerTenth;
        // Serial 0 stands for the logger's own channels, which carry no sensor id, just as
        // unmapped pairs do.
        if (id.Serial == 0) emit(0, ch, when, std::nullopt, v);
        else emit(id.Serial, ch, when, id, v);
      }
    } else if (b == 0xFF) {
      // Erased flash reads as 0xFF, so the written part of the page ends here.
      return {};
    }
    // Any other tag is a byte of its own and is skipped.
  }
}

}  // namespace tarnic::record
