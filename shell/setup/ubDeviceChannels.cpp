/*
 * Builds the channel page's rows from the serial model and moves custom quantities between a
 * channel and the format dialog's record. A channel carries device, base and output quantities;
 * their enabled flags decide which one is shown, which one the dialog refers to and whether the
 * base edit is locked. An edit runs from DeviceFormatData through the dialog to
 * StoreDeviceFormatData, after which the rows must be built again to show it.
 */
#include "shell/setup/ubDeviceChannels.h"

#include "core/ucLanguage.h"

namespace zuv::shell {
namespace {

std::string Text(TLangString r) { return std::string(LoadLangString(r)); }

// `locked` only changes the picture of an active quantity; an inactive one shows the plain
// disabled text.
TGridCell Active(bool active, bool locked) {
  if (!active) return TGridCell::Text(Text(rsDisabled));
  TGridCell c = TGridCell::Text(Text(rsEnabled));
  c.picture = locked ? TGridPicture::Locked : TGridPicture::Enabled;
  return c;
}

// Every mode other than 0 selects the output quantity.
TZuvChannelInfo& Block(TChannelSerial& ch, int mode) { return mode == 0 ? ch.BaseInfo : ch.DispInfo; }

}  // namespace

std::vector<TGridBand> DeviceChannelBands() {
  return {
      {"", {{"tbcChannelID", Text(rsID)}}},
      {Text(rsEffectiveQuantitySettings),
       {{"tbcChannelName", Text(rsName)}, {"tbcUnit", Text(rsUnit)}, {"tbcFormat", Text(rsFormat)}}},
      {"", {{"tbcCalibration", Text(rsCalibrated)}}},
      {Text(rsCustomBaseQuantity), {{"tbcUserParameter", Text(rsActive)}, {"tbcUserParameterEdit", "", Text(rsEdit)}}},
      {Text(rsCustomOutputQuantity), {{"tbcDisplayParameter", Text(rsActive)}, {"tbcDisplayParameterEdit", "", Text(rsEdit)}}},
  };
}

const TZuvChannelInfo& EffectiveQuantity(const TChannelSerial& ch) {
  if (ch.DispInfo.bEnabled) return ch.DispInfo;
  if (ch.BaseInfo.bEnabled) return ch.BaseInfo;
  return ch.DeviceInfo;
}

bool BaseQuantityLocked(const TChannelSerial& ch) {
  // An adjustment locks the edit only when nOption is 0; for other channels the row shows the
  // calibration as not editable.
  return ch.DispInfo.bEnabled || (ch.DeviceInfo.nOption == 0 && ch.Cal.bEnabled);
}

std::string BaseQuantityLockedWarning(const TChannelSerial& ch) {
  // The output quantity's reason wins when both apply. Ask only after BaseQuantityLocked said
  // true, since an unlocked channel would get the adjustment text.
  return Text(ch.DispInfo.bEnabled ? rsTheCustomBaseUnitCannot : rsThisChannelHasBeenAdjusted);
}

TGridRow DeviceChannelRow(const TChannelSerial& ch, int position) {
  const TZuvChannelInfo& q = EffectiveQuantity(ch);
  TGridRow row(dcColumnCount);
  row[dcChannelID] = TGridCell::Text(std::to_string(position + 1));
  row[dcChannelName] = TGridCell::Text(q.sName);
  row[dcUnit] = TGridCell::Text(q.sUnit);
  // The format of the quantity shown, so that it follows a format chosen
  // in the dialog for the output quantity too.
  row[dcFormat] = TGridCell::Text(DisplayFormatText(q.nDispFmt & 7));
  if (ch.DeviceInfo.nOption != 0) {
    row[dcCalibration] = TGridCell::Text(Text(rsNotEditable));
  } else {
    row[dcCalibration] = TGridCell::Text(Text(ch.Cal.bEnabled ? rsYes : rsNo));
    if (ch.Cal.bEnabled) row[dcCalibration].picture = TGridPicture::Adjusted;
  }
  row[dcUserParameter] = Active(ch.BaseInfo.bEnabled, ch.DispInfo.bEnabled);
  row[dcDisplayParameter] = Active(ch.DispInfo.bEnabled, false);
  // The button stays enabled even with the locked picture, so that the click still arrives and can
  // show the warning.
  row[dcUserParameterEdit] =
      TGridCell::Button("", BaseQuantityLocked(ch) ? TGridPicture::LockedEdit : TGridPicture::Edit);
  row[dcDisplayParameterEdit] = TGridCell::Button("", TGridPicture::Edit);
  return row;
}

std::vector<TGridRow> TDeviceChannelList::rows(const TZUVSerial& m) const {
  std::vector<TGridRow> r;
  r.reserve(channels.size());
  // Passes the model position, not the row number, so channels {0, 2} show the IDs 1 and 3. The
  // reference cast throws std::bad_cast for a channel that is not serial.
  for (int i : channels) r.push_back(DeviceChannelRow(dynamic_cast<const TChannelSerial&>(*m.Channels()[i]), i));
  return r;
}

int TDeviceChannelList::channelOfRow(int row) const {
  return row >= 0 && row < static_cast<int>(channels.size()) ? channels[static_cast<std::size_t>(row)] : -1;
}

TChannelFormatData DeviceFormatData(const TChannelSerial& ch, int position, int mode) {
  // The output quantity refers to the base quantity when that is active, else to the device's own;
  // the base quantity always refers to the device's.
  const TZuvChannelInfo& ref = mode == 0 || !ch.BaseInfo.bEnabled ? ch.DeviceInfo : ch.BaseInfo;
  const TZuvChannelInfo& user = mode == 0 ? ch.BaseInfo : ch.DispInfo;
  TChannelFormatData d;
  d.mode = mode;
  d.channel = position;
  d.sBaseName = ref.sName;
  d.sBaseUnit = ref.sUnit;
  d.nBaseFmt = ref.nDispFmt;
  d.bUserName = user.bEnabled;
  d.sUserName = user.sName;
  d.sUserUnit = user.sUnit;
  d.dGain = user.dGain;
  d.dOfs = user.dOfs;
  d.nUserFmt = user.nDispFmt;
  return d;
}

void StoreDeviceFormatData(TChannelSerial& ch, const TChannelFormatData& data) {
  TZuvChannelInfo& b = Block(ch, data.mode);
  b.bEnabled = data.bUserName;
  b.sName = data.sUserName;
  b.sUnit = data.sUserUnit;
  // The mask lets 5 to 7 through, which DisplayFormatText shows as "0".
  b.nDispFmt = static_cast<std::uint8_t>(data.nUserFmt & 7);
  b.dGain = static_cast<float>(data.dGain);
  b.dOfs = static_cast<float>(data.dOfs);
}

int SetupWizardFinishCode(bool applyToLogger, bool saveToFile) {
  // Both boxes are tested first, as the next test alone would also match that case.
  if (applyToLogger && saveToFile) return 444444;
  if (applyToLogger) return 111111;
  if (saveToFile) return 222222;
  return 1;
}

}  // namespace zuv::shell
