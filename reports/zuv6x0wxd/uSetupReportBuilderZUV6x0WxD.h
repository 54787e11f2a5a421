// The setup report of a ZUV6x0WxD logger: data logger information, device
// configuration, the logger's display, recording with thresholds, Wi-Fi
// transfer and BLE, and calibration, read from the setup copy.
#pragma once
#include <string>

#include "drivers/zuv6x0wxd/uZUV6x0WxD.h"
#include "reports/serial/ubSetupReportBuilderSerial.h"

namespace zuv {

class TSetupReportBuilderZUV6x0WxD : public TSetupReportBuilderSerial {
 protected:
  void BuildSections(TBaseZUV& model, TSetupReportDocument& document) override;
  std::string TemplateName() const override;

 private:
  void addInformation();
  void addDevice();
  void addDisplay();
  void addRecording();
  void addThresholds(TSetupReportSection& s);
  void addWifiTransfer(TSetupReportSection& s);
  void addBle(TSetupReportSection& s);
  void addCalibration();
  // The name of the channel a display line or curve shows; empty for none.
  std::string displayChannelName(std::uint8_t stored) const;

  TZUV6x0WxD* FZUV = nullptr;
};

// Registers the builder for every ZUV6x0WxD controller; called once at start.
void RegisterSetupReportBuilderZUV6x0WxD();

}  // namespace zuv
