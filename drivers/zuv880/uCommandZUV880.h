// The transfer and command layer of the ZUV880 family: one tool
// sub-command is one run of the tool through the controller's bridge, with
// the controller's access check before it and the tool's failures mapped to
// the framework's error codes. Time spent in access checks is kept off the
// clock that deadlines are given on (CommandTickCount).
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/ubCommand.h"
#include "core/ubConvert.h"
#include "core/ubTransfer.h"
#include "drivers/zuv880/uCliZUV880.h"

namespace zuv {

// Run before every command with the port's name; raises to refuse it.
using TCliCommandCheck = std::function<void(const std::string& Port)>;

class TTransferZUV880 : public TTransfer {
 public:
  TCliZUV880 CLI;

  void SetComport(const std::string& sPort);
  const std::string& Comport() const { return FComport; }
  void setCheckCommand(TCliCommandCheck check) { FCheckCommand = std::move(check); }
  bool CommandLaunched() const { return FCommandLaunched; }
  std::uint64_t LastCommandStartedAt() const { return FLastCommandStartedAt; }
  const std::vector<std::string>& Messages() const { return CLI.Messages(); }

  // The tick count minus the time spent in access checks.
  std::uint64_t CommandTickCount() const;
  // The last output value when the command succeeded; none on any failure.
  // Deadline on the CommandTickCount clock, 0: 1000 ms inactivity.
  std::optional<nlohmann::json> TxRx(const std::vector<std::string>& sCmd, std::uint64_t Deadline);
  // A streaming command; raises on every failure.
  void TxRx2(const std::vector<std::string>& sCmd, TCliOutputCallback OnOutput, TCliProgressCallback OnProgress,
             int nTimeout);
  // Whether the command succeeded.
  bool TxRxStatus(const std::vector<std::string>& sCmd);
  // The "online" stream until completion, cancellation or the deadline.
  TCliReceiveResult ReceiveOnline(TCliOutputCallback OnOutput, const TCliStopCondition& Complete,
                                  const TCliStopCondition& Cancelled, std::uint64_t Deadline);

 private:
  bool terminated() const;
  bool LaunchCommand(const std::vector<std::string>& AArgs, TCliOutputCallback OnOutput,
                     TCliProgressCallback OnProgress, std::uint64_t& Deadline);

  std::string FComport;
  TCliCommandCheck FCheckCommand;
  std::uint64_t FCommandCheckTime = 0;
  std::uint64_t FLastCommandStartedAt = 0;
  bool FCommandLaunched = false;
};

class TCommandZUV880 : public TCommand {
 public:
  TTransferZUV880& Transfer() const;
  const std::vector<std::string>& Messages() const { return Transfer().Messages(); }

  std::optional<nlohmann::json> DetectZUV(TZuvPortIdentity& Identity);
  std::optional<nlohmann::json> GetInfo();
  std::optional<nlohmann::json> GetTime(std::uint64_t Deadline);
  std::optional<nlohmann::json> GetInternalSensorChannels();
  std::optional<nlohmann::json> GetVamoSensorChannels();
  std::optional<nlohmann::json> GetRecordState(std::uint64_t Deadline);
  void GetRecordList(TCliOutputCallback OnOutput);
  void GetRecordData(int rec, TCliOutputCallback OnOutput, TCliProgressCallback OnProgress);
  std::optional<nlohmann::json> GetRealtimeValues(std::uint64_t Deadline);
  // Sets the logger's clock to ours; whether the tool succeeded.
  bool SetTime();
  // The logger's settings JSON ("settings read").
  std::optional<nlohmann::json> GetSettings();
  // Whether the tool accepts a settings file, whether it wrote it to the
  // logger (a block refused for missing permission still counts as
  // written: the tool says so in a warning), and whether the written
  // settings were made active.
  bool ValidateSettings(const std::string& fileName);
  bool WriteSettings(const std::string& fileName);
  bool ApplySettings();
  // The Vamo sensors the logger knows, connected or not ("vamo ls --all"),
  // and what it tells about one of them ("vamo i").
  std::optional<nlohmann::json> GetVamosensorList();
  std::optional<nlohmann::json> GetVamosensorInfo(std::uint32_t sn);
  // Starts a recording now, or at startAt (a local date-time, a record
  // setup's start) when that is above 0; the answer is the new state.
  std::optional<nlohmann::json> GetRecordStart(TDateTime startAt);
  std::optional<nlohmann::json> GetRecordStop();
  // Erases the record store; raises on failure.
  void FormatMemory(TCliProgressCallback OnProgress);
};

// A local date-time as the "yyyy-mm-dd hh:mm:ss" that "record start --time"
// takes.
std::string FormatLocalStartTime(TDateTime local);

}  // namespace zuv
