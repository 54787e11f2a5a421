// Writes synthetic memory-card containers. Every cluster is laid out field
// by field as the card holds it: start mark 0xE001, identity at 68..77, kind
// byte at 474, big-endian page word (page << 3) at 475, the 1056-byte page
// at 478 with its 8-byte header, end mark 0xE003; the rest is 0xFF.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <stdexcept>
#include <string>
#include <vector>

namespace cardfixture {

constexpr std::size_t kCluster = 1536;

struct Cluster {
  std::uint16_t cls = 0x6601;
  std::uint16_t ver = 0x0310;
  std::uint16_t verPc = 0x0306;  // ZUV610 V3 pages: time in 1/512 s
  std::uint32_t sn = 1000;
  std::uint16_t page = 0;
  std::int64_t ticks = 0;        // page time in ticks of 1/1,024,000 s
  std::uint16_t startPage = 0;
  bool start = false;
  bool shock = false;
  std::uint8_t kind = 0x02;
  std::uint16_t startMark = 0xE001;
  std::uint16_t endMark = 0xE003;
  std::uint8_t pageWordLow = 0;  // the 3 low bits of the page word, never read
  std::uint8_t flagBits = 0;     // further bits of the page's flag byte (bit 0 limits, bit 4 extended header)
  std::vector<std::uint8_t> payload;  // the page from byte 8 on; the rest stays 0xFF
  // Configuration snapshot: bytes placed at cluster offsets.
  std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> snapshot;
};

// Ticks per page-time unit: 2000 for the families that count 1/512 s.
inline std::int64_t TicksPerUnit(std::uint16_t cls) {
  return (cls == 0x6601 || cls == 0x661D) ? 2000 : 1000;
}

inline void Put16LE(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

inline std::vector<std::uint8_t> Make(const Cluster& c) {
  std::vector<std::uint8_t> b(kCluster, 0xFF);
  Put16LE(b, 0, c.startMark);
  Put16LE(b, 68, c.cls);
  Put16LE(b, 70, c.ver);
  Put16LE(b, 72, c.verPc);
  Put16LE(b, 74, static_cast<std::uint16_t>(c.sn));
  Put16LE(b, 76, static_cast<std::uint16_t>(c.sn >> 16));
  b[474] = c.kind;
  const std::uint16_t word = static_cast<std::uint16_t>((c.page << 3) | (c.pageWordLow & 7));
  b[475] = static_cast<std::uint8_t>(word >> 8);
  b[476] = static_cast<std::uint8_t>(word);
  const std::size_t p = 478;
  const std::uint64_t units = static_cast<std::uint64_t>(c.ticks / TicksPerUnit(c.cls));
  b[p] = static_cast<std::uint8_t>((c.start ? 0x20 : 0) | (c.shock ? 0x10 : 0) | c.flagBits);
  b[p + 1] = static_cast<std::uint8_t>(units >> 32);
  for (int i = 0; i < 4; ++i) b[p + 2 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(units >> (8 * i));
  Put16LE(b, p + 6, c.startPage);
  for (std::size_t i = 0; i < c.payload.size() && i < 1056 - 8; ++i) b[p + 8 + i] = c.payload[i];
  for (const auto& [at, bytes] : c.snapshot)
    for (std::size_t i = 0; i < bytes.size() && at + i < 474; ++i) b[at + i] = bytes[i];
  Put16LE(b, 1534, c.endMark);
  return b;
}

// ---- page contents, byte by byte as the loggers write them ----

using Bytes = std::vector<std::uint8_t>;

inline void Cat(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }
template <class... T>
Bytes Concat(const T&... parts) {
  Bytes b;
  (b.insert(b.end(), parts.begin(), parts.end()), ...);
  return b;
}
inline Bytes LE16(std::uint16_t v) { return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}; }
inline Bytes LE32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 24)};
}
inline Bytes F32(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  return LE32(u);
}
// A packed single: the upper three bytes of the float, lowest first.
inline Bytes Packed(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  return {static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
}
inline Bytes Text(const std::string& s, std::size_t n) {
  Bytes b(n, ' ');
  for (std::size_t i = 0; i < n && i < s.size(); ++i) b[i] = static_cast<std::uint8_t>(s[i]);
  return b;
}

// ZUV610 and ZUV64 records: 11-bit step (bits 8-10 in byte 1), scale bit 3,
// channel in bits 4-7.
inline Bytes Rec11(unsigned ch, int step, std::int16_t raw, bool scale = false) {
  const auto s = static_cast<unsigned>(step) & 0x7FF;
  return {static_cast<std::uint8_t>(s), static_cast<std::uint8_t>((s >> 8) | (scale ? 8 : 0) | (ch << 4)),
          static_cast<std::uint8_t>(raw), static_cast<std::uint8_t>(static_cast<std::uint16_t>(raw) >> 8)};
}
// Channel 15: a time jump of `units` (its low byte is not stored), or the end.
inline Bytes Jump11(std::int32_t units) {
  const auto u = static_cast<std::uint32_t>(units);
  return {static_cast<std::uint8_t>(u >> 24), 0xF0, static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u >> 16)};
}
inline Bytes End11() { return {0, 0xF1, 0, 0}; }
inline Bytes Limit6(unsigned ch, unsigned rl, unsigned al, std::int16_t l1, std::int16_t l2) {
  Bytes b{static_cast<std::uint8_t>(ch), static_cast<std::uint8_t>((rl & 7) | ((al & 7) << 3))};
  Cat(b, LE16(static_cast<std::uint16_t>(l1)));
  Cat(b, LE16(static_cast<std::uint16_t>(l2)));
  return b;
}

// ZUV610C records: 10-bit step (bits 8-9 in byte 1), scale bit 2, channel
// in bits 3-7.
inline Bytes Rec10(unsigned ch, int step, std::int16_t raw, bool scale = false) {
  const auto s = static_cast<unsigned>(step) & 0x3FF;
  return {static_cast<std::uint8_t>(s), static_cast<std::uint8_t>((s >> 8) | (scale ? 4 : 0) | (ch << 3)),
          static_cast<std::uint8_t>(raw), static_cast<std::uint8_t>(static_cast<std::uint16_t>(raw) >> 8)};
}
inline Bytes Jump10(std::int32_t units) {
  const auto u = static_cast<std::uint32_t>(units);
  return {static_cast<std::uint8_t>(u >> 24), 0xF8, static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u >> 16)};
}
inline Bytes End10() { return {0, 0xF9, 0, 0}; }
// The ZUV610C extended header: marker 0x00E0, the area length in words,
// then the entries (tag, length in words, body).
inline Bytes ExtHeader(const std::vector<std::pair<std::uint16_t, Bytes>>& entries) {
  Bytes area;
  for (const auto& [tag, body] : entries) {
    Cat(area, LE16(tag));
    Cat(area, LE16(static_cast<std::uint16_t>(body.size() / 2)));
    Cat(area, body);
  }
  Bytes b = LE16(0x00E0);
  Cat(b, LE16(static_cast<std::uint16_t>(area.size() / 2)));
  Cat(b, area);
  return b;
}
inline Bytes Limit10(unsigned ch, unsigned rl, unsigned al, float l1, float l2) {
  Bytes b{static_cast<std::uint8_t>(ch), static_cast<std::uint8_t>((rl & 7) | ((al & 7) << 3))};
  Cat(b, F32(l1));
  Cat(b, F32(l2));
  return b;
}

// ZUV710 records: a tag byte (kind in the high nibble, a small field in the
// low one), then the record's little-endian fields.
inline Bytes Z7Tag(unsigned kind, unsigned low) { return {static_cast<std::uint8_t>((kind << 4) | (low & 15))}; }
// Time mark or end time: the 40-bit time in 1/1024 s.
inline Bytes Z7Time40(unsigned kind, std::int64_t ticks) {
  const auto units = static_cast<std::uint64_t>(ticks / 1000);
  Bytes b = Z7Tag(kind, 0);
  b.push_back(static_cast<std::uint8_t>(units >> 32));
  Cat(b, LE32(static_cast<std::uint32_t>(units)));
  return b;
}
inline Bytes Z7TimeMark(std::int64_t ticks) { return Z7Time40(0x0, ticks); }
inline Bytes Z7EndTime(std::int64_t ticks) { return Z7Time40(0xA, ticks); }
inline Bytes Z7Std(std::uint8_t n, std::int16_t dt, std::uint16_t mask, const std::vector<std::int16_t>& values) {
  Bytes b = Z7Tag(0x3, 0);
  b.push_back(n);
  Cat(b, LE16(static_cast<std::uint16_t>(dt)));
  Cat(b, LE16(mask));
  for (auto v : values) Cat(b, LE16(static_cast<std::uint16_t>(v)));
  return b;
}
inline Bytes Z7Limit(unsigned ch, unsigned al, unsigned rl, std::int16_t l1, std::int16_t l2) {
  Bytes b = Z7Tag(0x5, ch);
  b.push_back(static_cast<std::uint8_t>(((al & 7) << 3) | (rl & 7)));
  Cat(b, LE16(static_cast<std::uint16_t>(l1)));
  Cat(b, LE16(static_cast<std::uint16_t>(l2)));
  return b;
}
inline Bytes Z7Marker(std::int16_t dt) {
  Bytes b = Z7Tag(0x6, 0);
  b.push_back(0);
  Cat(b, LE16(static_cast<std::uint16_t>(dt)));
  return b;
}
inline Bytes Z7Battery(std::int16_t dt, std::uint16_t value) {
  Bytes b = Z7Tag(0x7, 0);
  b.push_back(0);
  Cat(b, LE16(static_cast<std::uint16_t>(dt)));
  Cat(b, LE16(value));
  return b;
}
// Newer pages' bursts (kind 1 acceleration, 2 analog, 8 shock): line count,
// rate, valid mask, dt, dt2, block number, then the words line by line.
inline Bytes Z7BurstV2(unsigned kind, unsigned ctrl, std::uint8_t rate, std::uint8_t mask, std::int16_t dt,
                       std::int16_t dt2, std::uint32_t no, std::uint8_t lines, const std::vector<std::uint16_t>& words) {
  Bytes b = Z7Tag(kind, ctrl);
  b.push_back(lines);
  b.push_back(rate);
  b.push_back(mask);
  Cat(b, LE16(static_cast<std::uint16_t>(dt)));
  Cat(b, LE16(static_cast<std::uint16_t>(dt2)));
  Cat(b, LE32(no));
  for (auto w : words) Cat(b, LE16(w));
  return b;
}
// Older pages' bursts: the valid mask in the tag; line count, dt, control
// word, rate, one spare byte, then the words.
inline Bytes Z7BurstV1(unsigned kind, std::uint8_t mask, std::uint8_t lines, std::int16_t dt, std::uint16_t ctrl,
                       std::uint8_t rate, const std::vector<std::uint16_t>& words) {
  Bytes b = Z7Tag(kind, mask);
  b.push_back(lines);
  Cat(b, LE16(static_cast<std::uint16_t>(dt)));
  Cat(b, LE16(ctrl));
  b.push_back(rate);
  b.push_back(0);
  for (auto w : words) Cat(b, LE16(w));
  return b;
}
// A mission record of 2 * lengthByte bytes (body padded or cut to that).
inline Bytes Z7Mission(unsigned version, std::uint8_t lengthByte, Bytes body) {
  Bytes b = Z7Tag(0x9, version);
  b.push_back(lengthByte);
  body.resize(2u * lengthByte, 0);
  Cat(b, body);
  return b;
}
// The 86 bytes of a mission record's body.
struct Z7MissionBody {
  std::string title, op;
  std::uint32_t start = 0, rtcStart = 0, rtcStop = 0;  // seconds since 2000
  std::uint8_t ctrl = 0, options = 0, startMode = 0, stopMode = 0, levelOn = 0, levelOff = 0, rate = 0, pre = 0,
               post = 0;
  std::uint16_t stdMask = 0, measRate = 0;
  Bytes Make() const {
    Bytes b(86, 0);
    for (std::size_t i = 0; i < 36 && i < title.size(); ++i) b[i] = static_cast<std::uint8_t>(title[i]);
    for (std::size_t i = 0; i < 24 && i < op.size(); ++i) b[36 + i] = static_cast<std::uint8_t>(op[i]);
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
      const Bytes le = LE32(v);
      std::copy(le.begin(), le.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    };
    put32(60, start);
    b[64] = ctrl;
    b[65] = options;
    b[66] = startMode;
    b[67] = stopMode;
    put32(68, rtcStart);
    put32(72, rtcStop);
    b[76] = levelOn;
    b[77] = levelOff;
    b[78] = rate;
    b[80] = pre;
    b[81] = post;
    Put16LE(b, 82, stdMask);
    Put16LE(b, 84, measRate);
    return b;
  }
};

// A ZUV710 first cluster: class, versions, serial and the snapshot of the
// enabled channels (enable word at 78 and 80), option bytes 82 and 83, the
// name at 162.
inline Cluster Zuv710Cluster(std::uint16_t verPc, std::uint16_t enable, std::uint8_t opt82 = 0,
                             const std::string& name = "Z710") {
  Cluster c;
  c.cls = 0x6606;
  c.ver = 0x0205;
  c.verPc = verPc;
  c.sn = 200013;
  c.snapshot = {{78, LE16(enable)}, {80, LE16(0xFFFF)}, {82, {opt82, 0}}, {162, Text(name, 6)}, {168, {8, 3, 29}}};
  return c;
}

// Consecutive pages of one recording: n clusters from page `first`, one
// page every `stepTicks`, the first flagged as start page.
inline std::vector<Cluster> Run(Cluster proto, std::uint16_t first, int n, std::int64_t t0, std::int64_t stepTicks,
                                bool startFlag = true) {
  std::vector<Cluster> v;
  for (int i = 0; i < n; ++i) {
    Cluster c = proto;
    c.page = static_cast<std::uint16_t>((first + i) % 0x2000);
    c.startPage = proto.startPage;
    c.ticks = t0 + stepTicks * i;
    c.start = startFlag && i == 0;
    v.push_back(c);
  }
  return v;
}

inline void Append(std::vector<Cluster>& to, const std::vector<Cluster>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

// Writes the clusters and then `spare` bytes of 0xFF that fill no cluster.
inline void WriteContainer(const std::string& path, const std::vector<Cluster>& clusters, std::size_t spare = 0) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  for (const auto& c : clusters) {
    const auto b = Make(c);
    std::fwrite(b.data(), 1, b.size(), f);
  }
  std::vector<std::uint8_t> pad(spare, 0xFF);
  if (!pad.empty()) std::fwrite(pad.data(), 1, pad.size(), f);
  std::fclose(f);
}

}  // namespace cardfixture
