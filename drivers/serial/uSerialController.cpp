#include "drivers/serial/uSerialController.h"

#include "core/ubCommand.h"
#include "core/ubExceptions.h"
#include "core/ubMessages.h"
#include "core/ubThread.h"
#include "drivers/serial/uSerialGUI.h"

namespace zuv {

TSerialController::~TSerialController() {
  // The worker uses this controller's parts: it ends before they go.
  StopWorkers();
}

void TSerialController::AfterConstruction() {
  TController::AfterConstruction();
  if (auto* t = Transfer())
    t->setTxBaudrateProc([this](std::uint8_t idx, bool& result) {
      if (auto* c = CMD()) c->setBaudrate(idx, result);
    });
}

void TSerialController::connectTransfer(TBaseThread* thread) {
  TController::connectTransfer(thread);
  if (auto* t = Transfer()) t->openComport2(ZuvPort().comport_handle.get());
}

void TSerialController::startThreadWithProgressForm() {
  // The progress window comes from the GUI layer's class; headless there is
  // none and the worker reports to the respond window alone.
  WindowHandle window = 0;
  if (const TFrameRef ref = FindGuiClass(kProgressFormClass)) {
    FProgressForm = ref.create(this);
    auto* form = dynamic_cast<IProgressWindow*>(FProgressForm.get());
    if (form == nullptr) {
      FProgressForm.reset();
      throw EZuv(tecPROGRESSFORM_CREATE);
    }
    window = form->Window();
  }
  // The form hears of the start before the worker can report any progress.
  if (window != 0)
    PostMessageIfAlive(window, WM_ZUV_PROGRESS, static_cast<WParam>(ControllerID()), ActiveOrder(), msgSTART, 0);
  try {
    startThreadWith(window, false);
  } catch (...) {
    if (window != 0) PostMessageIfAlive(window, WM_ZUV_PROGRESS, static_cast<WParam>(ControllerID()), ActiveOrder(), msgCLOSE, 0);
    throw;
  }
}

void TSerialController::startThreadWithCalibrationForm() { startThreadWith(calibrationWindow(), false); }

}  // namespace zuv
