// The burst assembler of the fast-recording loggers. A burst block brings
// the number and time of its first regular sample and a run of sample
// lines, some of them pretrigger lines that precede a shock. The block times
// are coarse, so the sample interval is estimated from the times and sample
// numbers of neighbouring blocks (median with a 10 % band); pretrigger
// samples are dated backwards from the trigger, missing samples get a gap
// value, shock events do not overlap, and analog blocks keep the nominal
// interval. Blocks wait in a ring and are written in batches; a batch's
// samples reach the slots' buffers on the worker pool while the decoder
// files the next batch's lines.
//
// The slot count is a parameter: the ZUV710 lines have four channels, the
// ZUV72 lines eight.
#pragma once
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "sillek/buffers/uBuffers.h"
#include "sillek/common/uWorkPool.h"

namespace sillek {

enum class TFastDataMode { mdfNEW, mdfACC, mdfSHOCK, mdfADC };
enum class TTimeState { ttsEMPTY, ttsFIRST, ttsREADY };

struct TFastDataHeader {
  std::uint8_t ctrl = 0;  // bit 0: continues the current block; bit 1: starts a shock event
  std::int16_t dt = 0;    // for the page decoder's header time
  std::int16_t dt2 = 0;   // span of the block's regular samples in 1/1024 s
  std::uint8_t rate = 0, mask = 0;
  std::uint32_t no = 0;   // number of the block's first regular sample
  std::int64_t time = 0;  // time of that sample, ticks
};

template <int N>
struct TFastDataLineT {
  std::array<bool, N> valid{};
  std::array<std::int16_t, N> ch{};
  bool pretrigger = false;
};

struct TFastTimeRec {
  std::uint16_t ctrl = 0;
  std::uint32_t link = 0;  // first line in the line ring
  std::uint16_t cntAll = 0, cntPre = 0;
  std::uint32_t No = 0;
  std::int64_t time = 0;
  std::int16_t dt = 0, dt2 = 0;
  std::int64_t calc_dt = 0;
  bool dt_ok = false;
  // The interval against the next block, worked out once both are
  // registered: a block stays waiting over several estimates.
  bool pair_known = false, pair_ok = false;
  std::int64_t pair_dt = 0;
};

template <int N>
class TFastDataT {
 public:
  static constexpr int kSlots = N;
  static constexpr std::uint32_t kTimeRing = 1000;
  static constexpr std::uint32_t kDataRing = 200000;
  static constexpr std::int64_t kSplitTicks = 614'400'000;  // 600 s
  static constexpr std::int64_t kShockPause = 512'000;      // 0.5 s
  static constexpr std::int16_t kGap = 0x7FF0;
  using TLine = TFastDataLineT<N>;

  // Allocates the rings and resets the state for one recording; values go
  // to `out` (the program's read list unless given).
  void Start();
  void Start(TBufferDataList& out);
  // The first call of a recording fixes the mode: true then, false after.
  bool SetMode(TFastDataMode mode);
  TFastDataMode GetMode() const { return FMode; }
  void SetChID(const std::array<std::uint32_t, N>& ids) {
    FChID = ids;
    FSlotsApart = CheckSlotsApart();
  }
  void SetChData(const TLine& line) {
    FChValid = line.valid;
    FSlotsApart = CheckSlotsApart();
  }
  void SetInterval(std::int64_t interval) { FNomDT = FLastDT = interval; }
  bool NewBlock(const TFastDataHeader& header);
  bool LinkBlock(const TFastDataHeader& header);
  // Files one line into the block being filled. Lines need a registered
  // block, and room: the batching keeps far fewer lines waiting than the
  // ring holds, so only damaged input finds none.
  void AddData(const TLine& line) {
    std::uint32_t room;
    std::array<std::int16_t, N>* to = LineRoom(1, room);
    if (room == 0) return;
    // All slots at once: those not filed are never written out.
    *to = line.ch;
    TakeLines(1, line.pretrigger ? 1 : 0);
  }
  // The place for the next lines of the block being filled, for a decoder
  // that writes the lines' values itself: `room` is how many of the next
  // `want` lines AddData would take, no more than fit before the ring's
  // end (0 when it would take none). TakeLines then files the first n of
  // them, `pretrigger` of them pretrigger lines.
  std::array<std::int16_t, N>* LineRoom(std::uint32_t want, std::uint32_t& room) {
    room = 0;
    if (FTime.empty() || FTimeState == TTimeState::ttsEMPTY) return nullptr;
    const TFastTimeRec& b = FTime[FTimeNextPtr];
    const std::uint32_t first = DNext(FDataNewPtr);
    room = std::min({want, kDataRing - FHeld, std::uint32_t{0xFFFF} - b.cntAll, kDataRing - first});
    // Lines of written blocks whose samples are still to reach their
    // buffers keep their place: the room comes once they have, the batch
    // under way's first.
    if (kDataRing - FHeld - FUnwritten < room) {
      Complete();
      if (kDataRing - FHeld - FUnwritten < room) Settle();
    }
    ClaimAhead(first, room);
    return &FData[first].value;
  }
  void TakeLines(std::uint32_t n, std::uint32_t pretrigger) {
    if (n == 0) return;
    TFastTimeRec& b = FTime[FTimeNextPtr];
    const std::uint32_t first = DNext(FDataNewPtr);
    if (b.cntAll == 0) b.link = first;
    FDataNewPtr = first + n - 1;
    b.cntAll = static_cast<std::uint16_t>(b.cntAll + n);
    b.cntPre = static_cast<std::uint16_t>(b.cntPre + pretrigger);
    FHeld += n;
  }
  // Completes the block being filled, writes everything held, frees the rings.
  void Finish();

  // A sample of `channel` from outside the bursts, through the list: when
  // the channel's buffer is one of the slots', after the slot's samples
  // still to be written.
  void AddIntData(TBufferDataList& out, std::uint32_t channel, std::int64_t time, std::int16_t value) {
    if ((FWriting || FBatch[static_cast<std::size_t>(FFilling)].busy) && &out == FOut)
      PlanValue(channel, time, value);
    else
      out.AddIntData(channel, time, value);
  }
  // Returns once every sample handed over has reached its buffer; throws
  // the first error of the writing (a full disk, say).
  void Settle();
  // The same for a decode given up: waits for the writing under way,
  // drops what is not yet handed over, and keeps quiet about errors.
  void Abandon() noexcept;
  // On (the default), a batch's slots are written on the worker pool while
  // the decoder goes on; off, each batch at once on the calling thread.
  void SetParallelWrites(bool on) { FParallel = on; }
  // For the tests: a full batch goes on taking lines until the ring runs
  // short, as though the batch under way were never written.
  void SetHoldFullBatches(bool on) { FHoldFull = on; }

  // Exposed for the numeric checks of the interval estimate.
  static bool DtBetween(std::int64_t t1, std::uint32_t no1, std::int64_t t2, std::uint32_t no2, std::int64_t& dt);

 private:
  struct TDataRec {
    std::array<std::int16_t, N> value{};
  };
  // The runs step through one slot of the ring's lines N values apart.
  static_assert(sizeof(TDataRec) == N * sizeof(std::int16_t));
  static std::uint32_t TNext(std::uint32_t i) { return i + 1 == kTimeRing ? 0 : i + 1; }
  static std::uint32_t TPrev(std::uint32_t i) { return i == 0 ? kTimeRing - 1 : i - 1; }
  static std::uint32_t DNext(std::uint32_t i) { return i + 1 == kDataRing ? 0 : i + 1; }
  // The ring's lines were last read by the pool's writer, on another core:
  // those kClaimAhead lines on from the next n are asked for to be written
  // well before the decoder stores into them, so its stores do not wait
  // for each line to come over.
  static constexpr std::uint32_t kClaimAhead = 8192;
  void ClaimAhead(std::uint32_t first, std::uint32_t n) const {
    constexpr std::uint32_t kPerCacheLine = 64 / sizeof(TDataRec);
    std::uint32_t i = first + kClaimAhead;
    if (i >= kDataRing) i -= kDataRing;
    for (std::uint32_t k = 0; k < n; k += kPerCacheLine) {
      const TDataRec* p = &FData[i];
#if defined(__x86_64__) || defined(__i386__)
      asm volatile("prefetchw (%0)" : : "r"(p));
#else
      __builtin_prefetch(p, 1);
#endif
      i += kPerCacheLine;
      if (i >= kDataRing) i -= kDataRing;
    }
  }
  std::uint32_t Waiting() const;
  void Register(const TFastDataHeader& header);
  void ProcessBlocks(bool flush);
  std::int64_t BlockDt(std::int64_t t, std::uint32_t no);
  void EmitBlock(TFastTimeRec& block, bool firstOfRun);
  void EmitAdcBlock();
  void WriteGapMarker(std::int64_t t);
  // True when every filed slot has a channel of its own: then each slot's
  // samples may go to its buffer in one run, and every buffer still gets
  // its samples in the order of the line-by-line writing. Known from the
  // slots' channels and filing, so it is worked out when they are set.
  bool SlotsApart() const { return FSlotsApart; }
  bool CheckSlotsApart() const;
  // Writes `count` lines of the line ring from `idx` on, the k-th at
  // first + k * dt, slot by slot: a run over the lines for each filed slot,
  // two where the ring wraps. A slot's first sample goes through the list,
  // which creates its buffer; in slot order, as the line-by-line writing
  // creates them.
  void WriteRuns(std::uint32_t idx, std::uint32_t count, std::int64_t first, std::int64_t dt);

  // The writing of the slots' buffers is planned on the decoding thread,
  // in the order the samples are made, and done later in batches: each
  // slot's buffer takes its pieces in order, the slots side by side. A
  // buffer is only ever looked up or created through the list on the
  // decoding thread, in the order of the line-by-line writing; the pool
  // only appends to buffers that exist.
  static constexpr std::uint32_t kOneValue = 0xFFFFFFFF;
  // A batch is handed over once it holds this many lines.
  // Large, so a hand-over costs little; two batches and the lines waiting
  // still fit into the ring (see LineRoom for when they would not).
  static constexpr std::uint32_t kBatchLines = 65536;
  struct TPiece {
    std::int64_t first, dt;
    std::uint32_t line;   // of the values' first line; kOneValue: `value` at `first`
    std::uint32_t count;  // lines, from `line` on round the ring
    std::int16_t value;
  };
  struct TSlotWork {
    TBufferIntData* buffer = nullptr;
    std::vector<TPiece> pieces;
  };
  struct TBatch {
    std::array<TSlotWork, N> slots;
    std::uint32_t lines = 0;  // of the line ring, read by the pieces
    bool busy = false;        // pieces planned
  };
  // Plans a sample of slot s for buffer b (merging runs that go on).
  void Plan(int s, TBufferIntData* b, const TPiece& piece);
  void PlanValue(std::uint32_t channel, std::int64_t time, std::int16_t value);
  void WriteSlot(int s, const TSlotWork& work) const;
  // Writes the slots one after the other, in slot order.
  void WriteBatch(const TBatch& batch) const;
  // Hands the filling batch over (after waiting for the one under way),
  // or, with the parallel writes off, writes it at once.
  void Launch();
  // Launches the filling batch once it holds kBatchLines (every block's,
  // with the parallel writes off). While the batch under way is still
  // being written, a full one takes on more lines instead of waiting for
  // it, until the ring's lines run within kLaunchMargin of its end.
  static constexpr std::uint32_t kLaunchMargin = kBatchLines / 4;
  void LaunchWhenFull();
  // Waits for the batch under way; rethrows its first error.
  void Complete();
  // Empties a batch and frees the ring lines it read.
  void Free(TBatch& batch);
  // Frees a batch written (or failed) when it goes.
  struct TReleased {
    TFastDataT& f;
    TBatch& b;
    ~TReleased();
  };
  // The buffers of the slots' channels, kept at hand while a block is
  // written; a slot's buffer is looked up at its first sample.
  struct TSlotSinks {
    explicit TSlotSinks(const TFastDataT& fast) : f(fast) {}
    void WriteLine(const TDataRec& d, std::int64_t t) {
      for (int s = 0; s < N; ++s) {
        if (!f.FChValid[s]) continue;
        if (TBufferIntData* b = at[s]) {
          b->AddIntData(t, d.value[s]);
        } else {
          f.FOut->AddIntData(f.FChID[s], t, d.value[s]);
          at[s] = f.FOut->IntBufferOf(f.FChID[s]);
        }
      }
    }
    const TFastDataT& f;
    std::array<TBufferIntData*, N> at{};
  };
  void Release(const TFastTimeRec& block);

  TBufferDataList* FOut = nullptr;
  TFastDataMode FMode = TFastDataMode::mdfNEW;
  std::array<std::uint32_t, N> FChID{};
  std::array<bool, N> FChValid{};
  bool FSlotsApart = true;
  std::vector<TFastTimeRec> FTime;
  std::uint32_t FTimeFirstPtr = 0, FTimeLastPtr = 0, FTimeNextPtr = 0;
  TTimeState FTimeState = TTimeState::ttsEMPTY;
  // The data ring comes zeroed from calloc, which leaves memory fresh from
  // the system as it is: those pages are mapped only when the decoder first
  // stores into them, so a short recording need not clear megabytes first.
  struct TFreeRing {
    void operator()(TDataRec* p) const { std::free(p); }
  };
  std::unique_ptr<TDataRec[], TFreeRing> FData;
  std::uint32_t FDataNewPtr = 0;
  std::uint32_t FHeld = 0;  // lines stored and not yet written
  bool FLink = false;
  std::uint32_t FLinkNo = 0;
  std::int64_t FNomDT = 0, FLastDT = 0;
  bool FCanCalcDT = false;
  std::int64_t FRefTime = 0;
  std::uint32_t FRefNo = 0;
  std::int64_t FLastTime = -1;
  std::uint32_t FLastNo = 0;
  bool FFirstGAP = true;
  std::int64_t FTimeNextShock = 0;
  std::int64_t FTimeLastShock = -1;

  std::uint32_t FUnwritten = 0;  // lines of the ring the batches still read
  bool FParallel = true;
  std::array<TBatch, 2> FBatch;
  int FFilling = 0;       // the batch being planned; the other one is under way
  bool FWriting = false;  // the other one is under way
  std::atomic<bool> FWritten{false};  // and its task has ended
  bool FHoldFull = false;
  // Last, so it goes first: its tasks read the ring and the batches.
  TWorkGroup FGroup;
};

extern template class TFastDataT<4>;
extern template class TFastDataT<8>;

using TFastData = TFastDataT<4>;
using TFastDataLine = TFastDataLineT<4>;

// The program-wide assembler of the ZUV710 decoders.
TFastData& FastDataZUV710();

}  // namespace sillek
