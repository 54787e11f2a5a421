// The GUI binding of the ZUV880 family: the names of its Setup view, tile
// and report preview. The screens themselves are in drivers/zuv880/gui,
// which registers them under these names at start-up.
#pragma once
#include "core/ubGUIDatalogger.h"

namespace zuv {

inline constexpr TScreenName scrSetupViewZUV880{"TViewSetupZUV880"};
inline constexpr TScreenName scrDataloggerTileZUV880{"TFrameDataloggerZUV880"};

class TGUIZUV880 : public TGUIDatalogger {
 public:
  TScreenNames Screens() const override { return {scrSetupViewZUV880, scrDataloggerTileZUV880, scrPDFPreview}; }
};

}  // namespace zuv
