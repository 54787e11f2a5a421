// The record wizard's pages without a toolkit, shared by the serial
// families: each page fills itself from the wizard's private copy of the
// settings model, stores into it, and the record page checks its times at
// a given "now". What a family differs in comes from its TRecordFamily.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/ubConvert.h"
#include "drivers/serial/uSerialModel.h"
#include "shell/setup/ubRateTable.h"

namespace zuv {

// The rows have 16 slots: tasks 0 to 15.
inline constexpr int kRecordWizardTaskSlots = 16;
// The earliest start the wizard accepts lies this far ahead, as its
// message says ("at least two minutes in the future").
inline constexpr TDateTime kRecordStartLead = 2.0 / (24 * 60);

// What the record wizard of one family differs in.
class TRecordFamily {
 public:
  virtual ~TRecordFamily() = default;
  virtual const TRateTable& Rates() const = 0;
  // The rate list of the task at `task` holding `stored` (0 when it does
  // not record); the table's list unless a family lists some tasks apart.
  virtual std::vector<TRateChoice> RateChoices(const TZUVSerial& m, int task, std::uint32_t stored) const;
  // A task that gets no rate row, and whose channels get no limit row.
  virtual bool TaskWithoutRow(const TZUVSerial& m, int task) const = 0;
  virtual bool HasLimits(const TZUVSerial& m) const = 0;
  virtual bool HasBleLimits(const TZUVSerial&) const { return false; }
  virtual bool HasExternalControl(const TZUVSerial& m) const = 0;
  // Start (and stop) by the logger's blue button is offered.
  virtual bool HasButtonStart() const = 0;
  // The record options word; the wizard edits bit 1 (control-input level
  // "closed (0 V)") and bit 2 (thresholds considered) through the record
  // page, a family's own pages may edit more.
  virtual std::uint16_t RecordOptions(const TZUVSerial& m) const = 0;
  virtual void SetRecordOptions(TZUVSerial& m, std::uint16_t options) const = 0;
  // The alarm output's level on alarm where the model keeps one (true:
  // "open (3 V)"); none: the wizard shows "closed (0 V)" read-only.
  virtual std::optional<bool> AlarmOutputOpen(const TZUVSerial&) const { return std::nullopt; }
  virtual void SetAlarmOutputOpen(TZUVSerial&, bool) const {}
};

// The measuring task at `i` as both serial families keep it; null beyond
// the list.
TMTaskSerial* SerialTask(const TZUVSerial& m, int i);

// One rate row: a task's rate list and fast peak.
struct TRateRowModel {
  int task = -1;
  std::string name;
  std::vector<TRateChoice> choices;
  int selected = 0;
  bool fastPeakAvailable = false;
  bool fastPeak = false;
  // As filled: a row left as it was is stored as it was.
  int filledSelected = 0;
  bool filledFastPeak = false;
};

struct TRatesPage {
  std::vector<TRateRowModel> rows;
  void Fill(const TZUVSerial& m, const TRecordFamily& f);
  // An edited row: the task's rate, its channels record exactly when the
  // rate is not "Off", fast peak as chosen where the task has it.
  void Store(TZUVSerial& m) const;
};

// The task that records every ten minutes after every Finish.
inline constexpr int kFixedTaskID = 29;
void StoreFixedTasks(TZUVSerial& m, const TRecordFamily& f);

struct TLimitRowModel {
  int channel = -1;  // the row's ID is channel + 1
  std::string name, unit;
  std::string t1, t2;  // number fields
  bool cross = false;
  int rec = 0, alarm = 0, ble = 0;  // positions in the condition lists
};

struct TLimitsPage {
  bool shown = false;       // the family's logger has limits
  bool useLimits = false;   // "Set thresholds " chosen
  bool bleColumn = false;
  bool alarmOutputShown = false;
  bool alarmOutputEditable = false;
  bool alarmOutputOpen = false;
  std::vector<TLimitRowModel> rows;

  void Fill(const TZUVSerial& m, const TRecordFamily& f);
  void Store(TZUVSerial& m, const TRecordFamily& f) const;
  void ResetToDefault();
  // The first field that holds no number, named as the grid shows it
  // ("T1 (ID 3)"); none when every field reads.
  std::optional<std::string> BadField() const;
};

// Start options in the order of the record page's radio buttons.
enum TRecordStart : int { rstImmediately = 0, rstAtTime = 1, rstButton = 2, rstControlInput = 3 };

enum TRecordCheck { rchOK, rchStartTooEarly, rchStopNotAfterStart };

struct TRecordPage {
  int start = rstImmediately;
  TDateTime startAt = 0, stopAt = 0;
  bool stopAtTime = false;    // chkStopTime
  bool stopByButton = false;  // chkOnlyStart
  bool levelClosed = false;   // cbxRecLevel "closed (0 V)"
  bool buttonShown = false;
  bool controlInputShown = false;

  void Fill(const TZUVSerial& m, const TRecordFamily& f, TDateTime now);
  // Start and stop modes, both times, and the options' bits 1 and 2 (the
  // thresholds chosen on the limits page); every other bit stays.
  void Store(TZUVSerial& m, const TRecordFamily& f, bool thresholds) const;
  // A start at a date and time must lie kRecordStartLead after `now`, a
  // stop at a date and time after the start.
  TRecordCheck Check(TDateTime now) const;
  // Which controls the chosen option leaves usable.
  bool StartAtEnabled() const { return start == rstAtTime; }
  bool StopTimeEnabled() const { return start == rstAtTime; }
  bool StopAtEnabled() const { return start == rstAtTime && stopAtTime; }
  bool StopByButtonEnabled() const { return start == rstButton; }
  bool LevelEnabled() const { return start == rstControlInput; }
};

struct TFinishPage {
  bool apply = false, start = false, save = false;
  // The controller's codes: 111111 write, 222222 save, 333333 write and
  // start, 444444 write and save, 555555 all three, 1 nothing.
  int ResultCode() const;
};

// The pages every family's record wizard has, filled and stored together.
class TRecordWizardModel {
 public:
  explicit TRecordWizardModel(const TRecordFamily& family) : Family(family) {}
  const TRecordFamily& Family;
  bool skipFirstPage = false;
  TRatesPage rates;
  TLimitsPage limits;
  TRecordPage record;
  TFinishPage finish;

  void Fill(const TZUVSerial& m, TDateTime now);
  // The record page, then the rates with the fixed tasks, then the limits.
  // `between` runs after the record page: a family's own options.
  template <class F>
  void Store(TZUVSerial& m, F&& between) const {
    record.Store(m, Family, limits.shown && limits.useLimits);
    between();
    rates.Store(m);
    StoreFixedTasks(m, Family);
    if (limits.shown) limits.Store(m, Family);
  }
  void Store(TZUVSerial& m) const {
    Store(m, [] {});
  }
};

}  // namespace zuv
