/*
 * Streams channel samples into MATLAB level 5 files, each with a few info arrays followed by one
 * matrix of doubles. Sizes unknown at the start are written as 0 and patched once the matrix ends.
 * SaveAll starts a new file whenever WriteData reports that the column limit was reached, until
 * the buffers run dry. When every buffer delivers raw integer records the samples go through
 * lanes, in blocks where the channels' times agree; otherwise they are taken one at a time. Both
 * ways produce the same column layout.
 */
#include "sillek/writers/uMat.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "core/ubConvert.h"
#include "core/ubFileUtils.h"
#include "platform/FileVersion.h"
#include "sillek/buffers/uBuffers.h"
#include "sillek/common/uBytes.h"
#include "sillek/common/uTicks.h"
#include "sillek/common/uTools.h"
#include "sillek/model/uZUV.h"
#include "sillek/writers/uAnsi.h"

namespace sillek {

namespace {
std::atomic<std::uint32_t> gMaxValues{0xFFFFFFFFu};

void PutU32(std::uint8_t* p, std::uint32_t v) { PutLE(p, v); }
void PutF64(std::uint8_t* p, double d) { PutLE(p, d); }
// The outer modulo turns a full 8 into 0: 5 bytes need 3 more, 8 bytes need none.
std::size_t PadOf(std::size_t n) { return (8 - n % 8) % 8; }
}  // namespace

void SetMatMaxColumns(std::uint32_t n) { gMaxValues = n; }
std::uint32_t GetMatMaxColumns() { return gMaxValues; }

// ---- element writers

void TMtlWriter::U32(std::uint32_t v) {
  std::uint8_t b[4];
  PutU32(b, v);
  FStream.Write(b, 4);
}

void TMtlWriter::Tag(std::uint32_t type, std::uint32_t bytes) {
  U32(type);
  U32(bytes);
}

void TMtlWriter::Pad(std::size_t bytes) {
  static const std::uint8_t zeros[8] = {};
  if (PadOf(bytes)) FStream.Write(zeros, PadOf(bytes));
}

// Remembers where the tag starts and writes it with count 0. The entries form a stack, so elements
// can be nested and must be completed innermost first.
void TMtlWriter::PrimeMtlTag(std::uint32_t dataType) {
  FTags.push_back({FStream.Tell(), dataType});
  Tag(dataType, 0);
}

void TMtlWriter::CompleteMtlTag() {
  if (FTags.empty()) throw EMtlHeaderError("PrimeMtlTag must be called before CompleteMtlTag");
  const TTagState s = FTags.back();
  FTags.pop_back();
  FStream.SeekEnd();
  const std::int64_t end = FStream.Tell();
  FStream.Seek(s.FilPos);
  // The count leaves out the 8 bytes of the tag itself: a tag at 200 with the stream ending at 264
  // gets 56.
  Tag(s.DatTyp, static_cast<std::uint32_t>(end - s.FilPos - 8));
  FStream.SeekEnd();
}

void TMtlWriter::WriteMtlArrayFlags(std::uint8_t mxClass) {
  Tag(miUINT32, 8);
  const std::uint8_t b[8] = {mxClass, 0, 0, 0, 0, 0, 0, 0};
  FStream.Write(b, 8);
}

void TMtlWriter::WriteMtlDimensions(const TMtlIntegerVector& dims) {
  Tag(miINT32, static_cast<std::uint32_t>(4 * dims.size()));
  for (std::int32_t d : dims) U32(static_cast<std::uint32_t>(d));
  Pad(4 * dims.size());
}

// Up to 4 bytes share one 8-byte unit with their tag, the length in the upper half of the first
// word: "ZUV" as miINT8 gives 0x00030001, then the three letters and a zero. Longer data gets a
// full tag, whose count excludes the padding.
void TMtlWriter::SmallOrFull(std::uint32_t type, const std::string& bytes) {
  if (bytes.size() > 4) {
    Tag(type, static_cast<std::uint32_t>(bytes.size()));
    FStream.Write(bytes.data(), bytes.size());
    Pad(bytes.size());
  } else {
    U32(type | (static_cast<std::uint32_t>(bytes.size()) << 16));
    std::uint8_t b[4] = {};
    std::memcpy(b, bytes.data(), bytes.size());
    FStream.Write(b, 4);
  }
}

void TMtlWriter::WriteMtlArrayName(const std::string& name) { SmallOrFull(miINT8, ToAnsi(name)); }

void TMtlWriter::WriteMtlCharData(const std::string& text) {
  const std::string a = ToAnsi(text);
  std::string units;
  units.reserve(2 * a.size());
  // Each code-page byte becomes a little-endian 16-bit unit with a zero high byte, so a text of
  // two characters still fits a small element.
  for (char c : a) {
    units += c;
    units += '\0';
  }
  SmallOrFull(miUINT16, units);
}

void TMtlWriter::WriteMtlDoubles(const std::vector<double>& values) {
  Tag(miDOUBLE, static_cast<std::uint32_t>(8 * values.size()));
  std::uint8_t b[8];
  for (double d : values) {
    PutF64(b, d);
    FStream.Write(b, 8);
  }
}

void TMtlWriter::WriteMtlCharArray(const std::string& name, const std::string& text) {
  PrimeMtlTag(miMATRIX);
  WriteMtlArrayFlags(mxCHAR_CLASS);
  // The length is taken after conversion, since it must match the units written: "°C" is three
  // bytes in UTF-8 but two characters here.
  WriteMtlDimensions({1, static_cast<std::int32_t>(ToAnsi(text).size())});
  WriteMtlArrayName(name);
  WriteMtlCharData(text);
  CompleteMtlTag();
}

void TMtlWriter::WriteMtlScalar(const std::string& name, double value) {
  PrimeMtlTag(miMATRIX);
  WriteMtlArrayFlags(mxDOUBLE_CLASS);
  WriteMtlDimensions({1, 1});
  WriteMtlArrayName(name);
  WriteMtlDoubles({value});
  CompleteMtlTag();
}

void TMtlWriter::WriteMtlCellArray(const std::string& name, const std::vector<std::string>& texts) {
  PrimeMtlTag(miMATRIX);
  WriteMtlArrayFlags(mxCELL_CLASS);
  WriteMtlDimensions({static_cast<std::int32_t>(texts.size()), 1});
  WriteMtlArrayName(name);
  // Each cell is a complete unnamed matrix inside the still open outer one, so the outer count,
  // completed last, covers them all.
  for (const auto& t : texts) {
    PrimeMtlTag(miMATRIX);
    WriteMtlArrayFlags(mxCHAR_CLASS);
    WriteMtlDimensions({1, static_cast<std::int32_t>(ToAnsi(t).size())});
    WriteMtlArrayName("");
    WriteMtlCharData(t);
    CompleteMtlTag();
  }
  CompleteMtlTag();
}

void TMtlWriter::WriteMatHeader() {
  const zuv::TDateTime now = zuv::CurrentDateTime();
  std::string text = "MATLAB 5.0 MAT-file, Platform: PCWIN, Created on: " +
                     zuv::FormatDateTime(zuv::FormatSettings.LongTimeFormat, now) + " " +
                     zuv::FormatDateTime(zuv::FormatSettings.ShortDateFormat, now) + " by " +
                     zuv::GetFileNameOnly(zuv::OwnProgramFile());
  text = ToAnsi(text);
  // Pads with blanks or cuts, so that the header always comes to 128 bytes with the 4-byte tail.
  text.resize(124, ' ');
  FStream.Write(text.data(), 124);
  const std::uint8_t tail[4] = {0x00, 0x01, 'I', 'M'};
  FStream.Write(tail, 4);
}

// ---- one-file writer

bool TMatFile::MatOpenFile(const std::string& fileName) {
  FFile.Create(fileName);
  FMatrixOpen = false;
  FMtl.WriteMatHeader();
  return true;
}

void TMatFile::MatCloseFile() { FFile.Commit(); }

// Column must already have its final, non-zero size, because the column width and the limit are
// derived from it. Four doubles make 32 bytes, which allows 125,000,000 columns; 4,000,000,000
// data bytes stay within the 32-bit byte counts. A smaller user limit takes precedence.
void TMatFile::MatBeginMatrix() {
  FBytesPerColumn = 8 * Column.size();
  FColumnCount = 0;
  FColumnLimit = 4'000'000'000ull / FBytesPerColumn;
  if (GetMatMaxColumns() < FColumnLimit) FColumnLimit = GetMatMaxColumns();
  if (FColumnLimit == 0) FColumnLimit = 1;
  FColumnBytes.resize(FBytesPerColumn);
  FMtl.PrimeMtlTag(miMATRIX);
  FMtl.WriteMtlArrayFlags(mxDOUBLE_CLASS);
  FMtl.Tag(miINT32, 8);
  FMtl.U32(static_cast<std::uint32_t>(Column.size()));
  // Position of the column count, the second dimension; MatFinishMatrix fills it in.
  FCountPos = FFile.Tell();
  FMtl.U32(0);
  FMtl.WriteMtlArrayName("ZUV");
  // Skips the type word, so that this is the position of the data tag's byte count.
  FSizePos = FFile.Tell() + 4;
  FMtl.Tag(miDOUBLE, 0);
  FMatrixOpen = true;
}

// The column is written even when the result is false: with a limit of 3 the third call stores its
// column and returns false, and the caller must then finish the matrix.
bool TMatFile::MatAddColumn() {
  for (std::size_t i = 0; i < Column.size(); ++i) PutF64(FColumnBytes.data() + 8 * i, Column[i]);
  FFile.Write(FColumnBytes.data(), FColumnBytes.size());
  ++FColumnCount;
  return FColumnCount < FColumnLimit;
}

std::uint8_t* TMatFile::MatAddColumns(std::size_t n) {
  std::uint8_t* p = FFile.Extend(n * FBytesPerColumn);
  FColumnCount += n;
  return p;
}

void TMatFile::MatFinishMatrix() {
  if (!FMatrixOpen) return;
  // Cleared before the patching, so a second call does nothing, even after a failed write. The
  // guard in WriteData depends on this.
  FMatrixOpen = false;
  FFile.Seek(FCountPos);
  FMtl.U32(static_cast<std::uint32_t>(FColumnCount));
  FFile.Seek(FSizePos);
  FMtl.U32(static_cast<std::uint32_t>(FColumnCount * FBytesPerColumn));
  FFile.SeekEnd();
  FMtl.CompleteMtlTag();
}

// ---- save thread

bool TSaveMatlabFileThread::SaveAll() {
  SaveList->BeginSave();
  // Runs on every way out, exceptions included: the list is emptied and FMat no longer points at a
  // file object that is gone.
  struct Guard {
    TSaveMatlabFileThread* t;
    ~Guard() {
      t->FMat = nullptr;
      t->SaveList->ClearAll();
    }
  } guard{this};
  FLanes.clear();
  // One buffer that does not take integer records switches all channels to the sample-by-sample
  // walk. The cast to TBufferIntData below relies on this test.
  bool raw = true;
  for (int k = 0; k < ChannelCount(); ++k) raw = raw && Buffer(k)->TakesIntRecords();
  if (raw) {
    constexpr std::size_t kBlock = 1024;
    FLanes.resize(static_cast<std::size_t>(ChannelCount()));
    for (int k = 0; k < ChannelCount(); ++k) {
      TLane& l = FLanes[static_cast<std::size_t>(k)];
      TBufferBaseData* b = Buffer(k);
      l.buf = static_cast<TBufferIntData*>(b);
      l.zuv = b->LinkZUV();
      l.ch = b->Channel();
      l.t.resize(kBlock);
      l.v.resize(kBlock);
      l.y.resize(kBlock);
    }
  }
  int i = 0;
  for (;;) {
    // Finds the first time inside the window, which becomes time zero of the next file. If the
    // limit was hit exactly at the last sample, this is negative and no empty extra file is made.
    const std::int64_t t = raw ? LaneSkipToWindow() : SkipToWindow();
    if (t < 0) {
      if (i == 0) FNoValues = true;
      break;
    }
    // Successive files get the suffixes "", "_E1", "_E2" and so on.
    SaveList->FileNameEx.cnt = i == 0 ? "" : "_E" + std::to_string(i);
    const std::string name = FileNameExToText(SaveList->FileNameEx);
    TMatFile mat;  // dropped unless closed
    FMat = &mat;
    mat.MatOpenFile(name);
    ++i;
    WriteHeader(t);
    const bool done = WriteData(t);
    mat.MatCloseFile();
    FMat = nullptr;
    DoAddSaveInfo(name);
    if (done) break;
  }
  return true;
}

void TSaveMatlabFileThread::WriteHeader(std::int64_t firstTime) {
  const std::string prog = zuv::OwnProgramFile();
  FMat->MatWriteText("InfoCreator", zuv::GetFileNameOnly(prog) + " V" + FileVersionText(prog));
  FMat->MatWriteText("InfoStartTime", zuv::FormatDateTimeKind(8, zuv::kEpoch2000 + TicksToDays(firstTime)));
  FMat->MatWriteScalar("InfoStartTime_2000_01_01", TicksToDays(firstTime));
  const int n = ChannelCount();
  // The lists that describe matrix rows start with an entry for the time row, so their index
  // matches the row; moduls holds the channels only.
  std::vector<std::string> moduls, sns{""}, names{"time"}, units{"s"};
  for (int i = 0; i < n; ++i) {
    TBufferBaseData* b = Buffer(i);
    const std::string sn = std::to_string(b->LinkZUV()->SN);
    moduls.push_back(sn);
    sns.push_back(sn);
    names.push_back(b->LinkZUV()->GetChName(b->Channel()));
    units.push_back(b->LinkZUV()->GetChUnit(b->Channel()));
  }
  FMat->MatWriteTextList("InfoModuls", moduls);
  FMat->MatWriteTextList("InfoSN", sns);
  FMat->MatWriteTextList("InfoChannelNames", names);
  FMat->MatWriteTextList("InfoChannelUnits", units);
}

// Overwrites the whole block, so it may run only once all its samples are used, as Time() ensures.
// An empty block gives -1 without reading t[0].
std::int64_t TSaveMatlabFileThread::TLane::Refill() {
  pos = 0;
  len = buf->TakeIntBlock(t.data(), v.data(), t.size());
  zuv->CalcChValues(ch, v.data(), y.data(), len);
  return len == 0 ? -1 : t[0];
}

// Exhausted lanes report -1 and are passed over: times 10, -1 and 7 give 7. Asking each lane for
// its time also refills those that have used up their block, which LaneRun needs.
std::int64_t TSaveMatlabFileThread::LaneEarliest() {
  std::int64_t best = -1;
  for (TLane& l : FLanes) {
    const std::int64_t t = l.Time();
    if (t >= 0 && (best < 0 || t < best)) best = t;
  }
  return best;
}

// Drops the samples of all lanes at t together, still counting them as progress.
void TSaveMatlabFileThread::LaneSkipTime(std::int64_t t) {
  for (TLane& l : FLanes)
    if (l.Time() == t) {
      ++l.pos;
      IncPos(1);
      PostProgress();
    }
}

std::int64_t TSaveMatlabFileThread::LaneSkipToWindow() {
  for (;;) {
    const std::int64_t t = LaneEarliest();
    if (t < 0 || IsInTimeWindow(t)) return t;
    LaneSkipTime(t);
    CheckTerminated();
  }
}

std::size_t TSaveMatlabFileThread::LaneRun(std::size_t maxRows) {
  const std::size_t nl = FLanes.size();
  std::size_t r = maxRows;
  // An exhausted lane holds nothing, which makes the run 0 and leaves the rest to the single-row
  // path.
  for (const TLane& l : FLanes) r = std::min(r, l.len - l.pos);
  const std::uint64_t left = FMat->ColumnLimit() - FMat->ColumnCount();
  if (left < r) r = static_cast<std::size_t>(left);
  // The run ends with the row at which the percentage changes, so the
  // reports (and the point a cancel takes effect) stay those of one row at
  // a time.
  const std::int64_t toProgress = FNextProgress - FPos;
  if (toProgress > 0) {
    // Rounds up to whole rows: with 3 lanes and 10 samples to go, (10 + 2) / 3 gives 4 rows.
    const auto rows = static_cast<std::uint64_t>((toProgress + static_cast<std::int64_t>(nl) - 1) /
                                                 static_cast<std::int64_t>(nl));
    if (rows < r) r = static_cast<std::size_t>(rows);
  }
  const std::int64_t* t0 = FLanes[0].t.data() + FLanes[0].pos;
  // Each further lane shortens the run to the times it shares with the first: 0, 10, 20 against 0,
  // 10, 25 leaves 2 rows.
  for (std::size_t k = 1; k < nl && r > 0; ++k) {
    const std::int64_t* tk = FLanes[k].t.data() + FLanes[k].pos;
    std::size_t j = 0;
    while (j < r && tk[j] == t0[j]) ++j;
    r = j;
  }
  // Stops before the first row outside the window. If that is the very first row, the result 0
  // sends it to the single-row path, which skips it.
  if (TimeMode == 1)
    for (std::size_t j = 0; j < r; ++j)
      if (!IsInTimeWindow(t0[j])) return j;
  return r;
}

bool TSaveMatlabFileThread::WriteLanes(std::int64_t firstTime) {
  std::vector<double>& col = FMat->Column;
  const std::size_t nl = FLanes.size();
  const std::size_t perColumn = 8 * (nl + 1);
  // A column wider than a chunk gives 0 and turns block writing off.
  const std::size_t maxRows = perColumn <= TOutputFile::kChunk ? TOutputFile::kChunk / perColumn : 0;
  for (;;) {
    const std::int64_t t = LaneEarliest();
    if (t < 0) break;
    // The usual case: every channel has its next samples at the same
    // times. Those rows are written as one block of columns.
    PostProgress();
    if (const std::size_t r = maxRows > 0 && nl > 0 ? LaneRun(maxRows) : 0; r > 0) {
      std::uint8_t* const o = FMat->MatAddColumns(r);
      const std::int64_t* t0 = FLanes[0].t.data() + FLanes[0].pos;
      for (std::size_t j = 0; j < r; ++j) PutF64(o + j * perColumn, DaysToSeconds(TicksToDays(t0[j] - firstTime)));
      for (std::size_t k = 0; k < nl; ++k) {
        TLane& l = FLanes[k];
        const float* y = l.y.data() + l.pos;
        // Columns lie one after another, so a channel's values are perColumn bytes apart, behind
        // the time. With two channels (24 bytes per column), the third value of the second one is
        // at 16 + 2 * 24 = 64.
        std::uint8_t* const p = o + 8 * (k + 1);
        for (std::size_t j = 0; j < r; ++j) PutF64(p + j * perColumn, y[j]);
        l.pos += r;
      }
      IncPos(static_cast<std::int64_t>(r * nl));
      CheckTerminated();
      PostProgress();
      if (FMat->ColumnCount() >= FMat->ColumnLimit()) {
        FMat->MatFinishMatrix();
        return false;
      }
      continue;
    }
    if (IsInTimeWindow(t)) {
      col[0] = DaysToSeconds(TicksToDays(t - firstTime));
      bool any = false;
      for (std::size_t i = 0; i < FLanes.size(); ++i) {
        TLane& l = FLanes[i];
        // Lanes whose next sample is later keep it for its own column and show the no-value marker
        // in this one.
        if (l.Time() == t) {
          col[i + 1] = l.y[l.pos++];
          IncPos(1);
          any = true;
        } else {
          col[i + 1] = NoValue();
        }
      }
      if (any && !FMat->MatAddColumn()) {
        CheckTerminated();
        PostProgress();
        FMat->MatFinishMatrix();
        return false;
      }
    } else {
      LaneSkipTime(t);
    }
    CheckTerminated();
    PostProgress();
  }
  FMat->MatFinishMatrix();
  return true;
}

bool TSaveMatlabFileThread::WriteData(std::int64_t firstTime) {
  const int n = ChannelCount();
  // Sized before MatBeginMatrix, which computes the column width from it; the extra element is the
  // time.
  FMat->Column.assign(static_cast<std::size_t>(n) + 1, 0.0);
  FMat->MatBeginMatrix();
  // Closes the matrix when an exception leaves this function; after a normal finish the call has
  // no effect. Nothing may escape a destructor, hence the catch.
  struct Guard {
    TMatFile* m;
    ~Guard() {
      try {
        m->MatFinishMatrix();
      } catch (...) {
        // The file is dropped with the failure that got us here.
      }
    }
  } guard{FMat};
  if (!FLanes.empty()) return WriteLanes(firstTime);
  for (;;) {
    const std::int64_t t = EarliestTime();
    if (t < 0) break;
    if (IsInTimeWindow(t)) {
      FMat->Column[0] = DaysToSeconds(TicksToDays(t - firstTime));
      bool any = false;
      for (int i = 0; i < n; ++i) {
        TBufferBaseData* b = Buffer(i);
        std::int16_t raw;
        if (TakeRaw(b, t, raw)) {
          FMat->Column[static_cast<std::size_t>(i) + 1] = b->LinkZUV()->CalcChValue(b->Channel(), raw);
          IncPos(1);
          any = true;
        } else {
          FMat->Column[static_cast<std::size_t>(i) + 1] = NoValue();
        }
      }
      // At the limit the matrix is finished and false tells SaveAll to go on in a new file, with
      // the remaining samples still in the buffers.
      if (any && !FMat->MatAddColumn()) {
        CheckTerminated();
        PostProgress();
        FMat->MatFinishMatrix();
        return false;
      }
    } else {
      SkipTime(t);
    }
    CheckTerminated();
    PostProgress();
  }
  FMat->MatFinishMatrix();
  return true;
}

}  // namespace sillek
