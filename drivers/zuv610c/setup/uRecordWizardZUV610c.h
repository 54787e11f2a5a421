// The ZUV610C's record wizard without a toolkit: the shared record pages
// with the family's rules (1/512 s rates, hidden tasks, start and stop by
// the blue button, no alarm-output setting in the model) and its own
// recording-options page.
#pragma once
#include "drivers/zuv610c/uZUV610c.h"
#include "shell/setup/ubRecordWizard.h"

namespace zuv {

class TRecordFamilyZUV610c : public TRecordFamily {
 public:
  const TRateTable& Rates() const override { return RateTableZUV610c(); }
  bool TaskWithoutRow(const TZUVSerial& m, int task) const override;
  bool HasLimits(const TZUVSerial&) const override { return true; }
  bool HasExternalControl(const TZUVSerial& m) const override;
  bool HasButtonStart() const override { return true; }
  std::uint16_t RecordOptions(const TZUVSerial& m) const override;
  void SetRecordOptions(TZUVSerial& m, std::uint16_t options) const override;
};

// The marker task: the blue button sets a mark in the recording.
inline constexpr int kMarkerTaskID = 36;

// "Recording options ": REC_OPT2 bit 0 (stop when full, shown inverted as
// ring memory), bit 4 (acknowledge alarms), bit 6 (blue LED), and the
// marker task's record flag.
struct TRecordOptionsPageZUV610c {
  bool ringMemory = false;
  bool marker = false;
  bool markerAlarm = false;
  bool led = false;
  bool hasMarkerTask = false;

  void Fill(const TZUV610c& m);
  // Only the bits named above change; the marker task (when the logger has
  // one) records once a second exactly when the marker is chosen.
  void Store(TZUV610c& m) const;
};

// The family's rules (stateless, one for the program).
const TRecordFamilyZUV610c& RecordFamilyZUV610c();

class TRecordWizardModelZUV610c : public TRecordWizardModel {
 public:
  TRecordWizardModelZUV610c() : TRecordWizardModel(RecordFamilyZUV610c()) {}
  TRecordOptionsPageZUV610c options;

  void Fill(const TZUV610c& m, TDateTime now);
  void Store(TZUV610c& m) const;
};

}  // namespace zuv
