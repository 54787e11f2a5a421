// The limit settings of one channel of a serial logger, and the owning list
// a settings model keeps one of per channel.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "core/ubClasses.h"

namespace zuv {

class TZuvChannelLimit : public TObject {
 public:
  std::uint8_t rec_condition = 0;    // 0-7
  std::uint8_t alarm_condition = 0;  // 0-7
  bool global_trigger_enabled = false;
  std::uint8_t ble_condition = 0;    // 0-3
  double limit_L1 = 0;
  double limit_L2 = 0;
  bool bReaderRead = false;

  std::unique_ptr<TZuvChannelLimit> createCopy() const;
  void copyFrom(const TZuvChannelLimit& source);

  // The packed condition bytes of the limit commands: rec in bits 0-2,
  // alarm in bits 3-5, bit 6 the global trigger; the BLE condition in the
  // low two bits of the second byte.
  std::uint8_t PackedControl() const;
  std::uint8_t PackedControl2() const { return static_cast<std::uint8_t>(ble_condition & 3); }
  void UnpackControl(std::uint8_t control, std::uint8_t control2);
};

class TLimitList {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  // Index outside the list: std::out_of_range.
  TZuvChannelLimit* operator[](int i) const { return FItems.at(static_cast<std::size_t>(i)).get(); }
  TZuvChannelLimit* Add(std::unique_ptr<TZuvChannelLimit> l);
  void Clear() { FItems.clear(); }
  void copyFrom(const TLimitList& source);

 private:
  std::vector<std::unique_ptr<TZuvChannelLimit>> FItems;
};

}  // namespace zuv
