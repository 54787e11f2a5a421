// The samples of one page gathered per channel and handed to the sample
// buffers in runs. A single AddIntData or AddSingleData loads and stores the
// buffer's write state (block position, last time, step, count) for every
// sample, because the block's byte stores may alias it; a run keeps that
// state in registers. A decoder's page loop calls Add for each sample and
// Flush at the end of the page.
//
// Gathering costs about as many instructions as the single append saves;
// it pays where the single appends' state traffic holds the loop up (the
// channel-list pages: about a third less decode time). The ZUV610 loop,
// which keeps its own state in registers, was not faster with it: its
// usual pages hand their runs straight from the page (ReadRegularPage),
// the others append one sample at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sillek/buffers/uBuffers.h"

namespace sillek {

// What a run of int records and a run of singles take from the read list.
template <class TValue>
struct TRunKind;

template <>
struct TRunKind<std::int16_t> {
  using Buffer = TBufferIntData;
  static Buffer* BufferOf(TBufferDataList& list, std::uint32_t channel) { return list.IntBufferOf(channel); }
  static void AddToList(TBufferDataList& list, std::uint32_t channel, std::int64_t time, std::int16_t value) {
    list.AddIntData(channel, time, value);
  }
  static void AddOne(Buffer& b, std::int64_t time, std::int16_t value) { b.AddIntData(time, value); }
  static void AddRun(Buffer& b, const std::int64_t* times, const std::int16_t* values, std::size_t n) {
    b.AddIntRun(times, values, n);
  }
};

template <>
struct TRunKind<float> {
  using Buffer = TBufferSingleData;
  static Buffer* BufferOf(TBufferDataList& list, std::uint32_t channel) { return list.SingleBufferOf(channel); }
  static void AddToList(TBufferDataList& list, std::uint32_t channel, std::int64_t time, float value) {
    list.addSingleData(channel, time, value);
  }
  static void AddOne(Buffer& b, std::int64_t time, float value) { b.AddSingleData(time, value); }
  static void AddRun(Buffer& b, const std::int64_t* times, const float* values, std::size_t n) {
    b.AddSingleRun(times, values, n);
  }
};

// Each buffer gets its samples in the order of Add, and a buffer's very
// first sample goes through the list at once, so the list creates its
// buffers in the order of their first sample. Samples of different buffers
// may reach them in another order than Add's; a buffer's own never do.
// So nothing else may write to the active model's buffers between an Add
// and the next Flush: a decoder with other records that write samples
// flushes before them.
//
// Channels at or above kChannels, channels beyond the first kSlots of a
// page, and channels whose buffer takes the other kind of record go to
// their buffer one sample at a time, as before.
//
// Lives on the decoder's stack for one page. The arrays are not cleared:
// a slot's entries are written before they are read.
template <class TValue, std::size_t kSlots = 16, std::size_t kRun = 128>
class TPageRuns {
  using Kind = TRunKind<TValue>;
  using Buffer = typename Kind::Buffer;

 public:
  static constexpr std::uint32_t kChannels = 128;

  explicit TPageRuns(TBufferDataList& list) : FList(list) { std::memset(FSlotOf, kUnseen, sizeof FSlotOf); }
  TPageRuns(const TPageRuns&) = delete;
  TPageRuns& operator=(const TPageRuns&) = delete;

  // Inline in the page loops: it runs once for every sample.
  [[gnu::always_inline]] void Add(std::uint32_t channel, std::int64_t time, TValue value) {
    if (channel < kChannels) [[likely]] {
      const unsigned s = FSlotOf[channel];
      if (s < kSlots) [[likely]] {
        const std::uint32_t n = FLen[s];
        FTimes[s][n] = time;
        FValues[s][n] = value;
        if (n + 1 == kRun) [[unlikely]] {
          Hand(s, n + 1);
          return;
        }
        FLen[s] = n + 1;
        return;
      }
      if (s == kUnseen) {
        First(channel, time, value);
        return;
      }
      if (Buffer* b = FDirect[channel]) {
        Kind::AddOne(*b, time, value);
        return;
      }
    }
    Kind::AddToList(FList, channel, time, value);
  }

  // Hands every gathered sample to its buffer. At the end of the page, and
  // before anything else writes to the buffers.
  void Flush() {
    for (std::size_t s = 0; s < FSlots; ++s)
      if (const std::uint32_t n = FLen[s]) Hand(s, n);
  }

 private:
  static constexpr std::uint8_t kUnseen = 0xFF;
  static constexpr std::uint8_t kDirect = 0xFE;
  static_assert(kSlots < kDirect && kRun > 0 && kRun <= UINT32_MAX);

  // The slot's n samples to its buffer, out of line: the page loop stays
  // small.
  [[gnu::noinline]] void Hand(std::size_t s, std::uint32_t n) {
    FLen[s] = 0;
    Kind::AddRun(*FBuffer[s], FTimes[s], FValues[s], n);
  }

  // The channel's first sample of the page. A buffer that does not exist
  // yet is made by this sample through the list; later samples gather in
  // a slot while one is free.
  [[gnu::noinline]] void First(std::uint32_t channel, std::int64_t time, TValue value) {
    Buffer* b = Kind::BufferOf(FList, channel);
    std::uint32_t n = 1;
    if (!b) {
      Kind::AddToList(FList, channel, time, value);
      b = Kind::BufferOf(FList, channel);
      n = 0;
    }
    if (!b || FSlots == kSlots) {
      FSlotOf[channel] = kDirect;
      FDirect[channel] = b;
      if (b && n) Kind::AddOne(*b, time, value);
      return;
    }
    const std::size_t s = FSlots++;
    FSlotOf[channel] = static_cast<std::uint8_t>(s);
    FBuffer[s] = b;
    FTimes[s][0] = time;
    FValues[s][0] = value;
    FLen[s] = n;
  }

  TBufferDataList& FList;
  std::size_t FSlots = 0;
  // By channel: its slot, kDirect, or kUnseen before its first sample.
  std::uint8_t FSlotOf[kChannels];
  // The buffer of a kDirect channel; null for one the list takes.
  Buffer* FDirect[kChannels];
  Buffer* FBuffer[kSlots];
  // Gathered samples by slot; 32 bits, so the stores of times and values
  // cannot alias them.
  std::uint32_t FLen[kSlots];
  std::int64_t FTimes[kSlots][kRun];
  TValue FValues[kSlots][kRun];
};

}  // namespace sillek
