/*
 * Steers the inherited record reader for this logger. Limits, marker and battery go to its own
 * channels, while burst samples and single values both pass through one shared eight-slot
 * assembler, which keeps them in order per buffer. BeginRead starts that assembler and FinishRead
 * ends it; a decoder destroyed between the two abandons the run.
 */
#include "sillek/pages/uPageZUV72.h"

#include "sillek/model/uZUV72.h"

namespace sillek {

const TPageZUV710_V1::TBurstSlots<8> TPageZUV72_V1::kSlots{
    {TZUV72::kAccX, TZUV72::kAccY, TZUV72::kAccZ, TZUV72::kFSC, kDropped, kDropped, kDropped, kDropped},
    {0, 1, 2, 3, 4, 5, 6, 7},
    false};

TFastDataT<8>& FastDataZUV72() {
  static TFastDataT<8> data;
  return data;
}

// The flag is inherited, so it is cleared here before the base destructor runs, which then finds
// no burst run to end.
TPageZUV72_V1::~TPageZUV72_V1() {
  if (FBurstsStarted) FastDataZUV72().Abandon();
  FBurstsStarted = false;
}

void TPageZUV72_V1::BeginRead() {
  FastDataZUV72().Start(Out());
  FBurstsStarted = true;
}

void TPageZUV72_V1::FinishRead() {
  FastDataZUV72().Finish();
  FBurstsStarted = false;
}

void TPageZUV72_V1::AddValue(TBufferDataList& out, std::uint32_t ch, std::int64_t t, std::int16_t value) {
  FastDataZUV72().AddIntData(out, ch, t, value);
}

TZUV& TPageZUV72_V1::Model() const { return ActiveModel<TZUV72>(); }

void TPageZUV72_V1::StoreLimit(TZUV& model, std::uint32_t ch, std::uint8_t AL, std::uint8_t RL, std::int16_t raw1,
                               std::int16_t raw2) {
  // Any other model makes this cast throw std::bad_cast.
  auto& z = dynamic_cast<TZUV72&>(model);
  z.SetLimit(ch, AL, RL, z.GetLimitValue(ch, raw1), z.GetLimitValue(ch, raw2));
}

std::uint32_t TPageZUV72_V1::MarkerChannel() const { return TZUV72::kMarker; }
std::uint32_t TPageZUV72_V1::BatteryChannel() const { return TZUV72::kBattery; }

bool TPageZUV72_V1::BurstNew(std::uint8_t kind, std::uint8_t b, std::int64_t& T) {
  return ReadBurst(FastDataZUV72(), kSlots, kind, b, T);
}

}  // namespace sillek
