// Writes a model's configuration into an ini document: section by section,
// integers in decimal, Booleans as 1 and 0, floats as the shortest text
// that reads back as the same number.
#pragma once
#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/IniFile.h"

namespace sillek {

class TIniWriter {
 public:
  explicit TIniWriter(zuv::platform::IniDocument& d) : FDoc(d) {}
  void Section(std::string name) { FSection = std::move(name); }
  void Int(const std::string& key, std::int64_t v) { FDoc.Set(FSection, key, std::to_string(v)); }
  void Bool(const std::string& key, bool v) { FDoc.Set(FSection, key, v ? "1" : "0"); }
  void Float(const std::string& key, double v) { FDoc.Set(FSection, key, fmt::format("{}", v)); }
  void Float(const std::string& key, float v) { FDoc.Set(FSection, key, fmt::format("{}", v)); }
  void Text(const std::string& key, const std::string& v) { FDoc.Set(FSection, key, v); }

 private:
  zuv::platform::IniDocument& FDoc;
  std::string FSection;
};

// The sections the ini files of the card models share, for a model `m`
// whose fields carry the keys' names.

// [J]: the four user inputs (offset, gain, unit, format).
template <class M>
void WriteIniUserInputs(TIniWriter& w, const M& m) {
  w.Section("J");
  for (std::size_t i = 0; i < 4; ++i) {
    const std::string a = "A" + std::to_string(i + 1);
    w.Float(a + "_OFS_USR", m.A_OFS_USR[i]);
    w.Float(a + "_GAIN_USR", m.A_GAIN_USR[i]);
    w.Text(a + "_UNIT_USR", m.A_UNIT_USR[i]);
    w.Int(a + "_FMT", m.A_FMT[i]);
  }
}

// [A]: what the logger is.
template <class M>
void WriteIniIdent(TIniWriter& w, const M& m) {
  w.Section("A");
  w.Int("ID_CLASS", m.ID_CLASS);
  w.Int("ID_VER", m.ID_VER);
  w.Int("ID_VER_PC", m.ID_VER_PC);
  w.Int("ID_TYPE", m.ID_TYPE);
  w.Int("SN", m.SN);
  w.Int("SN_NEW", m.SN_NEW);
}

// [B]: the state and the record window.
template <class M>
void WriteIniRecordState(TIniWriter& w, const M& m) {
  w.Section("B");
  w.Int("STATE", m.STATE);
  w.Bool("VALID_DIFFTIME", m.VALID_DIFFTIME);
  w.Int("DIFFTIME", m.DIFFTIME);
  w.Float("REC_STARTTIME", m.REC_STARTTIME);
  w.Float("REC_STOPTIME", m.REC_STOPTIME);
  w.Int("REC_STARTMODE", m.REC_STARTMODE);
  w.Int("REC_STOPMODE", m.REC_STOPMODE);
  w.Int("REC_CTRL", m.REC_CTRL);
  w.Int("REC_OPT", m.REC_OPT);
  w.Int("REC_PAGE", m.REC_PAGE);
  w.Int("START_PAGE", m.START_PAGE);
  w.Int("STOP_PAGE", m.STOP_PAGE);
}

// [F]: the channel mask and, per channel, its code and the enable and
// online flags, each as a run of keys.
template <class M>
void WriteIniChannels(TIniWriter& w, const M& m) {
  w.Section("F");
  w.Int("CH_MASK", m.CH_MASK);
  for (std::size_t i = 0; i < m.CH.size(); ++i) w.Int("CH" + std::to_string(i), m.CH[i]);
  for (std::size_t i = 0; i < m.CH_EN.size(); ++i) w.Bool("CH_EN" + std::to_string(i), m.CH_EN[i]);
  for (std::size_t i = 0; i < m.CH_ONL.size(); ++i) w.Bool("CH_ONL" + std::to_string(i), m.CH_ONL[i]);
}

// [H] and [I] of the loggers with an acceleration sensor: the pressure
// options, and the sensor's internal and user calibration lines per axis.
template <class M>
void WriteIniAccelerationSensor(TIniWriter& w, const M& m) {
  w.Section("H");
  w.Int("INT_CFG", m.INT_CFG & 7u);  // the file keeps the three pressure options only
  w.Section("I");
  w.Int("SMB_CAL_STEP", m.SMB_CAL_STEP);
  w.Float("X2G_OFS_INT", m.X2G_OFS_INT);
  w.Float("X2G_GAIN_INT", m.X2G_GAIN_INT);
  w.Float("Y2G_OFS_INT", m.Y2G_OFS_INT);
  w.Float("Y2G_GAIN_INT", m.Y2G_GAIN_INT);
  w.Float("Z2G_OFS_INT", m.Z2G_OFS_INT);
  w.Float("Z2G_GAIN_INT", m.Z2G_GAIN_INT);
  w.Float("X2G_OFS_USR", m.X2G_OFS_USR);
  w.Float("X2G_GAIN_USR", m.X2G_GAIN_USR);
  w.Float("Y2G_OFS_USR", m.Y2G_OFS_USR);
  w.Float("Y2G_GAIN_USR", m.Y2G_GAIN_USR);
  w.Float("Z2G_OFS_USR", m.Z2G_OFS_USR);
  w.Float("Z2G_GAIN_USR", m.Z2G_GAIN_USR);
}

// [K]: the name and the calibration record.
template <class M>
void WriteIniCalibration(TIniWriter& w, const M& m) {
  w.Section("K");
  w.Text("NAME", m.NAME);
  w.Text("CAL_INFO", m.CAL_INFO);
  w.Float("CAL_DATE", m.CAL_DATE);
  w.Bool("CAL_RH", m.CAL_RH);
  w.Bool("CAL_T_RH", m.CAL_T_RH);
  w.Bool("CAL_T", m.CAL_T);
  w.Float("CAL_RH_SET_LO", m.CAL_RH_SET_LO);
  w.Float("CAL_RH_ACT_LO", m.CAL_RH_ACT_LO);
  w.Float("CAL_RH_SET_HI", m.CAL_RH_SET_HI);
  w.Float("CAL_RH_ACT_HI", m.CAL_RH_ACT_HI);
  w.Float("CAL_T_SET_LO", m.CAL_T_SET_LO);
  w.Float("CAL_T_ACT_LO", m.CAL_T_ACT_LO);
  w.Float("CAL_T_SET_HI", m.CAL_T_SET_HI);
  w.Float("CAL_T_ACT_HI", m.CAL_T_ACT_HI);
  w.Int("VALIDATE", m.VALIDATE);
}

// [L0], [L1], ...: one section a limit entry.
template <class Limits>
void WriteIniLimits(TIniWriter& w, const Limits& limits) {
  for (std::size_t n = 0; n < limits.size(); ++n) {
    w.Section("L" + std::to_string(n));
    w.Int("READ", limits[n].enabled);
    w.Int("RL", limits[n].RL);
    w.Int("AL", limits[n].AL);
    w.Float("VALUE1", limits[n].Limit1);
    w.Float("VALUE2", limits[n].Limit2);
  }
}

// The ini file of a measuring card model: identity, record state,
// channels, acceleration sensor, the user inputs where the model has them,
// calibration and limits, written to `fileName` (mode 0644).
template <bool UserInputs, class M>
bool SaveMeasuringModelIni(const M& m, const std::string& fileName, std::string* error) {
  zuv::platform::IniDocument doc;
  TIniWriter w(doc);
  WriteIniIdent(w, m);
  WriteIniRecordState(w, m);
  WriteIniChannels(w, m);
  WriteIniAccelerationSensor(w, m);
  if constexpr (UserInputs) WriteIniUserInputs(w, m);
  WriteIniCalibration(w, m);
  WriteIniLimits(w, m.LIMITS);
  return doc.Save(fileName, error, 0644);
}

}  // namespace sillek
