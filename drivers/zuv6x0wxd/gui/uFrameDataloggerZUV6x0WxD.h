// The tile of a ZUV6x0WxD logger in the Dataloggers view: the tile base
// with the icons of the WLAN module, the BLE module, the memory card and
// the PIN protection, the memory and store-mode lines, and while armed the
// start (and stop) time or what the logger waits for.
#pragma once
#include <QLabel>

#include "core/ubClasses.h"
#include "shell/gui/ufFrameDatalogger.h"

namespace zuv::gui {

class TFrameDataloggerZUV6x0WxD : public TFrameDatalogger {
 public:
  explicit TFrameDataloggerZUV6x0WxD(TBaseController* controller);
  void updateInfoTexts() override;
  void enableFrame(bool aEnabled) override;

  QLabel *imgWLAN, *imgBLE, *imgSDCard, *imgPIN;
};

}  // namespace zuv::gui
