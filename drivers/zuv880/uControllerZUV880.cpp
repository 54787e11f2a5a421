#include "drivers/zuv880/uControllerZUV880.h"

#include <mutex>

#include "core/ubExceptions.h"
#include "core/ubRegisteredZUV.h"
#include "core/ubThread.h"

namespace zuv {

TControllerZUV880::~TControllerZUV880() {
  // The worker uses our transfer and its tool bridge: it goes first.
  StopWorkers();
}

void TControllerZUV880::AfterConstruction() {
  TController::AfterConstruction();
  if (TTransferZUV880* t = Transfer()) t->setCheckCommand([this](const std::string& port) { CheckLoggerAccess(port); });
}

bool TControllerZUV880::isRecordRunning(const TBaseZUV& aZUV) const {
  const auto* m = dynamic_cast<const TZUV880*>(&aZUV);
  if (!m) return TController::isRecordRunning(aZUV);
  return m->FRecState || m->FRecArmed;
}

std::string TControllerZUV880::getDeviceName() const {
  const TZUV880* m = ZUV();
  return m ? m->ZUVNAME : std::string();
}

bool TControllerZUV880::ConnectionUsable() const {
  if (IsVirtual()) return true;
  return FActivePort && FOrderConnectionRevision == FConnectionRevision;
}

void TControllerZUV880::CheckLoggerAccess(const std::string& Port) {
  TZuvExceptionCode code = tecCANCEL;
  if (!ConnectionUsable()) throw EZuv(code);
  if (IsVirtual()) return;
  TBaseThread* thread = ThreadBase();
  const TCliPortDetection r = ProtectionCheckHook ? ProtectionCheckHook(Port, thread, nullptr) : cpdCommunicationError;
  if (ConnectionUsable() && !(thread && thread->isTerminated())) {
    if (r == cpdLoggerUnlocked) return;
    if (r == cpdLoggerLocked)
      code = tecLOGGER_LOCKED;
    else
      code = ActiveOrder() == orderStartMultiple || ActiveOrder() == orderStopMultiple ? tecRECORD_STATUS_FAILED
                                                                                       : tecPORT_ERROR;
  }
  throw EZuv(code);
}

void TControllerZUV880::connectTransfer(TBaseThread* thread) {
  TController::connectTransfer(thread);
  if (!ConnectionUsable()) throw EZuv(tecCANCEL);
  if (TTransferZUV880* t = Transfer()) t->SetComport(ZuvPort().comport);
}

void RegisterZUV880() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisteredZuvList().addController(TControllerZUV880::kClass, TControllerZUV880::kVersionFrom,
                                      TControllerZUV880::kVersionUntil, TControllerRef::of<TControllerZUV880>());
    RegisteredConfigExtList().Add(".zuvcfg880");
  });
  // The hooks are plain globals of the core: one set from a static
  // initialiser may be reset when the core's own initialiser runs later,
  // so every call installs them again.
  InstallZUV880Hooks();
}

namespace {
// The family's unit initialisation.
const bool registered = (RegisterZUV880(), true);
}  // namespace

}  // namespace zuv
