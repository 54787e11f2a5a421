// Per-channel sample buffers. Decoding gives millions of (time, value)
// samples per channel long before the user chooses what to write, so each
// channel keeps one small block in memory and spills full blocks to a
// temporary file of its own; the writers read the buffers back in time
// order. Times are delta-coded: a regularly sampled channel costs 1 byte of
// time per sample.
#pragma once
#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sillek/common/uBytes.h"
#include "sillek/common/uTicks.h"
#include "sillek/common/uTools.h"
#include "sillek/model/uMissionData.h"

namespace sillek {

class TZUV;
struct TSpillState;

// Bytes whose vector leaves the new ones of a resize as they are: a spill
// gathering is filled by copies right after it grows, and clearing it first
// would bring every cache line of it in for nothing.
template <class T>
struct TUninitAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = TUninitAllocator<U>;
  };
  TUninitAllocator() = default;
  template <class U>
  TUninitAllocator(const TUninitAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
};
using TSpillBytes = std::vector<std::uint8_t, TUninitAllocator<std::uint8_t>>;

// The private folder of this run's temporary buffer files (0700, made with
// mkdtemp under $TMPDIR or /tmp), with a trailing '/'. Made on first use and
// removed with everything in it when the program ends (or by
// RemoveTempFolder). Throws std::system_error when it cannot be made.
std::string TempBufferFolder();
bool InitTempFolder();
void RemoveTempFolder();
std::string TempBufferFileName(std::uint64_t n);

class TBufferBaseData {
 public:
  TBufferBaseData(TZUV* zuv, std::uint32_t channel, const TZuvUtc& utc);
  virtual ~TBufferBaseData();
  TBufferBaseData(const TBufferBaseData&) = delete;
  TBufferBaseData& operator=(const TBufferBaseData&) = delete;

  // The spill stream: a temporary file created exclusively, or memory.
  void AttachFileStream(const std::string& fileName);
  void AttachMemoryStream();

  virtual void FlushBlock();
  virtual bool FetchBlock();
  virtual void FetchValue() = 0;
  virtual std::int32_t AddIntData(std::int64_t time, std::int16_t value);
  virtual std::int32_t AddSingleData(std::int64_t time, float value);
  virtual bool GetSaveIntValue(std::int64_t time, std::int16_t& value);
  virtual bool GetSaveSingleValue(std::int64_t time, float& value);

  std::int64_t GetSaveTime() const { return FSaveComplete ? -1 : FSaveTime; }
  void BeginSave();
  void EndSave();
  void EndRead();
  // Puts the samples of `later` behind this buffer's, so the two read back
  // as one series: the recordings of one logger with the same channel
  // set-up. Both are done reading (EndRead) and of one kind; `later`'s
  // first sample is not earlier than this one's last. The spill files are
  // taken over, not copied; `later` is left empty.
  void Append(TBufferBaseData& later);

  TZUV* LinkZUV() const { return FLinkZUV; }
  std::uint32_t Channel() const { return FChannel; }
  std::int64_t Cnt() const { return FCnt; }
  std::int64_t TMin() const { return FTMin; }
  std::int64_t TMax() const { return FReadTime; }
  const std::string& ExtFileName() const { return FExtFileName; }
  bool SaveComplete() const { return FSaveComplete; }
  std::size_t BlockRoom() const { return FBlock.size(); }
  // True for buffers whose AddIntData stores the value (TBufferIntData).
  bool TakesIntRecords() const { return FIntRecords; }
  // True for buffers whose AddSingleData stores the value (TBufferSingleData).
  bool TakesSingleRecords() const { return FSingleRecords; }

  float CutterValue = 0.0f;
  TZuvUtc Utc;
  std::uint32_t channel_sn = 0;
  std::uint16_t channel_id = 0;

 protected:
  // Appends one record of N value bytes: the time, then the value's bytes.
  // The usual records (a short or a repeated step into a block with room)
  // are inline: this runs once for every decoded sample. A block starts in
  // the plain coding (a short step or the whole time); the first step too
  // long for a short one, or the first step that repeats the one before,
  // ends the plain block, and from then on the buffer's blocks take the
  // compact coding, whose repeated steps cost one byte (see FetchTime).
  template <std::size_t N>
  void AddRecord(std::int64_t time, const std::uint8_t* value) {
    const std::int64_t d = time - FReadTime;
    const std::size_t pos = FBlockPos;
    if (pos < FFastEnd) {
      std::uint8_t* p = FBlock.data() + pos;
      std::size_t len;
      if (d == FStep && FWriteCompact) {
        *p = kRepeatStep;
        len = 1;
      } else if (d >= 0 && d <= 0x7FFF && d != FStep) {
        StoreLE(p, static_cast<std::uint64_t>(d * 2), 2);
        len = 2;
        FStep = d;
      } else {
        AddRecordSlow(time, value, N);
        return;
      }
      std::memcpy(p + len, value, N);
      FBlockPos = pos + len + N;
      ++FCnt;
      FReadTime = time;
      return;
    }
    AddRecordSlow(time, value, N);
  }
  // Appends n records, the bytes n calls of AddRecord<N> would give: the
  // i-th at timeAt(i), its N value bytes stored by putValue(i, p). The
  // block position, last time and step stay in locals over the run; single
  // calls load and store them for every record, because the block's byte
  // stores could alias them.
  template <std::size_t N, class TTimeAt, class TPutValue>
  void AddRecordRun(std::size_t n, TTimeAt timeAt, TPutValue putValue) {
    std::size_t i = 0;
    while (i < n) {
      std::uint8_t* const base = FBlock.data();
      const std::size_t end = FFastEnd;
      const bool compact = FWriteCompact;
      std::size_t pos = FBlockPos;
      std::int64_t last = FReadTime;
      std::int64_t step = FStep;
      const std::size_t from = i;
      for (; i < n && pos < end; ++i) {
        const std::int64_t t = timeAt(i);
        const std::int64_t d = t - last;
        std::uint8_t* p = base + pos;
        if (d == step && compact) {
          *p++ = kRepeatStep;
        } else if (d >= 0 && d <= 0x7FFF && d != step) {
          StoreLE(p, static_cast<std::uint64_t>(d * 2), 2);
          p += 2;
          step = d;
        } else {
          break;
        }
        putValue(i, p);
        pos = static_cast<std::size_t>(p + N - base);
        last = t;
      }
      FBlockPos = pos;
      FReadTime = last;
      FStep = step;
      FCnt += static_cast<std::int64_t>(i - from);
      if (i == n) return;
      std::uint8_t value[N];
      putValue(i, value);
      AddRecordSlow(timeAt(i), value, N);
      ++i;
    }
  }
  // n samples `step` ticks apart, the first at `first`, the k-th one's N
  // value bytes the low bytes of value(at + k * stride): the bytes n calls
  // of AddRecord<N> give, for runs of int (N = 2) and single (N = 4)
  // samples.
  template <std::size_t N, class T, class TValue>
  void AddRegularRun(std::int64_t first, std::int64_t step, const T* at, std::ptrdiff_t stride, std::size_t n,
                     TValue value) {
    static_assert(N == 2 || N == 4);
    // Below FFastEnd a record has kMaxRecord bytes of room: each store
    // below writes at most 8 bytes from a record's start, the bytes past
    // the record's end overwritten by the next record or lying past the
    // block's end position.
    static_assert(kMaxRecord >= 8);
    std::size_t k = 0;
    while (k < n) {
      if (FWriteCompact && FBlockPos < FFastEnd) {
        std::uint8_t* p = FBlock.data() + FBlockPos;
        const std::int64_t d = first - FReadTime;
        if (d == FStep && d == step) {
          // The usual run of a regularly sampled channel: every record is
          // the repeated step and the value, N + 1 bytes, as far as the
          // block has room (each record starting below FFastEnd).
          const std::size_t m = std::min(n - k, (FFastEnd - FBlockPos + N) / (N + 1));
          std::size_t j = 0;
          if constexpr (N == 2) {
            // Two records in one store.
            for (; j + 2 <= m; j += 2, p += 6, at += 2 * stride)
              StoreLE(p, kRepeatStep | (std::uint64_t{value(at)} << 8) | (std::uint64_t{kRepeatStep} << 24) |
                             (std::uint64_t{value(at + stride)} << 32), 8);
          } else {
            // A record a store, two a turn: the loop is short.
            for (; j + 2 <= m; j += 2, p += 10, at += 2 * stride) {
              StoreLE(p, kRepeatStep | (std::uint64_t{value(at)} << 8), 8);
              StoreLE(p + 5, kRepeatStep | (std::uint64_t{value(at + stride)} << 8), 8);
            }
          }
          if (j < m) {
            StoreLE(p, kRepeatStep | (std::uint64_t{value(at)} << 8), 8);
            at += stride;
          }
          FBlockPos += (N + 1) * m;
          FCnt += static_cast<std::int64_t>(m);
          FReadTime = first + static_cast<std::int64_t>(m - 1) * step;
          first += static_cast<std::int64_t>(m) * step;
          k += m;
          continue;
        }
        // One record of the compact coding whose step is not the run's
        // repeat: written as AddRecordSlow writes it, inline for a
        // repeated, short or medium step.
        std::size_t len;
        if (d == FStep) {
          *p = kRepeatStep;
          len = 1;
        } else if (d >= 0 && d <= 0x7FFF) {
          StoreLE(p, static_cast<std::uint64_t>(d * 2), 2);
          len = 2;
          FStep = d;
        } else if (d > 0x7FFF && d <= kMaxMediumStep) {
          StoreLE(p, static_cast<std::uint64_t>(d) * 4 + 3, 4);
          len = 4;
          FStep = d;
        } else {
          len = 0;
        }
        if (len > 0) {
          StoreLE(p + len, value(at), N);
          FBlockPos += len + N;
          ++FCnt;
          FReadTime = first;
          first += step;
          at += stride;
          ++k;
          continue;
        }
      }
      // Any other record: the block is full, the plain coding, the first
      // record, a whole time.
      std::uint8_t v[N];
      StoreLE(v, value(at), N);
      AddRecord<N>(first, v);
      first += step;
      at += stride;
      ++k;
    }
  }
  // Every other case: a full block, the first record, a long step, a step
  // back, the first repeated step of a plain block. Sets FFastEnd.
  void AddRecordSlow(std::int64_t time, const std::uint8_t* value, std::size_t n);
  std::uint8_t* StoreWholeTime(std::uint8_t* p, std::int64_t time);
  // Record forms: bit 0 clear, a 2-byte step (both codings); in the plain
  // coding bit 0 set, the 8-byte whole time; in the compact coding 0x01
  // (one byte) the last step again (of either length; never right after a
  // whole time), low bits 11 a 4-byte long step of up to 2^30 - 1 ticks,
  // 0x05 and 8 bytes the whole time.
  static constexpr std::uint8_t kRepeatStep = 0x01;
  static constexpr std::uint8_t kWholeTime = 0x05;
  static constexpr std::int64_t kMaxMediumStep = (std::int64_t{1} << 30) - 1;
  static constexpr std::size_t kMaxRecord = 9 + 4;
  static constexpr std::int64_t kNoStep = INT64_MIN;
  // The block length word's top bit marks a block of the compact coding.
  static constexpr unsigned kCompactBlock = 0x8000;
  static void StoreLE(std::uint8_t* p, std::uint64_t v, std::size_t n) {
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(p, &v, n);
    } else {
      for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
  }
  // Reads the next record's time; false (and complete) at the end or on a
  // damaged block.
  bool FetchTime();
  // The same, with the usual cases inline: a short step, a whole time in
  // the plain coding and a repeated step in the compact one, inside the
  // block being read. Runs once for every sample a writer takes.
  bool NextTime() {
    if (FBlockPos + 4 <= FBlockLen) {
      const std::uint8_t* p = FRead + FBlockPos;
      const unsigned w = p[0] | (unsigned(p[1]) << 8);
      if ((w & 1) == 0) {
        FSaveStep = static_cast<std::int64_t>(w >> 1);
        FSaveTime += FSaveStep;
        FBlockPos += 2;
        return true;
      }
      if (FReadCompact) {
        if (p[0] == kRepeatStep) {
          FSaveTime += FSaveStep;
          FBlockPos += 1;
          return true;
        }
      } else if (FBlockPos + 8 <= FBlockLen) {
        // Arithmetic shift, so a time before 2000 comes back with its sign.
        FSaveTime = static_cast<std::int64_t>(GetLE<std::uint64_t>(p)) >> 1;
        FBlockPos += 8;
        return true;
      }
    }
    return FetchTime();
  }
  // The next n value bytes of the block, or null (and complete) when the
  // block ends inside them.
  const std::uint8_t* NextValueBytes(std::size_t n) {
    if (FBlockPos + n > FBlockLen) {
      FSaveComplete = true;
      return nullptr;
    }
    const std::uint8_t* p = FRead + FBlockPos;
    FBlockPos += n;
    return p;
  }
  bool ReadBlockBytes(std::uint8_t* out, std::size_t n);
  void CloseFile();
  // Full blocks gather in FSpill and reach the file in large writes; the
  // many small writes of 8 KiB blocks would cost more than the decoding.
  // The writes run on the program's spill writer thread, a few gatherings
  // in flight at most: WriteSpill hands FSpill over and goes on with an
  // empty one. A write that failed is thrown here at the next hand-over,
  // and by ReleaseSpill and EndRead, which wait for the buffer's writes.
  void Spill(const std::uint8_t* p, std::size_t n);
  void WriteSpill();
  // Waits until every gathering handed over has reached the file.
  void WaitSpill();
  void ThrowSpillError();

 public:
  // Writes what is gathered and gives the gathering memory back (done for
  // the buffers of a recording once the next one is decoded); the bytes
  // are in the file when it returns.
  void ReleaseSpill();

 protected:

  TZUV* FLinkZUV;
  std::uint32_t FChannel;
  std::FILE* FFile = nullptr;
  TSpillBytes FSpill;
  std::shared_ptr<TSpillState> FSpillState;  // the file's writes in flight and their error
  std::vector<std::uint8_t> FMemStream;
  std::size_t FMemPos = 0;
  bool FHasStream = false;
  std::string FExtFileName;
  // The spill files of appended buffers, read back after FExtFileName;
  // FNextFile is the next one to open.
  std::vector<std::string> FMoreFiles;
  std::size_t FNextFile = 0;
  bool FSaveComplete = false;
  std::int64_t FSaveTime = 0;
  std::int64_t FSavePos = 0;
  std::int64_t FReadTime = 0;
  std::int64_t FCnt = 0;
  std::int64_t FTMin = 0;
  std::vector<std::uint8_t> FBlock;  // its size is the block's room
  std::size_t FBlockPos = 0;         // write position, or read position when saving
  std::size_t FBlockLen = 0;         // bytes of the block being read back
  bool FWriteCompact = false;        // the blocks written take the compact coding
  // The last step written (a short one in the plain coding); none
  // (kNoStep) after a whole time.
  std::int64_t FStep = kNoStep;
  // The inline AddRecord takes a record while FBlockPos is below this:
  // 0 until the first record, then where the block has no room left for
  // the longest record.
  std::size_t FFastEnd = 0;
  bool FReadCompact = false;         // the block being read back is of the compact coding
  std::int64_t FSaveStep = 0;        // the last step read back
  // The block being read back: FBlock for a file stream, the block's place
  // in FMemStream for memory (read where it lies, not copied).
  const std::uint8_t* FRead = nullptr;
  bool FIntRecords = false;
  bool FSingleRecords = false;
};

class TBufferIntData : public TBufferBaseData {
 public:
  TBufferIntData(TZUV* zuv, std::uint32_t channel, const TZuvUtc& utc) : TBufferBaseData(zuv, channel, utc) {
    FIntRecords = true;
  }
  void FetchValue() override {
    if (!NextTime()) return;
    if (const std::uint8_t* v = NextValueBytes(2)) FSaveIntValue = static_cast<std::int16_t>(v[0] | (v[1] << 8));
  }
  // Final, so the list may call it directly for a buffer that takes
  // int records.
  std::int32_t AddIntData(std::int64_t time, std::int16_t value) final {
    const auto u = static_cast<std::uint16_t>(value);
    const std::uint8_t v[2] = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8)};
    AddRecord<2>(time, v);
    return 0;
  }
  // n samples at once, the same bytes as n calls of AddIntData: the
  // decoders hand a page's or a burst's samples of one channel in a run.
  void AddIntRun(const std::int64_t* times, const std::int16_t* values, std::size_t n) {
    AddRecordRun<2>(
        n, [times](std::size_t i) { return times[i]; },
        [values](std::size_t i, std::uint8_t* p) { StoreLE(p, static_cast<std::uint16_t>(values[i]), 2); });
  }
  // n samples `step` ticks apart, the first at `first`, the i-th value at
  // values[i * stride].
  void AddIntRun(std::int64_t first, std::int64_t step, const std::int16_t* values, std::ptrdiff_t stride,
                 std::size_t n) {
    AddRegularRun<2>(first, step, values, stride, n, [](const std::int16_t* v) { return static_cast<std::uint16_t>(*v); });
  }
  // The same with the k-th value's two little-endian bytes at
  // bytes + k * stride: values read where they lie, such as a page's
  // records.
  void AddIntRunBytes(std::int64_t first, std::int64_t step, const std::uint8_t* bytes, std::ptrdiff_t stride,
                      std::size_t n) {
    AddRegularRun<2>(first, step, bytes, stride, n,
                [](const std::uint8_t* v) { return static_cast<std::uint16_t>(v[0] | (v[1] << 8)); });
  }
  bool GetSaveIntValue(std::int64_t time, std::int16_t& value) final {
    if (FSaveComplete || time != FSaveTime) return false;
    value = FSaveIntValue;
    TBufferIntData::FetchValue();
    return true;
  }
  // Takes up to `max` samples in a row, the current one first: the same
  // samples GetSaveIntValue would give one call at a time, read in a tight
  // loop. Fewer at the end of the series; 0 once it is complete.
  std::size_t TakeIntBlock(std::int64_t* times, std::int16_t* values, std::size_t max) {
    std::int64_t last;
    return TakeInts<true>(times, values, max, last);
  }
  // The same samples' values alone, for a writer that needs no time but
  // that of the last sample taken (`last`, left as it is when none is).
  std::size_t TakeIntValues(std::int16_t* values, std::size_t max, std::int64_t& last) {
    return TakeInts<false>(nullptr, values, max, last);
  }
  std::int16_t FSaveIntValue = 0;

 private:
  template <bool kTimes>
  std::size_t TakeInts(std::int64_t* times, std::int16_t* values, std::size_t max, std::int64_t& last) {
    if (FSaveComplete) return 0;
    std::int64_t t = FSaveTime;
    std::int16_t v = FSaveIntValue;
    std::size_t pos = FBlockPos;
    std::size_t len = FBlockLen;
    const std::uint8_t* p = FRead;
    // A repeated step only occurs in a block of the compact coding, a
    // whole time of 8 bytes only in one of the plain coding.
    std::int64_t step = FSaveStep;
    bool compact = FReadCompact;
    std::size_t n = 0;
    while (n < max) {
      if constexpr (kTimes) times[n] = t;
      values[n] = v;
      last = t;
      ++n;
      // A run of repeated steps, the records of a regularly sampled
      // channel, in a loop of its own that only looks for the run's end:
      // as many records as the block holds and the samples have room for.
      // The last one stored becomes the current sample again and is stored
      // once more at the loop's top, in the same place.
      if (compact && pos + 3 <= len && p[pos] == kRepeatStep) {
        const std::uint8_t* q = p + pos;
        const std::size_t room = std::min((len - pos) / 3, max - n);
        std::size_t j = 0;
        for (; j < room && q[3 * j] == kRepeatStep; ++j) {
          if constexpr (kTimes) times[n + j] = t + static_cast<std::int64_t>(j + 1) * step;
          values[n + j] = static_cast<std::int16_t>(q[3 * j + 1] | (q[3 * j + 2] << 8));
        }
        if (j > 0) {
          n += j - 1;
          t += static_cast<std::int64_t>(j) * step;
          v = values[n];
          pos += 3 * j;
          continue;
        }
      }
      // The usual records: a short step or a repeated one and the value,
      // inside the block.
      if (pos + 4 <= len && (p[pos] & 1) == 0) {
        step = static_cast<std::int64_t>((p[pos] | (unsigned(p[pos + 1]) << 8)) >> 1);
        t += step;
        v = static_cast<std::int16_t>(p[pos + 2] | (p[pos + 3] << 8));
        pos += 4;
        continue;
      }
      if (compact && pos + 3 <= len && p[pos] == kRepeatStep) {
        t += step;
        v = static_cast<std::int16_t>(p[pos + 1] | (p[pos + 2] << 8));
        pos += 3;
        continue;
      }
      // A whole time (a step of more than 32 ms, or a step back) and its
      // value, inside the block: as common as the short form for slow
      // recordings.
      if (!compact && pos + 10 <= len && (p[pos] & 1) != 0) {
        t = static_cast<std::int64_t>(GetLE<std::uint64_t>(p + pos)) >> 1;
        v = static_cast<std::int16_t>(p[pos + 8] | (p[pos + 9] << 8));
        pos += 10;
        continue;
      }
      FSaveTime = t;
      FBlockPos = pos;
      FSaveStep = step;
      TBufferIntData::FetchValue();
      if (FSaveComplete) return n;
      t = FSaveTime;
      v = FSaveIntValue;
      pos = FBlockPos;
      len = FBlockLen;
      p = FRead;
      step = FSaveStep;
      compact = FReadCompact;
    }
    FSaveTime = t;
    FSaveIntValue = v;
    FBlockPos = pos;
    FSaveStep = step;
    return n;
  }
};

class TBufferSingleData : public TBufferBaseData {
 public:
  TBufferSingleData(TZUV* zuv, std::uint32_t channel, const TZuvUtc& utc) : TBufferBaseData(zuv, channel, utc) {
    FSingleRecords = true;
  }
  void FetchValue() override {
    if (!NextTime()) return;
    if (const std::uint8_t* v = NextValueBytes(4)) {
      const std::uint32_t bits = v[0] | (std::uint32_t(v[1]) << 8) | (std::uint32_t(v[2]) << 16) | (std::uint32_t(v[3]) << 24);
      std::memcpy(&FSaveSingleValue, &bits, 4);
    }
  }
  std::int32_t AddSingleData(std::int64_t time, float value) final {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const std::uint8_t v[4] = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                               static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
    AddRecord<4>(time, v);
    return 0;
  }
  // n samples at once, the same bytes as n calls of AddSingleData.
  void AddSingleRun(const std::int64_t* times, const float* values, std::size_t n) {
    AddRecordRun<4>(
        n, [times](std::size_t i) { return times[i]; },
        [values](std::size_t i, std::uint8_t* p) { StoreLE(p, std::bit_cast<std::uint32_t>(values[i]), 4); });
  }
  // n samples `step` ticks apart, the first at `first`, their values'
  // bits bits(at) read at `at`, `stride` bytes apart: the same bytes as n
  // calls of AddSingleData, for values read where they lie (a page's
  // records).
  template <class TBits>
  void AddRegularSingleRun(std::int64_t first, std::int64_t step, std::size_t n, const std::uint8_t* at,
                           std::ptrdiff_t stride, TBits bits) {
    AddRegularRun<4>(first, step, at, stride, n, bits);
  }
  bool GetSaveSingleValue(std::int64_t time, float& value) final {
    if (FSaveComplete || time != FSaveTime) return false;
    value = FSaveSingleValue;
    TBufferSingleData::FetchValue();
    return true;
  }
  float FSaveSingleValue = 0.0f;
};

struct TMultipleZUV {
  bool bActive = false;
  double StartTime = 0;
};

class TBufferDataList {
 public:
  // The read list owns its buffers; the save list only refers to them.
  explicit TBufferDataList(bool ownsBuffers = true) : FOwns(ownsBuffers) {}
  ~TBufferDataList();
  TBufferDataList(const TBufferDataList&) = delete;
  TBufferDataList& operator=(const TBufferDataList&) = delete;

  // The index of a buffer it created, else -1. The usual case (a known
  // channel of the active model) stays inline for the decoders' loops.
  std::int32_t AddIntData(std::uint32_t channel, std::int64_t time, std::int16_t value) {
    if (channel < FFast.size()) {
      TBufferBaseData* b = FFast[channel];
      if (b && b->TakesIntRecords()) {
        static_cast<TBufferIntData*>(b)->AddIntData(time, value);
        return -1;
      }
    }
    return AddIntDataSlow(channel, time, value);
  }
  std::int32_t addSingleData(std::uint32_t channel, std::int64_t time, float value) {
    if (channel < FFast.size()) {
      TBufferBaseData* b = FFast[channel];
      if (b && b->TakesSingleRecords()) {
        static_cast<TBufferSingleData*>(b)->AddSingleData(time, value);
        return -1;
      }
    }
    return AddSingleDataSlow(channel, time, value);
  }
  // The int-record (single) buffer of a channel of the active model, once
  // it exists; null before its first sample or for a buffer of the other
  // kind. The pointer stays valid while the recording is decoded.
  TBufferIntData* IntBufferOf(std::uint32_t channel) {
    TBufferBaseData* b = Find(channel);
    return b && b->TakesIntRecords() ? static_cast<TBufferIntData*>(b) : nullptr;
  }
  TBufferSingleData* SingleBufferOf(std::uint32_t channel) {
    TBufferBaseData* b = Find(channel);
    return b && b->TakesSingleRecords() ? static_cast<TBufferSingleData*>(b) : nullptr;
  }
  // The buffer of (model, channel), found through an index; -1 when none.
  std::int32_t IndexOfChannel(const TZUV* zuv, std::uint32_t channel) const;

  int Count() const { return static_cast<int>(FItems.size()); }
  TBufferBaseData* GetItem(int index) const;
  void Add(TBufferBaseData* buffer);  // the save list's way to take a buffer in
  // Removes the buffers that hold no sample (destroying them in the read
  // list); the others keep their order.
  void RemoveEmpty();

  void EndRead();
  void BeginSave();
  void EndSave();
  // By serial number; the buffers of one model together, models in the
  // order of their first buffer in the list; then by channel.
  void SortNow();
  std::int64_t GetAllCnts() const;
  bool GetTMinTMax(std::int64_t& min, std::int64_t& max) const;
  void ClearAll();
  void CopyFrom(const TBufferDataList& from);
  void startRead();
  void nextRead();

  TZUV* ActiveZUV() const { return FActiveZUV; }
  void SetActiveZUV(TZUV* zuv);
  bool UseFileStream() const { return FUseFileStream; }
  void SetUseFileStream(bool on) { FUseFileStream = on; }

  std::vector<std::string> FileList;
  TFileNameEx FileNameEx;
  TMultipleZUV MultipleZUV;
  TZuvUtc Utc;
  TMissionData MissionData;
  bool SaveCardShockID = false;

 private:
  template <class TBuf>
  TBufferBaseData* Create(std::uint32_t channel, std::int32_t& created);
  // The buffer of a channel of the active model, looked up per sample:
  // a direct table for the usual small channel numbers, the index above.
  TBufferBaseData* Find(std::uint32_t channel) {
    if (channel < FFast.size() && FFast[channel]) return FFast[channel];
    return FindSlow(channel);
  }
  TBufferBaseData* FindSlow(std::uint32_t channel);
  std::int32_t AddIntDataSlow(std::uint32_t channel, std::int64_t time, std::int16_t value);
  std::int32_t AddSingleDataSlow(std::uint32_t channel, std::int64_t time, float value);
  void Reindex();
  struct KeyHash {
    std::size_t operator()(const std::pair<const TZUV*, std::uint32_t>& k) const {
      return std::hash<const void*>()(k.first) ^ (std::hash<std::uint32_t>()(k.second) * 0x9E3779B97F4A7C15ull);
    }
  };

  bool FOwns;
  TZUV* FActiveZUV = nullptr;
  bool FUseFileStream = false;
  std::vector<TBufferBaseData*> FItems;
  std::unordered_map<std::pair<const TZUV*, std::uint32_t>, std::int32_t, KeyHash> FIndex;
  std::vector<TBufferBaseData*> FFast;  // by channel, for FActiveZUV
};

// The buffers of the active model's low channels kept at hand by a decoder
// over one page or burst: the samples go where TBufferDataList::AddIntData
// and addSingleData would put them, without the list's look-up for each.
// Lives no longer than the decode of one recording.
class TChannelSinks {
 public:
  explicit TChannelSinks(TBufferDataList& list) : FList(list) {}
  void AddInt(std::uint32_t channel, std::int64_t time, std::int16_t value) {
    if (channel < kChannels) {
      if (TBufferIntData* b = FInts[channel]) {
        b->AddIntData(time, value);
        return;
      }
      FList.AddIntData(channel, time, value);
      FInts[channel] = FList.IntBufferOf(channel);
      return;
    }
    FList.AddIntData(channel, time, value);
  }
  void AddSingle(std::uint32_t channel, std::int64_t time, float value) {
    if (channel < kChannels) {
      if (TBufferSingleData* b = FSingles[channel]) {
        b->AddSingleData(time, value);
        return;
      }
      FList.addSingleData(channel, time, value);
      FSingles[channel] = FList.SingleBufferOf(channel);
      return;
    }
    FList.addSingleData(channel, time, value);
  }

 private:
  static constexpr std::uint32_t kChannels = 128;
  TBufferDataList& FList;
  TBufferIntData* FInts[kChannels] = {};
  TBufferSingleData* FSingles[kChannels] = {};
};

// The program-wide read list (owns its buffers) and save list.
TBufferDataList& ReadBufferList();
TBufferDataList& SaveBufferList();

}  // namespace sillek
