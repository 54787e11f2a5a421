#include "sillek/writers/uSaveZUV710.h"

#include "sillek/buffers/uBuffers.h"
#include "sillek/datafile/uDataFile.h"
#include "sillek/model/uZUV710.h"
#include "sillek/writers/uAnsi.h"

namespace sillek {

void WriteMissionBlock(const TMissionData& m, TDataFile& f, TZUV*) {
  f.NewBlock(27);
  f.WriteWord(0);
  f.WriteWord(m.version);
  for (const std::string* s : {&m.sZuvType, &m.sZuvVersion, &m.sID, &m.sTitle, &m.sOperator}) f.WriteString(ToAnsi(*s));
  f.WriteDouble(m.rec_starttime);
  f.WriteDouble(m.rec_endtime);
  f.WriteWord(m.rec_ctrl);
  f.WriteWord(m.options);
  f.WriteWord(m.rec_startmode);
  f.WriteWord(m.rec_stopmode);
  f.WriteDouble(m.rtc_starttime);
  f.WriteDouble(m.rtc_stoptime);
  f.WriteSingle(m.adxl_level_on);
  f.WriteSingle(m.adxl_level_off);
  f.WriteDouble(m.rec_fast_rate);
  f.WriteWord(m.buffer_pre_cnts);
  f.WriteWord(m.buffer_post_cnts);
  f.WriteWord(m.rec_std_mask);
  f.WriteDouble(m.tb_meas_rate);
  f.WriteBlock();
}

void TSaveFileThreadZUV710::WriteHeader(std::int64_t firstTime) {
  WriteProgramText(true);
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
  // The decoded recording's mission record (the read list's; the window
  // clears its validity for every format but the shock file).
  if (ReadList && ReadList->MissionData.bValid && ChannelCount() > 0)
    WriteMissionBlock(ReadList->MissionData, *FDat, Buffer(0)->LinkZUV());
}

std::string TSaveFileThreadZUV710::LoggerName(TZUV* zuv) const {
  const auto* z = dynamic_cast<const TZUV710*>(zuv);
  return z ? z->NAME : std::string();
}

std::int32_t TSaveFileThreadZUV710::ClockDiff(TZUV* zuv) const {
  const auto* z = dynamic_cast<const TZUV710*>(zuv);
  return z ? z->DIFFTIME : 0;
}

bool TSaveFileThreadZUV710::Limit(TZUV* zuv, std::uint32_t ch, std::uint16_t& al, std::uint16_t& rl, float& l1,
                                  float& l2) const {
  const auto* z = dynamic_cast<const TZUV710*>(zuv);
  if (!z || ch >= z->LIMITS.size() || !z->LIMITS[ch].enabled) return false;
  const TZuvLimitEntry& e = z->LIMITS[ch];
  al = e.AL;
  rl = e.RL;
  l1 = e.Limit1;
  l2 = e.Limit2;
  return true;
}

TSaveFileThreadHeader::TCalEntry TSaveFileThreadZUV710::Calibration(TZUV* zuv, std::uint32_t ch) const {
  TCalEntry c;
  const auto* z = dynamic_cast<const TZUV710*>(zuv);
  if (!z) return c;
  const bool rh = ch == 5 && z->CAL_RH;
  const bool t = (ch == 7 && z->CAL_T) || (ch == 6 && !z->CAL_T && z->CAL_T_RH);
  if (!rh && !t) return c;
  c.calibrated = true;
  c.note = z->CAL_INFO;
  c.date = z->CAL_DATE;
  c.actLo = rh ? z->CAL_RH_ACT_LO : z->CAL_T_ACT_LO;
  c.setLo = rh ? z->CAL_RH_SET_LO : z->CAL_T_SET_LO;
  c.actHi = rh ? z->CAL_RH_ACT_HI : z->CAL_T_ACT_HI;
  c.setHi = rh ? z->CAL_RH_SET_HI : z->CAL_T_SET_HI;
  return c;
}

}  // namespace sillek
