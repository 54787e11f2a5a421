#include "drivers/zuv610c/gui/uScreensZUV610c.h"

#include "core/ubGUIDatalogger.h"
#include "drivers/zuv610c/gui/uFrameDataloggerZUV610c.h"
#include "drivers/zuv610c/gui/uViewSetupZUV610c.h"
#include "drivers/zuv610c/gui/ufChannelCalZUV610c.h"
#include "drivers/zuv610c/uGUIZUV610c.h"

namespace zuv::gui {

void RegisterScreensZUV610c() {
  RegisterGuiClass(scrDataloggerTileZUV610c, TFrameRef::of<TFrameDataloggerZUV610c>());
  RegisterGuiClass(scrSetupViewZUV610c, TFrameRef::of<TViewSetupZUV610c>());
  // The measuring order of the calibration dialog runs under the dialog.
  CalibrationWindowZUV610c = [] { return ChannelCalWindowZUV610c(); };
}

}  // namespace zuv::gui
