// The controller of one connected ZUV6x0WxD logger: names the family's
// parts, binds the transport to the logger's port and baud-rate command,
// runs the order workers under their progress windows, takes the sensor
// names a read-out found into the current model on the GUI thread, and
// registers the family for device class 0x6617, PC-interface versions 2.00
// to 2.28.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "drivers/serial/uSerialController.h"
#include "drivers/zuv6x0wxd/uCommandZUV6x0WxD.h"
#include "drivers/zuv6x0wxd/uGUIZUV6x0WxD.h"
#include "drivers/zuv6x0wxd/uPageZUV6x0WxD.h"
#include "drivers/zuv6x0wxd/uTaskZUV6x0WxD.h"
#include "drivers/zuv6x0wxd/uZUV6x0WxD.h"

namespace zuv {

// The warning before a module order that follows another one too soon: a
// warning box with the given text and the buttons Yes and Cancel, Cancel
// the default. True for Yes. The GUI layer binds it to its message box;
// unset (headless) the default button answers.
extern std::function<bool(const std::string& text)> ConfirmModuleOrderProcZUV6x0WxD;

class TControllerZUV6x0WxD : public TSerialController, public IVamoNameSink {
 public:
  static constexpr std::uint16_t kClass = 0x6617;
  static constexpr std::uint16_t kVersionFrom = MakeVersion(2, 0);
  static constexpr std::uint16_t kVersionUntil = MakeVersion(2, 28);

  explicit TControllerZUV6x0WxD(bool VirtualCont) : TSerialController(VirtualCont) {}

  bool isRecordRunning(const TBaseZUV& aZUV) const override;
  std::string getDisplayName() const override;
  std::string getDeviceName() const override;
  TGUIRef getREF_GUI() const override { return TGUIRef::of<TGUIZUV6x0WxD>(); }
  TTaskRef getREF_Task() const override { return TTaskRef::of<TTaskZUV6x0WxD>(); }
  TCommandRef getREF_CMD() const override { return TCommandRef::of<TCommandZUV6x0WxD>(); }
  TTransferRef getREF_Transfer() const override { return TTransferRef::of<TComTransfer>(); }
  TZuvRef getREF_ZUV() const override { return TZuvRef::of<TZUV6x0WxD>(); }
  std::string getConfigFileExtension() const override { return ".zuvcfg610wd"; }

  // The module cool-down after a WLAN settings write or read: 5 s when the
  // module reports its state (firmware above 2.10), else 40 s.
  static constexpr std::uint64_t kModuleCoolDownMs = 5000;
  static constexpr std::uint64_t kModuleCoolDownOldMs = 40000;
  bool ModuleCoolDownRunning() const { return FWLANWarningTime && GetTickCount64() < FWLANWarningUntil; }

  TTaskZUV6x0WxD* Task() const { return dynamic_cast<TTaskZUV6x0WxD*>(TBaseController::Task()); }
  TCommandZUV6x0WxD* CMD() const { return dynamic_cast<TCommandZUV6x0WxD*>(CMDBase()); }
  TComTransfer* Transfer() const { return dynamic_cast<TComTransfer*>(TransferBase()); }
  TZUV6x0WxD* ZUV() const { return dynamic_cast<TZUV6x0WxD*>(TBaseController::ZUV()); }
  TZUV6x0WxD* ZUVWork() const { return dynamic_cast<TZUV6x0WxD*>(ZUVWorkBase()); }
  TZUV6x0WxD* ZUVSetup() const { return dynamic_cast<TZUV6x0WxD*>(ZUVSetupBase()); }
  TGUIZUV6x0WxD* GUI() const { return dynamic_cast<TGUIZUV6x0WxD*>(GUIObject()); }

  // Worker side of a read-out: the decoder reports the sensor names of the
  // recording being read; the task keeps those of every finished file.
  void VamoChannelFound(const TVamoChannelName& entry) override { FRecordingNames.push_back(entry); }
  std::vector<TVamoChannelName>& RecordingNames() { return FRecordingNames; }
  std::vector<TVamoChannelName>& ReadoutNames() { return FReadoutNames; }

 protected:
  // After the worker was joined (GUI thread): the names a read-out found
  // go into the current model, and a settings write drops its key.
  void orderFinished(TOrder order) override;
  // Module orders 12 and 19 on a WLAN logger run under the cool-down guard.
  void launchOrder(TOrder order, bool& handled) override;
  WindowHandle calibrationWindow() const override {
    return CalibrationWindowZUV6x0WxD ? CalibrationWindowZUV6x0WxD() : 0;
  }

 private:
  bool ConfirmModuleOrder();
  void StartModuleCoolDown();
  void EndModuleCoolDown() { FWLANWarningTime = false; }
  // A refused order gets one finish message, so the order ends and the
  // next queued one starts.
  void FinishRefusedOrder(TOrder order);

  // The cool-down is a deadline on the core's tick count.
  bool FWLANWarningTime = false;
  std::uint64_t FWLANWarningUntil = 0;
  std::vector<TVamoChannelName> FRecordingNames;
  std::vector<TVamoChannelName> FReadoutNames;
};

void RegisterZUV6x0WxD();

}  // namespace zuv
