/*
 * Walks through one memory page and hands out its values. recordStart finds the first record;
 * readData then keeps a running time, beginning with the page time, which each record moves before
 * a value goes out through AddBaseValue. The time stays in 1/512 s until that call, so the steps
 * add up without rounding.
 */
#include "drivers/zuv610c/uPageZUV610c.h"


#include "core/ubZUV.h"
#include "drivers/serial/uSerialPage.h"

namespace zuv {

std::int64_t TPageZUV610c::ConvertUnitsToNS(std::int64_t time) { return SerialUnitsToNs(time, 512); }

void TPageZUV610c::AddBaseValue(int channel, std::int64_t time, float value) {
  if (TBaseFileWriter* w = FController ? FController->FileWriter() : nullptr) w->SaveValue(channel, time, value);
}

int TPageZUV610c::recordStart() {
  if (FSize < 8) return -1;
  if (!hasExtendedHeader()) return 8;
  if (FSize < 12) return -1;
  setPosition(8);
  if (ReadWordLH() != 0x00E0) return -1;
  const int n = ReadWordLH();
  // The length counts 16-bit words behind the first 12 bytes: n = 9 puts the first record at 12 +
  // 18 = 30.
  const int end = 12 + 2 * n;
  if (FSize - 12 < 2 * n) return -1;
  while (Position() < end) {
    if (Remaining() < 4) return -1;
    const std::uint16_t type = ReadWordLH();
    const int m = ReadWordLH();
    if (Remaining() < 2 * m) return -1;
    if (type != 1 && type != 2) return -1;
    // Items of 10 bytes (two bytes and two singles) that nothing here uses.
    const int start = Position();
    int pos = start;
    while (pos + 10 <= start + 2 * m) pos += 10;
    setPosition(start + 2 * m);
  }
  return end;
}

void TPageZUV610c::readData(std::uint32_t /*pageNo*/) {
  const TZUV* model = FController ? dynamic_cast<const TZUV*>(FController->ZUV()) : nullptr;
  if (FMemory == nullptr || FSize < 8) return;
  std::int64_t t = static_cast<std::int64_t>(GetPageTime());
  const int start = recordStart();
  if (start < 0) return;
  setPosition(start);
  // Four bytes a record straight from the page: the loop's condition is
  // the bounds check.
  while (Remaining() >= 4) {
    const std::uint8_t* r = FMemory + Position();
    setPosition(Position() + 4);
    const std::uint8_t b0 = r[0], b1 = r[1], b2 = r[2], b3 = r[3];
    const int channel = b1 >> 3;
    if (channel == 31) {
      if ((b1 & 7) != 0) return;
      // Assembled unsigned so that the top bit of b0 can become the sign: three bytes of 0xFF give
      // -256, half a second back.
      const auto jump = static_cast<std::int32_t>((static_cast<std::uint32_t>(b0) << 24) |
                                                  (static_cast<std::uint32_t>(b3) << 16) |
                                                  (static_cast<std::uint32_t>(b2) << 8));
      t += jump;
      continue;
    }
    int step = b0 | ((b1 & 3) << 8);
    // Ten-bit sign: 511 stays, 512 becomes -512 and 1023 becomes -1.
    if (step >= 512) step -= 1024;
    t += (b1 & 4) ? static_cast<std::int64_t>(step) * 512 : step;
    const auto raw = static_cast<std::int16_t>(b2 | (b3 << 8));
    // Without a model the value is handed on as 0, still with its channel and time.
    const double value = model ? model->calcRecordedValue(channel, raw) : 0.0;
    AddBaseValue(channel, ConvertUnitsToNS(t), static_cast<float>(value));
  }
}

}  // namespace zuv
