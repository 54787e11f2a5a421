// Decoder of one memory page of a ZUV610C recording: turns its 4-byte
// records into timed channel values for the controller's file writer.
//
// Page: the common 8-byte header (page time in 1/512 s since 2000-01-01
// UTC), an optional extended header (tag 0x00E0, entries of types 1 and 2
// that are skipped), then records up to the end of the page:
//   b1 bits 3-7 channel (31 = time record);
//   value record: 10-bit signed time step (b0, b1 bits 0-1), b1 bit 2 step
//   in whole seconds, b2/b3 a signed 16-bit raw value (b2 low byte);
//   time record with b1 bits 0-2 clear: a signed 32-bit time jump whose low
//   byte is 0 (b0 bits 24-31, b3 bits 16-23, b2 bits 8-15);
//   channel 31 with any of b1 bits 0-2 set ends the page (erased memory).
#pragma once
#include <cstdint>

#include "core/ubPage.h"

namespace zuv {

class TPageZUV610c : public TPage {
 public:
  explicit TPageZUV610c(TBaseController* controller) : TPage(controller) {}

  // Hands every value of the linked page to the file writer. A damaged
  // extended header, or a block that would reach past the page, ends the
  // page without values; nothing beyond the page is read.
  void readData(std::uint32_t pageNo) override;
  std::int64_t ConvertTimeToNS(std::uint64_t time) const override {
    return ConvertUnitsToNS(static_cast<std::int64_t>(time));
  }
  // 1/512 s to ns, truncated to whole microseconds toward zero; saturates
  // at the ends of the 64-bit range.
  static std::int64_t ConvertUnitsToNS(std::int64_t time);
  virtual void AddBaseValue(int channel, std::int64_t time, float value);

 protected:
  // Position of the first record, or -1 when the page yields nothing.
  int recordStart();
};

}  // namespace zuv
