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

  std::int64_t FProgressTotal = -1;
  std::int64_t FProgressCurrent = 0;
};

}  // namespace zuv
