// The tile of a ZUV610C logger in the Dataloggers view: the tile base with
// the memory-card icon, the memory and store-mode lines, and while armed
// the start (and stop) time or what the logger waits for.
#pragma once
#include <QLabel>

#include "core/ubClasses.h"
#include "shell/gui/ufFrameDatalogger.h"

namespace zuv::gui {

class TFrameDataloggerZUV610c : public TFrameDatalogger {
 public:
  explicit TFrameDataloggerZUV610c(TBaseController* controller);
  void updateInfoTexts() override;
  void enableFrame(bool aEnabled) override;

  QLabel* imgSDCard;
};

}  // namespace zuv::gui
