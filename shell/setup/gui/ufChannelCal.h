// The channel adjustment dialog of the calibration wizards: the two
// reference points of one channel (set value and actual value each), the
// switch that puts the adjustment in use, and the Measure buttons that let
// the logger measure an actual value now. A family makes one instance for
// the program's run and names its window as the progress window of its
// measuring order. The rules are in shell/setup/ubCalibration.h.
#pragma once
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <optional>

#include "core/gui/QtMessageTarget.h"
#include "core/ubController.h"
#include "shell/setup/ubCalibration.h"

namespace zuv::gui {

class TfrmChannelCal : public QDialog {
 public:
  explicit TfrmChannelCal(const QString& objectName, QWidget* parent = nullptr);

  // Shows the adjustment of `channel` of `model` (a wizard's own copy) with
  // `controller` measuring; true when closed with OK, the values then
  // stored in the channel's Cal.
  bool Execute(int channel, TController* controller, TZUV& model);
  // The progress window of the measuring order.
  WindowHandle Window() const { return FTarget->handle(); }
  const TCalibrationMeasure& Measure() const { return FMeasure; }

  QGroupBox *laygP1, *laygP2, *laygGeneral;
  QLineEdit *medA1L_out, *medA1L_adc, *medA1H_out, *medA1H_adc;
  QLabel* lblUnit[kCalFieldCount];
  QPushButton *btnMeasureP1, *btnMeasureP2, *btnOK, *btnCancel;
  QCheckBox* chkUserCal;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void LoadLanguageRes();
  void measureClicked(TCalPoint point);
  void okClicked();
  void SetButtonState();
  void handleMessage(std::uint32_t msg, WParam wparam, LParam lparam);
  QLineEdit* Field(int i) const;

  TQtMessageTarget* FTarget;
  TController* FController = nullptr;
  TZUV* FModel = nullptr;
  std::optional<TCalibrationDialogData> FData;
  TCalibrationMeasure FMeasure;
};

}  // namespace zuv::gui
