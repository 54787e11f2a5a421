// A simulated serial logger of the ZUV610C / ZUV6x0WxD kind on a
// pseudo-terminal.
//
// The program under test opens path() as its serial port. The simulator
// reads fixed 8-byte request frames from the master side and answers them
// as a logger does:
//   - 8 zero bytes are a wake-up and get no answer;
//   - a frame whose CRC-8/MAXIM (last byte) is wrong gets no answer;
//   - every other frame is a request (byte 0 = group | 0x80) and is handed
//     to the command sets, newest first, then to the commands every serial
//     logger has (echo, device class, serial number, highest baud index,
//     baud-rate switch).
// The simulator follows the baud rate as a logger does: after a switch
// request (group 2 sub-code 32) it listens at the new rate only, and a
// frame that arrives while the port is set to another rate is logged as a
// baud mismatch and not answered.
//
// Family simulators add their commands by deriving from SimCommandSet and
// registering an instance with addCommandSet(); they keep their own logger
// state (settings, memory) in that object.
//
// Every frame is logged, so tests can count exchanges and wake-ups, and
// faults can be scripted per answered request.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Pty.h"

namespace zuv::sim {

// The identity every serial logger reports.
struct SimLogger {
  std::uint16_t classId = 0x6617;
  std::uint16_t version = 0x021C;    // firmware version word
  std::uint16_t versionPC = 0x0205;  // PC-interface version word
  std::uint32_t serial = 123456;
  std::uint16_t appId = 1;
  std::uint8_t maxBaudIndex = 5;     // highest baud-rate index accepted
};

// What goes wrong with the answer to one request.
enum class Fault {
  none,
  silence,        // no answer at all
  badCrc,         // the answer's CRC byte is off by one
  allZero,        // eight zero bytes instead of the answer
  shortAnswer,    // only the first five bytes of the answer
  wrongGroup,     // the answer carries group + 1 in byte 0
  staleFirst,     // the previous answer is sent again just before this one
  lateAfterNext,  // held back, then sent right after the next answer
  delayed,        // sent after delayMs() milliseconds
};

struct SimFrame {
  enum Kind {
    wakeUp,        // 8 zero bytes
    request,       // a valid request, handed to the commands
    badCrc,        // 8 bytes with a wrong CRC-8
    baudMismatch,  // arrived while the port ran at another rate than the logger
    fragment,      // fewer than 8 bytes and then a pause
  };
  Kind kind = request;
  std::vector<std::uint8_t> bytes;
  std::uint32_t baud = 0;  // the logger's rate when the frame came
  Fault fault = Fault::none;
  bool answered = false;
};

// The answer to a request, without its CRC byte (the simulator appends
// it). An empty `bytes` with `answer` false means: no answer (commands such
// as the baud-rate switch or a reset).
struct SimReply {
  bool answer = true;
  std::vector<std::uint8_t> bytes;
};

class SerialLoggerSim;

class SimCommandSet {
 public:
  virtual ~SimCommandSet() = default;
  // Answers `req` (8 bytes, CRC checked, byte 0 with 0x80 set) and returns
  // true, or returns false to leave it to the next set. Runs on the
  // simulator's thread with the simulator's lock held: use the `sim`
  // accessors marked "inside a command".
  virtual bool handle(SerialLoggerSim& sim, const std::uint8_t* req, SimReply& reply) = 0;
  // A set that switches the logger into a transparent mode (a module link
  // with frames of its own) answers true here; while it does, every byte
  // that arrives goes to onRaw instead of the 8-byte framing.
  virtual bool wantsRaw() const { return false; }
  virtual void onRaw(SerialLoggerSim& /*sim*/, const std::uint8_t* /*data*/, std::size_t /*len*/) {}
};

class SerialLoggerSim {
 public:
  explicit SerialLoggerSim(SimLogger logger = {});
  ~SerialLoggerSim();
  SerialLoggerSim(const SerialLoggerSim&) = delete;
  SerialLoggerSim& operator=(const SerialLoggerSim&) = delete;

  // Opens the pty and starts answering. False when no pty can be made.
  bool start();
  void stop();
  // The device path to open, e.g. /dev/pts/7.
  const std::string& path() const { return pty_.slavePath(); }

  // Newer sets are asked first. The simulator owns them.
  void addCommandSet(std::unique_ptr<SimCommandSet> set);

  // The logger's identity; may be changed while running.
  SimLogger logger() const;
  void setLogger(const SimLogger& logger);
  // Faults for the next answered requests, one each, in order.
  void scriptFaults(const std::vector<Fault>& faults);
  // The fault of every request once the script is used up.
  void setDefaultFault(Fault fault);
  void setDelayMs(int ms);
  // The baud-rate index the logger listens at (as after a power-up: 0).
  void setBaudIndex(int index);
  int baudIndex() const;

  // Waits until every byte already written to path() has been taken in
  // and answered: the simulator's thread is back waiting for the line and
  // nothing is left to read. False when that took longer than timeoutMs.
  // Gives tests an event to wait for instead of a pause: after a port
  // write, once this returns, the answer (if any) is on its way back.
  bool waitIdle(int timeoutMs = 10000) const;

  // The frame log. The accessors first wait until the line is idle (see
  // waitIdle), so frames still in transit are counted.
  std::vector<SimFrame> frames() const;
  void clearLog();
  int count(SimFrame::Kind kind) const;
  // Valid requests of a group (without 0x80) and sub-code; sub < 0: any.
  int countRequests(int group, int sub = -1) const;
  // Waits until `pred(frames)` holds or `timeoutMs` passed; returns pred.
  bool waitFor(const std::function<bool(const std::vector<SimFrame>&)>& pred, int timeoutMs) const;

  // Inside a command: the identity, the rate switch, and bytes sent at once
  // (for raw modes; a reply is the usual way to answer).
  const SimLogger& loggerInside() const { return logger_; }
  void switchBaudInside(int index);
  void sendInside(const std::vector<std::uint8_t>& bytes) { send(bytes); }
  // Inside a raw mode: the rate the program's side of the line is set to,
  // and bytes handed back to the 8-byte framing (the raw mode has ended).
  std::uint32_t lineBaudInside() const { return pty_.slaveBaudrate(); }
  void framesInside(const std::uint8_t* data, std::size_t len);
  // Bytes sent `ms` milliseconds from now; with whenBaud not 0 only once
  // the program's side of the line has been at that rate for a while (a
  // device that speaks up after the program switched its port over).
  void sendLaterInside(const std::vector<std::uint8_t>& bytes, int ms, std::uint32_t whenBaud = 0);

  static std::uint32_t BaudOfIndex(int index);

 private:
  void run();
  void onBytes(const std::uint8_t* data, std::size_t len);
  void onFrame(const std::uint8_t* f);
  SimReply answer(const std::uint8_t* req);
  void send(const std::vector<std::uint8_t>& bytes);
  Fault nextFault();

  PseudoTerminal pty_;
  int stopFd_ = -1;
  std::thread thread_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  SimLogger logger_;
  std::vector<std::unique_ptr<SimCommandSet>> sets_;
  std::deque<Fault> script_;
  Fault defaultFault_ = Fault::none;
  int delayMs_ = 0;
  int baudIndex_ = 0;
  bool running_ = false;  // the thread runs
  bool polling_ = false;  // the thread waits for the line
  std::vector<SimFrame> log_;
  std::vector<std::uint8_t> pending_;           // bytes of an incomplete frame
  std::vector<std::uint8_t> previousAnswer_;    // for staleFirst
  std::vector<std::uint8_t> heldBack_;          // for lateAfterNext
  struct Timed {
    std::int64_t dueMs;
    std::vector<std::uint8_t> bytes;
    std::uint32_t whenBaud = 0;
    bool baudSeen = false;
  };
  std::vector<Timed> timed_;                    // for delayed
};

}  // namespace zuv::sim
