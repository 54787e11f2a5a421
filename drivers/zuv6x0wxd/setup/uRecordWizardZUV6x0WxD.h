// The ZUV6x0WxD's record wizard without a toolkit: the shared record pages
// with the family's rules (1/1024 s rates, the fast task 11, the hidden
// ten-minute task 29, thresholds and control input by firmware, no start
// by the blue button, REC_OPT and LIMIT_CFG0 bit 0) and its Wi-Fi and BLE
// transfer pages.
#pragma once
#include "drivers/zuv6x0wxd/setup/uRecordNetPagesZUV6x0WxD.h"
#include "drivers/zuv6x0wxd/uZUV6x0WxD.h"
#include "shell/setup/ubRecordWizard.h"

namespace zuv {

// The task whose fast rates depend on the sensor: it offers 8Hz, 4Hz and
// 2Hz only, each "(if available)".
inline constexpr int kFastSensorTaskID = 11;

class TRecordFamilyZUV6x0WxD : public TRecordFamily {
 public:
  const TRateTable& Rates() const override { return RateTableZUV6x0WxD(); }
  std::vector<TRateChoice> RateChoices(const TZUVSerial& m, int task, std::uint32_t stored) const override;
  // The ten-minute task (kFixedTaskID): no rate row, its channels no limit
  // rows.
  bool TaskWithoutRow(const TZUVSerial& m, int task) const override;
  bool HasLimits(const TZUVSerial& m) const override;
  bool HasBleLimits(const TZUVSerial& m) const override;
  bool HasExternalControl(const TZUVSerial& m) const override;
  bool HasButtonStart() const override { return false; }
  // REC_OPT; the record page writes bits 1 and 2, every other bit (bit 0
  // "stop when full" among them) stays as the logger holds it.
  std::uint16_t RecordOptions(const TZUVSerial& m) const override;
  void SetRecordOptions(TZUVSerial& m, std::uint16_t options) const override;
  // LIMIT_CFG0 bit 0 set: the alarm output is "open (3 V)" on alarm.
  std::optional<bool> AlarmOutputOpen(const TZUVSerial& m) const override;
  void SetAlarmOutputOpen(TZUVSerial& m, bool open) const override;
};

// The family's rules (stateless, one for the program).
const TRecordFamilyZUV6x0WxD& RecordFamilyZUV6x0WxD();

class TRecordWizardModelZUV6x0WxD : public TRecordWizardModel {
 public:
  TRecordWizardModelZUV6x0WxD() : TRecordWizardModel(RecordFamilyZUV6x0WxD()) {}
  TRecordNetPagesZUV6x0WxD net;
  // The threshold notes tell of the BLE condition too where the logger
  // has BLE.
  bool BleNotes() const { return net.ble.shown; }

  // The shared pages, then the transfer pages; the notes page's skip box
  // (net.ble.info.skip) is the caller's, from the setting.
  void Fill(const TZUV6x0WxD& m, TDateTime now);
  // The shared pages, then the Wi-Fi and BLE pages where the logger has
  // them.
  void Store(TZUV6x0WxD& m) const;
  // The page change between two transfer pages (or to and from another
  // page, npOther), with the online values allowed by the thresholds as
  // the limits page holds them now.
  TNetPageStep PageChanging(const TZUV6x0WxD& m, TNetPage current, TNetPage next, bool forward);
};

}  // namespace zuv
