#include "tarnic/pkg/zuv880/record/pageparser.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include <fmt/format.h>

namespace zuv::tarnic::record {

bool ByteReader::F32(float& v) {
  std::uint32_t bits;
  const bool ok = U32(bits);
  std::memcpy(&v, &bits, sizeof v);
  return ok;
}

bool ByteReader::Bytes(std::size_t n, std::string& out) {
  out.assign(n, '\0');
  if (pos_ >= data_.size()) return false;
  const std::size_t take = n < Len() ? n : Len();
  std::memcpy(out.data(), data_.data() + pos_, take);
  pos_ += take;
  return true;
}

bool ByteReader::PString(std::string& out) {
  std::uint8_t len;
  out.clear();
  if (!U8(len)) return false;
  return Bytes(len, out);
}

ojson RecordHdr::ToJson() const {
  ojson j = ojson::object();
  j["version"] = Version;
  j["first_page"] = FirstPage;
  j["overflow_cnt"] = OverflowCnt;
  j["start_page"] = StartPage;
  j["start_time"] = FormatTime(StartTime);
  j["trigger"] = TriggerJsonText(trigger);
  return j;
}

std::string RecordHdr::String() const {
  std::time_t t = std::time_t(StartTime / kNsPerSec);
  std::tm tm{};
  localtime_r(&t, &tm);
  char when[32];
  std::strftime(when, sizeof when, "%d.%m.%y %H:%M:%S", &tm);
  return fmt::format("Page: {} (first: {}), OvflCnt: {}, StartTime: {},Trigger: {}", StartPage, FirstPage,
                     unsigned(OverflowCnt), when, TriggerName(trigger));
}

void PageParser::SetPageData(std::string_view page) {
  page_.assign(page.data(), page.size());
  hdr_.reset();
}

ParseError PageParser::ParseHeader(ByteReader& r) {
  std::uint8_t tag, version;
  if (!r.U8(tag)) return ParseError::Eof();
  if ((tag & 0xF0) != 0x80) return {"unexpected start of data"};
  if (!r.U8(version)) return ParseError::Eof();
  if (version != 1) return {fmt::format("unsupported page version: {}", unsigned(version))};
  std::uint16_t flags;
  std::uint32_t start, startPage, pageTime;
  if (!r.U16(flags) || !r.U32(start) || !r.U32(startPage) || !r.U32(pageTime)) return ParseError::Eof();
  RecordHdr h;
  h.Version = 1;
  h.FirstPage = flags & 1;
  h.OverflowCnt = std::uint8_t((flags >> 11) & 3);
  h.trigger = Trigger(flags >> 13);
  h.StartPage = startPage;
  h.StartTime = FromDeviceSeconds(start);
  h.PageTime = FromDeviceSeconds(pageTime);
  hdr_ = h;
  return {};
}

ParseError PageParser::GetHeader(RecordHdr& out) {
  if (!hdr_) {
    ByteReader r(page_);
    if (auto e = ParseHeader(r)) return e;
  }
  out = *hdr_;
  return {};
}

ParseError PageParser::ReadSensorDescriptor(ByteReader& r, std::uint8_t tag, const SensorFunc& onSensor) {
  std::uint8_t l;
  if (!r.U8(l)) return ParseError::Eof();
  const std::size_t len = (std::size_t(tag & 0x0F) << 8) + l;
  std::string desc;
  if (!r.Bytes(len, desc)) return ParseError::Eof();
  ByteReader d(desc);
  VamoSensor s;
  // Fields up to the name are read as far as they go: a short descriptor
  // leaves them zero.
  std::string hash;
  std::uint8_t n = 0;
  [&] {
    if (!d.U32(s.Uid.Serial)) return;
    if (!d.Bytes(4, hash)) return;
    std::memcpy(s.Uid.Hash.data(), hash.data(), 4);
    if (!d.U16(s.SwNumber) || !d.U16(s.SwMinor) || !d.U16(s.SwMajor) || !d.U8(n)) return;
    d.PString(s.Name);
  }();
  std::vector<SensorChannel> chans(n);
  for (auto& c : chans) {
    std::string sym;
    if (!d.Bytes(2, sym)) return ParseError::Eof();
    std::size_t b = 0, e = sym.size();
    while (b < e && sym[b] == '\0') ++b;
    while (e > b && sym[e - 1] == '\0') --e;
    c.Symbol = sym.substr(b, e - b);
  }
  for (auto& c : chans)
    if (!d.PString(c.Name)) return ParseError::Eof();
  for (auto& c : chans)
    if (!d.PString(c.Unit)) return ParseError::Eof();
  for (auto& c : chans) {
    std::uint8_t a;
    if (!d.U8(a)) return {"DisplayAccuracy: Unpack: to bew bytes"};
    c.Accuracy = DisplayAccuracy::FromByte(a);
  }
  for (std::size_t i = 0; i < chans.size(); ++i) s.Channels[std::uint8_t(i)] = std::move(chans[i]);
  vamoSensors_[s.Uid] = s;
  if (onSensor) onSensor(s);
  return {};
}

ParseError PageParser::ReadEvent(ByteReader& r, std::uint8_t tag, std::int64_t& t, const EventFunc& onEvent) {
  std::uint8_t e1, e2, e3;
  if (!r.U8(e1) || !r.U8(e2) || !r.U8(e3)) return ParseError::Eof();
  std::int32_t step = (std::int32_t(tag & 0x0F) << 18) | (std::int32_t(e1) << 10) | (std::int32_t(e2) << 2) | (e3 >> 6);
  if (step & (1 << 21)) step -= 1 << 22;
  t += std::int64_t(step) * kNsPerTenth;
  Event ev;
  ev.ID = e3 & 0x3F;
  ev.time = t;
  std::uint16_t dlen;
  if (!r.U16(dlen)) return ParseError::Eof();
  switch (ev.ID) {
    case kEventRecordStopped: {
      EventDataRecordStopped d;
      if (!r.U8(d.trigger)) return ParseError::Eof();
      ev.Data = d;
      break;
    }
    case kEventTimeChanged: {
      std::uint32_t base;
      std::uint64_t prev, now;
      EventDataTimeChanged d;
      if (!r.U32(base) || !r.U64(prev) || !r.U64(now) || !r.U8(d.trigger)) return ParseError::Eof();
      d.PreviousTime = DeviceStamp(prev);
      d.NewTime = DeviceStamp(now);
      ev.Data = d;
      t = FromDeviceSeconds(base);
      break;
    }
    case kEventVamoAttached:
    case kEventVamoDetached: {
      EventDataVamoSensor d;
      std::string hash;
      if (!r.U32(d.Id.Serial) || !r.Bytes(4, hash) || !r.U8(d.Port)) return ParseError::Eof();
      std::memcpy(d.Id.Hash.data(), hash.data(), 4);
      ev.Data = d;
      break;
    }
    default: {
      // The data of a damaged event can declare up to 64 KiB on a 4 KiB
      // page; padding that with zeros would let one page of garbage hold
      // tens of megabytes of events, so the data ends with the page.
      std::string raw;
      if (!r.Bytes(std::min<std::size_t>(dlen, r.Len()), raw)) return ParseError::Eof();
      ev.Data = std::vector<std::uint8_t>(raw.begin(), raw.end());
    }
  }
  if (onEvent) onEvent(ev);
  return {};
}

ParseError PageParser::GetData(const ValueFunc& onValue, const EventFunc& onEvent, const SensorFunc& onSensor) {
  ByteReader r(page_);
  if (hdr_) {
    std::uint8_t tag;
    if (!r.U8(tag)) return ParseError::Eof();
    if ((tag & 0xF0) != 0x80) return {"unexpected start of data"};
    r.Skip(15);
  } else if (auto e = ParseHeader(r)) {
    return e;
  }
  std::int64_t t = hdr_->PageTime;
  auto emit = [&](std::uint32_t serial, std::uint8_t ch, std::int64_t when, const std::optional<VamoSensorId>& id,
                  float v) {
    if (onValue) onValue(serial, ch, when, id, v);
  };
  // Value pairs of a block; `endOk` says whether the end of the page in
  // place of a channel number ends the walk successfully.
  auto pairs = [&](bool endOk, bool& stop) -> ParseError {
    for (;;) {
      std::uint8_t c;
      if (!r.U8(c)) {
        stop = true;
        return endOk ? ParseError{} : ParseError::Eof();
      }
      if (c == 0xFF) return {};
      float v;
      if (!r.F32(v)) return ParseError::Eof();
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
      if (!r.U8(s)) return ParseError::Eof();
      std::int32_t step = (std::int32_t(b & 0x3F) << 8) | s;
      if (step & (1 << 13)) step -= 1 << 14;
      t += std::int64_t(step) * kNsPerTenth;
      bool stop = false;
      if (auto e = pairs(true, stop)) return e;
      if (stop) return {};
    } else if (b <= 0x7F) {
      std::uint8_t s1, s2;
      if (!r.U8(s1) || !r.U8(s2)) return ParseError::Eof();
      const std::int32_t step = (std::int32_t(b & 0x3F) << 16) | (std::int32_t(s1) << 8) | s2;
      t += std::int64_t(step) * kNsPerTenth;
      bool stop = false;
      if (auto e = pairs(false, stop)) return e;
    } else if (b <= 0x8F) {
      return {fmt::format("unexpected data block at 0x{:x}", at)};
    } else if (b <= 0x9F) {
      if (auto e = ReadSensorDescriptor(r, b, onSensor)) return e;
    } else if (b <= 0xAF) {
      if (auto e = ReadEvent(r, b, t, onEvent)) return e;
    } else if (b <= 0xBF) {
      std::uint8_t first, span;
      std::string hash;
      ChMapEntry m;
      if (!r.U8(first) || !r.U32(m.id.Serial) || !r.Bytes(4, hash) || !r.U8(span)) return ParseError::Eof();
      std::memcpy(m.id.Hash.data(), hash.data(), 4);
      m.offset = first;
      // 255 ends a list of value pairs and is never a channel; a range
      // that passes it (counted in 8 bits) maps nothing.
      const unsigned last = std::uint8_t(first + span);
      if (last >= first) {
        for (unsigned c = first; c <= last && c < 255; ++c) chMap_[c] = m;
      }
    } else if (b == 0xC1) {
      VamoSensorId id;
      std::string hash;
      std::int32_t off;
      if (!r.U32(id.Serial) || !r.Bytes(4, hash) || !r.I32(off)) return ParseError::Eof();
      std::memcpy(id.Hash.data(), hash.data(), 4);
      const std::int64_t base = hdr_->StartTime + std::int64_t(off) * kNsPerTenth;
      std::uint8_t d;
      if (!r.U8(d)) return ParseError::Eof();
      if (d == 0xFF) continue;
      std::uint8_t ch = d & 0x7F;
      for (;;) {
        if (!r.U8(d)) return ParseError::Eof();
        if (d == 0xFF) break;
        if (d & 0x80) {
          ch = d & 0x7F;
          continue;
        }
        std::uint8_t x, y;
        float v;
        if (!r.U8(x) || !r.U8(y)) return ParseError::Eof();
        std::int32_t o = (std::int32_t(d) << 16) | (std::int32_t(x) << 8) | y;
        if (o & (1 << 22)) o -= 1 << 23;
        if (!r.F32(v)) return ParseError::Eof();
        const std::int64_t when = base + std::int64_t(o) * kNsPerTenth;
        if (id.Serial == 0) emit(0, ch, when, std::nullopt, v);
        else emit(id.Serial, ch, when, id, v);
      }
    } else if (b == 0xFF) {
      return {};
    }
    // Any other tag is a byte of its own and is skipped.
  }
}

}  // namespace zuv::tarnic::record
