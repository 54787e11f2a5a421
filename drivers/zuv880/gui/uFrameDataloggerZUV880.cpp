/*
 * Fills a logger tile with the record status and four status lines that TileStatusZUV880 derives
 * from the controller's logger object.
 */
#include "drivers/zuv880/gui/uFrameDataloggerZUV880.h"

#include "core/ubController.h"
#include "drivers/zuv880/setup/uViewSetupRulesZUV880.h"
#include "drivers/zuv880/uZUV880.h"

namespace zuv::gui {

TFrameDataloggerZUV880::TFrameDataloggerZUV880(TBaseController* controller) : TFrameDatalogger(controller) {}

void TFrameDataloggerZUV880::updateInfoTexts() {
  TFrameDatalogger::updateInfoTexts();
  // Without a controller or with another logger type, the texts set by the base stay.
  const auto* m = FController ? dynamic_cast<const TZUV880*>(FController->ZUV()) : nullptr;
  if (m == nullptr) return;
  const shell::TTileStatus s = TileStatusZUV880(*m);
  setRecordStatus(s.recordStatus);
  setStatusLines(s.lines[0], s.lines[1], s.lines[2], s.lines[3]);
}

}  // namespace zuv::gui
