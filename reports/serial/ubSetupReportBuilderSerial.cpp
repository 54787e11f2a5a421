/*
 * Turns a serial logger's model into report tables and marks cells by column so that states stand
 * out. The channel tables run through ForChannels, which hands on a channel's position in the
 * whole model, so a filtered table keeps the original numbers in its ID column. Rows are filled
 * first and marked afterwards by column index, so a changed cell order needs changed indexes too.
 * AddInformationSection writes to FDocument and therefore has to run inside BuildWith; the other
 * table methods receive their section or document as an argument.
 */
#include "reports/serial/ubSetupReportBuilderSerial.h"

#include "core/ubController.h"
#include "core/ubConvert.h"
#include "shell/setup/ubDeviceChannels.h"

namespace zuv {

std::string TSetupReportBuilderSerial::DateTimeText(const std::string& pattern, TDateTime t) {
  // Only exactly 0 counts as unset, so a value of 0.5 is still formatted, as noon.
  if (t == 0) return "---";
  return FormatDateTime(pattern, t);
}

void TSetupReportBuilderSerial::MarkOnOffCell(TSetupReportTableRow& r, int i, bool on) {
  if (on) MarkPositiveCell(&r, i);
  else MarkInactiveCell(&r, i);
}

void TSetupReportBuilderSerial::AddOnOffRow(TSetupReportTableBlock& t, const std::string& label, bool on) {
  MarkOnOffCell(t.AddRow({label, L(on ? rsOn : rsOff)}), 1, on);
}

std::string TSetupReportBuilderSerial::CalibratedText(const TChannelSerial& ch) {
  // A non-zero nOption outranks bEnabled. MarkCalibratedCell repeats this test, and the two must
  // stay in step or the text and its marking would disagree.
  return ch.DeviceInfo.nOption != 0 ? L(rsNotEditable) : YesNo(ch.Cal.bEnabled);
}

void TSetupReportBuilderSerial::MarkCalibratedCell(TSetupReportTableRow& r, int i, const TChannelSerial& ch) {
  if (ch.DeviceInfo.nOption != 0) MarkWarningCell(&r, i);
  else MarkOnOffCell(r, i, ch.Cal.bEnabled);
}

const TMTaskZUV* TSetupReportBuilderSerial::TaskOf(const TZUV& z, const TChannelSerial& ch) {
  const int t = ch.MTaskNo;
  // With four tasks, 0 to 3 name a task while -1 and 4 give nullptr, so callers have to test the
  // result.
  return t >= 0 && t < z.MTasks().Count() ? z.MTasks()[t] : nullptr;
}

void TSetupReportBuilderSerial::ForChannels(const TZUV& z, const TChannelFilter& listed,
                                            const std::function<void(int, const TChannelSerial&)>& fn) {
  for (int i = 0; i < z.Channels().Count(); ++i) {
    // The cast gives null for a channel of another kind, which is skipped before the filter sees
    // it. The index still counts it: if position 1 is not serial, the next channel is passed as 2
    // and shown as ID 3.
    const auto* ch = dynamic_cast<const TChannelSerial*>(z.Channels()[i]);
    if (ch != nullptr && listed(i, *ch)) fn(i, *ch);
  }
}

void TSetupReportBuilderSerial::AddInformationSection(const TZUVSerial& z, const std::vector<std::string>& readings,
                                                      bool compactStatus) {
  auto& s = FDocument->AddSection(L(rsDataLoggerInformation));
  s.LayoutKind = srslReportInfo;

  auto& info = AddKeyValueTable(s, L(rsDeviceInformation));
  // FController is set only during Build, so outside it the model cell stays empty.
  info.AddRow({L(rsModel), FController != nullptr ? FController->getDisplayName() : std::string()});
  info.AddRow({L(rsFirmware), VersionToText(z.ID.VER)});
  info.AddRow({L(rsSerialNumber), std::to_string(z.SN)});
  info.AddRow({L(rsRecordingStatus), RecordStateText(z.hasRecordInfo(), z.STATE, z.REC_CTRL)});
  info.AddRow({L(rsFreeMemory), z.getMemoryCapacity()});
  info.AddRow({L(rsClockDifferenceToPC), FormatDurationText(z.VALID_DIFFTIME, z.DIFFTIME)});
  info.AddRow({L(rsLastConfigurationChange), DateTimeText(GetDateTimePattern(0), z.CFG_TIME)});

  auto& grid = AddCompactGridTable(s, L(rsCurrentReadings), {"", "", "", "", ""});
  grid.SetColumnWeights({20, 20, 20, 20, 20});
  grid.ShowHeader = false;
  // Seven readings give two rows: the first takes 0 to 4, the second starts at 5 and ends at
  // min(10, 7), so it holds two cells and is padded with three. No readings give no row.
  for (std::size_t at = 0; at < readings.size(); at += 5) {
    std::vector<std::string> row(readings.begin() + static_cast<std::ptrdiff_t>(at),
                                 readings.begin() + static_cast<std::ptrdiff_t>(std::min(at + 5, readings.size())));
    row.resize(5);
    // Marking after the padding is harmless, since MarkMetricCells passes over blank cells.
    MarkMetricCells(&grid.AddRow(row));
  }

  const std::vector<std::string> captions{L(rsConfigurationSection), L(rsConfigurationSectionStatus)};
  auto& status = compactStatus ? AddCompactGridTable(s, L(rsConfigurationSectionStatus), captions)
                               : AddGridTable(s, L(rsConfigurationSectionStatus), captions);
  status.SetColumnWeights({33, 67});
  const TCfgManager& cm = z.ConfigSections();
  for (const TConfigSection* sec : {&cm.Device(), &cm.RecordSection(), &cm.Calibration()}) {
    // isChanged selects between "modified, not yet written" and "read out", so the grid shows
    // whether the settings in this report already match what was read from the logger.
    auto& r = status.AddRow({sec->Caption, L(sec->isChanged ? rsModifiedNotYetWrittenTo : rsReadOutFromDataLogger)});
    MarkAccentCell(&r, 0);
  }
}

std::string TSetupReportBuilderSerial::ReadingCell(const std::string& name, const TChannelSerial& ch) {
  // A value of 21.5 with the name "T1" and the unit "V" gives "T1", a line break and "21.50 V".
  return name + "\r\n" + ReportReadingText(ch.fValue) + " " + ch.GetUnit();
}

void TSetupReportBuilderSerial::AddEffectiveQuantities(TSetupReportSection& s, const TZUV& z,
                                                       const TChannelFilter& listed,
                                                       const std::vector<std::int32_t>& weights, bool formatAsRead) {
  auto& eff = AddGridTable(s, L(rsMeasurementChannelsEffectiveQuantitySettings),
                           {L(rsID), L(rsName), L(rsUnit), L(rsFormat), L(rsCalibrated)});
  eff.SetColumnWeights(weights);
  ForChannels(z, listed, [&](int i, const TChannelSerial& ch) {
    const TZuvChannelInfo& q = shell::EffectiveQuantity(ch);
    // The output quantity is recognised by address, not by content: q has to stay a reference,
    // because a local copy would never compare equal to ch.DispInfo and formatAsRead would lose
    // its effect.
    const int fmt = formatAsRead && &q == &ch.DispInfo ? ch.Info.nDispFmt : q.nDispFmt;
    auto& r = eff.AddRow({std::to_string(i + 1), q.sName, q.sUnit, DecimalsToFormatMask(fmt), CalibratedText(ch)});
    MarkCalibratedCell(r, 4, ch);
  });
}

void TSetupReportBuilderSerial::AddCustomQuantities(TSetupReportSection& s, const TZUV& z,
                                                    const TChannelFilter& listed) {
  // The same grid is built twice, for the base and then the output quantity; the member pointer
  // tells the row code which of the two to read.
  for (const auto& [title, pick] : {std::pair{rsMeasurementChannelsCustomBaseQuantity, &TChannelSerial::BaseInfo},
                                    {rsMeasurementChannelsCustomOutputQuantity, &TChannelSerial::DispInfo}}) {
    auto& t = AddGridTable(s, L(title), {L(rsID), L(rsEnabled), L(rsName), L(rsUnit), L(rsFormat), L(rsGain), L(rsOffset)});
    t.SetColumnWeights({7, 10, 21, 10, 8, 22, 22});
    // C++17 does not let a lambda capture a structured binding by default, hence the explicit copy
    // of pick.
    ForChannels(z, listed, [&, pick = pick](int i, const TChannelSerial& ch) {
      const TZuvChannelInfo& q = ch.*pick;
      // A disabled quantity keeps its row and values; only the Enabled cell tells the difference.
      auto& r = t.AddRow({std::to_string(i + 1), YesNo(q.bEnabled), q.sName, q.sUnit, DecimalsToFormatMask(q.nDispFmt),
                          ReportSingleText(q.dGain), ReportSingleText(q.dOfs)});
      MarkOnOffCell(r, 1, q.bEnabled);
    });
  }
}

void TSetupReportBuilderSerial::AddRecordingControl(TSetupReportSection& s, const TZUVSerial& z) {
  auto& ctrl = AddKeyValueTable(s, L(rsRecordingControl));
  std::string mode;
  // Modes other than 2, 3 and 4 read as an immediate start.
  switch (z.REC_STARTMODE) {
    case 2: mode = L(rsStartDateTime); break;
    case 3: mode = L(rsWhenTheBlueButtonOn); break;
    case 4: mode = L(rsWhenTheFollowingVoltageIs); break;
    default: mode = L(rsImmediately); break;
  }
  MarkNeutralCell(&ctrl.AddRow({L(rsStartMode), mode}), 1);
  // Times appear only for a start by date. The stop time is nested here, so stop mode 2 combined
  // with another start mode adds no row.
  if (z.REC_STARTMODE == 2) {
    // In this pattern "nn" stands for minutes, as "mm" also means the month.
    const std::string pattern = FormatSettings.ShortDateFormat + " hh:nn";
    MarkMetricCell(&ctrl.AddRow({L(rsAtTheFollowingDateAnd), DateTimeText(pattern, z.REC_STARTTIME)}), 1);
    if (z.REC_STOPMODE == 2)
      MarkMetricCell(&ctrl.AddRow({L(rsStopTheRecordingAtThe), DateTimeText(pattern, z.REC_STOPTIME)}), 1);
  }
}

void TSetupReportBuilderSerial::AddTaskRates(TSetupReportSection& s, const TZUV& z, const TRateTable& table,
                                             const TTaskFilter& listed) {
  auto& rates = AddKeyValueTable(s, L(rsMeasurementParametersToBeRecorded));
  for (int i = 0; i < z.MTasks().Count(); ++i) {
    const auto* t = dynamic_cast<const TMTaskSerial*>(z.MTasks()[i]);
    if (t == nullptr || !listed(*t)) continue;
    // SerialIsRecActive is asked by position among all tasks, so i must not be replaced by a count
    // of the listed ones. An inactive task shows the table's text for rate 0 instead of its stored
    // MeasRate.
    if (SerialIsRecActive(z, i)) MarkMetricCell(&rates.AddRow({t->Name, table.Text(t->MeasRate)}), 1);
    else MarkInactiveCell(&rates.AddRow({t->Name, table.Text(0)}), 1);
  }
}

void TSetupReportBuilderSerial::AddThresholdsSwitch(TSetupReportSection& s, bool on) {
  AddOnOffRow(AddKeyValueTable(s, L(rsThresholds)), L(rsThresholds), on);
}

void TSetupReportBuilderSerial::AddAlarmOutput(TSetupReportSection& s, bool open) {
  auto& alarm = AddKeyValueTable(s, L(rsAlarmOutput));
  // Both levels are marked as a warning, because the row describes the alarm state either way.
  MarkWarningCell(&alarm.AddRow({L(rsOnAlarm), L(open ? rsOpen3V : rsClosed0V)}), 1);
}

void TSetupReportBuilderSerial::AddThresholdGrid(TSetupReportSection& s, const TZUVSerial& z,
                                                 const TChannelFilter& listed, const std::vector<std::int32_t>& weights,
                                                 bool bleColumn) {
  std::vector<std::string> captions{L(rsID), L(rsName), L(rsRecordingCondition), L(rsAlarmCondition),
                                    L(rsT1), L(rsT2), L(rsUnit), L(rsCrossChannel)};
  // The BLE column goes last so that the column indexes used for marking below hold with and
  // without it. The grid then has nine columns instead of eight, and weights has to suit that.
  if (bleColumn) captions.push_back(L(rsBLECondition));
  auto& g = AddGridTable(s, L(rsThresholds), captions);
  g.SetColumnWeights(weights);
  // Limits belong to channels by position. The count is tested before listed is called, which
  // keeps Limits()[i] in range: with eight channels and six limits, the last two channels get no
  // row.
  ForChannels(z, [&](int i, const TChannelSerial& ch) { return i < z.Limits().Count() && listed(i, ch); },
              [&](int i, const TChannelSerial& ch) {
                const TZuvChannelLimit& lim = *z.Limits()[i];
                std::vector<std::string> cells{
                    std::to_string(i + 1), ch.getName(), TZUV::getLimitRecConditionText(lim.rec_condition),
                    TZUV::getLimitAlarmConditionText(lim.alarm_condition), ReportDoubleText(lim.limit_L1),
                    ReportDoubleText(lim.limit_L2), ch.GetUnit(), TZUV::getLimitOnOffText(lim.global_trigger_enabled)};
                if (bleColumn) cells.push_back(TZUV::getLimitBleConditionText(lim.ble_condition));
                auto& r = g.AddRow(cells);
                MarkNeutralCell(&r, 2);
                MarkWarningCell(&r, 3);
                MarkOnOffCell(r, 7, lim.global_trigger_enabled);
                if (bleColumn) MarkNeutralCell(&r, 8);
              });
}

void TSetupReportBuilderSerial::AddCalibrationSection(TSetupReportDocument& d, const TZUV& z,
                                                      const TChannelFilter& listed) {
  auto& s = d.AddSection(L(rsCalibration));
  s.LayoutKind = srslCalibration;
  auto& g = AddGridTable(s, "",
                         {L(rsID), L(rsName), L(rsUnit), L(rsCalibrated), L(rsP1Setpoint), L(rsP1ActualValue),
                          L(rsP2Setpoint), L(rsP2ActualValue)});
  // One weight for each of the eight columns, adding up to 100.
  g.SetColumnWeights({7, 21, 13, 11, 12, 12, 12, 12});
  ForChannels(z, listed, [&](int i, const TChannelSerial& ch) {
    const TZuvChannelInfo& q = shell::EffectiveQuantity(ch);
    std::vector<std::string> cells{std::to_string(i + 1), q.sName, q.sUnit, CalibratedText(ch)};
    // Channels that cannot be edited get dashes in place of the four calibration points, so every
    // row still fills eight cells.
    if (ch.DeviceInfo.nOption != 0)
      cells.insert(cells.end(), {"---", "---", "---", "---"});
    else
      cells.insert(cells.end(), {ReportSingleText(ch.Cal.P1S), ReportSingleText(ch.Cal.P1I),
                                 ReportSingleText(ch.Cal.P2S), ReportSingleText(ch.Cal.P2I)});
    MarkCalibratedCell(g.AddRow(cells), 3, ch);
  });
}

}  // namespace zuv
