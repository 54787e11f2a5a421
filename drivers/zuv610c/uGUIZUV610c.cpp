/*
 * Defines the calibration-window hook, which is empty until code assigns it.
 */
#include "drivers/zuv610c/uGUIZUV610c.h"

namespace zuv {

std::function<WindowHandle()> CalibrationWindowZUV610c;

}  // namespace zuv
