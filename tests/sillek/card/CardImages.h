// Whole card images of one long recording each, for the decode benchmark
// and the test that pins the decoded buffers' bytes: a ZUV610 of PC version
// 3.06 with 4 to 15 channels, a ZUV710 with acceleration bursts and a
// ZUV610WD of the channel-list family. `clusters` sets the size.
#pragma once
#include <functional>

#include "tests/sillek/card/CardFixture.h"

namespace cardfixture {

// Writes `clusters` clusters made by `make(i)`, gathered into large writes.
inline void WriteImage(const std::string& path, std::int64_t clusters, const std::function<Cluster(std::int64_t)>& make) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  std::vector<std::uint8_t> block;
  for (std::int64_t i = 0; i < clusters; ++i) {
    const auto b = Make(make(i));
    block.insert(block.end(), b.begin(), b.end());
    if (block.size() >= (1u << 20)) {
      std::fwrite(block.data(), 1, block.size(), f);
      block.clear();
    }
  }
  std::fwrite(block.data(), 1, block.size(), f);
  if (std::fclose(f) != 0) throw std::runtime_error("cannot write " + path);
}

inline constexpr std::int64_t kImageStart = std::int64_t{86400} * 9000 * 1'024'000;

// Every page full of records, the channels taking turns, one sample each 1/8 s.
inline void MakeImage610(const std::string& path, std::int64_t clusters, int channels) {
  std::uint16_t mask = 0;
  const unsigned chans[15] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 14, 8, 13};
  for (int i = 0; i < channels; ++i) mask = static_cast<std::uint16_t>(mask | (1u << chans[i]));
  Cluster proto;
  proto.sn = 3060;
  proto.ver = proto.verPc = 0x0306;
  proto.snapshot = {{78, LE16(mask)}, {80, LE16(0xFFFF)}};
  const int perPage = (1056 - 8 - 2) / 4;
  const std::int64_t pageStep = std::int64_t{64} * 2000 * ((perPage + channels - 1) / channels);
  WriteImage(path, clusters, [&](std::int64_t i) {
    Cluster c = proto;
    c.page = static_cast<std::uint16_t>(i % 0x2000);
    c.start = i == 0;
    c.ticks = kImageStart + i * pageStep;
    c.payload.assign({0, 0});
    for (int r = 0; r < perPage; ++r) {
      const int ch = r % channels;
      Cat(c.payload, Rec11(chans[ch], ch == 0 && r > 0 ? 64 : 0, static_cast<std::int16_t>(1000 + (r & 255))));
    }
    return c;
  });
}

// PC version 2.00: per page a row of three standard values, then three
// bursts of 50 lines on the three axes, 1/3200 s apart, the block numbers
// running on without a loss.
inline void MakeImage710(const std::string& path, std::int64_t clusters) {
  const Cluster proto = Zuv710Cluster(0x0200, (1 << 2) | (1 << 3) | (1 << 4) | (1 << 5) | (1 << 6) | (1 << 7));
  constexpr int kLines = 50, kBursts = 3;
  std::vector<std::uint16_t> words(kLines * 3);
  WriteImage(path, clusters, [&](std::int64_t i) {
    Cluster c = proto;
    c.page = static_cast<std::uint16_t>(i % 0x2000);
    c.start = i == 0;
    c.ticks = kImageStart + i * kLines * kBursts * 320;
    c.payload = Z7Std(1, 0, 0x00E0, {5000, 2100, 400});
    auto no = static_cast<std::uint32_t>(i * kLines * kBursts);
    for (int b = 0; b < kBursts; ++b) {
      for (int k = 0; k < kLines * 3; ++k) words[static_cast<std::size_t>(k)] = static_cast<std::uint16_t>((k * 37 + b) & 0x3FFF);
      // dt: 50 lines of 320 ticks are 16 units of 1/1024 s after the last header.
      Cat(c.payload, Z7BurstV2(1, 0, 0, 0x7, b == 0 ? 0 : 16, 16, no, kLines, words));
      no += kLines;
    }
    return c;
  });
}

// A ZUV610WD: per page 58 rows of four value records and a short step of 1/8 s.
inline void MakeImageChannelList(const std::string& path, std::int64_t clusters) {
  Cluster proto;
  proto.cls = 0x6617;
  proto.sn = 6100;
  proto.ver = proto.verPc = 0x0132;
  constexpr int kRows = 58;
  WriteImage(path, clusters, [&](std::int64_t i) {
    Cluster c = proto;
    c.page = static_cast<std::uint16_t>(i % 0x2000);
    c.start = i == 0;
    c.ticks = kImageStart + i * kRows * 128 * 1000;
    c.payload.clear();
    for (int r = 0; r < kRows; ++r) {
      for (std::uint8_t ch = 0; ch < 4; ++ch) {
        const Bytes v = Packed(20.0f + static_cast<float>((r + ch) & 15));
        Cat(c.payload, Bytes{ch, v[0], v[1], v[2]});
      }
      Cat(c.payload, Bytes{0x80, 128});
    }
    return c;
  });
}

}  // namespace cardfixture
