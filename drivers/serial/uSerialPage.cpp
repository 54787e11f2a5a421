#include "drivers/serial/uSerialPage.h"

#include <limits>

namespace zuv {

std::int64_t SerialUnitsToNsWide(std::int64_t units, int perSecond) {
  // 128-bit so that a page of many large steps cannot overflow.
  const __int128 us = static_cast<__int128>(units) * 1000000 / perSecond;
  const __int128 ns = us * 1000;
  if (ns > std::numeric_limits<std::int64_t>::max()) return std::numeric_limits<std::int64_t>::max() / 1000 * 1000;
  if (ns < std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::min() / 1000 * 1000;
  return static_cast<std::int64_t>(ns);
}

}  // namespace zuv
