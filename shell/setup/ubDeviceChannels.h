// The channel page of the device wizards, without a toolkit: one grid row
// per channel with its effective quantity, its adjustment and its two
// custom quantities (base and output), the channel format dialog's record
// for either custom quantity and its write-back, and which edit is locked
// and why. Both serial families use it; each chooses which channels are
// listed.
#pragma once
#include <string>
#include <vector>

#include "drivers/serial/uSerialModel.h"
#include "shell/setup/ubChannelDialogs.h"
#include "shell/setup/ubChannelGrid.h"

namespace zuv::shell {

// Column positions of the grid.
enum TDeviceChannelColumn : int {
  dcChannelID,
  dcChannelName,
  dcUnit,
  dcFormat,
  dcCalibration,
  dcUserParameter,
  dcUserParameterEdit,
  dcDisplayParameter,
  dcDisplayParameterEdit,
  dcColumnCount
};

// The bands and columns in the UI language.
std::vector<TGridBand> DeviceChannelBands();

// The name the channel goes by: the output quantity's when active, else
// the base quantity's when active, else the logger's own.
const TZuvChannelInfo& EffectiveQuantity(const TChannelSerial& ch);

// The row of the channel at `position` in the model's channel list.
TGridRow DeviceChannelRow(const TChannelSerial& ch, int position);

// The channels a device wizard's grid lists, by their positions in the
// model (each family fills them by its own rule), and their rows.
struct TDeviceChannelList {
  std::vector<int> channels;

  std::vector<TGridRow> rows(const TZUVSerial& m) const;
  // The channel of a row, -1 for none.
  int channelOfRow(int row) const;
};

// The base quantity's edit is locked while the channel is adjusted (the
// adjustment was made on the base unit) or its output quantity is active.
bool BaseQuantityLocked(const TChannelSerial& ch);
// The warning a click on the locked edit shows.
std::string BaseQuantityLockedWarning(const TChannelSerial& ch);

// The channel format dialog's record for mode 0 (custom base quantity) or
// mode 1 (custom output quantity).
TChannelFormatData DeviceFormatData(const TChannelSerial& ch, int position, int mode);
// Writes a confirmed record back into the quantity of its mode: the format
// keeps its low three bits, gain and zero become singles.
void StoreDeviceFormatData(TChannelSerial& ch, const TChannelFormatData& data);

// The result of a setup wizard's Finish by its two check boxes: 444444
// both, 111111 apply only, 222222 save only, 1 neither.
int SetupWizardFinishCode(bool applyToLogger, bool saveToFile);

}  // namespace zuv::shell
