// The controller base of the serial packet families: binds the transport to
// the port record's open handle and to the family's baud-rate command, and
// runs the calibration read under the family's calibration window.
#pragma once
#include <memory>

#include "core/ubController.h"
#include "core/ubTransfer.h"

namespace zuv {

class TSerialController : public TController {
 public:
  explicit TSerialController(bool VirtualCont) : TController(VirtualCont) {}
  ~TSerialController() override;
  // Every rate change of the transport tells the logger first.
  void AfterConstruction() override;

 protected:
  void connectTransfer(TBaseThread* thread) override;
  void startThreadWithCalibrationForm() override;
  // The family's calibration dialog window; 0 headless.
  virtual WindowHandle calibrationWindow() const { return 0; }
};

}  // namespace zuv
