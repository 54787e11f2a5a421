/*
 * Carries out the text transfers and flash requests of the simulated serial loggers. Requests come
 * in as raw bytes; a handler changes the flash state or fills the answer, and returns false for a
 * request it does not take. An erase fills pages with 0xFF and starts the busy countdown that
 * later status polls run down.
 */
#include "tests/sim/SerialFamilySim.h"

#include <algorithm>
#include <cstring>

namespace zuv::sim {

namespace wire {

// The caller sizes b. For example, "ABCDE" from 4 with count 4 gives "E" and three blanks.
void putText(std::vector<std::uint8_t>& b, std::size_t at, const std::string& s, std::size_t from, int count) {
  for (int i = 0; i < count; ++i) {
    const std::size_t k = from + static_cast<std::size_t>(i);
    b[at + static_cast<std::size_t>(i)] = k < s.size() ? static_cast<std::uint8_t>(s[k]) : ' ';
  }
}

// Only grows the string, so a second half that arrives first leaves blanks in place of the first.
void takeText(std::string& s, const std::uint8_t* r, int at, std::size_t from, int count) {
  if (s.size() < from + static_cast<std::size_t>(count)) s.resize(from + static_cast<std::size_t>(count), ' ');
  for (int i = 0; i < count; ++i) s[from + static_cast<std::size_t>(i)] = static_cast<char>(r[at + i]);
}

std::string trimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace wire

namespace {
constexpr std::uint16_t kEraseGuard = 0x5AA5;
}  // namespace

SimSerialFlash::SimSerialFlash() : ring(kPages) {
  for (auto& p : ring) p.fill(0xFF);
}

bool SimSerialFlash::group10(const std::uint8_t* r, std::vector<std::uint8_t>& a, bool eraseGuard,
                             const std::function<void()>& formatted) {
  switch (r[1]) {
    case 1: awake = true; return true;
    case 2: awake = false; return true;
    case 3:
      // With busyPolls at 2, the two polls after an erase answer 0x00 and the third 0x80.
      if (busyLeft > 0) {
        --busyLeft;
        a[1] = 0x00;
      } else {
        a[1] = 0x80;
      }
      return true;
    case 5: a[1] = memoryType; return true;
    case 6: {
      if (!awake || (eraseGuard && wire::rd16(r, 5) != kEraseGuard)) return false;
      const std::uint16_t unit = wire::rd16(r, 3);
      if (r[2] == 2) {
        erase(0, kPages);
      } else {
        // Rounded up, (8192 + 32) / 33 = 249 pages per sector. Sector 32 starts at page 7968 and
        // has only 224 left, which erase() clips.
        const int per = r[2] == 1 ? (kPages + 32) / 33 : memoryType == 1 ? 2 : 8;
        erase(unit * per, per);
      }
      if (unit == 0 || r[2] == 2) {
        ++formatCount;
        if (formatted) formatted();
      }
      ++erasedUnits;
      busyLeft = busyPolls;
      return true;
    }
    default: return false;
  }
}

bool SimSerialFlash::readPage(const std::uint8_t* r, SimReply& reply, int unreadablePage) const {
  if (r[1] != 0) return false;
  const std::uint16_t page = wire::rd16(r, 3);
  const std::uint16_t len = wire::rd16(r, 5);
  if (page >= kPages) return false;
  // Returning true without an answer means the request was taken but stays silent. The default of
  // -1 matches no page.
  if (page == unreadablePage && len > 8) {
    reply.answer = false;
    return true;
  }
  std::vector<std::uint8_t> b(1 + static_cast<std::size_t>(len), 0xFF);
  b[0] = 11;
  // Bytes requested beyond the page size stay 0xFF.
  std::memcpy(b.data() + 1, ring[page].data(), std::min<std::size_t>(len, kPageSize));
  reply.bytes = std::move(b);
  return true;
}

void SimSerialFlash::erase(int first, int count) {
  for (int p = first; p < first + count && p < kPages; ++p) ring[static_cast<std::size_t>(p)].fill(0xFF);
}

bool SimSerialFlash::erased() const {
  for (const auto& p : ring)
    for (auto b : p)
      if (b != 0xFF) return false;
  return true;
}

}  // namespace zuv::sim
