#include "drivers/zuv610c/uControllerZUV610c.h"

#include <mutex>

#include "core/ubExceptions.h"
#include "core/ubMessages.h"
#include "core/ubRegisteredZUV.h"
#include "core/ubThread.h"

namespace zuv {

TControllerZUV610c::~TControllerZUV610c() {
  // The worker uses this controller's parts: it ends before they go.
  StopWorkers();
}

void TControllerZUV610c::AfterConstruction() {
  TController::AfterConstruction();
  // Every rate change of the transport tells the logger first.
  if (auto* t = Transfer())
    t->setTxBaudrateProc([this](std::uint8_t idx, bool& result) {
      if (auto* c = CMD()) c->setBaudrate(idx, result);
    });
}

bool TControllerZUV610c::isRecordRunning(const TBaseZUV& aZUV) const {
  const auto* m = dynamic_cast<const TZUV610c*>(&aZUV);
  if (m == nullptr) return TController::isRecordRunning(aZUV);
  if (!m->hasRecordInfo() && (m->STATE & 1) != 0) return false;
  return (m->REC_CTRL & 3) != 0;
}

std::string TControllerZUV610c::getDeviceName() const {
  const TZUV610c* m = ZUV();
  return m ? m->ZUVNAME : std::string();
}

std::string TControllerZUV610c::getConfigFileOpenMask() const {
  return TController::getConfigFileOpenMask() + ";*" + ".zuvcfg610c";
}

void TControllerZUV610c::connectTransfer(TBaseThread* thread) {
  TController::connectTransfer(thread);
  if (auto* t = Transfer()) t->openComport2(ZuvPort().comport_handle.get());
}

void TControllerZUV610c::startThreadWithProgressForm() {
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
  try {
    startThreadWith(window, false);
  } catch (...) {
    if (window != 0) PostMessageIfAlive(window, WM_ZUV_PROGRESS, static_cast<WParam>(ControllerID()), ActiveOrder(), msgCLOSE, 0);
    throw;
  }
  if (window != 0)
    PostMessageIfAlive(window, WM_ZUV_PROGRESS, static_cast<WParam>(ControllerID()), ActiveOrder(), msgSTART, 0);
}

void TControllerZUV610c::startThreadWithCalibrationForm() {
  startThreadWith(CalibrationWindowZUV610c ? CalibrationWindowZUV610c() : 0, false);
}

void RegisterZUV610c() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisteredZuvList().addController(TControllerZUV610c::kClass, TControllerZUV610c::kVersionFrom,
                                      TControllerZUV610c::kVersionUntil,
                                      TControllerRef::of<TControllerZUV610c>());
    RegisteredConfigExtList().Add(".zuvcfg610");
    RegisteredConfigExtList().Add(".zuvcfg610c");
  });
}

namespace {
// The family's unit initialisation.
const bool registered = (RegisterZUV610c(), true);
}  // namespace

}  // namespace zuv
