// Header writers of the data file (.zuv) and shock file (.zuvshock) for the
// logger models the card reader decodes: the blocks in front of the value
// rows, in the order each model's readers expect, and the ZUV64C's D-bus
// side files.
#pragma once
#include <cstdint>
#include <string>

#include "sillek/writers/uSaveThread.h"

namespace sillek {

class TZUV;

// Shared header blocks; each writes one whole block into FDat.
class TSaveFileThreadHeader : public TSaveFileThread {
 public:
  using TSaveFileThread::TSaveFileThread;

 protected:
  // The program file's name without folder, with " (zuvshock)" when asked.
  std::string ProgramName(bool shockSuffix) const;
  void WriteProgramText(bool shockSuffix);     // block 20
  void WriteProgramNumbers(bool shockSuffix);  // block 1
  void WriteStartTime(std::int64_t firstTime); // block 2
  void WriteLoggerIds();                       // block 3
  void WriteLoggerNames();                     // block 13
  void WriteDeviceIds();                       // block 5
  void WriteUtc();                             // block 25
  void WriteClockDiff();                       // block 15
  void WriteChannelNames();                    // block 6
  void WriteChannelUnits();                    // block 7
  void WriteChannelIdentities1();              // block 26, layout 1
  void WriteLimits();                          // block 11
  void WriteCalibration();                     // block 12
  // The block order the ZUV610, ZUV64 and ZUV710 families share: the
  // program text (when asked), the program numbers, start time, logger ids
  // and names, device ids, clock difference, channel names and units,
  // limits and calibration.
  void WriteStandardHeader(std::int64_t firstTime, bool programText, bool shockSuffix);

  // Per channel, from the buffer's model and channel number.
  virtual std::string LoggerName(TZUV* zuv) const;
  virtual std::int32_t ClockDiff(TZUV* zuv) const;
  // Alarm and recording condition and the two limits; false for a channel
  // without a limit (written as zeros).
  virtual bool Limit(TZUV* zuv, std::uint32_t ch, std::uint16_t& al, std::uint16_t& rl, float& l1,
                     float& l2) const;
  struct TCalEntry {
    bool calibrated = false;
    std::string note;
    double date = 0;
    float actLo = 0, setLo = 0, actHi = 0, setHi = 0;
  };
  virtual TCalEntry Calibration(TZUV* zuv, std::uint32_t ch) const;

  void Text(const std::string& utf8);
};

class TSaveFileThreadZUV610 : public TSaveFileThreadHeader {
 public:
  using TSaveFileThreadHeader::TSaveFileThreadHeader;

 protected:
  void WriteHeader(std::int64_t firstTime) override;
  std::string LoggerName(TZUV* zuv) const override;
  std::int32_t ClockDiff(TZUV* zuv) const override;
  bool Limit(TZUV* zuv, std::uint32_t ch, std::uint16_t& al, std::uint16_t& rl, float& l1,
             float& l2) const override;
  TCalEntry Calibration(TZUV* zuv, std::uint32_t ch) const override;
};

class TSaveFileThreadZUV610c : public TSaveFileThreadHeader {
 public:
  TSaveFileThreadZUV610c(TSaveReport report, TAddReport AddReport, TAddReport AddSaveInfo);

 protected:
  void WriteHeader(std::int64_t firstTime) override;
  std::string LoggerName(TZUV* zuv) const override;
  std::int32_t ClockDiff(TZUV* zuv) const override;
  bool Limit(TZUV* zuv, std::uint32_t ch, std::uint16_t& al, std::uint16_t& rl, float& l1,
             float& l2) const override;
};

// ZUV64, ZUV64B and ZUV64C share the block order; the later two write no
// limits.
class TSaveFileThreadZUV64 : public TSaveFileThreadHeader {
 public:
  using TSaveFileThreadHeader::TSaveFileThreadHeader;

 protected:
  void WriteHeader(std::int64_t firstTime) override;
  std::string LoggerName(TZUV* zuv) const override;
  std::int32_t ClockDiff(TZUV* zuv) const override;
  bool Limit(TZUV* zuv, std::uint32_t ch, std::uint16_t& al, std::uint16_t& rl, float& l1,
             float& l2) const override;
};

class TSaveFileThreadZUV64b : public TSaveFileThreadZUV64 {
 public:
  using TSaveFileThreadZUV64::TSaveFileThreadZUV64;

 protected:
  bool Limit(TZUV*, std::uint32_t, std::uint16_t&, std::uint16_t&, float&, float&) const override { return false; }
};

class TSaveFileThreadZUV64c : public TSaveFileThreadZUV64b {
 public:
  using TSaveFileThreadZUV64b::TSaveFileThreadZUV64b;

 protected:
  // The D-bus blocks of the recording, one CSV file per order number.
  void FileOpened(const std::string& fileName) override;
};

// The channel-list loggers: physical values in the rows; the header blocks
// differ per logger in the table the constructor takes.
class TSaveFileThreadChannelList : public TSaveFileThreadHeader {
 public:
  enum class TIdentities { None, Layout1, Fifo, Radio };
  struct TLayout {
    bool utc = true;                // block 25
    TIdentities identities = TIdentities::Layout1;
    bool limits = false;            // block 11
  };
  TSaveFileThreadChannelList(TSaveReport report, TAddReport AddReport, TAddReport AddSaveInfo, TLayout layout);

 protected:
  void WriteHeader(std::int64_t firstTime) override;
  std::string LoggerName(TZUV* zuv) const override;
  std::int32_t ClockDiff(TZUV* zuv) const override;
  bool Limit(TZUV* zuv, std::uint32_t ch, std::uint16_t& al, std::uint16_t& rl, float& l1,
             float& l2) const override;
  virtual void WriteIds() { WriteLoggerIds(); }  // block 3

 private:
  void WriteFifoIdentities();   // block 26, layout 2
  void WriteRadioIdentities();  // block 26, layout 3
  TLayout FLayout;
};

class TSaveFileThreadZUV6x0W : public TSaveFileThreadChannelList {
 public:
  TSaveFileThreadZUV6x0W(TSaveReport r, TAddReport a, TAddReport i)
      : TSaveFileThreadChannelList(std::move(r), std::move(a), std::move(i), {true, TIdentities::Layout1, true}) {}
};
class TSaveFileThreadZUV630WxD : public TSaveFileThreadZUV6x0W {
 public:
  using TSaveFileThreadZUV6x0W::TSaveFileThreadZUV6x0W;
};
class TSaveFileThreadZUV630WD : public TSaveFileThreadChannelList {
 public:
  TSaveFileThreadZUV630WD(TSaveReport r, TAddReport a, TAddReport i)
      : TSaveFileThreadChannelList(std::move(r), std::move(a), std::move(i), {true, TIdentities::Layout1, false}) {}
};
// Writes the recording's SE pages into a CSV file beside the data file.
class TSaveFileThreadZUV71 : public TSaveFileThreadZUV630WD {
 public:
  using TSaveFileThreadZUV630WD::TSaveFileThreadZUV630WD;

 protected:
  void FileOpened(const std::string& fileName) override;
};
// The rows, then the FIFO entries as blocks 28 (in the last file of a
// split save).
class TSaveFileThreadZUV620c : public TSaveFileThreadChannelList {
 public:
  TSaveFileThreadZUV620c(TSaveReport r, TAddReport a, TAddReport i)
      : TSaveFileThreadChannelList(std::move(r), std::move(a), std::move(i), {true, TIdentities::Fifo, false}) {}

 protected:
  bool WriteData(std::int64_t firstTime) override;
};
class TSaveFileThreadZUV58 : public TSaveFileThreadChannelList {
 public:
  TSaveFileThreadZUV58(TSaveReport r, TAddReport a, TAddReport i)
      : TSaveFileThreadChannelList(std::move(r), std::move(a), std::move(i), {false, TIdentities::None, false}) {}
};
// Block 3 names the radio modules, with the user's names for them from the
// section "loggers" of the text file beside the program.
class TSaveFileThreadZUV590c : public TSaveFileThreadChannelList {
 public:
  TSaveFileThreadZUV590c(TSaveReport r, TAddReport a, TAddReport i)
      : TSaveFileThreadChannelList(std::move(r), std::move(a), std::move(i), {true, TIdentities::Radio, false}) {}

 protected:
  void WriteIds() override;
};

}  // namespace sillek
