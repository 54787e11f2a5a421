/*
 * Ties the orders of one logger to the connection they started on and puts a lock query in front
 * of the tool's commands. AfterConstruction hands CheckLoggerAccess to the transfer as its check
 * callback, and that method, like connectTransfer and PublishSettingsVersion, asks
 * ConnectionUsable first. Live refreshes run as orders with two additions: an atomic cancel flag,
 * raised by CancelRealtimeRefresh and lowered in launchOrder, and a single waiting slot that
 * startNextOrder empties once no order runs.
 */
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

// The callback holds a bare this, so the transfer must not call it once the controller is gone.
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

// A virtual logger skips the port test, but its refresh can still be cancelled. Comparing
// revisions catches a connection that changed after the order began, even when a port is active
// again.
bool TControllerZUV880::ConnectionUsable() const {
  if (!IsVirtual() && !(FActivePort && FOrderConnectionRevision == FConnectionRevision)) return false;
  if (ActiveOrder() == orderUpdateSensorData || ActiveOrder() == orderUpdateSensorDataWait)
    return !RealtimeRefreshCancelled();
  return true;
}

void TControllerZUV880::CheckLoggerAccess(const std::string& Port) {
  TZuvExceptionCode code = tecCANCEL;
  if (!ConnectionUsable()) throw EZuv(code);
  if (IsVirtual()) return;
  TBaseThread* thread = ThreadBase();
  std::function<bool()> cancel;
  if (ActiveOrder() == orderUpdateSensorData || ActiveOrder() == orderUpdateSensorDataWait)
    cancel = [this] { return RealtimeRefreshCancelled(); };
  // Without a hook the lock state counts as unreadable, so the command is refused rather than let
  // through.
  const TCliPortDetection r = ProtectionCheckHook ? ProtectionCheckHook(Port, thread, cancel) : cpdCommunicationError;
  // The query takes time, so the connection is tested again. If it went away or the thread was
  // terminated meanwhile, code is still tecCANCEL and is thrown even for an unlocked logger.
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

void TControllerZUV880::PublishSettingsVersion(int Version) {
  if (!ConnectionUsable()) return;
  if (TZUV880* m = ZUV()) m->FSettingsVersion = Version;
  if (TZUV880* m = ZUVSetup()) m->FSettingsVersion = Version;
}

void TControllerZUV880::connectTransfer(TBaseThread* thread) {
  TController::connectTransfer(thread);
  if (!ConnectionUsable()) throw EZuv(tecCANCEL);
  if (TTransferZUV880* t = Transfer()) t->SetComport(ZuvPort().comport);
}

bool TControllerZUV880::StartRealtimeRefresh(TOrder Order, WindowHandle Window, const std::vector<int>& Channels,
                                             bool Manual) {
  // An empty channel list must be refused because it is what marks the waiting slot as free.
  if (!FActivePort || !AcceptsLoggerOrders() || Channels.empty()) return false;
  if (!isOrderExecuting()) {
    FRealtimeChannels = Channels;
    return startOrder(Order, Window, nullptr);
  }
  // A manual request replaces whatever waits; an automatic one may only take a free slot during
  // the lock check.
  if (Manual || (ActiveOrder() == orderCheckProtection && !RefreshPending())) {
    FPendingRefresh = {Order, Window, Channels};
    return true;
  }
  return false;
}

void TControllerZUV880::CancelRealtimeRefresh() {
  FPendingRefresh.Channels.clear();
  if (isOrderExecuting() && (ActiveOrder() == orderUpdateSensorData || ActiveOrder() == orderUpdateSensorDataWait))
    FRealtimeRefreshCancelled.exchange(1);
}

void TControllerZUV880::cancelOrder() {
  if (isOrderExecuting() && (ActiveOrder() == orderUpdateSensorData || ActiveOrder() == orderUpdateSensorDataWait))
    CancelRealtimeRefresh();
  else
    TController::cancelOrder();
}

void TControllerZUV880::launchOrder(TOrder order, bool& handled) {
  // Lowered before the launch; a flag left over from an earlier cancel would make ConnectionUsable
  // fail at once.
  if (order == orderUpdateSensorData || order == orderUpdateSensorDataWait) FRealtimeRefreshCancelled.exchange(0);
  TController::launchOrder(order, handled);
}

void TControllerZUV880::orderFinished(TOrder order) {
  if (order == orderUpdateSensorData || order == orderUpdateSensorDataWait) FRealtimeChannels.clear();
  TController::orderFinished(order);
}

void TControllerZUV880::startNextOrder() {
  TController::startNextOrder();
  if (!isOrderExecuting() && RefreshPending()) {
    // The request is moved to a local first, so the references passed on stay valid if the slot is
    // filled again.
    TPendingRefresh p = std::move(FPendingRefresh);
    FPendingRefresh.Channels.clear();
    StartRealtimeRefresh(p.Order, p.Window, p.Channels, true);
  }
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
