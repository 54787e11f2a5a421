// The ZUV610C tile's status from the current model: the shared serial tile
// rules fed with the family's fields (store mode in REC_OPT2 bit 0).
#pragma once
#include "drivers/zuv610c/uZUV610c.h"
#include "shell/setup/ubTileStatus.h"

namespace zuv {

inline shell::TTileStatus TileStatusZUV610c(const TZUV610c& m) {
  shell::TTileStatusInput in;
  in.recordingStatus = m.RecordingStatus;
  in.STATE = m.STATE;
  in.REC_CTRL = m.REC_CTRL;
  in.REC_STARTMODE = m.REC_STARTMODE;
  in.REC_STOPMODE = m.REC_STOPMODE;
  in.REC_STARTTIME = m.REC_STARTTIME;
  in.REC_STOPTIME = m.REC_STOPTIME;
  in.stopWhenFull = (m.REC_OPT2 & 1u) != 0;
  in.memoryCapacity = m.getMemoryCapacity();
  return SerialTileStatus(in);
}

}  // namespace zuv
