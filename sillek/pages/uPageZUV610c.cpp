/*
 * Turns a page of four-byte records into channel samples. The page's start time is moved on by
 * each record before its value is filed. When the page has an extended header, limits are taken
 * from its entry area first, and the records are then read from wherever that leaves FPosition.
 */
#include <bit>
#include <stdexcept>
#include <typeinfo>

#include "sillek/buffers/uBuffers.h"
#include "sillek/model/uZUV610C.h"
#include "sillek/pages/uPageFamilies.h"

namespace sillek {

namespace {
float SingleAt(const std::uint8_t* p) {
  return std::bit_cast<float>(static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                              (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
}
}  // namespace

void TPageZUV610c::ReadData() {
  auto& zuv = ActiveModel<TZUV610C>();
  auto& buffers = ReadBufferList();
  std::int64_t time = GetTime(true);

  if (hasExtendedHeader()) {
    const bool ok = ReadEntryArea([&](std::uint16_t tag, const std::uint8_t* body, int size) {
      if (tag != 1 && tag != 2) return;
      // Entries are ten bytes: channel, conditions and two floats. A shorter remainder is ignored.
      for (int at = 0; at + 10 <= size; at += 10) {
        const std::uint8_t* r = body + at;
        if (r[0] >= zuv.Channels.Count()) continue;
        auto& lim = *zuv.Channels.GetItem(r[0])->Limit;
        lim.bReaderRead = true;
        lim.rec_condition = r[1] & 0x07;
        lim.alarm_condition = (r[1] >> 3) & 0x07;
        lim.limit_L1 = SingleAt(r + 2);
        lim.limit_L2 = SingleAt(r + 6);
      }
    });
    if (!ok) return;
  } else {
    FPosition = 8;
  }

  while (FPosition + 4 <= FSize) {
    const std::uint8_t* r = FMemory + FPosition;
    FPosition += 4;
    const unsigned ch = r[1] >> 3;
    if (ch == 31) {
      if (r[1] & 0x07) break;  // end of the page's data
      // The three bytes fill the top 24 bits, so a jump is a signed multiple of 256 steps.
      const auto jump = static_cast<std::int32_t>((static_cast<std::uint32_t>(r[0]) << 24) |
                                                  (static_cast<std::uint32_t>(r[3]) << 16) |
                                                  (static_cast<std::uint32_t>(r[2]) << 8));
      time += static_cast<std::int64_t>(jump) * 2000;
      continue;
    }
    // A ten-bit two's-complement step: 0x3FF gives 1023 - 1024 = -1, or -512 when the scale bit is
    // set.
    std::int64_t step = r[0] | ((r[1] & 0x03) << 8);
    if (step & 0x200) step -= 0x400;
    if (r[1] & 0x04) step *= 512;
    time += step * 2000;
    buffers.AddIntData(ch, time, static_cast<std::int16_t>(r[2] | (r[3] << 8)));
  }
}

}  // namespace sillek
