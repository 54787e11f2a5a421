/*
 * Turns blocks of fast samples into timed values in the channel buffers. Headers arrive through
 * NewBlock, and a block is ready only when its successor's header is there; ready blocks wait in a
 * ring of time records while their sample lines sit in a data ring. ProcessBlocks or EmitAdcBlock
 * then gives each line a time and plans pieces into one of two batches, one being filled while the
 * other may be written by a background task. Start must come first, and Finish has to end the
 * decode, since the last block has no successor.
 */
#include "sillek/pages/uFastData.h"

#include <algorithm>
#include <new>

#include "sillek/buffers/uBuffers.h"

namespace sillek {

template <int N>
void TFastDataT<N>::Start() {
  Start(ReadBufferList());
}

template <int N>
void TFastDataT<N>::Start(TBufferDataList& out) {
  // A writing still under way reads the data ring, so it must end before the ring is replaced
  // below.
  Abandon();
  FUnwritten = 0;
  // Only the address is kept: the list must outlive the decode, up to Finish or the next Start.
  FOut = &out;
  FTime.assign(kTimeRing, TFastTimeRec{});
  FData.reset(static_cast<TDataRec*>(std::calloc(kDataRing, sizeof(TDataRec))));
  if (!FData) throw std::bad_alloc();
  // A negative time means that no run is open. ProcessBlocks then takes the start time from the
  // next block instead of counting on.
  FLastTime = -1;
  FLastNo = 0;
  FMode = TFastDataMode::mdfNEW;
  FTimeState = TTimeState::ttsEMPTY;
  FTimeFirstPtr = FTimeLastPtr = FTimeNextPtr = 0;
  FDataNewPtr = 0;
  FHeld = 0;
  FLink = false;
  FLinkNo = 0;
  FCanCalcDT = false;
  FFirstGAP = true;
  FTimeNextShock = 0;
  FTimeLastShock = -1;
}

template <int N>
bool TFastDataT<N>::SetMode(TFastDataMode mode) {
  // The mode can be chosen once per Start; a later call is refused, so a decode cannot change its
  // timing rules halfway.
  if (FMode != TFastDataMode::mdfNEW) return false;
  FMode = mode;
  return true;
}

template <int N>
std::uint32_t TFastDataT<N>::Waiting() const {
  if (FTimeState != TTimeState::ttsREADY) return 0;
  // The ring may have wrapped between first and last. With R records, first at R - 3 and last at
  // 2, this gives 6 - R, and adding R yields the 6 waiting blocks. Last directly before first
  // means none.
  std::int64_t n = static_cast<std::int64_t>(FTimeLastPtr) - FTimeFirstPtr + 1;
  if (n < 0) n += kTimeRing;
  return static_cast<std::uint32_t>(n);
}

template <int N>
void TFastDataT<N>::Register(const TFastDataHeader& h) {
  // The new block takes the slot after the last complete one and stays outside Waiting() until the
  // next header moves FTimeLastPtr onto it.
  FTimeNextPtr = TNext(FTimeLastPtr);
  TFastTimeRec& r = FTime[FTimeNextPtr];
  // The slot may hold an old block, so its counts and cached estimates have to go before the new
  // header is stored.
  r = TFastTimeRec{};
  r.ctrl = h.ctrl;
  r.No = h.no;
  r.time = h.time;
  r.dt = h.dt;
  r.dt2 = h.dt2;
  FLinkNo = h.no;
  FLink = false;
}

template <int N>
bool TFastDataT<N>::NewBlock(const TFastDataHeader& h) {
  if (FTime.empty()) return false;  // not started
  switch (FTimeState) {
    case TTimeState::ttsEMPTY:
      FTimeState = TTimeState::ttsFIRST;
      Register(h);
      return true;
    case TTimeState::ttsFIRST:
      // The second header completes the first block, so the first and last pointers both move onto
      // it and exactly one block is waiting.
      FTimeState = TTimeState::ttsREADY;
      FTimeLastPtr = TNext(FTimeLastPtr);
      FTimeFirstPtr = FTimeLastPtr;
      Register(h);
      break;
    case TTimeState::ttsREADY:
      FTimeLastPtr = TNext(FTimeLastPtr);
      Register(h);
      break;
  }
  // ADC blocks are timed from their own header and the nominal interval, so each can go out at
  // once without neighbours for an estimate.
  if (FMode == TFastDataMode::mdfADC) {
    EmitAdcBlock();
    return true;
  }
  const std::uint32_t n = Waiting();
  if (n == 0) return true;
  const TFastTimeRec& last = FTime[FTimeLastPtr];
  const TFastTimeRec& next = FTime[FTimeNextPtr];
  // A new event shows either in bit 1 of ctrl or in a number that does not follow on: a block with
  // No 100, 50 lines and none before No must be followed by 150.
  const bool newEvent = (next.ctrl & 2) != 0 || last.No + last.cntAll - last.cntPre != next.No;
  if (FMode == TFastDataMode::mdfSHOCK && newEvent) {
    const std::int64_t from = next.time - static_cast<std::int64_t>(next.cntPre) * FNomDT;
    FTimeNextShock = from < 0 ? 0 : from;
    ProcessBlocks(true);
    // The limit keeps the event just written from running into the next
    // one. The next event's own lines all lie after it, so it must not
    // stay: a later batch of that event would lose every line.
    FTimeNextShock = 0;
  } else if (next.time > last.time + kSplitTicks) {
    ProcessBlocks(true);
  } else if (n > 100) {
    ProcessBlocks(false);
  }
  return true;
}

template <int N>
bool TFastDataT<N>::LinkBlock(const TFastDataHeader& h) {
  // A continuation is taken once per header and only with the same number; a second one, or one
  // for another block, is refused and leaves the state as it was.
  if (FTime.empty() || FTimeState == TTimeState::ttsEMPTY) return false;  // no block to continue
  if (FLink || h.no != FLinkNo) return false;
  FLink = true;
  return true;
}

template <int N>
bool TFastDataT<N>::DtBetween(std::int64_t t1, std::uint32_t no1, std::int64_t t2, std::uint32_t no2,
                              std::int64_t& dt) {
  const std::uint32_t d = no2 - no1;
  // Equal numbers would divide by zero, so there is no estimate and dt stays untouched.
  if (d == 0) return false;
  std::int64_t q = (t2 - t1) / static_cast<std::int64_t>(d);
  if (no2 < no1) q = -q;
  if (q < 0) return false;
  dt = q;
  return true;
}

template <int N>
std::int64_t TFastDataT<N>::BlockDt(std::int64_t t, std::uint32_t no) {
  // Once the running clock has reached the reference, no interval can be worked out from it, and
  // the last one stays in use.
  if (t >= FRefTime) FCanCalcDT = false;
  std::int64_t dt;
  if (FCanCalcDT && DtBetween(t, no, FRefTime, FRefNo, dt)) return dt;
  return FLastDT;
}

template <int N>
void TFastDataT<N>::ProcessBlocks(bool flush) {
  std::uint32_t n = Waiting();
  if (n == 0) return;
  // Ten percent either side, both ends included: for 500 the band runs from 450 to 550.
  const auto inBand = [](std::int64_t v, std::int64_t mid) { return v >= mid - mid / 10 && v <= mid + mid / 10; };
  if (n >= 2) {
    // Estimates over the n - 1 oldest blocks, each against its successor.
    const std::uint32_t m = n - 1;
    std::int64_t usable[kTimeRing];
    std::uint32_t count = 0;
    std::uint32_t k = FTimeFirstPtr;
    for (std::uint32_t i = 0; i < m; ++i, k = TNext(k)) {
      TFastTimeRec& b = FTime[k];
      b.calc_dt = 0;
      b.dt_ok = false;
      // Estimates need at least three waiting blocks. With two there would be a single estimate
      // and nothing to check it against.
      if (m >= 2) {
        // Header time and number do not change after Register, so the division is done once per
        // pair and reused when the block is still waiting in a later call.
        if (!b.pair_known) {
          const TFastTimeRec& s = FTime[TNext(k)];
          b.pair_ok = DtBetween(b.time, b.No, s.time, s.No, b.pair_dt);
          b.pair_known = true;
        }
        if (b.pair_ok) {
          b.calc_dt = b.pair_dt;
          b.dt_ok = true;
          usable[count++] = b.pair_dt;
        }
      }
    }
    std::int64_t median = 0;
    if (count > 0) {
      // Only the middle element has to be in place, so a full sort is not needed. Of 98, 100 and
      // 250 the median is 100, and 250 then falls outside the band of 90 to 110.
      std::nth_element(usable, usable + count / 2, usable + count);
      median = usable[count / 2];
    }
    k = FTimeFirstPtr;
    for (std::uint32_t i = 0; i < m; ++i, k = TNext(k))
      if (FTime[k].dt_ok && !inBand(FTime[k].calc_dt, median)) FTime[k].dt_ok = false;
  } else {
    FCanCalcDT = false;
    // A lone block opening a run has no neighbour, so its header supplies the interval: dt2 50
    // over 100 regular lines gives 500. It is used only within ten percent of the nominal
    // interval; otherwise the previous FLastDT stays.
    if (FLastTime < 0) {
      TFastTimeRec& b = FTime[FTimeFirstPtr];
      const int regular = b.cntAll - b.cntPre;
      b.dt_ok = regular != 0;
      b.calc_dt = regular != 0 ? static_cast<std::int64_t>(b.dt2) * 1000 / regular : 0;
      if (b.dt_ok && !inBand(b.calc_dt, FNomDT)) b.dt_ok = false;
      if (b.dt_ok) FLastDT = b.calc_dt;
    }
  }
  // Without a flush the newer half stays back to serve as reference. Of 101 waiting blocks 50 go
  // out, and the search below looks only at blocks after those.
  if (!flush && n > 1) n /= 2;
  if (n > 1) {
    FCanCalcDT = false;
    // Searches backwards for the newest block with a trusted estimate, because a distant reference
    // averages over more lines. The last block is left out, as it has no estimate.
    std::uint32_t k = TPrev(FTimeLastPtr);
    for (std::uint32_t i = 0; i + 1 < n; ++i, k = TPrev(k)) {
      if (FTime[k].dt_ok) {
        FCanCalcDT = true;
        FRefTime = FTime[k].time;
        FRefNo = FTime[k].No;
        break;
      }
    }
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    TFastTimeRec& b = FTime[FTimeFirstPtr];
    if (FLastTime < 0) {
      FLastTime = b.time;
      FLastNo = b.No;
      FLastDT = BlockDt(FLastTime, FLastNo);
      // Sets the clock one interval before the first line, since EmitBlock steps before it writes.
      // Line No then falls exactly on the header's time, with cntPre lines ahead of it.
      FLastTime -= (static_cast<std::int64_t>(b.cntPre) + 1) * FLastDT;
      EmitBlock(b, true);
    } else {
      FLastDT = BlockDt(FLastTime, FLastNo);
      EmitBlock(b, false);
    }
    // In a flush the reference steers only the first block; the others keep the interval found for
    // it.
    if (flush) FCanCalcDT = false;
    FTimeFirstPtr = TNext(FTimeFirstPtr);
  }
  if (flush) {
    FLastTime = -1;
    // The block behind FTimeNextPtr is still being filled, so the state returns to one open block,
    // and the next header makes it the first of a new run.
    FTimeState = TTimeState::ttsFIRST;
    // A flush ends an event or a run of blocks: its samples are in the
    // buffers when it returns.
    Settle();
  } else {
    LaunchWhenFull();
  }
}

template <int N>
void TFastDataT<N>::WriteGapMarker(std::int64_t t) {
  // With separate channels the marker is planned, so that it lands behind samples still waiting in
  // a batch. A channel without a buffer gets one through the list.
  const bool apart = SlotsApart();
  for (int s = 0; s < N; ++s) {
    if (!FChValid[s]) continue;
    if (TBufferIntData* b = FOut->IntBufferOf(FChID[s]); b && apart)
      Plan(s, b, TPiece{t, 0, kOneValue, 1, kGap});
    else
      FOut->AddIntData(FChID[s], t, kGap);
  }
}

template <int N>
void TFastDataT<N>::Release(const TFastTimeRec& block) {
  // Called after the block has been planned: its lines pass from held to unwritten, so they count
  // as occupied in the ring until their batch is freed.
  FHeld = block.cntAll > FHeld ? 0 : FHeld - block.cntAll;
  FUnwritten += block.cntAll;
  FBatch[FFilling].lines += block.cntAll;
}

template <int N>
void TFastDataT<N>::EmitBlock(TFastTimeRec& block, bool firstOfRun) {
  const std::uint32_t s = block.No - block.cntPre;
  const std::uint32_t b = s - FLastNo;
  FLastNo = s - 1;
  const bool shock = FMode == TFastDataMode::mdfSHOCK;
  // Missing lines still take up time. If the last line was 100 and this block starts at 104, b is
  // 4 and the clock moves on by three intervals.
  if (!firstOfRun && (FMode == TFastDataMode::mdfACC || FMode == TFastDataMode::mdfADC) && b > 1)
    FLastTime += static_cast<std::int64_t>(b - 1) * FLastDT;
  const bool gap = b > 10 || (shock && (block.ctrl & 2)) ||
                   (shock && FTimeLastShock > 0 && FLastTime - FTimeLastShock > kShockPause);
  if (gap) {
    if (FFirstGAP)
      FFirstGAP = false;
    else
      WriteGapMarker(FLastTime + FLastDT - 1);
  }
  const std::int64_t dt = FLastDT;
  // Writing slot by slot needs a different channel in each slot. If two shared a buffer, one
  // slot's whole run would come before the other's samples, so such blocks go line by line.
  if (dt >= 0 && SlotsApart()) {
    // The line times rise, so the lines that overlap the next event
    // (from FTimeNextShock on) are the block's last ones.
    const std::int64_t t0 = FLastTime;
    std::uint32_t keep = block.cntAll;
    if (shock && FTimeNextShock > 0) {
      const std::int64_t room = FTimeNextShock - t0;  // the k-th line (from 1) stays while k * dt < room
      if (room <= 0)
        keep = 0;
      else if (dt > 0)
        keep = static_cast<std::uint32_t>(std::min<std::int64_t>(keep, (room - 1) / dt));
    }
    WriteRuns(block.link, keep, t0 + dt, dt);
    // Time and number advance by all lines, including those cut off at the next event, so the
    // following block is measured from the true end.
    FLastTime = t0 + static_cast<std::int64_t>(block.cntAll) * dt;
    FLastNo += block.cntAll;
  } else {
    // The sinks write directly, so planned samples must be in the buffers first to keep their
    // order.
    Settle();
    TSlotSinks out(*this);
    std::uint32_t idx = block.link;
    for (std::uint32_t i = 0; i < block.cntAll; ++i, idx = DNext(idx)) {
      FLastTime += FLastDT;
      ++FLastNo;
      if (shock && FTimeNextShock > 0 && FLastTime >= FTimeNextShock) continue;  // overlaps the next event
      out.WriteLine(FData[idx], FLastTime);
    }
  }
  FTimeLastShock = FLastTime;
  Release(block);
}

template <int N>
bool TFastDataT<N>::CheckSlotsApart() const {
  for (int s = 0; s < N; ++s) {
    if (!FChValid[s]) continue;
    for (int r = s + 1; r < N; ++r)
      if (FChValid[r] && FChID[r] == FChID[s]) return false;
  }
  return true;
}

template <int N>
void TFastDataT<N>::WriteRuns(std::uint32_t idx, std::uint32_t count, std::int64_t first, std::int64_t dt) {
  if (count == 0) return;
  for (int s = 0; s < N; ++s) {
    if (!FChValid[s]) continue;
    const std::uint32_t channel = FChID[s];
    TBufferIntData* b = FOut->IntBufferOf(channel);
    std::uint32_t i = idx;
    std::int64_t t = first;
    std::uint32_t left = count;
    if (!b) {
      // The slot's first sample creates its buffer.
      FOut->AddIntData(channel, first, FData[i].value[static_cast<std::size_t>(s)]);
      b = FOut->IntBufferOf(channel);
      i = DNext(i);
      t += dt;
      --left;
      if (!b) {
        // A buffer that does not take int records: each sample through the list.
        for (; left > 0; --left, i = DNext(i), t += dt)
          FOut->AddIntData(channel, t, FData[i].value[static_cast<std::size_t>(s)]);
        continue;
      }
    }
    if (left > 0) Plan(s, b, TPiece{t, dt, i, left, 0});
  }
}

template <int N>
void TFastDataT<N>::Plan(int s, TBufferIntData* b, const TPiece& piece) {
  TSlotWork* work = &FBatch[FFilling].slots[static_cast<std::size_t>(s)];
  if (work->buffer != b) {
    if (work->buffer) {
      // Another buffer for the slot: the slot's earlier samples first.
      Settle();
      work = &FBatch[FFilling].slots[static_cast<std::size_t>(s)];
    }
    work->buffer = b;
  }
  // Set after the possible Settle above, because freeing a batch clears the mark and Launch would
  // then drop the piece.
  FBatch[FFilling].busy = true;
  if (!work->pieces.empty()) {
    TPiece& last = work->pieces.back();
    if (piece.line != kOneValue && last.line != kOneValue && last.dt == piece.dt &&
        last.first + static_cast<std::int64_t>(last.count) * last.dt == piece.first &&
        (last.line + last.count) % kDataRing == piece.line) {
      last.count += piece.count;
      return;
    }
  }
  work->pieces.push_back(piece);
}

template <int N>
void TFastDataT<N>::WriteSlot(int s, const TSlotWork& work) const {
  TBufferIntData* b = work.buffer;
  for (const TPiece& p : work.pieces) {
    if (p.line == kOneValue) {
      b->AddIntData(p.first, p.value);
      continue;
    }
    std::uint32_t i = p.line;
    std::int64_t t = p.first;
    for (std::uint32_t left = p.count; left > 0;) {
      const std::uint32_t part = std::min(left, kDataRing - i);
      // The stride of N assumes that a record is exactly N values with nothing between them;
      // another member in TDataRec would break this.
      b->AddIntRun(t, p.dt, FData[i].value.data() + s, N, part);
      t += static_cast<std::int64_t>(part) * p.dt;
      left -= part;
      i = i + part == kDataRing ? 0 : i + part;
    }
  }
}

template <int N>
void TFastDataT<N>::WriteBatch(const TBatch& batch) const {
  for (int s = 0; s < N; ++s)
    if (!batch.slots[static_cast<std::size_t>(s)].pieces.empty()) WriteSlot(s, batch.slots[static_cast<std::size_t>(s)]);
}

template <int N>
void TFastDataT<N>::Free(TBatch& batch) {
  // Runs on the decoding side once the writing has ended, never inside the task. From here on the
  // ring lines of the batch may be overwritten.
  FUnwritten -= batch.lines;
  for (TSlotWork& w : batch.slots) {
    w.buffer = nullptr;
    w.pieces.clear();
  }
  batch.lines = 0;
  batch.busy = false;
}

template <int N>
TFastDataT<N>::TReleased::~TReleased() {
  f.Free(b);
}

template <int N>
void TFastDataT<N>::Complete() {
  if (!FWriting) return;
  FWriting = false;
  // Declared before the wait so that the batch is freed even when Wait throws an error from the
  // task. The written batch is the one not being filled.
  const TReleased released{*this, FBatch[static_cast<std::size_t>(FFilling ^ 1)]};
  FGroup.Wait();
}

template <int N>
void TFastDataT<N>::Launch() {
  // Only two batches exist, so the earlier one must be finished before the roles are swapped.
  Complete();
  TBatch& batch = FBatch[static_cast<std::size_t>(FFilling)];
  // A batch may have lines but no pieces, for instance when every line was cut off. Its lines must
  // still be given back to the ring.
  if (!batch.busy) {
    Free(batch);
    return;
  }
  if (!FParallel) {
    const TReleased released{*this, batch};
    WriteBatch(batch);
    return;
  }
  // One task for the whole batch: a worker per slot was slower, for the
  // extra wake-ups and because each of them reads every line of the ring
  // the decoding thread then writes again.
  FWritten.store(false, std::memory_order_relaxed);
  FGroup.Run([this, &batch] {
    // The destructor sets the flag even if writing throws; otherwise LaunchWhenFull would go on
    // believing that the task is running.
    struct TEnded {
      std::atomic<bool>& written;
      ~TEnded() { written.store(true, std::memory_order_release); }
    } ended{FWritten};
    WriteBatch(batch);
  });
  FWriting = true;
  FFilling ^= 1;
}

template <int N>
void TFastDataT<N>::LaunchWhenFull() {
  if (FParallel) {
    if (FBatch[static_cast<std::size_t>(FFilling)].lines < kBatchLines) return;
    // The decoder goes on rather than wait for a slow writing (the
    // temporary files' writing holds it up now and then).
    const bool underWay = FWriting && (FHoldFull || !FWritten.load(std::memory_order_acquire));
    // While the other batch is being written, this one may grow beyond its usual size as long as
    // the ring keeps its margin. After that Launch waits, because new samples would overwrite
    // unwritten lines.
    if (underWay && FHeld + FUnwritten + kLaunchMargin < kDataRing) return;
  }
  Launch();
}

template <int N>
void TFastDataT<N>::Settle() {
  // Launch hands over the batch being filled and Complete waits for it, so afterwards nothing is
  // pending and direct writes keep their order.
  Launch();
  Complete();
}

template <int N>
void TFastDataT<N>::Abandon() noexcept {
  try {
    Complete();
  } catch (...) {
    // The decode is given up: its errors went to whoever gave it up.
  }
  // Drops the planned pieces without writing them; the samples of an abandoned decode are lost on
  // purpose.
  Free(FBatch[static_cast<std::size_t>(FFilling)]);
}

template <int N>
void TFastDataT<N>::PlanValue(std::uint32_t channel, std::int64_t time, std::int16_t value) {
  if (TBufferIntData* b = FOut->IntBufferOf(channel)) {
    for (int s = 0; s < N; ++s) {
      const auto k = static_cast<std::size_t>(s);
      // Both batches are checked: the one being filled for the order of samples, the other because
      // a task may be writing that buffer right now. Freed batches hold no buffer and do not
      // match.
      if (FBatch[0].slots[k].buffer == b || FBatch[1].slots[k].buffer == b) {
        Plan(s, b, TPiece{time, 0, kOneValue, 1, value});
        return;
      }
    }
  }
  // A buffer the batches do not write.
  FOut->AddIntData(channel, time, value);
}

template <int N>
void TFastDataT<N>::EmitAdcBlock() {
  if (Waiting() == 0) return;
  TFastTimeRec& block = FTime[FTimeFirstPtr];
  const std::uint32_t s = block.No - block.cntPre;
  const std::uint32_t b = s - FLastNo;
  if (b > 10) {
    if (FFirstGAP)
      FFirstGAP = false;
    else
      WriteGapMarker(FLastTime - 1);
  }
  // ADC blocks restart the clock from each header, so timing errors do not add up. With time 5000,
  // 2 lines before No and an interval of 100, the first line is at 4800.
  FLastTime = block.time - static_cast<std::int64_t>(block.cntPre) * FNomDT;
  // Here FLastNo ends up as the number expected next, not the last one written, so a block that
  // follows on gives b = 0.
  FLastNo = s;
  if (SlotsApart()) {
    WriteRuns(block.link, block.cntAll, FLastTime, FNomDT);
    FLastTime += static_cast<std::int64_t>(block.cntAll) * FNomDT;
    FLastNo += block.cntAll;
  } else {
    Settle();
    TSlotSinks out(*this);
    std::uint32_t idx = block.link;
    for (std::uint32_t i = 0; i < block.cntAll; ++i, idx = DNext(idx)) {
      out.WriteLine(FData[idx], FLastTime);
      FLastTime += FNomDT;
      ++FLastNo;
    }
  }
  Release(block);
  FTimeFirstPtr = TNext(FTimeFirstPtr);
  LaunchWhenFull();
}

template <int N>
void TFastDataT<N>::Finish() {
  if (!FTime.empty() && FTimeState != TTimeState::ttsEMPTY) {
    // The last block was still open for want of a successor. Moving the pointer makes it count as
    // complete, just as another header would.
    if (FTimeState == TTimeState::ttsFIRST) {
      FTimeLastPtr = TNext(FTimeLastPtr);
      FTimeFirstPtr = FTimeLastPtr;
      FTimeState = TTimeState::ttsREADY;
    } else {
      FTimeLastPtr = TNext(FTimeLastPtr);
    }
    // No event follows, so none of the remaining lines may be cut off.
    FTimeNextShock = 0;
    if (FMode == TFastDataMode::mdfADC)
      EmitAdcBlock();
    else
      ProcessBlocks(true);
  }
  // Must come before the rings are released, since planned pieces refer to lines in FData. The
  // emptied FTime then makes NewBlock and LinkBlock refuse input until the next Start.
  Settle();
  std::vector<TFastTimeRec>().swap(FTime);
  FData.reset();
  FTimeState = TTimeState::ttsEMPTY;
}

// The member bodies are visible only here, so another slot count needs its own instantiation line
// or the program will not link.
template class TFastDataT<4>;
template class TFastDataT<8>;

// One decoder for the whole program, created at the first call. All callers share its state, so
// one decode has to end before another starts.
TFastData& FastDataZUV710() {
  static TFastData data;
  return data;
}

}  // namespace sillek
