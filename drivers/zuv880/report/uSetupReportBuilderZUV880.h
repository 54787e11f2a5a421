// The setup report of a ZUV880 logger: data logger information, the
// device name and the recording setup (port periods, per-sensor rules,
// memory-full behaviour), read from the setup copy. Settings of a version
// other than the one Dovrane edits give placeholders with the reason.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "drivers/zuv880/uZUV880.h"
#include "reports/ucSetupReportBuilderBase.h"

namespace zuv {

class TSetupReportBuilderZUV880 : public TSetupReportBuilderBase {
 public:
  // One element of the settings' vamo_sensor array: a sensor picked by its
  // serial number or by its software number, and its period in normal form
  // (empty when the element has none).
  struct TVamoSensorRule {
    std::int64_t Selector = 0;
    bool IsSerial = false;
    std::string Period;
  };

 protected:
  void BuildSections(TBaseZUV& model, TSetupReportDocument& document) override;
  std::string TemplateName() const override;

 private:
  void AddInfoSection();
  void AddCurrentReadings(TSetupReportSection& section);
  void AddSectionStateRow(TSetupReportTableBlock& table, const TConfigSection& section);
  void AddDeviceSection();
  void AddRecordSection();
  std::vector<TVamoSensorRule> ReadVamoSensorRules() const;
  void AddVamoPortTable(TSetupReportSection& section, const std::vector<TVamoSensorRule>& rules);
  void AddVamoSensorTable(TSetupReportSection& section, const std::vector<TVamoSensorRule>& rules);
  static std::string SensorRulePeriod(const std::vector<TVamoSensorRule>& rules, std::uint32_t serial);
  static bool AnySoftwareRuleActive(const std::vector<TVamoSensorRule>& rules);
  static void SetPeriodCell(TSetupReportTableRow& row, int column, const std::string& period,
                            const std::string& fallback);
  static void SetEffectivePeriodCell(TSetupReportTableRow& row, int column, const std::string& period);

  TSetupReportDocument* FDocument = nullptr;
  TZUV880* FZUV = nullptr;
};

// Registers the builder for every ZUV880 controller; called once at start.
void RegisterSetupReportBuilderZUV880();

}  // namespace zuv
