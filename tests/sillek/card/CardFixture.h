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
