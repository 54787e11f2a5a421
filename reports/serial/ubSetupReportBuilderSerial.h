// The tables the setup reports of the serial families build alike: the
// logger's identity and state, the current readings, the quantity and
// calibration grids, the start and the task rates, the threshold rows.
// A family says which channels and tasks each table lists.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "core/ucLanguage.h"
#include "drivers/serial/uSerialModel.h"
#include "reports/ucSetupReportBuilderBase.h"
#include "shell/setup/ubRateTable.h"

namespace zuv {

class TSetupReportBuilderSerial : public TSetupReportBuilderBase {
 protected:
  // Whether a table lists the channel at that position.
  using TChannelFilter = std::function<bool(int index, const TChannelSerial& ch)>;
  using TTaskFilter = std::function<bool(const TMTaskSerial& task)>;

  static std::string L(TLangString r) { return std::string(LoadLangString(r)); }
  static std::string YesNo(bool b) { return L(b ? rsYes : rsNo); }
  // The cell of a setting that is on positive, of one that is off inactive.
  static void MarkOnOffCell(TSetupReportTableRow& r, int i, bool on);
  // A row reading "On" (positive) or "Off" (inactive).
  static void AddOnOffRow(TSetupReportTableBlock& t, const std::string& label, bool on);
  // A date-time field never written reads 0 (1899-12-30): "---".
  static std::string DateTimeText(const std::string& pattern, TDateTime t);
  // "Not editable" (warning), "Yes" (positive) or "No" (inactive).
  static std::string CalibratedText(const TChannelSerial& ch);
  static void MarkCalibratedCell(TSetupReportTableRow& r, int i, const TChannelSerial& ch);
  // The task a channel belongs to; none when its task number names no task.
  static const TMTaskZUV* TaskOf(const TZUV& z, const TChannelSerial& ch);
  // Calls `fn` for every serial channel the filter takes, in model order.
  static void ForChannels(const TZUV& z, const TChannelFilter& listed,
                          const std::function<void(int index, const TChannelSerial& ch)>& fn);

  // The "Data logger information" section: "Device information" (model,
  // firmware, serial number, recording status, free memory, clock
  // difference and last configuration change); "Current readings", one
  // cell per entry of `readings` in rows of five, the last padded with
  // empty cells, the filled cells metrics; and "Configuration section
  // status " of the device, recording and calibration sections, as a grid
  // or with `compactStatus` a compact grid.
  void AddInformationSection(const TZUVSerial& z, const std::vector<std::string>& readings, bool compactStatus);
  // A reading's cell: the name, a line break, the value and the unit.
  static std::string ReadingCell(const std::string& name, const TChannelSerial& ch);
  // "Measurement channels: Effective quantity settings"; with `formatAsRead`
  // a chosen output quantity shows the format last read from the logger.
  static void AddEffectiveQuantities(TSetupReportSection& s, const TZUV& z, const TChannelFilter& listed,
                                     const std::vector<std::int32_t>& weights, bool formatAsRead);
  // The custom base and custom output quantity grids.
  static void AddCustomQuantities(TSetupReportSection& s, const TZUV& z, const TChannelFilter& listed);
  // "Recording control": the start mode, the start and stop times.
  static void AddRecordingControl(TSetupReportSection& s, const TZUVSerial& z);
  // "Measurement parameters to be recorded": the rate of each listed task
  // that records, "Off" for the others.
  static void AddTaskRates(TSetupReportSection& s, const TZUV& z, const TRateTable& table, const TTaskFilter& listed);
  // "Thresholds" with its one row On or Off.
  static void AddThresholdsSwitch(TSetupReportSection& s, bool on);
  // "Alarm output": whether the control output is open or closed on alarm.
  static void AddAlarmOutput(TSetupReportSection& s, bool open);
  // The "Thresholds" grid: a row for every listed channel that has a limit
  // entry; with `bleColumn` also the limit's BLE condition.
  static void AddThresholdGrid(TSetupReportSection& s, const TZUVSerial& z, const TChannelFilter& listed,
                               const std::vector<std::int32_t>& weights, bool bleColumn);
  // The calibration section: one grid without title of the listed channels.
  static void AddCalibrationSection(TSetupReportDocument& d, const TZUV& z, const TChannelFilter& listed);

  // Keeps the document in FDocument and the model in the family's `field`
  // while `build` adds the sections; both are cleared on every way out.
  template <class Model>
  void BuildWith(TSetupReportDocument& document, Model& model, Model*& field, const std::function<void()>& build) {
    struct Clear {
      TSetupReportDocument*& document;
      Model*& model;
      ~Clear() {
        document = nullptr;
        model = nullptr;
      }
    } clear{FDocument, field};
    FDocument = &document;
    field = &model;
    build();
  }

  TSetupReportDocument* FDocument = nullptr;
};

}  // namespace zuv
