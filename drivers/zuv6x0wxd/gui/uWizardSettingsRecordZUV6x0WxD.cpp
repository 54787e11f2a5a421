/*
 * Builds the Wi-Fi and Bluetooth transfer pages of the record wizard and carries their values
 * between the widgets, the model FModel6x0 and the logger's work copy. fillModel loads the model,
 * showFamilyPages puts it into the widgets, readFamilyPages takes it back and storeModel writes it
 * out. Controls whose choice enables or changes others write to the model as soon as they are
 * clicked and then redraw what depends on them. Rules between pages are applied in pageEntered,
 * after a page change, and in validateCurrentPage, before the password page is left. Closing the
 * wizard wipes the password from both field and model.
 */
#include "drivers/zuv6x0wxd/gui/uWizardSettingsRecordZUV6x0WxD.h"

#include <QGridLayout>
#include <algorithm>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include "core/ucLanguage.h"
#include "core/ucZuvDlg.h"
#include "drivers/zuv6x0wxd/gui/uWizardsZUV6x0WxD.h"
#include "drivers/zuv6x0wxd/setup/uModuleWizardZUV6x0WxD.h"
#include "shell/gui/ubQtText.h"
#include "shell/gui/ufMain.h"
#include "shell/settings/ubApplicationSettings.h"
#include "shell/setup/gui/ubWizardPages.h"

namespace zuv::gui {
namespace {

// Cuts white space from both ends, because loadLanguageRes joins some of these texts with a blank
// line or a space of its own.
QString Text(TLangString r) { return Tr(r).trimmed(); }

// Plain text is forced so that a character such as < in a translation is shown as it is; by
// default a QLabel guesses and may take it for markup.
QLabel* Note(QWidget* parent, const char* name) {
  auto* l = Named(new QLabel(parent), name);
  l->setWordWrap(true);
  l->setTextFormat(Qt::PlainText);
  return l;
}

// An hour outside 0 to 23 or a minute outside 0 to 59 gives an invalid QTime, which QTimeEdit
// ignores. A value of 24:00 would therefore leave the edit at the time it showed before.
QTime ToQt(TTimeOfDay t) { return QTime(t.hour, t.minute); }
TTimeOfDay FromQt(const QTime& t) { return {t.hour(), t.minute()}; }

// One radio button per item, ids from 0, in a group box of their own.
QButtonGroup* RadioItems(QGroupBox* box, int count, QObject* owner) {
  // The group is owned by `owner`, the buttons by the box. A QButtonGroup is exclusive by default,
  // so checking one item unchecks the others.
  auto* group = new QButtonGroup(owner);
  auto* l = new QVBoxLayout(box);
  for (int i = 0; i < count; ++i) {
    // The item's object name is the box's name, "Item" and the id, for example rgAutoConnectItem0.
    auto* b = Named(new QRadioButton(box), box->objectName() + "Item" + QString::number(i));
    // The id is the same number as the mode in the model, so the handlers and readFamilyPages
    // store it without a conversion.
    group->addButton(b, i);
    l->addWidget(b);
  }
  l->addStretch();
  return group;
}

// Texts go to the buttons by id, in list order. There must not be more texts than buttons:
// button() returns null for an unknown id, and that pointer is used unchecked.
void SetItemTexts(QButtonGroup* group, std::initializer_list<TLangString> texts) {
  int i = 0;
  for (TLangString t : texts) group->button(i++)->setText(Text(t));
}

// A label before its time edit, the edit named by the label.
void TimeRow(QGridLayout* g, int row, QLabel* label, QTimeEdit* edit) {
  // As the label's buddy, the edit gets the focus when the label's shortcut letter is pressed.
  label->setBuddy(edit);
  g->addWidget(label, row, 0);
  g->addWidget(edit, row, 1);
}

// The names of the day boxes; the bit of each is its day, Sunday bit 0.
constexpr const char* kWlanDayNames[7] = {"chkSunday",   "chkMonday", "chkTuesday", "chkWednesday",
                                          "chkThursday", "chkFriday", "chkSaturday"};
// The broadcasting page lists the days from Monday: cxCheckBox1 is Monday,
// cxCheckBox7 Sunday.
int BleDayBit(int box) { return (box + 1) % 7; }

// `bit` turns a box's position into the bit of its day. With days = 3 (Sunday and Monday) and
// BleDayBit, box 0 tests bit 1 and box 6 tests bit 0, so the first and last boxes are checked;
// with SameBit it would be boxes 0 and 1.
void ShowDays(const std::array<QCheckBox*, 7>& boxes, std::uint8_t days, int (*bit)(int)) {
  for (int i = 0; i < 7; ++i) boxes[static_cast<std::size_t>(i)]->setChecked((days >> bit(i)) & 1u);
}
// The inverse of ShowDays, provided it gets the same `bit` function; with the other one the days
// would shift by one. The result is built from zero, so bit 7, which has no box, always comes back
// clear.
std::uint8_t ReadDays(const std::array<QCheckBox*, 7>& boxes, int (*bit)(int)) {
  std::uint8_t days = 0;
  for (int i = 0; i < 7; ++i)
    if (boxes[static_cast<std::size_t>(i)]->isChecked()) days = static_cast<std::uint8_t>(days | (1u << bit(i)));
  return days;
}
// The Wi-Fi boxes already start with Sunday, so position and bit are equal.
int SameBit(int box) { return box; }

}  // namespace

// FModel6x0 is a member and is constructed only after the base class, so the base constructor must
// not read the model it is given here.
TWizardSettingsRecordZUV6x0WxD::TWizardSettingsRecordZUV6x0WxD(QWidget* parent)
    : TWizardSettingsRecord(FModel6x0, parent) {
  setObjectName("WizardSettingsRecordZUV6x0WxD");
  // The Wi-Fi page sets its schedule beside its choice.
  setMinimumSize(820, 600);
  buildWlanPage();
  buildBleInfoPage();
  buildBleSettingsPage();
  buildBaseStationPage();
  buildPasswordPage();
  // The signal comes after the wizard has changed the page, so pageEntered can correct or pass
  // over the new page but can't hold the old one; that is the task of validateCurrentPage.
  connect(this, &QWizard::currentIdChanged, this, [this](int id) { pageEntered(id); });
  // The texts come with setValues, which fills the pages first.
}

void TWizardSettingsRecordZUV6x0WxD::buildWlanPage() {
  QWizardPage* p = addWizardPage(pgWLAN, "wzpWLAN");
  auto* l = new QVBoxLayout(p);
  auto* top = new QHBoxLayout;
  rgAutoConnect = Named(new QGroupBox(p), "rgAutoConnect");
  FAutoConnect = RadioItems(rgAutoConnect, 4, this);
  top->addWidget(rgAutoConnect);
  cgbTimeFrame = Named(new QGroupBox(p), "cgbTimeFrame");
  auto* frame = new QHBoxLayout(cgbTimeFrame);
  auto* days = new QVBoxLayout;
  // Each box is created, stored under its day's bit number and added to the layout in one
  // expression.
  for (int i = 0; i < 7; ++i) days->addWidget(FWlanDays[static_cast<std::size_t>(i)] = Named(new QCheckBox(cgbTimeFrame), kWlanDayNames[i]));
  days->addStretch();
  frame->addLayout(days);
  auto* windows = new QVBoxLayout;
  // The pointers are taken by reference, so the widgets made here land in the class's own fields.
  // Both windows get the same layout, start above end.
  auto window = [&](QGroupBox*& box, const char* name, QLabel*& from, const char* fromName, QTimeEdit*& start,
                    const char* startName, QLabel*& till, const char* tillName, QTimeEdit*& end, const char* endName) {
    box = Named(new QGroupBox(cgbTimeFrame), name);
    auto* g = new QGridLayout(box);
    TimeRow(g, 0, from = Named(new QLabel(box), fromName), start = Named(new QTimeEdit(box), startName));
    TimeRow(g, 1, till = Named(new QLabel(box), tillName), end = Named(new QTimeEdit(box), endName));
    windows->addWidget(box);
  };
  window(chgInterval1, "chgInterval1", lblInterval1From, "lblInterval1From", teInterval1Start, "teInterval1Start",
         lblInterval1Till, "lblInterval1Till", teInterval1End, "teInterval1End");
  window(chgInterval2, "chgInterval2", lblInterval2From, "lblInterval2From", teInterval2Start, "teInterval2Start",
         lblInterval2Till, "lblInterval2Till", teInterval2End, "teInterval2End");
  // A checkable group box disables its contents by itself while it is unchecked, so the times of
  // the second window need no enabling code.
  chgInterval2->setCheckable(true);
  chgInterval2->setChecked(false);
  windows->addStretch();
  frame->addLayout(windows);
  top->addWidget(cgbTimeFrame, 1);
  l->addLayout(top);
  chbOptions = Named(new QGroupBox(p), "chbOptions");
  auto* o = new QVBoxLayout(chbOptions);
  o->addWidget(chkLowPowerMode = Named(new QCheckBox(chbOptions), "chkLowPowerMode"));
  o->addWidget(chkAutoStart = Named(new QCheckBox(chbOptions), "chkAutoStart"));
  l->addWidget(chbOptions);
  l->addWidget(flblWLANRecordDurationInfo = Note(p, "flblWLANRecordDurationInfo"));
  l->addStretch();
  // idClicked comes only from the user's click, not from setChecked. Loading the model into the
  // widgets therefore doesn't run this handler.
  connect(FAutoConnect, &QButtonGroup::idClicked, this, [this](int id) {
    FModel6x0.net.wlan.mode = id;
    updateWlanControls();
  });
  // Unlike idClicked, toggled is also sent when code changes the check mark; showFamilyPages
  // blocks it for that reason.
  connect(chgInterval2, &QGroupBox::toggled, this, [this](bool on) {
    FModel6x0.net.wlan.window2 = on;
    updateWlanControls();
  });
}

void TWizardSettingsRecordZUV6x0WxD::buildBleInfoPage() {
  QWizardPage* p = addWizardPage(pgBLEInfo, "wzpBLEInfo");
  auto* l = new QVBoxLayout(p);
  l->addWidget(memBLEInfo = NoticeMemo(p, "memBLEInfo"));
  // This box has no handler: its state reaches the model when readFamilyPages runs.
  l->addWidget(chkSkipBLEInfoPage = Named(new QCheckBox(p), "chkSkipBLEInfoPage"));
}

void TWizardSettingsRecordZUV6x0WxD::buildBleSettingsPage() {
  QWizardPage* p = addWizardPage(pgBLESettings, "wzpBLESettings");
  auto* l = new QVBoxLayout(p);
  auto* top = new QHBoxLayout;
  rgBLETime = Named(new QGroupBox(p), "rgBLETime");
  FBleTime = RadioItems(rgBLETime, 3, this);
  top->addWidget(rgBLETime);
  dxCheckGroupBox2 = Named(new QGroupBox(p), "dxCheckGroupBox2");
  auto* g = new QGridLayout(dxCheckGroupBox2);
  // Monday to Friday in the first column, Saturday and Sunday beside.
  for (int i = 0; i < 7; ++i) {
    auto* b = Named(new QCheckBox(dxCheckGroupBox2), "cxCheckBox" + QString::number(i + 1));
    FBleDays[static_cast<std::size_t>(i)] = b;
    // Box 5 (Saturday) goes to row 0 and box 6 (Sunday) to row 1 of the second column.
    g->addWidget(b, i < 5 ? i : i - 5, i < 5 ? 0 : 1);
  }
  auto* times = new QGridLayout;
  TimeRow(times, 0, lblBLEFrom = Named(new QLabel(dxCheckGroupBox2), "lblBLEFrom"),
          cxTimeEdit2 = Named(new QTimeEdit(dxCheckGroupBox2), "cxTimeEdit2"));
  TimeRow(times, 1, lblBLETill = Named(new QLabel(dxCheckGroupBox2), "lblBLETill"),
          cxTimeEdit1 = Named(new QTimeEdit(dxCheckGroupBox2), "cxTimeEdit1"));
  // The weekdays fill rows 0 to 4, so the times take row 5 across both day columns.
  g->addLayout(times, 5, 0, 1, 2);
  // Column 2 holds nothing; it takes up the spare width so that the two day columns stay close
  // together.
  g->setColumnStretch(2, 1);
  top->addWidget(dxCheckGroupBox2, 1);
  l->addLayout(top);
  l->addWidget(memBLERecordInfo = NoticeMemo(p, "memBLERecordInfo"));
  // The mode is stored at once because updateBleControls asks the model, not the radio buttons,
  // whether the time frame applies.
  connect(FBleTime, &QButtonGroup::idClicked, this, [this](int id) {
    FModel6x0.net.ble.broadcast.mode = id;
    updateBleControls();
  });
}

void TWizardSettingsRecordZUV6x0WxD::buildBaseStationPage() {
  QWizardPage* p = addWizardPage(pgBLEBaseStation, "wzpBLEBaseStation");
  auto* l = new QVBoxLayout(p);
  cbgBaseStation = Named(new QGroupBox(p), "cbgBaseStation");
  auto* g = new QGridLayout(cbgBaseStation);
  // The narrow first column indents the two Advertise boxes below the box each belongs to; the
  // main boxes span both columns.
  g->setColumnMinimumWidth(0, 24);
  g->addWidget(chkBLEBaseStationRecord = Named(new QCheckBox(cbgBaseStation), "chkBLEBaseStationRecord"), 0, 0, 1, 2);
  g->addWidget(chkBLEBaseStationRecordAdvertise = Named(new QCheckBox(cbgBaseStation), "chkBLEBaseStationRecordAdvertise"), 1, 1);
  g->addWidget(chkBLEBaseStationFIFO = Named(new QCheckBox(cbgBaseStation), "chkBLEBaseStationFIFO"), 2, 0, 1, 2);
  g->addWidget(chkBLEBaseStationFIFOAdvertise = Named(new QCheckBox(cbgBaseStation), "chkBLEBaseStationFIFOAdvertise"), 3, 1);
  g->setColumnStretch(1, 1);
  l->addWidget(cbgBaseStation);
  l->addWidget(lblBLEFIFOInfo = Note(p, "lblBLEFIFOInfo"));
  l->addWidget(lblBLEBaseStationInfo = Note(p, "lblBLEBaseStationInfo"));
  l->addStretch();
  // The handlers below keep this reference. It stays valid because the page is part of FModel6x0,
  // which lives as long as the wizard.
  TBleBaseStationPage& bs = FModel6x0.net.ble.baseStation;
  // Evaluated at each click rather than once here, because the broadcast mode can be changed on an
  // earlier page while the wizard is open.
  auto broadcastOff = [this] { return FModel6x0.net.ble.broadcast.mode == bbOff; };
  // The handler uses clicked, not toggled, so that the setChecked calls in showBaseStation don't
  // call it again. All four boxes are redrawn afterwards, so whatever SetRecord changed besides
  // its own flag becomes visible.
  connect(chkBLEBaseStationRecord, &QCheckBox::clicked, this, [this, &bs, broadcastOff](bool on) {
    bs.SetRecord(on, broadcastOff());
    showBaseStation();
  });
  connect(chkBLEBaseStationFIFO, &QCheckBox::clicked, this, [this, &bs, broadcastOff](bool on) {
    bs.SetFifo(on, broadcastOff());
    showBaseStation();
  });
  // The Advertise flags are set directly and nothing is redrawn, as no other box is affected by
  // these handlers.
  connect(chkBLEBaseStationRecordAdvertise, &QCheckBox::clicked, this, [&bs](bool on) { bs.recordAdvertise = on; });
  connect(chkBLEBaseStationFIFOAdvertise, &QCheckBox::clicked, this, [&bs](bool on) { bs.fifoAdvertise = on; });
}

void TWizardSettingsRecordZUV6x0WxD::buildPasswordPage() {
  QWizardPage* p = addWizardPage(pgBLEPassword, "wzpBLEPassword");
  auto* l = new QVBoxLayout(p);
  cgbBLEPwd = Named(new QGroupBox(p), "cgbBLEPwd");
  // A group box that takes no focus itself passes it on to a child. With this policy the focus can
  // rest on the group when the eye button is let go.
  cgbBLEPwd->setFocusPolicy(Qt::TabFocus);
  auto* g = new QHBoxLayout(cgbBLEPwd);
  g->addWidget(edtBLEPwd = Named(new QLineEdit(cgbBLEPwd), "edtBLEPwd"));
  edtBLEPwd->setEchoMode(QLineEdit::Password);
  // Only the starting limit: showPassword raises it when the stored password is longer.
  edtBLEPwd->setMaxLength(kBlePasswordChars);
  edtBLEPwd->setMaximumWidth(160);
  g->addWidget(btnSeePassword = Named(new QPushButton(cgbBLEPwd), "btnSeePassword"));
  // Push buttons in a dialog are auto-default, so Enter in the password field could otherwise
  // press the eye button.
  btnSeePassword->setAutoDefault(false);
  btnSeePassword->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
  g->addWidget(lblPwdHint = Named(new QLabel(cgbBLEPwd), "lblPwdHint"));
  g->addStretch();
  l->addWidget(cgbBLEPwd);
  l->addWidget(lblBLEPwdInfo = Note(p, "lblBLEPwdInfo"));
  l->addStretch();
  // Held down (mouse or space bar) the password shows; let go, it is
  // masked again and the focus leaves the button.
  connect(btnSeePassword, &QPushButton::pressed, this, [this] { edtBLEPwd->setEchoMode(QLineEdit::Normal); });
  connect(btnSeePassword, &QPushButton::released, this, [this] {
    edtBLEPwd->setEchoMode(QLineEdit::Password);
    cgbBLEPwd->setFocus();
  });
}

void TWizardSettingsRecordZUV6x0WxD::loadLanguageRes() {
  TWizardSettingsRecord::loadLanguageRes();
  setPageTexts(pgWLAN, rsWiFiDataTransfer, rsDefineWiFiSchedule);
  setPageTexts(pgBLEInfo, rsBluetoothConfigurationNotes, rsInTheNextStepsYou);
  setPageTexts(pgBLESettings, rsBluetoothConfigurationScheduledBroadcasting, rsDefineBroadcastSchedule);
  setPageTexts(pgBLEBaseStation, rsBluetoothConfigurationDataTransferTo, rsIfYouUseTheData);
  setPageTexts(pgBLEPassword, rsBluetoothConfigurationPassword, rsIfYouWantToConnect);
  // This choice depends on the model, so the texts have to be loaded after it is filled. When
  // BleNotes() is false, the text set by the base class stays.
  if (FModel6x0.BleNotes())
    memLimitsInfo->setPlainText(Text(rsYouCanDefineAChannels) + "\n\n" + Text(rsWhenTheBLEConditionIs));
  rgAutoConnect->setTitle(Text(rsAutomaticWiFiConnection));
  SetItemTexts(FAutoConnect, {rsOff, rsWhenAMemoryPageIs, rsEveryFullHourForUp, rsAccordingToTheScheduleOn});
  cgbTimeFrame->setTitle(Text(rsConnectionSchedule));
  // kWeekdayTexts starts with Sunday. The Wi-Fi boxes use it directly, while the broadcasting
  // boxes go through BleDayBit: box 0 gets text 1 and box 6 gets text 0.
  for (int i = 0; i < 7; ++i) {
    FWlanDays[static_cast<std::size_t>(i)]->setText(Text(kWeekdayTexts[i]));
    FBleDays[static_cast<std::size_t>(i)]->setText(Text(kWeekdayTexts[BleDayBit(i)]));
  }
  chgInterval1->setTitle(Text(rsTimeWindow1));
  chgInterval2->setTitle(Text(rsTimeWindow2));
  lblInterval1From->setText(Text(rsFromLower));
  lblInterval1Till->setText(Text(rsToLower));
  lblInterval2From->setText(Text(rsFromColon));
  lblInterval2Till->setText(Text(rsToColon));
  chbOptions->setTitle(Text(rsOptions));
  chkLowPowerMode->setText(Text(rsPowerSavingMode));
  chkAutoStart->setText(Text(rsAutomaticallySwitchOnWiFi));
  flblWLANRecordDurationInfo->setText(Text(rsBecauseAWiFiConnection));
  memBLEInfo->setPlainText(Text(rsYouCanConnectTheData));
  chkSkipBLEInfoPage->setText(Text(rsSkipThisPageNextTime));
  rgBLETime->setTitle(Text(rsAutomaticConnect));
  SetItemTexts(FBleTime, {rsOffLower, rsOnceEveryFullHourFor, rsTimeFrame});
  dxCheckGroupBox2->setTitle(Text(rsTimeFrameConfiguration));
  lblBLEFrom->setText(Text(rsFromLower));
  lblBLETill->setText(Text(rsToLower));
  memBLERecordInfo->setPlainText(Text(rsInConnectionWithTheZUV));
  cbgBaseStation->setTitle(Text(rsDataTransferToTheZUV));
  chkBLEBaseStationRecord->setText(Text(rsSendFullMemoryPagesWhen));
  chkBLEBaseStationRecordAdvertise->setText(Text(rsEstablishAConnectionWhenA));
  chkBLEBaseStationFIFO->setText(Text(rsSendOnlineValuesWhenA));
  chkBLEBaseStationFIFOAdvertise->setText(Text(rsEstablishAConnectionWhenOnline));
  lblBLEFIFOInfo->setText(Text(rsOnlyReadingsForWhichA));
  lblBLEBaseStationInfo->setText(Text(rsPleaseNoteThatEstablishingA));
  cgbBLEPwd->setTitle(Text(rsPassword));
  lblPwdHint->setText(Text(rs4Digits));
  lblBLEPwdInfo->setText(Text(rsAPasswordMayOnlyBe));
  edtBLEPwd->setAccessibleName(Text(rsPassword));
  cgbBLEPwd->setAccessibleName(Text(rsPassword));
  // The eye button shows only a picture: its name says what holding it does.
  btnSeePassword->setAccessibleName(Text(rsShowPassword));
  btnSeePassword->setToolTip(Text(rsShowPassword));
  // Each time edit is named by its window and its label.
  for (auto [edit, group, label] : {std::tuple{teInterval1Start, chgInterval1, lblInterval1From},
                                    {teInterval1End, chgInterval1, lblInterval1Till},
                                    {teInterval2Start, chgInterval2, lblInterval2From},
                                    {teInterval2End, chgInterval2, lblInterval2Till},
                                    {cxTimeEdit2, dxCheckGroupBox2, lblBLEFrom},
                                    {cxTimeEdit1, dxCheckGroupBox2, lblBLETill}}) {
    // Reads the titles and labels set above, so this loop has to stay behind them.
    edit->setAccessibleName(group->title() + " " + label->text());
    edit->setDisplayFormat(QtDateTimePattern(FormatSettings.ShortTimeFormat));
  }
  // Gives the remaining buttons their visible text as accessible name, without the & that marks
  // the shortcut letter. A button that already has a name, such as the eye button, keeps it.
  for (QAbstractButton* b : findChildren<QAbstractButton*>())
    if (b->accessibleName().isEmpty()) b->setAccessibleName(b->text().remove('&'));
}

// Without a logger object the model stays as it is. The skip flag comes from the application's
// settings, not from the logger, and is false when the settings or this entry are missing.
void TWizardSettingsRecordZUV6x0WxD::fillModel(TDateTime now) {
  const TZUV6x0WxD* m = WorkAs<TZUV6x0WxD>();
  if (m == nullptr) return;
  FModel6x0.Fill(*m, now);
  const shell::TApplicationSettings* s = AppSettings();
  FModel6x0.net.ble.info.skip = s && s->FRecordSettingsSkipBLEInfoPage && s->FRecordSettingsSkipBLEInfoPage->AsBool();
}

// The skip flag is written to the application's settings even when there is no logger object to
// store the rest in.
void TWizardSettingsRecordZUV6x0WxD::storeModel() {
  if (shell::TApplicationSettings* s = AppSettings(); s && s->FRecordSettingsSkipBLEInfoPage)
    s->FRecordSettingsSkipBLEInfoPage->Value = FModel6x0.net.ble.info.skip;
  if (TZUV6x0WxD* m = WorkAs<TZUV6x0WxD>()) FModel6x0.Store(*m);
}

void TWizardSettingsRecordZUV6x0WxD::showFamilyPages() {
  const TWlanTransferPage& w = FModel6x0.net.wlan;
  // button() returns null for a mode without an item. A mode of 7 on a fresh page checks nothing,
  // checkedId() stays -1, and readFamilyPages then leaves the 7 in the model instead of replacing
  // it.
  if (QAbstractButton* b = FAutoConnect->button(w.mode)) b->setChecked(true);
  ShowDays(FWlanDays, w.days, SameBit);
  teInterval1Start->setTime(ToQt(w.from1));
  teInterval1End->setTime(ToQt(w.to1));
  teInterval2Start->setTime(ToQt(w.from2));
  teInterval2End->setTime(ToQt(w.to2));
  {
    // Without the blocker, setChecked would send toggled and its handler would write to the model
    // in the middle of loading. The group box still enables or disables its contents while its
    // signals are blocked.
    const QSignalBlocker quiet(chgInterval2);
    chgInterval2->setChecked(w.window2);
  }
  chkLowPowerMode->setChecked(w.lowPower);
  chkAutoStart->setVisible(w.autoStartShown);
  chkAutoStart->setChecked(w.autoStart);
  updateWlanControls();

  const TBleTransferPages& b = FModel6x0.net.ble;
  chkSkipBLEInfoPage->setChecked(b.info.skip);
  if (QAbstractButton* r = FBleTime->button(b.broadcast.mode)) r->setChecked(true);
  ShowDays(FBleDays, b.broadcast.days, BleDayBit);
  // The numbers run against the order on screen: cxTimeEdit2 is the start and cxTimeEdit1 the end.
  // readFamilyPages has to use the same pairing.
  cxTimeEdit2->setTime(ToQt(b.broadcast.from));
  cxTimeEdit1->setTime(ToQt(b.broadcast.to));
  updateBleControls();
  showBaseStation();
  showPassword();
  // Pages of a module the logger does not have leave the sequence, as in
  // the device wizard; their widgets stay, hidden, holding the model's
  // values.
  for (int id : {pgWLAN, pgBLEInfo, pgBLESettings, pgBLEBaseStation, pgBLEPassword})
    if (page(id) != nullptr && !pageShown(id)) removePage(id);
}

// Disabling the frame also disables the day boxes and both windows inside it. Their values stay
// and are still read back, so a schedule isn't lost when another mode is chosen.
void TWizardSettingsRecordZUV6x0WxD::updateWlanControls() {
  const TWlanTransferPage& w = FModel6x0.net.wlan;
  cgbTimeFrame->setEnabled(w.ScheduleEnabled());
}

void TWizardSettingsRecordZUV6x0WxD::updateBleControls() {
  dxCheckGroupBox2->setEnabled(FModel6x0.net.ble.broadcast.TimeFrameEnabled());
}

// The record box can always be used; the model decides about the other three. Checked and enabled
// are set separately, so a disabled box may still show a check mark, and readFamilyPages reads it
// as such.
void TWizardSettingsRecordZUV6x0WxD::showBaseStation() {
  const TBleBaseStationPage& bs = FModel6x0.net.ble.baseStation;
  for (auto [box, checked, enabled] :
       {std::tuple{chkBLEBaseStationRecord, bs.record, true},
        {chkBLEBaseStationRecordAdvertise, bs.recordAdvertise, bs.RecordAdvertiseEnabled()},
        {chkBLEBaseStationFIFO, bs.fifo, bs.FifoEnabled()},
        {chkBLEBaseStationFIFOAdvertise, bs.fifoAdvertise, bs.FifoAdvertiseEnabled()}}) {
    box->setChecked(checked);
    box->setEnabled(enabled);
  }
}

void TWizardSettingsRecordZUV6x0WxD::showPassword() {
  const TBlePasswordPage& pw = FModel6x0.net.ble.password;
  // The logger's password may be longer than four characters: it is shown
  // whole and refused on leaving the page, not cut short.
  const QString pin = Q(pw.pin);
  // The limit has to be set before the text, because QLineEdit cuts a text longer than its limit.
  // A password of six characters gives a limit of six; a shorter one brings back
  // kBlePasswordChars.
  edtBLEPwd->setMaxLength(std::max(kBlePasswordChars, static_cast<int>(pin.size())));
  edtBLEPwd->setText(pin);
  edtBLEPwd->setEnabled(pw.enabled);
}

void TWizardSettingsRecordZUV6x0WxD::readFamilyPages() {
  TWlanTransferPage& w = FModel6x0.net.wlan;
  // checkedId() is -1 when no item is checked; the model then keeps its mode.
  if (FAutoConnect->checkedId() >= 0) w.mode = FAutoConnect->checkedId();
  w.days = ReadDays(FWlanDays, SameBit);
  w.from1 = FromQt(teInterval1Start->time());
  w.to1 = FromQt(teInterval1End->time());
  w.from2 = FromQt(teInterval2Start->time());
  w.to2 = FromQt(teInterval2End->time());
  w.window2 = chgInterval2->isChecked();
  w.lowPower = chkLowPowerMode->isChecked();
  // A hidden box never switches auto start on, whatever its check mark says.
  w.autoStart = w.autoStartShown && chkAutoStart->isChecked();

  TBleTransferPages& b = FModel6x0.net.ble;
  b.info.skip = chkSkipBLEInfoPage->isChecked();
  if (FBleTime->checkedId() >= 0) b.broadcast.mode = FBleTime->checkedId();
  b.broadcast.days = ReadDays(FBleDays, BleDayBit);
  b.broadcast.from = FromQt(cxTimeEdit2->time());
  b.broadcast.to = FromQt(cxTimeEdit1->time());
  b.baseStation.record = chkBLEBaseStationRecord->isChecked();
  b.baseStation.recordAdvertise = chkBLEBaseStationRecordAdvertise->isChecked();
  b.baseStation.fifo = chkBLEBaseStationFIFO->isChecked();
  b.baseStation.fifoAdvertise = chkBLEBaseStationFIFOAdvertise->isChecked();
  // The old password is wiped before the assignment, which could otherwise release or partly
  // overwrite its memory and leave old characters behind.
  WipeSecret(b.password.pin);
  b.password.pin = edtBLEPwd->text().toStdString();
}

// The base station page needs both the BLE pages and its own flag; the other Bluetooth pages
// depend on the first alone. Ids outside the transfer pages are left to the base class.
bool TWizardSettingsRecordZUV6x0WxD::pageShown(int id) const {
  const TRecordNetPagesZUV6x0WxD& n = FModel6x0.net;
  switch (id) {
    case pgWLAN: return n.wlan.shown;
    case pgBLEInfo:
    case pgBLESettings:
    case pgBLEPassword: return n.ble.shown;
    case pgBLEBaseStation: return n.ble.shown && n.ble.baseStation.shown;
    default: return TWizardSettingsRecord::pageShown(id);
  }
}

// Translates wizard ids into the model's page names. Every other id, including the -1 for no page,
// becomes npOther.
TNetPage TWizardSettingsRecordZUV6x0WxD::NetPage(int id) {
  switch (id) {
    case pgWLAN: return npWLAN;
    case pgBLEInfo: return npBLEInfo;
    case pgBLESettings: return npBLESettings;
    case pgBLEBaseStation: return npBLEBaseStation;
    case pgBLEPassword: return npBLEPassword;
    default: return npOther;
  }
}

// QWizard calls this before Next and Finish but not before Back, so the change is always reported
// as forward and a bad password doesn't prevent going back.
bool TWizardSettingsRecordZUV6x0WxD::validateCurrentPage() {
  if (currentId() == pgBLEPassword) {
    if (const TZUV6x0WxD* m = WorkAs<TZUV6x0WxD>()) {
      // PageChanging judges the model, so what was just typed has to be read into it first.
      readWidgets();
      const TNetPageStep step = FModel6x0.PageChanging(*m, npBLEPassword, NetPage(nextId()), true);
      if (step.refuse) {
        ZuvDlg().ShowErrMsg(step.error);
        return false;
      }
    }
  }
  return TWizardSettingsRecord::validateCurrentPage();
}

void TWizardSettingsRecordZUV6x0WxD::pageEntered(int id) {
  const QList<int> ids = pageIds();
  // A page missing from the list has index -1, and FLastId starts at -1, so the first page entered
  // counts as forward. Going from 52 to 54 is forward, from 54 to 52 is not.
  const bool forward = ids.indexOf(id) > ids.indexOf(FLastId);
  const int from = FLastId;
  // Set before next() is called below: next() changes the page and so enters this method again,
  // and that inner call must find this page as the previous one.
  FLastId = id;
  const TZUV6x0WxD* m = WorkAs<TZUV6x0WxD>();
  // Changes between two pages that aren't transfer pages have no rules here.
  if (m == nullptr || (NetPage(id) == npOther && NetPage(from) == npOther)) return;
  // The widgets are read before the two show calls below, which would otherwise overwrite fresh
  // input with older model values.
  readWidgets();
  // Only skipForward is used here; a refusal is handled in validateCurrentPage, while the password
  // page is still open.
  const TNetPageStep step = FModel6x0.PageChanging(*m, NetPage(from), NetPage(id), forward);
  showBaseStation();
  showPassword();
  // The notes page passed over forward: it stays in the way back, so Back
  // from the next page shows it.
  if (step.skipForward) next();
}

// QDialog's accept and reject both end in done, so the password is removed whether the wizard is
// finished or cancelled.
void TWizardSettingsRecordZUV6x0WxD::done(int result) {
  // The password leaves with the window.
  edtBLEPwd->setEchoMode(QLineEdit::Password);
  edtBLEPwd->clear();
  WipeSecret(FModel6x0.net.ble.password.pin);
  TWizardSettingsRecord::done(result);
}

TWizardRef WizardSettingsRecordZUV6x0WxD() { return TWizardRef::of<TWizardSettingsRecordZUV6x0WxD>(); }

}  // namespace zuv::gui
