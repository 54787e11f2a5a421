// Builds flash pages byte by byte for the parser tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace pagebytes {

// Each method appends its bytes and returns the page, so a chained call reads in page order.
// Integers go out low byte first: u16(0x1234) writes 34 12.
struct Page {
  std::string b;
  Page& u8(unsigned v) { b.push_back(char(v & 0xFF)); return *this; }
  Page& u16(unsigned v) { return u8(v).u8(v >> 8); }
  Page& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  Page& u64(std::uint64_t v) { return u32(std::uint32_t(v)).u32(std::uint32_t(v >> 32)); }
  Page& f32(float f) { std::uint32_t x; std::memcpy(&x, &f, 4); return u32(x); }
  Page& str(const std::string& s) { u8(unsigned(s.size())); b += s; return *this; }
  Page& raw(const std::string& s) { b += s; return *this; }
  // Page header: first page flag, overflow count, trigger.
  Page& header(std::uint32_t start, std::uint32_t startPage, std::uint32_t pageTime, bool first = true,
               unsigned ovf = 0, unsigned trigger = 1, unsigned version = 1, unsigned tag = 0x80) {
    // Bit 0 is the first page flag, bits 11-12 the overflow count and bits 13-15 the trigger:
    // false, 3 and 4 give 0x9800.
    unsigned flags = (first ? 1u : 0u) | ((ovf & 3) << 11) | ((trigger & 7) << 13);
    return u8(tag).u8(version).u16(flags).u32(start).u32(startPage).u32(pageTime);
  }
  // Value block with a short time step (-8192..8191 tenths).
  Page& shortStep(int step) {
    // Fourteen bits of two's complement, high byte first: -1 becomes 3F FF.
    unsigned s = unsigned(step) & 0x3FFF;
    return u8(s >> 8).u8(s & 0xFF);
  }
  Page& longStep(unsigned step) { return u8(0x40 | ((step >> 16) & 0x3F)).u8((step >> 8) & 0xFF).u8(step & 0xFF); }
  Page& pair(unsigned ch, float v) { return u8(ch).f32(v); }
  Page& endPairs() { return u8(0xFF); }
  Page& event(int step, unsigned id, unsigned dataLen) {
    // The 22-bit step is spread over four bytes, with its last two bits above the id: step 3 and
    // id 2 end in C2. Only the length is written here; the caller appends the data.
    unsigned s = unsigned(step) & 0x3FFFFF;
    return u8(0xA0 | (s >> 18)).u8((s >> 10) & 0xFF).u8((s >> 2) & 0xFF).u8(((s & 3) << 6) | (id & 0x3F)).u16(dataLen);
  }
  Page& chMap(unsigned first, std::uint32_t serial, const std::string& hash4, unsigned span) {
    return u8(0xB0).u8(first).u32(serial).raw(hash4).u8(span);
  }
  // Only lengthens: a page already at the size stays as it is.
  Page& pad(std::size_t size = 4096, char fill = '\xFF') {
    if (b.size() < size) b.append(size - b.size(), fill);
    return *this;
  }
};

}  // namespace pagebytes
