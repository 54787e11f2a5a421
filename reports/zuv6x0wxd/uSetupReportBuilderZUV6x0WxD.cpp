#include "reports/zuv6x0wxd/uSetupReportBuilderZUV6x0WxD.h"

#include <typeinfo>
#include <vector>

#include "core/ubConvert.h"
#include "core/ucLanguage.h"
#include "drivers/zuv6x0wxd/setup/uDevicePagesZUV6x0WxD.h"
#include "drivers/zuv6x0wxd/setup/uRecordNetPagesZUV6x0WxD.h"
#include "drivers/zuv6x0wxd/setup/uTransferCodecsZUV6x0WxD.h"
#include "drivers/zuv6x0wxd/uControllerZUV6x0WxD.h"
#include "reports/ucSetupReportExportService.h"
#include "reports/ucSetupReportTemplate.h"
#include "shell/setup/ubRecordWizard.h"

namespace zuv {

namespace {

// A graph's Y numbers carry the decimals the logger shows them with; a code
// beyond 2 shows four.
int YDecimals(std::uint8_t yfmt) { return yfmt <= 2 ? yfmt : 4; }

// A connection window, "from: 8:00 to: 17:00", in the words of its table.
std::string WindowText(TLangString from, std::uint16_t begin, TLangString to, std::uint16_t end) {
  return std::string(LoadLangString(from)) + " " + TimeWordText(begin) + " " + std::string(LoadLangString(to)) + " " +
         TimeWordText(end);
}

}  // namespace

std::string TSetupReportBuilderZUV6x0WxD::TemplateName() const { return kTemplateZUV6x0WxD; }

void TSetupReportBuilderZUV6x0WxD::BuildSections(TBaseZUV& model, TSetupReportDocument& document) {
  // std::bad_cast for another family's model, before any section.
  BuildWith(document, dynamic_cast<TZUV6x0WxD&>(model), FZUV, [this] {
    addInformation();
    addDevice();
    addDisplay();
    addRecording();
    addCalibration();
  });
}

std::string TSetupReportBuilderZUV6x0WxD::displayChannelName(std::uint8_t stored) const {
  // The wizard stores the number among the channels it lists; the same
  // numbering finds the channel here.
  const int pos = DisplayChannelPosition(*FZUV, stored);
  return pos < 0 ? std::string() : FZUV->Channel(pos)->getName();
}

void TSetupReportBuilderZUV6x0WxD::addInformation() {
  TZUV6x0WxD& z = *FZUV;
  // With hidden channels only the enabled ones are read out; a plug-in
  // sensor's channel is named by its task.
  const bool hidden = z.hasHiddenChannels();
  std::vector<std::string> cells;
  ForChannels(z, [hidden](int, const TChannelSerial& ch) { return !hidden || ch.Enabled; },
              [&](int, const TChannelSerial& ch) {
                std::string name = ch.getName();
                if (hidden && ch.VamoChannelType == 2) {
                  const TMTaskZUV* t = TaskOf(z, ch);
                  name = ch.Info.sName + " (" + L(rsTask) + ": " + (t != nullptr ? t->Name : std::string("---")) + ")";
                }
                cells.push_back(ReadingCell(name, ch));
              });
  AddInformationSection(z, cells, true);
}

void TSetupReportBuilderZUV6x0WxD::addDevice() {
  TZUV6x0WxD& z = *FZUV;
  auto& s = FDocument->AddSection(L(rsDeviceConfiguration));
  s.LayoutKind = srslDevice;

  auto& basic = AddKeyValueTable(s, L(rsBasicSettings));
  MarkMetricCell(&basic.AddRow({L(rsLoggerName), z.ZUVNAME}), 1);
  // The schemes as the device wizard offers them.
  const std::vector<std::string> schemes = DstSchemeEntriesZUV6x0WxD();
  const std::string dst = z.RTC_RULE < schemes.size() ? schemes[z.RTC_RULE] : L(rsErr);
  MarkNeutralCell(&basic.AddRow({L(rsDaylightSavingTimeScheme), dst}), 1);

  const TChannelFilter listed = [](int, const TChannelSerial& ch) {
    return ch.Enabled && (ch.VamoChannelType == 0 || ch.VamoChannelType == 2);
  };
  // Name, unit and format all come from the quantity in effect, so an
  // output quantity the user set reads with its own decimals.
  AddEffectiveQuantities(s, z, listed, {8, 32, 16, 18, 26}, false);
  AddCustomQuantities(s, z, listed);

  // The network key is never shown.
  if (z.hasWLAN()) {
    auto& wifi = AddKeyValueTable(s, L(rsWiFiSettings));
    for (const auto& [label, value] : {std::pair{rsNetworkSSID, &z.WLAN_CFG_SSID}, {rsServerNameIP, &z.WLAN_CFG_HOST},
                                       {rsWiFiVersion, &z.WLAN_CFG_POR}, {rsMAC, &z.WLAN_CFG_MAC}})
      MarkMetricCell(&wifi.AddRow({L(label), *value}), 1);
  }
}

void TSetupReportBuilderZUV6x0WxD::addDisplay() {
  TZUV6x0WxD& z = *FZUV;
  auto& s = FDocument->AddSection(L(rsDeviceConfiguration));
  s.LayoutKind = srslDisplay;

  auto& timeout = AddKeyValueTable(s, L(rsDisplayBasicSettingsTimeout));
  MarkMetricCell(&timeout.AddRow({L(rsDisplayOffS), std::to_string(z.ViewTimeOff)}), 1);
  MarkMetricCell(&timeout.AddRow({L(rsRestartWithLogoS), std::to_string(z.ViewTimeLogo)}), 1);

  auto& start = AddGridTable(s, L(rsDisplaySettingsStartupScreen), {L(rsRow), L(rsChannel)});
  start.SetColumnWeights({20, 80});
  for (int i = 0; i < z.ViewTableList.Count(); ++i) {
    const std::string name = displayChannelName(z.ViewTableList[i]->channel);
    auto& r = start.AddRow({std::to_string(i + 1), name.empty() ? "---" : name});
    if (name.empty()) SetCellKind(&r, 1, srckEmpty);
  }

  // The curve colours by position, as the device wizard names them; an
  // unknown one is black (the first), as the logger draws it.
  const std::vector<std::string> colours = DisplayColourNamesZUV6x0WxD();
  int n = 0;
  for (const TZuvViewGraphicList* g : {&z.ViewGraphicList1, &z.ViewGraphicList2}) {
    const std::string graph = L(rsDisplaySettingsGraph) + " " + std::to_string(++n) + " ";
    const int places = YDecimals(g->yfmt);
    auto& misc = AddKeyValueTable(s, graph + L(rsMiscellaneous));
    const std::string y = L(rsYAxis) + " ";
    MarkMetricCell(&misc.AddRow({L(rsLineWidth), std::to_string(g->penwidth)}), 1);
    MarkMetricCell(&misc.AddRow({y + L(rsMinimum), FormatDecimals(places, g->ymin)}), 1);
    MarkMetricCell(&misc.AddRow({y + L(rsMaximum), FormatDecimals(places, double(g->ymin) + 6.0 * double(g->ystep))}), 1);
    MarkMetricCell(&misc.AddRow({y + L(rsStepSize), FormatDecimals(4, g->ystep)}), 1);
    MarkMetricCell(&misc.AddRow({y + L(rsNumberFormat), DecimalsToFormatMask(places)}), 1);

    auto& curves = AddGridTable(s, graph + L(rsCurve), {L(rsCurve), L(rsChannel), L(rsColor)});
    curves.SetColumnWeights({14, 56, 30});
    for (int i = 0; i < g->Count(); ++i) {
      const TZuvViewGraphic& c = *(*g)[i];
      const std::string name = displayChannelName(c.channel);
      if (name.empty()) curves.AddRow({std::to_string(i + 1), "---", "---"});
      else curves.AddRow({std::to_string(i + 1), name, colours[c.color < colours.size() ? c.color : 0]});
    }
  }
}

void TSetupReportBuilderZUV6x0WxD::addRecording() {
  TZUV6x0WxD& z = *FZUV;
  auto& s = FDocument->AddSection(L(rsRecording));
  s.LayoutKind = srslRecord;

  AddRecordingControl(s, z);
  // The family's one rate table, as the wizard and the tile name the rates.
  // The fixed task runs at an interval the wizard sets itself: the report
  // lists neither its rate nor thresholds of its channels.
  AddTaskRates(s, z, RateTableZUV6x0WxD(), [](const TMTaskSerial& t) { return t.ID != kFixedTaskID; });

  if (z.hasLimits()) addThresholds(s);
  if (z.hasWLAN()) addWifiTransfer(s);
  if (z.hasBLE()) addBle(s);
}

void TSetupReportBuilderZUV6x0WxD::addThresholds(TSetupReportSection& s) {
  TZUV6x0WxD& z = *FZUV;
  const bool thresholds = (z.REC_OPT & 0x04u) != 0;
  AddThresholdsSwitch(s, thresholds);

  if (z.hasExternalControl()) AddAlarmOutput(s, (z.LIMIT_CFG0 & 1u) != 0);
  if (!thresholds) return;

  // A channel without a task still has its thresholds listed.
  auto listed = [&](int, const TChannelSerial& ch) {
    const TMTaskZUV* t = TaskOf(z, ch);
    const bool fixedTask = t != nullptr && t->ID == kFixedTaskID;
    return ch.Enabled && ch.VamoChannelType == 0 && !fixedTask;
  };
  const bool ble = z.hasBleLimits();
  if (ble) AddThresholdGrid(s, z, listed, {4, 13, 21, 15, 6, 6, 6, 15, 15}, true);
  else AddThresholdGrid(s, z, listed, {5, 13, 22, 12, 9, 9, 8, 14}, false);
}

void TSetupReportBuilderZUV6x0WxD::addWifiTransfer(TSetupReportSection& s) {
  TZUV6x0WxD& z = *FZUV;
  auto& w = AddKeyValueTable(s, L(rsWiFiDataTransfer));
  const std::string label = L(rsAutomaticWiFiConnection);
  // The connection as the record wizard's Wi-Fi page reads it.
  TWlanTransferPage page;
  page.Fill(z);
  switch (page.mode) {
    case wacPageFull: MarkPositiveCell(&w.AddRow({label, L(rsWhenAMemoryPageIs)}), 1); break;
    case wacHourly: MarkNeutralCell(&w.AddRow({label, L(rsEveryFullHourForUp)}), 1); break;
    case wacSchedule: MarkNeutralCell(&w.AddRow({label, L(rsAccordingToTheScheduleOn)}), 1); break;
    default: MarkInactiveCell(&w.AddRow({label, L(rsOff)}), 1); break;
  }
  // The schedule's rows belong to the mode shown above; a page-full or
  // hourly connection ignores them.
  if (!page.ScheduleEnabled()) return;
  MarkNeutralCell(&w.AddRow({L(rsDays), WeekdaySetText(page.days)}), 1);
  MarkMetricCell(&w.AddRow({L(rsTimeWindow1), WindowText(rsFromColon, z.WLAN_TIME_FROM, rsToColon, z.WLAN_TIME_TO)}), 1);
  if (page.window2)
    MarkMetricCell(
        &w.AddRow({L(rsTimeWindow2), WindowText(rsFromColon, z.WLAN_TIME_FROM2, rsToColon, z.WLAN_TIME_TO2)}), 1);
  AddCheckboxRow(w, L(rsPowerSavingMode), page.lowPower);
  if (page.autoStartShown) AddCheckboxRow(w, L(rsAutomaticallySwitchOnWiFi), page.autoStart);
}

void TSetupReportBuilderZUV6x0WxD::addBle(TSetupReportSection& s) {
  TZUV6x0WxD& z = *FZUV;
  auto& info = AddKeyValueTable(s, L(rsBLEInfo));
  MarkMetricCell(&info.AddRow({L(rsBLEVersion), z.getBLEVersionStr()}), 1);

  auto& conn = AddKeyValueTable(s, L(rsBLEConnectionInfo));
  const std::string label = L(rsAutomaticConnect);
  const std::uint8_t days = z.BLE_TIME_CFG & kWeekdayMask;
  const bool automatic = (z.BLE_CFG & kBleCfgBroadcast) != 0;
  if (automatic && (z.BLE_TIME_CFG & kBleTimeHourly) != 0) {
    MarkNeutralCell(&conn.AddRow({label, L(rsOnceEveryFullHourFor)}), 1);
  } else if (automatic && days != 0) {
    MarkNeutralCell(&conn.AddRow({label, L(rsTimeFrame)}), 1);
    MarkNeutralCell(&conn.AddRow({L(rsDays), WeekdaySetText(days)}), 1);
    MarkMetricCell(
        &conn.AddRow({L(rsTimeFrame), WindowText(rsFromLower, z.BLE_TIME_FROM, rsToLower, z.BLE_TIME_TO)}), 1);
  } else {
    MarkInactiveCell(&conn.AddRow({label, L(rsOffLower)}), 1);
  }
  // An empty PIN and the module's reserved one both mean no password; the
  // PIN itself is never shown.
  const bool pin = !z.BLE_PWD.empty() && z.BLE_PWD != TZUV6x0WxD::kNoBlePassword;
  AddOnOffRow(conn, L(rsPasswordProtection), pin);

  if (z.isBLEBaseStationAvailable()) {
    auto& base = AddKeyValueTable(s, L(rsDataTransferToTheZUV));
    AddCheckboxRow(base, L(rsSendFullMemoryPagesWhen), (z.BLE_CFG & kBleCfgRecord) != 0);
    AddCheckboxRow(base, L(rsEstablishAConnectionWhenA), (z.BLE_CFG & kBleCfgRecordAdvertise) != 0);
    AddCheckboxRow(base, L(rsSendOnlineValuesWhenA), (z.BLE_CFG & kBleCfgFifo) != 0);
    AddCheckboxRow(base, L(rsEstablishAConnectionWhenOnline), (z.BLE_CFG & kBleCfgFifoAdvertise) != 0);
  }
}

void TSetupReportBuilderZUV6x0WxD::addCalibration() {
  AddCalibrationSection(*FDocument, *FZUV,
                        [](int, const TChannelSerial& ch) { return ch.Enabled && ch.VamoChannelType == 0; });
}

void RegisterSetupReportBuilderZUV6x0WxD() {
  RegisterSetupReportBuilder(SetupReportControllerClass<TControllerZUV6x0WxD>(),
                             SetupReportBuilderClass<TSetupReportBuilderZUV6x0WxD>());
}

}  // namespace zuv
