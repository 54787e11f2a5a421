/*
 * Binds the tile and Setup view classes to their screen names, so that the frames can be created
 * by name without the caller knowing their types.
 */
#include "drivers/zuv880/gui/uScreensZUV880.h"

#include "core/ubGUIDatalogger.h"
#include "drivers/zuv880/gui/uFrameDataloggerZUV880.h"
#include "drivers/zuv880/gui/uViewSetupZUV880.h"
#include "drivers/zuv880/uGUIZUV880.h"

namespace zuv::gui {

void RegisterScreensZUV880() {
  RegisterGuiClass(scrDataloggerTileZUV880, TFrameRef::of<TFrameDataloggerZUV880>());
  RegisterGuiClass(scrSetupViewZUV880, TFrameRef::of<TViewSetupZUV880>());
}

}  // namespace zuv::gui
