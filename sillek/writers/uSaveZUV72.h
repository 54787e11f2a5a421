// Header writer of the ZUV72's data and shock files.
#pragma once
#include "sillek/writers/uSaveZuv.h"

namespace sillek {

// Sets its own block order instead of calling WriteStandardHeader. The shared block writers call
// the other four overrides once per channel, with that channel's model.
class TSaveFileThreadZUV72 : public TSaveFileThreadHeader {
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

}  // namespace sillek
