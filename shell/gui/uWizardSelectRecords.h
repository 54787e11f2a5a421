// The read-out dialogs of the Dataloggers view: the record selection
// wizard and the live-channel selection wizard, which the view shows
// through startGenericWizard.
#pragma once
#include "core/ubClasses.h"
#include "core/ubController.h"

namespace zuv::gui {

// The record selection wizard (shown through startGenericWizard).
class TWizardSelectRecords : public TObject, public IControllerWizard {
 public:
  int ShowModalZuvCfg(TController*) override { return ShowModal(); }
  int ShowModal() override;
  TOrderConfigurationPtr TransferConfiguration() const override { return nullptr; }
};

// The live-channel selection wizard.
class TWizardSelectRealTimeChannels : public TObject, public IControllerWizard {
 public:
  int ShowModalZuvCfg(TController*) override { return ShowModal(); }
  int ShowModal() override;
  TOrderConfigurationPtr TransferConfiguration() const override { return nullptr; }
};

}  // namespace zuv::gui
