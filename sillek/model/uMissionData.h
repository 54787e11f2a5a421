// The mission record of the ZUV710 and ZUV72 pages: title, operator, start
// and stop settings and the fast-recording set-up of one recording. The
// decoders keep one in the read list; the shock-file writers turn it into
// data-file block 27.
#pragma once
#include <cstdint>
#include <string>

namespace sillek {

struct TMissionData {
  bool bFirstReadZUV = false;  // set by the read list's startRead, cleared by nextRead
  bool bValid = false;         // a mission record was decoded in this read
  std::uint16_t fileVersion = 0;
  std::uint16_t version = 0;  // low nibble of the record's tag
  std::string sZuvType;       // model name
  std::string sZuvVersion;    // firmware version, "2.05"
  std::string sID;            // serial number, "-" and the start time when known
  std::string sTitle, sOperator;
  double rec_starttime = 0, rec_endtime = 0;  // days since 1899-12-30
  std::uint16_t rec_ctrl = 0, options = 0, rec_startmode = 0, rec_stopmode = 0;
  double rtc_starttime = 0, rtc_stoptime = 0;  // 0 when not used
  float adxl_level_on = 0, adxl_level_off = 0;  // g
  double rec_fast_rate = 0;                     // s
  std::uint16_t buffer_pre_cnts = 0, buffer_post_cnts = 0;
  std::uint16_t rec_std_mask = 0;
  double tb_meas_rate = 0;
  bool bValidStartTime = false;
  double StartTime = 0;  // first decoded page of the read
};

}  // namespace sillek
