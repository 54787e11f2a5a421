/*
 * Fills a setup report document from the setup copy of a logger. BuildSections keeps the model and
 * the document in two members while it runs, and the section methods read and write through them,
 * so they work only when called from there. The information section is built in every case; the
 * device and record sections depend on the settings version. For the record section the per-sensor
 * rules are parsed once from the settings JSON, then handed both to the port table, which works
 * out what applies at each port, and to the sensor table, which lists the rules themselves.
 */
#include "drivers/zuv880/report/uSetupReportBuilderZUV880.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <map>
#include <typeinfo>

#include "core/ubController.h"
#include "core/ubConvert.h"
#include "core/ucLanguage.h"
#include "drivers/zuv880/uControllerZUV880.h"
#include "drivers/zuv880/uSettingsZUV880.h"
#include "reports/ucSetupReportExportService.h"
#include "reports/ucSetupReportTemplate.h"

namespace zuv {

namespace {

using json = TJsonZUV880;

std::string L(TLangString r) { return std::string(LoadLangString(r)); }

// Ports count from 0 in the model and from 1 in the report, so ports 0 to 7 are printed as 1 to 8.
constexpr int kVamoPortCount = 8;
// The only settings version the wizards edit; the report of any other
// shows placeholders for its device and record sections.
constexpr std::uint32_t kEditableSettingsVersion = 1;

// Bytes as mebibytes with at most one decimal ("8", "1", "1.5").
std::string MegabyteText(std::uint64_t bytes) {
  // 1572864 bytes give "1.5" and 8388608 give "8.0", which is cut to "8". The cut must come before
  // the separator is replaced: with a decimal comma the text would end in ",0" and no longer
  // match.
  std::string s = fmt::format("{:.1f}", static_cast<double>(bytes) / 1048576.0);
  if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  if (const auto dot = s.find('.'); dot != std::string::npos) s[dot] = FormatSettings.DecimalSeparator;
  return s;
}

// The firmware text up to its first "-" ("1.4.2" of "1.4.2-12-gabc").
std::string FirmwareText(const std::string& version) { return version.substr(0, version.find('-')); }

// A whole JSON number as a signed 64-bit value; false for any other value,
// and for a number outside that range (a logger's file may hold anything).
bool WholeNumber(const json& v, std::int64_t& out) {
  // Unsigned values are tested first because the signed test below also accepts them, and reading
  // one above the signed maximum there would change its value.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
    out = static_cast<std::int64_t>(u);
    return true;
  }
  if (v.is_number_integer()) {
    out = v.get<std::int64_t>();
    return true;
  }
  // A float counts when it has no fraction: 3.0 gives 3, while 2.5, NaN and infinity are refused.
  // The range test must precede the cast, which is undefined for a value that does not fit.
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // 2^63 itself does not fit; every double below it that is whole does.
    if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
      return false;
    out = static_cast<std::int64_t>(d);
    return true;
  }
  return false;
}

}  // namespace

std::string TSetupReportBuilderZUV880::TemplateName() const { return kTemplateZUV880; }

void TSetupReportBuilderZUV880::BuildSections(TBaseZUV& model, TSetupReportDocument& document) {
  TZUV880& zuv = dynamic_cast<TZUV880&>(model);  // std::bad_cast for another family's model
  // Resets both members on every way out, the early return and an exception included, because the
  // model and the document belong to the caller and may be gone afterwards.
  struct Clear {
    TSetupReportBuilderZUV880& b;
    ~Clear() {
      b.FDocument = nullptr;
      b.FZUV = nullptr;
    }
  } clear{*this};
  FZUV = &zuv;
  FDocument = &document;
  AddInfoSection();
  if (FZUV->FSettingsVersion == kEditableSettingsVersion) {
    AddDeviceSection();
    AddRecordSection();
    return;
  }
  const std::string notice = FormatLangString(rsSettingsVersionWizardsDisabled,
                                              static_cast<std::int64_t>(FZUV->FSettingsVersion),
                                              static_cast<std::int64_t>(kEditableSettingsVersion));
  auto& device = FDocument->AddSection(L(rsDeviceConfiguration));
  device.LayoutKind = srslDevice;
  device.MarkAsPlaceholder(notice, true);
  auto& record = FDocument->AddSection(L(rsRecording));
  record.LayoutKind = srslRecord;
  record.MarkAsPlaceholder(notice, true);
  record.StartsOnNewPage = false;
}

void TSetupReportBuilderZUV880::AddInfoSection() {
  const TZUV880& z = *FZUV;
  auto& s = FDocument->AddSection(L(rsDataLoggerInformation));
  s.LayoutKind = srslReportInfo;

  auto& info = AddKeyValueTable(s, L(rsDeviceInformation));
  // Without a controller the model row stays, with an empty value.
  info.AddRow({L(rsModel), FController != nullptr ? FController->getDisplayName() : std::string()});
  info.AddRow({L(rsFirmware), FirmwareText(z.FFirmwareVersion)});
  info.AddRow({L(rsSerialNumber), std::to_string(z.SN)});
  // Recording takes precedence over armed, and the start time is listed only for an armed logger.
  // Column 1 is the value cell; column 0 holds the label.
  if (z.FRecState) {
    MarkPositiveCell(&info.AddRow({L(rsRecordingStatus), L(rsRecording)}), 1);
  } else if (z.FRecArmed) {
    MarkNeutralCell(&info.AddRow({L(rsRecordingStatus), L(rsArmed)}), 1);
    info.AddRow({L(rsStart), FormatDateTimeKind(6, z.FRecStartTime)});
  } else {
    MarkInactiveCell(&info.AddRow({L(rsRecordingStatus), L(rsInactive)}), 1);
  }
  info.AddRow({L(rsTotalMemory), MegabyteText(z.FStorageSize) + " MB"});
  info.AddRow({L(rsFreeMemory), z.DisplayedFreeMemory().Caption("---")});
  info.AddRow({L(rsClockDifferenceToPC), FormatDurationText(z.FValidDiffTime, z.FDiffTime)});
  // A configuration time of zero or less means that none is known, so a text replaces the date.
  info.AddRow({L(rsLastConfigurationChange),
               z.FConfigTime > 0 ? FormatDateTimeKind(0, z.FConfigTime) : L(rsNotAvailableInThisVersion)});

  AddCurrentReadings(s);

  auto& states = AddGridTable(s, L(rsConfigurationSectionStatus),
                              {L(rsConfigurationSection), L(rsConfigurationSectionStatus)});
  states.SetColumnWeights({33, 67});
  AddSectionStateRow(states, z.ConfigSections().Device());
  AddSectionStateRow(states, z.ConfigSections().RecordSection());
}

void TSetupReportBuilderZUV880::AddCurrentReadings(TSetupReportSection& section) {
  auto& t = AddCompactGridTable(section, L(rsCurrentReadings), {"", "", "", "", ""});
  t.SetColumnWeights({20, 20, 20, 20, 20});
  t.ShowHeader = false;

  // Both lists grow together: kinds[i] belongs to cells[i] of the row being gathered.
  std::vector<std::string> cells;
  std::vector<TSetupReportCellKind> kinds;
  auto flush = [&] {
    // After a multiple of five readings the closing flush finds nothing, and this keeps it from
    // adding a blank row.
    if (cells.empty()) return;
    // Counted before the padding, since only real readings have a kind. Seven readings give one
    // full row and one with two readings and three empty cells, and reading kinds for those three
    // would run past its end.
    const std::size_t filled = cells.size();
    cells.resize(5);
    auto& row = t.AddRow(cells);
    for (std::size_t i = 0; i < filled; ++i) SetCellKind(&row, static_cast<int>(i), kinds[i]);
    cells.clear();
    kinds.clear();
  };
  // Vamo sensors' channels first, then the logger's own, each in list order.
  for (const bool vamo : {true, false}) {
    // No flush separates the two passes, so the logger's own channels may continue a row begun by
    // Vamo channels.
    for (int i = 0; i < FZUV->Channels().Count(); ++i) {
      const TChannelZUV880* ch = FZUV->Channel(i);
      if (ch == nullptr || !ch->Enabled || (ch->VamoChannelSN != 0) != vamo) continue;
      // Without a measuring time the channel has no reading yet; it still takes a cell, so that
      // the report shows it as enabled. The line break puts the value under the name.
      if (ch->MeasureTimeUTC > 0) {
        cells.push_back(ch->getName() + "\r\n" + ReportReadingText(ch->fValue) + " " + ch->GetUnit());
        kinds.push_back(vamo ? srckMetric : srckMutedMetric);
      } else {
        cells.push_back(ch->getName() + "\r\n---");
        kinds.push_back(srckEmpty);
      }
      if (cells.size() == 5) flush();
    }
  }
  flush();
}

void TSetupReportBuilderZUV880::AddSectionStateRow(TSetupReportTableBlock& table, const TConfigSection& section) {
  auto& r = table.AddRow({section.Caption, L(section.isChanged ? rsModifiedNotYetWrittenTo : rsReadOutFromDataLogger)});
  MarkAccentCell(&r, 1);
}

void TSetupReportBuilderZUV880::AddDeviceSection() {
  auto& s = FDocument->AddSection(L(rsDeviceConfiguration));
  s.LayoutKind = srslDevice;
  auto& basic = AddKeyValueTable(s, L(rsBasicSettings));
  if (FZUV->FSettingsDeviceName.empty())
    SetCellKind(&basic.AddRow({L(rsLoggerName), "---"}), 1, srckEmpty);
  else
    MarkMetricCell(&basic.AddRow({L(rsLoggerName), FZUV->FSettingsDeviceName}), 1);
}

void TSetupReportBuilderZUV880::AddRecordSection() {
  auto& s = FDocument->AddSection(L(rsRecording));
  s.LayoutKind = srslRecord;
  s.StartsOnNewPage = false;
  const std::vector<TVamoSensorRule> rules = ReadVamoSensorRules();
  AddVamoPortTable(s, rules);
  AddVamoSensorTable(s, rules);
  // With an unknown mode the table is left out, as an unticked box would claim that old data is
  // kept.
  if (FZUV->FRecordStoreMode != rsmUnknown) {
    auto& opts = AddKeyValueTable(s, L(rsRecordingOptions));
    AddCheckboxRow(opts, L(rsOverwriteOldDataWhenMemory), FZUV->FRecordStoreMode == rsmRing);
  }
}

std::vector<TSetupReportBuilderZUV880::TVamoSensorRule> TSetupReportBuilderZUV880::ReadVamoSensorRules() const {
  std::vector<TVamoSensorRule> rules;
  // The record wizard drops the per-sensor rules when its settings are
  // applied, so pending record changes leave none to show.
  if (FZUV->ConfigSections().RecordSection().isChanged) return rules;
  const json settings = ParseSettingsJson(FZUV->FSettingsJson);
  if (!settings.is_object()) return rules;
  const auto list = settings.find("vamo_sensor");
  if (list == settings.end() || !list->is_array()) return rules;
  for (const json& e : *list) {
    if (!e.is_object()) continue;
    TVamoSensorRule r;
    // A usable serial number wins over a software number. A serial that is no whole number falls
    // back to the other: serial 2.5 with sw_number 7 becomes a software rule for 7. An element
    // with neither is dropped.
    const auto serial = e.find("serial");
    const auto sw = e.find("sw_number");
    if (serial != e.end() && WholeNumber(*serial, r.Selector))
      r.IsSerial = true;
    else if (!(sw != e.end() && WholeNumber(*sw, r.Selector)))
      continue;
    // An element without a period still becomes a rule, so the sensor table can list it.
    const auto period = e.find("sample_period");
    r.Period = SamplePeriodFromJson(period != e.end() ? &*period : nullptr);
    rules.push_back(std::move(r));
  }
  return rules;
}

// The first rule with this serial decides. If its period is inactive the result is empty, and
// later rules for the same serial are not consulted.
std::string TSetupReportBuilderZUV880::SensorRulePeriod(const std::vector<TVamoSensorRule>& rules,
                                                        std::uint32_t serial) {
  for (const TVamoSensorRule& r : rules)
    if (r.IsSerial && r.Selector == static_cast<std::int64_t>(serial))
      return IsSamplePeriodActive(r.Period) ? r.Period : std::string();
  return {};
}

bool TSetupReportBuilderZUV880::AnySoftwareRuleActive(const std::vector<TVamoSensorRule>& rules) {
  // Here a later rule replaces an earlier one for the same number: 7 active followed by 7 inactive
  // leaves 7 inactive. The result says only whether some number ends up active, not which sensor
  // it would pick.
  std::map<std::int64_t, bool> last;  // software number -> its last rule is active
  for (const TVamoSensorRule& r : rules)
    if (!r.IsSerial) last[r.Selector] = IsSamplePeriodActive(r.Period);
  for (const auto& [selector, active] : last)
    if (active) return true;
  return false;
}

// An empty period means that no rule applies, so the caller's fallback, "Default" or "Off", is
// shown as inactive.
void TSetupReportBuilderZUV880::SetPeriodCell(TSetupReportTableRow& row, int column, const std::string& period,
                                              const std::string& fallback) {
  if (!period.empty()) {
    row.SetValueAt(column, SamplePeriodToText(period));
    MarkMetricCell(&row, column);
  } else {
    row.SetValueAt(column, fallback);
    MarkInactiveCell(&row, column);
  }
}

// Unlike SetPeriodCell, an empty period here means unknown, hence the dashes instead of a
// fallback.
void TSetupReportBuilderZUV880::SetEffectivePeriodCell(TSetupReportTableRow& row, int column,
                                                       const std::string& period) {
  if (!period.empty()) {
    row.SetValueAt(column, SamplePeriodToText(period));
  } else {
    row.SetValueAt(column, "---");
    SetCellKind(&row, column, srckEmpty);
  }
}

void TSetupReportBuilderZUV880::AddVamoPortTable(TSetupReportSection& section,
                                                 const std::vector<TVamoSensorRule>& rules) {
  const TZUV880& z = *FZUV;
  auto& t = AddGridTable(section, L(rsVamoPorts), {L(rsPort), L(rsVamoSensor), L(rsSamplingRate)});
  t.SetColumnWeights({15, 50, 35});
  // An active default period outranks the per-sensor rules, so software rules matter only without
  // one. The fallback text follows the same test.
  const bool defaultActive = IsSamplePeriodActive(z.FDefaultVamoSamplePeriod);
  const bool softwareRules = !defaultActive && AnySoftwareRuleActive(rules);
  const std::string fallback = L(defaultActive ? rsDefault : rsOff);
  for (int port = 0; port < kVamoPortCount; ++port) {
    // The search does not stop at a match, so the last sensor listed for a port is shown. A sensor
    // with a negative port matches none.
    const TVamoSensorZUV880* sensor = nullptr;
    for (int i = 0; i < z.FVamoSensors.Count(); ++i)
      if (z.FVamoSensors[i].port == port) sensor = &z.FVamoSensors[i];
    TSetupReportTableRow* row = nullptr;
    if (sensor != nullptr) {
      row = &t.AddRow({std::to_string(port + 1), fmt::format("{} ({})", sensor->sName, sensor->sn), ""});
    } else {
      row = &t.AddRow({std::to_string(port + 1), "---", ""});
      SetCellKind(row, 1, srckEmpty);
    }
    // An active rule for the port itself comes first; an inactive one is treated as missing. Port
    // rule off, no default and a serial rule with an active period: the serial rule's period is
    // shown.
    std::string period;
    if (const std::string* rule = z.FVamoPortRules.Find(port); rule != nullptr && IsSamplePeriodActive(*rule))
      period = *rule;
    if (period.empty() && !defaultActive && sensor != nullptr) {
      period = SensorRulePeriod(rules, sensor->sn);
      // A sensor that a software-number rule may pick cannot be told from
      // here: neither its period nor "Off" would be sure.
      if (period.empty() && softwareRules) {
        row->SetValueAt(2, "---");
        SetCellKind(row, 2, srckEmpty);
        continue;
      }
    }
    SetPeriodCell(*row, 2, period, fallback);
  }
}

void TSetupReportBuilderZUV880::AddVamoSensorTable(TSetupReportSection& section,
                                                   const std::vector<TVamoSensorRule>& rules) {
  if (rules.empty()) return;
  const TZUV880& z = *FZUV;
  auto& t = AddGridTable(section, L(rsVamoSensors),
                         {L(rsSensorIdentifier), L(rsName), L(rsPort), L(rsSamplingRate), L(rsEffectiveSamplingRate)});
  t.SetColumnWeights({26, 20, 18, 18, 18});
  for (const TVamoSensorRule& r : rules) {
    // One row per rule in settings order, duplicates included. Name and port start as dashes and
    // are replaced only once a single sensor is identified.
    auto& row = t.AddRow({L(r.IsSerial ? rsSerialNumber : rsSoftwareNumber) + ": " + std::to_string(r.Selector), "---",
                          "---", "", ""});
    SetCellKind(&row, 1, srckEmpty);
    SetCellKind(&row, 2, srckEmpty);
    // This column shows the period as the rule states it, without asking whether it is active.
    if (!r.Period.empty()) {
      row.SetValueAt(3, SamplePeriodToText(r.Period));
      MarkMetricCell(&row, 3);
    } else {
      row.SetValueAt(3, "---");
      SetCellKind(&row, 3, srckEmpty);
    }
    const TVamoSensorZUV880* sensor = nullptr;
    // Stays 0 for a software-number rule, which is not matched to a sensor here; such a row keeps
    // its dashes.
    int matches = 0;
    if (r.IsSerial) {
      for (int i = 0; i < z.FVamoSensors.Count(); ++i)
        if (static_cast<std::int64_t>(z.FVamoSensors[i].sn) == r.Selector) {
          sensor = &z.FVamoSensors[i];
          ++matches;
        }
    }
    // Two sensors with one serial: which of them the rule meets is unknown.
    if (matches != 1) {
      row.SetValueAt(4, "---");
      SetCellKind(&row, 4, srckEmpty);
      continue;
    }
    // Reached with exactly one match, so the sensor pointer is set.
    if (!sensor->sName.empty()) {
      row.SetValueAt(1, sensor->sName);
      SetCellKind(&row, 1, srckText);
    }
    // A negative port marks a sensor that is known but not plugged in; port 0 is printed as "1".
    row.SetValueAt(2, sensor->port < 0 ? L(rsKnownNotConnected) : std::to_string(sensor->port + 1));
    SetCellKind(&row, 2, srckText);
    // Taken from the sensor and not from the rule, so it can differ from the rule's own period in
    // the column before it.
    SetEffectivePeriodCell(row, 4, sensor->sSamplePeriod);
  }
}

void RegisterSetupReportBuilderZUV880() {
  RegisterSetupReportBuilder(SetupReportControllerClass<TControllerZUV880>(),
                             SetupReportBuilderClass<TSetupReportBuilderZUV880>());
}

}  // namespace zuv
