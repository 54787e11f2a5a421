// Per-channel sample buffers. Decoding gives millions of (time, value)
// samples per channel long before the user chooses what to write, so each
// channel keeps one small block in memory and spills full blocks to a
// temporary file of its own; the writers read the buffers back in time
// order. Times are delta-coded: a regularly sampled channel costs 2 bytes of
// time per sample.
#pragma once
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "sillek/common/uTicks.h"
#include "sillek/common/uTools.h"
#include "sillek/model/uMissionData.h"

namespace sillek {

class TZUV;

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

  float CutterValue = 0.0f;
  TZuvUtc Utc;
  std::uint32_t channel_sn = 0;
  std::uint16_t channel_id = 0;

 protected:
  // Appends one record: the time in its short or long form, then the
  // value's bytes. Inline: it runs once for every decoded sample.
  void AddRecord(std::int64_t time, const std::uint8_t* value, std::size_t n) {
    if (FBlockPos + 10 > FBlock.size()) FlushBlock();
    if (FCnt == 0) FTMin = time;
    const std::int64_t d = time - FReadTime;
    // The first record always has its whole time, so a stream still reads
    // right when it follows another buffer's (Append).
    const bool shortForm = FCnt > 0 && d >= 0 && d <= 0x7FFF;
    const std::size_t len = (shortForm ? 2 : 8) + n;
    if (FBlockPos + len > FBlock.size()) GrowBlock();
    std::uint8_t* p = FBlock.data() + FBlockPos;
    if (shortForm) {
      StoreLE(p, static_cast<std::uint64_t>(d * 2), 2);
      p += 2;
    } else {
      StoreLE(p, static_cast<std::uint64_t>(time) * 2 + 1, 8);
      p += 8;
    }
    std::memcpy(p, value, n);
    FBlockPos += len;
    ++FCnt;
    FReadTime = time;
  }
  static void StoreLE(std::uint8_t* p, std::uint64_t v, std::size_t n) {
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(p, &v, n);
    } else {
      for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
  }
  void GrowBlock();
  // Reads the next record's time; false (and complete) at the end or on a
  // damaged block.
  bool FetchTime();
  // The same, with the usual case inline: a short time inside the block
  // being read. Runs once for every sample a writer takes.
  bool NextTime() {
    if (FBlockPos + 4 <= FBlockLen) {
      const std::uint8_t* p = FRead + FBlockPos;
      const unsigned w = p[0] | (unsigned(p[1]) << 8);
      if ((w & 1) == 0) {
        FSaveTime += static_cast<std::int64_t>(w >> 1);
        FBlockPos += 2;
        return true;
      }
      if (FBlockPos + 8 <= FBlockLen) {
        // Arithmetic shift, so a time before 2000 comes back with its sign.
        FSaveTime = static_cast<std::int64_t>(LoadLE8(p)) >> 1;
        FBlockPos += 8;
        return true;
      }
    }
    return FetchTime();
  }
  static std::uint64_t LoadLE8(const std::uint8_t* p) {
    std::uint64_t v = 0;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&v, p, 8);
    } else {
      for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    }
    return v;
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
  void Spill(const std::uint8_t* p, std::size_t n);
  void WriteSpill();

 public:
  // Writes what is gathered and gives the gathering memory back (done for
  // the buffers of a recording once the next one is decoded).
  void ReleaseSpill();

 protected:

  TZUV* FLinkZUV;
  std::uint32_t FChannel;
  std::FILE* FFile = nullptr;
  std::vector<std::uint8_t> FSpill;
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
  // The block being read back: FBlock for a file stream, the block's place
  // in FMemStream for memory (read where it lies, not copied).
  const std::uint8_t* FRead = nullptr;
  bool FIntRecords = false;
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
    AddRecord(time, v, 2);
    return 0;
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
    if (FSaveComplete) return 0;
    std::int64_t t = FSaveTime;
    std::int16_t v = FSaveIntValue;
    std::size_t pos = FBlockPos;
    std::size_t len = FBlockLen;
    const std::uint8_t* p = FRead;
    std::size_t n = 0;
    while (n < max) {
      times[n] = t;
      values[n] = v;
      ++n;
      // The usual record: a short time and its value, inside the block.
      if (pos + 4 <= len && (p[pos] & 1) == 0) {
        t += static_cast<std::int64_t>((p[pos] | (unsigned(p[pos + 1]) << 8)) >> 1);
        v = static_cast<std::int16_t>(p[pos + 2] | (p[pos + 3] << 8));
        pos += 4;
        continue;
      }
      // A whole time (a step of more than 32 ms, or a step back) and its
      // value, inside the block: as common as the short form for slow
      // recordings.
      if (pos + 10 <= len && (p[pos] & 1) != 0) {
        t = static_cast<std::int64_t>(LoadLE8(p + pos)) >> 1;
        v = static_cast<std::int16_t>(p[pos + 8] | (p[pos + 9] << 8));
        pos += 10;
        continue;
      }
      FSaveTime = t;
      FBlockPos = pos;
      TBufferIntData::FetchValue();
      if (FSaveComplete) return n;
      t = FSaveTime;
      v = FSaveIntValue;
      pos = FBlockPos;
      len = FBlockLen;
      p = FRead;
    }
    FSaveTime = t;
    FSaveIntValue = v;
    FBlockPos = pos;
    return n;
  }
  std::int16_t FSaveIntValue = 0;
};

class TBufferSingleData : public TBufferBaseData {
 public:
  using TBufferBaseData::TBufferBaseData;
  void FetchValue() override {
    if (!NextTime()) return;
    if (const std::uint8_t* v = NextValueBytes(4)) {
      const std::uint32_t bits = v[0] | (std::uint32_t(v[1]) << 8) | (std::uint32_t(v[2]) << 16) | (std::uint32_t(v[3]) << 24);
      std::memcpy(&FSaveSingleValue, &bits, 4);
    }
  }
  std::int32_t AddSingleData(std::int64_t time, float value) override;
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
  std::int32_t addSingleData(std::uint32_t channel, std::int64_t time, float value);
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

// The program-wide read list (owns its buffers) and save list.
TBufferDataList& ReadBufferList();
TBufferDataList& SaveBufferList();

}  // namespace sillek
