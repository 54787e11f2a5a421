// Page decoders of the ZUV710 and ZUV700: from byte 8 on a page is a stream
// of tagged records (time marks, standard values, limits, markers, battery,
// fast bursts, a mission record, an end time). The older generation (PC
// version up to 286) assembles its bursts itself and carries its burst
// state from page to page; the newer one hands them to the burst
// assembler.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "sillek/model/uMissionData.h"
#include "sillek/pages/uFastData.h"
#include "sillek/pages/uPage.h"

namespace sillek {

class TZUV;
class TZUV710;
class TBufferDataList;

class TPageZUV710_V1 : public TPage {
 public:
  void BeginRead() override;
  void ReadData() override;

  // Pending pretrigger lines kept at most; an older one gives way to a
  // newer one.
  static constexpr std::size_t kMaxPending = 41;
  std::size_t PendingLines() const { return FPending.size(); }

  // The channel of each burst slot; kDropped reads the slot's words and
  // files nothing.
  static constexpr std::uint32_t kDropped = 0xFFFFFFFF;
  template <int N>
  struct TBurstSlots {
    std::array<std::uint32_t, N> acc, adc;
    bool slowAnalogCodes;  // analog rate codes 8 to 10 slow the base down
  };

 protected:
  virtual bool IsV2() const { return false; }
  // The read list the decoder writes to (the program's unless set).
  TBufferDataList& Out() const;

  // What the loggers sharing this record stream differ in: the model class,
  // where limits go, the marker and battery channels and the newer bursts.
  virtual TZUV& Model() const;
  virtual void StoreLimit(TZUV& model, std::uint32_t ch, std::uint8_t AL, std::uint8_t RL, std::int16_t raw1,
                          std::int16_t raw2);
  virtual std::uint32_t MarkerChannel() const { return 16; }
  virtual std::uint32_t BatteryChannel() const { return 17; }
  virtual bool BurstNew(std::uint8_t kind, std::uint8_t b, std::int64_t& T);
  // A value of the record stream (a standard value, a marker, the battery).
  virtual void AddValue(TBufferDataList& out, std::uint32_t ch, std::int64_t t, std::int16_t value);

  // A newer-page burst record of up to N slots, handed to `fast`.
  template <int N>
  bool ReadBurst(TFastDataT<N>& fast, const TBurstSlots<N>& slots, std::uint8_t kind, std::uint8_t b,
                 std::int64_t& T);

 private:
  struct TLine {
    std::array<bool, 4> valid{};
    std::array<std::uint32_t, 4> ch{};
    std::array<std::int16_t, 4> value{};
  };
  // One record at the position (after its tag); false ends the page.
  bool BurstV1(std::uint8_t kind, std::uint8_t b, std::int64_t& T, bool& first);
  void AddLine(const TLine& line, std::int64_t t);

  std::int64_t FL = 0;  // time of the last burst line, 0 = none yet
  std::vector<TLine> FPending;
  std::uint32_t FPendingCtrl = 0;
};

class TPageZUV710_V2 : public TPageZUV710_V1 {
 public:
  // A decode given up (an error, a cancel) leaves no burst writing under
  // way once its decoder is gone.
  ~TPageZUV710_V2() override;
  void BeginRead() override;
  void FinishRead() override;

 protected:
  bool IsV2() const override { return true; }
  // The values go after the burst samples still to be written to the same
  // buffer.
  void AddValue(TBufferDataList& out, std::uint32_t ch, std::int64_t t, std::int16_t value) override;
  bool FBurstsStarted = false;  // BeginRead started the assembler, FinishRead has not finished it
};

// The ticks per burst line of a rate byte (its low nibble): acceleration
// and shock bursts from 1/3200 s, analog bursts from 1/2048 s; codes 8 to
// 10 slow analog bursts down only where the logger has those rates.
std::int64_t BurstInterval(std::uint8_t rate, bool analog, bool slowAnalogCodes = true);

// Decodes a mission record of `size` bytes at the page's position into
// `mission`; only 86-byte records that fit into the page are taken (false
// otherwise, and nothing changes). The model gives the name and the
// firmware version; a 200 g sensor scales the shock levels.
bool ReadMissionPage(std::uint16_t version, std::uint16_t size, TPage& page, TZUV& model, TMissionData& mission);

}  // namespace sillek
