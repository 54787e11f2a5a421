/*
 * Decodes one page of logger memory into timed channel values for a file writer. readData asks
 * recordStart where the records begin; that method also checks the optional information body and
 * reports the sensors it names to a sink. From there a running time, started from the page header,
 * is moved by step records and stamped on each value record. A page whose header or body does not
 * fit yields no values.
 */
#include "drivers/zuv6x0wxd/uPageZUV6x0WxD.h"

#include <bit>

#include "core/ubZUV.h"
#include "drivers/serial/uSerialPage.h"

namespace zuv {

namespace {
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t le32(const std::uint8_t* p) {
  // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would run
  // into the sign bit.
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
}  // namespace

// Does not check e.channel; the caller must already have picked the matching channel, as
// orderFinished does.
void ApplyVamoChannelName(TChannelZUV& ch, const TVamoChannelName& e) {
  ch.Info.sName = e.name;
  ch.Info.sUnit = e.unit;
  ch.VamoChannelType = 1;
  ch.VamoChannelSN = e.serial;
}

std::int64_t TPageZUV6x0WxD::ConvertUnitsToNS(std::int64_t time) { return SerialUnitsToNs(time, 1024); }

std::string TPageZUV6x0WxD::SensorText(const std::uint8_t* p, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) {
    const std::uint8_t b = p[i];
    if (b >= 32 && b <= 127)
      s += static_cast<char>(b);
    else if (b == 0xB0)
      s += "\xC2\xB0";
    else
      s += ' ';
  }
  // Zero bytes have become spaces by now, so padding of either kind is trimmed: B0 43 00 00 00 00
  // gives "°C".
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

int TPageZUV6x0WxD::recordStart() {
  if (FMemory == nullptr || FSize < 8) return -1;
  if ((FMemory[0] & 0x10) == 0) return 8;
  if (FSize < 12) return -1;
  const std::uint8_t* m = FMemory;
  if (le16(m + 8) != 0x00E0) return -1;
  // The length counts 16-bit words: one block with a single 18-byte entry is 4 + 18 = 22 bytes, or
  // 11 words, and ends at 34.
  const int bodyEnd = 12 + 2 * static_cast<int>(le16(m + 10));
  if (bodyEnd > FSize) return -1;

  const TZUV* model = FController ? dynamic_cast<const TZUV*>(FController->ZUV()) : nullptr;
  const int channels = model ? model->Channels().Count() : ChannelCount;
  // NameSink counts only without a controller; a controller that is no sink gets no names
  // reported.
  IVamoNameSink* sink = FController ? dynamic_cast<IVamoNameSink*>(FController) : NameSink;

  int pos = 12;
  while (pos < bodyEnd) {
    // The block header and its entries lie inside the body, which lies
    // inside the page.
    if (bodyEnd - pos < 4) return -1;
    const std::uint16_t type = le16(m + pos);
    const int blockEnd = pos + 4 + 2 * static_cast<int>(le16(m + pos + 2));
    if (blockEnd > bodyEnd) return -1;
    pos += 4;
    int entry = 0;
    if (type == 1 || type == 2)
      entry = 10;
    else if (type == 3 || type == 4)
      entry = 18;
    else
      return -1;
    for (; pos + entry <= blockEnd; pos += entry) {
      if (entry != 18) continue;
      const std::uint8_t* e = m + pos;
      if (e[0] >= channels) continue;
      TVamoChannelName n;
      n.channel = e[0];
      n.serial = le32(e + 2);
      n.name = SensorText(e + 6, 6);
      n.unit = SensorText(e + 12, 6);
      if (sink) sink->VamoChannelFound(n);
    }
    // Skips a remainder too short for a whole entry.
    pos = blockEnd;
  }
  return bodyEnd;
}

void TPageZUV6x0WxD::readData(std::uint32_t /*pageNo*/) {
  TBaseFileWriter* w = FController ? FController->FileWriter() : Writer;
  const int start = recordStart();
  if (start < 0) return;
  const std::uint8_t* m = FMemory;
  std::int64_t t = static_cast<std::int64_t>((static_cast<std::uint64_t>(m[1]) << 32) | le32(m + 2));
  int pos = start;
  // Four bytes must remain, the longest record. A two-byte step at the very end is passed over,
  // which loses nothing because no value could follow it.
  while (pos + 4 <= FSize) {
    const std::uint8_t k = m[pos];
    if ((k & 0x80) == 0) {
      // Only the upper 24 bits of the float are stored; the lowest mantissa byte is zero. Bytes 00
      // 80 3F give 0x3F800000, which is 1.0.
      const std::uint32_t bits = (static_cast<std::uint32_t>(m[pos + 1]) << 8) |
                                 (static_cast<std::uint32_t>(m[pos + 2]) << 16) |
                                 (static_cast<std::uint32_t>(m[pos + 3]) << 24);
      if (w) w->SaveValue(k, ConvertUnitsToNS(t), std::bit_cast<float>(bits));
      pos += 4;
    } else if ((k & 0xE0) == 0x80) {
      std::int32_t step = ((k & 0x1F) << 8) | m[pos + 1];
      // Sign-extends 13 bits, a range of -4096 to 4095: 9F FF is 0x1FFF, so -1.
      if (step & 0x1000) step -= 0x2000;
      t += step;
      pos += 2;
    } else if ((k & 0xE0) == 0xA0) {
      // The last two bytes are swapped against the first two, low byte first: A0 00 00 04 is a
      // step of 0x400 = 1024 units.
      std::int32_t step = static_cast<std::int32_t>((static_cast<std::uint32_t>(k & 0x1F) << 24) |
                                                    (static_cast<std::uint32_t>(m[pos + 1]) << 16) |
                                                    (static_cast<std::uint32_t>(m[pos + 3]) << 8) | m[pos + 2]);
      if (step & 0x10000000) step -= 0x20000000;
      t += step;
      pos += 4;
    } else {
      // Lead bytes from 0xC0 up end the page, among them the 0xFF of erased memory.
      return;
    }
  }
}

}  // namespace zuv
