/*
 * Fills the setup report of one logger family in four steps: information, device configuration,
 * recording and calibration. BuildSections casts the model and passes it with FZUV to BuildWith;
 * the steps then read the logger through FZUV and append to FDocument, so both must be set before
 * a step runs. The order of the calls is the order of the report. Registration ties the builder to
 * its controller class.
 */
#include "reports/zuv610c/uSetupReportBuilderZUV610c.h"

#include <typeinfo>

#include "core/ubConvert.h"
#include "drivers/zuv610c/uControllerZUV610c.h"
#include "reports/ucSetupReportExportService.h"
#include "reports/ucSetupReportTemplate.h"

namespace zuv {

std::string TSetupReportBuilderZUV610c::TemplateName() const { return kTemplateZUV610c; }

void TSetupReportBuilderZUV610c::BuildSections(TBaseZUV& model, TSetupReportDocument& document) {
  // std::bad_cast for another family's model, before any section.
  BuildWith(document, dynamic_cast<TZUV610c&>(model), FZUV, [this] {
    addInformation();
    addDeviceConfiguration();
    addRecording();
    addCalibration();
  });
}

// A channel without a task counts as not hidden, so it stays listed.
bool TSetupReportBuilderZUV610c::taskHidden(const TChannelSerial& ch) const {
  const TMTaskZUV* t = TaskOf(*FZUV, ch);
  return t != nullptr && t->isHidden();
}

void TSetupReportBuilderZUV610c::addInformation() {
  std::vector<std::string> cells;
  // Only Enabled counts here; channels of hidden tasks still get a cell, unlike in the later
  // sections.
  ForChannels(*FZUV, [](int, const TChannelSerial& ch) { return ch.Enabled; },
              [&](int, const TChannelSerial& ch) { cells.push_back(ReadingCell(ch.getName(), ch)); });
  AddInformationSection(*FZUV, cells, false);
}

void TSetupReportBuilderZUV610c::addDeviceConfiguration() {
  TZUV610c& z = *FZUV;
  auto& s = FDocument->AddSection(L(rsDeviceConfiguration));
  s.LayoutKind = srslDevice;

  auto& basic = AddKeyValueTable(s, L(rsBasicSettings));
  MarkMetricCell(&basic.AddRow({L(rsLoggerName), z.ZUVNAME}), 1);

  // Both quantity tables share this filter, so they select from the same channels.
  const TChannelFilter listed = [this](int, const TChannelSerial& ch) {
    return (ch.VamoChannelType == 0 || ch.VamoChannelType == 2) && ch.Enabled && !taskHidden(ch);
  };
  // With the output quantity chosen the format is the one last read from
  // the logger, as the device wizards show it.
  AddEffectiveQuantities(s, z, listed, {8, 32, 16, 20, 24}, true);
  AddCustomQuantities(s, z, listed);
}

void TSetupReportBuilderZUV610c::addRecording() {
  TZUV610c& z = *FZUV;
  auto& s = FDocument->AddSection(L(rsRecording));
  s.LayoutKind = srslRecord;
  AddRecordingControl(s, z);
  // Task intervals of this family count in 1/512 s; the texts are the
  // wizard's, a rate the list lacks shown as its interval.
  AddTaskRates(s, z, RateTableZUV610c(), [](const TMTaskSerial& t) { return !t.isHidden(); });

  auto& opts = AddKeyValueTable(s, L(rsRecordingOptions));
  AddCheckboxRow(opts, L(rsBlueLEDFlashesDuringRecording), (z.REC_OPT2 & 0x40u) != 0);
  // This bit is inverted: REC_OPT2 = 0x41 ticks the LED row but leaves overwriting unticked.
  AddCheckboxRow(opts, L(rsOverwriteOldDataWhenMemory), (z.REC_OPT2 & 0x01u) == 0);
  AddCheckboxRow(opts, L(rsAcknowledgeAlarmsWithBlueButton), (z.REC_OPT2 & 0x10u) != 0);
  // A negative result drops the row; 0 is a valid position.
  if (const int marker = z.MTasks().findTaskID(36); marker >= 0)
    AddCheckboxRow(opts, L(rsUseBlueButtonAsMarker), z.isRecActive(marker));

  const bool thresholds = (z.REC_OPT2 & 0x04u) != 0;
  AddThresholdsSwitch(s, thresholds);

  if (z.hasExternalControl()) AddAlarmOutput(s, false);

  // The switch row above prints either way; the grid needs bit 0x04. Its eight column weights add
  // up to 100.
  if (thresholds)
    AddThresholdGrid(s, z, [this](int, const TChannelSerial& ch) { return ch.Enabled && !taskHidden(ch); },
                     {6, 14, 22, 13, 9, 9, 8, 19}, false);
}

void TSetupReportBuilderZUV610c::addCalibration() {
  AddCalibrationSection(*FDocument, *FZUV, [this](int, const TChannelSerial& ch) {
    // Type 2 channels, listed among the quantities, are left out here.
    return ch.Enabled && ch.VamoChannelType == 0 && !taskHidden(ch);
  });
}

void RegisterSetupReportBuilderZUV610c() {
  RegisterSetupReportBuilder(SetupReportControllerClass<TControllerZUV610c>(),
                             SetupReportBuilderClass<TSetupReportBuilderZUV610c>());
}

}  // namespace zuv
