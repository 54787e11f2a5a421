/*
 * Holds the calibration rules apart from the widgets: which channels are listed, what the grid and
 * the dialog show, how edited texts become numbers and how a measurement runs. Values go from the
 * model into rows or dialog data as text, and come back through CalibrationDialogStore. For a
 * measurement the wizard's copy is written into the controller's work model, the order is started,
 * and TakeCalibrationValue fetches the result from there. The four numbers keep the order given by
 * Values, which TCalField also indexes.
 */
#include "shell/setup/ubCalibration.h"

#include <memory>

#include "core/ubConvert.h"
#include "core/ubExceptions.h"
#include "core/ucLanguage.h"
#include "shell/setup/ubNumberField.h"

namespace zuv {
namespace {

// Null stands both for an index out of range and for a channel of another type; the callers treat
// the two alike.
const TChannelSerial* SerialChannel(const TZUV& model, int channel) {
  if (channel < 0 || channel >= model.Channels().Count()) return nullptr;
  return dynamic_cast<const TChannelSerial*>(model.Channels()[channel]);
}

std::array<float, kCalFieldCount> Values(const TZuvChannelCal& cal) { return {cal.P1S, cal.P1I, cal.P2S, cal.P2I}; }

// The adjustment is made on the base quantity: the custom one when it is
// switched on, else the logger's own.
const TZuvChannelInfo& BaseQuantity(const TChannelSerial& ch) {
  return ch.BaseInfo.bEnabled ? ch.BaseInfo : ch.DeviceInfo;
}

}  // namespace

std::optional<TCalibrationRow> CalibrationRow(const TZUV& model, int channel) {
  const TChannelSerial* ch = SerialChannel(model, channel);
  if (ch == nullptr) return std::nullopt;
  TCalibrationRow r;
  r.channel = channel;
  r.id = std::to_string(channel + 1);
  r.outputActive = ch->DispInfo.bEnabled;
  // An active output quantity lends the row its name, but the unit stays that of the base
  // quantity, because the calibration values are given in it.
  if (r.outputActive) {
    r.name = ch->DispInfo.sName;
    r.unit = BaseQuantity(*ch).sUnit;
  } else {
    r.name = BaseQuantity(*ch).sName;
    r.unit = BaseQuantity(*ch).sUnit;
  }
  if (ch->DeviceInfo.nOption != 0) {
    r.state = TCalState::NotEditable;
    r.values.fill("---");
    return r;
  }
  r.state = ch->Cal.bEnabled ? TCalState::Yes : TCalState::No;
  const auto v = Values(ch->Cal);
  for (int i = 0; i < kCalFieldCount; ++i) r.values[static_cast<std::size_t>(i)] = FormatSingleField(v[static_cast<std::size_t>(i)]);
  return r;
}

// The row keeps the channel's index in the model, since filtering breaks the link between row and
// channel number. If channels 0 and 2 pass, the second row has channel 2 and the id "3".
std::vector<TCalibrationRow> CalibrationRows(const TZUV& model, const TCalibrationFamily& family) {
  std::vector<TCalibrationRow> rows;
  for (int i = 0; i < model.Channels().Count(); ++i) {
    const TChannelZUV* ch = model.Channels()[i];
    if (!ch->Enabled || ch->VamoChannelType != 0) continue;
    if (family.listsChannel && !family.listsChannel(model, i)) continue;
    std::optional<TCalibrationRow> r = CalibrationRow(model, i);
    // Channels that cannot be adjusted are filtered out of the grid.
    if (r && r->state != TCalState::NotEditable) rows.push_back(std::move(*r));
  }
  return rows;
}

// The columns must stand in the order of the cc constants, because CalibrationGridRow fills its
// cells by those positions.
std::vector<shell::TGridBand> CalibrationBands() {
  const auto text = [](TLangString r) { return std::string(LoadLangString(r)); };
  return {
      {"", {{"tbcChannelID", text(rsID)}, {"tbcChannelName", text(rsName)}}},
      {"P1", {{"tbcP1S", text(rsTargetValue)}, {"tbcP1I", text(rsActualValue)}}},
      {"P2", {{"tbcP2S", text(rsTargetValue)}, {"tbcP2I", text(rsActualValue)}}},
      {"", {{"tbcUnit", text(rsUnit)}, {"tbcCalibration", text(rsCalibrated)}, {"tbcEdit", "", text(rsEdit)}}},
  };
}

shell::TGridRow CalibrationGridRow(const TCalibrationRow& r) {
  using shell::TGridCell;
  using shell::TGridPicture;
  shell::TGridRow row(ccColumnCount);
  row[ccChannelID] = TGridCell::Text(r.id);
  row[ccChannelName] = TGridCell::Text(r.name);
  // The value columns must follow one another in the order of Values: i = 2 lands on the set value
  // of point 2.
  for (int i = 0; i < kCalFieldCount; ++i) row[ccP1S + i] = TGridCell::Text(r.values[static_cast<std::size_t>(i)]);
  row[ccUnit] = TGridCell::Text(r.unit);
  const TLangString state = r.state == TCalState::Yes ? rsYes : r.state == TCalState::No ? rsNo : rsNotEditable;
  row[ccCalibration] = TGridCell::Text(std::string(LoadLangString(state)));
  if (r.state == TCalState::Yes) row[ccCalibration].picture = TGridPicture::Adjusted;
  // An active output quantity disables the button, but the grid still reports its click.
  // CalibrationEditAction answers Warn under the same condition, so the two must be changed
  // together.
  row[ccEdit] = TGridCell::Button("", r.outputActive ? TGridPicture::LockedEdit : TGridPicture::Edit, !r.outputActive);
  return row;
}

TCalEditAction CalibrationEditAction(const TZUV& model, int channel) {
  const TChannelSerial* ch = SerialChannel(model, channel);
  if (ch == nullptr || ch->DeviceInfo.nOption != 0) return TCalEditAction::None;
  return ch->DispInfo.bEnabled ? TCalEditAction::Warn : TCalEditAction::Open;
}

// One bit per task within 16 bits: task 3 gives 8 and task 15 gives 32768. Tasks 16 to 63 have no
// bit and give 0, while numbers outside 0 to 63 give 1, the same as task 0.
std::uint16_t CalibrationTaskMask(int MTaskNo) {
  if (MTaskNo < 0 || MTaskNo > 63) return 1;
  if (MTaskNo > 15) return 0;
  return static_cast<std::uint16_t>(1u << MTaskNo);
}

std::optional<TCalibrationDialogData> CalibrationDialogFill(const TZUV& model, int channel) {
  const TChannelSerial* ch = SerialChannel(model, channel);
  if (ch == nullptr) return std::nullopt;
  TCalibrationDialogData d;
  d.channel = channel;
  const TZuvChannelInfo& q = BaseQuantity(*ch);
  d.name = q.sName;
  d.unit = q.sUnit;
  d.fmt = q.nDispFmt;
  d.valuesEnabled = ch->bCalAllowed;
  d.useCal = ch->Cal.bEnabled;
  // The unrounded values are kept beside the formatted texts, so that CalibrationDialogStore can
  // tell an edited field from one left alone.
  d.cal = ch->Cal;
  const auto v = Values(ch->Cal);
  for (std::size_t i = 0; i < v.size(); ++i) d.texts[i] = FormatDecimals(d.fmt, v[i]);
  d.caption = std::string(LoadLangString(rsChannelCalibration)) + " " + std::to_string(channel + 1) + " : " + d.name;
  return d;
}

std::string CalibrationFieldName(TCalField field) {
  const bool p1 = field == cfP1S || field == cfP1I;
  const bool target = field == cfP1S || field == cfP2S;
  return std::string(LoadLangString(p1 ? rsReferencePoint1 : rsReferencePoint2)) + ": " +
         std::string(LoadLangString(target ? rsSetpoint : rsActualValue));
}

std::optional<TCalField> CalibrationDialogStore(const TCalibrationDialogData& filled,
                                                const std::array<std::string, kCalFieldCount>& texts, bool useCal,
                                                TZuvChannelCal& cal) {
  std::array<float, kCalFieldCount> v = Values(filled.cal);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // An unchanged text keeps the stored number instead of its rounded form: 1.2345 shown as
    // "1.23" stays 1.2345 after OK.
    if (texts[i] == filled.texts[i]) continue;
    const std::optional<float> f = ParseSingleField(texts[i]);
    // The first field that holds no number ends the call before cal is written, so the caller
    // never gets a half-filled set.
    if (!f) return static_cast<TCalField>(i);
    v[i] = *f;
  }
  cal.bEnabled = useCal;
  cal.P1S = v[cfP1S];
  cal.P1I = v[cfP1I];
  cal.P2S = v[cfP2S];
  cal.P2I = v[cfP2I];
  return std::nullopt;
}

// The measured value gets the same format as the filled texts and is later parsed from the field,
// so it is stored as rounded: 4.567 shown as "4.57" becomes 4.57.
std::string CalibrationMeasuredText(const TCalibrationDialogData& filled, float value) {
  return FormatDecimals(filled.fmt, value);
}

bool TCalibrationMeasure::Begin(int controllerId, int channel, TCalPoint point) {
  if (Running()) return false;
  FRunning = TTag{FSession, controllerId, channel, point};
  return true;
}

std::optional<TCalibrationMeasure::TTag> TCalibrationMeasure::Message(int controllerId, TOrder order,
                                                                      TZuvMessage kind) {
  if (!FRunning || order != orderReadCalValue || controllerId != FRunning->controllerId) return std::nullopt;
  // Other kinds of message leave the measurement running; these two end it.
  if (kind != msgOK && kind != msgCLOSE) return std::nullopt;
  // The tag is copied out before the reset destroys it. The reset comes before the session test,
  // so a measurement that outlived its dialog also makes room for the next Begin.
  const TTag tag = *FRunning;
  FRunning.reset();
  if (kind != msgOK || tag.session != FSession) return std::nullopt;
  return tag;
}

TMeasureStart StartCalibrationMeasure(TController& c, const TZUV& wizardCopy, int channel,
                                      WindowHandle respondWindow) {
  if (!c.AcceptsLoggerOrders()) return TMeasureStart::Refused;
  // This must come before copyFrom, so that the work model is not overwritten while an order is
  // executing.
  if (c.isOrderExecuting()) return TMeasureStart::Busy;
  TZUV* work = c.ZUVWork();
  if (work == nullptr || channel < 0 || channel >= wizardCopy.Channels().Count()) return TMeasureStart::Refused;
  const std::uint16_t mask = CalibrationTaskMask(wizardCopy.Channels()[channel]->MTaskNo);
  work->copyFrom(wizardCopy);
  // Channel and mask are set after copyFrom, so that the copy cannot replace them.
  work->calTaskChannel = channel;
  work->calTaskMask = mask;
  try {
    // A false result and an EZuv both end as Refused; other exceptions pass on to the caller.
    if (c.startOrder(orderReadCalValue, respondWindow, std::make_shared<TCalibrationConfiguration>(channel, mask)))
      return TMeasureStart::Started;
  } catch (const EZuv&) {
    // No worker: nothing runs, the dialog takes its buttons back.
  }
  return TMeasureStart::Refused;
}

// Meant for the time after the order has ended well, when the work model holds the fresh value.
// The index is checked against both models, as their channel counts may differ, and the value is
// also written into the wizard's copy.
std::optional<float> TakeCalibrationValue(const TController& c, TZUV& wizardCopy, int channel) {
  const TZUV* work = c.ZUVWork();
  if (work == nullptr || channel < 0 || channel >= work->Channels().Count() ||
      channel >= wizardCopy.Channels().Count())
    return std::nullopt;
  const float v = work->Channels()[channel]->fValue;
  wizardCopy.Channels()[channel]->fValue = v;
  return v;
}

}  // namespace zuv
