// A channel's custom quantity (name, unit, display format, gain and zero)
// beside its reference quantity, for the base, display or device quantity
// (modes 0, 1, 2). "..." opens the calculation wizard for gain and zero;
// any edit of a custom field ticks "Use custom settings". OK stores the
// fields only when gain and zero are numbers; otherwise the error box
// says so and the dialog stays open.
#pragma once
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "shell/setup/ubChannelDialogs.h"

namespace zuv::gui {

class TfrmChannelCalc;

class TfrmChannelFormat : public QDialog {
 public:
  explicit TfrmChannelFormat(QWidget* parent = nullptr);
  // True when confirmed: the record holds the dialog's values.
  bool Execute(shell::TChannelFormatData& data);
  // Fills the dialog as Execute does, without showing it.
  void Prepare(const shell::TChannelFormatData& data);
  // The calculation wizard "..." opens (made on first use).
  TfrmChannelCalc* Calc();

  QGroupBox *laygBase, *laygUser;
  QLineEdit *edtBaseName, *edtBaseUnit, *edtBaseFmt;
  QLabel *lblName, *lblUnit, *lblFmt, *lblUserName, *lblUserUnit, *lblUserFmt, *lblGain, *lblOfs;
  QLineEdit *medUserName, *medUserUnit, *sedGain, *sedOfs;
  QComboBox* cbxUserFmt;
  QPushButton *spbCalc, *btnOK, *btnCancel;
  QCheckBox* chkUser;

 private:
  void okClicked();
  void calcClicked();
  shell::TFormatFields Fields() const;
  shell::TChannelFormatData* FData = nullptr;
  TfrmChannelCalc* FCalc = nullptr;
};

}  // namespace zuv::gui
