// The burst assembler's batches written on the worker pool: every buffer
// gets the samples, and the list the buffers, of the writing on the
// decoding thread; a failed temporary write still reaches the decoder.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <system_error>

#include "sillek/buffers/uBuffers.h"
#include "sillek/model/uZUV710.h"
#include "sillek/pages/uFastData.h"
#include "tests/sillek/common/FileSizeLimit.h"
#include "tests/sillek/pages/PageSamples.h"

using namespace sillek;

namespace {

using pagesamples::Collect;
using pagesamples::Samples;
using pagesamples::Series;

struct Blk {
  std::uint32_t no;
  std::int64_t time;
  int lines, pre = 0;
  std::uint8_t ctrl = 0;
};

constexpr std::int64_t kT = 1'000'000;

// n blocks of `lines` lines from block number `no` on, times running on;
// the first one starts an event when `ctrl` is 2.
std::vector<Blk> Regular(int n, int lines, std::uint32_t no = 0, std::int64_t t = kT, std::uint8_t ctrl = 0,
                         std::int64_t dt = 320) {
  std::vector<Blk> b;
  for (int k = 0; k < n; ++k)
    b.push_back({no + static_cast<std::uint32_t>(k * lines), t + k * lines * dt, lines, 0,
                 k == 0 ? ctrl : std::uint8_t{0}});
  return b;
}

std::vector<Blk> Join(std::initializer_list<std::vector<Blk>> parts) {
  std::vector<Blk> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

struct Case {
  const char* what;
  int slots;  // 4 (ZUV710) or 8 (ZUV72)
  TFastDataMode mode;
  std::int64_t nominal;
  std::vector<bool> filed;
  std::vector<std::uint32_t> ids;
  std::vector<Blk> blocks;
  // Values from the record stream: every `every` blocks one on `channel`.
  int every;
  std::vector<std::uint32_t> channels;
};

struct Result {
  Samples samples;
  std::vector<std::uint32_t> order;
};

template <int N>
Result Decode(const Case& c, bool parallel, TBufferDataList& out, bool hold = false) {
  TFastDataT<N> fd;
  fd.SetParallelWrites(parallel);
  fd.SetHoldFullBatches(hold);
  fd.Start(out);
  fd.SetMode(c.mode);
  typename TFastDataT<N>::TLine filed;
  std::array<std::uint32_t, N> ids{};
  for (int s = 0; s < N; ++s) {
    filed.valid[static_cast<std::size_t>(s)] = c.filed[static_cast<std::size_t>(s)];
    ids[static_cast<std::size_t>(s)] = c.ids[static_cast<std::size_t>(s)];
  }
  fd.SetChData(filed);
  fd.SetInterval(c.nominal);
  fd.SetChID(ids);
  std::uint32_t line = 0;
  for (std::size_t k = 0; k < c.blocks.size(); ++k) {
    const Blk& b = c.blocks[k];
    TFastDataHeader h;
    h.no = b.no;
    h.time = b.time;
    h.ctrl = b.ctrl;
    fd.NewBlock(h);
    // As the decoder files them: bursts of up to 255 lines, in the pieces
    // the ring has room for.
    for (int from = 0; from < b.lines; from += 255) {
      const int end = std::min(b.lines, from + 255);
      for (int i = from; i < end;) {
        std::uint32_t room;
        std::array<std::int16_t, N>* to = fd.LineRoom(static_cast<std::uint32_t>(end - i), room);
        if (room == 0) break;
        std::uint32_t pre = 0;
        for (std::uint32_t r = 0; r < room; ++r) {
          const auto n = line + static_cast<std::uint32_t>(i) + r;
          for (int s = 0; s < N; ++s)
            to[r][static_cast<std::size_t>(s)] =
                static_cast<std::int16_t>(((n * 7 + static_cast<std::uint32_t>(s) * 4099) & 0x7FFF) - 0x4000);
          pre += i + static_cast<int>(r) < b.pre;
        }
        fd.TakeLines(room, pre);
        i += static_cast<int>(room);
      }
    }
    line += static_cast<std::uint32_t>(b.lines);
    if (c.every > 0 && k % static_cast<std::size_t>(c.every) == 0)
      for (std::uint32_t ch : c.channels) fd.AddIntData(out, ch, b.time + 1, static_cast<std::int16_t>(k));
  }
  fd.Finish();
  Result r;
  for (int i = 0; i < out.Count(); ++i) r.order.push_back(out.GetItem(i)->Channel());
  r.samples = Collect(out);
  out.ClearAll();
  return r;
}

TEST(FastDataBatches, PoolWritingGivesTheBuffersOfTheWritingOnTheDecodingThread) {
  const std::vector<bool> all4{true, true, true, true};
  const std::vector<std::uint32_t> ids4{2, 3, 4, 13};
  const Case cases[] = {
      // 260000 lines: several batches, the ring wrapping in one of them;
      // values on a slot's channel and on one of its own in between.
      {"batches and the ring's wrap", 4, TFastDataMode::mdfACC, 320, all4, ids4, Regular(5200, 50), 97, {3, 5}},
      // Three events of 80000 lines each, the next one's header inside the
      // last block of the one before.
      {"several shock events", 4, TFastDataMode::mdfSHOCK, 320, {true, false, true, true}, ids4,
       Join({Regular(1600, 50), Regular(1600, 50, 100000, kT + 1600 * 50 * 320 - 5 * 320, 2),
             Regular(1600, 50, 200000, kT + 2 * 1600 * 50 * 320, 2)}),
       251, {2}},
      // Numbers jumping on twice: a gap value before each second run, in
      // the middle of a batch.
      {"gaps", 4, TFastDataMode::mdfACC, 320, all4, ids4,
       Join({Regular(900, 50), Regular(900, 50, 45'100, kT + 45'100 * 320), Regular(900, 50, 95'000, kT + 95'000 * 320)}),
       0, {}},
      {"analog blocks with gaps", 4, TFastDataMode::mdfADC, 500, all4, {9, 10, 11, 12},
       Join({Regular(2500, 30, 0, kT, 0, 500), Regular(2500, 30, 80'000, kT + 80'000 * 500, 0, 500)}), 13, {9, 12}},
      // The ZUV72's eight analog inputs, standard values on the same
      // channels in between.
      {"eight slots", 8, TFastDataMode::mdfADC, 500, {true, true, true, true, true, true, true, true},
       {0, 1, 2, 3, 4, 5, 6, 7}, Regular(3000, 40, 0, kT, 0, 500), 7, {0, 5, 7, 16}},
      {"eight slots, four filed", 8, TFastDataMode::mdfACC, 320, {true, true, true, true, false, false, false, false},
       {2, 3, 4, 13, 0, 0, 0, 0}, Regular(2000, 50), 101, {13}},
      // Blocks of 1000 lines: two batches and the lines waiting fill the
      // ring, and the decoder waits for the writing to make room.
      {"more lines than the ring holds besides the batches", 4, TFastDataMode::mdfACC, 320, all4, ids4,
       Regular(400, 1000), 0, {}},
      // Blocks of 3000 lines after a batch under way and a full one: the
      // full batch and the lines waiting alone outgrow the ring, and the
      // lines beyond its room are dropped, as on the decoding thread.
      {"the filling batch and the lines waiting outgrow the ring", 4, TFastDataMode::mdfACC, 320, all4, ids4,
       Join({Regular(2700, 50), Regular(120, 3000, 135'000, kT + 135'000 * 320)}), 0, {}},
      // Two filed slots on one channel: the line-by-line writing.
      {"two slots on one channel", 4, TFastDataMode::mdfACC, 320, all4, {2, 3, 2, 13}, Regular(2000, 50), 50, {2, 3}},
  };
  TZUV710 zuv;
  TBufferDataList out{true};
  out.SetUseFileStream(false);
  for (const auto& c : cases) {
    out.SetActiveZUV(&zuv);
    const Result seq = c.slots == 4 ? Decode<4>(c, false, out) : Decode<8>(c, false, out);
    // Full batches launched as they fill, and full batches taking on more
    // lines until the ring runs short (as behind a slow writing).
    for (const bool hold : {false, true}) {
      SCOPED_TRACE(hold ? "batches held" : "batches launched");
      out.SetActiveZUV(&zuv);
      const Result par = c.slots == 4 ? Decode<4>(c, true, out, hold) : Decode<8>(c, true, out, hold);
      EXPECT_EQ(par.order, seq.order) << c.what;
      ASSERT_EQ(par.samples.size(), seq.samples.size()) << c.what;
      std::size_t total = 0;
      for (const auto& [ch, v] : seq.samples) {
        total += v.size();
        const auto it = par.samples.find(ch);
        ASSERT_NE(it, par.samples.end()) << c.what << " channel " << ch;
        EXPECT_EQ(it->second.size(), v.size()) << c.what << " channel " << ch;
        EXPECT_TRUE(it->second == v) << c.what << " channel " << ch;
      }
      EXPECT_GT(total, 60'000u) << c.what;  // the batches were reached
    }
  }
}

TEST(FastDataBatches, FailedTemporaryWriteOnThePoolReachesTheDecoder) {
  TZUV710 zuv;
  TBufferDataList out{true};
  out.SetUseFileStream(true);
  out.SetActiveZUV(&zuv);
  std::string error;
  int err = 0;
  {
    // The files may grow to 256 KiB only; each slot's file takes about 1.5 MB.
    const testfs::TFileSizeLimit cap(256 * 1024);
    ASSERT_TRUE(cap.Ok());
    TFastData fd;
    try {
      fd.Start(out);
      fd.SetMode(TFastDataMode::mdfACC);
      TFastDataLine filed;
      filed.valid = {true, true, true, false};
      fd.SetChData(filed);
      fd.SetInterval(320);
      fd.SetChID({2, 3, 4, 13});
      for (const Blk& b : Regular(10'000, 50)) {
        TFastDataHeader h;
        h.no = b.no;
        h.time = b.time;
        fd.NewBlock(h);
        for (int i = 0; i < b.lines; ++i) {
          TFastDataLine l;
          l.ch = {static_cast<std::int16_t>(i), 1, 2, 3};
          fd.AddData(l);
        }
      }
      fd.Finish();
    } catch (const std::system_error& e) {
      error = e.what();
      err = e.code().value();
    }
    fd.Abandon();
  }
  bool named = false;
  for (int i = 0; i < out.Count(); ++i)
    named = named || error.find("cannot write " + out.GetItem(i)->ExtFileName()) != std::string::npos;
  EXPECT_TRUE(named) << error;
  EXPECT_EQ(err, EFBIG);
  out.ClearAll();
}

}  // namespace
