// The setup report of a ZUV610C logger: data logger information, device
// configuration, recording and calibration, read from the setup copy.
#pragma once
#include <string>

#include "drivers/zuv610c/uZUV610c.h"
#include "reports/serial/ubSetupReportBuilderSerial.h"

namespace zuv {

class TSetupReportBuilderZUV610c : public TSetupReportBuilderSerial {
 protected:
  void BuildSections(TBaseZUV& model, TSetupReportDocument& document) override;
  std::string TemplateName() const override;

 private:
  void addInformation();
  void addDeviceConfiguration();
  void addRecording();
  void addCalibration();
  bool taskHidden(const TChannelSerial& ch) const;

  TZUV610c* FZUV = nullptr;
};

// Registers the builder for every ZUV610C controller; called once at start.
void RegisterSetupReportBuilderZUV610c();

}  // namespace zuv
