// The calculation wizard: gain and zero of a channel from two reference
// points, each a set value and the value the channel measures there.
// Equal actual values, a field that is not a number or a result out of
// range give the error box and keep the dialog open.
#pragma once
#include <QBoxLayout>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "shell/setup/ubChannelDialogs.h"

namespace zuv::gui {

class TfrmChannelCalc : public QDialog {
 public:
  explicit TfrmChannelCalc(QWidget* parent = nullptr);
  // True when confirmed: data.dGain and data.dOfs hold the result.
  bool Execute(shell::TChannelCalcData& data);
  // Shown without waiting (screenshots); Execute's first two steps.
  void Prepare(shell::TChannelCalcData& data);

  QGroupBox *laygP1, *laygP2;
  QLineEdit *sedA1L_out, *sedA1L_adc, *sedA1H_out, *sedA1H_adc;
  QLabel *lblOutName[2], *lblOutUnit[2], *lblInName[2], *lblInUnit[2];
  QPushButton *btnOK, *btnCancel;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void okClicked();
  double FGain = 1, FOfs = 0;
};

// The number fields of both channel dialogs: a sign, digits and a point.
void SetNumberFieldMask(QLineEdit* edit);
// The row of OK (the default) and Cancel at the foot of both dialogs.
void AddOkCancelRow(QDialog& dialog, QBoxLayout& layout, QPushButton*& ok, QPushButton*& cancel);

}  // namespace zuv::gui
