// The status of a serial logger's tile, without a toolkit: the record
// status (0 hidden, 1 recording, 2 inactive, 3 armed) and the four status
// lines, from the logger state word, the recording control and modes, the
// start and stop times, the store mode and the free memory.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "core/ubClasses.h"
#include "core/ubConvert.h"
#include "drivers/serial/uSerialModel.h"

namespace zuv::shell {

struct TTileStatusInput {
  TRecordingStatus recordingStatus = rsKnown;
  std::uint16_t STATE = 0;    // bit 0: the logger is inactive
  std::uint8_t REC_CTRL = 0;  // bit 1 recording, bit 0 armed
  std::uint8_t REC_STARTMODE = 0;
  std::uint8_t REC_STOPMODE = 0;
  TDateTime REC_STARTTIME = 0, REC_STOPTIME = 0;  // 1.0 or less: not set
  bool stopWhenFull = false;
  std::string memoryCapacity;  // "42%"
};

struct TTileStatus {
  int recordStatus = 0;
  std::array<std::string, 4> lines;
  bool operator==(const TTileStatus&) const = default;
};

TTileStatus SerialTileStatus(const TTileStatusInput& in);
// The input from what every serial model holds alike; the store mode is
// the family's own and stays false.
TTileStatusInput SerialTileStatusInput(const TZUVSerial& m);

}  // namespace zuv::shell
