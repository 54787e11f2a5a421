// The orders: every device operation that a GUI action hands to a logger's
// controller.
#pragma once
#include <cstdint>
#include <string>

namespace zuv {

enum TOrder : std::uint8_t {
  orderReadInitialInfo = 0,
  orderReadSetup,
  orderStart,
  orderStartMultiple,
  orderStop,
  orderStopMultiple,
  orderStartRealTime,
  orderRecordsList,
  orderRecordsReadout,
  orderStartKE,
  orderStopKE,
  orderReadKE,
  orderWriteSettingsKE,
  orderUpdateLoggerState,
  orderUpdateSensorData,
  orderUpdateSensorDataWait,
  orderReadCalValue,
  orderFormat,
  orderFormatMultiple,
  orderReadCfgKE,
  orderWriteSetup,
  orderStoreConfig,
  orderLoadConfig,
  orderApplyConfigStopDevice,
  orderWriteSetupAndSave,
  orderWriteSetupAndStart,
  orderWriteSetupAndStartAndSave,
  orderStartAndSave,
  orderCheckProtection,
};

constexpr int kOrderCount = orderCheckProtection + 1;

// The display text of an order. These texts are the same in every UI
// language; orders without a text of their own show their identifier. A
// value outside the enumeration gives its number.
std::string OrderToText(TOrder order);

}  // namespace zuv
