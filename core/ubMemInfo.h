// Memory geometry of the serial loggers: a ring of fixed-size pages, and the
// mapping between the logger's real page numbers and a "virtual" numbering
// that starts at the oldest page of the ring (the one after the last written).
#pragma once
#include <cstdint>

#include "core/ubClasses.h"

namespace zuv {

class TMemInfo : public TObject {
 public:
  virtual ~TMemInfo() = default;
  virtual std::uint16_t getPageSize() const;
  virtual std::uint32_t getTxPageNo(std::uint32_t PageNo) const;
  virtual std::uint32_t getEndPageNo() const;
  virtual std::uint32_t getLastPageNo() const;
  virtual void setLastPageNo(std::uint32_t pageNo);
  virtual std::uint32_t getRealPageNo(std::uint32_t VirtualPageNo) const;
  virtual std::uint32_t getVirtualPageNo(std::uint32_t RealPageNo) const;
  virtual bool isValidPageNo(std::uint32_t PageNo) const;
  virtual void copyFrom(const TMemInfo& memInfo);

  std::uint32_t LastPageNo() const { return FLastPageNo; }

 protected:
  std::uint32_t FLastPageNo = 0;
};

// The geometry class the families name; same as its base.
class TMemInfo2 : public TMemInfo {};

using TMemInfoRef = TClassRef<TMemInfo>;

}  // namespace zuv
