/*
 * Writes the file header through the shared block writers and supplies the per-channel values they
 * ask for. WriteHeader sets the block order; the writers for names, clock difference, limits and
 * calibration call back the overrides below, which report nothing when the model is not a TZUV72.
 */
#include "sillek/writers/uSaveZUV72.h"

#include "sillek/buffers/uBuffers.h"
#include "sillek/model/uZUV72.h"
#include "sillek/writers/uSaveZUV710.h"

namespace sillek {

// The ZUV72's files carry no program text block: the program name is in
// block 1 alone.
void TSaveFileThreadZUV72::WriteHeader(std::int64_t firstTime) {
  WriteProgramNumbers(true);
  WriteStartTime(firstTime);
  WriteLoggerIds();
  WriteLoggerNames();
  WriteDeviceIds();
  WriteClockDiff();
  WriteChannelNames();
  WriteChannelUnits();
  WriteLimits();
  WriteCalibration();
  // ChannelCount is tested before Buffer(0) is used; with no channel or no valid mission record,
  // block 27 is left out.
  if (ReadList && ReadList->MissionData.bValid && ChannelCount() > 0)
    WriteMissionBlock(ReadList->MissionData, *FDat, Buffer(0)->LinkZUV());
}

std::string TSaveFileThreadZUV72::LoggerName(TZUV* zuv) const {
  const auto* z = dynamic_cast<const TZUV72*>(zuv);
  return z ? z->NAME : std::string();
}

std::int32_t TSaveFileThreadZUV72::ClockDiff(TZUV* zuv) const {
  const auto* z = dynamic_cast<const TZUV72*>(zuv);
  return z ? z->DIFFTIME : 0;
}

bool TSaveFileThreadZUV72::Limit(TZUV* zuv, std::uint32_t ch, std::uint16_t& al, std::uint16_t& rl, float& l1,
                                 float& l2) const {
  const auto* z = dynamic_cast<const TZUV72*>(zuv);
  // The size test comes before the index, so a channel beyond the table has no limit.
  if (!z || ch >= z->LIMITS.size() || !z->LIMITS[ch].enabled) return false;
  const TZuvLimitEntry& e = z->LIMITS[ch];
  al = e.AL;
  rl = e.RL;
  l1 = e.Limit1;
  l2 = e.Limit2;
  return true;
}

TSaveFileThreadHeader::TCalEntry TSaveFileThreadZUV72::Calibration(TZUV* zuv, std::uint32_t ch) const {
  TCalEntry c;
  const auto* z = dynamic_cast<const TZUV72*>(zuv);
  if (!z) return c;
  const bool rh = ch == TZUV72::kRH && z->CAL_RH;
  const bool t = ch == TZUV72::kT && z->CAL_T;
  if (!rh && !t) return c;
  c.calibrated = true;
  c.note = z->CAL_INFO;
  c.date = z->CAL_DATE;
  // Past the return above, a false rh means that t is true.
  c.actLo = rh ? z->CAL_RH_ACT_LO : z->CAL_T_ACT_LO;
  c.setLo = rh ? z->CAL_RH_SET_LO : z->CAL_T_SET_LO;
  c.actHi = rh ? z->CAL_RH_ACT_HI : z->CAL_T_ACT_HI;
  c.setHi = rh ? z->CAL_RH_SET_HI : z->CAL_T_SET_HI;
  return c;
}

}  // namespace sillek
