/*
 * Builds the calibration dialog in code and runs it modally over a wizard's model, one session at
 * a time. Execute fills the fields from CalibrationDialogFill and holds FData, FModel and
 * FController while exec runs; outside that time they are empty and the click handlers return
 * early. A click on Measure sends an order through the controller, and its end comes back as a
 * message to handleMessage, which puts the value into a field. No typed text reaches the channel's
 * Cal until okClicked has had the four fields accepted.
 */
#include "shell/setup/gui/ufChannelCal.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "core/gui/QtZuvDlg.h"
#include "core/ubConvert.h"
#include "core/ubMessages.h"
#include "core/ucLanguage.h"
#include "core/ucZuvDlg.h"
#include "shell/gui/ubQtText.h"

namespace zuv::gui {
namespace {

// A sign, digits and one decimal mark: the program's separator or a point,
// so a field filled in the program's format can be edited as it stands.
void SetCalibrationFieldMask(QLineEdit* edit) {
  // The separator is escaped because it becomes part of a pattern, where a bare point would match
  // any character. With a comma as separator, "-12,5" and "-12.5" both fit, but "1,2.3" does not.
  // An empty field or a lone minus fits as well, so okClicked still has to parse the texts.
  const QString sep = QRegularExpression::escape(QString(QChar(FormatSettings.DecimalSeparator)));
  const QRegularExpression mask(QStringLiteral("-?[0-9]*(?:\\.|%1)?[0-9]*").arg(sep));
  // The separator may have changed since the last run: the old mask goes.
  const QValidator* old = edit->validator();
  // The new mask is set before the old one is deleted, so the edit never points at a deleted
  // validator.
  edit->setValidator(new QRegularExpressionValidator(mask, edit));
  delete old;
}

}  // namespace

// The widgets are made once and serve repeated runs of Execute. LoadLanguageRes comes last because
// it looks up the captions by the object names given here.
TfrmChannelCal::TfrmChannelCal(const QString& objectName, QWidget* parent)
    : QDialog(parent ? parent : QtZuvDlgBackend().MainWindow()) {
  setObjectName(objectName);
  setModal(true);
  FTarget = new TQtMessageTarget([this](std::uint32_t m, WParam w, LParam l) { handleMessage(m, w, l); }, this);
  auto* v = new QVBoxLayout(this);
  const char* fieldNames[kCalFieldCount] = {"medA1L_out", "medA1L_adc", "medA1H_out", "medA1H_adc"};
  // The fields stand in the order of TCalField: set value and actual value of point 1, then of
  // point 2. The index p * 2 + row relies on it: p = 1 and row = 0 give 2, which is medA1H_out.
  QLineEdit** fields[kCalFieldCount] = {&medA1L_out, &medA1L_adc, &medA1H_out, &medA1H_adc};
  for (int p = 0; p < 2; ++p) {
    auto* g = new QGroupBox(this);
    g->setObjectName(p == 0 ? "laygP1" : "laygP2");
    (p == 0 ? laygP1 : laygP2) = g;
    auto* grid = new QGridLayout(g);
    for (int row = 0; row < 2; ++row) {
      const int i = p * 2 + row;
      auto* caption = new QLabel(g);
      caption->setObjectName(QString(fieldNames[i]) + "_caption");
      auto* e = new QLineEdit(g);
      e->setObjectName(fieldNames[i]);
      caption->setBuddy(e);
      *fields[i] = e;
      lblUnit[i] = new QLabel(g);
      lblUnit[i]->setTextFormat(Qt::PlainText);
      grid->addWidget(caption, row, 0);
      grid->addWidget(e, row, 1);
      grid->addWidget(lblUnit[i], row, 2);
    }
    auto* measure = new QPushButton(g);
    measure->setObjectName(p == 0 ? "btnMeasureP1" : "btnMeasureP2");
    (p == 0 ? btnMeasureP1 : btnMeasureP2) = measure;
    // Row 1 holds the actual value, the one the logger can measure, so the button stands beside
    // it.
    grid->addWidget(measure, 1, 3);
    v->addWidget(g);
  }
  laygGeneral = new QGroupBox(this);
  laygGeneral->setObjectName("laygGeneral");
  auto* general = new QVBoxLayout(laygGeneral);
  chkUserCal = new QCheckBox(laygGeneral);
  chkUserCal->setObjectName("chkUserCal");
  general->addWidget(chkUserCal);
  v->addWidget(laygGeneral);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  btnOK = new QPushButton(this);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  btnCancel = new QPushButton(this);
  btnCancel->setObjectName("btnCancel");
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  v->addLayout(buttons);
  connect(btnMeasureP1, &QPushButton::clicked, this, [this] { measureClicked(calPointP1); });
  connect(btnMeasureP2, &QPushButton::clicked, this, [this] { measureClicked(calPointP2); });
  connect(btnOK, &QPushButton::clicked, this, [this] { okClicked(); });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  LoadLanguageRes();
}

void TfrmChannelCal::LoadLanguageRes() {
  laygP1->setTitle(Tr(rsReferencePoint1));
  laygP2->setTitle(Tr(rsReferencePoint2));
  laygGeneral->setTitle(Tr(rsApplyCalibration).trimmed());
  for (int i = 0; i < kCalFieldCount; ++i) {
    // The lookup depends on the field's object name plus "_caption"; renaming one without the
    // other would give a null pointer here.
    auto* caption = findChild<QLabel*>(Field(i)->objectName() + "_caption");
    caption->setText(Tr(i % 2 == 0 ? rsSetpoint : rsActualValue));
    Field(i)->setAccessibleName(Q(CalibrationFieldName(static_cast<TCalField>(i))));
  }
  const QString measure = Tr(rsMeasure);
  btnMeasureP1->setText(measure);
  btnMeasureP2->setText(measure);
  btnMeasureP1->setAccessibleName(Tr(rsReferencePoint1) + ": " + measure);
  btnMeasureP2->setAccessibleName(Tr(rsReferencePoint2) + ": " + measure);
  chkUserCal->setText(Tr(rsUseCalibration));
  // Shown as they stand in every language.
  btnOK->setText("OK");
  btnCancel->setText("Cancel");
}

QLineEdit* TfrmChannelCal::Field(int i) const {
  QLineEdit* const f[kCalFieldCount] = {medA1L_out, medA1L_adc, medA1H_out, medA1H_adc};
  return f[i];
}

// A disabled edit cannot take the focus, so when the channel's values are locked the switch gets
// it.
void TfrmChannelCal::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (medA1L_out->isEnabled())
    medA1L_out->setFocus();
  else
    chkUserCal->setFocus();
}

bool TfrmChannelCal::Execute(int channel, TController* controller, TZUV& model) {
  FData = CalibrationDialogFill(model, channel);
  if (!FData) return false;
  FController = controller;
  FModel = &model;
  // A measurement begun in an earlier run carries another session, so its late value does not land
  // in the fields of this run.
  FMeasure.NewSession();
  for (int i = 0; i < kCalFieldCount; ++i) {
    SetCalibrationFieldMask(Field(i));
    Field(i)->setText(Q(FData->texts[static_cast<std::size_t>(i)]));
    Field(i)->setEnabled(FData->valuesEnabled);
    lblUnit[i]->setText(Q(FData->unit));
  }
  chkUserCal->setChecked(FData->useCal);
  setWindowTitle(Q(FData->caption));
  SetButtonState();
  const bool ok = exec() == QDialog::Accepted;
  // A measurement still running reports to no fields and no model now.
  FMeasure.NewSession();
  FModel = nullptr;
  FController = nullptr;
  FData.reset();
  return ok;
}

// The Measure buttons need editable values and a controller as well as an idle measurement; OK
// depends on the measurement alone. Cancel is not touched, so the dialog can be left while the
// logger is still measuring.
void TfrmChannelCal::SetButtonState() {
  const bool free = FMeasure.ButtonsEnabled();
  const bool measurable = free && FData && FData->valuesEnabled && FController != nullptr;
  btnMeasureP1->setEnabled(measurable);
  btnMeasureP2->setEnabled(measurable);
  btnOK->setEnabled(free);
}

void TfrmChannelCal::measureClicked(TCalPoint point) {
  if (!FData || !FModel || !FController) return;
  // The tag is recorded before the order starts, so even an early message finds it. A second click
  // while a measurement runs ends here.
  if (!FMeasure.Begin(FController->ControllerID(), FData->channel, point)) return;
  SetButtonState();
  // The Setup view hears of the order's end (its status line); without one
  // the dialog itself completes the order.
  const WindowHandle setup = FController->GUI() ? FController->GUI()->Setup : 0;
  const TMeasureStart r = StartCalibrationMeasure(*FController, *FModel, FData->channel, setup ? setup : Window());
  if (r == TMeasureStart::Started) return;
  // No order is running, so no end message will come to clear the tag; it is taken back here, or
  // the buttons would stay locked.
  FMeasure.Refused();
  SetButtonState();
  if (r == TMeasureStart::Busy) ZuvDlg().ShowWrnMsg(std::string(LoadLangString(rsMeasureLoggerBusy)));
}

void TfrmChannelCal::okClicked() {
  if (!FData || !FModel) return;
  std::array<std::string, kCalFieldCount> texts;
  for (int i = 0; i < kCalFieldCount; ++i) texts[static_cast<std::size_t>(i)] = S(Field(i)->text());
  TZuvChannelCal cal;
  // Only a complete set of valid numbers fills cal. With a bad field the dialog stays open, the
  // focus goes to that field and the channel keeps its old Cal.
  if (const auto bad = CalibrationDialogStore(*FData, texts, chkUserCal->isChecked(), cal)) {
    ZuvDlg().ShowWrnMsg(FormatLangString(rsFieldHoldsNoNumber, CalibrationFieldName(*bad)));
    Field(*bad)->setFocus();
    return;
  }
  FModel->Channels()[FData->channel]->Cal = cal;
  accept();
}

void TfrmChannelCal::handleMessage(std::uint32_t msg, WParam wparam, LParam lparam) {
  // The finish message comes here when the dialog's own window was named in the order, and the
  // controller then completes it.
  if (msg == WM_ZUV_FINISHED) {
    HandFinishToController(wparam, lparam);
    return;
  }
  if (msg != WM_ZUV_PROGRESS) return;
  const TMessageParam p = UnpackMessageParam(lparam);
  // A tag comes back only for the successful end of a measurement begun in this session. Its point
  // tells which actual value field gets the number; the set values are left to the user.
  const auto tag = FMeasure.Message(static_cast<int>(wparam), p.order, p.kind);
  if (tag && FModel && FController && FData) {
    if (const auto value = TakeCalibrationValue(*FController, *FModel, tag->channel))
      (tag->point == calPointP1 ? medA1L_adc : medA1H_adc)->setText(Q(CalibrationMeasuredText(*FData, *value)));
  }
  // This also runs without a tag, because an order that was closed without a value has to free the
  // buttons too.
  SetButtonState();
}

}  // namespace zuv::gui
