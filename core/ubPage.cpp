/*
 * Decodes header fields and typed values from page bytes that it points at but does not own. New
 * and setLink attach the bytes and rewind; the readers then fetch through need, which checks and
 * advances one shared position. The header getters move that position too, so set it again before
 * reading data after calling one.
 */
#include "core/ubPage.h"

#include <bit>
#include <cstring>

#include "core/ubExceptions.h"

namespace zuv {

const std::uint8_t* TPage::need(int count) {
  // With 8 valid bytes and the position at 6, a count of 2 passes and 3 raises, leaving the
  // position where it was.
  if (FMemory == nullptr || FPosition < 0 || count > FSize - FPosition)
    throw EZuv("Page read beyond the end of the page");
  const std::uint8_t* p = FMemory + FPosition;
  FPosition += count;
  return p;
}

std::uint8_t TPage::ReadByte() { return *need(1); }

std::uint16_t TPage::ReadWordLH() {
  const auto* p = need(2);
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint16_t TPage::ReadWordHL() {
  const auto* p = need(2);
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

std::uint32_t TPage::ReadLongWordLH() {
  const auto* p = need(4);
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

float TPage::ReadSingle() { return std::bit_cast<float>(ReadLongWordLH()); }

int TPage::GetOvfCnt() {
  FPosition = 0;
  return ReadByte() >> 6;
}

std::int64_t TPage::GetTime() { return ConvertTimeToNS(GetPageTime()); }

std::uint16_t TPage::getStartPageNo() {
  FPosition = 6;
  return ReadWordLH();
}

std::uint64_t TPage::GetPageTime() {
  FPosition = 1;
  // Read in a statement of its own because the operands of | have no fixed evaluation order, and
  // both reads advance the position.
  const std::uint64_t high = ReadByte();
  return (high << 32) | ReadLongWordLH();
}

bool TPage::isStartPage() {
  FPosition = 0;
  return (ReadByte() & 0x20) != 0;
}

bool TPage::hasExtendedHeader() {
  FPosition = 0;
  return (ReadByte() & 0x10) != 0;
}

// The two-bit count ranges from 0 to 3, and 3 marks the page as invalid. A page without bytes
// raises EZuv here instead of returning false.
bool TPage::isValid() { return GetOvfCnt() < 3; }

void TPage::New(std::uint16_t No, const std::uint8_t* pBytes, int Amount) {
  FNo = No;
  FMemory = pBytes;
  FSize = static_cast<std::uint16_t>(Amount);
  FPosition = 0;
}

// readRecordData calls this before queuing pages and finishReading after the last is decoded; an
// exception in between skips finishReading.
void TPage::beginReading() {}
void TPage::finishReading() {}
int TPage::getHeaderSize() const { return 8; }
int TPage::getPageSize() const { return 1056; }

void TPage::setLink(std::uint32_t pageNo, const std::uint8_t* pBytes, int Amount) {
  FNo = static_cast<std::uint16_t>(pageNo);
  FMemory = pBytes;
  FSize = Amount < 0 ? 0 : Amount;
  FPosition = 0;
}

std::int64_t TPage::ConvertTimeToNS(std::uint64_t time) const { return static_cast<std::int64_t>(time); }

}  // namespace zuv
