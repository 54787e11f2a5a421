// Model rules both serial families share: the battery and memory
// prediction, a task's data rate and supply current, and the record flags
// of a task's channels.
#pragma once
#include <cstdint>

#include "core/ubZUV.h"

namespace zuv {

// typePrediction 0: battery life, 1: memory duration, in hours (ErrorCode 1);
// any other kind: 0 with ErrorCode -3.
double SerialPredictionTime(const TZUV& model, int typePrediction, int& ErrorCode);
// Bytes per second the recording channels of a task write.
double SerialTaskBytesPerSecond(const TMTaskZUV& task, const TZUV& model);
// True when a channel of the task records.
bool SerialTaskRecords(const TMTaskZUV& task, const TZUV& model);
// The supply current of a task's sensor (µA).
double SerialTaskCurrent_uA(const TMTaskZUV& task, std::uint16_t reg_config, bool fastPeakActive, const TZUV& model);
bool SerialIsRecActive(const TZUV& model, int task);
void SerialSetRecActive(TZUV& model, int task, bool active);

}  // namespace zuv
