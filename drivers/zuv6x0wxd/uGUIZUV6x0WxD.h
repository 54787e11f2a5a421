// The GUI binding of the ZUV6x0WxD family: the names of its Setup view,
// tile and report preview. The screens themselves are in
// drivers/zuv6x0wxd/gui, which registers them under these names at start-up.
#pragma once
#include <functional>

#include "core/ubGUIDatalogger.h"

namespace zuv {

inline constexpr TScreenName scrSetupViewZUV6x0WxD{"TViewSetupZUV6x0WxD"};
inline constexpr TScreenName scrDataloggerTileZUV6x0WxD{"TFrameDataloggerZUV6x0WxD"};

// The window of the family's calibration dialog (one for the program's
// lifetime); set by the GUI layer, 0 headless.
extern std::function<WindowHandle()> CalibrationWindowZUV6x0WxD;

class TGUIZUV6x0WxD : public TGUIDatalogger {
 public:
  TScreenNames Screens() const override { return {scrSetupViewZUV6x0WxD, scrDataloggerTileZUV6x0WxD, scrPDFPreview}; }
};

}  // namespace zuv
