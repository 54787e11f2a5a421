// MAT-file (level 5, little-endian) writing: the element writers, the
// one-file writer with its single streamed double matrix, and the save
// thread of the ".mat" format. The matrix has channels + 1 rows and one
// column per time step: row 1 the time in seconds since the file's first
// value, then the channels' physical values (the no-value marker where a
// channel has no value at that time).
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "sillek/datafile/uOutputFile.h"
#include "sillek/buffers/uBuffers.h"
#include "sillek/writers/uSaveThread.h"

namespace sillek {

class EMtlHeaderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using TMtlIntegerVector = std::vector<std::int32_t>;

// MAT data types and array classes used.
constexpr std::uint32_t miINT8 = 1, miUINT16 = 4, miINT32 = 5, miUINT32 = 6, miDOUBLE = 9, miMATRIX = 14;
constexpr std::uint8_t mxCELL_CLASS = 1, mxCHAR_CLASS = 4, mxDOUBLE_CLASS = 6;

// Element writers over one output stream. Elements whose size is known
// only at their end are opened with PrimeMtlTag and closed with
// CompleteMtlTag, which back-writes the byte count.
class TMtlWriter {
 public:
  explicit TMtlWriter(TOutputFile& stream) : FStream(stream) {}

  void PrimeMtlTag(std::uint32_t dataType);
  void CompleteMtlTag();
  void WriteMtlArrayFlags(std::uint8_t mxClass);
  void WriteMtlDimensions(const TMtlIntegerVector& dims);
  void WriteMtlArrayName(const std::string& name);
  void WriteMtlCharData(const std::string& text);
  void WriteMtlDoubles(const std::vector<double>& values);
  void WriteMtlCharArray(const std::string& name, const std::string& text);
  void WriteMtlScalar(const std::string& name, double value);
  void WriteMtlCellArray(const std::string& name, const std::vector<std::string>& texts);
  // The 128-byte file header with the creation time and program name.
  void WriteMatHeader();

  void Tag(std::uint32_t type, std::uint32_t bytes);
  void U32(std::uint32_t v);
  void Pad(std::size_t bytes);
  std::size_t OpenTags() const { return FTags.size(); }
  TOutputFile& Stream() { return FStream; }

 private:
  // Texts go to the file as code-page bytes; data of up to 4 bytes is a
  // small element.
  void SmallOrFull(std::uint32_t type, const std::string& bytes);
  struct TTagState {
    std::int64_t FilPos;
    std::uint32_t DatTyp;
  };
  TOutputFile& FStream;
  std::vector<TTagState> FTags;
};

// The column limit of later files (the per-file value count the user
// chose); 0xFFFFFFFF until set.
void SetMatMaxColumns(std::uint32_t n);
std::uint32_t GetMatMaxColumns();

// One ".mat" file with its one matrix.
class TMatFile {
 public:
  TMatFile() : FMtl(FFile) {}
  // Creates the file under a temporary name and writes the header.
  bool MatOpenFile(const std::string& fileName);
  // Renames the complete file into place.
  void MatCloseFile();
  // Drops the file.
  void MatAbortFile() { FFile.Abort(); }
  void MatWriteText(const std::string& name, const std::string& text) { FMtl.WriteMtlCharArray(name, text); }
  void MatWriteTextList(const std::string& name, const std::vector<std::string>& texts) {
    FMtl.WriteMtlCellArray(name, texts);
  }
  void MatWriteScalar(const std::string& name, double value) { FMtl.WriteMtlScalar(name, value); }
  // Opens the matrix for columns of Column.size() doubles.
  void MatBeginMatrix();
  // Writes Column; true while the column limit is not reached.
  bool MatAddColumn();
  // Room for n whole columns, counted as written, to be filled in place;
  // n * 8 * Column.size() is at most TOutputFile::kChunk, n at most the
  // columns left before the limit.
  std::uint8_t* MatAddColumns(std::size_t n);
  std::uint64_t ColumnCount() const { return FColumnCount; }
  void MatFinishMatrix();
  bool MatrixOpen() const { return FMatrixOpen; }

  std::vector<double> Column;
  std::uint64_t ColumnLimit() const { return FColumnLimit; }

 private:
  TOutputFile FFile;
  TMtlWriter FMtl;
  std::uint64_t FBytesPerColumn = 0, FColumnCount = 0, FColumnLimit = 0;
  std::int64_t FCountPos = 0, FSizePos = 0;
  bool FMatrixOpen = false;
  std::vector<std::uint8_t> FColumnBytes;
};

class TSaveMatlabFileThread : public TSaveFileThread {
 public:
  using TSaveFileThread::TSaveFileThread;

 protected:
  bool SaveAll() override;
  void WriteHeader(std::int64_t firstTime) override;
  bool WriteData(std::int64_t firstTime) override;

 private:
  // A channel's samples, taken from its buffer a block at a time; used
  // when every buffer holds raw values (else the walk goes sample by
  // sample and a buffer of physical values is refused).
  struct TLane {
    TBufferIntData* buf = nullptr;
    TZUV* zuv = nullptr;
    std::uint32_t ch = 0;
    std::vector<std::int64_t> t;
    std::vector<std::int16_t> v;
    std::vector<float> y;  // v's physical values
    std::size_t pos = 0, len = 0;
    // The time of the next sample; -1 when there is none.
    std::int64_t Time() { return pos < len ? t[pos] : Refill(); }
    std::int64_t Refill();
  };
  std::int64_t LaneEarliest();
  void LaneSkipTime(std::int64_t t);
  std::int64_t LaneSkipToWindow();
  // How many rows from the lanes' current samples on have every lane at
  // one time inside the window, within what the lanes hold, maxRows, the
  // column limit and the next change of the percentage.
  std::size_t LaneRun(std::size_t maxRows);
  bool WriteLanes(std::int64_t firstTime);

  TMatFile* FMat = nullptr;
  std::vector<TLane> FLanes;
};

}  // namespace sillek
