// The tile of a ZUV880 logger in the Dataloggers view: the tile base with
// the free memory, what happens when the memory is full and the recording
// state; while armed, the scheduled start first.
#pragma once
#include "core/ubClasses.h"
#include "shell/gui/ufFrameDatalogger.h"

namespace zuv::gui {

class TFrameDataloggerZUV880 : public TFrameDatalogger {
 public:
  explicit TFrameDataloggerZUV880(TBaseController* controller);
  void updateInfoTexts() override;
};

}  // namespace zuv::gui
