/*
 * Holds the calibration window hook, which the controller tests before calling.
 */
#include "drivers/zuv6x0wxd/uGUIZUV6x0WxD.h"

namespace zuv {

std::function<WindowHandle()> CalibrationWindowZUV6x0WxD;

}  // namespace zuv
