// Header writers of the ZUV710 and ZUV72 data and shock files, and the
// mission block that their shock files carry.
#pragma once
#include "sillek/model/uMissionData.h"
#include "sillek/model/uZUV710.h"
#include "sillek/model/uZUV72.h"
#include "sillek/writers/uSaveZuv.h"

namespace sillek {

class TDataFile;

// Block 27: the mission record, texts in the system's ANSI code page, dates
// as day counts since 1899-12-30.
void WriteMissionBlock(const TMissionData& mission, TDataFile& file, TZUV* model);

// What the two families' header blocks share: their models keep the logger
// name, clock difference, limits and calibration lines in fields of the same
// names. Only the program text block and which channels a calibration line
// belongs to differ.
template <class Model, bool WithProgramText>
class TSaveFileThreadFastFamily : public TSaveFileThreadHeader {
 public:
  using TSaveFileThreadHeader::TSaveFileThreadHeader;

 protected:
  // Whether channel ch is calibrated by the humidity or the temperature line.
  virtual void CalibrationLineOf(const Model& z, std::uint32_t ch, bool& rh, bool& t) const = 0;

  void WriteHeader(std::int64_t firstTime) override {
    WriteStandardHeader(firstTime, WithProgramText, true);
    // The decoded recording's mission record (the read list's; the window
    // clears its validity for every format but the shock file).
    if (ReadList && ReadList->MissionData.bValid && ChannelCount() > 0)
      WriteMissionBlock(ReadList->MissionData, *FDat, Buffer(0)->LinkZUV());
  }

  std::string LoggerName(TZUV* zuv) const override {
    const auto* z = dynamic_cast<const Model*>(zuv);
    return z ? z->NAME : std::string();
  }

  std::int32_t ClockDiff(TZUV* zuv) const override {
    const auto* z = dynamic_cast<const Model*>(zuv);
    return z ? z->DIFFTIME : 0;
  }

  bool Limit(TZUV* zuv, std::uint32_t ch, std::uint16_t& al, std::uint16_t& rl, float& l1,
             float& l2) const override {
    const auto* z = dynamic_cast<const Model*>(zuv);
    if (!z || ch >= z->LIMITS.size() || !z->LIMITS[ch].enabled) return false;
    const TZuvLimitEntry& e = z->LIMITS[ch];
    al = e.AL;
    rl = e.RL;
    l1 = e.Limit1;
    l2 = e.Limit2;
    return true;
  }

  TCalEntry Calibration(TZUV* zuv, std::uint32_t ch) const override {
    TCalEntry c;
    const auto* z = dynamic_cast<const Model*>(zuv);
    if (!z) return c;
    bool rh = false, t = false;
    CalibrationLineOf(*z, ch, rh, t);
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
};

class TSaveFileThreadZUV710 : public TSaveFileThreadFastFamily<TZUV710, true> {
 public:
  using TSaveFileThreadFastFamily::TSaveFileThreadFastFamily;

 protected:
  void CalibrationLineOf(const TZUV710& z, std::uint32_t ch, bool& rh, bool& t) const override;
};

// The ZUV72's files carry no program text block: the program name is in
// block 1 alone.
class TSaveFileThreadZUV72 : public TSaveFileThreadFastFamily<TZUV72, false> {
 public:
  using TSaveFileThreadFastFamily::TSaveFileThreadFastFamily;

 protected:
  void CalibrationLineOf(const TZUV72& z, std::uint32_t ch, bool& rh, bool& t) const override;
};

}  // namespace sillek
