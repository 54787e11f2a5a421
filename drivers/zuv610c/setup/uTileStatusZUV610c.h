// The ZUV610C tile's status from the current model: the shared serial tile
// rules fed with the family's fields (store mode in REC_OPT2 bit 0).
#pragma once
#include "drivers/zuv610c/uZUV610c.h"
#include "shell/setup/ubTileStatus.h"

namespace zuv {

inline shell::TTileStatus TileStatusZUV610c(const TZUV610c& m) {
  shell::TTileStatusInput in = shell::SerialTileStatusInput(m);
  in.stopWhenFull = (m.REC_OPT2 & 1u) != 0;
  return SerialTileStatus(in);
}

}  // namespace zuv
