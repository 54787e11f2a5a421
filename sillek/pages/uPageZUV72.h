// Page decoder of the ZUV72: the record stream of the newer ZUV710 pages
// with eight-slot bursts and the ZUV72's channel numbers.
#pragma once
#include "sillek/pages/uFastData.h"
#include "sillek/pages/uPageZUV710.h"

namespace sillek {

class TPageZUV72_V1 : public TPageZUV710_V2 {
 public:
  ~TPageZUV72_V1() override;
  void BeginRead() override;
  void FinishRead() override;

  // Channels of the burst slots. Analog bursts: inputs 0 to 7.
  // Acceleration and shock bursts: the three axes, then the FSC channel for
  // the fourth slot (as the ZUV710 files its fourth slot); the words of
  // slots 5 to 8 are read and dropped, no channel of the logger takes them.
  static const TBurstSlots<8> kSlots;

 protected:
  TZUV& Model() const override;
  void StoreLimit(TZUV& model, std::uint32_t ch, std::uint8_t AL, std::uint8_t RL, std::int16_t raw1,
                  std::int16_t raw2) override;
  std::uint32_t MarkerChannel() const override;
  std::uint32_t BatteryChannel() const override;
  bool BurstNew(std::uint8_t kind, std::uint8_t b, std::int64_t& T) override;
  void AddValue(TBufferDataList& out, std::uint32_t ch, std::int64_t t, std::int16_t value) override;
};

// The program-wide eight-slot burst assembler of the ZUV72 decoder.
TFastDataT<8>& FastDataZUV72();

}  // namespace sillek
