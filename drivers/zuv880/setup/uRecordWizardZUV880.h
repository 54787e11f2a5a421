// The rules of the ZUV880's record wizard without a toolkit: the rows of
// sample periods per Vamo port, the memory-full choice and how it maps to
// the store mode, the scheduled start (default, whole minutes, the
// two-minute check at a given "now"), the finish options and the result
// code, and Finish itself: the checks, the save, the order configuration and
// the setup copy, in that order.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "core/ubController.h"
#include "drivers/zuv880/uZUV880.h"

namespace zuv {

inline constexpr int kVamoPortCountZUV880 = 8;

// One port row: its caption, the period texts of its list (item i shows
// the display text of periods[i]) and the item selected, -1 for none.
struct TSamplePeriodRowZUV880 {
  std::string caption;
  std::vector<std::string> periods;
  int selected = -1;
  bool operator==(const TSamplePeriodRowZUV880&) const = default;
};
// The presets, the period as an eleventh item when it is valid and no
// preset, and the period's item selected; a switched-off or empty period
// selects the first preset.
TSamplePeriodRowZUV880 SamplePeriodRowZUV880(std::string caption, const std::string& period);
// Rows for ports 0 to 7: captioned with the port's sensor (the last one
// listed for the port), with the port's active rule or else the default.
std::vector<TSamplePeriodRowZUV880> PortRowsZUV880(const TZUV880& setup);
// The first row without a selected period, -1 when every row has one.
int FirstRowWithoutPeriodZUV880(const std::vector<TSamplePeriodRowZUV880>& rows);

// The two radio buttons of the memory page.
struct TMemoryChoiceZUV880 {
  bool continueChecked = false;
  bool stopChecked = false;
  bool enabled = false;
  bool operator==(const TMemoryChoiceZUV880&) const = default;
};
TMemoryChoiceZUV880 MemoryChoiceZUV880(TRecordStoreModeZUV880 mode);
// The store mode after the choice: continue gives ring (an unknown mode
// stays unknown); stop turns ring into linear, or into linear once when
// the settings JSON says so; linear and linear once stay as they are.
TRecordStoreModeZUV880 ChosenStoreModeZUV880(TRecordStoreModeZUV880 mode, bool continueChecked, bool stopChecked,
                                             const std::string& settingsJson);

// The start a newly ticked schedule proposes: the second quarter-hour
// boundary after `now` (15 to 30 minutes ahead).
TDateTime DefaultStartZUV880(TDateTime now);
// A start as the wizard takes it: seconds and milliseconds dropped.
TDateTime WholeMinuteZUV880(TDateTime t);

enum TStartCheckZUV880 { scStartOk, scStartMissing, scStartTooEarly };
// `scheduled`: the schedule box is ticked; `start` 0 when the edit is
// empty. A transfer needs the start at least two minutes after `now`.
TStartCheckZUV880 CheckStartTimeZUV880(bool scheduled, TDateTime start, bool forTransfer, TDateTime now);
// The message of a failed check.
std::string StartCheckMessageZUV880(TStartCheckZUV880 check);

// "Start recording now" is offered only with the transfer and no schedule.
bool StartNowEnabledZUV880(bool transfer, bool scheduled);
// The date part of the start edit: dd.mm.yyyy in German, else dd/mm/yyyy.
std::string StartDateFormatZUV880(int languageId);
// The transfer box's caption, naming the start when there is one.
std::string TransferCaptionZUV880(TDateTime start, int languageId);
// 333333 transfer and start (scheduled or now), 111111 transfer, 1 none.
int RecordWizardResultZUV880(bool transfer, bool startSet, bool startNow);

// The save of Finish: the family's configuration file, on the calling
// thread; a refusal of the save, or a file it cannot write, shows its
// error box and raises EZuv.
bool SaveRecordConfigurationZUV880(const std::string& file, const TZUV880& copy);

// What Finish works from: the wizard's choices and the controller's
// services.
struct TRecordFinishZUV880 {
  std::vector<TSamplePeriodRowZUV880> rows;
  bool continueChecked = false, stopChecked = false;
  bool scheduled = false;
  TDateTime start = 0;  // whole minutes; 0 when not scheduled or empty
  bool transfer = false, startNow = false, save = false;
  std::function<TDateTime()> now;
  // The configuration file to save to; false when the user cancels.
  std::function<bool(std::string& file)> selectFile;
  // Saves the configuration file; false or an exception when it failed.
  std::function<bool(const std::string& file, const TZUV880& copy)> saveFile;
};
enum TRecordFinishPageZUV880 { rfpNone, rfpSamplePeriods, rfpStartTime };
struct TRecordFinishResultZUV880 {
  int result = 0;  // 0: a check failed, the wizard stays open
  TRecordFinishPageZUV880 page = rfpNone;  // the page to show after a failure
  int row = -1;                            // the port row without a period
  TOrderConfigurationPtr configuration;    // for the write order
};
// Finish: every refusal shows its error box (ZuvDlg) and changes nothing;
// on success the setup copy takes the new record setup with its section
// marked changed. The start is checked against the clock again after the
// save dialog and the save, right before anything is handed on, so a
// wizard left open, or a dialog left standing, past the start never
// passes a start in the past to the write.
TRecordFinishResultZUV880 FinishRecordWizardZUV880(TController& controller, const TRecordFinishZUV880& in);

}  // namespace zuv
