// A ZUV880 logger on a pseudo-terminal, for tests and demonstrations. It
// answers the logger's frames from its own tables: a configurable logger
// (identity, internal sensors, Vamo sensors, values, clock, online mode) and
// scriptable faults (silence, bad checksum, wrong sequence number,
// unsolicited floods). Further commands are added with SetHandler.
#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Pty.h"

namespace zuvsim {

struct Frame {
  std::uint8_t seq = 0;
  std::uint16_t cmd = 0;
  std::int16_t status = 0;
  std::vector<std::uint8_t> payload;
};

// Encodes a whole frame: header little-endian, CRC-16/CCITT-FALSE high byte first.
std::vector<std::uint8_t> EncodeFrame(const Frame& f);

struct Channel {
  std::string symbol, name, unit;
  std::uint8_t accuracy = 0x0A;  // digits 2, fixed point
};

struct InternalSensor {
  std::uint16_t id = 1;
  bool ready = true;
  std::string name, internalName, info;
  std::uint32_t samplePeriod = 10;  // tenths of a second
  std::uint8_t baseChannel = 0;
  std::vector<Channel> channels;
};

struct VamoSensor {
  std::uint8_t port = 0;  // 255: not connected
  std::uint32_t serial = 0;
  std::array<std::uint8_t, 4> hash{};
  std::uint16_t swNumber = 0, swMajor = 1, swMinor = 0;
  std::uint32_t samplePeriod = 10;
  std::uint64_t connected = 0;  // device time stamp
  std::string name;
  std::vector<Channel> channels;
};

struct Value {
  std::uint64_t time = 0;
  std::uint32_t serial = 0;
  std::array<std::uint8_t, 4> hash{};
  std::uint8_t channel = 0;
  float value = 0;
};

struct Logger {
  std::uint16_t interfaceVersion = 1, swNumber = 880, hwNumber = 3;
  std::uint32_t serial = 123456;
  std::string name = "LAB";
  std::uint16_t verMajor = 1, verMinor = 4, verPatch = 2;
  std::string version = "v1.4.2-g1a2b3c4";
  std::uint16_t settingsVersion = 1;
  std::uint32_t storageSize = 8u * 1024 * 1024;
  std::uint32_t netHave = 0, netWant = 0;
  std::uint64_t configTime = 0;
  std::uint32_t freeSpace = 4u * 1024 * 1024;
  std::size_t infoLength = 90;  // 70, 78, 86 or 90 bytes
  std::vector<InternalSensor> sensors;
  std::vector<VamoSensor> vamos;
  std::vector<Value> values;
  std::int64_t clockOffset = 0;  // logger clock minus PC clock, seconds
  // Packets sent every online period while online mode is on.
  std::vector<Frame> onlinePackets;
  int onlinePeriodMs = 20;
  std::int16_t onlineOnStatus = 0;  // e.g. -16: already on
};

// A logger with one internal sensor of three channels and one Vamo sensor.
Logger DefaultLogger();

class Simulator {
 public:
  using Handler = std::function<std::optional<Frame>(const Frame& req)>;

  explicit Simulator(Logger logger = DefaultLogger());
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // The path a client opens.
  const std::string& Path() const { return path_; }

  // Replaces or adds the answer to a command (the reply's seq and cmd are
  // filled in); return nullopt to stay silent.
  void SetHandler(std::uint16_t cmd, Handler h);
  // Answers cmd with this status and no payload.
  void SetStatus(std::uint16_t cmd, std::int16_t status);

  // Faults.
  void SetSilent(bool on) { silent_ = on; }
  void SilenceCommand(std::uint16_t cmd, bool on);
  void CorruptNextResponses(int n) { corrupt_ = n; }   // last CRC byte flipped
  void WrongSeqNextResponses(int n) { wrongSeq_ = n; }  // seq + 1
  void GarbleBeforeNextResponse(std::vector<std::uint8_t> junk);
  // Sends n unsolicited frames of cmd before the next response.
  void FloodBeforeNextResponse(int n, std::uint16_t cmd);
  void SendUnsolicited(const Frame& f);
  // The n-th online packet from now on goes out with a broken checksum.
  void CorruptOnlinePacket(int n) { corruptOnline_ = n; }
  // Pulls the plug: the line hangs up as when the logger's USB cable is
  // unplugged, and nothing is read or sent any more. Safe from any thread;
  // from outside the simulator's own thread it returns once the line is down.
  void HangUp();
  // Under the line's lock: the simulator's thread sets the flag just after
  // it closes the line, and a program that saw the hang-up may have ended
  // in between.
  bool HungUp() const {
    std::lock_guard<std::mutex> lk(writeMu_);
    return hungUp_;
  }

  // What the logger saw and did.
  std::vector<Frame> Requests() const;
  std::vector<std::uint8_t> ResetCodes() const;
  std::optional<std::int64_t> LastSetTime() const;
  bool Online() const { return online_; }
  int OnlineOffCount() const { return onlineOff_; }

  Logger& logger() { return logger_; }
  std::mutex& mutex() { return mu_; }

 private:
  void run();
  void handle(const Frame& req);
  void write(const std::vector<std::uint8_t>& bytes);
  void onlineLoop();
  std::optional<Frame> answer(const Frame& req);

  Logger logger_;
  zuv::PseudoTerminal pty_;
  int master_ = -1;
  std::string path_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> silent_{false};
  std::atomic<int> corrupt_{0}, wrongSeq_{0}, corruptOnline_{0};
  std::atomic<bool> hangUp_{false}, hungUp_{false};
  std::condition_variable hungUpCv_;
  std::atomic<bool> online_{false};
  std::atomic<int> onlineOff_{0};
  int floodN_ = 0;
  std::uint16_t floodCmd_ = 0;
  std::vector<std::uint8_t> junk_;
  mutable std::mutex mu_;
  mutable std::mutex writeMu_;
  std::map<std::uint16_t, Handler> handlers_;
  std::map<std::uint16_t, bool> silenced_;
  std::vector<Frame> requests_;
  std::vector<std::uint8_t> resets_;
  std::optional<std::int64_t> setTime_;
  std::thread thread_, onlineThread_;
};

}  // namespace zuvsim
