// The packet framing both serial families use: an 8-byte request whose byte 1
// is the sub-command, an 8-byte answer, and the commands the two firmwares
// answer alike (record control, task and channel settings, flash memory and
// pages). A family keeps its own spelling of a name as a one-line forward.
#pragma once

#include <cstddef>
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

  bool sendBaudrate(std::uint8_t idxBaudrate) override;
  void readMemoryPage(std::uint32_t pageNo) override;

  // Group 1: identity and record state.
  void F1_3_GetSN(std::uint32_t& SN, std::uint16_t& AppID);
  void F1_32_GetRecordState(std::uint8_t& Ctrl, std::uint16_t& Page, std::uint16_t& Pos);
  void F1_32_GetRecordStateCap(std::uint8_t& Ctrl, std::uint8_t& Cap, std::uint16_t& Page, std::uint16_t& Pos);

  // Group 2: record control and configuration sections.
  void F2_6_StartTasks(std::uint16_t mask);
  void F2_9_StopRecord();
  void F2_16_ActivateSection(std::uint8_t section);
  void F2_17_ClearSection(std::uint8_t section);
  void F2_20_refreshLimits();
  // Sent without waiting for an answer.
  void F2_32_SetBaudrate(std::uint8_t idx);
  // Sent without waiting for an answer: the logger restarts.
  void F2_128_Reset();

  // Group 4: the logger name, four characters from `offset` at a time.
  void F4_13_SetZuvName(std::uint8_t offset, const std::string& name);

  // Groups 5 and 6: measuring tasks.
  void F5_1_GetTaskInfo(std::uint8_t task, std::uint16_t& ID, std::uint16_t& Config, std::uint8_t& FirstChannel,
                        std::uint8_t& Channels);
  void F5_2_GetTaskConfigMeasRate(std::uint8_t task, std::uint16_t& RegConfig, std::uint32_t& MeasRate);
  void F6_2_SetTaskMeasRate(std::uint8_t task, std::uint32_t rate);
  void F6_5_setTaskOptions(std::uint8_t task, std::uint32_t options);

  // Groups 7 and 8: channels.
  void F7_48_GetRecordCfgRate(std::uint8_t ch, std::uint8_t& Cfg, std::uint8_t& Mask, std::uint16_t& RateL,
                              std::uint16_t& RateH);
  // A float into channel `ch` under group-8 sub-command `sub`.
  void F8_QuantityFloat(std::uint8_t sub, std::uint8_t ch, float value);
  // The quantity writes take the sub-codes of a channel's base quantity
  // (2..7) or of its display quantity (8..13); names and units go out in
  // two halves of three characters.
  void F8_QuantityFormatName(std::uint8_t sub, std::uint8_t ch, bool enabled, std::uint8_t format,
                             const std::string& name);
  void F8_QuantityCfgName(std::uint8_t sub, std::uint8_t ch, std::uint8_t cfg, const std::string& name);
  void F8_QuantityUnit1(std::uint8_t sub, std::uint8_t ch, const std::string& unit);
  void F8_QuantityUnit2(std::uint8_t sub, std::uint8_t ch, const std::string& unit);
  void F8_20_setLimitSettings(std::uint8_t ch, std::uint8_t control, std::uint8_t control2);
  void F8_21_setLimitL1(std::uint8_t ch, float v) { F8_QuantityFloat(21, ch, v); }
  void F8_22_setLimitL2(std::uint8_t ch, float v) { F8_QuantityFloat(22, ch, v); }
  void F8_32_SetChannelCalP1S(std::uint8_t ch, float v) { F8_QuantityFloat(32, ch, v); }
  void F8_33_SetChannelCalP1I(std::uint8_t ch, float v) { F8_QuantityFloat(33, ch, v); }
  void F8_34_SetChannelCalP2S(std::uint8_t ch, float v) { F8_QuantityFloat(34, ch, v); }
  void F8_35_36_SetChannelCalP2I(std::uint8_t ch, bool enabled, float v) { F8_QuantityFloat(enabled ? 36 : 35, ch, v); }
  void F8_48_SetRecordCfg(std::uint8_t ch, std::uint8_t cfg, std::uint8_t mask);
  void F8_49_SetRecordRate(std::uint8_t ch, std::uint16_t rateL, std::uint16_t rateH);

  // Group 10: flash memory.
  void F10_1_WakeUp();
  void F10_2_Sleep();
  bool F10_3_IsBusy();
  std::uint8_t F10_5_GetFormatType();
  void F10_6_EraseBlock(std::uint16_t block);
  void F10_6_EraseSector(std::uint16_t sector);
  void F10_6_EraseChip();

  // Group 11: one memory page into the page packet.
  void F11_0_ReadPage(std::uint16_t page);

 protected:
  // A cleared 8-byte request with sub-command `sub`.
  void begin(std::uint8_t sub);
  // Sends the request to `group` and waits for the 8-byte answer.
  void exchange(std::uint8_t group, int statusBytes = 0);
  // `v` as bytes 3-6 of the request.
  void txFloat(float v);
  // `count` answer bytes from `first` as UTF-8 (Latin-1 decoded, control
  // bytes and 255 blanked).
  std::string rxText(int first, int count) const;
  // Characters [from, from+count) of the UTF-8 `text` as Latin-1 bytes into
  // request bytes starting at `at`, blanks past its end. A character above
  // U+00FF raises EZuv with its code, and nothing is sent.
  void txText(int at, const std::string& text, std::size_t from, int count);
  // Sends the request `sub` of `group`, with parameter byte `param` where
  // given, and waits for the answer.
  void query(std::uint8_t group, std::uint8_t sub);
  void query(std::uint8_t group, std::uint8_t sub, std::uint8_t param);
  // The same request sent without waiting for an answer.
  void post(std::uint8_t group, std::uint8_t sub, std::uint8_t param);
  // A group-8 write of two bytes (3 and 4) for channel `ch`.
  void channelWrite(std::uint8_t sub, std::uint8_t ch, std::uint8_t b3, std::uint8_t b4);
  // A group-8 quantity write of three text characters.
  void quantityText(std::uint8_t sub, std::uint8_t ch, std::uint8_t byte3, const std::string& text, std::size_t from);
  // Asks group 7 `sub` about channel `ch` and returns answer bytes 1 and 2
  // (the offset and limit reads answer with two control bytes and a float).
  void channelBytes12(std::uint8_t sub, std::uint8_t ch, std::uint8_t& b1, std::uint8_t& b2);
  // Bytes 3-6 of the group-5 answer to `sub` for `task`.
  std::uint32_t taskDWord(std::uint8_t sub, std::uint8_t task);
  // The four name characters of the group-5 answer to `sub` for `task`.
  std::string taskText(std::uint8_t sub, std::uint8_t task);
  // A group-6 write of `value` as bytes 3-6 for `task`.
  void taskWrite(std::uint8_t sub, std::uint8_t task, std::uint32_t value);
};

// `s` without leading and trailing blanks (the logger pads its texts).
std::string TrimBlanks(const std::string& s);

}  // namespace zuv
