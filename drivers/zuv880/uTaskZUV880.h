// The steps of the ZUV880 orders, run in the order's worker on the
// controller's work copy: the first read of the logger, the setup read and
// write through the tool's settings commands, the configuration file, the
// record list and the read-out of chosen recordings into data files.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/ubTask.h"
#include "drivers/zuv880/uCommandZUV880.h"
#include "drivers/zuv880/uZUV880.h"

namespace zuv {

class TRecordInfoZUV880 : public TRecordInfoZUV {
 public:
  int CliRecordNo = 0;  // the recording's 1-based position in the tool's list
};

// The clock difference of a "time get" answer: "diff" (ns, PC clock minus
// logger clock) as whole seconds of logger minus PC clock; no valid
// difference when it is missing or ten days or more.
void ApplyClockDiff(const std::optional<nlohmann::json>& t, TZUV880& model);

// Re-applies the pending edits of a setup draft (kept while the setup
// screens were open) to a freshly read setup: the device name, and the
// record setup with the store mode the user chose.
void MergeSetupDraft(TZUV880& setup, const TZUV880& draft);

class TTaskZUV880 : public TTask {
 public:
  explicit TTaskZUV880(TBaseController* controller) : TTask(controller) {}
  bool ReadInit() override;
  // The settings in full the first time (or when a draft is to be merged),
  // then only the channel list and the values.
  bool ReadSetup() override;
  // The channel list for the channel choice of the live values.
  bool ReadRealTime() override;
  // Writes the changed sections through a settings file, applies them and
  // sets the clock; False when nothing was changed. A refusal of the tool
  // or the logger ends in tecSETUP_WRITE_FAILED and keeps the marks.
  bool WriteSetup() override;
  bool PrepareWriteSetup() override;
  // The setup copy as a configuration file, and a configuration file into
  // the work copy as pending changes.
  bool StoreConfiguration() override;
  bool LoadConfiguration() override;
  // Orders 25, and 20 with an order configuration: writes the requested
  // setup (its changed sections over the setup copy), starts the recording
  // for 25 and hands the written setup to the setup screens.
  bool TransferRecordingSetup(const TZUV880& Requested, bool Start);
  bool ReadRecordInfoOnly() override;
  bool ReadRecordData() override;
  bool UpdateLoggerState() override;
  bool StartLogger() override;
  bool StopLogger() override;
  bool FormatLogger() override;
  // Starts (now, or at startAt when that is above 0) or stops the
  // recording and reads the new state from the tool's answer. A start that
  // fails shows the tool's messages in an error box; the orders for several
  // loggers confirm the change with one more state read.
  // startAt: local date-time, 0 for now.
  bool ChangeRecording(bool start, TDateTime startAt);
  // The recording state of a "record st", "record start" or "record stop"
  // answer into the work copy, with the armed state of a scheduled start and
  // the start-up capacity window. False (the state stays) when the answer
  // cannot be read.
  bool ApplyRecordState(const std::optional<nlohmann::json>& answer, bool justStarted, std::uint64_t Deadline);
  // Orders 14 and 15 (live values) run without the framework's model
  // copies; everything else as the base does.
  bool Execute(TOrder order) override;
  // One live-value refresh; wait: the waiting form.
  bool UpdateSensorData(bool wait);

  // Callbacks of the tool's streams (public for the stream tests).
  void OnRecordListOutput(const nlohmann::json& value);
  void OnRecordDataOutput(const nlohmann::json& value);
  void OnToolProgress(const std::string& id, std::int64_t current, std::int64_t total);

 protected:
  TZUV880& W() const;
  TCommandZUV880& Cmd() const;
  void startProgress(int max);
  // "info" and "sensor ch" into the work copy; raises when unreadable.
  void ReadInfo();
  // "info" alone into the work copy; false when unreadable. versionRead
  // (when given) tells whether it held the settings version, without which
  // a setup can be neither judged nor written.
  bool ReadDeviceInfo(bool* versionRead = nullptr);
  // "info" (raises tecSETUP_READ_FAILED with a box when unreadable), then
  // the clock difference of "time get".
  void ReadInfoAndClock();
  // The settings JSON and what the model takes from it.
  void ReadSettings();
  // The Vamo sensors the logger knows, each with its sample period.
  void ReadVamoSensors();
  // "sensor ch" into the internal channel list; false without an answer.
  bool ReadInternalChannels();
  // The recording state and the information (the settings version); strict:
  // either unreadable raises tecSETUP_READ_FAILED.
  bool ReadLoggerState(bool strict);
  // Version 1 only; otherwise, with publish, the version goes to the
  // controller's models first, then a box and tecSETUP_WRITE_FAILED.
  void RequireWritableSettingsVersion(std::uint32_t version, bool publish);
  // The messages of the last tool command, one a line, or a text saying
  // there were none.
  std::string ToolMessagesText() const;
  // An error box on the GUI thread while the worker waits.
  void ShowError(const std::string& text);
  // An error box, then EZuv(code).
  [[noreturn]] void raiseSetupFailed(const std::string& text, TZuvExceptionCode code);
  [[noreturn]] void RaiseSetupReadFailed();
  [[noreturn]] void RaiseSetupWriteFailed();
  nlohmann::json RequireObject(std::optional<nlohmann::json> answer);
  nlohmann::json RequireArray(std::optional<nlohmann::json> answer);
  // Runs fn on the GUI thread while the worker waits (here when there is
  // no GUI thread); tecCANCEL when the worker is stopped before it ran.
  void OnGuiThread(const std::function<void()>& fn);
  // The written setup becomes current, keeping the edits made in the setup
  // screens while the order ran.
  void PublishTransferredSetup(const TZUV880& Requested, const TZUV880& written);
  bool RecordingChangeNeeded();
  bool ReadRecordStateStrict(bool start);
  std::uint64_t EstimateStartupCapacityUntil(const std::string& startText, std::uint64_t Deadline);
  // The recording state ("record st") into the work copy.
  bool ReadRecordState(std::uint64_t Deadline);
  // The model's channels: those of the internal channel list, then those
  // of the connected Vamo sensors ("vamo ch"); false when the Vamo
  // channels could not be read.
  bool BuildChannels();
  // "values" into the work copy; fresh (when given) marks the channels that
  // got a value. False when no answer came.
  bool ReadValues(std::uint64_t Deadline, std::vector<bool>* fresh);
  // The current model := a copy of the work copy, on the GUI thread while
  // the worker waits, so the viewer never reads a model being written.
  void HandOverWork();
  bool Cancelled() const;

  std::int64_t FProgressTotal = -1;
  std::int64_t FProgressCurrent = 0;
  // Kept from order to order: the window in which a just-started recording
  // shows its whole memory free, the start time it belongs to, and whether
  // the last state read showed an armed recording.
  std::uint64_t FRecordStartupCapacityUntil = 0;
  std::int64_t FRecordStartupTime = 0;
  bool FRecordWasArmed = false;
};

}  // namespace zuv
