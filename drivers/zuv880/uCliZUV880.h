// The tool bridge of the ZUV880 family. Every operation on a ZUV880 logger
// is one run of the command-line tool (Tarnic) as a child process. The
// bridge starts the tool with an argument vector, gives it a private event
// socket, takes only the child itself as the socket's client, reads the
// JSON event lines, hands output values and progress to callbacks, collects
// the command's messages and always ends and reaps the child.
//
// It has no thread of its own: everything runs in the calling thread (an
// order's worker, a port-identification thread or a lock-check thread), and
// every wait is cut into steps of at most 10 ms so that a termination
// request of that thread is noticed.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/ubZuvPort.h"
#include "platform/ChildProcess.h"
#include "platform/EventSocket.h"

namespace zuv {

class TBaseThread;

using TCliOutputCallback = std::function<void(const nlohmann::json& AValue)>;
using TCliProgressCallback = std::function<void(const std::string& AId, std::int64_t ACurrent, std::int64_t ATotal)>;
using TCliStopCondition = std::function<bool()>;

enum TCliReceiveResult { rrSuccess = 0, rrCancel, rrTimeout, rrChildClosed, rrError };

// The event-stream version this bridge understands.
constexpr int kCliEventVersion = 1;
// How long a tool that has ended or closed its event stream may take to
// exit before it is ended.
constexpr int kExitGraceMs = 2000;
// The device class code of the ZUV880.
constexpr std::uint16_t kZUV880ClassID = 0x6631;

class TCliZUV880 {
 public:
  TCliZUV880() = default;
  ~TCliZUV880();
  TCliZUV880(const TCliZUV880&) = delete;
  TCliZUV880& operator=(const TCliZUV880&) = delete;

  // The tool's program file: "tarnic" beside our own executable unless set.
  static std::string ToolPath();
  static void SetToolPath(std::string path);
  // Stretches the connect limit of Start and the limits of
  // ReceiveUntilTimeout by `factor` (1 unless set; Deadlines are never
  // stretched). Tests that run beside many others set it, so that a busy
  // machine does not turn a slow start of the tool into a failed command.
  static void SetLimitScale(int factor);
  static int Scaled(int limitMs);

  // The thread whose termination request cancels waits.
  void setThread(TBaseThread* thread);
  void setThread(const TZuvPortThread* thread);
  void setTerminated(std::function<bool()> terminated) { FTerminated = std::move(terminated); }

  // Output callback that keeps a copy of the last output value.
  void AnswerProc(const nlohmann::json& AValue) { FAnswer = AValue; }
  TCliOutputCallback answerCallback() {
    return [this](const nlohmann::json& v) { AnswerProc(v); };
  }
  // The kept answer, handed over and forgotten.
  std::optional<nlohmann::json> TakeAnswer();

  // Starts the tool on port APort with the sub-command words AArgs and
  // waits up to AConnectTimeout ms (and not past Deadline, a tick count, 0
  // for none) for it to connect. With `secret` the tool reads that text on
  // standard input. True when the tool runs and is connected.
  bool Start(const std::string& APort, const std::vector<std::string>& AArgs, TCliOutputCallback OnOutput,
             TCliProgressCallback OnProgress, int AConnectTimeout, bool& ProcessCreated, std::uint64_t Deadline = 0,
             const std::string* secret = nullptr);
  // Reads events until the child ends or a limit is hit; stops the child
  // before returning. Inactivity mode: ATimeout bounds the silence between
  // two reads. Total mode: reading ends ATimeout ms after the first data.
  TCliReceiveResult ReceiveUntilTimeout(int FirstTimeout, int ATimeout, bool bModeInactive);
  // Reads events until Complete, Cancelled, the Deadline (a tick count) or
  // the end of the child; does not stop the child.
  TCliReceiveResult ReceiveUntil(std::uint64_t Deadline, const TCliStopCondition& Complete,
                                 const TCliStopCondition& Cancelled);
  // Ends the child if it still runs (after AGracefulTimeout ms for it to end
  // by itself), collects its exit code and output, closes everything.
  void StopChild(int AGracefulTimeout);

  // Exit code 0, start event of version 1 and end state "success".
  bool Succeeded() const;
  const std::vector<std::string>& Messages() const { return FMessages; }
  int EventVersion() const { return FEventVersion; }
  const std::string& EndState() const { return FEndState; }
  // The child's exit code; none while it runs or before a start.
  std::optional<int> ExitCode() const { return FExitCode; }
  // Foreign clients refused by the event socket during the last command.
  std::size_t RefusedClients() const { return FRefused; }
  // The argument vector of the last start (for diagnostics and tests).
  const std::vector<std::string>& LastArguments() const { return FArgv; }

  // One event line; public for the stream tests.
  void HandleEventLine(const std::string& line);

  // The lock query that the detection and lock hooks share.
  TCliPortDetection QueryProtection(const std::string& APort, const TCliStopCondition& Cancel);

 private:
  bool terminated() const { return FTerminated && FTerminated(); }
  TCliReceiveResult ReadEvents(int limitMs, const TCliStopCondition& cancel = nullptr);
  void AddMessage(const std::string& text);
  void CloseHandles();

  platform::ChildProcess FChild;
  platform::EventSocket FSocket;
  std::optional<nlohmann::json> FAnswer;
  std::optional<int> FExitCode;
  std::vector<std::string> FMessages;
  int FEventVersion = 0;
  std::string FEndState;
  TCliOutputCallback FOnOutput;
  TCliProgressCallback FOnProgress;
  std::function<bool()> FTerminated;
  std::size_t FRefused = 0;
  bool FCollected = true;
  std::vector<std::string> FArgv;
};

// Reads the identity from an "info" answer: class code, serial number and
// version word (major × 256 + minor). Refuses a value without the four
// integer members, and a serial number outside 0..999999: clamping it would
// give two loggers one identity.
bool ParseInfoIdentity(const nlohmann::json* value, TZuvPortIdentity& Identity);

// The core's hooks: port detection ("info", then the lock query) and the
// device lock ("protection status"). Each call runs its own bridge.
TCliPortDetection CliDetectPort(const std::string& APort, const TZuvPortThread& AThread, TZuvPortIdentity& Identity);
TCliPortDetection CliCheckProtection(const std::string& APort, TBaseThread* AThread, const TCliStopCondition& Cancel);
// Installs both hooks into the core (done once at program start).
void InstallZUV880Hooks();

}  // namespace zuv
