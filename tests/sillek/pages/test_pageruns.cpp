// The decoders hand a page's samples to the buffers channel by channel.
// Whatever the page holds, each buffer must get the samples of its channel
// in the order of the page's records, and the read list must hold its
// buffers in the order of their first sample.
#include <gtest/gtest.h>

#include <bit>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sillek/buffers/uBuffers.h"
#include "sillek/model/uZUV610.h"
#include "sillek/model/uZUVChannelModels.h"
#include "sillek/pages/uFifoSE.h"
#include "sillek/pages/uPage.h"
#include "sillek/pages/uPageChannelList.h"

using namespace sillek;

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Sample {
  std::int64_t t;
  double v;
  bool operator==(const Sample&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Sample& s) { return o << "(" << s.t << ", " << s.v << ")"; }

// What the buffers must hold: the samples in record order, by channel, and
// the channels in the order of their first sample.
struct Want {
  std::vector<std::uint32_t> order;
  std::map<std::uint32_t, std::vector<Sample>> samples;
  void Add(std::uint32_t ch, std::int64_t t, double v) {
    auto [it, fresh] = samples.try_emplace(ch);
    if (fresh) order.push_back(ch);
    it->second.push_back({t, v});
  }
};

struct Page {
  Bytes bytes;
  int size;  // the bound size; records beyond it are not read
};

// Pages of the ZUV610: 4-byte records of channel, 11-bit step and value,
// in time units of 1/512 s.
class Zuv610Pages {
 public:
  Zuv610Pages(bool v3, Want& want, std::function<std::uint32_t(unsigned)> map = nullptr)
      : FV3(v3), FWant(want), FMap(std::move(map)) {}
  void NewPage(std::int64_t units) {
    FPages.push_back({Bytes(kPageSize, 0xFF), kPageSize});
    Bytes& b = FPages.back().bytes;
    b[0] = 0;  // no limit packets
    b[1] = static_cast<std::uint8_t>(units >> 32);
    for (int k = 0; k < 4; ++k) b[2 + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(units >> (8 * k));
    FAt = FV3 ? 10 : 8;
    FTime = units * 2000;
    FTaken = true;
  }
  // A sample of raw channel ch, `step` units after the one before (scaled
  // by 512); `taken` false for a record the decoder must pass over.
  void Rec(unsigned ch, int step, std::int16_t value, bool scaled = false, bool taken = true) {
    const unsigned s = static_cast<unsigned>(step) & 0x7FF;
    Put(static_cast<std::uint8_t>(s), static_cast<std::uint8_t>((s >> 8) | (scaled ? 8 : 0) | (ch << 4)),
        static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(static_cast<std::uint16_t>(value) >> 8));
    if (!taken || !FTaken) return;
    FTime += std::int64_t{step} * (scaled ? 512 : 1) * 2000;
    FWant.Add(FMap ? FMap(ch) : ch, FTime, value);
  }
  // A time jump of k * 256 units.
  void Jump(std::int32_t k) {
    const auto u = static_cast<std::uint32_t>(k) << 8;
    Put(static_cast<std::uint8_t>(u >> 24), 0xF0, static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u >> 16));
    if (FTaken) FTime += std::int64_t{k} * 256 * 2000;
  }
  // An end mark: no later record of the page is read (a first record of
  // a ZUV610 V1 page excepted).
  void End(bool ends = true) {
    Put(0x00, 0xF1, 0, 0);
    if (ends) FTaken = false;
  }
  void Bound(int size) { FPages.back().size = size; }
  int Records() const { return (FAt - (FV3 ? 10 : 8)) / 4; }
  std::vector<Page> Take() { return std::move(FPages); }

 private:
  void Put(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    Bytes& p = FPages.back().bytes;
    ASSERT_LE(FAt + 4, kPageSize);
    p[static_cast<std::size_t>(FAt)] = a;
    p[static_cast<std::size_t>(FAt) + 1] = b;
    p[static_cast<std::size_t>(FAt) + 2] = c;
    p[static_cast<std::size_t>(FAt) + 3] = d;
    FAt += 4;
  }
  bool FV3;
  Want& FWant;
  std::function<std::uint32_t(unsigned)> FMap;
  std::vector<Page> FPages;
  int FAt = 0;
  std::int64_t FTime = 0;
  bool FTaken = true;
};

// Pages of the channel-list family: value records of singles (the low
// byte zero), steps in 1/1024 s and the ZUV58's alarm records.
class ChannelListPages {
 public:
  explicit ChannelListPages(Want& want) : FWant(want) {}
  static constexpr std::int64_t kStart = 10'000'000;
  // A page at kStart + units; flags and the header's entries (the records
  // start behind them).
  void NewPage(std::int64_t units = 0, std::uint8_t flags = 0, const Bytes& head = {}) {
    FPages.push_back({Bytes(kPageSize, 0xFF), kPageSize});
    Bytes& b = FPages.back().bytes;
    b[0] = b[1] = b[6] = b[7] = 0;
    b[0] = flags;
    for (int k = 0; k < 4; ++k) b[2 + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>((kStart + units) >> (8 * k));
    FAt = 8;
    FTime = (kStart + units) * 1000;
    Put(head);
  }
  // `taken` false for a record the decoder does not read (cut by the bound).
  void Value(unsigned ch, float f, bool taken = true) {
    const auto u = std::bit_cast<std::uint32_t>(f);
    ASSERT_EQ(u & 0xFF, 0u);
    Put({static_cast<std::uint8_t>(ch), static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u >> 16),
         static_cast<std::uint8_t>(u >> 24)});
    if (taken) FWant.Add(ch, FTime, f);
  }
  void LongStep(std::int32_t units) {  // signed, 29 bits
    const auto s = static_cast<std::uint32_t>(units) & 0x1FFFFFFF;
    Put({static_cast<std::uint8_t>(0xA0 | (s >> 24)), static_cast<std::uint8_t>(s >> 16), static_cast<std::uint8_t>(s),
         static_cast<std::uint8_t>(s >> 8)});
    FTime += std::int64_t{units} * 1000;
  }
  void Raw(const Bytes& r) { Put(r); }
  void Bound(int size) { FPages.back().size = size; }
  int At() const { return FAt; }
  void Step(int units) {  // signed, 13 bits
    const unsigned s = static_cast<unsigned>(units) & 0x1FFF;
    Put({static_cast<std::uint8_t>(0x80 | (s >> 8)), static_cast<std::uint8_t>(s)});
    FTime += std::int64_t{units} * 1000;
  }
  // An alarm record: its value on channel 4h (4h + 2 when the state's low
  // bits are set), the state on the channel after.
  void Alarm(std::uint8_t state, std::uint8_t h, float f) {
    const auto u = std::bit_cast<std::uint32_t>(f);
    Put({0xC0, state, 0x10, 0, 0, 0, h, static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u >> 16),
         static_cast<std::uint8_t>(u >> 24)});
    const std::uint32_t at = 4u * h + ((state & 0x0F) ? 2 : 0);
    FWant.Add(at, FTime, f);
    FWant.Add(at + 1, FTime, state);
  }
  std::vector<Page> Take() { return std::move(FPages); }

 private:
  void Put(const Bytes& r) {
    Bytes& p = FPages.back().bytes;
    ASSERT_LE(FAt + static_cast<int>(r.size()), kPageSize);
    std::copy(r.begin(), r.end(), p.begin() + FAt);
    FAt += static_cast<int>(r.size());
  }
  Want& FWant;
  std::vector<Page> FPages;
  int FAt = 0;
  std::int64_t FTime = 0;
};

std::int16_t Val(int i) { return static_cast<std::int16_t>(i * 37 - 15000); }
float FVal(int i) { return static_cast<float>(i % 500) * 0.25f - 40.0f; }

enum class Family { V1, V3, ChannelList6x0W, ChannelList58 };

struct Case {
  const char* name;
  Family family;
  // Builds the pages and what the buffers must hold; may set up the model.
  std::function<std::vector<Page>(TZUV& model, Want& want)> build;
};

const std::int64_t kUnits = std::int64_t{86400} * 9000 * 512;

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"four channels taking turns over three pages", Family::V3,
       [](TZUV&, Want& want) {
         Zuv610Pages p(true, want);
         int i = 0;
         for (int page = 0; page < 3; ++page) {
           p.NewPage(kUnits + page * 4096);
           // Steps of every length: short, long (scaled) and back in time.
           for (int k = 0; k < 65; ++k, ++i) p.Rec(static_cast<unsigned>(i % 4), (i % 4) ? 0 : (i % 7) * 40 - 60,
                                                     Val(i), i % 13 == 0);
         }
         return p.Take();
       }},
      {"mapped channels meet in one buffer, one beyond the table", Family::V3,
       [](TZUV& model, Want& want) {
         auto& z = dynamic_cast<TZUV610&>(model);
         z.INT_CFG |= 1u << cINT_CHX;
         z.CH_DEVICE[0] = 3;
         z.CH_DEVICE[1] = 3;
         z.CH_DEVICE[2] = 0;
         z.CH_DEVICE[3] = 200;
         z.CH_DEVICE[4] = 1;
         const auto map = [&z](unsigned ch) -> std::uint32_t { return z.CH_DEVICE[ch]; };
         Zuv610Pages p(true, want, map);
         int i = 0;
         for (int page = 0; page < 2; ++page) {
           p.NewPage(kUnits + page * 4096);
           for (int k = 0; k < 200; ++k, ++i) {
             const unsigned order[] = {1, 0, 3, 2, 0, 4, 1, 1};
             p.Rec(order[i % 8], i % 3, Val(i));
           }
         }
         return p.Take();
       }},
      {"one channel fills more than a run", Family::V3,
       [](TZUV&, Want& want) {
         Zuv610Pages p(true, want);
         int i = 0;
         for (int page = 0; page < 2; ++page) {
           p.NewPage(kUnits + page * 8192);
           for (int k = 0; k < (kPageSize - 10) / 4; ++k, ++i) p.Rec(k % 50 == 7 ? 2 : 7, 1 + i % 5, Val(i));
         }
         return p.Take();
       }},
      {"an end mark, a jump and a page cut inside a record", Family::V3,
       [](TZUV&, Want& want) {
         Zuv610Pages p(true, want);
         int i = 0;
         p.NewPage(kUnits);
         for (int k = 0; k < 40; ++k, ++i) p.Rec(static_cast<unsigned>(i % 3), 2, Val(i));
         p.Jump(3);
         for (int k = 0; k < 40; ++k, ++i) p.Rec(static_cast<unsigned>(i % 3), 2, Val(i));
         p.End();
         for (int k = 0; k < 40; ++k, ++i) p.Rec(static_cast<unsigned>(i % 3), 2, Val(i));
         p.NewPage(kUnits + 4096);
         for (int k = 0; k < 40; ++k, ++i) p.Rec(static_cast<unsigned>(4 - i % 3), 1, Val(i));
         p.Rec(1, 1, Val(i++), false, false);  // cut off by the bound
         p.Bound(10 + 4 * 40 + 3);
         return p.Take();
       }},
      {"rounds of four channels, a new channel on the second page", Family::V3,
       [](TZUV&, Want& want) {
         Zuv610Pages p(true, want);
         int i = 0;
         // The round's step once plain, once scaled; the first record's own step.
         p.NewPage(kUnits);
         for (int k = 0; k < (kPageSize - 10) / 4; ++k, ++i) p.Rec(static_cast<unsigned>(k % 4), k % 4 ? 0 : (k ? 64 : 5), Val(i));
         const unsigned round[] = {0, 1, 4, 2, 3};
         p.NewPage(kUnits + 8192);
         for (int k = 0; k < 203; ++k, ++i) p.Rec(round[k % 5], k % 5 ? 0 : (k ? 3 : -7), Val(i), k > 0);
         return p.Take();
       }},
      {"rounds ending in an end mark, cut by the bound, or alone", Family::V3,
       [](TZUV&, Want& want) {
         Zuv610Pages p(true, want);
         int i = 0;
         p.NewPage(kUnits);
         for (int k = 0; k < 30; ++k, ++i) p.Rec(static_cast<unsigned>(k % 3), k % 3 ? 0 : 8, Val(i));
         p.End();
         for (int k = 0; k < 30; ++k, ++i) p.Rec(static_cast<unsigned>(k % 3), k % 3 ? 0 : 8, Val(i));
         p.NewPage(kUnits + 4096);
         for (int k = 0; k < 31; ++k, ++i) p.Rec(static_cast<unsigned>(k % 3), k % 3 ? 0 : 8, Val(i));
         p.Rec(1, 0, Val(i++), false, false);  // cut off by the bound
         p.Bound(10 + 4 * 31 + 2);
         // One channel alone; each channel once.
         p.NewPage(kUnits + 8192);
         for (int k = 0; k < 100; ++k, ++i) p.Rec(6, 1, Val(i));
         p.NewPage(kUnits + 12288);
         for (unsigned ch : {9u, 3u, 0u, 14u}) p.Rec(ch, 0, Val(i++));
         // Rounds whose records are not the same in every round (a step
         // inside the first or the second round, a new channel in the
         // third), a round with a channel twice, and rounds with a time
         // jump go record by record.
         for (int inside : {1, 4, 8}) {
           p.NewPage(kUnits + 24576 + inside * 4096);
           // The step in the second round on a page of only two rounds.
           for (int k = 0; k < (inside == 4 ? 6 : 30); ++k, ++i) {
             const unsigned ch = k == 8 && inside == 8 ? 5 : static_cast<unsigned>(k % 3);
             p.Rec(ch, k % 3 == 0 && k > 0 ? 2 : (k == inside ? 1 : 0), Val(i));
           }
         }
         // A round with a channel twice, and rounds with a time jump, go record by record.
         p.NewPage(kUnits + 16384);
         for (int k = 0; k < 40; ++k, ++i) p.Rec(k % 4 == 3 ? 1 : static_cast<unsigned>(k % 4), k % 4 ? 0 : 2, Val(i));
         p.NewPage(kUnits + 20480);
         for (int k = 0; k < 40; ++k, ++i) {
           if (k == 21) p.Jump(1);
           p.Rec(static_cast<unsigned>(k % 2), k % 2 ? 0 : 2, Val(i));
         }
         return p.Take();
       }},
      {"rounds of mapped channels, two into one buffer on the second page and two into one beyond 63 on the third",
       Family::V3,
       [](TZUV& model, Want& want) {
         auto& z = dynamic_cast<TZUV610&>(model);
         z.INT_CFG |= 1u << cINT_CHX;
         z.CH_DEVICE = {5, 200, 7, 5, 0, 200};
         const auto map = [&z](unsigned ch) -> std::uint32_t { return z.CH_DEVICE[ch]; };
         Zuv610Pages p(true, want, map);
         int i = 0;
         p.NewPage(kUnits);
         for (int k = 0; k < 90; ++k, ++i) p.Rec(static_cast<unsigned>(k % 3), k % 3 ? 0 : 4, Val(i));
         p.NewPage(kUnits + 4096);
         for (int k = 0; k < 90; ++k, ++i) p.Rec(static_cast<unsigned>(k % 5), k % 5 ? 0 : 4, Val(i));
         p.NewPage(kUnits + 8192);
         const unsigned round[] = {1, 2, 5};
         for (int k = 0; k < 90; ++k, ++i) p.Rec(round[k % 3], k % 3 ? 0 : 4, Val(i));
         return p.Take();
       }},
      {"first records of the older pages", Family::V1,
       [](TZUV&, Want& want) {
         Zuv610Pages p(false, want);
         int i = 0;
         // An end mark as first record is passed over.
         p.NewPage(kUnits);
         p.End(false);
         for (int k = 0; k < 60; ++k, ++i) p.Rec(static_cast<unsigned>(i % 2), 3, Val(i));
         // A first record with a step is not taken, and does not move the time.
         p.NewPage(kUnits + 4096);
         p.Rec(0, 5, Val(i++), false, false);
         for (int k = 0; k < 60; ++k, ++i) p.Rec(static_cast<unsigned>(3 - i % 3), 1, Val(i));
         p.End();
         p.Rec(1, 1, Val(i++));
         // A first record without a step is.
         p.NewPage(kUnits + 8192);
         for (int k = 0; k < 60; ++k, ++i) p.Rec(static_cast<unsigned>(i % 4), k == 0 ? 0 : 2, Val(i));
         return p.Take();
       }},
      {"more channels in a page than the decoder gathers apart", Family::ChannelList6x0W,
       [](TZUV&, Want& want) {
         ChannelListPages p(want);
         int i = 0;
         for (int page = 0; page < 2; ++page) {
           p.NewPage();
           // 40 channels, more of them on the second page.
           for (int k = 0; k < 200; ++k, ++i) {
             if (k % 5 == 0) p.Step(i % 3 - 1);
             p.Value(static_cast<unsigned>((i * 7) % (page ? 40 : 24)) + 3, FVal(i));
           }
         }
         return p.Take();
       }},
      {"one channel fills more than a run of values", Family::ChannelList6x0W,
       [](TZUV&, Want& want) {
         ChannelListPages p(want);
         int i = 0;
         for (int page = 0; page < 2; ++page) {
           p.NewPage();
           for (int k = 0; k < 250; ++k, ++i) {
             if (k % 40 == 0) p.Step(1);
             p.Value(k % 60 == 5 ? 2 : 9, FVal(i));
           }
         }
         return p.Take();
       }},
      {"alarm records on the value records' channels", Family::ChannelList58,
       [](TZUV&, Want& want) {
         ChannelListPages p(want);
         int i = 0;
         p.NewPage();
         for (int k = 0; k < 30; ++k, ++i) {
           p.Value(static_cast<unsigned>(4 + i % 5), FVal(i));
           p.Step(2);
           if (k % 4 == 1) p.Alarm(static_cast<std::uint8_t>(k & 1 ? 0x01 : 0x00), 1, FVal(i + 100));
           if (k % 9 == 2) p.Alarm(0x00, 2, FVal(i + 200));
         }
         return p.Take();
       }},
  };
  return cases;
}

// Channel-list pages whose value records come in rows (the same channels,
// each once, and the same step after each row) go to the buffers a
// channel at a time. Whatever the rows hold and wherever they stop being
// alike, the buffers must hold what appending the page's samples one at a
// time gives: the same files, byte for byte, the same buffer order, and the
// samples of the records.
struct RowCase {
  const char* name;
  std::function<std::unique_ptr<TZUV>()> model;
  std::function<std::unique_ptr<TPage>()> decoder;
  // Writes the pages; i numbers the samples' values.
  std::function<void(TZUV& model, ChannelListPages& p, int& i)> build;
  // Checks what the pages' headers set in the model.
  std::function<void(TZUV& model)> check = nullptr;
};

// n rows of the channels, step(r) units after row r; a float per sample.
using Step = std::function<void(ChannelListPages&, int)>;
void Rows(ChannelListPages& p, const std::vector<unsigned>& channels, int n, int& i, const Step& step) {
  for (int r = 0; r < n; ++r) {
    for (unsigned ch : channels) p.Value(ch, FVal(i++));
    step(p, r);
  }
}
auto Short(int units) {
  return [units](ChannelListPages& p, int) { p.Step(units); };
}
auto Long(std::int32_t units) {
  return [units](ChannelListPages& p, int) { p.LongStep(units); };
}

// The bytes of a buffer's temporary file.
std::vector<std::uint8_t> SpillBytes(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

const std::vector<RowCase>& RowCases() {
  const auto w6x0 = [] { return std::make_unique<TZUV6x0W>(); };
  const auto d6x0 = [] { return std::make_unique<TPageZUV6x0W>(); };
  static const std::vector<RowCase> cases = {
      {"rows of four channels over 40 pages, the first page making the buffers", w6x0, d6x0,
       [](TZUV&, ChannelListPages& p, int& i) {
         for (int page = 0; page < 40; ++page) {
           p.NewPage(page * 58 * 128);
           Rows(p, {0, 1, 2, 3}, 58, i, Short(128));
         }
       }},
      {"rows of long, negative, zero and very long steps, and a page starting off the rows' step", w6x0, d6x0,
       [](TZUV&, ChannelListPages& p, int& i) {
         p.NewPage();
         Rows(p, {2, 5}, 3, i, Short(100));
         p.NewPage(1000);
         Rows(p, {2, 5}, 20, i, Long(70000));
         p.NewPage(5'000'000);
         Rows(p, {2, 5}, 20, i, Short(-3));
         p.NewPage(6'000'000);
         Rows(p, {2, 5}, 20, i, Short(0));
         p.NewPage(7'000'000);
         Rows(p, {2, 5}, 20, i, Long(0x0FFFFFFF));
         p.NewPage(0);  // back in time
         Rows(p, {2, 5}, 20, i, Short(7));
         p.NewPage(100);  // the rows' step again, but not a step after the page before
         Rows(p, {2, 5}, 20, i, Short(7));
       }},
      {"rows that stop being alike", w6x0, d6x0,
       [](TZUV&, ChannelListPages& p, int& i) {
         p.NewPage();
         Rows(p, {0, 1, 2}, 4, i, Short(8));
         int page = 0;
         // A row in another order; a row with a step more or another step; a
         // row without a channel, with a channel twice, with a new channel; a
         // row ending in a long step of the same length.
         for (const auto& [channels, step] : std::vector<std::pair<std::vector<unsigned>, Step>>{
                  {{0, 2, 1}, Short(8)},
                  {{0, 1, 2}, [](ChannelListPages& q, int) { q.Step(8); q.Step(1); }},
                  {{0, 1, 2}, Short(9)},
                  {{0, 1}, Short(8)},
                  {{0, 1, 1}, Short(8)},
                  {{0, 1, 2, 9}, Short(8)},
                  {{0, 1, 2}, Long(8)},
              }) {
           for (int where : {0, 1, 5, 66}) {
             p.NewPage(++page * 10000);
             Rows(p, {0, 1, 2}, where, i, Short(8));
             Rows(p, channels, 1, i, step);
             Rows(p, {0, 1, 2}, 6, i, Short(8));
           }
         }
         // The rows read whole end at the page's bound, the last one with
         // another channel, first or second.
         for (const std::vector<unsigned>& last : {std::vector<unsigned>{7, 1}, std::vector<unsigned>{0, 7}}) {
           p.NewPage(++page * 10000);
           Rows(p, {0, 1}, 11, i, Short(5));
           Rows(p, last, 1, i, Short(5));
           p.Bound(p.At() + 2);
         }
         // The first row's values only; a step first; values without steps.
         p.NewPage(++page * 10000);
         for (unsigned ch : {0u, 1u, 2u}) p.Value(ch, FVal(i++));
         p.NewPage(++page * 10000);
         p.Step(8);
         Rows(p, {0, 1, 2}, 6, i, Short(8));
         p.NewPage(++page * 10000);
         for (int k = 0; k < 30; ++k) p.Value(static_cast<unsigned>(k % 3), FVal(i++));
       }},
      {"a page whose rows have a channel without a buffer yet", w6x0, d6x0,
       [](TZUV&, ChannelListPages& p, int& i) {
         p.NewPage();
         Rows(p, {4, 1}, 10, i, Short(16));
         p.NewPage(160);
         Rows(p, {4, 6, 1}, 10, i, Short(16));
         p.NewPage(320);
         Rows(p, {4, 6, 1}, 10, i, Short(16));
         p.NewPage(480);
         Rows(p, {4, 1}, 5, i, Short(16));
         Rows(p, {4, 1, 3}, 5, i, Short(16));
       }},
      {"rows of one channel, of 17, 32 and 40 channels", w6x0, d6x0,
       [](TZUV&, ChannelListPages& p, int& i) {
         for (unsigned n : {1u, 17u, 32u, 40u, 1u}) {
           std::vector<unsigned> channels;
           for (unsigned k = 0; k < n; ++k) channels.push_back((k * 5 + n) % 64 + 60);
           for (int page = 0; page < 2; ++page) {
             p.NewPage(page * 1000);
             Rows(p, channels, n == 1 ? 170 : 6, i, Short(3));
           }
         }
         // One channel whose step changes on the page.
         p.NewPage(5000);
         Rows(p, {61}, 20, i, Short(3));
         Rows(p, {61}, 20, i, Short(4));
       }},
      {"rows cut by the page's bound and by the end of the data", w6x0, d6x0,
       [](TZUV&, ChannelListPages& p, int& i) {
         // The last row's step is not read: fewer than 4 bytes of it lie
         // inside the bound; then a row whose last value is cut.
         for (int cut : {0, 1, 2, 3, 4}) {
           p.NewPage(cut * 1000);
           Rows(p, {0, 1}, 8, i, Short(5));
           const int end = p.At() - 2 + cut;
           p.Bound(end);
         }
         p.NewPage(9000);
         Rows(p, {0, 1}, 8, i, Short(5));
         p.Value(0, FVal(i++));
         p.Value(1, FVal(i++), false);
         p.Bound(p.At() - 1);
         p.NewPage(10000);
         Rows(p, {0, 1}, 8, i, Short(5));
         p.Raw({0xE0, 0x01, 0x02, 0x03, 0x00, 0x40, 0x40, 0x40, 0x80, 0x05});
         // Rows filling the page to its end.
         p.NewPage(20000);
         Rows(p, {0, 1}, (kPageSize - 8) / 10, i, Short(5));
       }},
      {"an extended header before the rows", [] { return std::make_unique<TZUV610WxD>(); }, d6x0,
       [](TZUV& model, ChannelListPages& p, int& i) {
         auto& z = dynamic_cast<TZUV610WxD&>(model);
         z.ID_VER = Ver(2, 30);
         for (int k = 0; k < 2; ++k) z.Channels.Add(std::make_unique<chlist::TZuvChannel>(chlist::TUnit::ZUV6x0W));
         const Bytes limit{1, 0x1B, 0, 0, 0xA4, 0x41, 0, 0, 0x88, 0xC0};  // 20.5 and -4.25
         const Bytes sensor{0, 0, 0xD2, 0x04, 0, 0, ' ', 'T', '1', ' ', ' ', ' ', 0xB0, 'C', ' ', ' ', ' ', ' '};
         Bytes area{1, 0, static_cast<std::uint8_t>(limit.size() / 2), 0};
         area.insert(area.end(), limit.begin(), limit.end());
         area.insert(area.end(), {3, 0, 9, 0});
         area.insert(area.end(), sensor.begin(), sensor.end());
         Bytes head{0xE0, 0x00, static_cast<std::uint8_t>(area.size() / 2), 0};
         head.insert(head.end(), area.begin(), area.end());
         for (int page = 0; page < 3; ++page) {
           p.NewPage(page * 1000, page == 1 ? 0x00 : 0x10, page == 1 ? Bytes{} : head);
           Rows(p, {0, 1}, 40, i, Short(25));
         }
       },
       [](TZUV& model) {
         auto& z = dynamic_cast<TZUV610WxD&>(model);
         const auto& lim = *z.Channels.GetItem(1)->Limit;
         EXPECT_TRUE(lim.bReaderRead);
         EXPECT_EQ(lim.limit_L1, 20.5f);
         EXPECT_EQ(lim.limit_L2, -4.25f);
         EXPECT_EQ(z.Channels.GetItem(0)->Info.sName, "T1");
         EXPECT_EQ(z.Channels.GetItem(0)->VamoChannelSN, 1234u);
       }},
      {"plug-in entries before the rows", [] { return std::make_unique<TZUV630WD>(); },
       [] { return std::make_unique<TPageZUV630WD>(); },
       [](TZUV& model, ChannelListPages& p, int& i) {
         auto& z = dynamic_cast<TZUV630WD&>(model);
         for (int k = 0; k < 3; ++k) z.Channels.Add(std::make_unique<chlist::TZuvChannel>(chlist::TUnit::ZUV630WD));
         const Bytes entry{0x03, 2, 0x40, 0x9C, 'P', 'r', 'e', 's', ' ', ' ', 'm', 'b', 'a', 'r', ' ', ' '};
         Bytes start = entry;
         start.resize(16 * 10, 0);  // a start page: ten entries
         p.NewPage(0, 0x20, start);
         Rows(p, {2, 0}, 30, i, Short(25));
         p.NewPage(1000, 0x00, entry);
         Rows(p, {2, 0}, 30, i, Short(25));
       },
       [](TZUV& model) {
         auto& z = dynamic_cast<TZUV630WD&>(model);
         EXPECT_EQ(z.Channels.GetItem(2)->Info.sName, "Pres");
         EXPECT_EQ(z.Channels.GetItem(2)->Info.sUnit, "mbar");
       }},
      {"alarm records between rows on the rows' channels, steps without a sign",
       [] { return std::make_unique<TZUV58>(); }, [] { return std::make_unique<TPageZUV58>(); },
       [](TZUV&, ChannelListPages& p, int& i) {
         p.NewPage();
         Rows(p, {4, 5, 6, 7}, 3, i, Short(0x1800));  // bit 12 set: forward
         p.Alarm(0x01, 1, FVal(i++));
         Rows(p, {4, 5, 6, 7}, 10, i, Short(0x1800));
         p.Alarm(0x00, 1, FVal(i++));
         p.Alarm(0x00, 2, FVal(i++));
         Rows(p, {4, 5, 6, 7}, 10, i, Short(2));
         p.NewPage(100000);
         Rows(p, {4, 5, 6, 7}, 10, i, Short(2));
         p.Alarm(0x01, 1, FVal(i++));
       }},
  };
  return cases;
}

// Reads the pages in one run of the decoder.
void Decode(TPage& d, const std::vector<Page>& pages) {
  d.BeginRead();
  for (const Page& p : pages) {
    d.New(0, p.bytes.data(), static_cast<std::uint16_t>(p.size));
    d.ReadData();
  }
  d.FinishRead();
}

// Empties the model, FIFO and buffer lists, before a case and after the
// last; the buffers then spill to temporary files or stay in memory.
TBufferDataList& FreshLists(bool fileStream) {
  ZUVList().Clear();
  FifoDataList().Clear();
  TBufferDataList& l = ReadBufferList();
  l.ClearAll();
  l.SetUseFileStream(fileStream);
  return l;
}

TEST(PageRuns, ChannelListRowsGiveTheBytesOfSampleBySampleAppends) {
  for (const RowCase& c : RowCases()) {
    SCOPED_TRACE(c.name);
    auto& l = FreshLists(true);
    TZUV* zuv = ZUVList().Add(c.model());
    l.SetActiveZUV(zuv);
    std::unique_ptr<TPage> d = c.decoder();
    Want want;
    ChannelListPages builder(want);
    int i = 0;
    c.build(*zuv, builder, i);
    const std::vector<Page> pages = builder.Take();
    ASSERT_FALSE(want.order.empty());
    Decode(*d, pages);
    if (c.check) c.check(*zuv);

    // The same samples appended one at a time, in the order of the
    // buffers' first samples.
    TBufferDataList ref;
    ref.SetActiveZUV(zuv);
    ref.SetUseFileStream(true);
    for (std::uint32_t ch : want.order)
      for (const Sample& s : want.samples[ch]) ref.addSingleData(ch, s.t, static_cast<float>(s.v));

    std::vector<std::uint32_t> order;
    for (int i = 0; i < l.Count(); ++i) order.push_back(l.GetItem(i)->Channel());
    EXPECT_EQ(order, want.order);
    l.EndRead();
    ref.EndRead();
    ASSERT_EQ(l.Count(), ref.Count());
    for (int i = 0; i < l.Count(); ++i) {
      SCOPED_TRACE(l.GetItem(i)->Channel());
      EXPECT_EQ(l.GetItem(i)->Cnt(), ref.GetItem(i)->Cnt());
      const std::vector<std::uint8_t> got = SpillBytes(l.GetItem(i)->ExtFileName());
      EXPECT_FALSE(got.empty());
      EXPECT_TRUE(got == SpillBytes(ref.GetItem(i)->ExtFileName()));
    }

    l.BeginSave();
    std::map<std::uint32_t, std::vector<Sample>> got;
    for (int i = 0; i < l.Count(); ++i) {
      TBufferBaseData* b = l.GetItem(i);
      auto& out = got[b->Channel()];
      float v = 0;
      while (!b->SaveComplete()) {
        const std::int64_t t = b->GetSaveTime();
        ASSERT_TRUE(b->GetSaveSingleValue(t, v));
        out.push_back({t, static_cast<double>(v)});
      }
    }
    l.EndSave();
    EXPECT_EQ(got, want.samples);
    ref.ClearAll();
    l.ClearAll();
  }
  FreshLists(false);
}

TEST(PageRuns, EachBufferGetsItsSamplesInRecordOrder) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    auto& l = FreshLists(false);
    std::unique_ptr<TPage> d;
    TZUV* zuv = nullptr;
    switch (c.family) {
      case Family::V1:
      case Family::V3:
        zuv = ZUVList().Add(std::make_unique<TZUV610>());
        d = CreatePage(PageClassFromId(0x6601, c.family == Family::V3 ? 0x0306 : 0x0305));
        break;
      case Family::ChannelList6x0W:
        zuv = ZUVList().Add(std::make_unique<TZUV6x0W>());
        d = std::make_unique<TPageZUV6x0W>();
        break;
      case Family::ChannelList58:
        zuv = ZUVList().Add(std::make_unique<TZUV58>());
        d = std::make_unique<TPageZUV58>();
        break;
    }
    l.SetActiveZUV(zuv);
    Want want;
    const std::vector<Page> pages = c.build(*zuv, want);
    ASSERT_FALSE(want.order.empty());
    Decode(*d, pages);

    std::vector<std::uint32_t> order;
    for (int i = 0; i < l.Count(); ++i) order.push_back(l.GetItem(i)->Channel());
    EXPECT_EQ(order, want.order);

    l.EndRead();
    l.BeginSave();
    std::map<std::uint32_t, std::vector<Sample>> got;
    for (int i = 0; i < l.Count(); ++i) {
      TBufferBaseData* b = l.GetItem(i);
      auto& out = got[b->Channel()];
      while (!b->SaveComplete()) {
        const std::int64_t t = b->GetSaveTime();
        if (b->TakesIntRecords()) {
          std::int16_t v = 0;
          ASSERT_TRUE(b->GetSaveIntValue(t, v));
          out.push_back({t, static_cast<double>(v)});
        } else {
          float v = 0;
          ASSERT_TRUE(b->GetSaveSingleValue(t, v));
          out.push_back({t, static_cast<double>(v)});
        }
      }
    }
    l.EndSave();
    EXPECT_EQ(got, want.samples);
    l.ClearAll();
  }
  FreshLists(false);
}

struct RoundCase {
  const char* name;
  std::function<std::vector<Page>(Want& want)> build;
  bool singlesOn2 = false;  // channel 2's buffer takes singles, made before the pages
};

// The card's form: rounds of `channels`, the round's step 64 units, every
// page full; the page after at the time the next round would have.
std::vector<Page> CardPages(Want& want, int channels, int pages) {
  Zuv610Pages p(true, want);
  const unsigned chans[15] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 14, 8, 13};
  const int perPage = (kPageSize - 10) / 4;
  std::int64_t units = kUnits;
  int i = 0;
  for (int page = 0; page < pages; ++page) {
    p.NewPage(units);
    for (int r = 0; r < perPage; ++r, ++i) {
      const int ch = r % channels;
      p.Rec(chans[ch], ch == 0 && r > 0 ? 64 : 0, Val(i));
    }
    units += std::int64_t{64} * ((perPage + channels - 1) / channels);
  }
  return p.Take();
}

}  // namespace

// Pages of rounds go to the buffers in runs; the spill files must hold the
// bytes of the same samples added one at a time, over many blocks: full
// pages, pages ending mid-round in an end mark, gaps and steps changing
// between pages, and a channel whose buffer takes singles.
TEST(PageRuns, RoundsWriteTheSpillBytesOfSingleSamples) {
  const std::vector<RoundCase> cases = {
      {"15 channels, full pages", [](Want& w) { return CardPages(w, 15, 200); }},
      {"4 channels, full pages", [](Want& w) { return CardPages(w, 4, 60); }},
      {"4 channels, end marks, gaps and other steps",
       [](Want& w) {
         Zuv610Pages p(true, w);
         std::int64_t units = kUnits;
         int i = 0;
         for (int page = 0; page < 80; ++page) {
           p.NewPage(units);
           const int records = page % 5 == 1 ? 101 : (kPageSize - 10) / 4;
           const int step = page % 9 == 4 ? 3 : 64;
           for (int r = 0; r < records; ++r, ++i) p.Rec(static_cast<unsigned>(r % 4), r % 4 == 0 && r > 0 ? step : 0, Val(i));
           if (records < (kPageSize - 10) / 4) p.End();
           // A page later by a gap, or by the scaled step of a second.
           units += std::int64_t{step} * ((records + 3) / 4) + (page % 7 == 2 ? 5000 : 0);
           if (page % 13 == 6) {
             p.NewPage(units);
             for (int r = 0; r < 60; ++r, ++i) p.Rec(static_cast<unsigned>(r % 4), r % 4 == 0 && r > 0 ? 1 : 0, Val(i), true);
             units += std::int64_t{512} * 15;
           }
         }
         return p.Take();
       }},
      {"a buffer of singles on a channel of the rounds", [](Want& w) { return CardPages(w, 4, 60); }, true},
  };
  for (const RoundCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto& l = FreshLists(true);
    TZUV* zuv = ZUVList().Add(std::make_unique<TZUV610>());
    l.SetActiveZUV(zuv);
    TBufferDataList one;
    one.SetUseFileStream(true);
    one.SetActiveZUV(zuv);
    if (c.singlesOn2)
      for (TBufferDataList* b : {&l, &one}) b->addSingleData(2, 1000, 1.5f);
    Want want;
    const std::vector<Page> pages = c.build(want);
    auto d = CreatePage(PageClassFromId(0x6601, 0x0306));
    Decode(*d, pages);
    for (std::uint32_t ch : want.order)
      for (const Sample& s : want.samples[ch]) one.AddIntData(ch, s.t, static_cast<std::int16_t>(s.v));
    l.EndRead();
    one.EndRead();
    ASSERT_EQ(l.Count(), one.Count());
    for (int k = 0; k < l.Count(); ++k) {
      TBufferBaseData* got = l.GetItem(k);
      TBufferBaseData* ref = one.GetItem(k);
      EXPECT_EQ(got->Channel(), ref->Channel());
      EXPECT_EQ(got->Cnt(), ref->Cnt()) << got->Channel();
      EXPECT_EQ(got->TMax(), ref->TMax()) << got->Channel();
      EXPECT_TRUE(SpillBytes(got->ExtFileName()) == SpillBytes(ref->ExtFileName())) << got->Channel();
    }
    EXPECT_GT(SpillBytes(l.GetItem(l.Count() - 1)->ExtFileName()).size(), 8192u);
    l.ClearAll();
  }
  FreshLists(false);
}
