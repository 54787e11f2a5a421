/*
 * Hooks the transport up in two stages: construction installs the baud-rate callback, and
 * connecting a thread hands over the port's handle.
 */
#include "drivers/serial/uSerialController.h"

#include "core/ubCommand.h"
#include "core/ubExceptions.h"
#include "core/ubMessages.h"
#include "core/ubThread.h"

namespace zuv {

TSerialController::~TSerialController() {
  // The worker uses this controller's parts: it ends before they go.
  StopWorkers();
}

void TSerialController::AfterConstruction() {
  TController::AfterConstruction();
  if (auto* t = Transfer())
    t->setTxBaudrateProc([this](std::uint8_t idx, bool& result) {
      // The command object is looked up at each rate change, not at construction; without one,
      // result is left untouched.
      if (auto* c = CMD()) c->setBaudrate(idx, result);
    });
}

void TSerialController::connectTransfer(TBaseThread* thread) {
  TController::connectTransfer(thread);
  if (auto* t = Transfer()) t->openComport2(ZuvPort().comport_handle.get());
}

void TSerialController::startThreadWithCalibrationForm() { startThreadWith(calibrationWindow(), false); }

}  // namespace zuv
