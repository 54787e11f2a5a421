/*
 * Reads pages that hold limit packets, external sensor numbers and then a run of time-stepped
 * records. The generation of the page class decides which record kinds are accepted beyond plain
 * samples: sensor groups from generation 1, D-bus blocks in generation 2. Samples go to the buffer
 * list, while D-bus contents go to one list shared by all pages, which TPageZUV64c::BeginRead
 * empties before a new reading.
 */
#include <bit>
#include <stdexcept>
#include <typeinfo>

#include "sillek/buffers/uBuffers.h"
#include "sillek/model/uZUV64.h"
#include "sillek/pages/uPageFamilies.h"

namespace sillek {

namespace {
std::int16_t Raw(const std::uint8_t* p) { return static_cast<std::int16_t>(p[0] | (p[1] << 8)); }
std::uint16_t Word(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::int32_t Int32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                   (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
}
}  // namespace

// The list owns the block. The returned pointer stays good while the list grows, because only the
// owning pointers move, and is lost when the block is removed.
TDBusData* TDBusDataList::addBlock(std::int64_t time, std::uint8_t nr, std::uint32_t addr) {
  auto b = std::make_unique<TDBusData>();
  b->DTime = time;
  b->Nr = nr;
  b->Addr = addr;
  FItems.push_back(std::move(b));
  return FItems.back().get();
}

TDBusDataList& DBusDataList() {
  static TDBusDataList list;
  return list;
}

// Bit 0 of the page's first byte says whether there are limits, bit 5 whether there are 15 packets
// or one. This moves FPosition, so ReadData sets it to 8 afterwards.
std::uint8_t TPageZUV64::GetLimitPackets() {
  FPosition = 0;
  const std::uint8_t b = ReadByte();
  if (!(b & 0x01)) return 0;
  return (b & 0x20) ? 15 : 1;
}

std::uint8_t TPageZUV64b::GetExtSensPackets() {
  FPosition = 0;
  return (ReadByte() & 0x20) ? 16 : 1;
}

std::uint8_t TPageZUV64c::GetExtSensPackets() {
  FPosition = 0;
  return (ReadByte() & 0x20) ? 24 : 1;
}

void TPageZUV64c::BeginRead() {
  TPageZUV64::BeginRead();
  DBusDataList().Clear();
}

void TPageZUV64::ReadData() {
  auto& zuv = ActiveModel<TZUV64Base>();
  auto& buffers = ReadBufferList();
  const int gen = Generation();
  std::int64_t time = GetTime(true);

  const int limits = GetLimitPackets();
  const int ext = GetExtSensPackets();
  FPosition = 8;
  for (int i = 0; i < limits; ++i) {
    if (FPosition + 6 > FSize) return;
    const std::uint8_t* p = FMemory + FPosition;
    FPosition += 6;
    const unsigned c = p[0] & 0x0F;
    // The packet is already consumed, so skipping channel 15 keeps the following ones aligned.
    if (c > 14) continue;
    zuv.SetLimit(c, (p[1] >> 3) & 0x07, p[1] & 0x07, zuv.GetLimitValue(c, Raw(p + 2)), zuv.GetLimitValue(c, Raw(p + 4)));
  }
  FPosition += 2;
  for (int i = 0; i < ext; ++i) {
    if (FPosition + 4 > FSize) return;
    const std::uint8_t* p = FMemory + FPosition;
    FPosition += 4;
    zuv.setExtSensSN(Word(p), Word(p + 2));
  }

  while (FPosition + 4 <= FSize) {
    const std::uint8_t* r = FMemory + FPosition;
    FPosition += 4;
    unsigned ch = r[1] >> 4;
    if (ch == 15) {
      if (r[1] & 0x0F) return;
      const auto jump = static_cast<std::int32_t>((static_cast<std::uint32_t>(r[0]) << 24) |
                                                  (static_cast<std::uint32_t>(r[3]) << 16) |
                                                  (static_cast<std::uint32_t>(r[2]) << 8));
      time += static_cast<std::int64_t>(jump) * 2000;
      continue;
    }
    if (ch == 12 && gen >= 1) {
      // External sensors: a 32-bit step, then the words of each sensor of
      // the mask in ascending order.
      if (FPosition + 2 > FSize) return;
      // The step straddles the record: its low half is the record's last two bytes, its high half
      // the two bytes after it.
      const std::uint8_t step4[4] = {r[2], r[3], FMemory[FPosition], FMemory[FPosition + 1]};
      FPosition += 2;
      time += static_cast<std::int64_t>(Int32(step4)) * 2000;
      const std::uint8_t mask = r[0];
      const unsigned kind = r[1] & 0x0F;
      int per;
      if (kind == 1 || (kind == 3 && gen == 2))
        per = 4;
      else if (kind == 2)
        per = 2;
      else
        return;
      // The whole group must fit before anything of it is filed. Mask 0x05 with kind 1 means two
      // sensors and 8 bytes, going to channels 16 and 24, then 18 and 26.
      const int n = std::popcount(mask);
      if (FPosition + n * per > FSize) return;
      for (unsigned i = 0; i < 8; ++i) {
        if (!(mask & (1u << i))) continue;
        const std::uint8_t* p = FMemory + FPosition;
        FPosition += per;
        if (kind == 1) {
          buffers.AddIntData(16 + i, time, Raw(p));
          buffers.AddIntData(24 + i, time, Raw(p + 2));
        } else if (kind == 2) {
          buffers.AddIntData(32 + i, time, Raw(p));
        } else {
          buffers.AddIntData(40 + i, time, Raw(p));
          buffers.AddIntData(48 + i, time, Raw(p + 2));
        }
      }
      continue;
    }
    if (ch == 13 && gen == 2) {
      // D-bus block: a 32-bit step, the start address, then the data bytes
      // in words (the last byte of an odd count is padding).
      const unsigned len = r[0] & 0x7F;
      // Four bits split over two bytes, giving 0 to 15: r[1] & 7 = 3 with the top bit of r[0] set
      // gives 7.
      const std::uint8_t nr = static_cast<std::uint8_t>((r[1] & 0x07) * 2 + (r[0] >> 7));
      const int words = static_cast<int>((len + 1) / 2);
      // The three extra words are the step's upper half and the two of the address. A length of 5
      // needs 3 data words, so 12 bytes in all.
      if (FPosition + (words + 3) * 2 > FSize) return;
      const std::uint8_t step4[4] = {r[2], r[3], FMemory[FPosition], FMemory[FPosition + 1]};
      FPosition += 2;
      time += static_cast<std::int64_t>(Int32(step4)) * 2000;
      buffers.AddIntData(13, time, nr);
      const auto addr = static_cast<std::uint32_t>(Int32(FMemory + FPosition));
      FPosition += 4;
      TDBusData* block = DBusDataList().addBlock(time, nr, addr);
      for (int w = 0; w < words * 2; ++w) {
        const std::uint8_t b = FMemory[FPosition++];
        if (block->Data.size() < len) block->addData(b);
      }
      continue;
    }
    std::int64_t step = r[0] | ((r[1] & 0x07) << 8);
    if (step & 0x400) step -= 0x800;
    if (r[1] & 0x08) step *= 512;
    time += step * 2000;
    // Only plain samples are mapped; sensor groups and D-bus blocks keep their fixed channels.
    if (zuv.HasCHX() && ch < zuv.CH_DEVICE.size()) ch = zuv.CH_DEVICE[ch];
    buffers.AddIntData(ch, time, Raw(r + 2));
  }
}

}  // namespace sillek
