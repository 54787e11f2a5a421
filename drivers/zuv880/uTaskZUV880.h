// The steps of the ZUV880 orders, run in the order's worker on the
// controller's work copy: the first read of the logger, the record list and
// the read-out of chosen recordings into data files.
#pragma once
#include <cstdint>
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
};

}  // namespace zuv
