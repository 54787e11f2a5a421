// The two raw binary formats, one file per channel ("_C" and the model's
// channel number before the extension): a text header ending in a fixed
// end mark, then the samples. ".bin" keeps the raw 16-bit values (gain and
// offset in the header); ".bin2" gives each sample's time in days since the
// file's first sample and its physical value, converted by the model as in
// the other outputs.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sillek/datafile/uOutputFile.h"
#include "sillek/writers/uSaveThread.h"

namespace sillek {

class TSaveBinFileThread : public TSaveFileThread {
 public:
  using TSaveFileThread::TSaveFileThread;

 protected:
  bool SaveAll() override;
  void WriteHeader(std::int64_t firstTime) override;
  bool WriteData(std::int64_t firstTime) override;
  virtual const char* EndMark() const { return "ZUV_BINARY_DATA_2Byte_INT@"; }
  virtual void WriteSample(std::int64_t t, std::int64_t firstTime, std::int16_t raw);
  // The samples of a block, in order; one write for all of them.
  virtual void WriteSamples(const std::int64_t* t, const std::int16_t* raw, std::size_t n, std::int64_t firstTime);
  // False when WriteSamples needs no times (it is then given none).
  virtual bool SamplesNeedTimes() const { return false; }
  bool WriteDataBySample(std::int64_t firstTime);

  void WriteText(const std::string& utf8);
  void WriteF32(float v);
  void WriteI16(std::int16_t v);
  void WriteF64(double v);
  void NoteSampleTime(std::int64_t t) {
    if (FAmount == 0) {
      FStartTime = FLastTime = t;
      FAmount = 1;
    } else {
      FStopTime = t;
      ++FAmount;
    }
  }

  std::unique_ptr<TOutputFile> FBinFile;
  std::vector<float> FValues;  // a block's physical values
  std::int64_t FPosRate = 0;
  std::int32_t FChannel = 0;
  std::int64_t FStartTime = 0, FStopTime = 0, FLastTime = 0;
  std::int64_t FAmount = 0;
  double FGain = 1, FOffset = 0;
};

class TSaveBin2FileThread : public TSaveBinFileThread {
 public:
  using TSaveBinFileThread::TSaveBinFileThread;

 protected:
  const char* EndMark() const override { return "ZUV_BINARY_TIME_8Byte_Double_DATA_4Byte_Single@"; }
  void WriteSample(std::int64_t t, std::int64_t firstTime, std::int16_t raw) override;
  void WriteSamples(const std::int64_t* t, const std::int16_t* raw, std::size_t n, std::int64_t firstTime) override;
  bool SamplesNeedTimes() const override { return true; }
};

}  // namespace sillek
