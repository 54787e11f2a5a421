#include <bit>
#include <cstring>
#include <stdexcept>
#include <typeinfo>

#include "sillek/buffers/uBuffers.h"
#include "sillek/common/uBytes.h"
#include "sillek/model/uZUV610.h"
#include "sillek/pages/uPageFamilies.h"

namespace sillek {

namespace {
std::int16_t Raw(const std::uint8_t* p) { return static_cast<std::int16_t>(p[0] | (p[1] << 8)); }

std::int64_t Jump(const std::uint8_t* r) {
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(r[0]) << 24) | (static_cast<std::uint32_t>(r[3]) << 16) |
                                   (static_cast<std::uint32_t>(r[2]) << 8));
}

// The 11-bit two's-complement step of a record, scaled when its bit says so.
std::int64_t Step(const std::uint8_t* r, std::int64_t scale) {
  std::int64_t s = r[0] | ((r[1] & 0x07) << 8);
  if (s & 0x400) s -= 0x800;
  if (r[1] & 0x08) s *= scale;
  return s;
}

// The same for the fixed scale of 512, without branches: the sign from
// shifting the 11 bits to the top and back.
std::int64_t Step512(const std::uint8_t* r) {
  const unsigned b1 = r[1];
  const std::int32_t s = static_cast<std::int32_t>((r[0] | ((b1 & 0x07u) << 8)) << 21) >> 21;
  return static_cast<std::int64_t>(s) * ((b1 & 0x08u) ? 512 : 1);
}
// The sample records of a page from `at` to `end`, the channels mapped by
// `map` when kMapped; gives where reading stopped (after an end mark). The
// buffers' byte stores could alias members, so the loop keeps the
// position, time and map in locals; it has one form per mapping and is
// not inlined into ReadData, so that they fit in registers (inlined, the
// time went through the stack for every record).
template <bool kMapped>
[[gnu::noinline]] const std::uint8_t* ReadRecords(const std::uint8_t* at, const std::uint8_t* const end,
                                                  std::int64_t time, const std::uint8_t* map, TChannelSinks& sinks) {
  while (end - at >= 4) {
    const std::uint8_t* r = at;
    at += 4;
    unsigned ch = r[1] >> 4;
    if (ch == 15) {
      if (r[1] & 0x0F) break;
      time += Jump(r) * 2000;
      continue;
    }
    time += Step512(r) * 2000;
    if constexpr (kMapped) ch = map[ch];
    sinks.AddInt(ch, time, Raw(r + 2));
  }
  return at;
}

// Where the records from r on stop repeating, each the record `back`
// bytes before but for its value: the first record (at most `stop`) whose
// channel and step word differs from that one's. Compares two records at a
// time, four when they match.
const std::uint8_t* RepeatsUpTo(const std::uint8_t* r, const std::uint8_t* const stop, std::ptrdiff_t back) {
  if constexpr (std::endian::native == std::endian::little) {
    // In a little-endian 8-byte load the two records' words are the low
    // halves of its 32-bit halves.
    constexpr std::uint64_t kWords = 0x0000FFFF0000FFFFull;
    const auto diff = [back](const std::uint8_t* q) {
      return (GetLE<std::uint64_t>(q) ^ GetLE<std::uint64_t>(q - back)) & kWords;
    };
    while (stop - r >= 16 && (diff(r) | diff(r + 8)) == 0) r += 16;
    while (stop - r >= 8) {
      if (const std::uint64_t d = diff(r)) return (d & 0xFFFF) ? r : r + 4;
      r += 8;
    }
  }
  for (; stop - r >= 4; r += 4)
    if (std::memcmp(r, r - back, 2) != 0) break;
  return r;
}

// The usual page: the same channels taking turns, a round of one sample
// each, every round one step after the one before, no time jump. Checks
// the whole page first; then hands each channel's samples to its buffer
// in one run, the values read where they lie, and gives where reading
// stopped (after an end mark), the same as ReadRecords. Null, with
// nothing added, for a page of another form, or whose channels do not go
// to buffers of their own (two channels mapped to one).
const std::uint8_t* ReadRegularPage(const std::uint8_t* at, const std::uint8_t* const end, std::int64_t time,
                                    const std::uint8_t* map, TBufferDataList& list) {
  constexpr std::ptrdiff_t kMaxRecords = kPageSize / 4;
  constexpr int kMaxRound = 15;
  if (end - at < 4 || end - at > 4 * kMaxRecords) return nullptr;
  const auto word = [](const std::uint8_t* r) { return r[0] | (static_cast<unsigned>(r[1]) << 8); };
  const unsigned ch0 = at[1] >> 4;
  int round = 0;  // records in a round; 0 when the page holds only the first
  const std::uint8_t* r = at;
  // The first round: its first record's step is the page's own, the
  // others have none. It ends where the first channel comes again.
  for (int n = 0; end - r >= 4; r += 4, ++n) {
    const unsigned w = word(r);
    if ((w >> 12) == ch0 && n > 0) {
      round = n;
      break;
    }
    if ((w >> 12) == 15 || n == kMaxRound || (n > 0 && (w & 0x07FF) != 0)) break;
  }
  if (round > 0) {
    // The second round: its first record has the rounds' step, the others
    // are those of the first round.
    const std::uint8_t* const second = r;
    for (; end - r >= 4 && r - second < 4 * round; r += 4)
      if (r != second && word(r) != word(r - 4 * round)) break;
    // Every later record is the one a round before, but for its value.
    if (r - second == 4 * round) r = RepeatsUpTo(r, at + (end - at) / 4 * 4, 4 * round);
  }
  const int n = static_cast<int>((r - at) / 4);  // records
  // What ends the records: the page's end, or an end mark (read, as
  // record by record); any other record is not of this form.
  if (end - r >= 4) {
    const unsigned w = word(r);
    if ((w >> 12) != 15 || (w & 0x0F00) == 0) return nullptr;
    r += 4;
  }
  if (n == 0) return nullptr;
  if (round == 0) round = n;
  std::uint32_t channels[kMaxRound];
  // A bit for each channel number; the usual ones (below 64) in a register,
  // the others (a map gives one byte) in memory.
  std::uint64_t seenLow = 0;
  std::uint32_t seen[8] = {};
  for (int i = 0; i < round; ++i) {
    const std::uint8_t* q = at + 4 * i;
    const std::uint32_t c = map ? map[q[1] >> 4] : q[1] >> 4;
    if (c < 64) {
      const std::uint64_t bit = std::uint64_t{1} << c;
      if (seenLow & bit) return nullptr;
      seenLow |= bit;
    } else {
      const std::uint32_t bit = 1u << (c & 31);
      if (seen[c >> 5] & bit) return nullptr;
      seen[c >> 5] |= bit;
    }
    channels[i] = c;
  }
  const std::int64_t first = time + Step512(at) * 2000;
  const std::int64_t step = n > round ? Step512(at + 4 * round) * 2000 : 0;
  const std::ptrdiff_t stride = 4 * round;
  // In the order of the first round: a buffer made by its first sample
  // takes its place in the list as it would record by record. The first
  // n % round channels have one sample more than the others.
  const int perChannel = n / round, longer = n % round;
  for (int i = 0; i < round; ++i) {
    int taken = 0;
    const int count = perChannel + (i < longer ? 1 : 0);
    const std::uint8_t* const values = at + 4 * i + 2;
    TBufferIntData* b = list.IntBufferOf(channels[i]);
    if (!b) {
      list.AddIntData(channels[i], first, Raw(values));
      b = list.IntBufferOf(channels[i]);
      taken = 1;
      if (!b) {  // a buffer of singles on this channel: the list's way
        for (int j = 1; j < count; ++j) list.AddIntData(channels[i], first + j * step, Raw(values + j * stride));
        continue;
      }
    }
    b->AddIntRunBytes(first + taken * step, step, values + taken * stride, stride,
                      static_cast<std::size_t>(count - taken));
  }
  return r;
}
}  // namespace

void TPage_V1::ReadData() {
  TZUV610& zuv = ActiveModel<TZUV610>();
  TChannelSinks sinks(ReadBufferList());
  std::int64_t time = GetTime(true);
  const std::int64_t scale = zuv.IsZUV_1S() ? 512 : 1024;
  FPosition = 8;
  while (FPosition + 4 <= FSize) {
    const bool first = FPosition == 8;
    const std::uint8_t* r = FMemory + FPosition;
    FPosition += 4;
    const unsigned ch = r[1] >> 4;
    if (ch == 15) {
      if ((r[1] & 0x0F) == 0) {
        time += Jump(r) * 2000;
        continue;
      }
      if (first) continue;  // an end mark as first record: read on
      break;
    }
    const std::int64_t step = Step(r, scale);
    if (first && step != 0) continue;
    time += step * 2000;
    sinks.AddInt(ch, time, Raw(r + 2));
  }
}

std::uint8_t TPage_V3::GetLimitPackets() {
  FPosition = 0;
  const std::uint8_t b = ReadByte();
  if (!(b & 0x01)) return 0;
  return (b & 0x20) ? 15 : 1;
}

void TPage_V3::ReadData() {
  TZUV610& zuv = ActiveModel<TZUV610>();
  std::int64_t time = GetTime(true);
  const int n = GetLimitPackets();
  FPosition = 8;
  for (int i = 0; i < n; ++i) {
    if (FPosition + 6 > FSize) return;
    const std::uint8_t* p = FMemory + FPosition;
    FPosition += 6;
    unsigned c = p[0] & 0x0F;
    if (zuv.AreLimitsForAllChannel() && zuv.INT_CH_EXT != 0) c = zuv.CH_DEVICE[c];
    if (c > 31) continue;
    zuv.SetLimit(c, (p[1] >> 3) & 0x07, p[1] & 0x07, zuv.GetLimitValue(c, Raw(p + 2)), zuv.GetLimitValue(c, Raw(p + 4)));
  }
  FPosition += 2;
  if (FPosition + 4 > FSize) return;
  const auto map = zuv.CH_DEVICE;
  const bool mapped = zuv.Has(cINT_CHX);
  const std::uint8_t* const at = FMemory + FPosition;
  const std::uint8_t* const end = FMemory + FSize;
  if (const std::uint8_t* stop = ReadRegularPage(at, end, time, mapped ? map.data() : nullptr, ReadBufferList())) {
    FPosition = static_cast<int>(stop - FMemory);
    return;
  }
  TChannelSinks sinks(ReadBufferList());
  const std::uint8_t* const stop = mapped ? ReadRecords<true>(at, end, time, map.data(), sinks)
                                                      : ReadRecords<false>(at, end, time, map.data(), sinks);
  FPosition = static_cast<int>(stop - FMemory);
}

}  // namespace sillek
