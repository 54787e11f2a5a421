/*
 * Moves settings between the logger model and the plain values the wizard's pages edit. A page's
 * Fill turns model fields into positions, texts and flags, and its Store turns them back. Rate and
 * limit rows remember a task or channel index rather than a pointer, so Store looks the object up
 * again in the model it is given. Fill has to run before Store, because it sets the rows and the
 * family-dependent flags that Store relies on.
 */
#include "shell/setup/ubRecordWizard.h"

#include <cmath>

#include "core/ucLanguage.h"
#include "shell/setup/ubDeviceChannels.h"
#include "shell/setup/ubNumberField.h"

namespace zuv {
namespace {

constexpr int kRecConditions = 8, kAlarmConditions = 6, kBleConditions = 4;
constexpr std::uint16_t kOptLevelClosed = 0x02, kOptThresholds = 0x04;

// The limit row a channel gets: enabled, of the logger itself, of a task
// that has a row.
bool ChannelHasLimitRow(const TZUVSerial& m, const TRecordFamily& f, int i) {
  // Indexes without a check of its own: callers keep i below Channels().Count().
  const TChannelZUV* ch = m.Channels()[i];
  if (ch == nullptr || !ch->Enabled || ch->VamoChannelType != 0) return false;
  if (ch->MTaskNo < 0 || ch->MTaskNo >= m.MTasks().Count()) return false;
  return !f.TaskWithoutRow(m, ch->MTaskNo);
}

// A stored condition position, written back only when it is one of the list.
void StoreCondition(std::uint8_t& field, int value, int count) {
  if (value >= 0 && value < count) field = static_cast<std::uint8_t>(value);
}

// The loggers keep thresholds as singles: a value that is one shows the
// single's shortest text ("0.1", not "0.10000000149011612").
std::string LimitText(double v) {
  const float f = static_cast<float>(v);
  return std::isfinite(f) && static_cast<double>(f) == v ? FormatSingleField(f) : FormatNumberField(v);
}

// A field's value unless it still shows the value it was filled from.
void StoreLimit(double& field, const std::string& text) {
  // Compares texts, not numbers: a stored single 0.1 is 0.10000000149011612 as a double and shows
  // "0.1", so parsing the untouched text would change the value. Text that does not parse leaves
  // the field as it was.
  if (text == LimitText(field)) return;
  if (const auto v = ParseNumberField(text)) field = *v;
}

}  // namespace

std::vector<TRateChoice> TRecordFamily::RateChoices(const TZUVSerial& m, int task, std::uint32_t stored) const {
  const TMTaskSerial* t = SerialTask(m, task);
  return Rates().Choices(t ? t->MeasRateMin : 0, stored);
}

TMTaskSerial* SerialTask(const TZUVSerial& m, int i) {
  if (i < 0 || i >= m.MTasks().Count()) return nullptr;
  return dynamic_cast<TMTaskSerial*>(m.MTasks()[i]);
}

void TRatesPage::Fill(const TZUVSerial& m, const TRecordFamily& f) {
  rows.clear();
  for (int i = 0; i < m.MTasks().Count() && i < kRecordWizardTaskSlots; ++i) {
    const TMTaskSerial* t = SerialTask(m, i);
    if (t == nullptr || f.TaskWithoutRow(m, i)) continue;
    TRateRowModel r;
    r.task = i;
    r.name = t->Name;
    const bool records = SerialIsRecActive(m, i);
    // A task that does not record is listed with stored code 0, so its kept MeasRate adds no entry
    // and "Off" at position 0 is selected.
    r.choices = f.RateChoices(m, i, records ? t->MeasRate : 0);
    r.selected = records ? TRateTable::IndexOf(r.choices, t->MeasRate) : 0;
    r.fastPeakAvailable = t->isFastPeakAvailable();
    r.fastPeak = t->isFastPeakActive();
    r.filledSelected = r.selected;
    r.filledFastPeak = r.fastPeak;
    rows.push_back(std::move(r));
  }
}

void TRatesPage::Store(TZUVSerial& m) const {
  for (const TRateRowModel& r : rows) {
    TMTaskSerial* t = SerialTask(m, r.task);
    // An untouched row is skipped whole; rewriting it would set MeasRate to 0 for a task that
    // merely does not record.
    if (t == nullptr || (r.selected == r.filledSelected && r.fastPeak == r.filledFastPeak)) continue;
    const bool inList = r.selected >= 0 && r.selected < static_cast<int>(r.choices.size());
    const std::uint32_t code = inList ? r.choices[static_cast<std::size_t>(r.selected)].code : 0;
    t->MeasRate = code;
    SerialSetRecActive(m, r.task, code != 0);
    // Bit 0 is fast peak; the task's other option bits are not the wizard's.
    t->Options &= ~1u;
    if (r.fastPeakAvailable && r.fastPeak) t->setFastPeak(true);
  }
}

// Overwrites whatever rate the task had; with 512 units per second the code is 600 * 512 = 307200.
// SerialTask turns an index outside the list into null, and then nothing is stored.
void StoreFixedTasks(TZUVSerial& m, const TRecordFamily& f) {
  const int i = m.MTasks().findTaskID(kFixedTaskID);
  if (TMTaskSerial* t = SerialTask(m, i)) {
    t->MeasRate = f.Rates().Seconds(600);
    SerialSetRecActive(m, i, true);
  }
}

void TLimitsPage::Fill(const TZUVSerial& m, const TRecordFamily& f) {
  shown = f.HasLimits(m);
  useLimits = shown && (f.RecordOptions(m) & kOptThresholds) != 0;
  bleColumn = f.HasBleLimits(m);
  alarmOutputShown = f.HasExternalControl(m);
  const std::optional<bool> open = f.AlarmOutputOpen(m);
  alarmOutputEditable = open.has_value();
  alarmOutputOpen = open.value_or(false);
  rows.clear();
  // Channels and limits are paired by index, so the loop ends with the shorter list.
  for (int i = 0; i < m.Channels().Count() && i < m.Limits().Count(); ++i) {
    if (!ChannelHasLimitRow(m, f, i)) continue;
    const TChannelZUV& ch = *m.Channels()[i];
    const TZuvChannelLimit& l = *m.Limits()[i];
    rows.push_back({i, ch.getName(), ch.GetUnit(), LimitText(l.limit_L1), LimitText(l.limit_L2),
                    l.global_trigger_enabled, l.rec_condition, l.alarm_condition, l.ble_condition});
  }
}

void TLimitsPage::Store(TZUVSerial& m, const TRecordFamily& f) const {
  if (alarmOutputShown && alarmOutputEditable) f.SetAlarmOutputOpen(m, alarmOutputOpen);
  for (const TLimitRowModel& r : rows) {
    // The index dates from Fill, so bounds and eligibility are tested again against this model; a
    // channel that no longer qualifies keeps its limits.
    if (r.channel < 0 || r.channel >= m.Channels().Count() || r.channel >= m.Limits().Count()) continue;
    if (!ChannelHasLimitRow(m, f, r.channel)) continue;
    TZuvChannelLimit& l = *m.Limits()[r.channel];
    StoreCondition(l.rec_condition, r.rec, kRecConditions);
    StoreCondition(l.alarm_condition, r.alarm, kAlarmConditions);
    // With the column hidden the stored condition stays, even after ResetToDefault put 0 into the
    // row.
    if (bleColumn) StoreCondition(l.ble_condition, r.ble, kBleConditions);
    l.global_trigger_enabled = r.cross;
    StoreLimit(l.limit_L1, r.t1);
    StoreLimit(l.limit_L2, r.t2);
  }
}

// Changes the page alone; the model follows at the next Store. useLimits keeps its value.
void TLimitsPage::ResetToDefault() {
  alarmOutputOpen = false;
  for (TLimitRowModel& r : rows) {
    r.rec = 0;
    r.alarm = 0;
    r.ble = 0;
    r.cross = false;
    r.t1 = r.t2 = FormatNumberField(0.0);
  }
}

// StoreLimit drops unreadable text silently, so this is how a caller learns of it before storing.
// Rows are tried in order, T1 before T2.
std::optional<std::string> TLimitsPage::BadField() const {
  for (const TLimitRowModel& r : rows) {
    const std::string id = " (" + std::string(LoadLangString(rsID)) + " " + std::to_string(r.channel + 1) + ")";
    if (!ParseNumberField(r.t1)) return std::string(LoadLangString(rsT1)) + id;
    if (!ParseNumberField(r.t2)) return std::string(LoadLangString(rsT2)) + id;
  }
  return std::nullopt;
}

void TRecordPage::Fill(const TZUVSerial& m, const TRecordFamily& f, TDateTime now) {
  // A time more than a day old is no useful proposal: now instead.
  startAt = now > m.REC_STARTTIME + 1 ? now : m.REC_STARTTIME;
  stopAt = now > m.REC_STOPTIME + 1 ? now : m.REC_STOPTIME;
  buttonShown = f.HasButtonStart();
  controlInputShown = f.HasExternalControl(m);
  switch (m.REC_STARTMODE) {
    case 2: start = rstAtTime; break;
    // A button start kept in the model falls back to an immediate start where the family offers no
    // button; Store then writes mode 1.
    case 3: start = buttonShown ? rstButton : rstImmediately; break;
    case 4: start = rstControlInput; break;
    default: start = rstImmediately; break;
  }
  stopAtTime = m.REC_STOPMODE == 2;
  stopByButton = buttonShown && m.REC_STOPMODE == 3;
  levelClosed = (f.RecordOptions(m) & kOptLevelClosed) != 0;
}

void TRecordPage::Store(TZUVSerial& m, const TRecordFamily& f, bool thresholds) const {
  m.REC_STARTTIME = startAt;
  m.REC_STOPTIME = stopAt;
  switch (start) {
    case rstAtTime: m.REC_STARTMODE = 2; break;
    case rstButton: m.REC_STARTMODE = buttonShown ? 3 : 1; break;
    case rstControlInput: m.REC_STARTMODE = 4; break;
    default: m.REC_STARTMODE = 1; break;
  }
  // The stop mode follows the start mode just written, not the tick boxes alone: a ticked
  // stopAtTime counts with mode 2 only, and mode 4 forces stop mode 4.
  if (m.REC_STARTMODE == 2 && stopAtTime) m.REC_STOPMODE = 2;
  else if (m.REC_STARTMODE == 3 && stopByButton) m.REC_STOPMODE = 3;
  else if (m.REC_STARTMODE == 4) m.REC_STOPMODE = 4;
  else m.REC_STOPMODE = 0;
  // Clears both wizard bits before setting them, so an unticked option is really removed: 0x07
  // becomes 0x01, then 0x05 if thresholds alone is chosen.
  std::uint16_t opt = f.RecordOptions(m) & static_cast<std::uint16_t>(~(kOptLevelClosed | kOptThresholds));
  if (levelClosed) opt |= kOptLevelClosed;
  if (thresholds) opt |= kOptThresholds;
  f.SetRecordOptions(m, opt);
}

TRecordCheck TRecordPage::Check(TDateTime now) const {
  if (start != rstAtTime) return rchOK;
  if (startAt < now + kRecordStartLead) return rchStartTooEarly;
  // A stop equal to the start is refused too, as the recording would have no length.
  if (stopAtTime && stopAt <= startAt) return rchStopNotAfterStart;
  return rchOK;
}

int TFinishPage::ResultCode() const {
  // start counts only together with apply; if one of the two is missing, the shared function picks
  // the code from apply and save.
  if (!apply || !start) return shell::SetupWizardFinishCode(apply, save);
  return save ? 555555 : 333333;
}

void TRecordWizardModel::Fill(const TZUVSerial& m, TDateTime now) {
  record.Fill(m, Family, now);
  rates.Fill(m, Family);
  limits.Fill(m, Family);
}

}  // namespace zuv
