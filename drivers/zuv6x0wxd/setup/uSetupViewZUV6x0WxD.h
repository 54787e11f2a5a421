// The rules of the ZUV6x0WxD's Setup view and tile, apart from the widgets:
// which connection-test buttons a logger gets, which pending changes block
// the calibration wizard and the connection test, which module wizard
// follows the read of the module configuration, the tile's icons and
// status lines, and the calibration wizard's choice of channels.
#pragma once
#include <optional>
#include <string_view>

#include "core/ubMessages.h"
#include "core/ubZUV.h"
#include "drivers/zuv6x0wxd/uZUV6x0WxD.h"
#include "shell/setup/ubCalibration.h"
#include "shell/setup/ubTileStatus.h"

namespace zuv {

// The two "Connection test" buttons, decided when the view is activated.
struct TModuleButtonsZUV6x0WxD {
  bool BLE = false;   // btnConfZUVBLEOnePageSetup
  bool WiFi = false;  // btnConfZUVWiFiSetup
  bool operator==(const TModuleButtonsZUV6x0WxD&) const = default;
};
TModuleButtonsZUV6x0WxD ModuleButtonsZUV6x0WxD(const TZUV6x0WxD& setup);

// The calibration wizard adjusts against the applied quantities: unapplied
// device or recording changes block it, a calibration change alone does not.
bool CalibrationBlockedZUV6x0WxD(const TCfgManager& sections);
// The connection test reads the module configuration into the setup copy:
// any unapplied change blocks it.
bool ConnectionTestBlockedZUV6x0WxD(const TCfgManager& sections);
// The warning of a blocked connection test; it has no record in the
// language table and reads the same in every language.
inline constexpr std::string_view kConnectionTestBlockedZUV6x0WxD =
    "Connection test is only allowed when the datalogger configuration is unchanged. Apply or discard pending "
    "configuration changes first.";

enum class TModuleWizardZUV6x0WxD { None, WiFi, BLE };
// What the view does when the read of the module configuration (order 19)
// ends: nothing after an abort; after a success the module wizard of the
// setup copy (WLAN before BLE, possibly none), then a refresh.
struct TConnectionTestFinishZUV6x0WxD {
  bool refresh = false;
  TModuleWizardZUV6x0WxD wizard = TModuleWizardZUV6x0WxD::None;
  bool operator==(const TConnectionTestFinishZUV6x0WxD&) const = default;
};
TConnectionTestFinishZUV6x0WxD ConnectionTestFinishZUV6x0WxD(TZuvMessage response, const TZUV6x0WxD& setup);

// The tile's four module icons, from the current model.
struct TTileIconsZUV6x0WxD {
  bool WLAN = false, BLE = false, SDCard = false, PIN = false;
  bool operator==(const TTileIconsZUV6x0WxD&) const = default;
};
TTileIconsZUV6x0WxD TileIconsZUV6x0WxD(const TZUV6x0WxD& m);
// The tile's record status and status lines: the shared serial tile rules
// with the family's store mode (REC_OPT bit 0); the inactive state bit only
// counts on firmware that reports no recording information.
shell::TTileStatus TileStatusZUV6x0WxD(const TZUV6x0WxD& m);

// The calibration wizard lists every enabled channel of the logger itself.
TCalibrationFamily CalibrationFamilyZUV6x0WxD();

}  // namespace zuv
