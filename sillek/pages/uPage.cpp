/*
 * Picks the page class from a class code and version, creates the matching decoder, and supplies
 * the header reading the decoders share. New points a page at its bytes, after which the header
 * methods set FPosition themselves and read from there, so each of them moves the reading place of
 * whatever is read next. The force flag is shared by all pages and changes how one header bit is
 * taken.
 */
#include "sillek/pages/uPage.h"

#include <atomic>

#include "sillek/pages/uPageChannelList.h"
#include "sillek/pages/uPageFamilies.h"
#include "sillek/pages/uPageZUV710.h"
#include "sillek/pages/uPageZUV72.h"

namespace sillek {

namespace {
std::atomic<bool> gForceExtZUV{false};
}

void SetForceExtZUV(bool on) { gForceExtZUV = on; }
bool GetForceExtZUV() { return gForceExtZUV; }

void TPage::New(std::uint16_t No, const std::uint8_t* pBytes, std::uint16_t Amount) {
  FNo = No;
  // Only the pointer is kept, so the bytes must outlive the reading; null bytes count as size 0.
  FMemory = pBytes;
  FSize = pBytes ? Amount : 0;
  FPosition = 0;
  FOverrun = false;
}

std::uint16_t TPage::ReadWordLE() {
  // Two statements fix the order of the reads, which a single expression would leave open.
  const std::uint8_t lo = ReadByte();
  const std::uint8_t hi = ReadByte();
  return static_cast<std::uint16_t>(lo | (hi << 8));
}

std::uint8_t TPage::GetOvfCnt() {
  FPosition = 0;
  return static_cast<std::uint8_t>(ReadByte() >> 6);
}

bool TPage::IsStartPage() {
  FPosition = 0;
  return (ReadByte() & 0x20) != 0;
}

bool TPage::IsZuvShockPage() {
  // hasExtendedHeader tests the same bit 0x10; with the flag set it no longer marks a shock page.
  if (GetForceExtZUV()) return false;
  FPosition = 0;
  return (ReadByte() & 0x10) != 0;
}

bool TPage::hasExtendedHeader() {
  FPosition = 0;
  return (ReadByte() & 0x10) != 0;
}

void TPage::setUtc(bool bEnabled, std::int64_t offset) {
  FUtc.bEnabled = bEnabled;
  FUtc.Offset = bEnabled ? offset : 0;
}

std::uint16_t TPage::GetStartPageNo() {
  FPosition = 6;
  return ReadWordLE();
}

std::int64_t TPage::ReadTimeUnits(bool bPageTime) {
  if (bPageTime) FPosition = 1;
  const std::int64_t h = ReadByte();
  const std::int64_t b0 = ReadByte(), b1 = ReadByte(), b2 = ReadByte(), b3 = ReadByte();
  // The high byte comes first, the other four low byte first: 01 02 00 00 00 gives 4294967298.
  return (h << 32) + b0 + (b1 << 8) + (b2 << 16) + (b3 << 24);
}

std::int64_t TPage::GetTime(bool bPageTime) {
  std::int64_t t = ReadTimeUnits(bPageTime) * 1000;
  if (F512SEC) t *= 2;
  return AddUtc(t);
}

// The top two bits of the first byte must not both be set: 0xBF gives 2 and passes, 0xFF gives 3
// and fails.
bool TPage::IsValid() { return GetOvfCnt() < 3; }

// Lengths count 16-bit words: n = 5 ends the area at byte 22, just filled by one entry with m = 3
// (4 + 6 bytes). Entries ahead of a failure have already been passed on when false is returned.
bool TPage::ReadEntryArea(const TEntryFn& entry) {
  FPosition = 8;
  if (FPosition + 4 > FSize) return false;
  if (ReadWordLE() != 0x00E0) return false;
  const int n = ReadWordLE();
  const int areaEnd = 12 + 2 * n;
  if (areaEnd > FSize) return false;
  while (FPosition < areaEnd) {
    if (FPosition + 4 > FSize) return false;
    const std::uint16_t tag = ReadWordLE();
    const int m = ReadWordLE();
    const int bodyEnd = FPosition + 2 * m;
    if (bodyEnd > FSize) return false;
    entry(tag, FMemory + FPosition, 2 * m);
    FPosition = bodyEnd;  // unknown tags are skipped by their length
  }
  FPosition = areaEnd;
  return true;
}

TPageClass PageClassFromId(std::uint16_t classCode, std::uint16_t pcVersion) {
  switch (classCode) {
    case 0x6601:
      // Tested first, as 0x600 (1536) also lies above 774; so 773 gives V1, 774 to 1535 V3.
      if (pcVersion >= 0x600) return TPageClass::ZUV610c;
      return pcVersion < 774 ? TPageClass::ZUV610_V1 : TPageClass::ZUV610_V3;
    case 0x6606:
    case 0x6607: return pcVersion < 287 ? TPageClass::ZUV710_V1 : TPageClass::ZUV710_V2;
    case 0x6615: return TPageClass::ZUV590c;
    case 0x6616: return TPageClass::ZUV58;
    case 0x6617: return TPageClass::ZUV6x0W;
    case 0x6619: return TPageClass::ZUV620c;
    case 0x661D: return pcVersion < 512 ? TPageClass::ZUV64 : pcVersion < 768 ? TPageClass::ZUV64B : TPageClass::ZUV64C;
    case 0x6621: return pcVersion < 512 ? TPageClass::ZUV630WD : TPageClass::ZUV630WxD;
    case 0x6626: return TPageClass::ZUV71;
    case 0x6628: return TPageClass::ZUV72_V1;
    default: return TPageClass::Base;
  }
}

std::unique_ptr<TPage> CreatePage(TPageClass cls) {
  switch (cls) {
    case TPageClass::ZUV610_V1: return std::make_unique<TPage_V1>();
    case TPageClass::ZUV610_V3: return std::make_unique<TPage_V3>();
    case TPageClass::ZUV610c: return std::make_unique<TPageZUV610c>();
    case TPageClass::ZUV710_V1: return std::make_unique<TPageZUV710_V1>();
    case TPageClass::ZUV710_V2: return std::make_unique<TPageZUV710_V2>();
    case TPageClass::ZUV72_V1: return std::make_unique<TPageZUV72_V1>();
    case TPageClass::ZUV64: return std::make_unique<TPageZUV64>();
    case TPageClass::ZUV64B: return std::make_unique<TPageZUV64b>();
    case TPageClass::ZUV64C: return std::make_unique<TPageZUV64c>();
    case TPageClass::ZUV6x0W: return std::make_unique<TPageZUV6x0W>();
    case TPageClass::ZUV630WxD: return std::make_unique<TPageZUV630WxD>();
    case TPageClass::ZUV630WD: return std::make_unique<TPageZUV630WD>();
    case TPageClass::ZUV620c: return std::make_unique<TPageZUV620c>();
    case TPageClass::ZUV71: return std::make_unique<TPageZUV71>();
    case TPageClass::ZUV58: return std::make_unique<TPageZUV58>();
    case TPageClass::ZUV590c: return std::make_unique<TPageZUV590c>();
    // Base and classes without a case get the plain page, so the result is never null.
    default: return std::make_unique<TPage>();
  }
}

}  // namespace sillek
