/*
 * Edits a channel's custom quantity next to a disabled view of its reference quantity. Execute
 * fills the fields through Prepare and lends the caller's record to okClicked through FData while
 * the dialog runs. OK gathers the field texts with Fields and leaves checking and storing to
 * StoreFormatFields, which decides whether the dialog may close. The calculation wizard works on a
 * record of its own, and its result comes back as text in the gain and offset fields.
 */
#include "shell/gui/ufChannelFormat.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/gui/QtZuvDlg.h"
#include "core/ucZuvDlg.h"
#include "shell/gui/ubQtText.h"
#include "shell/gui/ufChannelCalc.h"
#include "shell/setup/ubNumberField.h"

namespace zuv::gui {
namespace {

// The buddy must exist already, so the constructor makes the edits before their labels. The label
// text also becomes the buddy's accessible name, which lets a screen reader announce the field.
QLabel* Label(QWidget* parent, const char* name, TLangString text, QWidget* buddy) {
  auto* l = new QLabel(Tr(text), parent);
  l->setObjectName(name);
  l->setTextFormat(Qt::PlainText);
  l->setBuddy(buddy);
  buddy->setAccessibleName(l->text());
  return l;
}

QLineEdit* Edit(QWidget* parent, const char* name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  return e;
}

}  // namespace

TfrmChannelFormat::TfrmChannelFormat(QWidget* parent) : QDialog(parent ? parent : QtZuvDlgBackend().MainWindow()) {
  setObjectName("frmChannelFormat");
  setModal(true);
  auto* v = new QVBoxLayout(this);

  laygBase = new QGroupBox(Tr(rsBasicInformation), this);
  laygBase->setObjectName("laygBase");
  auto* gb = new QGridLayout(laygBase);
  edtBaseName = Edit(laygBase, "edtBaseName");
  edtBaseUnit = Edit(laygBase, "edtBaseUnit");
  edtBaseFmt = Edit(laygBase, "edtBaseFmt");
  lblName = Label(laygBase, "lblName", rsName, edtBaseName);
  lblUnit = Label(laygBase, "lblUnit", rsUnit, edtBaseUnit);
  lblFmt = Label(laygBase, "lblFmt", rsDisplayFormat, edtBaseFmt);
  QLabel* baseLabels[] = {lblName, lblUnit, lblFmt};
  QLineEdit* baseEdits[] = {edtBaseName, edtBaseUnit, edtBaseFmt};
  for (int i = 0; i < 3; ++i) {
    // The reference quantity is for display only; Fields never reads these edits.
    baseEdits[i]->setEnabled(false);
    gb->addWidget(baseLabels[i], i, 0);
    gb->addWidget(baseEdits[i], i, 1);
  }
  v->addWidget(laygBase);

  laygUser = new QGroupBox(Tr(rsCustomSettings), this);
  laygUser->setObjectName("laygUser");
  auto* gu = new QGridLayout(laygUser);
  medUserName = Edit(laygUser, "medUserName");
  medUserUnit = Edit(laygUser, "medUserUnit");
  medUserName->setMaxLength(shell::kQuantityTextLength);
  medUserUnit->setMaxLength(shell::kQuantityTextLength);
  cbxUserFmt = new QComboBox(laygUser);
  cbxUserFmt->setObjectName("cbxUserFmt");
  for (int i = 0; i < shell::kDisplayFormatCount; ++i) cbxUserFmt->addItem(Q(shell::DisplayFormatText(i)));
  sedGain = Edit(laygUser, "sedGain");
  sedOfs = Edit(laygUser, "sedOfs");
  SetNumberFieldMask(sedGain);
  SetNumberFieldMask(sedOfs);
  spbCalc = new QPushButton("...", laygUser);
  spbCalc->setObjectName("spbCalc");
  spbCalc->setAccessibleName(Tr(rsCalculationWizard));
  chkUser = new QCheckBox(Tr(rsUseCustomSettings), laygUser);
  chkUser->setObjectName("chkUser");
  lblUserName = Label(laygUser, "lblUserName", rsName, medUserName);
  lblUserUnit = Label(laygUser, "lblUserUnit", rsUnit, medUserUnit);
  lblUserFmt = Label(laygUser, "lblUserFmt", rsDisplayFormat, cbxUserFmt);
  lblGain = Label(laygUser, "lblGain", rsGain, sedGain);
  lblOfs = Label(laygUser, "lblOfs", rsOffset, sedOfs);
  QLabel* userLabels[] = {lblUserName, lblUserUnit, lblUserFmt, lblGain, lblOfs};
  QWidget* userEdits[] = {medUserName, medUserUnit, cbxUserFmt, sedGain, sedOfs};
  for (int i = 0; i < 5; ++i) {
    gu->addWidget(userLabels[i], i, 0);
    gu->addWidget(userEdits[i], i, 1);
  }
  // The button spans rows 3 and 4, beside both gain and offset, because the wizard sets the two
  // together.
  gu->addWidget(spbCalc, 3, 2, 2, 1);
  gu->addWidget(chkUser, 5, 0, 1, 3);
  v->addWidget(laygUser);

  AddOkCancelRow(*this, *v, btnOK, btnCancel);
  layout()->setSizeConstraint(QLayout::SetFixedSize);

  // Any change of a custom field, typed or calculated, means the custom
  // settings are meant.
  const auto tick = [this] { chkUser->setChecked(true); };
  for (QLineEdit* e : {medUserName, medUserUnit, sedGain, sedOfs}) connect(e, &QLineEdit::textChanged, this, tick);
  connect(cbxUserFmt, &QComboBox::currentIndexChanged, this, tick);
  connect(spbCalc, &QPushButton::clicked, this, [this] { calcClicked(); });
  connect(btnOK, &QPushButton::clicked, this, [this] { okClicked(); });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The wizard is a child of this dialog and is kept after its first use, so it goes with the dialog
// and still holds its reference points at the next opening.
TfrmChannelCalc* TfrmChannelFormat::Calc() {
  if (FCalc == nullptr) FCalc = new TfrmChannelCalc(this);
  return FCalc;
}

void TfrmChannelFormat::Prepare(const shell::TChannelFormatData& data) {
  cbxUserFmt->setCurrentIndex(0);
  edtBaseName->setText(Q(data.sBaseName).trimmed());
  edtBaseUnit->setText(Q(data.sBaseUnit).trimmed());
  edtBaseFmt->setText(Q(shell::DisplayFormatText(data.nBaseFmt)));
  medUserName->setText(Q(data.sUserName).trimmed());
  medUserUnit->setText(Q(data.sUserUnit).trimmed());
  sedGain->setText(Q(shell::GainOffsetText(data.dGain)));
  sedOfs->setText(Q(shell::GainOffsetText(data.dOfs)));
  // A format index past the list selects the first entry: an nUserFmt equal to kDisplayFormatCount
  // gives 0.
  cbxUserFmt->setCurrentIndex(data.nUserFmt < shell::kDisplayFormatCount ? data.nUserFmt : 0);
  // After the fields, whose change events tick the box.
  chkUser->setChecked(data.bUserName);
  const shell::TFormatDialogTexts t = shell::FormatDialogTexts(data.mode, data.channel);
  setWindowTitle(Q(t.caption));
  // The group titles and the visibility of the box are optional. An empty one leaves the dialog as
  // it stands, which includes what an earlier Prepare set.
  if (t.baseGroup) laygBase->setTitle(Q(*t.baseGroup));
  if (t.userGroup) laygUser->setTitle(Q(*t.userGroup));
  if (t.showCheck) chkUser->setVisible(*t.showCheck);
}

// FData points to the caller's record only while exec runs and is cleared afterwards, so no
// pointer to a record that may be gone stays behind. The record is written by okClicked, not here.
bool TfrmChannelFormat::Execute(shell::TChannelFormatData& data) {
  Prepare(data);
  FData = &data;
  const bool ok = exec() == QDialog::Accepted;
  FData = nullptr;
  return ok;
}

// The values are listed in the member order of TFormatFields, so a change there must be followed
// here. Gain and offset travel as text, unparsed.
shell::TFormatFields TfrmChannelFormat::Fields() const {
  return {S(medUserName->text()), S(medUserUnit->text()), cbxUserFmt->currentIndex(), S(sedGain->text()),
          S(sedOfs->text()), chkUser->isChecked()};
}

// When the dialog was only filled by Prepare there is no record, and the values go to a scratch
// one. The checks and the error box work the same either way.
void TfrmChannelFormat::okClicked() {
  shell::TChannelFormatData scratch;
  shell::TChannelFormatData& target = FData ? *FData : scratch;
  if (!shell::StoreFormatFields(Fields(), target)) {
    ZuvDlg().ShowErrMsg(std::string(LoadLangString(rsGainAndOffsetMustBeNumbers)));
    return;
  }
  accept();
}

// A gain that does not parse enters the wizard as 1 and an offset as 0, the pair that changes
// nothing. After a confirmed wizard the new texts go through setText, so a text that differs also
// ticks the custom settings box.
void TfrmChannelFormat::calcClicked() {
  shell::TChannelCalcData d;
  d.sOutName = S(medUserName->text());
  d.sOutUnit = S(medUserUnit->text());
  d.sInName = S(edtBaseName->text());
  d.sInUnit = S(edtBaseUnit->text());
  d.dGain = ParseNumberField(S(sedGain->text())).value_or(1);
  d.dOfs = ParseNumberField(S(sedOfs->text())).value_or(0);
  if (!Calc()->Execute(d)) return;
  sedGain->setText(Q(shell::GainOffsetText(d.dGain)));
  sedOfs->setText(Q(shell::GainOffsetText(d.dOfs)));
}

}  // namespace zuv::gui
