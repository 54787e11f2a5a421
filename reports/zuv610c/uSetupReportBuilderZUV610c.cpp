#include "reports/zuv610c/uSetupReportBuilderZUV610c.h"

#include <fmt/format.h>

#include <cmath>
#include <typeinfo>

#include "core/ubController.h"
#include "core/ubConvert.h"
#include "core/ucLanguage.h"
#include "drivers/zuv610c/uControllerZUV610c.h"
#include "reports/ucSetupReportExportService.h"
#include "reports/ucSetupReportTemplate.h"
#include "shell/setup/ubRateTable.h"

namespace zuv {

namespace {

std::string L(TLangString r) { return std::string(LoadLangString(r)); }
std::string YesNo(bool b) { return L(b ? rsYes : rsNo); }

const TZuvChannelInfo& Effective(const TChannelZUV610c& ch) {
  if (ch.DispInfo.bEnabled) return ch.DispInfo;
  if (ch.BaseInfo.bEnabled) return ch.BaseInfo;
  return ch.DeviceInfo;
}

// A date-time field never written reads 0 (1899-12-30): shown as "---".
std::string DateTimeText(const std::string& pattern, TDateTime t) {
  if (t == 0) return "---";
  return FormatDateTime(pattern, t);
}

}  // namespace

std::string TSetupReportBuilderZUV610c::TemplateName() const { return kTemplateZUV610c; }

void TSetupReportBuilderZUV610c::BuildSections(TBaseZUV& model, TSetupReportDocument& document) {
  TZUV610c& zuv = dynamic_cast<TZUV610c&>(model);  // std::bad_cast for another family's model
  struct Clear {
    TSetupReportBuilderZUV610c& b;
    ~Clear() {
      b.FDocument = nullptr;
      b.FZUV = nullptr;
    }
  } clear{*this};
  FDocument = &document;
  FZUV = &zuv;
  addInformation();
  addDeviceConfiguration();
  addRecording();
  addCalibration();
}

bool TSetupReportBuilderZUV610c::taskHidden(const TChannelZUV610c& ch) const {
  const int t = ch.MTaskNo;
  return t >= 0 && t < FZUV->MTasks().Count() && FZUV->MTasks()[t]->isHidden();
}

void TSetupReportBuilderZUV610c::addInformation() {
  TZUV610c& z = *FZUV;
  auto& s = FDocument->AddSection(L(rsDataLoggerInformation));
  s.LayoutKind = srslReportInfo;

  auto& info = AddKeyValueTable(s, L(rsDeviceInformation));
  info.AddRow({L(rsModel), FController != nullptr ? FController->getDisplayName() : std::string()});
  info.AddRow({L(rsFirmware), VersionToText(z.ID.VER)});
  info.AddRow({L(rsSerialNumber), std::to_string(z.SN)});
  info.AddRow({L(rsRecordingStatus), RecordStateText(z.hasRecordInfo(), z.STATE, z.REC_CTRL)});
  info.AddRow({L(rsFreeMemory), z.getMemoryCapacity()});
  info.AddRow({L(rsClockDifferenceToPC), FormatDurationText(z.VALID_DIFFTIME, z.DIFFTIME)});
  info.AddRow({L(rsLastConfigurationChange), DateTimeText(GetDateTimePattern(0), z.CFG_TIME)});

  auto& readings = AddCompactGridTable(s, L(rsCurrentReadings), {"", "", "", "", ""});
  readings.SetColumnWeights({20, 20, 20, 20, 20});
  readings.ShowHeader = false;
  std::vector<std::string> cells;
  auto flush = [&] {
    if (cells.empty()) return;
    cells.resize(5);
    MarkMetricCells(&readings.AddRow(cells));
    cells.clear();
  };
  for (int i = 0; i < z.Channels().Count(); ++i) {
    const TChannelZUV610c* ch = z.Channel(i);
    if (ch == nullptr || !ch->Enabled) continue;
    cells.push_back(ch->getName() + "\r\n" + ReportReadingText(ch->fValue) + " " + ch->GetUnit());
    if (cells.size() == 5) flush();
  }
  flush();

  auto& status = AddGridTable(s, L(rsConfigurationSectionStatus), {L(rsConfigurationSection), L(rsConfigurationSectionStatus)});
  status.SetColumnWeights({33, 67});
  const TCfgManager& cm = z.ConfigSections();
  for (const TConfigSection* sec : {&cm.Device(), &cm.RecordSection(), &cm.Calibration()}) {
    auto& r = status.AddRow({sec->Caption, L(sec->isChanged ? rsModifiedNotYetWrittenTo : rsReadOutFromDataLogger)});
    MarkAccentCell(&r, 0);
  }
}

void TSetupReportBuilderZUV610c::addDeviceConfiguration() {
  TZUV610c& z = *FZUV;
  auto& s = FDocument->AddSection(L(rsDeviceConfiguration));
  s.LayoutKind = srslDevice;

  auto& basic = AddKeyValueTable(s, L(rsBasicSettings));
  MarkMetricCell(&basic.AddRow({L(rsLoggerName), z.ZUVNAME}), 1);

  auto listed = [&](const TChannelZUV610c& ch) {
    return (ch.VamoChannelType == 0 || ch.VamoChannelType == 2) && ch.Enabled && !taskHidden(ch);
  };
  auto calibratedCell = [&](TSetupReportTableRow& r, int i, const TChannelZUV610c& ch) {
    if (ch.DeviceInfo.nOption != 0) MarkWarningCell(&r, i);
    else if (ch.Cal.bEnabled) MarkPositiveCell(&r, i);
    else MarkInactiveCell(&r, i);
  };

  auto& eff = AddGridTable(s, L(rsMeasurementChannelsEffectiveQuantitySettings),
                           {L(rsID), L(rsName), L(rsUnit), L(rsFormat), L(rsCalibrated)});
  eff.SetColumnWeights({8, 32, 16, 20, 24});
  for (int i = 0; i < z.Channels().Count(); ++i) {
    const TChannelZUV610c* ch = z.Channel(i);
    if (ch == nullptr || !listed(*ch)) continue;
    const TZuvChannelInfo& q = Effective(*ch);
    // With the output quantity chosen the format is the one last read from
    // the logger, as the device wizards show it.
    const int fmt = &q == &ch->DispInfo ? ch->Info.nDispFmt : q.nDispFmt;
    const std::string cal = ch->DeviceInfo.nOption != 0 ? L(rsNotEditable) : YesNo(ch->Cal.bEnabled);
    auto& r = eff.AddRow({std::to_string(i + 1), q.sName, q.sUnit, DecimalsToFormatMask(fmt), cal});
    calibratedCell(r, 4, *ch);
  }

  auto quantityTable = [&](TLangString title, auto pick) {
    auto& t = AddGridTable(s, L(title), {L(rsID), L(rsEnabled), L(rsName), L(rsUnit), L(rsFormat), L(rsGain), L(rsOffset)});
    t.SetColumnWeights({7, 10, 21, 10, 8, 22, 22});
    for (int i = 0; i < z.Channels().Count(); ++i) {
      const TChannelZUV610c* ch = z.Channel(i);
      if (ch == nullptr || !listed(*ch)) continue;
      const TZuvChannelInfo& q = pick(*ch);
      auto& r = t.AddRow({std::to_string(i + 1), YesNo(q.bEnabled), q.sName, q.sUnit, DecimalsToFormatMask(q.nDispFmt),
                          ReportSingleText(q.dGain), ReportSingleText(q.dOfs)});
      if (q.bEnabled) MarkPositiveCell(&r, 1);
      else MarkInactiveCell(&r, 1);
    }
  };
  quantityTable(rsMeasurementChannelsCustomBaseQuantity,
                [](const TChannelZUV610c& ch) -> const TZuvChannelInfo& { return ch.BaseInfo; });
  quantityTable(rsMeasurementChannelsCustomOutputQuantity,
                [](const TChannelZUV610c& ch) -> const TZuvChannelInfo& { return ch.DispInfo; });
}

void TSetupReportBuilderZUV610c::addRecording() {
  TZUV610c& z = *FZUV;
  auto& s = FDocument->AddSection(L(rsRecording));
  s.LayoutKind = srslRecord;

  auto& ctrl = AddKeyValueTable(s, L(rsRecordingControl));
  std::string mode;
  switch (z.REC_STARTMODE) {
    case 2: mode = L(rsStartDateTime); break;
    case 3: mode = L(rsWhenTheBlueButtonOn); break;
    case 4: mode = L(rsWhenTheFollowingVoltageIs); break;
    default: mode = L(rsImmediately); break;
  }
  MarkNeutralCell(&ctrl.AddRow({L(rsStartMode), mode}), 1);
  if (z.REC_STARTMODE == 2) {
    const std::string pattern = FormatSettings.ShortDateFormat + " hh:nn";
    MarkMetricCell(&ctrl.AddRow({L(rsAtTheFollowingDateAnd), DateTimeText(pattern, z.REC_STARTTIME)}), 1);
    if (z.REC_STOPMODE == 2)
      MarkMetricCell(&ctrl.AddRow({L(rsStopTheRecordingAtThe), DateTimeText(pattern, z.REC_STOPTIME)}), 1);
  }

  // Task intervals of this family count in 1/512 s; the texts are the
  // wizard's, a rate the list lacks shown as its interval.
  const TRateTable& table = RateTableZUV610c();
  auto& rates = AddKeyValueTable(s, L(rsMeasurementParametersToBeRecorded));
  for (int i = 0; i < z.MTasks().Count(); ++i) {
    const TMTaskZUV610c* t = z.Task(i);
    if (t == nullptr || t->isHidden()) continue;
    if (z.isRecActive(i)) MarkMetricCell(&rates.AddRow({t->Name, table.Text(t->MeasRate)}), 1);
    else MarkInactiveCell(&rates.AddRow({t->Name, table.Text(0)}), 1);
  }

  auto& opts = AddKeyValueTable(s, L(rsRecordingOptions));
  AddCheckboxRow(opts, L(rsBlueLEDFlashesDuringRecording), (z.REC_OPT2 & 0x40u) != 0);
  AddCheckboxRow(opts, L(rsOverwriteOldDataWhenMemory), (z.REC_OPT2 & 0x01u) == 0);
  AddCheckboxRow(opts, L(rsAcknowledgeAlarmsWithBlueButton), (z.REC_OPT2 & 0x10u) != 0);
  if (const int marker = z.MTasks().findTaskID(36); marker >= 0)
    AddCheckboxRow(opts, L(rsUseBlueButtonAsMarker), z.isRecActive(marker));

  const bool thresholds = (z.REC_OPT2 & 0x04u) != 0;
  auto& th = AddKeyValueTable(s, L(rsThresholds));
  auto& thr = th.AddRow({L(rsThresholds), L(thresholds ? rsOn : rsOff)});
  if (thresholds) MarkPositiveCell(&thr, 1);
  else MarkInactiveCell(&thr, 1);

  if (z.hasExternalControl()) {
    auto& alarm = AddKeyValueTable(s, L(rsAlarmOutput));
    MarkWarningCell(&alarm.AddRow({L(rsOnAlarm), L(rsClosed0V)}), 1);
  }

  if (thresholds) {
    auto& g = AddGridTable(s, L(rsThresholds),
                           {L(rsID), L(rsName), L(rsRecordingCondition), L(rsAlarmCondition), L(rsT1), L(rsT2), L(rsUnit),
                            L(rsCrossChannel)});
    g.SetColumnWeights({6, 14, 22, 13, 9, 9, 8, 19});
    for (int i = 0; i < z.Channels().Count(); ++i) {
      const TChannelZUV610c* ch = z.Channel(i);
      if (ch == nullptr || !ch->Enabled || i >= z.Limits().Count() || taskHidden(*ch)) continue;
      const TZuvChannelLimit& lim = *z.Limits()[i];
      auto& r = g.AddRow({std::to_string(i + 1), ch->getName(), TZUV::getLimitRecConditionText(lim.rec_condition),
                          TZUV::getLimitAlarmConditionText(lim.alarm_condition), ReportDoubleText(lim.limit_L1),
                          ReportDoubleText(lim.limit_L2), ch->GetUnit(), TZUV::getLimitOnOffText(lim.global_trigger_enabled)});
      MarkNeutralCell(&r, 2);
      MarkWarningCell(&r, 3);
      if (lim.global_trigger_enabled) MarkPositiveCell(&r, 7);
      else MarkInactiveCell(&r, 7);
    }
  }
}

void TSetupReportBuilderZUV610c::addCalibration() {
  TZUV610c& z = *FZUV;
  auto& s = FDocument->AddSection(L(rsCalibration));
  s.LayoutKind = srslCalibration;
  auto& g = AddGridTable(s, "",
                         {L(rsID), L(rsName), L(rsUnit), L(rsCalibrated), L(rsP1Setpoint), L(rsP1ActualValue),
                          L(rsP2Setpoint), L(rsP2ActualValue)});
  g.SetColumnWeights({7, 21, 13, 11, 12, 12, 12, 12});
  for (int i = 0; i < z.Channels().Count(); ++i) {
    const TChannelZUV610c* ch = z.Channel(i);
    if (ch == nullptr || !ch->Enabled || ch->VamoChannelType != 0 || taskHidden(*ch)) continue;
    const TZuvChannelInfo& q = Effective(*ch);
    std::vector<std::string> cells{std::to_string(i + 1), q.sName, q.sUnit};
    if (ch->DeviceInfo.nOption != 0) {
      cells.insert(cells.end(), {L(rsNotEditable), "---", "---", "---", "---"});
    } else {
      cells.insert(cells.end(), {YesNo(ch->Cal.bEnabled), ReportSingleText(ch->Cal.P1S), ReportSingleText(ch->Cal.P1I),
                                 ReportSingleText(ch->Cal.P2S), ReportSingleText(ch->Cal.P2I)});
    }
    auto& r = g.AddRow(cells);
    if (ch->DeviceInfo.nOption != 0) MarkWarningCell(&r, 3);
    else if (ch->Cal.bEnabled) MarkPositiveCell(&r, 3);
    else MarkInactiveCell(&r, 3);
  }
}

void RegisterSetupReportBuilderZUV610c() {
  RegisterSetupReportBuilder(SetupReportControllerClass<TControllerZUV610c>(),
                             SetupReportBuilderClass<TSetupReportBuilderZUV610c>());
}

}  // namespace zuv
