/*
 * Runs the tarnic tool as a child process and turns the JSON lines it sends over a socket into
 * callbacks, messages and an end state. A run goes from Start through one of the receive loops,
 * where ReadEvents hands each line to HandleEventLine, to StopChild, which collects the exit code.
 * Succeeded can be true only after that last step. The free functions build port detection and the
 * lock check on such runs and install them as hooks. All instances share the tool path, guarded by
 * a mutex, and the atomic factor for time limits.
 */
#include "drivers/zuv880/uCliZUV880.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>

#include "core/ubClasses.h"
#include "core/ubThread.h"

namespace zuv {

namespace {

using Json = nlohmann::json;

std::mutex g_toolMu;
std::string g_toolPath;
std::atomic<int> g_limitScale{1};

// Folds only A to Z, whatever the locale. Both texts must end together, so "end" does not match
// "ending".
bool EqualsNoCase(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return i == a.size() && !b[i];
}

// Cuts control characters as well as blanks. The unsigned casts keep bytes from 0x80 up, as in
// UTF-8 text, from comparing as negative and being cut too.
std::string Trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

// A JSON number as a signed 64-bit integer; 0 when missing, not a number or
// out of range.
std::int64_t Int64Of(const Json& data, const char* key) {
  const auto it = data.find(key);
  if (it == data.end()) return 0;
  if (it->is_number_integer()) {
    // An unsigned value above the signed maximum would come out negative, so it counts as out of
    // range.
    if (it->is_number_unsigned() && it->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
      return 0;
    return it->get<std::int64_t>();
  }
  if (it->is_number_float()) {
    const double d = it->get<double>();
    // The bounds stay just inside 2^63, about 9.22e18, beyond which the cast below is undefined. A
    // fraction is dropped: 12.7 gives 12.
    if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18) return 0;
    return static_cast<std::int64_t>(d);
  }
  return 0;
}

// An integer member as a wide signed value; false when it is not an integer.
bool IntegerOf(const Json& obj, const char* key, long double& out) {
  const auto it = obj.find(key);
  if (it == obj.end() || !it->is_number_integer()) return false;
  // Signed and unsigned values meet in one wide type, so callers can test or clamp the range
  // before narrowing.
  out = it->is_number_unsigned() ? static_cast<long double>(it->get<std::uint64_t>())
                                 : static_cast<long double>(it->get<std::int64_t>());
  return true;
}

long double Clamp(long double v, long double lo, long double hi) { return v < lo ? lo : (v > hi ? hi : v); }

int MsUntil(std::uint64_t deadline) {
  const std::uint64_t now = GetTickCount64();
  // Tested before subtracting, because the unsigned difference of a passed deadline would wrap to
  // an enormous wait.
  if (now >= deadline) return 0;
  const std::uint64_t left = deadline - now;
  return left > 0x7fffffff ? 0x7fffffff : static_cast<int>(left);
}

}  // namespace

std::string TCliZUV880::ToolPath() {
  std::lock_guard<std::mutex> lk(g_toolMu);
  if (!g_toolPath.empty()) return g_toolPath;
  return platform::OwnExecutableFolder() + "tarnic";
}

void TCliZUV880::SetToolPath(std::string path) {
  std::lock_guard<std::mutex> lk(g_toolMu);
  g_toolPath = std::move(path);
}

// Factors below 1 are raised to 1, so limits can be stretched but not shortened.
void TCliZUV880::SetLimitScale(int factor) { g_limitScale.store(std::max(1, factor)); }

int TCliZUV880::Scaled(int limitMs) {
  // Multiplied in 64 bits and then clamped: 5000 ms times 1000000 would overflow an int and gives
  // the int maximum instead.
  const long long scaled = static_cast<long long>(limitMs) * g_limitScale.load();
  return static_cast<int>(std::clamp<long long>(scaled, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

TCliZUV880::~TCliZUV880() {
  // Unlike a bare process handle, the child must not outlive its owner: it
  // would keep holding the logger's port.
  StopChild(0);
}

// Only the pointer is kept, so the thread object must outlive its use here or be replaced by
// passing null.
void TCliZUV880::setThread(TBaseThread* thread) {
  if (thread)
    FTerminated = [thread] { return thread->isTerminated(); };
  else
    FTerminated = nullptr;
}

void TCliZUV880::setThread(const TZuvPortThread* thread) {
  if (thread)
    FTerminated = [thread] { return thread->isTerminated(); };
  else
    FTerminated = nullptr;
}

std::optional<Json> TCliZUV880::TakeAnswer() {
  std::optional<Json> a = std::move(FAnswer);
  // A moved-from optional still holds a value, so only the reset makes a second call return
  // nothing.
  FAnswer.reset();
  return a;
}

void TCliZUV880::AddMessage(const std::string& text) {
  if (!text.empty()) FMessages.push_back(text);
}

void TCliZUV880::CloseHandles() { FSocket.Close(); }

// Returns true once the child has connected to the event socket. ProcessCreated tells a tool that
// could not be launched from one that ran but did not connect. `Deadline` is a GetTickCount64
// time, 0 for none.
bool TCliZUV880::Start(const std::string& APort, const std::vector<std::string>& AArgs, TCliOutputCallback OnOutput,
                       TCliProgressCallback OnProgress, int AConnectTimeout, bool& ProcessCreated,
                       std::uint64_t Deadline, const std::string* secret) {
  // Comes before the clearing, because stopping an earlier child adds its output to FMessages and
  // sets FExitCode, which would otherwise end up in the new run.
  StopChild(0);
  FAnswer.reset();
  FMessages.clear();
  FEventVersion = 0;
  FEndState.clear();
  FOnOutput = std::move(OnOutput);
  FOnProgress = std::move(OnProgress);
  FExitCode.reset();
  FRefused = 0;
  ProcessCreated = false;
  CloseHandles();

  std::string error;
  // The socket has to exist before the child, whose command line carries its path.
  if (!FSocket.Create(error)) return false;
  const std::string tool = ToolPath();
  FArgv = {tool, "--machine-readable", "--port", APort, "--stdout-pipe", FSocket.Path()};
  FArgv.insert(FArgv.end(), AArgs.begin(), AArgs.end());
  ProcessCreated = FChild.Start(FArgv, error, secret);
  // False means a child's exit code is still to be collected by StopChild; if none was started
  // there is nothing to collect.
  FCollected = !ProcessCreated;
  if (!ProcessCreated) {
    AddMessage(fmt::format("{} could not be started: {}", tool, error));
    CloseHandles();
    return false;
  }
  int limit = Scaled(AConnectTimeout);
  // The shorter limit counts: a scaled timeout of 1000 ms with 300 ms left to the deadline waits
  // 300 ms.
  if (Deadline != 0) {
    const int left = MsUntil(Deadline);
    if (left < limit) limit = left;
  }
  bool childGone = false;
  const auto st = FSocket.Accept(FChild.Pid(), limit, [&] {
    // Emptied while waiting, since a child whose output pipe is full blocks in its write and would
    // get no further.
    FChild.DrainOutput();
    // A child that ended without connecting will never connect.
    if (!FChild.Running()) childGone = true;
    return childGone || terminated();
  });
  FRefused = FSocket.Refused();
  if (st != platform::EventSocket::Status::Ok) {
    StopChild(0);
    return false;
  }
  return true;
}

TCliReceiveResult TCliZUV880::ReadEvents(int limitMs, const TCliStopCondition& cancel) {
  if (!FSocket.Connected()) return rrChildClosed;
  std::vector<std::string> lines;
  bool cancelled = false;
  const auto st = FSocket.ReadLines(limitMs, lines, [&] {
    FChild.DrainOutput();
    cancelled = terminated() || (cancel && cancel());
    return cancelled;
  });
  FRefused = FSocket.Refused();
  // Handled whatever the status is, so events that came in just before a timeout or a close still
  // count.
  for (const auto& l : lines) {
    const std::string t = Trim(l);
    if (!t.empty()) HandleEventLine(t);
  }
  switch (st) {
    case platform::EventSocket::Status::Ok:
      return rrSuccess;
    case platform::EventSocket::Status::Timeout:
      return rrTimeout;
    case platform::EventSocket::Status::Cancelled:
      return rrCancel;
    case platform::EventSocket::Status::Closed:
      return rrChildClosed;
    case platform::EventSocket::Status::Error:
      break;
  }
  return rrError;
}

void TCliZUV880::HandleEventLine(const std::string& line) {
  // Parsed without exceptions: a broken line yields a discarded value, which is no object, and is
  // dropped without a message.
  const Json j = Json::parse(line, nullptr, false);
  if (!j.is_object()) return;
  const auto ti = j.find("type");
  const auto di = j.find("data");
  if (ti == j.end() || !ti->is_string() || di == j.end() || !di->is_object()) return;
  const std::string type = ti->get<std::string>();
  const Json& data = *di;
  if (EqualsNoCase(type, "start")) {
    const auto vi = data.find("version");
    FEventVersion = 0;
    if (vi != data.end() && vi->is_number_integer()) {
      const long double v = vi->is_number_unsigned() ? static_cast<long double>(vi->get<std::uint64_t>())
                                                     : static_cast<long double>(vi->get<std::int64_t>());
      // Clamped so that a huge number cannot wrap into the expected version: 4294967297 would
      // become 1 in 32 bits, but gives 2147483647 here.
      FEventVersion = static_cast<int>(Clamp(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }
    if (FEventVersion != kCliEventVersion)
      AddMessage(fmt::format("Tarnic event version {} is not supported (expected {}).", FEventVersion,
                             kCliEventVersion));
    return;
  }
  // Nothing before a valid start event counts.
  if (FEventVersion != kCliEventVersion) return;
  if (EqualsNoCase(type, "output")) {
    const auto ki = data.find("kind");
    const auto vi = data.find("value");
    if (FOnOutput && ki != data.end() && ki->is_string() && EqualsNoCase(ki->get<std::string>(), "value") &&
        vi != data.end())
      FOnOutput(*vi);
  } else if (EqualsNoCase(type, "progress")) {
    const auto ii = data.find("id");
    if (FOnProgress && ii != data.end() && ii->is_string())
      FOnProgress(ii->get<std::string>(), Int64Of(data, "current"), Int64Of(data, "total"));
  } else if (EqualsNoCase(type, "error") || EqualsNoCase(type, "warning")) {
    // Both kinds only add text; Succeeded does not look at messages, so a warning leaves a good
    // run good.
    const auto mi = data.find("message");
    if (mi != data.end() && mi->is_string()) AddMessage(mi->get<std::string>());
  } else if (EqualsNoCase(type, "end")) {
    const auto si = data.find("state");
    // Without a text state this stays empty, and StopChild and Succeeded then act as if no end
    // event had come.
    FEndState = si != data.end() && si->is_string() ? si->get<std::string>() : std::string();
  }
}

// May be called repeatedly: FCollected lets the exit code and the output be taken once per child,
// and later calls only close the socket. The timeout is how long a running child may take to exit
// by itself.
void TCliZUV880::StopChild(int AGracefulTimeout) {
  if (FChild.Started() && !FCollected) {
    FCollected = true;
    // A tool that has ended its stream is only exiting: it gets the time
    // to do so. Cutting it short would turn its success into a failure
    // on a busy machine.
    if (!FEndState.empty() || !FSocket.Connected()) AGracefulTimeout = std::max(AGracefulTimeout, kExitGraceMs);
    // The event socket goes first: a tool still writing sees it break and
    // ends by itself.
    const bool wasRunning = FChild.Running();
    if (wasRunning && !FChild.WaitExit(AGracefulTimeout)) {
      FSocket.Close();
      FChild.Stop(0, 2000);
    } else {
      FChild.Stop(0, 2000);
    }
    // A child ended by a signal counts as terminated with exit code 1.
    FExitCode = FChild.ExitCode() ? *FChild.ExitCode() : 1;
    AddMessage(Trim(FChild.Output()));
    // A last resort, used only when neither the events nor the tool's own output left a message.
    if (*FExitCode != 0 && FMessages.empty()) AddMessage(fmt::format("Tarnic ended with exit code {}.", *FExitCode));
  }
  CloseHandles();
}

// With bModeInactive, ATimeout is the longest silence and starts anew after each read; the loop
// then ends only on a failed read or termination, so even a finished tool gives rrChildClosed and
// Succeeded has to judge the run. Otherwise ATimeout is the total time from the first data. The
// child is stopped on each way out.
TCliReceiveResult TCliZUV880::ReceiveUntilTimeout(int FirstTimeout, int ATimeout, bool bModeInactive) {
  FirstTimeout = Scaled(FirstTimeout);
  ATimeout = Scaled(ATimeout);
  int limit = FirstTimeout;
  std::uint64_t firstAt = 0;
  for (;;) {
    if (terminated()) {
      StopChild(50);
      return rrCancel;
    }
    const TCliReceiveResult r = ReadEvents(limit);
    if (r != rrSuccess) {
      StopChild(50);
      // In total mode the time after the first data running out is the
      // planned end, not a failure.
      return r == rrTimeout && !bModeInactive && firstAt != 0 ? rrSuccess : r;
    }
    if (bModeInactive) {
      limit = ATimeout;
      continue;
    }
    const std::uint64_t now = GetTickCount64();
    if (firstAt == 0) firstAt = now;
    const std::uint64_t elapsed = now - firstAt;
    if (elapsed >= static_cast<std::uint64_t>(ATimeout)) {
      StopChild(50);
      return rrSuccess;
    }
    // What is left of the total: with 5000 ms and a read 1200 ms after the first data, the next
    // wait is 3800 ms.
    limit = ATimeout - static_cast<int>(elapsed);
  }
}

// Leaves the child running, unlike ReceiveUntilTimeout, so the caller must call StopChild before
// asking Succeeded.
TCliReceiveResult TCliZUV880::ReceiveUntil(std::uint64_t Deadline, const TCliStopCondition& Complete,
                                           const TCliStopCondition& Cancelled) {
  for (;;) {
    // Cancellation is tested before completion, so it wins when both hold.
    if ((Cancelled && Cancelled()) || terminated()) return rrCancel;
    if (Complete && Complete()) return rrSuccess;
    if (Deadline != 0 && GetTickCount64() >= Deadline) return rrTimeout;
    // Without a deadline the wait is cut into 50 ms slices, so that the conditions at the top of
    // the loop are asked again even when no event arrives.
    int limit = Deadline != 0 ? MsUntil(Deadline) : 50;
    if (Cancelled && limit > 50) limit = 50;
    const TCliReceiveResult r = ReadEvents(limit, Cancelled);
    // A timeout or cancel of one slice is not final; the tests at the top of the loop decide what
    // it means.
    if (r == rrChildClosed || r == rrError) return r;
  }
}

bool TCliZUV880::Succeeded() const {
  // An exit code of 0 is not enough: the tool must also have announced the supported version and
  // ended with "success".
  return FExitCode && *FExitCode == 0 && FEventVersion == kCliEventVersion && EqualsNoCase(FEndState, "success");
}

TCliPortDetection TCliZUV880::QueryProtection(const std::string& APort, const TCliStopCondition& Cancel) {
  // Replaced only by a successful answer with a boolean "active", so all other outcomes count as a
  // communication error.
  TCliPortDetection result = cpdCommunicationError;
  if (terminated()) return result;
  bool created = false;
  if (!Start(APort, {"protection", "status"}, answerCallback(), nullptr, 1000, created, 0)) return result;
  if (Cancel) {
    const TCliReceiveResult r = ReceiveUntil(GetTickCount64() + 5000, nullptr, Cancel);
    // Sets the exit code that Succeeded needs; in the other branch ReceiveUntilTimeout does this
    // itself.
    StopChild(50);
    if (r == rrCancel) return cpdCommunicationError;
  } else {
    ReceiveUntilTimeout(5000, 5000, false);
  }
  if (Succeeded()) {
    const auto a = TakeAnswer();
    if (a && a->is_object()) {
      const auto it = a->find("active");
      if (it != a->end() && it->is_boolean()) result = it->get<bool>() ? cpdLoggerLocked : cpdLoggerUnlocked;
    }
  }
  return result;
}

// Clears Identity first, so a failed parse leaves no values of an earlier port in it.
bool ParseInfoIdentity(const Json* value, TZuvPortIdentity& Identity) {
  Identity = {};
  if (!value || !value->is_object()) return false;
  long double cls, sn, major, minor;
  if (!IntegerOf(*value, "sw_number", cls) || !IntegerOf(*value, "serial", sn) ||
      !IntegerOf(*value, "sw_version_major", major) || !IntegerOf(*value, "sw_version_minor", minor))
    return false;
  // Rejected, not clamped like the other fields, because a clamped serial number would name a
  // different logger.
  if (sn < 0 || sn > 999999) return false;
  Identity.ClassID = static_cast<std::uint16_t>(Clamp(cls, 0, 65535));
  Identity.SN = static_cast<std::uint32_t>(sn);
  // Major goes into the high byte and minor into the low one: 0.5 gives 5 and 1.2 gives 258, so
  // versions compare as plain numbers.
  Identity.Version =
      static_cast<std::uint16_t>(static_cast<unsigned>(Clamp(major, 0, 255)) * 256u + static_cast<unsigned>(Clamp(minor, 0, 255)));
  return true;
}

TCliPortDetection CliDetectPort(const std::string& APort, const TZuvPortThread& AThread, TZuvPortIdentity& Identity) {
  TCliZUV880 cli;
  cli.setThread(&AThread);
  bool created = false;
  // The result is not needed: without a connection no start event arrives, and Succeeded stays
  // false.
  cli.Start(APort, {"info"}, cli.answerCallback(), nullptr, 1000, created, 0);
  cli.ReceiveUntilTimeout(5000, 5000, false);
  std::optional<Json> answer;
  // Taken before QueryProtection, which starts a second run on the same object and clears the
  // stored answer.
  if (cli.Succeeded()) answer = cli.TakeAnswer();
  TCliPortDetection result = cpdNone;
  if (ParseInfoIdentity(answer ? &*answer : nullptr, Identity) && Identity.ClassID == kZUV880ClassID) {
    result = cli.QueryProtection(APort, nullptr);
    // Firmware before 0.5 cannot report its lock.
    if (result == cpdCommunicationError && Identity.Version < 5) result = cpdLogger;
  } else if (cli.EventVersion() != 0 && cli.EventVersion() != kCliEventVersion) {
    Identity.ClassID = kZUV880ClassID;
    result = cpdInterfaceTooNew;
  }
  cli.StopChild(50);
  return result;
}

TCliPortDetection CliCheckProtection(const std::string& APort, TBaseThread* AThread, const TCliStopCondition& Cancel) {
  TCliZUV880 cli;
  cli.setThread(AThread);
  return cli.QueryProtection(APort, Cancel);
}

void InstallZUV880Hooks() {
  // A tool left running at exit would keep holding a logger's port.
  static std::once_flag once;
  // The hooks may be installed again, but the exit handler is registered only once.
  std::call_once(once, [] { std::atexit([] { platform::EndAllChildren(); }); });
  CliDetectPortProc = CliDetectPort;
  ProtectionCheckHook = [](const std::string& comport, TBaseThread* thread, const std::function<bool()>& cancel) {
    return CliCheckProtection(comport, thread, cancel);
  };
}

}  // namespace zuv
