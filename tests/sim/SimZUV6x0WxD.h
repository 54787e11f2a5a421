// The ZUV6x0WxD command set for the serial logger simulator: the logger's
// settings (changed only section by section: clear, send the values,
// activate), clock, recording control, communication-module state, memory
// erase with scripted busy answers, a ring of 8192 pages of 1056 bytes,
// page reads and live values.
//
// Recordings are put into the ring by this file's own page encoder, so
// tests can compare a read-out with what was recorded.
#pragma once
#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <atomic>
#include <functional>

#include "tests/sim/SerialFamilySim.h"
#include "tests/sim/SerialLoggerSim.h"
#include "tests/sim/SimZUV6x0WxDModule.h"

namespace zuv::sim {

struct Sim6Quantity {
  std::string name, unit;  // up to 6 characters, logger bytes
  std::uint16_t id = 0;
  float gain = 1, ofs = 0;
  std::uint8_t fmt = 2;  // base/display: bit 7 set = quantity disabled
  std::uint8_t cfg = 0;
};

struct Sim6Channel {
  std::string name, unit;  // logger bytes (0xB0 is the degree sign)
  bool enabled = true, math = false;
  std::uint8_t vamo = 0;  // 1 or 2: channel of a plug-in sensor
  std::uint32_t vamoSN = 0;
  std::uint16_t id = 0;
  float gain = 1, ofs = 0;
  std::uint8_t fmt = 1, cfg = 0;
  std::uint8_t recCfg = 0, recMask = 1;
  std::uint16_t rateL = 0, rateH = 0;
  std::uint8_t limitCtrl = 0, limitCtrl2 = 0;
  float L1 = 0, L2 = 0;
  std::uint8_t calEnable = 0;
  float P1S = 0, P1I = 0, P2S = 0, P2I = 0;
  Sim6Quantity device, base, disp;
  float live = 0;
};

struct Sim6Task {
  std::uint16_t id = 1, config = 0;
  std::uint8_t first = 0, count = 0;
  std::uint16_t regConfig = 0;
  std::uint32_t measRate = 1024, measRateMin = 32, preTime = 0, options = 0;
  std::string name;  // up to 8 characters
};

struct Sim6Graphic {
  std::uint8_t yfmt = 0, penwidth = 1;
  float ymin = 0, ystep = 10;
  std::array<std::uint8_t, 4> channel{}, color{};
};

// Everything the sections hold.
struct Sim6Settings {
  std::string name;  // 24 characters kept
  std::uint32_t cfgTime = 0, cfgTime2 = 0;  // seconds since 2000 (UTC)
  std::uint8_t startMode = 0, stopMode = 0, recOpt = 0;
  std::uint32_t startTime = 0, stopTime = 0;
  std::uint8_t utcByte = 2, rtcRule = 1;  // quarter hours as sent; rule and 0x80 = follow local time
  std::uint16_t limitCfg0 = 0;
  std::uint8_t timeOff = 30, timeLogo = 3;
  std::uint16_t viewCfg = 0;
  std::array<std::uint8_t, 8> table{0, 1, 2, 3, 4, 5, 6, 7};
  std::array<Sim6Graphic, 2> graphic{};
  std::uint16_t wlanCfg = 0, wlanWeek = 0, wlanFrom = 0, wlanTo = 0, wlanFrom2 = 0, wlanTo2 = 0;
  std::uint16_t bleCfg = 0, bleWeek = 0, bleFrom = 0, bleTo = 0;
  std::uint32_t blePwd = 0x30303030;
  std::vector<Sim6Task> tasks;
  std::vector<Sim6Channel> channels;
};

// One value of a recording: channel, time in 1/1024 s since 2000-01-01 UTC
// and the value (only its upper 24 bits are recorded; see Recorded).
struct Sim6Sample {
  int channel;
  std::int64_t time;
  float value;
};

// A plug-in sensor channel the first page of a recording names.
struct Sim6SensorEntry {
  int channel;
  std::uint32_t serial;
  std::string name, unit;  // logger bytes, up to 6
};

struct Sim6Recording {
  std::int64_t startTime;  // 1/1024 s since 2000-01-01 UTC
  std::vector<Sim6Sample> samples;
  std::vector<Sim6SensorEntry> sensors;
};

class SimZUV6x0WxD : public SimSerialFamily<Sim6Settings, 16> {
 public:
  // A WLAN logger with 12 channels in three tasks.
  SimZUV6x0WxD();
  bool handle(SerialLoggerSim& sim, const std::uint8_t* req, SimReply& reply) override;
  // Transparent mode (request 2/48 with mode 1 on a WLAN logger): the
  // line belongs to the WLAN module until the PC's side of the line is set
  // to another rate than 57600 again; the bytes that arrive then are
  // packets for the logger.
  bool wantsRaw() const override { return transparent_.load(); }
  void onRaw(SerialLoggerSim& sim, const std::uint8_t* data, std::size_t len) override;
  // The WLAN module, under the simulator's lock.
  void withModule(const std::function<void(SimKEModule&)>& fn);
  int transparentRequests() const;

  // Firmware 2.43, PC interface 2.05.
  static SimLogger Identity(std::uint32_t serial = 643001);
  static SimZUV6x0WxD& Attach(SerialLoggerSim& sim);

  // Module type reported (1 BLE, 2 WLAN) and the configuration word.
  void setModule(std::uint16_t keType, std::uint16_t modulCfg);
  // Erase type and the busy answers after each erase command.
  // Number of channels and tasks the logger reports from now on (the lists
  // themselves stay).
  void reportCounts(int channels, int tasks);

  void loadRecordings(const std::vector<Sim6Recording>& recs);
  // Fills the whole ring with one recording (every page written).
  void fillRing(int channels, std::int64_t startTime);

  // What the decoder makes of a value: its upper 24 bits.
  static float Recorded(float v);
  // 1/1024 s to ns as the data files count them.
  static std::int64_t UnitsToNs(std::int64_t units);
  static std::vector<Page> EncodeRecording(const Sim6Recording& rec, std::uint16_t firstPage);

 private:
  bool group1(const std::uint8_t* r, std::vector<std::uint8_t>& a);
  bool group2(SerialLoggerSim& sim, const std::uint8_t* r, SimReply& reply);
  bool group3(const std::uint8_t* r, std::vector<std::uint8_t>& a);
  bool group4(const std::uint8_t* r, std::vector<std::uint8_t>& a);
  bool group56(const std::uint8_t* r, std::vector<std::uint8_t>& a);
  bool group7(const std::uint8_t* r, std::vector<std::uint8_t>& a);
  void activate(int section);

  std::uint16_t keType_ = 2, modulCfg_ = 0x0004, accu_ = 1500;
  std::uint16_t state_ = 0;
  int reportChannels_ = -1, reportTasks_ = -1;
  std::uint8_t moduleState_ = 0;
  SimKEModule module_;
  std::atomic<bool> transparent_{false};
  int transparentRequests_ = 0;
};

}  // namespace zuv::sim
