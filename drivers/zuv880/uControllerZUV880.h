// The controller of one ZUV880 logger: names the family's parts, binds every
// order to the logger's port for the tool, runs the lock query before every
// tool command, and registers the family for device class 0x6631 from
// version word 5 on.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>
#include <string>

#include "core/ubController.h"
#include "drivers/zuv880/uCliZUV880.h"
#include "drivers/zuv880/uCommandZUV880.h"
#include "drivers/zuv880/uGUIZUV880.h"
#include "drivers/zuv880/uTaskZUV880.h"
#include "drivers/zuv880/uZUV880.h"

namespace zuv {

class TControllerZUV880 : public TController {
 public:
  static constexpr std::uint16_t kClass = kZUV880ClassID;
  static constexpr std::uint16_t kVersionFrom = 5;
  static constexpr std::uint16_t kVersionUntil = 0xFFFF;

  explicit TControllerZUV880(bool VirtualCont) : TController(VirtualCont) {}
  ~TControllerZUV880() override;
  void AfterConstruction() override;

  bool isRecordRunning(const TBaseZUV& aZUV) const override;
  std::string getDisplayName() const override { return "ZUV880"; }
  std::string getDeviceName() const override;
  TGUIRef getREF_GUI() const override { return TGUIRef::of<TGUIZUV880>(); }
  TTaskRef getREF_Task() const override { return TTaskRef::of<TTaskZUV880>(); }
  TCommandRef getREF_CMD() const override { return TCommandRef::of<TCommandZUV880>(); }
  TTransferRef getREF_Transfer() const override { return TTransferRef::of<TTransferZUV880>(); }
  TZuvRef getREF_ZUV() const override { return TZuvRef::of<TZUV880>(); }
  TRecordInfoRef getREF_RecordInfo() const override { return TRecordInfoRef::of<TRecordInfoZUV880>(); }
  std::string getConfigFileExtension() const override { return ".zuvcfg880"; }

  TTaskZUV880* Task() const { return dynamic_cast<TTaskZUV880*>(TBaseController::Task()); }
  TCommandZUV880* CMD() const { return dynamic_cast<TCommandZUV880*>(CMDBase()); }
  TTransferZUV880* Transfer() const { return dynamic_cast<TTransferZUV880*>(TransferBase()); }
  TZUV880* ZUV() const { return dynamic_cast<TZUV880*>(TBaseController::ZUV()); }
  TZUV880* ZUVWork() const { return dynamic_cast<TZUV880*>(ZUVWorkBase()); }

  // Whether the running order may still reach the logger: the port is the
  // one the order started on (or the logger is virtual).
  bool ConnectionUsable() const;
  // The access check before every tool command: tecCANCEL when the
  // connection is gone, tecLOGGER_LOCKED for a locked logger, tecPORT_ERROR
  // (tecRECORD_STATUS_FAILED for the multiple start and stop) when the
  // lock state cannot be read.
  void CheckLoggerAccess(const std::string& Port);
  // Records the logger's settings version in the current and the setup
  // model, so that the setup screens know that settings of another version
  // cannot be edited; nothing when the connection is no longer the order's.
  // On the GUI thread (a worker hands it over with Synchronize).
  void PublishSettingsVersion(int Version);
  TZUV880* ZUVSetup() const { return dynamic_cast<TZUV880*>(ZUVSetupBase()); }

  // Live values for the viewer: one refresh at a time; a request that
  // comes while another order runs waits when it is manual or the running
  // order is the periodic lock check, and starts after it.
  bool StartRealtimeRefresh(TOrder Order, WindowHandle Window, const std::vector<int>& Channels,
                            bool Manual) override;
  void CancelRealtimeRefresh() override;
  bool AllowsBackgroundRealtimeRefresh() const override { return false; }
  bool RealtimeRefreshCancelled() const override { return FRealtimeRefreshCancelled.load() != 0; }
  void cancelOrder() override;
  void startNextOrder() override;
  // The channel indices of the running refresh (set on the GUI thread
  // before the worker starts; unchanged while it runs).
  const std::vector<int>& RealtimeChannels() const { return FRealtimeChannels; }
  bool RefreshPending() const { return !FPendingRefresh.Channels.empty(); }

 protected:
  void connectTransfer(TBaseThread* thread) override;
  void launchOrder(TOrder order, bool& handled) override;
  void orderFinished(TOrder order) override;

 private:
  struct TPendingRefresh {
    TOrder Order = orderUpdateSensorData;
    WindowHandle Window = 0;
    std::vector<int> Channels;
  };
  std::vector<int> FRealtimeChannels;
  TPendingRefresh FPendingRefresh;
  std::atomic<int> FRealtimeRefreshCancelled{0};
};

// Registers the family and installs the tool's detection and lock hooks
// once.
void RegisterZUV880();

}  // namespace zuv
