/*
 * Runs the modal dialog that turns two reference points into a gain and a zero. Execute fills the
 * labels through Prepare, waits for the user and copies FGain and FOfs to the caller's record only
 * after an accepted close. In between, okClicked hands the four field texts to TwoPointGainZero
 * and changes the two members only for a computed result. The number mask and the button row are
 * free functions, which the channel format dialog uses too.
 */
#include "shell/gui/ufChannelCalc.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "core/gui/QtZuvDlg.h"
#include "core/ubConvert.h"
#include "core/ucZuvDlg.h"
#include "shell/gui/ubQtText.h"

namespace zuv::gui {

// Each part of the pattern is optional, so an empty field or a lone "-" passes and the text still
// needs parsing on OK. With a comma as separator "-1,5" fits, but "1,5.2" does not, since one
// separator is allowed. The escape keeps a point from matching any character.
void SetNumberFieldMask(QLineEdit* edit) {
  // A sign, digits and one separator: the program's or a point, as
  // ParseNumberField reads them.
  const QString sep = QRegularExpression::escape(QString(QChar::fromLatin1(FormatSettings.DecimalSeparator)));
  edit->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QString(R"(-?\d*(?:\.|%1)?\d*)").arg(sep)), edit));
}

// Only builds and places the buttons; both are handed back through the references, and the caller
// must connect them.
void AddOkCancelRow(QDialog& dialog, QBoxLayout& layout, QPushButton*& ok, QPushButton*& cancel) {
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  ok = new QPushButton(Tr(rsOK), &dialog);
  ok->setObjectName("btnOK");
  ok->setDefault(true);
  cancel = new QPushButton(Tr(rsCancel), &dialog);
  cancel->setObjectName("btnCancel");
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout.addLayout(buttons);
}

TfrmChannelCalc::TfrmChannelCalc(QWidget* parent) : QDialog(parent ? parent : QtZuvDlgBackend().MainWindow()) {
  setObjectName("frmChannelCalc");
  setModal(true);
  auto* v = new QVBoxLayout(this);
  // Indexed by point, then row: row 0 is the set value and row 1 the measured one, so one loop can
  // build both groups.
  QLineEdit** edits[2][2] = {{&sedA1L_out, &sedA1L_adc}, {&sedA1H_out, &sedA1H_adc}};
  const char* names[2][2] = {{"sedA1L_out", "sedA1L_adc"}, {"sedA1H_out", "sedA1H_adc"}};
  for (int p = 0; p < 2; ++p) {
    auto* g = new QGroupBox(Tr(p == 0 ? rsReferencePoint1 : rsReferencePoint2), this);
    g->setObjectName(p == 0 ? "laygP1" : "laygP2");
    (p == 0 ? laygP1 : laygP2) = g;
    auto* grid = new QGridLayout(g);
    for (int row = 0; row < 2; ++row) {
      auto* name = new QLabel(g);
      auto* unit = new QLabel(g);
      name->setTextFormat(Qt::PlainText);
      unit->setTextFormat(Qt::PlainText);
      // All fields start at 1, so the two actual values are equal until the user changes one.
      auto* e = new QLineEdit("1", g);
      e->setObjectName(names[p][row]);
      SetNumberFieldMask(e);
      name->setBuddy(e);
      *edits[p][row] = e;
      (row == 0 ? lblOutName : lblInName)[p] = name;
      (row == 0 ? lblOutUnit : lblInUnit)[p] = unit;
      grid->addWidget(name, row, 0);
      grid->addWidget(e, row, 1);
      grid->addWidget(unit, row, 2);
    }
    v->addWidget(g);
  }
  AddOkCancelRow(*this, *v, btnOK, btnCancel);
  connect(btnOK, &QPushButton::clicked, this, [this] { okClicked(); });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void TfrmChannelCalc::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Done at every showing, because an owner may keep the dialog and open it again.
  sedA1L_out->setFocus();
}

// Replaces both names in the caller's record with the translated target and actual value; the
// units are taken as given. The four number fields are left alone, so a dialog opened again still
// shows the points typed before.
void TfrmChannelCalc::Prepare(shell::TChannelCalcData& data) {
  data.sOutName = std::string(LoadLangString(rsTargetValue));
  data.sInName = std::string(LoadLangString(rsActualValue));
  for (int p = 0; p < 2; ++p) {
    lblOutName[p]->setText(Q(data.sOutName).trimmed());
    lblInName[p]->setText(Q(data.sInName).trimmed());
    lblOutUnit[p]->setText(Q(data.sOutUnit).trimmed());
    lblInUnit[p]->setText(Q(data.sInUnit).trimmed());
  }
  const QString p1 = Tr(rsReferencePoint1) + ": ", p2 = Tr(rsReferencePoint2) + ": ";
  sedA1L_out->setAccessibleName(p1 + lblOutName[0]->text());
  sedA1L_adc->setAccessibleName(p1 + lblInName[0]->text());
  sedA1H_out->setAccessibleName(p2 + lblOutName[1]->text());
  sedA1H_adc->setAccessibleName(p2 + lblInName[1]->text());
  FGain = data.dGain;
  FOfs = data.dOfs;
  setWindowTitle(Tr(rsCalculationWizard));
}

bool TfrmChannelCalc::Execute(shell::TChannelCalcData& data) {
  Prepare(data);
  if (exec() != QDialog::Accepted) return false;
  data.dGain = FGain;
  data.dOfs = FOfs;
  return true;
}

void TfrmChannelCalc::okClicked() {
  const shell::TCalcResult r = shell::TwoPointGainZero(S(sedA1L_out->text()), S(sedA1L_adc->text()),
                                                       S(sedA1H_out->text()), S(sedA1H_adc->text()));
  switch (r.outcome) {
    case shell::TCalcOutcome::Incomplete: return;
    case shell::TCalcOutcome::Error:
      ZuvDlg().ShowErrMsg(std::string(LoadLangString(rsGainAndOffsetCannotBe)));
      return;
    case shell::TCalcOutcome::Computed:
      FGain = r.gain;
      FOfs = r.zero;
      accept();
      return;
  }
}

}  // namespace zuv::gui
