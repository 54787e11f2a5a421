// The steps of every order of a ZUV610C logger, run in the order's worker
// on the controller's work copy of the settings model.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "drivers/serial/uSerialTask.h"
#include "drivers/serial/uSerialReadout.h"
#include "drivers/zuv610c/uCommandZUV610C.h"
#include "drivers/zuv610c/uZUV610c.h"

namespace zuv {

// Link() only returns a reference to it, so this declaration is enough here; code that uses the
// link needs the full definition.
class TComTransfer;

// The public overrides report success or failure by their bool. The void helpers below have no
// return value, so an override that calls one cannot learn of a failure from its result.
class TTaskZUV610c : public TSerialTask {
 public:
  // This class adds no data fields, so whatever must last from one step to the next lives in the
  // base or in the objects reached through it.
  explicit TTaskZUV610c(TBaseController* controller) : TSerialTask(controller) {}

  bool ReadInit() override;
  bool ReadSetup() override;
  bool ReadRealTime() override;
  bool ReadCaliValue() override;
  bool ReadRecordData() override;
  bool ReadRecordInfoOnly() override;
  bool StoreConfiguration() override;
  bool LoadConfiguration() override;
  bool WriteSetup() override;
  bool StartLogger() override;
  bool StopLogger() override;
  bool FormatLogger() override;
  bool UpdateLoggerState() override;
  bool UpdateSensorReadings(TUpdateMode mode) override;

 protected:
  // Const only for the task itself: the model it returns can still be changed.
  TZUV610c& W() const;
  TCommandZUV610c& Cmd() const;
  TComTransfer& Link() const;
  void startProgress(int max);
  void step() { incProgress(1); }

  // Reading.
  bool zuvIsRecording();
  TDateTime zuvReadCfgTime();
  void zuvReadClass();
  void zuvReadDevice();
  void zuvReadName();
  void zuvReadRecordMode();
  void zuvReadState(TStatusReadPurpose purpose);
  void zuvReadChannels(bool create);
  void zuvReadQuantities(TQuantity610 q);
  void zuvReadLimits();
  void zuvReadCalibration();
  void zuvReadMeasurements(TUpdateMode mode);
  void zuvStartTasks(int tasks);

  // Writing, one settings section each.
  void zuvWriteCfgTime();
  void zuvWriteRecord();
  void zuvWriteNames();
  void zuvWriteLimits();
  // Handles one quantity per call, like zuvReadQuantities.
  void zuvWriteQuantities(TQuantity610 q);
  void zuvWriteCalibration();
  void zuvWriteRecordMode();
  void zuvResetLogger();
  void zuvFormatMemory();
};

}  // namespace zuv
