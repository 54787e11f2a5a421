/*
 * Reads pages made of tagged entries: a tag's high nibble selects the kind, its low nibble is a
 * small argument, and a running time T passes from entry to entry. Bursts of lines take one of two
 * paths. BurstV1 times and files the lines itself, keeping FL and FPending from page to page,
 * while ReadBurst decodes them into a shared assembler. For the assembler, BeginRead must come
 * before the first page and FinishRead after the last, or the destructor abandons the reading.
 */
#include "sillek/pages/uPageZUV710.h"

#include <fmt/format.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <typeinfo>
#include <utility>

#include "core/ubConvert.h"
#include "platform/LoggerText.h"
#include "sillek/buffers/uBuffers.h"
#include "sillek/common/uBytes.h"
#include "sillek/common/uTicks.h"
#include "sillek/model/uZUV710.h"
#include "sillek/model/uZUV72.h"
#include "sillek/pages/uFastData.h"

namespace sillek {

namespace {

constexpr std::uint16_t kCtrlNone = 0xFFF1;  // the burst continues the last one without a pause
// The burst starts at its own time T, whatever came before it.
constexpr std::uint16_t kCtrlRestart = 0xFFF0;
// Filed as a value one tick before a line to mark a break in the curve.
constexpr std::int16_t kGap = 0x7FF0;

std::int16_t I16(const std::uint8_t* p) { return static_cast<std::int16_t>(p[0] | (p[1] << 8)); }
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Indexed by slot, which is also the bit number in a burst's channel mask: bit 3 of an
// acceleration burst goes to channel 13.
const std::array<std::uint32_t, 4> kAccChannels{2, 3, 4, 13};
const std::array<std::uint32_t, 4> kAdcChannels{9, 10, 11, 12};
const TPageZUV710_V1::TBurstSlots<4> kSlots710{kAccChannels, kAdcChannels, true};

// A mission text: one character per byte up to the first byte below 0x20
// or 0xFF.
std::string MissionText(const std::uint8_t* p, std::size_t n) {
  std::size_t len = 0;
  while (len < n && p[len] >= 0x20 && p[len] != 0xFF) ++len;
  return zuv::Latin1ToUtf8(std::string_view(reinterpret_cast<const char*>(p), len));
}

double SecondsToDate(std::uint32_t s) { return zuv::kEpoch2000 + s / 86400.0; }

// A model of any other type counts as not having the option.
bool Has200G(TZUV& model) {
  if (auto* z = dynamic_cast<TZUV710*>(&model)) return z->Has(TZUV710::cINT_200G);
  if (auto* z = dynamic_cast<TZUV72*>(&model)) return z->Has(TZUV72::cINT_200G);
  return false;
}

// The first `count` (0 to 4) words from p, little-endian, word k in bits
// 16k to 16k + 15. Loaded in whole pieces of 2, 4 or 8 bytes: bytes put
// together in memory and read back wide would wait for each narrow store.
template <int count>
std::uint64_t LoadWords(const std::uint8_t* p) {
  if constexpr (count == 0) {
    return 0;
  } else if constexpr (count == 1) {
    return GetLE<std::uint16_t>(p);
  } else if constexpr (count == 2) {
    return GetLE<std::uint32_t>(p);
  } else if constexpr (count == 3) {
    // Read as 4 + 2 bytes, so that nothing past the third word is touched.
    return GetLE<std::uint32_t>(p) | std::uint64_t{GetLE<std::uint16_t>(p + 4)} << 32;
  } else {
    return GetLE<std::uint64_t>(p);
  }
}

// Decodes n burst lines of W words each into line records: the k-th word
// to slot[k], the slots without a word 0. A word's bit 15 marks its line
// as pretrigger, bits 0 to 14 are the value in 15-bit two's complement.
// Returns the number of pretrigger lines. `low`: the words are those of
// the first W slots (slot[k] == k), so a line's words are loaded at once.
//
// Four slots at a time in one 64-bit word: the value of each is its low
// 15 bits with bit 14 copied into bit 15, and a line is stored whole.
template <int N, int W, bool low>
std::uint32_t DecodeBurstLines(const std::uint8_t* w, std::array<std::int16_t, N>* out, std::uint32_t n,
                               const std::array<int, N>& slot) {
  static_assert(N % 4 == 0);
  constexpr int G = N / 4;
  // Example: the word 0xFFFE has its mark set; its value bits 0x7FFE have bit 14 set, which is
  // copied up to give 0xFFFE, that is -2. Unmarked 0x7FFE gives the same -2.
  constexpr std::uint64_t kValue = 0x7FFF7FFF7FFF7FFF, kSign = 0x4000400040004000, kMark = 0x8000800080008000;
  std::uint32_t pretrigger = 0;
  std::uint32_t i = 0;
#if defined(__SSE2__)
  if constexpr (N == 4 && W == 3 && low && std::endian::native == std::endian::little) {
    // The three axes, the usual burst: two lines in one 16-byte load (which
    // reaches 4 bytes into the line after them, so it stops before the
    // last two), their words moved to slots 0 to 2 and 4 to 6.
    const __m128i first = _mm_set_epi16(0, 0, 0, 0, 0, -1, -1, -1), second = _mm_set_epi16(0, -1, -1, -1, 0, 0, 0, 0);
    const __m128i value = _mm_set1_epi16(0x7FFF), sign = _mm_set1_epi16(0x4000);
    // Two lines take 12 bytes but the load reads 16, so a third line must still follow. The loop
    // below handles what is left.
    for (; i + 2 < n; i += 2, w += 4 * W) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w));
      const __m128i lines = _mm_or_si128(_mm_and_si128(x, first), _mm_and_si128(_mm_slli_si128(x, 2), second));
      // The words' top bits are the odd bytes' top bits.
      const int marks = _mm_movemask_epi8(lines);
      // The low byte of the mask belongs to the first line, the high byte to the second. A line
      // counts once however many of its words are marked.
      pretrigger += ((marks & 0x00AA) != 0) + ((marks & 0xAA00) != 0);
      const __m128i v = _mm_or_si128(_mm_and_si128(lines, value), _mm_slli_epi16(_mm_and_si128(lines, sign), 1));
      // One store fills out[i] and out[i + 1], which lie next to each other as 8 bytes each.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out[i].data()), v);
    }
  }
#endif
  for (; i < n; ++i, w += 2 * W) {
    std::array<std::uint64_t, G> g{};
    if constexpr (low) {
      // Each 64-bit piece takes up to four of the words still due: with N = 8 and W = 6, the first
      // loads four and the second two.
      [&]<std::size_t... J>(std::index_sequence<J...>) {
        ((g[J] = LoadWords<std::clamp(W - 4 * static_cast<int>(J), 0, 4)>(w + 8 * J)), ...);
      }(std::make_index_sequence<G>());
    } else {
#pragma GCC unroll 8
      for (int k = 0; k < W; ++k) {
        const int s = slot[static_cast<std::size_t>(k)];
        const std::uint64_t x = std::uint64_t{U16(w + 2 * k)} << (16 * (s % 4));
        if constexpr (G == 1)
          g[0] |= x;
        else
          g[static_cast<std::size_t>(s / 4)] |= x;
      }
    }
    // The marks are gathered over all pieces before being counted, since a mark in any slot makes
    // the whole line pretrigger.
    std::uint64_t marks = 0;
    for (std::uint64_t& x : g) {
      marks |= x;
      x = (x & kValue) | ((x & kSign) << 1);
    }
    pretrigger += (marks & kMark) != 0;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(out[i].data(), g.data(), sizeof g);
    } else {
      for (int s = 0; s < N; ++s)
        out[i][static_cast<std::size_t>(s)] =
            static_cast<std::int16_t>(g[static_cast<std::size_t>(s / 4)] >> (16 * (s % 4)));
    }
  }
  return pretrigger;
}

template <int N>
using TBurstDecode = std::uint32_t (*)(const std::uint8_t*, std::array<std::int16_t, N>*, std::uint32_t,
                                       const std::array<int, N>&);

// One decoder for each number of words in a line, 0 to N, first those for
// the words of the first slots, then those for any slots.
template <int N, std::size_t... W>
constexpr std::array<TBurstDecode<N>, 2 * (N + 1)> BurstDecoders(std::index_sequence<W...>) {
  // The decoder for W words is at index W when the words fill the first slots, and at W + N + 1
  // otherwise. ReadBurst relies on this order.
  return {&DecodeBurstLines<N, static_cast<int>(W), true>..., &DecodeBurstLines<N, static_cast<int>(W), false>...};
}
template <int N>
constexpr std::array<TBurstDecode<N>, 2 * (N + 1)> kBurstDecoders =
    BurstDecoders<N>(std::make_index_sequence<N + 1>());

}  // namespace

// The time between two lines, in the same unit as T. Codes 1 to 7 double the base each time:
// analog code 3 gives 500 << 3 = 4000. Codes 8 to 10 go on doubling only for analog bursts with
// slowAnalogCodes; 0 and 11 to 15 give the base. The upper four bits of the rate are ignored.
std::int64_t BurstInterval(std::uint8_t rate, bool analog, bool slowAnalogCodes) {
  const std::int64_t base = analog ? 500 : 320;
  const unsigned r = rate & 0x0F;
  if (r >= 1 && r <= 7) return base << r;
  if (r >= 8 && r <= 10) return analog && slowAnalogCodes ? base << r : base;
  return base;
}

// Fills m from the 86 bytes at the page position and steps past them. On false, neither m nor the
// position has changed.
bool ReadMissionPage(std::uint16_t version, std::uint16_t size, TPage& page, TZUV& model, TMissionData& m) {
  if (size != 86 || page.Remaining() < 86 || page.Position() < 0) return false;
  const std::uint8_t* p = page.Memory() + page.Position();
  m.version = version;
  m.sZuvType = model.GetName();
  // The high byte is the major number, the low byte the minor in at least two digits: 0x0105 gives
  // "1.05".
  m.sZuvVersion = fmt::format("{}.{:02}", model.ID_VER >> 8, model.ID_VER & 0xFF);
  m.sID = std::to_string(model.SN);
  // ReadData sets the start time of a V2 page before its entries are read, so the ID can then
  // carry it after the serial number.
  if (m.bValidStartTime) {
    int y, mo, d, h, mi, s, ms;
    zuv::DecodeDateTime(m.StartTime, y, mo, d, h, mi, s, ms);
    m.sID += fmt::format("-{:04}{:02}{:02}{:02}{:02}{:02}", y, mo, d, h, mi, s);
  }
  m.sTitle = MissionText(p, 36);
  m.sOperator = MissionText(p + 36, 24);
  m.rec_starttime = SecondsToDate(U32(p + 60));
  m.rec_ctrl = p[64];
  m.options = p[65];
  m.rec_startmode = p[66];
  m.rec_stopmode = p[67];
  // The clock times are used only in mode 2; in other modes the field is not read and 0 is stored.
  m.rtc_starttime = m.rec_startmode == 2 ? SecondsToDate(U32(p + 68)) : 0;
  m.rtc_stoptime = m.rec_stopmode == 2 ? SecondsToDate(U32(p + 72)) : 0;
  const float level = Has200G(model) ? 0.78f : 0.0625f;
  m.adxl_level_on = p[76] * level;
  m.adxl_level_off = p[77] * level;
  static const float kRates[8] = {0.0003125f, 0.000625f, 0.00125f, 0.0025f, 0.005f, 0.01f, 0.02f, 0.04f};
  // The code is checked before it indexes the table; codes from 8 up give 1.0.
  m.rec_fast_rate = p[78] < 8 ? static_cast<double>(kRates[p[78]]) : 1.0;
  m.buffer_pre_cnts = p[80];
  m.buffer_post_cnts = p[81];
  m.rec_std_mask = U16(p + 82);
  m.tb_meas_rate = U16(p + 84);
  // A placeholder, replaced when ReadData meets a later entry of kind 0xA.
  m.rec_endtime = zuv::kEpoch2000;
  m.bValid = true;
  page.SetPosition(page.Position() + 86);
  return true;
}

TBufferDataList& TPageZUV710_V1::Out() const { return ReadBufferList(); }

TZUV& TPageZUV710_V1::Model() const { return ActiveModel<TZUV710>(); }

// The reference cast throws std::bad_cast if the model is not a TZUV710, so a page class for
// another model needs its own version.
void TPageZUV710_V1::StoreLimit(TZUV& model, std::uint32_t ch, std::uint8_t AL, std::uint8_t RL, std::int16_t raw1,
                                std::int16_t raw2) {
  auto& z = dynamic_cast<TZUV710&>(model);
  z.SetLimit(ch, AL, RL, z.GetLimitValue(ch, raw1), z.GetLimitValue(ch, raw2));
}

bool TPageZUV710_V1::BurstNew(std::uint8_t kind, std::uint8_t b, std::int64_t& T) {
  return ReadBurst(FastDataZUV710(), kSlots710, kind, b, T);
}

// Drops what earlier pages left behind. FL = 0 also tells ReadData that no burst has been timed
// yet.
void TPageZUV710_V1::BeginRead() {
  if (TZUV* z = ZUVList().Active())
    if (auto* z710 = dynamic_cast<TZUV710*>(z)) z710->ClearLimits();
  FL = 0;
  FPending.clear();
  FPendingCtrl = 0;
}

void TPageZUV710_V1::AddValue(TBufferDataList& out, std::uint32_t ch, std::int64_t t, std::int16_t value) {
  out.AddIntData(ch, t, value);
}

// Does something only when a reading was started but not finished, for instance because an
// exception ended it.
TPageZUV710_V2::~TPageZUV710_V2() {
  if (FBurstsStarted) FastDataZUV710().Abandon();
}

void TPageZUV710_V2::BeginRead() {
  FastDataZUV710().Start(Out());
  // Set after Start has returned, so that a Start that throws is not followed by Abandon.
  FBurstsStarted = true;
}

void TPageZUV710_V2::FinishRead() {
  FastDataZUV710().Finish();
  FBurstsStarted = false;
}

// Single values go through the assembler too, not straight to the buffers as in V1.
void TPageZUV710_V2::AddValue(TBufferDataList& out, std::uint32_t ch, std::int64_t t, std::int16_t value) {
  FastDataZUV710().AddIntData(out, ch, t, value);
}

void TPageZUV710_V1::AddLine(const TLine& line, std::int64_t t) {
  auto& out = Out();
  for (std::size_t s = 0; s < 4; ++s)
    if (line.valid[s]) out.AddIntData(line.ch[s], t, line.value[s]);
}

// Reads entries until the page is used up or one cannot be read. An entry that is cut short or of
// unknown kind ends the page, as the start of the next one is then unknown; what was filed before
// it stays.
void TPageZUV710_V1::ReadData() {
  TZUV& zuv = Model();
  auto& out = Out();
  const bool v2 = IsV2();
  std::int64_t T = GetTime(true);
  // Only the first page to get here sets the start; later ones find the flag set.
  if (v2 && !out.MissionData.bValidStartTime) {
    out.MissionData.StartTime = zuv::kEpoch2000 + TicksToDays(T);
    out.MissionData.bValidStartTime = true;
  }
  bool first = FL == 0;
  FPosition = 8;
  while (FSize - FPosition >= 2) {
    const std::uint8_t tag = FMemory[FPosition++];
    const std::uint8_t kind = tag >> 4, b = tag & 0x0F;
    // Counts the bytes after the tag, which has been read already.
    const int rem = FSize - FPosition;
    const std::uint8_t* r = FMemory + FPosition;
    switch (kind) {
      case 0x0:
        if (rem < 5) return;
        T = GetTime(false);
        break;
      case 0x1:
      case 0x2:
        if (!(v2 ? BurstNew(kind, b, T) : BurstV1(kind, b, T, first))) return;
        break;
      case 0x3: {
        if (rem < 5) return;
        const std::uint8_t n = r[0];
        const std::int16_t dt = I16(r + 1);
        const std::uint16_t mask = U16(r + 3);
        FPosition += 5;
        // In V1 the value 0x7000 is a code for a long step of 1,536,000 instead of 28,672. V2
        // takes it as an ordinary number.
        T += (!v2 && dt == 0x7000 ? std::int64_t{1'536'000} : dt) * 1000;
        const int count = CountBits(mask);
        // Nothing follows in this case, but T has still moved.
        if (n * count == 0) break;
        if (rem - 5 < n * count * 2) return;
        // One row of values, from the lowest set bit up.
        for (int i = 0; i < count; ++i) {
          AddValue(out, static_cast<std::uint32_t>(GetBitPos(mask, i)), T, I16(FMemory + FPosition));
          FPosition += 2;
        }
        break;
      }
      case 0x4: break;
      case 0x5: {
        if (rem < 5) return;
        const std::uint8_t c = r[0];
        StoreLimit(zuv, b, (c >> 3) & 7, c & 7, I16(r + 1), I16(r + 3));
        FPosition += 5;
        break;
      }
      case 0x6:
        if (rem < 3) return;
        T += std::int64_t{I16(r + 1)} * 1000;
        FPosition += 3;
        // A marker is drawn as a pulse one tick to either side of T: 0, 1, 0.
        AddValue(out, MarkerChannel(), T - 1, 0);
        AddValue(out, MarkerChannel(), T, 1);
        AddValue(out, MarkerChannel(), T + 1, 0);
        break;
      case 0x7:
        if (rem < 5) return;
        T += std::int64_t{I16(r + 1)} * 1000;
        FPosition += 5;
        AddValue(out, BatteryChannel(), T, I16(r + 3));
        break;
      case 0x8:
        if (!v2 || !BurstNew(kind, b, T)) return;
        break;
      case 0x9: {
        if (!v2 || rem < 1) return;
        // The length byte counts words, so 43 means 86 bytes. The end is worked out first so that
        // blocks of another size can be stepped over.
        const int end = FPosition + 1 + 2 * r[0];
        if (end > FSize) return;
        const auto size = static_cast<std::uint16_t>(2 * r[0]);
        ++FPosition;
        if (size == 86) ReadMissionPage(b, size, *this, zuv, out.MissionData);
        if (FPosition > end) return;
        FPosition = end;
        break;
      }
      case 0xA:
        if (!v2 || rem < 5) return;
        out.MissionData.rec_endtime = zuv::kEpoch2000 + TicksToDays(GetTime(false));
        break;
      default: return;
    }
  }
}

// Reads one burst: an 11-byte header, then count lines with one word for each present slot. False
// means the burst does not fit in the page, and is returned before the position, T or the
// assembler is changed. True leaves FPosition after the last line, even if the assembler took none
// of them.
template <int N>
bool TPageZUV710_V1::ReadBurst(TFastDataT<N>& fast, const TBurstSlots<N>& slots, std::uint8_t kind, std::uint8_t b,
                               std::int64_t& T) {
  const int rem = FSize - FPosition;
  if (rem < 11) return false;
  const std::uint8_t* r = FMemory + FPosition;
  TFastDataHeader h;
  const std::uint8_t count = r[0];
  h.rate = r[1];
  h.mask = r[2];
  h.dt = I16(r + 3);
  h.dt2 = I16(r + 5);
  h.no = U32(r + 7);
  h.ctrl = b;
  h.time = T + std::int64_t{h.dt} * 1000;
  const bool analog = kind == 0x2;
  const auto& ids = analog ? slots.adc : slots.acc;
  // `present`: the slots whose words the lines carry; `line.valid`: those
  // that are filed.
  std::array<bool, N> present{};
  typename TFastDataT<N>::TLine line;
  int words = 0;
  for (int s = 0; s < N; ++s) {
    present[s] = (h.mask >> s) & 1;
    // A dropped slot is not filed, but its words are still in the lines and must count towards
    // their length.
    line.valid[s] = present[s] && ids[s] != kDropped;
    words += present[s];
  }
  if (rem - 11 < count * words * 2) return false;
  FPosition += 11;

  // The setup of channels and interval is repeated only when SetMode returns true.
  if (fast.SetMode(kind == 0x1 ? TFastDataMode::mdfACC : analog ? TFastDataMode::mdfADC : TFastDataMode::mdfSHOCK)) {
    fast.SetChData(line);
    fast.SetInterval(BurstInterval(h.rate, analog, slots.slowAnalogCodes));
    std::array<std::uint32_t, N> filed{};
    for (int s = 0; s < N; ++s) filed[s] = ids[s] == kDropped ? 0 : ids[s];
    fast.SetChID(filed);
  }
  bool take;
  // With bit 0 set the burst is linked to the one before and T stays as it was; otherwise T moves
  // to this burst's time.
  if (h.ctrl & 1) {
    take = fast.LinkBlock(h);
  } else {
    T = h.time;
    take = fast.NewBlock(h);
  }
  // The lines' words, slot by slot of the present ones, go straight into
  // the assembler's line ring, as many lines at a time as it has room for
  // in one piece; the lines it does not take are read past.
  std::array<int, N> slot{};
  // Lists the present slots in ascending order: mask 0x0B gives slots 0, 1 and 3.
  for (int s = 0, k = 0; s < N; ++s)
    if (present[s]) slot[k++] = s;
  const std::uint8_t* w = FMemory + FPosition;
  std::uint32_t left = count;
  if (take) {
    bool low = true;
    // True when the present slots are the first ones without a hole: mask 0x07 qualifies, mask
    // 0x0B does not, as its third word belongs to slot 3.
    for (int k = 0; k < words; ++k) low = low && slot[static_cast<std::size_t>(k)] == k;
    const TBurstDecode<N> decode = kBurstDecoders<N>[static_cast<std::size_t>(words + (low ? 0 : N + 1))];
    while (left > 0) {
      std::uint32_t room;
      std::array<std::int16_t, N>* to = fast.LineRoom(left, room);
      // No room means that the assembler takes no more of this burst; the rest is skipped below.
      if (room == 0) break;
      fast.TakeLines(room, decode(w, to, room, slot));
      w += static_cast<std::size_t>(room) * words * 2;
      left -= room;
    }
  }
  w += static_cast<std::size_t>(left) * words * 2;
  FPosition = static_cast<int>(w - FMemory);
  return true;
}

// The template's body is in this source file, so the slot counts used elsewhere must be
// instantiated here.
template bool TPageZUV710_V1::ReadBurst<4>(TFastDataT<4>&, const TBurstSlots<4>&, std::uint8_t, std::uint8_t,
                                           std::int64_t&);
template bool TPageZUV710_V1::ReadBurst<8>(TFastDataT<8>&, const TBurstSlots<8>&, std::uint8_t, std::uint8_t,
                                           std::int64_t&);

// Files one V1 burst. Leading pretrigger lines wait in FPending, possibly over several bursts,
// until the first line without a mark gives the time they are counted back from. The control word
// w places that line relative to FL, the time of the last filed line.
bool TPageZUV710_V1::BurstV1(std::uint8_t kind, std::uint8_t b, std::int64_t& T, bool& first) {
  const int rem = FSize - FPosition;
  if (rem < 7) return false;
  const std::uint8_t* r = FMemory + FPosition;
  int n = r[0];
  const std::int16_t dt = I16(r + 1);
  std::uint32_t w = U16(r + 3);
  const std::int64_t B = BurstInterval(r[5], kind == 0x2);
  TLine line;
  const auto& ids = kind == 0x2 ? kAdcChannels : kAccChannels;
  int words = 0;
  for (std::size_t s = 0; s < 4; ++s) {
    line.valid[s] = (b >> s) & 1;
    line.ch[s] = ids[s];
    words += line.valid[s];
  }
  if (rem - 7 < n * words * 2) return false;
  FPosition += 7;
  const auto readLine = [&](TLine& l) {
    bool pre = false;
    for (std::size_t s = 0; s < 4; ++s) {
      if (!l.valid[s]) continue;
      std::uint16_t v = U16(FMemory + FPosition);
      FPosition += 2;
      // One marked word makes the line pretrigger; the mark itself is removed, so 0x8005 is stored
      // as 5.
      if (v & 0x8000) pre = true;
      l.value[s] = static_cast<std::int16_t>(v & 0x7FFF);
    }
    return pre;
  };
  const auto skipLines = [&](int count) { FPosition += count * words * 2; };

  if (w != kCtrlNone) T += std::int64_t{dt} * 1000;
  if (first) FL = T;
  if (n == 0) return true;
  TLine current = line;
  bool haveCurrent = false;
  while (n > 0) {
    TLine l = line;
    if (readLine(l)) {
      // Only the newest pretrigger lines are kept when a run is longer
      // than the logger's pretrigger buffer.
      if (FPending.size() == kMaxPending) FPending.erase(FPending.begin());
      FPending.push_back(l);
      --n;
      continue;
    }
    current = l;
    haveCurrent = true;
    break;
  }
  // The burst held only pretrigger lines. They cannot be placed yet, so they are kept together
  // with the control word that tells how they follow the last line.
  if (!haveCurrent) {
    FPendingCtrl = w;
    return true;
  }
  // The pause lies before the waiting lines, so the control word of the burst that brought them
  // applies, not this one's "no pause".
  if (w == kCtrlNone && !FPending.empty() && FPendingCtrl != kCtrlNone) w = FPendingCtrl;
  std::int64_t base;
  bool gap;
  if (first) {
    base = FL;
    gap = false;
  } else if (w >= 1 && w <= 0xFFEF) {
    // w counts intervals from the last line: 1 is the very next line, while w = 5 with B = 640
    // lands 3200 later and leaves a gap.
    base = FL + static_cast<std::int64_t>(w) * B;
    gap = w != 1;
  } else if (w == kCtrlRestart) {
    base = T;
    gap = true;
  } else if (w == kCtrlNone) {
    base = FL + B;
    gap = false;
  } else {
    // Reached for 0 and for values above 0xFFF1. Nothing is filed, but the lines are passed so
    // that the next tag is found.
    skipLines(n - 1);  // the current line was read already
    return true;
  }
  // The waiting lines come before the current one: three of them with B = 320 and base 10000 start
  // at 9040.
  const std::int64_t start = base - static_cast<std::int64_t>(FPending.size()) * B;
  if (first) {
    first = false;
  } else if (start > FL + 10) {
    FL = start;
  } else {
    // The counted-back start would fall on or before lines already filed, or too close behind
    // them. Time must not run backwards, so the lines begin 10 ticks after the last one and are
    // marked as a break.
    FL += 10;
    gap = true;
  }
  auto& out = Out();
  if (gap)
    for (std::size_t s = 0; s < 4; ++s)
      if (current.valid[s]) out.AddIntData(current.ch[s], FL - 1, kGap);
  // FL moves on after each waiting line, so when the loop ends it is the time of the current line.
  for (const TLine& p : FPending) {
    AddLine(p, FL);
    FL += B;
  }
  FPending.clear();
  AddLine(current, FL);
  // Marks no longer matter once a normal line was seen. FL ends on the last line filed, where the
  // next burst takes up.
  for (int i = 1; i < n; ++i) {
    TLine l = line;
    readLine(l);
    FL += B;
    AddLine(l, FL);
  }
  return true;
}

}  // namespace sillek
