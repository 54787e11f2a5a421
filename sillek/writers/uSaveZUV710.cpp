/*
 * Writes the mission record as block 27 and decides which channels carry the humidity or
 * temperature calibration of two logger models. The CalibrationLineOf overrides are called by the
 * base template's Calibration, which copies the values of the chosen line.
 */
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
  // The order of the writes is the layout of the block, so these five texts keep their places.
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

void TSaveFileThreadZUV710::CalibrationLineOf(const TZUV710& z, std::uint32_t ch, bool& rh, bool& t) const {
  rh = ch == 5 && z.CAL_RH;
  // Channel 6 takes the temperature line only while CAL_T is off and CAL_T_RH is on; with CAL_T
  // on, channel 7 alone has it.
  t = (ch == 7 && z.CAL_T) || (ch == 6 && !z.CAL_T && z.CAL_T_RH);
}

void TSaveFileThreadZUV72::CalibrationLineOf(const TZUV72& z, std::uint32_t ch, bool& rh, bool& t) const {
  rh = ch == TZUV72::kRH && z.CAL_RH;
  t = ch == TZUV72::kT && z.CAL_T;
}

}  // namespace sillek
