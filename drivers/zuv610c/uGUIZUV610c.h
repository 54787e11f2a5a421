// The GUI binding of the ZUV610C family: the names of its Setup view, tile
// and report preview. The screens themselves are in drivers/zuv610c/gui,
// which registers them under these names at start-up.
#pragma once
#include <functional>

#include "core/ubGUIDatalogger.h"

namespace zuv {

inline constexpr TScreenName scrSetupViewZUV610c{"TViewSetupZUV610c"};
inline constexpr TScreenName scrDataloggerTileZUV610c{"TFrameDataloggerZUV610c"};

// The window of the family's calibration dialog (one for the program's
// lifetime); set by the GUI layer, 0 headless.
extern std::function<WindowHandle()> CalibrationWindowZUV610c;

class TGUIZUV610c : public TGUIDatalogger {
 public:
  TScreenNames Screens() const override { return {scrSetupViewZUV610c, scrDataloggerTileZUV610c, scrPDFPreview}; }
};

}  // namespace zuv
