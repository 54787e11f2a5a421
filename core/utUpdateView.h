// Why a frame or view redraws (the argument of its updateView hook).
#pragma once
#include <cstdint>

namespace zuv {

enum TUpdateView : std::uint8_t {
  viewACTIVATE = 0,    // shown or fully refreshed
  viewDEACTIVATE = 1,  // hidden, or it lost its logger
  viewUPDATE = 2,      // refresh after an order or a state change
  viewCUSTOM = 3,      // a view-specific refresh
};

}  // namespace zuv
