/*
 * Copies a channel's limit settings and packs its conditions into the command bytes and back. A
 * list copy clones each element through createCopy, so two lists hold separate objects.
 */
#include "drivers/serial/uSerialLimits.h"

namespace zuv {

std::unique_ptr<TZuvChannelLimit> TZuvChannelLimit::createCopy() const {
  auto l = std::make_unique<TZuvChannelLimit>();
  l->copyFrom(*this);
  return l;
}

void TZuvChannelLimit::copyFrom(const TZuvChannelLimit& s) {
  rec_condition = s.rec_condition;
  alarm_condition = s.alarm_condition;
  global_trigger_enabled = s.global_trigger_enabled;
  ble_condition = s.ble_condition;
  limit_L1 = s.limit_L1;
  limit_L2 = s.limit_L2;
  bReaderRead = s.bReaderRead;
}

// The masks keep an oversized condition from spilling into its neighbour's bits. Recording 5,
// alarm 2 and the trigger on give 5 + 16 + 64 = 0x55.
std::uint8_t TZuvChannelLimit::PackedControl() const {
  return static_cast<std::uint8_t>((rec_condition & 7) | ((alarm_condition & 7) << 3) |
                                   (global_trigger_enabled ? 0x40 : 0));
}

void TZuvChannelLimit::UnpackControl(std::uint8_t control, std::uint8_t control2) {
  rec_condition = control & 7;
  alarm_condition = (control >> 3) & 7;
  global_trigger_enabled = (control & 0x40) != 0;
  ble_condition = control2 & 3;
}

TZuvChannelLimit* TLimitList::Add(std::unique_ptr<TZuvChannelLimit> l) {
  FItems.push_back(std::move(l));
  return FItems.back().get();
}

void TLimitList::copyFrom(const TLimitList& source) {
  // Without this check a self-copy would clear the very elements it is about to clone.
  if (&source == this) return;
  FItems.clear();
  for (const auto& l : source.FItems) FItems.push_back(l->createCopy());
}

}  // namespace zuv
