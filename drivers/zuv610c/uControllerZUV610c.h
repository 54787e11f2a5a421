// The controller of one connected ZUV610C logger: names the family's parts,
// binds the transport to the logger's port and baud-rate command, runs the
// order workers under their progress windows, and registers the family for
// device class 0x6601, PC-interface versions 6.00 to 6.06.
#pragma once
#include <memory>
#include <string>

#include "core/ubController.h"
#include "core/ubTransfer.h"
#include "drivers/serial/uSerialController.h"
#include "drivers/zuv610c/uCommandZUV610C.h"
#include "drivers/zuv610c/uGUIZUV610c.h"
#include "drivers/zuv610c/uTaskZUV610c.h"
#include "drivers/zuv610c/uZUV610c.h"

namespace zuv {

class TControllerZUV610c : public TSerialController {
 public:
  static constexpr std::uint16_t kClass = 0x6601;
  static constexpr std::uint16_t kVersionFrom = MakeVersion(6, 0);
  static constexpr std::uint16_t kVersionUntil = MakeVersion(6, 6);

  explicit TControllerZUV610c(bool VirtualCont) : TSerialController(VirtualCont) {}

  bool isRecordRunning(const TBaseZUV& aZUV) const override;
  std::string getDisplayName() const override { return "ZUV610"; }
  std::string getDeviceName() const override;
  TGUIRef getREF_GUI() const override { return TGUIRef::of<TGUIZUV610c>(); }
  TTaskRef getREF_Task() const override { return TTaskRef::of<TTaskZUV610c>(); }
  TCommandRef getREF_CMD() const override { return TCommandRef::of<TCommandZUV610c>(); }
  TTransferRef getREF_Transfer() const override { return TTransferRef::of<TComTransfer>(); }
  TZuvRef getREF_ZUV() const override { return TZuvRef::of<TZUV610c>(); }
  std::string getConfigFileExtension() const override { return ".zuvcfg610"; }
  std::string getConfigFileOpenMask() const override;

  TTaskZUV610c* Task() const { return dynamic_cast<TTaskZUV610c*>(TBaseController::Task()); }
  TCommandZUV610c* CMD() const { return dynamic_cast<TCommandZUV610c*>(CMDBase()); }
  TComTransfer* Transfer() const { return dynamic_cast<TComTransfer*>(TransferBase()); }
  TZUV610c* ZUV() const { return dynamic_cast<TZUV610c*>(TBaseController::ZUV()); }
  TZUV610c* ZUVWork() const { return dynamic_cast<TZUV610c*>(ZUVWorkBase()); }
  TZUV610c* ZUVSetup() const { return dynamic_cast<TZUV610c*>(ZUVSetupBase()); }
  TGUIZUV610c* GUI() const { return dynamic_cast<TGUIZUV610c*>(GUIObject()); }

 protected:
  WindowHandle calibrationWindow() const override {
    return CalibrationWindowZUV610c ? CalibrationWindowZUV610c() : 0;
  }
};

// Registers the family (device class, version range, configuration-file
// extensions) once. The family's unit does it at start-up; programs that
// link the family statically call it as well.
void RegisterZUV610c();

}  // namespace zuv
