/*
 * Maps a detected logger to its controller class by searching the registered rows in order, and
 * reports why when it falls back. Both registries are function-local statics, built on first call,
 * so static objects in other units can register during start-up.
 */
#include "core/ubRegisteredZUV.h"

#include <algorithm>

namespace zuv {

void TRegisteredZuvList::addController(std::uint16_t zuvClass, std::uint16_t zuvVersion_from,
                                       std::uint16_t zuvVersion_until, TControllerRef ControllerRef) {
  FItems.push_back({zuvClass, zuvVersion_from, zuvVersion_until, ControllerRef});
}

void TRegisteredZuvList::SetUnsupportedController(TControllerRef controller) { FUnsupportedController = controller; }

TControllerRef TRegisteredZuvList::getController(const TZuvPort& Port, TLoggerSupportStatus& SupportStatus) const {
  if (Port.CliDetection == cpdInterfaceTooNew) {
    SupportStatus = lssUnsupportedVersionTooHigh;
    return FUnsupportedController;
  }
  if (Port.CliDetection == cpdLoggerLocked) {
    SupportStatus = lssUnsupportedLocked;
    return FUnsupportedController;
  }
  // Stands if no row has the port's class; a row of that class with another version range changes
  // the verdict after the loop.
  SupportStatus = lssUnsupportedModel;
  std::uint16_t lowest = 0xFFFF;
  bool seen = false;
  for (const auto& row : FItems) {
    if (row.zuvClass != Port.id_class) continue;
    seen = true;
    // With ranges 0x0100 to 0x01FF and 0x0300 to 0x03FF, lowest ends at 0x0100: version 0x0080 is
    // too low, 0x0200 too high.
    lowest = std::min(lowest, row.zuvVersion_from);
    if (row.zuvVersion_from <= Port.id_ver_pc && Port.id_ver_pc <= row.zuvVersion_until) {
      SupportStatus = lssSupported;
      return row.ControllerRef;
    }
  }
  // A version in a gap between two rows counts as too high: it is not
  // below the smallest start.
  if (seen) SupportStatus = Port.id_ver_pc < lowest ? lssUnsupportedVersionTooLow : lssUnsupportedVersionTooHigh;
  return FUnsupportedController;
}

TRegisteredZuvList& RegisteredZuvList() {
  static TRegisteredZuvList list;
  return list;
}

TRegisteredConfigExtList& RegisteredConfigExtList() {
  static TRegisteredConfigExtList list;
  return list;
}

}  // namespace zuv
