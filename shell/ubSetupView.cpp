/*
 * Decides what follows a finished setup order, whether a configuration file fits a logger, which
 * buttons are enabled and which sections a load takes. Compound orders run as a chain: each answer
 * yields the next order, whose own answer comes back through the same function until none is set.
 */
#include "shell/ubSetupView.h"

#include <string>

#include "core/ubConfConvert.h"
#include "core/ubZUV.h"

namespace zuv::shell {

TSetupFollowUp SetupFollowUp(TOrder order, TZuvMessage response, bool acceptsLoggerOrders) {
  TSetupFollowUp f;
  // A failed start-and-save still saves: the file records the setup that
  // was written, whether the start went through or not.
  const bool failedStartAndSave = order == orderStartAndSave && response == msgEXCEPTION;
  if (!acceptsLoggerOrders || (response != msgOK && !failedStartAndSave)) {
    f.ignored = true;
    return f;
  }
  // For example, orderWriteSetupAndStartAndSave leads to orderStartAndSave, which leads to
  // orderStoreConfig; that one falls to the default, which refreshes and ends the chain.
  switch (order) {
    case orderStart:
    case orderStartAndSave:
      // After a failed start-and-save the setup copy is left alone, while the refresh and the
      // storing still follow.
      f.copyCurrentToSetup = response == msgOK;
      f.refresh = true;
      if (order == orderStartAndSave) f.next = orderStoreConfig;
      break;
    case orderStartKE:
    case orderStopKE:
    case orderReadKE:
    case orderWriteSettingsKE:
    case orderReadCalValue:
      // The module and calibration screens handle these.
      break;
    case orderApplyConfigStopDevice: f.next = orderWriteSetup; break;
    case orderWriteSetupAndSave:
      f.refresh = true;
      f.next = orderStoreConfig;
      break;
    case orderWriteSetupAndStart: f.next = orderStart; break;
    case orderWriteSetupAndStartAndSave: f.next = orderStartAndSave; break;
    default: f.refresh = true; break;
  }
  return f;
}

bool ConfigFileMatchesLogger(std::string_view iniText, std::uint32_t serialNumber) {
  const TZUVIniFile ini(iniText);
  // Compared as text, so "00123" does not match 123, and a missing entry gives "", which no number
  // equals.
  return ini.ReadString("Info", "SN", "") == std::to_string(serialNumber);
}

TSetupButtons SetupButtonStates(bool changed, bool loggerPresent) {
  return {changed && loggerPresent, loggerPresent, loggerPresent, changed};
}

void TLoadChoice::ApplyTo(TCfgManager& sections) const {
  sections.Device().enqLoad = Device;
  sections.RecordSection().enqLoad = Record;
  sections.Calibration().enqLoad = Calibration;
}

}  // namespace zuv::shell
