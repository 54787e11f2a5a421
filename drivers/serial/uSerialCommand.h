// The packet framing both serial families use: an 8-byte request whose byte 1
// is the sub-command, an 8-byte answer, and the record-control commands of
// group 2 and flash-memory commands of group 10 that the two firmwares
// answer alike.
#pragma once

#include <cstdint>
#include <string>

#include "core/ubCommand.h"

namespace zuv {

class TSerialCommand : public TComCommand {
 public:
  // Guard words the firmware expects with commands that must not run by
  // accident (reset, erase).
  static constexpr std::uint16_t kResetGuard = 0xA55A;
  static constexpr std::uint16_t kEraseGuard = 0x5AA5;

  // Group 2: record control and configuration sections.
  void F2_9_StopRecord();
  void F2_16_ActivateSection(std::uint8_t section);
  void F2_17_ClearSection(std::uint8_t section);
  void F2_20_refreshLimits();
  // Sent without waiting for an answer.
  void F2_32_SetBaudrate(std::uint8_t idx);

  // Group 10: flash memory.
  void F10_1_WakeUp();
  void F10_2_Sleep();
  bool F10_3_IsBusy();
  void F10_6_EraseBlock(std::uint16_t block);
  void F10_6_EraseSector(std::uint16_t sector);
  void F10_6_EraseChip();

 protected:
  // A cleared 8-byte request with sub-command `sub`.
  void begin(std::uint8_t sub);
  // Sends the request to `group` and waits for the 8-byte answer.
  void exchange(std::uint8_t group, int statusBytes = 0);
  // `v` as bytes 3-6 of the request.
  void txFloat(float v);
};

// `s` without leading and trailing blanks (the logger pads its texts).
std::string TrimBlanks(const std::string& s);

}  // namespace zuv
