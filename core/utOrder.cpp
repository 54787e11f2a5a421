/*
 * Maps an order to its display text through one switch. Several orders share a text, such as the
 * single and multiple forms of start, stop and format, so a text can't be turned back into its
 * order.
 */
#include "core/utOrder.h"

namespace zuv {

std::string OrderToText(TOrder order) {
  switch (order) {
    case orderReadInitialInfo: return "Initialization";
    case orderReadSetup: return "Setup";
    case orderStart:
    case orderStartMultiple:
    case orderStartAndSave: return "Record Start";
    case orderStop:
    case orderStopMultiple: return "Record Stop";
    case orderStartRealTime: return "orderStartRealTime";
    case orderRecordsList:
    case orderRecordsReadout: return "Record Readout";
    case orderStartKE: return "Network Start";
    case orderStopKE: return "Network Stop";
    case orderReadKE: return "orderReadKE";
    case orderWriteSettingsKE: return "orderWriteSettingsKE";
    case orderUpdateLoggerState: return "orderUpdateLoggerState";
    case orderUpdateSensorData: return "orderUpdateSensorData";
    case orderUpdateSensorDataWait: return "orderUpdateSensorDataWait";
    case orderReadCalValue: return "orderReadCalValue";
    case orderFormat:
    case orderFormatMultiple: return "Format";
    case orderReadCfgKE: return "orderReadCfgKE";
    // These two share a text, while orderWriteSetupAndSave and orderWriteSetupAndStart further
    // down show their identifiers.
    case orderWriteSetup:
    case orderWriteSetupAndStartAndSave: return "Apply Configuration";
    case orderStoreConfig: return "orderStoreConfig";
    case orderLoadConfig: return "orderLoadConfig";
    case orderApplyConfigStopDevice: return "orderApplyConfigStopDevice";
    case orderWriteSetupAndSave: return "orderWriteSetupAndSave";
    case orderWriteSetupAndStart: return "orderWriteSetupAndStart";
    case orderCheckProtection: return "orderCheckProtection";
  }
  // Reached only by values without a case: 29, one past orderCheckProtection, gives "29". With no
  // default label in the switch, compilers can warn when a new order lacks a text.
  return std::to_string(static_cast<unsigned>(order));
}

}  // namespace zuv
