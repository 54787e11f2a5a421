// The steps of every order of a ZUV6x0WxD logger, run in the order's worker
// on the controller's work copy of the settings model.
#pragma once
#include <cstdint>
#include <functional>

#include "drivers/serial/uSerialTask.h"
#include "drivers/serial/uSerialReadout.h"
#include "drivers/zuv6x0wxd/uCommandZUV6x0WxD.h"
#include "drivers/zuv6x0wxd/uZUV6x0WxD.h"

namespace zuv {

class TComTransfer;
class TComHandle;

// Settings sections of the logger (clear, send, activate).
enum TSectionZUV6x0WxD : std::uint8_t {
  sec6CfgTime = 0,
  sec6Record = 1,
  sec6Calibration = 3,
  sec6Display = 4,
  sec6Views = 5,
  sec6Base = 6,
  sec6Module = 7,
  sec6Limits = 9,
};

class TTaskZUV6x0WxD : public TSerialTask {
 public:
  explicit TTaskZUV6x0WxD(TBaseController* controller) : TSerialTask(controller) {}

  // The communication-module orders (start, stop, read the module state,
  // write and read the WLAN settings) here; every other order in the base.
  bool Execute(TOrder order) override;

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
  TZUV6x0WxD& W() const;
  TCommandZUV6x0WxD& Cmd() const;
  TComTransfer& Link() const;
  void progress(int max);
  void step() { incProgress(1); }

  bool IsRecording();
  void StartTasks(std::uint16_t mask) { Cmd().F2_6_startTasks(mask); }
  void ResetLogger();
  void ControlModule(std::uint8_t cmd);
  // The WLAN settings kept in the module itself, over the module link with
  // the logger in transparent mode; the port is back at 9600 afterwards,
  // also when the exchange failed.
  void ReadModuleConfig();
  // Once written, the working copy keeps no key to write.
  void WriteModuleConfig();
  void ModuleExchange(const std::function<void(TComHandle*)>& exchange);
  void ReadState(TStatusReadPurpose purpose);
  void ReadMeasurements(TUpdateMode mode);
  void ReadDeviceInfo();
  void ReadLoggerName();
  void ReadRecordControl();
  void ReadChannelsAndTasks(bool rebuild);
  void ReadVamoChannels();
  // Device (0), base (1) and display (2) quantities.
  void ReadQuantities(int quantity);
  void ReadCalibration();
  void ReadDisplaySettings();
  void ReadModuleSettings();
  void ReadLimits();
  void EraseMemory();

  void WriteCfgTime();
  void WriteRecordSection();
  void WriteCalibration();
  // Base (sub-codes 2..7, section 6) or display (8..13, section 4).
  void WriteQuantities(bool display);
  void WriteViews();
  void WriteModule();
  void WriteLimits();
};

}  // namespace zuv
