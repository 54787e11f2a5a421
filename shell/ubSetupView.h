// The rules of the Setup view and of the load-settings wizard, apart from
// the widgets: what follows when an order of the view ends, whether a
// configuration file belongs to the logger, which buttons are enabled, and
// which settings sections a load takes from a file.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/ubMessages.h"
#include "core/utOrder.h"

namespace zuv {
class TCfgManager;
}

namespace zuv::shell {

// What the Setup view does when one of its orders ends, in this order:
// copy the current model into the setup copy, refresh, start the next order.
struct TSetupFollowUp {
  bool ignored = false;  // nothing at all
  bool copyCurrentToSetup = false;
  bool refresh = false;
  std::optional<TOrder> next;
  bool operator==(const TSetupFollowUp&) const = default;
};
TSetupFollowUp SetupFollowUp(TOrder order, TZuvMessage response, bool acceptsLoggerOrders);

// True when the [Info] "SN" of the configuration's INI text is, as text,
// exactly the serial number in decimal.
bool ConfigFileMatchesLogger(std::string_view iniText, std::uint32_t serialNumber);

// The logger-dependent buttons and the notice of unapplied changes.
struct TSetupButtons {
  bool Apply = false;
  bool LoadFromDevice = false;
  bool LoadFile = false;
  bool Notice = false;  // "Configuration has changed and must be applied..."
  bool operator==(const TSetupButtons&) const = default;
};
// `changed`: the setup copy's sections report changes; `loggerPresent`:
// its port is there (the logger-dependent buttons are not disabled). Apply
// needs both: a logger whose port is gone cannot be written to, even when
// a refresh comes in meanwhile. The notice shows the changes either way.
TSetupButtons SetupButtonStates(bool changed, bool loggerPresent);

// The sections ticked in the load-settings wizard.
struct TLoadChoice {
  bool Device = false;
  bool Record = false;
  bool Calibration = false;
  bool FinishEnabled() const { return Device || Record || Calibration; }
  // Sets each section's `enqLoad` to its tick.
  void ApplyTo(TCfgManager& sections) const;
};

}  // namespace zuv::shell
