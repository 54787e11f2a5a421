/*
 * Turns logger operations into single runs of the tool and sorts the outcomes into values, flags
 * or exceptions. A command method picks the argument words and one of three paths: TxRx for one
 * answer, TxRx2 for streamed output, TxRxStatus for yes or no; ReceiveOnline reads the open-ended
 * stream. Each of them starts the tool through LaunchCommand, which runs the access check and
 * converts the deadline. They share one CLI object, so one command has to finish before the next
 * begins, and SetComport has to come first.
 */
#include "drivers/zuv880/uCommandZUV880.h"

#include <fmt/format.h>

#include "core/ubClasses.h"
#include "core/ubExceptions.h"

namespace zuv {

using Json = nlohmann::json;

// Hands the bridge the thread that FThread holds at this moment, so the thread has to be set
// before the port. Zeroing the check time makes CommandTickCount jump forward by the amount
// dropped, so a deadline taken before this call would run out too early.
void TTransferZUV880::SetComport(const std::string& sPort) {
  FComport = sPort;
  FCommandCheckTime = 0;
  FLastCommandStartedAt = 0;
  FCommandLaunched = false;
  CLI.setThread(FThread);
}

bool TTransferZUV880::terminated() const { return FThread && FThread->isTerminated(); }

std::uint64_t TTransferZUV880::CommandTickCount() const { return GetTickCount64() - FCommandCheckTime; }

bool TTransferZUV880::LaunchCommand(const std::vector<std::string>& AArgs, TCliOutputCallback OnOutput,
                                    TCliProgressCallback OnProgress, std::uint64_t& Deadline) {
  FLastCommandStartedAt = 0;
  FCommandLaunched = false;
  if (FCheckCommand) {
    const std::uint64_t t0 = GetTickCount64();
    try {
      FCheckCommand(FComport);
    } catch (...) {
      FCommandCheckTime += GetTickCount64() - t0;
      throw;
    }
    FCommandCheckTime += GetTickCount64() - t0;
  }
  // Moves the deadline from the CommandTickCount clock to the plain tick count that Start and
  // ReceiveUntil work with: after 300 ms of checks in total, 10000 becomes 10300. The caller's
  // variable is changed, so callers pass a copy and go on with that for receiving. 0 stays 0, no
  // deadline.
  if (Deadline != 0) Deadline += FCommandCheckTime;
  FLastCommandStartedAt = GetTickCount64();
  return CLI.Start(FComport, AArgs, std::move(OnOutput), std::move(OnProgress), 1000, FCommandLaunched, Deadline);
}

std::optional<Json> TTransferZUV880::TxRx(const std::vector<std::string>& sCmd, std::uint64_t Deadline) {
  if (Deadline != 0 && CommandTickCount() >= Deadline) return std::nullopt;
  std::uint64_t d = Deadline;
  if (!LaunchCommand(sCmd, CLI.answerCallback(), nullptr, d)) {
    if (terminated()) throw EZuv(tecCANCEL);
    return std::nullopt;
  }
  TCliReceiveResult r;
  if (Deadline != 0) {
    r = CLI.ReceiveUntil(d, nullptr, nullptr);
    // ReceiveUntil leaves the child running, and Succeeded tests the exit code that StopChild
    // collects, so this has to come first. The other branch needs no such call because
    // ReceiveUntilTimeout stops the child itself.
    CLI.StopChild(50);
  } else {
    r = CLI.ReceiveUntilTimeout(1000, 1000, true);
  }
  if (r == rrCancel) throw EZuv(tecCANCEL);
  if (CLI.Succeeded()) return CLI.TakeAnswer();
  return std::nullopt;
}

void TTransferZUV880::TxRx2(const std::vector<std::string>& sCmd, TCliOutputCallback OnOutput,
                            TCliProgressCallback OnProgress, int nTimeout) {
  std::uint64_t d = 0;
  try {
    if (!LaunchCommand(sCmd, std::move(OnOutput), std::move(OnProgress), d)) {
      if (terminated()) throw EZuv(tecCANCEL);
      throw EZuv(tecPORT_OPEN);
    }
    const TCliReceiveResult r = CLI.ReceiveUntilTimeout(nTimeout, nTimeout, true);
    if (terminated() || r == rrCancel) throw EZuv(tecCANCEL);
    // A child that closed its stream is not an error yet; its exit code and end state decide that
    // in Succeeded.
    if (r == rrTimeout || r == rrError) throw EZuv(tecPORT_ERROR);
    if (!CLI.Succeeded()) throw EZuv(tecCOMMAND_ANSWER);
  } catch (...) {
    CLI.StopChild(50);
    throw;
  }
  CLI.StopChild(50);
}

bool TTransferZUV880::TxRxStatus(const std::vector<std::string>& sCmd) {
  std::uint64_t d = 0;
  LaunchCommand(sCmd, nullptr, nullptr, d);
  // The limit bounds silence, not the whole run: a command that keeps sending events may take
  // longer than 10 s.
  const TCliReceiveResult r = CLI.ReceiveUntilTimeout(10000, 10000, true);
  if (r == rrCancel) throw EZuv(tecCANCEL);
  return CLI.Succeeded();
}

TCliReceiveResult TTransferZUV880::ReceiveOnline(TCliOutputCallback OnOutput, const TCliStopCondition& Complete,
                                                 const TCliStopCondition& Cancelled, std::uint64_t Deadline) {
  if (Cancelled && Cancelled()) return rrCancel;
  // Unlike in TxRx, a Deadline of 0 does not mean "no deadline" here: the clock is already past
  // it, and rrTimeout comes back without a start of the tool.
  if (CommandTickCount() >= Deadline) return rrTimeout;
  TCliReceiveResult r = rrError;
  try {
    std::uint64_t d = Deadline;
    if (LaunchCommand({"online"}, std::move(OnOutput), nullptr, d)) r = CLI.ReceiveUntil(d, Complete, Cancelled);
  } catch (...) {
    CLI.StopChild(0);
    throw;
  }
  // No grace period: the stream is cut off once reading ends, whatever the result. After a failed
  // launch r is still rrError.
  CLI.StopChild(0);
  return r;
}

TTransferZUV880& TCommandZUV880::Transfer() const {
  auto* t = dynamic_cast<TTransferZUV880*>(FTransfer);
  if (!t) throw EZuv(tecPORT_OPEN);
  return *t;
}

std::optional<Json> TCommandZUV880::DetectZUV(TZuvPortIdentity& Identity) {
  auto a = Transfer().TxRx({"info"}, 0);
  // An answer that does not yield a full identity counts as no logger found, even when the command
  // itself succeeded.
  if (!ParseInfoIdentity(a ? &*a : nullptr, Identity)) return std::nullopt;
  return a;
}

std::optional<Json> TCommandZUV880::GetInfo() { return Transfer().TxRx({"info"}, 0); }
std::optional<Json> TCommandZUV880::GetTime(std::uint64_t Deadline) { return Transfer().TxRx({"time", "get"}, Deadline); }
std::optional<Json> TCommandZUV880::GetInternalSensorChannels() { return Transfer().TxRx({"sensor", "ch"}, 0); }
std::optional<Json> TCommandZUV880::GetVamoSensorChannels() { return Transfer().TxRx({"vamo", "ch"}, 0); }
std::optional<Json> TCommandZUV880::GetRecordState(std::uint64_t Deadline) {
  return Transfer().TxRx({"record", "st"}, Deadline);
}
void TCommandZUV880::GetRecordList(TCliOutputCallback OnOutput) {
  Transfer().TxRx2({"record", "ls"}, std::move(OnOutput), nullptr, 1000);
}
void TCommandZUV880::GetRecordData(int rec, TCliOutputCallback OnOutput, TCliProgressCallback OnProgress) {
  Transfer().TxRx2({"record", "rdl", std::to_string(rec)}, std::move(OnOutput), std::move(OnProgress), 1000);
}
std::optional<Json> TCommandZUV880::GetRealtimeValues(std::uint64_t Deadline) {
  return Transfer().TxRx({"values"}, Deadline);
}
bool TCommandZUV880::SetTime() { return Transfer().TxRxStatus({"time", "set"}); }
std::optional<Json> TCommandZUV880::GetSettings() { return Transfer().TxRx({"settings", "read"}, 0); }
// The file name is one argument of its own, so blanks in it need no quotes.
bool TCommandZUV880::ValidateSettings(const std::string& fileName) {
  return Transfer().TxRxStatus({"settings", "validate", fileName});
}
bool TCommandZUV880::WriteSettings(const std::string& fileName) {
  return Transfer().TxRxStatus({"settings", "write", fileName});
}
bool TCommandZUV880::ApplySettings() { return Transfer().TxRxStatus({"settings", "apply"}); }
std::optional<Json> TCommandZUV880::GetVamosensorList() { return Transfer().TxRx({"vamo", "ls", "--all"}, 0); }
std::optional<Json> TCommandZUV880::GetVamosensorInfo(std::uint32_t sn) {
  return Transfer().TxRx({"vamo", "i", std::to_string(sn)}, 0);
}
std::optional<Json> TCommandZUV880::GetRecordStart(TDateTime startAt) {
  // Zero or a negative time means now, so --time is left out. Otherwise date and time travel as
  // one argument, blank included.
  if (startAt <= 0) return Transfer().TxRx({"record", "start"}, 0);
  return Transfer().TxRx({"record", "start", "--time", FormatLocalStartTime(startAt)}, 0);
}
std::optional<Json> TCommandZUV880::GetRecordStop() { return Transfer().TxRx({"record", "stop"}, 0); }
void TCommandZUV880::FormatMemory(TCliProgressCallback OnProgress) {
  Transfer().TxRx2({"record", "format"}, nullptr, std::move(OnProgress), 5000);
}

std::string FormatLocalStartTime(TDateTime local) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, ms = 0;
  DecodeDateTime(local, y, mo, d, h, mi, sec, ms);
  // Milliseconds are dropped, not rounded: 08:30:59.900 gives 08:30:59.
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", y, mo, d, h, mi, sec);
}

}  // namespace zuv
