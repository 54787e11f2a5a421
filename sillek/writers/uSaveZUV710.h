// Header writer of the ZUV710 family's data and shock files, and the
// mission block that the ZUV710 and ZUV72 shock files carry.
#pragma once
#include "sillek/model/uMissionData.h"
#include "sillek/writers/uSaveZuv.h"

namespace sillek {

class TDataFile;

// Block 27: the mission record, texts in the system's ANSI code page, dates
// as day counts since 1899-12-30.
void WriteMissionBlock(const TMissionData& mission, TDataFile& file, TZUV* model);

class TSaveFileThreadZUV710 : public TSaveFileThreadHeader {
 public:
  using TSaveFileThreadHeader::TSaveFileThreadHeader;

 protected:
  void WriteHeader(std::int64_t firstTime) override;
  std::string LoggerName(TZUV* zuv) const override;
  std::int32_t ClockDiff(TZUV* zuv) const override;
  bool Limit(TZUV* zuv, std::uint32_t ch, std::uint16_t& al, std::uint16_t& rl, float& l1,
             float& l2) const override;
  TCalEntry Calibration(TZUV* zuv, std::uint32_t ch) const override;
};

}  // namespace sillek
