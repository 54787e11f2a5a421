// The demonstration values the card models of the measuring loggers fill
// in alike (FillDemoMode): identity and record state, the 2 g acceleration
// calibration, the user inputs and the calibration record. Each helper sets
// the members of that name on the model it is given.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/ubConvert.h"

namespace sillek::demo {

// The raw channel words of the demonstration recording.
inline constexpr std::int16_t kRaw[15] = {9487, 250, 16432, 16404, 16458, 3935, 2505, 1031, 0, 413, 430, 0, 0, 0, 2669};

template <class Model>
void FillIdentityAndRecord(Model& m, std::uint16_t idClass, std::uint16_t version) {
  m.ID_CLASS = idClass;
  m.ID_VER = m.ID_VER_PC = version;
  m.ID_TYPE = 2;
  m.SN = 200013;
  m.SN_NEW = 0;
  m.STATE = 1;
  m.VALID_DIFFTIME = true;
  m.DIFFTIME = 0;
  zuv::TryEncodeDateTime(2008, 4, 30, 14, 13, 32, 786, m.REC_STARTTIME);
  m.REC_STOPTIME = m.REC_STARTTIME;
  m.REC_STARTMODE = m.REC_STOPMODE = m.REC_CTRL = m.REC_OPT = 0;
  m.REC_PAGE = 3015;
  m.START_PAGE = m.STOP_PAGE = 0;
}

template <class Model>
void FillAcceleration2G(Model& m) {
  m.X2G_OFS_INT = m.X2G_OFS_USR = -0.2553558349609375f;
  m.X2G_GAIN_INT = m.X2G_GAIN_USR = 0.00389862060546875f;
  m.Y2G_OFS_INT = m.Y2G_OFS_USR = -0.1518707275390625f;
  m.Y2G_GAIN_INT = m.Y2G_GAIN_USR = 0.003944754600524902f;
  m.Z2G_OFS_INT = m.Z2G_OFS_USR = -0.017013072967529297f;
  m.Z2G_GAIN_INT = m.Z2G_GAIN_USR = 0.003780663013458252f;
}

// The four user inputs in mV, formats 1, 2, 1, 2.
template <class Model>
void FillUserInputs(Model& m) {
  const std::uint8_t fmts[4] = {1, 2, 1, 2};
  for (std::size_t i = 0; i < 4; ++i) {
    m.A_OFS_USR[i] = 0;
    m.A_GAIN_USR[i] = 1;
    m.A_UNIT_USR[i] = "mV";
    m.A_FMT[i] = fmts[i];
  }
}

// Name, an empty calibration record and the validation byte.
template <class Model>
void FillCalibration(Model& m) {
  m.NAME = "logger";
  m.CAL_INFO = "cal";
  m.CAL_DATE = zuv::kEpoch2000;
  m.CAL_RH = m.CAL_T_RH = m.CAL_T = false;
  m.CAL_RH_SET_LO = m.CAL_RH_ACT_LO = m.CAL_RH_SET_HI = m.CAL_RH_ACT_HI = 0;
  m.CAL_T_SET_LO = m.CAL_T_ACT_LO = m.CAL_T_SET_HI = m.CAL_T_ACT_HI = 0;
  m.VALIDATE = 255;
}

}  // namespace sillek::demo
