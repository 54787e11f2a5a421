// The tile of a ZUV610C logger in the Dataloggers view: the tile base with
// the family's memory, configuration-time and recording-state lines.
#pragma once
#include "core/ubClasses.h"
#include "shell/gui/ufFrameDatalogger.h"

namespace zuv::gui {

class TFrameDataloggerZUV610c : public TFrameDatalogger {
 public:
  explicit TFrameDataloggerZUV610c(TBaseController* controller) : TFrameDatalogger(controller) {}
  void updateInfoTexts() override;
};

}  // namespace zuv::gui
