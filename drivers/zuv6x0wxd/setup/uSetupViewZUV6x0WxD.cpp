#include "drivers/zuv6x0wxd/setup/uSetupViewZUV6x0WxD.h"

namespace zuv {

TModuleButtonsZUV6x0WxD ModuleButtonsZUV6x0WxD(const TZUV6x0WxD& setup) {
  return {setup.hasBLE() && setup.isBLEConfigurable(), setup.hasWLAN()};
}

bool CalibrationBlockedZUV6x0WxD(const TCfgManager& sections) {
  return sections.Device().isChanged || sections.RecordSection().isChanged;
}

bool ConnectionTestBlockedZUV6x0WxD(const TCfgManager& sections) { return sections.Changed(); }

TConnectionTestFinishZUV6x0WxD ConnectionTestFinishZUV6x0WxD(TZuvMessage response, const TZUV6x0WxD& setup) {
  if (response != msgOK) return {};
  TConnectionTestFinishZUV6x0WxD f;
  f.refresh = true;
  // A logger with both modules in its capabilities gets the WLAN wizard.
  if (setup.hasWLAN())
    f.wizard = TModuleWizardZUV6x0WxD::WiFi;
  else if (setup.hasBLE())
    f.wizard = TModuleWizardZUV6x0WxD::BLE;
  return f;
}

TTileIconsZUV6x0WxD TileIconsZUV6x0WxD(const TZUV6x0WxD& m) {
  return {m.hasWLAN(), m.hasBLE(), m.hasSDCard(), m.hasPIN()};
}

shell::TTileStatus TileStatusZUV6x0WxD(const TZUV6x0WxD& m) {
  shell::TTileStatusInput in = shell::SerialTileStatusInput(m);
  // Firmware with recording information says armed and running in REC_CTRL
  // alone; its state bit 0 means something else there.
  if (m.hasRecordInfo()) in.STATE = static_cast<std::uint16_t>(in.STATE & ~1u);
  in.stopWhenFull = (m.REC_OPT & 1u) != 0;
  return SerialTileStatus(in);
}

TCalibrationFamily CalibrationFamilyZUV6x0WxD() { return {}; }

}  // namespace zuv
