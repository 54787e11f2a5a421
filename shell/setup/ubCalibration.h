// The rules of the two-point calibration wizard and its channel adjustment
// dialog, shared by the serial families: which channels the grid lists and
// what its cells show, what the edit button does, what the dialog's fields
// are filled with and store, and the measuring order of the dialog (start
// on the controller's work copy, result back into the wizard's own copy,
// each result tagged with the point it was measured for).
//
// A family gives only what differs: which channels it lists at all
// (TCalibrationFamily).
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/ubController.h"
#include "core/ubMessages.h"
#include "core/ubZUV.h"
#include "drivers/serial/uSerialModel.h"
#include "shell/setup/ubChannelGrid.h"

namespace zuv {

struct TCalibrationFamily {
  // Besides the shared test (enabled, the logger's own channel): whether the
  // family lists the channel. Unset: every such channel.
  std::function<bool(const TZUV& model, int channel)> listsChannel;
};

enum class TCalState : std::uint8_t { No, Yes, NotEditable };

// The four values in the order of the grid and the dialog.
enum TCalField : std::uint8_t { cfP1S, cfP1I, cfP2S, cfP2I };
inline constexpr int kCalFieldCount = 4;

struct TCalibrationRow {
  int channel = 0;  // index in Channels
  std::string id, name, unit;
  TCalState state = TCalState::No;
  // The cells' texts in TCalField order: the shortest text of each single,
  // "---" for a channel that cannot be adjusted.
  std::array<std::string, kCalFieldCount> values;
  // A custom output quantity is active: the edit button warns instead.
  bool outputActive = false;
};

// The row of one channel; none for an index outside the list or a channel
// that is no serial channel.
std::optional<TCalibrationRow> CalibrationRow(const TZUV& model, int channel);
// The grid: every listed channel that can be adjusted, in channel order.
std::vector<TCalibrationRow> CalibrationRows(const TZUV& model, const TCalibrationFamily& family);

// The grid's bands and columns, and one row of cells in their order: the
// state as "Yes" (with the adjusted picture) or "No", the edit button
// locked while a custom output quantity is active.
enum TCalColumn : std::uint8_t { ccChannelID, ccChannelName, ccP1S, ccP1I, ccP2S, ccP2I, ccUnit, ccCalibration, ccEdit, ccColumnCount };
std::vector<shell::TGridBand> CalibrationBands();
shell::TGridRow CalibrationGridRow(const TCalibrationRow& r);

enum class TCalEditAction : std::uint8_t { None, Warn, Open };
// What the edit button of the row of `channel` does.
TCalEditAction CalibrationEditAction(const TZUV& model, int channel);

// The measuring tasks to run for a channel: the bit of its task, bit 0 for
// a task number below 0 or above 63, none for 16 to 63.
std::uint16_t CalibrationTaskMask(int MTaskNo);

// What the adjustment dialog shows for one channel.
struct TCalibrationDialogData {
  int channel = 0;
  int fmt = 0;  // decimals of the base quantity
  std::string name, unit, caption;
  bool valuesEnabled = false;  // the logger lets the values be measured and edited
  bool useCal = false;
  std::array<std::string, kCalFieldCount> texts;  // as the fields are filled
  TZuvChannelCal cal;                             // the values behind them
};
// None for an index outside the list or a channel that is no serial channel.
std::optional<TCalibrationDialogData> CalibrationDialogFill(const TZUV& model, int channel);
// The caption of a field in messages: "Reference point 1: Setpoint" ...
std::string CalibrationFieldName(TCalField field);
// OK: the fields into `cal`. A field left as it was filled keeps its value
// exactly (the fields show only the channel's decimals); every other field
// must read as a number. When one does not, nothing is stored and the
// answer is that field.
std::optional<TCalField> CalibrationDialogStore(const TCalibrationDialogData& filled,
                                                const std::array<std::string, kCalFieldCount>& texts, bool useCal,
                                                TZuvChannelCal& cal);
// The text a measured value goes into its field with.
std::string CalibrationMeasuredText(const TCalibrationDialogData& filled, float value);

// The point a measurement is for (the dialog's FMODE).
enum TCalPoint : std::uint8_t { calPointP1 = 0, calPointP2 = 2 };

// The dialog's measurements: at most one at a time, each tagged with the
// dialog run (session), channel and point it was started for. The buttons
// come back when the order ends or is refused, never on its progress.
class TCalibrationMeasure {
 public:
  struct TTag {
    std::uint32_t session = 0;
    int controllerId = 0;
    int channel = 0;
    TCalPoint point = calPointP1;
  };
  // A new run of the dialog: results of earlier runs go nowhere.
  void NewSession() { ++FSession; }
  std::uint32_t Session() const { return FSession; }
  bool Running() const { return FRunning.has_value(); }
  bool ButtonsEnabled() const { return !Running(); }
  // Measure pressed: false while one runs.
  bool Begin(int controllerId, int channel, TCalPoint point);
  // The order was not started: nothing runs.
  void Refused() { FRunning.reset(); }
  // A progress message of an order. When it ends the running measurement
  // (msgOK or msgCLOSE of orderReadCalValue from its controller), nothing
  // runs any more; on msgOK of this run the answer is the tag whose result
  // is to be loaded.
  std::optional<TTag> Message(int controllerId, TOrder order, TZuvMessage kind);

 private:
  std::uint32_t FSession = 0;
  std::optional<TTag> FRunning;
};

enum class TMeasureStart : std::uint8_t { Started, Busy, Refused };
// Measure: the wizard's copy goes into the controller's work copy with the
// channel and its task mask, then orderReadCalValue starts under the family's
// calibration window with `respondWindow` as respond window. Busy while an
// order runs (the work copy is the running order's), Refused when the
// controller takes no logger orders or did not start it.
TMeasureStart StartCalibrationMeasure(TController& c, const TZUV& wizardCopy, int channel,
                                      WindowHandle respondWindow);
// After the order ended well: the measured value from the controller's work
// copy into the wizard's copy of the channel; none when there is none.
std::optional<float> TakeCalibrationValue(const TController& c, TZUV& wizardCopy, int channel);

}  // namespace zuv
