/*
 * Fills the record wizard's pages from a setup, translates the user's choices back into setup
 * values and carries out Finish. The small functions hold one rule each and keep no state between
 * calls; Finish combines them, so a rule changed there changes both what a page proposes and what
 * is accepted. Finish edits a copy of the controller's setup and copies it back as its last
 * change, so an early return leaves the controller as it was. A result of 0 goes with each such
 * return.
 */
#include "drivers/zuv880/setup/uRecordWizardZUV880.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "core/ubConvert.h"
#include "core/ubExceptions.h"
#include "core/ucLanguage.h"
#include "core/ucZuvDlg.h"
#include "drivers/zuv880/setup/uDeviceWizardZUV880.h"
#include "drivers/zuv880/setup/uViewSetupRulesZUV880.h"
#include "drivers/zuv880/uConfigZUV880.h"
#include "drivers/zuv880/uSettingsZUV880.h"

namespace zuv {
namespace {

// Compares the texts exactly, so two spellings of the same duration count as different periods.
int IndexOf(const std::vector<std::string>& periods, const std::string& p) {
  const auto it = std::find(periods.begin(), periods.end(), p);
  return it == periods.end() ? -1 : static_cast<int>(it - periods.begin());
}

// The settings version check of Finish; shows its refusal.
bool EditableVersion(std::uint32_t version) {
  const auto error = SettingsVersionErrorZUV880(version);
  if (error) ZuvDlg().ShowErrMsg(*error);
  return !error;
}

}  // namespace

TSamplePeriodRowZUV880 SamplePeriodRowZUV880(std::string caption, const std::string& period) {
  TSamplePeriodRowZUV880 row;
  row.caption = std::move(caption);
  row.periods.assign(std::begin(kPresetSamplePeriodsZUV880), std::end(kPresetSamplePeriodsZUV880));
  // Appended behind the presets so that their item numbers stay fixed; the IndexOf test keeps a
  // preset from being listed twice.
  if (IsValidSamplePeriod(period) && IndexOf(row.periods, period) < 0) row.periods.push_back(period);
  // An active period that failed the validity test above and is no preset was not added, so it
  // gives -1 here, and Finish then stops at this row until the user picks one.
  row.selected = IsSamplePeriodActive(period) ? IndexOf(row.periods, period) : 0;
  return row;
}

std::vector<TSamplePeriodRowZUV880> PortRowsZUV880(const TZUV880& setup) {
  std::vector<TSamplePeriodRowZUV880> rows;
  for (int port = 0; port < kVamoPortCountZUV880; ++port) {
    // Ports count from 0 in the setup and from 1 in the caption: port 0 is shown as 1.
    std::string caption = FormatLangString(rsPortNumber, port + 1);
    for (int i = 0; i < setup.FVamoSensors.Count(); ++i)
      if (setup.FVamoSensors[i].port == port)
        caption = FormatLangString(rsPortNumberName, port + 1, setup.FVamoSensors[i].sName.c_str());
    const std::string* rule = setup.FVamoPortRules.Find(port);
    // A rule that is present but not active is treated like a missing one. Since Finish writes a
    // rule for each row, accepting the proposed default turns it into the port's own rule.
    const std::string period = rule && IsSamplePeriodActive(*rule) ? *rule : setup.FDefaultVamoSamplePeriod;
    rows.push_back(SamplePeriodRowZUV880(std::move(caption), period));
  }
  return rows;
}

// The upper bound matters as much as the -1: after this check Finish uses `selected` as an index
// without testing it again.
int FirstRowWithoutPeriodZUV880(const std::vector<TSamplePeriodRowZUV880>& rows) {
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].selected < 0 || rows[i].selected >= static_cast<int>(rows[i].periods.size()))
      return static_cast<int>(i);
  return -1;
}

TMemoryChoiceZUV880 MemoryChoiceZUV880(TRecordStoreModeZUV880 mode) {
  // An unknown mode checks neither button and disables both; ChosenStoreModeZUV880 then hands that
  // mode back whatever the buttons say.
  return {mode == rsmRing, mode == rsmLinear || mode == rsmLinearOnce, mode != rsmUnknown};
}

TRecordStoreModeZUV880 ChosenStoreModeZUV880(TRecordStoreModeZUV880 mode, bool continueChecked, bool stopChecked,
                                             const std::string& settingsJson) {
  // Tested first, so continue wins if both flags are set.
  if (continueChecked && mode != rsmUnknown) return rsmRing;
  // Only ring has to be converted; a mode that is linear already keeps its kind. Settings that are
  // no JSON object give plain linear.
  if (!continueChecked && stopChecked && mode == rsmRing) {
    const TJsonZUV880 settings = ParseSettingsJson(settingsJson);
    if (settings.is_object() && ReadRecordStoreMode(settings) == rsmLinearOnce) return rsmLinearOnce;
    return rsmLinear;
  }
  return mode;
}

// A day has 96 quarter-hours. At 10:07 the day's count is 40.47, cut to 40, plus 2 is 42, which is
// 10:30; at exactly 10:15 it is 41 plus 2, which is 10:45.
TDateTime DefaultStartZUV880(TDateTime now) { return (std::trunc(now * 96.0) + 2.0) / 96.0; }

TDateTime WholeMinuteZUV880(TDateTime t) {
  // Rounded to the millisecond first, so a time a hair below a whole
  // minute (day counts are doubles) does not lose that minute.
  const double ms = std::round(t * 86400000.0);
  // Cut off, not rounded: 10:07:59 gives 10:07, while a value 0.3 ms short of 10:08 was raised to
  // 10:08 by the step above and stays there.
  return std::floor(ms / 60000.0) * 60000.0 / 86400000.0;
}

TStartCheckZUV880 CheckStartTimeZUV880(bool scheduled, TDateTime start, bool forTransfer, TDateTime now) {
  if (!scheduled) return scStartOk;
  if (start == 0) return scStartMissing;
  // Times are in days, so 120 / 86400 is two minutes. Without a transfer this is not tested, and a
  // configuration that is only saved may carry a start in the past. A start equal to the limit
  // passes.
  if (forTransfer && start < now + 120.0 / 86400.0) return scStartTooEarly;
  return scStartOk;
}

std::string StartCheckMessageZUV880(TStartCheckZUV880 check) {
  switch (check) {
    case scStartMissing: return std::string(LoadLangString(rsEnterTheStartDateAnd));
    case scStartTooEarly: return std::string(LoadLangString(rsTheSelectedStartTimeIs));
    default: return {};
  }
}

bool StartNowEnabledZUV880(bool transfer, bool scheduled) { return transfer && !scheduled; }

std::string StartDateFormatZUV880(int languageId) { return languageId == LANG_GERMAN ? "dd.mm.yyyy" : "dd/mm/yyyy"; }

std::string TransferCaptionZUV880(TDateTime start, int languageId) {
  if (start == 0) return std::string(LoadLangString(rsTransferConfigurationToTheData));
  // The separators are the ones of the pattern, not the locale's.
  TFormatSettings fs = FormatSettings;
  // Set on a local copy, so the global FormatSettings keeps its separators. The language test has
  // to stay the same as in StartDateFormatZUV880.
  fs.DateSeparator = languageId == LANG_GERMAN ? '.' : '/';
  fs.TimeSeparator = ':';
  return FormatLangString(rsTransferConfigurationAndStartAt,
                          FormatDateTime(StartDateFormatZUV880(languageId), start, fs).c_str(),
                          FormatDateTime("hh:nn", start, fs).c_str());
}

int RecordWizardResultZUV880(bool transfer, bool startSet, bool startNow) {
  // Without a transfer the start flags have no effect on the code.
  if (!transfer) return 1;
  return startSet || startNow ? 333333 : 111111;
}

bool SaveRecordConfigurationZUV880(const std::string& file, const TZUV880& copy) {
  // Remembers whether the callback has shown its text, so that one failure does not bring up two
  // boxes.
  bool shown = false;
  try {
    return SaveConfigurationFileZUV880(file, copy, nullptr, [&shown](const std::string& text, TZuvExceptionCode) {
      ZuvDlg().ShowErrMsg(text);
      shown = true;
    });
  } catch (const EZuv& e) {
    // A file that cannot be made or written raises without a box of its
    // own: say why here, so Finish can stay open silently.
    if (!shown) ZuvDlg().ShowErrMsg(std::string(LoadLangString(rsTheConfigurationCouldNotBe)) + "\n" + e.what());
    throw;
  }
}

TRecordFinishResultZUV880 FinishRecordWizardZUV880(TController& controller, const TRecordFinishZUV880& in) {
  TRecordFinishResultZUV880 r;
  const auto* setup = dynamic_cast<const TZUV880*>(controller.ZUVSetup());
  // Another family's setup, or none, ends Finish with result 0 and no box.
  if (setup == nullptr) return r;
  // True at once when nothing is to be transferred; otherwise the controller must take logger
  // orders and be virtual or have an active port. Run before and after the file dialog, because
  // the logger can go away while it is open.
  const auto transferAvailable = [&] {
    if (!in.transfer || (controller.AcceptsLoggerOrders() && (controller.IsVirtual() || controller.ActivePort())))
      return true;
    ZuvDlg().ShowErrMsg(std::string(LoadLangString(rsTheDataLoggerIsUnavailable)));
    return false;
  };
  // Read against the clock each time it runs: the save dialog may stand
  // open for minutes.
  const auto startInTime = [&] {
    const TStartCheckZUV880 check = CheckStartTimeZUV880(in.scheduled, in.start, in.transfer, in.now());
    if (check == scStartOk) return true;
    ZuvDlg().ShowErrMsg(StartCheckMessageZUV880(check));
    r.page = rfpStartTime;
    return false;
  };
  if (!EditableVersion(setup->FSettingsVersion)) return r;
  // Has to come before the rows are used, since the copy step below indexes with `selected`.
  if (const int row = FirstRowWithoutPeriodZUV880(in.rows); row >= 0) {
    ZuvDlg().ShowErrMsg(std::string(LoadLangString(rsChooseVamoPortRates)));
    r.page = rfpSamplePeriods;
    r.row = row;
    return r;
  }
  if (!transferAvailable() || !startInTime()) return r;
  std::string file;
  if (in.save) {
    // A missing callback counts as a cancelled dialog: the wizard stays open, without a box, on no
    // particular page.
    if (!in.selectFile || !in.selectFile(file)) return r;
    if (!transferAvailable() || !startInTime()) return r;
  }

  // `base` owns the copy and `copy` is only a typed view of it. All edits go there until the save
  // has succeeded.
  std::unique_ptr<TBaseZUV> base = setup->createCopy();
  auto* copy = dynamic_cast<TZUV880*>(base.get());
  if (copy == nullptr || !EditableVersion(copy->FSettingsVersion)) return r;
  copy->FVamoPortRules.Clear();
  // The row's index is its port number, because PortRowsZUV880 builds the rows in port order.
  for (std::size_t i = 0; i < in.rows.size(); ++i)
    copy->FVamoPortRules.Set(static_cast<std::int32_t>(i),
                             in.rows[i].periods[static_cast<std::size_t>(in.rows[i].selected)]);
  // The sensor rules go as well, so the periods chosen per port are the only rules left.
  copy->FVamoSensorRules.Clear();
  copy->FRecordStoreMode =
      ChosenStoreModeZUV880(copy->FRecordStoreMode, in.continueChecked, in.stopChecked, copy->FSettingsJson);
  // Relies on `start` being 0 when nothing is scheduled: the start check does not look at an
  // unscheduled start, and a value left in it would be stored here and counted as a start in the
  // result.
  copy->FStartAt = in.start;
  copy->ConfigSections().RecordSection().isChanged = true;

  if (in.save) {
    const std::string failed(LoadLangString(rsTheConfigurationCouldNotBe));
    try {
      if (!in.saveFile || !in.saveFile(file, *copy)) {
        ZuvDlg().ShowErrMsg(failed);
        return r;
      }
    } catch (const EZuv&) {
      return r;  // the save has said why
    } catch (const std::exception& e) {
      ZuvDlg().ShowErrMsg(failed + "\n" + e.what());
      return r;
    }
    // A save that took long may have carried the start into the past.
    if (!startInTime()) return r;
  }
  // Built before the controller's setup is touched, so an exception while making the order leaves
  // that setup unchanged.
  if (in.transfer) r.configuration = std::make_shared<TOrderConfiguration>(*copy);
  controller.ZUVSetup()->copyFrom(*copy);
  r.result = RecordWizardResultZUV880(in.transfer, in.start != 0, in.startNow);
  return r;
}

}  // namespace zuv
