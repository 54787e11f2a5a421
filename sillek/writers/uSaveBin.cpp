#include "sillek/writers/uSaveBin.h"

#include <fmt/format.h>

#include <bit>
#include <cstring>

#include "core/ubConvert.h"
#include "sillek/buffers/uBuffers.h"
#include "sillek/common/uBytes.h"
#include "sillek/common/uTicks.h"
#include "sillek/common/uTools.h"
#include "sillek/model/uZUV.h"
#include "sillek/writers/uAnsi.h"

namespace sillek {

void TSaveBinFileThread::WriteText(const std::string& utf8) {
  const std::string a = ToAnsi(utf8);
  FBinFile->Write(a.data(), a.size());
}

void TSaveBinFileThread::WriteF32(float v) {
  std::uint32_t u;
  std::memcpy(&u, &v, 4);
  std::uint8_t b[4];
  PutLE(b, u);
  FBinFile->Write(b, 4);
}

void TSaveBinFileThread::WriteI16(std::int16_t v) {
  std::uint8_t b[2];
  PutLE(b, static_cast<std::uint16_t>(v));
  FBinFile->Write(b, 2);
}

void TSaveBinFileThread::WriteF64(double v) {
  std::uint64_t u;
  std::memcpy(&u, &v, 8);
  std::uint8_t b[8];
  PutLE(b, u);
  FBinFile->Write(b, 8);
}

bool TSaveBinFileThread::SaveAll() {
  SaveList->BeginSave();
  struct Guard {
    TSaveBinFileThread* t;
    ~Guard() {
      t->FBinFile.reset();  // an incomplete file is removed
      t->SaveList->ClearAll();
    }
  } guard{this};
  bool any = false;
  try {
    for (int i = 0; i < ChannelCount(); ++i) {
      FChannel = i;
      TBufferBaseData* b = Buffer(i);
      // A channel without values in the window gets no file.
      const std::int64_t t = SkipChannelToWindow(i);
      if (t < 0) continue;
      any = true;
      SaveList->FileNameEx.cnt = "_C" + std::to_string(b->Channel());
      const std::string name = FileNameExToText(SaveList->FileNameEx);
      FBinFile = std::make_unique<TOutputFile>();
      FBinFile->Create(name);
      WriteHeader(t);
      FAmount = 0;
      FStartTime = FStopTime = FLastTime = 0;
      WriteData(t);
      if (FAmount > 1 && FStartTime < FStopTime) {
        const double interval = static_cast<double>(FStopTime - FStartTime) / static_cast<double>(FAmount - 1) /
                                static_cast<double>(kTicksPerSecond);
        std::uint8_t b[4];
        PutLE(b, static_cast<float>(interval));
        FBinFile->Patch(FPosRate, b, 4);
      }
      // The next channel is made while this file is flushed to disk.
      CommitBehind(std::move(FBinFile), name);
    }
    SettleBehind();
  } catch (...) {
    // The file committed behind came first: its failure is the one to
    // report, else it is reported complete before this failure.
    SettleBehind();
    throw;
  }
  if (!any) FNoValues = true;
  return true;
}

void TSaveBinFileThread::WriteHeader(std::int64_t firstTime) {
  TBufferBaseData* b = Buffer(FChannel);
  TZUV* z = b->LinkZUV();
  const std::uint32_t ch = b->Channel();
  int y, mo, d, h, mi, s, ms;
  zuv::DecodeDateTime(zuv::kEpoch2000 + TicksToDays(firstTime), y, mo, d, h, mi, s, ms);
  WriteText(fmt::format("{:02}.{:02}.{:04} {:02}:{:02}:{:02};", d, mo, y, h, mi, s));
  WriteText("ZUV" + std::to_string(z->SN) + ";");
  WriteText(z->GetChName(ch) + ";");
  WriteText(z->GetChUnit(ch) + ";");
  FGain = z->getChGain(ch);
  FOffset = z->getChOffset(ch);
  WriteF32(static_cast<float>(FGain));
  WriteF32(static_cast<float>(FOffset));
  FPosRate = FBinFile->Tell();
  WriteF32(0);
  WriteText(EndMark());
}

void TSaveBinFileThread::WriteSample(std::int64_t, std::int64_t, std::int16_t raw) { WriteI16(raw); }

void TSaveBin2FileThread::WriteSample(std::int64_t t, std::int64_t firstTime, std::int16_t raw) {
  const double d = TicksToDays(t - firstTime);
  // The model's own conversion, as every other output gives the sample: the
  // header's line cannot hold a channel whose conversion is not one (a
  // temperature word with a format bit, a humidity held within 0 to 100).
  TBufferBaseData* buf = Buffer(FChannel);
  const float v = buf->LinkZUV()->CalcChValue(buf->Channel(), raw);
  std::uint64_t du;
  std::uint32_t vu;
  std::memcpy(&du, &d, 8);
  std::memcpy(&vu, &v, 4);
  std::uint8_t b[12];
  PutLE(b, du);
  PutLE(b + 8, vu);
  FBinFile->Write(b, 12);
}

void TSaveBinFileThread::WriteSamples(const std::int64_t*, const std::int16_t* raw, std::size_t n, std::int64_t) {
  std::uint8_t* o = FBinFile->Extend(2 * n);
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(o, raw, 2 * n);
  } else {
    for (std::size_t i = 0; i < n; ++i) PutLE(o + 2 * i, raw[i]);
  }
}

void TSaveBin2FileThread::WriteSamples(const std::int64_t* t, const std::int16_t* raw, std::size_t n,
                                       std::int64_t firstTime) {
  TBufferBaseData* buf = Buffer(FChannel);
  FValues.resize(n);
  buf->LinkZUV()->CalcChValues(buf->Channel(), raw, FValues.data(), n);
  std::uint8_t* o = FBinFile->Extend(12 * n);
  for (std::size_t i = 0; i < n; ++i) {
    PutLE(o + 12 * i, TicksToDays(t[i] - firstTime));
    PutLE(o + 12 * i + 8, FValues[i]);
  }
}

bool TSaveBinFileThread::WriteData(std::int64_t firstTime) {
  TBufferBaseData* b = Buffer(FChannel);
  if (!b->TakesIntRecords()) return WriteDataBySample(firstTime);
  auto* ib = static_cast<TBufferIntData*>(b);
  TZUV* z = b->LinkZUV();
  const std::uint32_t ch = b->Channel();
  const bool window = TimeMode == 1;
  const bool gaps = z->HasGAPValues(ch);
  const std::int64_t lo = TimeStart, hi = TimeEnd;
  // A block's bytes must fit the output file's buffer (TOutputFile::Extend).
  constexpr std::size_t kBlock = 4096;
  std::vector<std::int16_t> raws(kBlock);
  if (!window && !gaps && !SamplesNeedTimes()) {
    // Every sample is written, and only the first and the last time count:
    // the values are read back alone.
    for (;;) {
      PostProgress();  // brings FNextProgress up to date for BlockLimit
      const std::int64_t first = ib->GetSaveTime();
      std::int64_t last = first;
      const std::size_t n = ib->TakeIntValues(raws.data(), BlockLimit(kBlock), last);
      if (n == 0) break;
      if (FAmount == 0) FStartTime = FLastTime = first;
      if (FAmount + static_cast<std::int64_t>(n) > 1) FStopTime = last;
      FAmount += static_cast<std::int64_t>(n);
      WriteSamples(nullptr, raws.data(), n, firstTime);
      IncPos(static_cast<std::int64_t>(n));
      CheckTerminated();
      PostProgress();
    }
    return true;
  }
  std::vector<std::int64_t> times(kBlock);
  for (;;) {
    PostProgress();
    const std::size_t n = ib->TakeIntBlock(times.data(), raws.data(), BlockLimit(kBlock));
    if (n == 0) break;
    // Keep the samples inside the window that are not gaps: the runs
    // between gap values, each filtered by the window.
    std::size_t k = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t gap = gaps ? i + z->FindGAPValue(ch, raws.data() + i, n - i) : n;
      if (!window && k == i) {
        k = i = gap;
        continue;
      }
      for (; i < gap; ++i) {
        if (window && (times[i] < lo || times[i] > hi)) continue;
        times[k] = times[i];
        raws[k] = raws[i];
        ++k;
      }
    }
    if (k > 0) {
      if (FAmount == 0) FStartTime = FLastTime = times[0];
      if (FAmount + static_cast<std::int64_t>(k) > 1) FStopTime = times[k - 1];
      FAmount += static_cast<std::int64_t>(k);
      WriteSamples(times.data(), raws.data(), k, firstTime);
    }
    IncPos(static_cast<std::int64_t>(n));
    CheckTerminated();
    PostProgress();
  }
  return true;
}

// A buffer of physical values has no raw value: TakeRaw refuses it.
bool TSaveBinFileThread::WriteDataBySample(std::int64_t firstTime) {
  TBufferBaseData* b = Buffer(FChannel);
  TZUV* z = b->LinkZUV();
  const std::uint32_t ch = b->Channel();
  for (;;) {
    const std::int64_t t = b->GetSaveTime();
    if (t < 0) break;
    std::int16_t raw = 0;
    TakeRaw(b, t, raw);
    if (IsInTimeWindow(t) && !z->IsGAPValue(ch, raw)) {
      NoteSampleTime(t);
      WriteSample(t, firstTime, raw);
    }
    IncPos(1);
    CheckTerminated();
    PostProgress();
  }
  return true;
}

}  // namespace sillek
