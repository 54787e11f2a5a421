// The ZUV610C command set for the serial logger simulator: the logger's
// settings (changed only section by section: clear, send the values,
// activate), clock, recording control, memory format, a ring of 8192 pages
// of 1056 bytes, page reads and live values.
//
// Recordings are put into the ring by this file's own page encoder from
// sample values, so tests can compare a read-out with what was recorded.
#pragma once
#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "tests/sim/SerialFamilySim.h"
#include "tests/sim/SerialLoggerSim.h"

namespace zuv::sim {

struct Sim610Quantity {
  std::string name, unit;  // up to 6 characters
  std::uint16_t id = 0;
  float gain = 1, ofs = 0;
  std::uint8_t fmt = 0;  // Base/Display: bit 7 set = quantity disabled
  std::uint8_t cfg = 0;
};

struct Sim610Channel {
  std::string name, unit;
  bool enabled = true, math = false;
  std::uint16_t id = 0;
  float gain = 1, ofs = 0;
  std::uint8_t fmt = 1, cfg = 0;
  std::uint8_t limitCtrl = 0, limitCtrl2 = 0;
  float L1 = 0, L2 = 0;
  std::uint8_t calEnable = 0;
  float P1S = 0, P1I = 0, P2S = 0, P2I = 0;
  std::uint8_t recCfg = 0, recMask = 1;
  std::uint16_t rateL = 1, rateH = 1;
  Sim610Quantity device, base, disp;
  float live = 0;  // answered by the measurement command
};

struct Sim610Task {
  std::uint16_t id = 1, config = 0;
  std::uint8_t first = 0, count = 0;
  std::uint16_t regConfig = 0;
  // Intervals in the logger's clock unit, 1/512 s (512 = 1 s).
  std::uint32_t measRate = 512, measRateMin = 16, preTime = 0, options = 0;
  std::string name;  // up to 8 characters
};

// Everything the sections hold.
struct Sim610Settings {
  std::string name;             // 24 characters kept, 12 used
  std::uint32_t cfgTime = 0;    // seconds since 2000 (UTC)
  std::uint8_t startMode = 0, stopMode = 0;
  std::uint16_t recOptions = 0;
  std::uint32_t startTime = 0, stopTime = 0;
  std::vector<Sim610Task> tasks;
  std::vector<Sim610Channel> channels;
};

// One sample of a recording: channel, time in 1/512 s since 2000-01-01 UTC
// and the raw 16-bit value.
struct Sim610Sample {
  int channel;
  std::int64_t time;
  std::int16_t raw;
};

struct Sim610Recording {
  std::int64_t startTime;  // 1/512 s since 2000-01-01 UTC
  std::vector<Sim610Sample> samples;
};

class SimZUV610C : public SimSerialFamily<Sim610Settings, 8> {
 public:
  SimZUV610C();
  bool handle(SerialLoggerSim& sim, const std::uint8_t* req, SimReply& reply) override;

  // The identity a ZUV610C reports, for SerialLoggerSim's constructor.
  static SimLogger Identity(std::uint32_t serial = 610001);
  // Adds a ZUV610C command set to `sim` and returns it (owned by `sim`).
  static SimZUV610C& Attach(SerialLoggerSim& sim);

  void setConfigWord(std::uint16_t w);
  // Armed to start and stop at these times (seconds since 2000, UTC), and
  // to stop when the memory is full.
  void armTimed(std::uint32_t startTime, std::uint32_t stopTime);
  // Result bytes of the next record-mode and start commands.
  void setResults(std::uint8_t recordMode, std::uint8_t start);
  // A page whose reads get no answer (a damaged memory region); -1: none.
  void setUnreadablePage(int page);

  // Encodes recordings one after the other from page 0 and makes the last
  // written page the write page. The rest of the ring stays erased.
  void loadRecordings(const std::vector<Sim610Recording>& recs);
  // What the controller's channel conversion makes of a raw value, from
  // this simulator's own gain and offset.
  float expectedValue(int channel, std::int16_t raw) const;
  // 1/512 s to ns as the data files count it.
  static std::int64_t UnitsToNs(std::int64_t units);

  // Page encoder on its own: the pages of one recording beginning at
  // `firstPage` (which the header records as the start page).
  static std::vector<Page> EncodeRecording(const Sim610Recording& rec, std::uint16_t firstPage);

 private:
  bool group1(const std::uint8_t* r, std::vector<std::uint8_t>& a);
  bool group2(const std::uint8_t* r, SimReply& reply);
  bool group34(const std::uint8_t* r, std::vector<std::uint8_t>& a);
  bool group56(const std::uint8_t* r, std::vector<std::uint8_t>& a);
  bool group78(const std::uint8_t* r, std::vector<std::uint8_t>& a);
  void activate(int section);

  std::uint16_t cfgWord_ = 0x0001;
  std::uint16_t accu_ = 1200;
  std::uint8_t sdCard_ = 0, sdCtrl_ = 0;
  std::uint16_t sdClass_ = 0, sdVersion_ = 0;
  std::uint16_t writePos_ = 0;
  std::uint8_t recordModeResult_ = 0, startResult_ = 0;
  int unreadablePage_ = -1;
};

}  // namespace zuv::sim
