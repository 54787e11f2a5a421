#include "drivers/zuv6x0wxd/gui/uScreensZUV6x0WxD.h"

#include "core/ubGUIDatalogger.h"
#include "drivers/zuv6x0wxd/gui/uFrameDataloggerZUV6x0WxD.h"
#include "drivers/zuv6x0wxd/gui/uModuleOrderConfirmZUV6x0WxD.h"
#include "drivers/zuv6x0wxd/gui/uViewSetupZUV6x0WxD.h"
#include "drivers/zuv6x0wxd/gui/ufChannelCalZUV6x0WxD.h"
#include "drivers/zuv6x0wxd/uGUIZUV6x0WxD.h"

namespace zuv::gui {

void RegisterScreensZUV6x0WxD() {
  RegisterGuiClass(scrDataloggerTileZUV6x0WxD, TFrameRef::of<TFrameDataloggerZUV6x0WxD>());
  RegisterGuiClass(scrSetupViewZUV6x0WxD, TFrameRef::of<TViewSetupZUV6x0WxD>());
  // The measuring order of the calibration dialog runs under the dialog.
  CalibrationWindowZUV6x0WxD = [] { return ChannelCalWindowZUV6x0WxD(); };
  // A module order soon after another one asks first.
  InstallModuleOrderConfirmationZUV6x0WxD();
}

}  // namespace zuv::gui
