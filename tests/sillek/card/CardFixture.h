// Writes synthetic memory-card containers. Every cluster is laid out field
// by field as the card holds it: start mark 0xE001, identity at 68..77, kind
// byte at 474, big-endian page word (page << 3) at 475, the 1056-byte page
// at 478 with its 8-byte header, end mark 0xE003; the rest is 0xFF.
#pragma once
#include <cstdint>
#include <cstdio>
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
  b[p] = static_cast<std::uint8_t>((c.start ? 0x20 : 0) | (c.shock ? 0x10 : 0));
  b[p + 1] = static_cast<std::uint8_t>(units >> 32);
  for (int i = 0; i < 4; ++i) b[p + 2 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(units >> (8 * i));
  Put16LE(b, p + 6, c.startPage);
  Put16LE(b, 1534, c.endMark);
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
