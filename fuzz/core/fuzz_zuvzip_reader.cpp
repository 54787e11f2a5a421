// The data-file reader on any bytes: it may refuse them with EZuv, but it
// must never crash, hang or read out of bounds.
#include <cstdint>
#include <cstdlib>

#include "core/ubExceptions.h"
#include "core/ubZuvZip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    zuv::TZuvZipReadFile r;
    if (!r.OpenBuffer(data, size)) return 0;
    r.ReadChannels();
    std::int64_t a, lo, hi;
    r.GetRangeInfo(a, lo, hi);
    r.BeginReadout();
    for (std::size_t i = 0; i < r.ChannelCount(); ++i) {
      zuv::TZuvZipChannel* c = r.Channel(i);
      c->GetName();
      c->GetBlockCount();
      std::int64_t t;
      float v;
      bool nb;
      std::size_t n = 0;
      while (c->GetNextValue(t, v, nb)) {
        if (++n > 10'000'000) std::abort();  // more than the entries can hold
      }
      if (c->BeginReadoutDataInfo()) {
        zuv::TZuvZipChannelDataInfo info;
        while (c->GetNextDataInfo(info)) {
        }
        c->SetReadoutTime(info.Tmin);
        while (c->GetNextValue(t, v, nb)) {
        }
      }
    }
  } catch (const zuv::EZuv&) {
  }
  return 0;
}
