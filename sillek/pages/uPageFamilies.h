// The decoder classes of the families whose pages the card reader decodes.
// Their header reading differs from the base in the time unit: these loggers
// count page time in 1/512 s.
#pragma once
#include "sillek/pages/uPage.h"

namespace sillek {

// ZUV610 below PC version 3.06. Page time in 1/512 s: twice the base time.
// The UTC correction is added once, after the doubling.
class TPage_V1 : public TPage {
 public:
  std::int64_t GetTime(bool bPageTime) override { return AddUtc(ReadTimeUnits(bPageTime) * 2000); }
};

// ZUV610 from PC version 3.06 (limit packets after the header).
class TPage_V3 : public TPage_V1 {};

// ZUV610C: F512SEC is set from the start, so the base time doubles.
class TPageZUV610c : public TPage {
 public:
  TPageZUV610c() { F512SEC = true; }
  bool IsZUV610cPage() const override { return true; }
};

// The ZUV64 family, one decoder per generation; all count in 1/512 s.
class TPageZUV64 : public TPage {
 public:
  std::int64_t GetTime(bool bPageTime) override { return AddUtc(ReadTimeUnits(bPageTime) * 2000); }
};
class TPageZUV64b : public TPageZUV64 {};
class TPageZUV64c : public TPageZUV64 {};

}  // namespace sillek
