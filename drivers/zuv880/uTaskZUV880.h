// The steps of the ZUV880 orders, run in the order's worker on the
// controller's work copy: the first read of the logger, the record list and
// the read-out of chosen recordings into data files.
#pragma once
#include <cstdint>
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

class TTaskZUV880 : public TTask {
 public:
  explicit TTaskZUV880(TBaseController* controller) : TTask(controller) {}
  bool ReadInit() override;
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
  bool ChangeRecording(bool start, std::int64_t startAt);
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
  // "info" alone into the work copy; false when unreadable.
  bool ReadDeviceInfo();
  // The messages of the last tool command, one a line, or a text saying
  // there were none.
  std::string ToolMessagesText() const;
  // An error box on the GUI thread while the worker waits.
  void ShowError(const std::string& text);
  bool RecordingChangeNeeded();
  bool ReadRecordStateStrict(bool start);
  std::uint64_t EstimateStartupCapacityUntil(const std::string& startText, std::uint64_t Deadline);
  // The recording state ("record st") into the work copy.
  bool ReadRecordState(std::uint64_t Deadline);
  // The model's channels: the internal ones of "sensor ch", then those of
  // the connected Vamo sensors ("vamo ch").
  void BuildChannels(const nlohmann::json& internal);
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
