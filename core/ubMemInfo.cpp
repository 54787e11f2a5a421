/*
 * Converts between real page numbers and virtual ones counted from the oldest page, pivoting on
 * the last written page.
 */
#include "core/ubMemInfo.h"

namespace zuv {

std::uint16_t TMemInfo::getPageSize() const { return 1056; }
std::uint32_t TMemInfo::getTxPageNo(std::uint32_t PageNo) const { return PageNo; }
std::uint32_t TMemInfo::getEndPageNo() const { return 8191; }
std::uint32_t TMemInfo::getLastPageNo() const { return FLastPageNo; }
void TMemInfo::setLastPageNo(std::uint32_t pageNo) { FLastPageNo = pageNo; }

// All arithmetic is unsigned 32-bit, as the loggers count pages.
std::uint32_t TMemInfo::getRealPageNo(std::uint32_t v) const {
  const std::uint32_t E = getEndPageNo(), L = getLastPageNo();
  // With E = 8191 and L = 100, virtual 0 is page 101 and 8090 is page 8191; 8091 wraps to page 0.
  // L must not exceed E, or E - L underflows.
  if (v < E - L) return v + L + 1;
  return v - (E - L);
}

std::uint32_t TMemInfo::getVirtualPageNo(std::uint32_t r) const {
  const std::uint32_t E = getEndPageNo(), L = getLastPageNo();
  if (r > L) return r - L - 1;
  return r + (E - L);
}

bool TMemInfo::isValidPageNo(std::uint32_t PageNo) const { return PageNo <= getEndPageNo(); }

void TMemInfo::copyFrom(const TMemInfo& memInfo) { FLastPageNo = memInfo.FLastPageNo; }

}  // namespace zuv
