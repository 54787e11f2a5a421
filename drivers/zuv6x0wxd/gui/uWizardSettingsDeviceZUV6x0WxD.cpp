/*
 * Builds the device wizard's pages in code and moves their values between the widgets, the page
 * models in FModel and the wizard's private copy of the setup. The constructor creates the widgets
 * and loads their texts; setValues then fills FModel from the copy, drops pages that do not apply
 * and shows the values. On the way back readWidgets collects the widgets into FModel, checkFields
 * judges the result, and ApplyWizzard stores it in the copy and commits that. Channel edits take a
 * shorter path: they change the private copy at once, and the channel lists are relabelled from
 * it.
 */
#include "drivers/zuv6x0wxd/gui/uWizardSettingsDeviceZUV6x0WxD.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "core/ubConvert.h"
#include "core/ucZuvDlg.h"
#include "drivers/zuv6x0wxd/gui/uWizardSetupWiFiZUV6x0WxD.h"
#include "drivers/zuv6x0wxd/gui/uWizardsZUV6x0WxD.h"
#include "drivers/zuv6x0wxd/gui/uWlanMenusZUV6x0WxD.h"
#include "shell/gui/ubQtText.h"
#include "shell/setup/gui/ubDeviceWizardPages.h"
#include "shell/setup/gui/ufChannelGrid.h"

namespace zuv::gui {
namespace {

// Selects entry `i` of a list, none for -1.
void Select(QComboBox* c, int i) { c->setCurrentIndex(i >= 0 && i < c->count() ? i : -1); }

// Loses the selection: clear() resets the index to -1, and Qt selects entry 0 as soon as the first
// item goes into an empty combo box. Callers therefore call Select afterwards, with an index from
// the model or one saved before the refill.
void FillCombo(QComboBox* c, const std::vector<std::string>& entries) {
  c->clear();
  for (const std::string& e : entries) c->addItem(Q(e));
}

// Trims the language string first, so a padded text still gets exactly one space before the
// number.
QString Numbered(TLangString r, int n) { return Tr(r).trimmed() + " " + QString::number(n); }

}  // namespace

// The build order is the page order, since a QWizard walks its pages by ascending id. The widgets
// must exist before loadLanguageRes runs, because it writes to widgets of every page built here.
TWizardSettingsDeviceZUV6x0WxD::TWizardSettingsDeviceZUV6x0WxD() {
  setObjectName("WizardSettingsDeviceZUV6x0WxD");

  addStartPage(this);
  buildBasicPage();
  addChannelPage(this);
  // btvChannels has to exist before its handler can be set, so this follows addChannelPage.
  btvChannels->OnButtonClick = [this](int row, int column) { rEdtParameterButtonClick(row, column); };

  buildDisplayGeneralPage();
  buildStartScreenPage();
  wzpDisplaySettingsGraphicI = buildGraphPage(0, "wzpDisplaySettingsGraphicI");
  wzpDisplaySettingsGraphicII = buildGraphPage(1, "wzpDisplaySettingsGraphicII");
  buildWiFiPage();
  addFinishPage(this);

  // The base ran its own captions before the pages existed.
  loadLanguageRes();
  resize(900, 560);
}

void TWizardSettingsDeviceZUV6x0WxD::buildBasicPage() {
  addNamePage(this);
  txtEdtDeviceName->setMaxLength(TDeviceBasicPageZUV6x0WxD::kNameLength);
  pnlRtcRule = Named(new QWidget(wzpBasicSettingsGeneral), "pnlRtcRule");
  auto* h = new QHBoxLayout(pnlRtcRule);
  h->setContentsMargins(0, 0, 0, 0);
  cbxRtcRule = Named(new QComboBox(pnlRtcRule), "cbxRtcRule");
  lblRtcRule = PlainLabel(pnlRtcRule, "lblRtcRule", cbxRtcRule);
  h->addWidget(lblRtcRule);
  h->addWidget(cbxRtcRule, 1);
  // Index 1 puts the panel directly below the first item of the name page. The cast relies on
  // addNamePage having given that page a QVBoxLayout; another layout type there would break it.
  static_cast<QVBoxLayout*>(wzpBasicSettingsGeneral->layout())->insertWidget(1, pnlRtcRule);
}

void TWizardSettingsDeviceZUV6x0WxD::buildDisplayGeneralPage() {
  wzpDisplaySettingsGeneral = AddNamedWizardPage(this, "wzpDisplaySettingsGeneral");
  auto* v = new QVBoxLayout(wzpDisplaySettingsGeneral);
  cgbDisplayTimeout = Named(new QGroupBox(wzpDisplaySettingsGeneral), "cgbDisplayTimeout");
  auto* g = new QGridLayout(cgbDisplayTimeout);
  // Lets the user type one to three digits, so 0 to 999. The validator restrains typing only:
  // setText from showDisplay bypasses it, and a field can still be left empty, which is why
  // checkFields asks the model about both time fields.
  const QRegularExpression digits("\\d{1,3}");
  medTimeOff = Named(new QLineEdit(cgbDisplayTimeout), "medTimeOff");
  medTimeLogo = Named(new QLineEdit(cgbDisplayTimeout), "medTimeLogo");
  lblTimeOff = PlainLabel(cgbDisplayTimeout, "lblTimeOff", medTimeOff);
  lblTimeLogo = PlainLabel(cgbDisplayTimeout, "lblTimeLogo", medTimeLogo);
  int row = 0;
  for (auto [label, edit] : {std::pair{lblTimeOff, medTimeOff}, std::pair{lblTimeLogo, medTimeLogo}}) {
    edit->setValidator(new QRegularExpressionValidator(digits, edit));
    edit->setMaximumWidth(80);
    g->addWidget(label, row, 0);
    g->addWidget(edit, row++, 1);
  }
  g->setColumnStretch(2, 1);
  // The logo choice is kept in the form but never offered: its group stays
  // hidden, and the bit goes back as it came.
  cgbDisplayMisc = Named(new QGroupBox(wzpDisplaySettingsGeneral), "cgbDisplayMisc");
  auto* mv = new QVBoxLayout(cgbDisplayMisc);
  chkDisplayAltLogo = NamedCheckBox(cgbDisplayMisc, "chkDisplayAltLogo");
  mv->addWidget(chkDisplayAltLogo);
  cgbDisplayMisc->setVisible(false);
  v->addWidget(cgbDisplayTimeout);
  v->addWidget(cgbDisplayMisc);
  v->addStretch(1);
}

void TWizardSettingsDeviceZUV6x0WxD::buildStartScreenPage() {
  wzpDisplaySettingsGeneralI = AddNamedWizardPage(this, "wzpDisplaySettingsGeneralI");
  auto* v = new QVBoxLayout(wzpDisplaySettingsGeneralI);
  cgbList = Named(new QGroupBox(wzpDisplaySettingsGeneralI), "cgbList");
  auto* g = new QGridLayout(cgbList);
  // Indices count from 0 while object names and captions count from 1: k = 0 is cmbLine1. kLines
  // must not exceed the eight elements of lblLine and cmbLine.
  for (int k = 0; k < TDisplayPagesZUV6x0WxD::kLines; ++k) {
    cmbLine[k] = Named(new QComboBox(cgbList), QString("cmbLine%1").arg(k + 1));
    lblLine[k] = PlainLabel(cgbList, QString("lblLine%1").arg(k + 1), cmbLine[k]);
    g->addWidget(lblLine[k], k, 0);
    g->addWidget(cmbLine[k], k, 1);
  }
  g->setColumnStretch(1, 1);
  v->addWidget(cgbList);
  v->addStretch(1);
}

// Builds the page of graph n (0 or 1) and keeps its widgets in graphs[n], where the other methods
// find them by the same index. Object names differ between the pages: the first curve's channel
// list is cmbGraphic1Ch1 for n = 0 and cmbGraphic2Ch1 for n = 1, and the minimum is vedYMin or
// vedY2Min.
QWizardPage* TWizardSettingsDeviceZUV6x0WxD::buildGraphPage(int n, const char* name) {
  QWizardPage* page = AddNamedWizardPage(this, name);
  TGraphWidgets& w = graphs[static_cast<std::size_t>(n)];
  const QString g = QString("Graphic%1").arg(n + 1);
  auto* v = new QVBoxLayout(page);
  w.cgbList = Named(new QGroupBox(page), "cgb" + g + "List");
  auto* lg = new QGridLayout(w.cgbList);
  w.lblChannel = PlainLabel(w.cgbList, "lbl" + g + "Channel", nullptr);
  w.lblColor = PlainLabel(w.cgbList, "lbl" + g + "Color", nullptr);
  lg->addWidget(w.lblChannel, 0, 1);
  lg->addWidget(w.lblColor, 0, 2);
  for (int k = 0; k < TDisplayPagesZUV6x0WxD::kCurves; ++k) {
    w.cmbCh[k] = Named(new QComboBox(w.cgbList), QString("cmb%1Ch%2").arg(g).arg(k + 1));
    w.cmbColor[k] = Named(new QComboBox(w.cgbList), QString("cmb%1Color%2").arg(g).arg(k + 1));
    w.lblCurve[k] = PlainLabel(w.cgbList, QString("lbl%1Curve%2").arg(g).arg(k + 1), w.cmbCh[k]);
    lg->addWidget(w.lblCurve[k], k + 1, 0);
    lg->addWidget(w.cmbCh[k], k + 1, 1);
    lg->addWidget(w.cmbColor[k], k + 1, 2);
  }
  w.cmbPenSize = Named(new QComboBox(w.cgbList), "cmb" + g + "PenSize");
  // The model works with the list index, not the number shown: width "1" is penwidth 0 and "3" is
  // penwidth 2.
  w.cmbPenSize->addItems({"1", "2", "3"});
  w.lblPenSize = PlainLabel(w.cgbList, "lbl" + g + "PenSize", w.cmbPenSize);
  // Row 0 holds the column headings and the curves start at row 1. With four elements in the curve
  // arrays they reach row 4 at most, so row 5 is free; more curves would need this row moved.
  lg->addWidget(w.lblPenSize, 5, 0);
  lg->addWidget(w.cmbPenSize, 5, 1);
  lg->setColumnStretch(1, 2);
  lg->setColumnStretch(2, 1);

  const QString y = n == 0 ? "Y" : "Y2";
  w.cgbYAxis = Named(new QGroupBox(page), "cgb" + g + "YAxis");
  auto* yg = new QGridLayout(w.cgbYAxis);
  w.cbxYFmt = Named(new QComboBox(w.cgbYAxis), "cbx" + y + "Fmt");
  // The index doubles as the number of decimals, which yFmtChanged relies on: "0.00" is index 2
  // and gives two decimals. A new format has to keep that order.
  w.cbxYFmt->addItems({"0", "0.0", "0.00"});
  w.vedYMin = Named(new QLineEdit(w.cgbYAxis), "ved" + y + "Min");
  w.vedYStep = Named(new QLineEdit(w.cgbYAxis), "ved" + y + "Step");
  w.vedYMax = Named(new QLineEdit(w.cgbYAxis), "ved" + y + "Max");
  // The maximum is worked out by updateYMax and is for display only; readWidgets does not collect
  // it.
  w.vedYMax->setReadOnly(true);
  w.vedYMax->setEnabled(false);
  w.lblYFmt = PlainLabel(w.cgbYAxis, "lbl" + y + "Fmt", w.cbxYFmt);
  w.lblYMin = PlainLabel(w.cgbYAxis, "lbl" + y + "Min", w.vedYMin);
  w.lblYStep = PlainLabel(w.cgbYAxis, "lbl" + y + "Step", w.vedYStep);
  w.lblYMax = PlainLabel(w.cgbYAxis, "lbl" + y + "Max", w.vedYMax);
  int row = 0;
  for (auto [label, field] : {std::pair<QLabel*, QWidget*>{w.lblYFmt, w.cbxYFmt}, {w.lblYMin, w.vedYMin},
                              {w.lblYStep, w.vedYStep}, {w.lblYMax, w.vedYMax}}) {
    yg->addWidget(label, row, 0);
    yg->addWidget(field, row++, 1);
  }
  yg->setColumnStretch(1, 1);
  v->addWidget(w.cgbList);
  v->addWidget(w.cgbYAxis);
  v->addStretch(1);

  // Connected after the formats were added, so filling the list does not call yFmtChanged. The
  // fields thus have no validator until showDisplay calls it. Each lambda captures n by value,
  // because the connection outlives this call.
  connect(w.cbxYFmt, qOverload<int>(&QComboBox::currentIndexChanged), this, [this, n] { yFmtChanged(n); });
  // The maximum follows as the fields are typed in.
  connect(w.vedYMin, &QLineEdit::textChanged, this, [this, n] { updateYMax(n); });
  connect(w.vedYStep, &QLineEdit::textChanged, this, [this, n] { updateYMax(n); });
  return page;
}

void TWizardSettingsDeviceZUV6x0WxD::buildWiFiPage() {
  wzpWiFiSettings = AddNamedWizardPage(this, "wzpWiFiSettings");
  auto* v = new QVBoxLayout(wzpWiFiSettings);
  chbSetupDestination = Named(new QGroupBox(wzpWiFiSettings), "chbSetupDestination");
  auto* dg = new QGridLayout(chbSetupDestination);
  edtWLAN_CFG_HOST = Named(new QLineEdit(chbSetupDestination), "edtWLAN_CFG_HOST");
  btnWLAN_URL = Named(new QPushButton(chbSetupDestination), "btnWLAN_URL");
  btnWLAN_IP = Named(new QPushButton(chbSetupDestination), "btnWLAN_IP");
  lblWLAN_CFG_HOST = PlainLabel(chbSetupDestination, "lblWLAN_CFG_HOST", edtWLAN_CFG_HOST);
  lblHostHint = PlainLabel(chbSetupDestination, "lblHostHint", nullptr);
  dg->addWidget(lblWLAN_CFG_HOST, 0, 0);
  dg->addWidget(edtWLAN_CFG_HOST, 0, 1);
  dg->addWidget(btnWLAN_URL, 0, 2);
  dg->addWidget(btnWLAN_IP, 0, 3);
  dg->addWidget(lblHostHint, 1, 1, 1, 3);
  dg->setColumnStretch(1, 1);

  chbSetupNetwork = Named(new QGroupBox(wzpWiFiSettings), "chbSetupNetwork");
  auto* ng = new QGridLayout(chbSetupNetwork);
  edtWLAN_CFG_SSID = Named(new QLineEdit(chbSetupNetwork), "edtWLAN_CFG_SSID");
  btnWLAN_CFG_SSID = Named(new QPushButton(chbSetupNetwork), "btnWLAN_CFG_SSID");
  lblWLAN_CFG_SSID = PlainLabel(chbSetupNetwork, "lblWLAN_CFG_SSID", edtWLAN_CFG_SSID);
  lblSSIDHint = PlainLabel(chbSetupNetwork, "lblSSIDHint", nullptr);
  edtWLAN_CFG_PWD = Named(new QLineEdit(chbSetupNetwork), "edtWLAN_CFG_PWD");
  edtWLAN_CFG_PWD->setEchoMode(QLineEdit::Password);
  btnWriteKey = Named(new QPushButton(chbSetupNetwork), "btnWriteKey");
  btnLockKey = Named(new QPushButton(chbSetupNetwork), "btnLockKey");
  btnLockKey->setIcon(style()->standardIcon(QStyle::SP_DialogDiscardButton));
  lblWLAN_CFG_PWD = PlainLabel(chbSetupNetwork, "lblWLAN_CFG_PWD", edtWLAN_CFG_PWD);
  lblPWDNotice = PlainLabel(chbSetupNetwork, "lblPWDNotice", nullptr);
  ng->addWidget(lblWLAN_CFG_SSID, 0, 0);
  ng->addWidget(edtWLAN_CFG_SSID, 0, 1);
  ng->addWidget(btnWLAN_CFG_SSID, 0, 2, 1, 2);
  ng->addWidget(lblSSIDHint, 1, 1, 1, 3);
  ng->addWidget(lblWLAN_CFG_PWD, 2, 0);
  ng->addWidget(edtWLAN_CFG_PWD, 2, 1);
  ng->addWidget(btnWriteKey, 2, 2);
  ng->addWidget(btnLockKey, 2, 3);
  ng->addWidget(lblPWDNotice, 3, 1, 1, 3);
  ng->setColumnStretch(1, 1);
  // Push buttons in a dialog are auto-default, so without this Enter in a text field could press
  // one of them, opening a menu or changing the key field, instead of reaching the wizard's own
  // button.
  for (QPushButton* b : {btnWLAN_URL, btnWLAN_IP, btnWLAN_CFG_SSID, btnWriteKey, btnLockKey}) b->setAutoDefault(false);
  v->addWidget(chbSetupDestination);
  v->addWidget(chbSetupNetwork);
  v->addStretch(1);

  popWLAN_URL = Named(new QMenu(this), "popWLAN_URL");
  popWLAN_IP = Named(new QMenu(this), "popWLAN_IP");
  popWifiSetupSSID = Named(new QMenu(this), "popWifiSetupSSID");
  connect(btnWLAN_URL, &QPushButton::clicked, this, [this] { edtWLAN_CFG_HOSTPropertiesButtonClick(0); });
  connect(btnWLAN_IP, &QPushButton::clicked, this, [this] { edtWLAN_CFG_HOSTPropertiesButtonClick(1); });
  // The lambda drops the checked flag of clicked. Connected directly, that flag would land in the
  // `popup` parameter, and since it is false for a plain button the menu would be filled but never
  // opened.
  connect(btnWLAN_CFG_SSID, &QPushButton::clicked, this, [this] { edtWLAN_CFG_SSIDPropertiesButtonClick(); });
  connect(btnWriteKey, &QPushButton::clicked, this, [this] { edtWLAN_CFG_PWDPropertiesButtonClick(0); });
  connect(btnLockKey, &QPushButton::clicked, this, [this] { edtWLAN_CFG_PWDPropertiesButtonClick(1); });
  setKeyUnlocked(false);
}

// Can run again at any time after construction, for instance on a change of language. Lists with
// translated entries are refilled, so their selection is saved and restored around that. The
// channel lists are left alone here because their entries come from the model; showDisplay fills
// them.
void TWizardSettingsDeviceZUV6x0WxD::loadLanguageRes() {
  TBaseWizard::loadLanguageRes();
  if (wzpWizardFinish == nullptr) return;  // called by the base's construction
  LoadDeviceWizardTexts(*this, *this);
  lblRtcRule->setText(Tr(rsDaylightSavingTimeScheme));
  // Read before FillCombo, which would otherwise leave the first scheme selected. On the first run
  // the list is still empty, the index is -1, and Select keeps it at none until setValues.
  const int rule = cbxRtcRule->currentIndex();
  FillCombo(cbxRtcRule, DstSchemeEntriesZUV6x0WxD());
  Select(cbxRtcRule, rule);

  wzpDisplaySettingsGeneral->setTitle(Tr(rsDisplayBasicSettings).trimmed());
  wzpDisplaySettingsGeneral->setSubTitle(Tr(rsSetBasicDisplaySettings).trimmed());
  cgbDisplayTimeout->setTitle(Tr(rsTimeout));
  lblTimeOff->setText(Tr(rsDisplayOffS));
  lblTimeLogo->setText(Tr(rsRestartWithLogoS));
  cgbDisplayMisc->setTitle(Tr(rsMiscellaneous));
  chkDisplayAltLogo->setText(Tr(rsAlternativeLogo));

  wzpDisplaySettingsGeneralI->setTitle(Tr(rsDisplaySettingsStartupScreen).trimmed());
  wzpDisplaySettingsGeneralI->setSubTitle(Tr(rsSelectChannelsToDisplayOn).trimmed());
  cgbList->setTitle(Tr(rsChannelList));
  for (int k = 0; k < TDisplayPagesZUV6x0WxD::kLines; ++k) lblLine[k]->setText(Numbered(rsRow, k + 1));

  const TLangString subTitles[2] = {rsSetGraph1OfTwo, rsSetGraph2OfTwo};
  const std::vector<std::string> colours = DisplayColourNamesZUV6x0WxD();
  for (int n = 0; n < 2; ++n) {
    TGraphWidgets& w = graphs[static_cast<std::size_t>(n)];
    QWizardPage* page = n == 0 ? wzpDisplaySettingsGraphicI : wzpDisplaySettingsGraphicII;
    page->setTitle(Numbered(rsDisplaySettingsGraph, n + 1));
    page->setSubTitle(Tr(subTitles[n]).trimmed());
    w.cgbList->setTitle(Tr(rsChannelsToDisplay));
    w.lblChannel->setText(Tr(rsChannel));
    w.lblColor->setText(Tr(rsColor));
    for (int k = 0; k < TDisplayPagesZUV6x0WxD::kCurves; ++k) {
      w.lblCurve[k]->setText(Numbered(rsCurve, k + 1));
      // Both graph pages use the same captions, so the accessible name starts with the page title
      // to tell curve 1 of one graph from curve 1 of the other. The title and the curve label must
      // be set before this line.
      w.cmbCh[k]->setAccessibleName(page->title() + ", " + w.lblCurve[k]->text() + ": " + Tr(rsChannel));
      w.cmbColor[k]->setAccessibleName(page->title() + ", " + w.lblCurve[k]->text() + ": " + Tr(rsColor));
      const int colour = w.cmbColor[k]->currentIndex();
      FillCombo(w.cmbColor[k], colours);
      Select(w.cmbColor[k], colour);
    }
    w.lblPenSize->setText(Tr(rsLineWidth));
    w.cgbYAxis->setTitle(Tr(rsYAxis));
    w.lblYFmt->setText(Tr(rsNumberFormat));
    w.lblYMin->setText(Tr(rsMinimum));
    w.lblYStep->setText(Tr(rsStepSize));
    w.lblYMax->setText(Tr(rsMaximum));
    for (auto [field, label] : {std::pair<QWidget*, QLabel*>{w.cmbPenSize, w.lblPenSize}, {w.cbxYFmt, w.lblYFmt},
                                {w.vedYMin, w.lblYMin}, {w.vedYStep, w.lblYStep}, {w.vedYMax, w.lblYMax}})
      field->setAccessibleName(page->title() + ", " + label->text());
  }

  wzpWiFiSettings->setTitle(Tr(rsWiFiNetworkSettings).trimmed());
  wzpWiFiSettings->setSubTitle(Tr(rsConfigureTheWiFiModules).trimmed());
  chbSetupDestination->setTitle(Tr(rsDestination));
  lblWLAN_CFG_HOST->setText(Tr(rsServerNameIP));
  lblHostHint->setText(Q(FormatLangString(rsMaxCharacters, kWlanHostChars)));
  btnWLAN_URL->setText(Tr(rsURL));
  btnWLAN_IP->setText(Tr(rsLocalIPs));
  chbSetupNetwork->setTitle(Tr(rsNetwork));
  lblWLAN_CFG_SSID->setText(Tr(rsNetworkSSID));
  lblSSIDHint->setText(Q(FormatLangString(rsMaxCharacters, kWlanSsidChars)));
  btnWLAN_CFG_SSID->setText("SSID");
  lblWLAN_CFG_PWD->setText(Tr(rsNetworkKeyWPA2));
  btnWriteKey->setText(Tr(rsWriteKey));
  btnLockKey->setToolTip(Tr(rsClear));
  btnLockKey->setAccessibleName(Tr(rsClear));
  // The key limit is known only once setValues has filled the model. Until then the notice goes
  // without a number, and setValues writes the full text itself.
  lblPWDNotice->setText(FModel.wlan.shown ? Q(FormatLangString(rsWriteOnlyMaxCharacters, FModel.wlan.keyLimit()))
                                          : Tr(rsWriteOnly));
  edtWLAN_CFG_HOST->setAccessibleName(lblWLAN_CFG_HOST->text());
  edtWLAN_CFG_SSID->setAccessibleName(lblWLAN_CFG_SSID->text());
  edtWLAN_CFG_PWD->setAccessibleName(lblWLAN_CFG_PWD->text());
  btnWLAN_CFG_SSID->setAccessibleName(lblWLAN_CFG_SSID->text() + ": SSID");
  for (QPushButton* b : {btnWLAN_URL, btnWLAN_IP, btnWriteKey}) b->setAccessibleName(b->text());

  medTimeOff->setAccessibleName(lblTimeOff->text());
  medTimeLogo->setAccessibleName(lblTimeLogo->text());
  cbxRtcRule->setAccessibleName(lblRtcRule->text());
  for (int k = 0; k < TDisplayPagesZUV6x0WxD::kLines; ++k) cmbLine[k]->setAccessibleName(lblLine[k]->text());
}

bool TWizardSettingsDeviceZUV6x0WxD::setValues() {
  const TZUV6x0WxD* m = work();
  if (m == nullptr) return false;
  FModel.fill(*m);
  pnlZUVName->setVisible(FModel.basic.nameShown);
  txtEdtDeviceName->setText(Q(FModel.basic.name));
  Select(cbxRtcRule, FModel.basic.rtcRule);
  // Pages the logger does not offer leave the sequence; their widgets stay
  // (hidden), holding what the model gave them.
  auto drop = [this](QWizardPage* p) {
    // pageIds returns a list of its own, so removing a page does not disturb the loop. Removal
    // goes by id, which is why the page pointer is looked up first.
    for (int id : pageIds())
      if (page(id) == p) removePage(id);
  };
  if (FModel.channels.shown)
    btvChannels->setRows(FModel.channels.rows(*m));
  else
    drop(wzpChannelSettings);
  showDisplay();

  const TDeviceWlanPageZUV6x0WxD& wl = FModel.wlan;
  if (wl.shown) {
    // A name or host the module holds beyond the fields' limits is shown
    // and written back whole, never cut.
    const QString ssid = Q(wl.ssid), host = Q(wl.host);
    // The limits are raised before the texts go in, since QLineEdit cuts text to its current
    // maximum length. With a limit of 10 and a stored name of 14 characters the field would accept
    // 14; a stored name of 6 leaves it at 10.
    edtWLAN_CFG_SSID->setMaxLength(std::max(kWlanSsidChars, static_cast<int>(ssid.size())));
    edtWLAN_CFG_HOST->setMaxLength(std::max(kWlanHostChars, static_cast<int>(host.size())));
    edtWLAN_CFG_SSID->setText(ssid);
    edtWLAN_CFG_HOST->setText(host);
    // Name and host are shown, but the stored key is not put into its field. The user starts with
    // a locked field and has to press the write button before entering a key.
    setKeyUnlocked(false);
    edtWLAN_CFG_PWD->setMaxLength(wl.keyLimit());
    lblPWDNotice->setText(Q(FormatLangString(rsWriteOnlyMaxCharacters, wl.keyLimit())));
  } else {
    drop(wzpWiFiSettings);
  }
  FSkipFirstPage = LoadSkipSetting(*chkSkipFirstPage, DeviceSkipSetting());
  return true;
}

// Shows the display model in the widgets. Lines and curves that are not shown still get their
// entries and selection, because readWidgets reads hidden widgets as well and would otherwise hand
// back something else than it was given.
void TWizardSettingsDeviceZUV6x0WxD::showDisplay() {
  const TDisplayPagesZUV6x0WxD& d = FModel.display;
  medTimeOff->setText(Q(d.timeOff));
  medTimeLogo->setText(Q(d.timeLogo));
  chkDisplayAltLogo->setChecked(d.altLogo);
  for (int k = 0; k < TDisplayPagesZUV6x0WxD::kLines; ++k) {
    FillCombo(cmbLine[k], d.channelEntries);
    Select(cmbLine[k], d.lines[k].channel);
    lblLine[k]->setVisible(d.lines[k].shown);
    cmbLine[k]->setVisible(d.lines[k].shown);
  }
  for (int n = 0; n < 2; ++n) {
    TGraphWidgets& w = graphs[static_cast<std::size_t>(n)];
    const TDisplayGraphZUV6x0WxD& g = d.graphs[static_cast<std::size_t>(n)];
    for (int k = 0; k < TDisplayPagesZUV6x0WxD::kCurves; ++k) {
      const TDisplayPickZUV6x0WxD& p = g.curves[static_cast<std::size_t>(k)];
      FillCombo(w.cmbCh[k], d.channelEntries);
      Select(w.cmbCh[k], p.channel);
      // Only a selection: the colour names were filled in by loadLanguageRes, so that has to have
      // run before.
      Select(w.cmbColor[k], p.color);
      for (QWidget* x : std::initializer_list<QWidget*>{w.lblCurve[k], w.cmbCh[k], w.cmbColor[k]}) x->setVisible(p.shown);
    }
    Select(w.cmbPenSize, g.penwidth);
    Select(w.cbxYFmt, g.yfmt);
    // Called directly because Select emits no signal when the index stays the same. With format 0
    // already selected, the fields would otherwise be left without a mask.
    yFmtChanged(n);
    // Each changed text triggers updateYMax. The first call may still see the old step, but the
    // change of the step then recalculates the maximum from both new values.
    w.vedYMin->setText(Q(g.ymin));
    w.vedYStep->setText(Q(g.ystep));
  }
}

// Gives the three Y-axis fields of graph n a mask for the chosen number of decimals; index 1
// allows one decimal, and no selection counts as 2. Text already in the fields is not rewritten.
// If YAxisEditMask has no mask to offer, plain digits are accepted.
void TWizardSettingsDeviceZUV6x0WxD::yFmtChanged(int n) {
  TGraphWidgets& w = graphs[static_cast<std::size_t>(n)];
  // A format the list does not have (an empty choice) takes what the
  // widest one takes.
  const int decimals = w.cbxYFmt->currentIndex() < 0 ? 2 : w.cbxYFmt->currentIndex();
  const QRegularExpression mask(Q(YAxisEditMask(decimals, FormatSettings.DecimalSeparator).value_or("[0-9]+")));
  for (QLineEdit* e : {w.vedYMin, w.vedYStep, w.vedYMax}) {
    // The field owns its validator as parent, so without the delete every change of format would
    // leave another one behind. On the first call there is none, and deleting null does nothing.
    delete e->validator();
    e->setValidator(new QRegularExpressionValidator(mask, e));
  }
}

// Works on the texts as they stand, so it also runs on half-typed numbers while the user is still
// editing.
void TWizardSettingsDeviceZUV6x0WxD::updateYMax(int n) {
  TGraphWidgets& w = graphs[static_cast<std::size_t>(n)];
  w.vedYMax->setText(Q(YAxisMaximumText(S(w.vedYMin->text()), S(w.vedYStep->text()))));
}

// Collects the widgets into FModel without checking anything; checkFields and ApplyWizzard both
// start from it. The channel page is absent because its edits are already in the private copy.
void TWizardSettingsDeviceZUV6x0WxD::readWidgets() {
  FModel.basic.name = S(txtEdtDeviceName->text());
  FModel.basic.rtcRule = cbxRtcRule->currentIndex();
  TDisplayPagesZUV6x0WxD& d = FModel.display;
  d.timeOff = S(medTimeOff->text());
  d.timeLogo = S(medTimeLogo->text());
  d.altLogo = chkDisplayAltLogo->isChecked();
  // A channel list without a selection (-1) is stored as entry 0. Colour, pen width and number
  // format are treated differently below: they pass -1 on to the model as it is.
  for (int k = 0; k < TDisplayPagesZUV6x0WxD::kLines; ++k) d.lines[k].channel = std::max(cmbLine[k]->currentIndex(), 0);
  for (int n = 0; n < 2; ++n) {
    const TGraphWidgets& w = graphs[static_cast<std::size_t>(n)];
    TDisplayGraphZUV6x0WxD& g = d.graphs[static_cast<std::size_t>(n)];
    for (int k = 0; k < TDisplayPagesZUV6x0WxD::kCurves; ++k) {
      g.curves[static_cast<std::size_t>(k)].channel = std::max(w.cmbCh[k]->currentIndex(), 0);
      g.curves[static_cast<std::size_t>(k)].color = w.cmbColor[k]->currentIndex();
    }
    g.penwidth = w.cmbPenSize->currentIndex();
    g.yfmt = w.cbxYFmt->currentIndex();
    g.ymin = S(w.vedYMin->text());
    g.ystep = S(w.vedYStep->text());
  }
  TDeviceWlanPageZUV6x0WxD& wl = FModel.wlan;
  wl.ssid = S(edtWLAN_CFG_SSID->text());
  wl.host = S(edtWLAN_CFG_HOST->text());
  wl.keyUnlocked = KeyUnlocked();
  // Wiped before the new value is assigned, since an assignment alone can leave characters of the
  // old key in memory.
  WipeSecret(wl.key);
  wl.key = S(edtWLAN_CFG_PWD->text());
}

// Climbs from the field through its parents to the wizard page that holds it. The focus is set
// last, so the field ends up with it whatever the page switch did.
void TWizardSettingsDeviceZUV6x0WxD::showPageOf(QWidget* field) {
  QWidget* p = field;
  while (p && !qobject_cast<QWizardPage*>(p)) p = p->parentWidget();
  showPage(qobject_cast<QWizardPage*>(p));
  field->setFocus();
}

// Refreshes FModel from the widgets and stops at the first failure, in the order basic settings,
// display, network, so the user sees one message at a time. With a page given, the user is already
// there and no page switch is needed.
bool TWizardSettingsDeviceZUV6x0WxD::checkFields(QWizardPage* page) {
  readWidgets();
  auto on = [page](QWizardPage* p) { return page == nullptr || page == p; };
  if (on(wzpBasicSettingsGeneral))
    if (const auto error = FModel.basic.validate()) {
      ZuvDlg().ShowWrnMsg(*error);
      if (page == nullptr) showPageOf(txtEdtDeviceName);
      return false;
    }
  QWidget* bad = nullptr;
  QLabel* label = nullptr;
  // badField names a single field, or dfNone. The caption is picked along with the widget so that
  // the message can name the field in the current language.
  switch (FModel.display.badField()) {
    case dfTimeOff: bad = medTimeOff, label = lblTimeOff; break;
    case dfTimeLogo: bad = medTimeLogo, label = lblTimeLogo; break;
    case dfYMin1: bad = graphs[0].vedYMin, label = graphs[0].lblYMin; break;
    case dfYStep1: bad = graphs[0].vedYStep, label = graphs[0].lblYStep; break;
    case dfYMin2: bad = graphs[1].vedYMin, label = graphs[1].lblYMin; break;
    case dfYStep2: bad = graphs[1].vedYStep, label = graphs[1].lblYStep; break;
    case dfNone: break;
  }
  // When one page is checked, a bad field counts only if it lies on that page. A bad minimum on
  // the second graph does not block leaving the start screen; the check of all pages on Finish
  // deals with it.
  if (bad != nullptr && (page == nullptr || page->isAncestorOf(bad))) {
    ZuvDlg().ShowWrnMsg(FormatLangString(rsFieldHoldsNoNumber, S(label->text())));
    if (page == nullptr) showPageOf(bad);
    bad->setFocus();
    return false;
  }
  // The shown test matters on Finish, where all pages are checked: without a WLAN module the page
  // has been removed and there would be nowhere to send the user.
  if (FModel.wlan.shown && on(wzpWiFiSettings))
    if (const auto error = FModel.wlan.validate()) {
      ZuvDlg().ShowWrnMsg(*error);
      if (page == nullptr) showPageOf(edtWLAN_CFG_PWD);
      edtWLAN_CFG_PWD->setFocus();
      return false;
    }
  return true;
}

bool TWizardSettingsDeviceZUV6x0WxD::validateCurrentPage() {
  // Next checks the page being left; Finish checks them all (accept).
  if (currentPage() != wzpWizardFinish && !checkFields(currentPage())) return false;
  return QWizard::validateCurrentPage();
}

// Returning early keeps the wizard open, and checkFields has by then moved it to the page with the
// bad field. The base's accept runs only when all checks pass.
void TWizardSettingsDeviceZUV6x0WxD::accept() {
  if (!checkFields(nullptr)) return;
  TBaseWizard::accept();
}

// The lock state has no variable of its own: it lives in the field's read-only flag, which
// KeyUnlocked reads back. Locking must therefore go through here and not through a separate flag.
void TWizardSettingsDeviceZUV6x0WxD::setKeyUnlocked(bool unlocked) {
  SetWlanKeyUnlocked(*edtWLAN_CFG_PWD, *btnWriteKey, *btnLockKey, unlocked);
}

void TWizardSettingsDeviceZUV6x0WxD::edtWLAN_CFG_PWDPropertiesButtonClick(int button) {
  setKeyUnlocked(button == 0);
  (button == 0 ? static_cast<QWidget*>(edtWLAN_CFG_PWD) : btnWriteKey)->setFocus();
}

// Button 0 offers the cloud host, any other number the local IPv4 addresses. The entries are
// gathered anew on each call, so the addresses are those of the moment.
void TWizardSettingsDeviceZUV6x0WxD::edtWLAN_CFG_HOSTPropertiesButtonClick(int button, bool popup) {
  QMenu& menu = button == 0 ? *popWLAN_URL : *popWLAN_IP;
  const std::vector<TPickEntry> entries =
      button == 0 ? HostEntries(WlanCloudHost(), {})
                  : HostEntries("", LocalIPv4Addresses(TWizardSetupWiFiZUV6x0WxD::AddressSource));
  // Takes the field's own maximum length rather than kWlanHostChars, because setValues may have
  // raised it for a long stored host.
  FillPickMenu(menu, entries, *edtWLAN_CFG_HOST, edtWLAN_CFG_HOST->maxLength());
  if (popup) PopupBelow(menu, button == 0 ? *btnWLAN_URL : *btnWLAN_IP);
}

void TWizardSettingsDeviceZUV6x0WxD::edtWLAN_CFG_SSIDPropertiesButtonClick(bool popup) {
  FillPickMenu(*popWifiSetupSSID, ScannedSsidEntries(TWizardSetupWiFiZUV6x0WxD::WlanSource), *edtWLAN_CFG_SSID,
               edtWLAN_CFG_SSID->maxLength());
  if (popup) PopupBelow(*popWifiSetupSSID, *btnWLAN_CFG_SSID);
}

// Edits one cell of the channel table in the private copy. The lists on the display pages need new
// captions only when editChannelRow returns true.
void TWizardSettingsDeviceZUV6x0WxD::rEdtParameterButtonClick(int row, int column) {
  if (TZUV6x0WxD* m = work(); m && editChannelRow(FModel.channels, *m, row, column))
    relabelChannelCombos();
}

// Changes the item texts in place instead of refilling, so selections the user has made but
// readWidgets has not yet collected survive. It covers the eight line lists and four curve lists
// per graph, 16 in all. Entry 0 keeps its text, and the loop ends at the shorter of the two lists.
void TWizardSettingsDeviceZUV6x0WxD::relabelChannelCombos() {
  const TZUV6x0WxD* m = work();
  if (m == nullptr) return;
  FModel.display.relabel(*m);
  const std::vector<std::string>& e = FModel.display.channelEntries;
  std::vector<QComboBox*> combos(cmbLine.begin(), cmbLine.end());
  for (const TGraphWidgets& w : graphs) combos.insert(combos.end(), w.cmbCh.begin(), w.cmbCh.end());
  for (QComboBox* c : combos)
    for (int i = 1; i < c->count() && i < static_cast<int>(e.size()); ++i) c->setItemText(i, Q(e[static_cast<std::size_t>(i)]));
}

// Store has to come before CommitWork, which passes on the private copy and knows nothing of
// FModel. Without a copy it returns 1, the result of a wizard that ends without an order;
// otherwise the two check boxes on the last page decide the code.
int TWizardSettingsDeviceZUV6x0WxD::ApplyWizzard() {
  TZUV6x0WxD* m = work();
  if (m == nullptr) return 1;
  readWidgets();
  FModel.store(*m);
  StoreSkipSetting(*chkSkipFirstPage, DeviceSkipSetting());
  CommitWork(&TCfgManager::Device);
  return shell::SetupWizardFinishCode(chkApplySettings->isChecked(), chkSaveSettings->isChecked());
}

// Runs when the dialog closes, on cancel too. Values have to be committed before this point, since
// the key is wiped from the copy that ApplyWizzard commits. The copy may be missing, hence the
// test.
void TWizardSettingsDeviceZUV6x0WxD::done(int r) {
  // The key lives in the field, the page model and the private copy only
  // while the wizard is open; the setup copy keeps it until it is written.
  setKeyUnlocked(false);
  WipeSecret(FModel.wlan.key);
  if (TZUV6x0WxD* m = work()) WipeSecret(m->WLAN_CFG_PWD);
  TBaseWizard::done(r);
}

TWizardRef WizardSettingsDeviceZUV6x0WxD() { return TWizardRef::of<TWizardSettingsDeviceZUV6x0WxD>(); }

}  // namespace zuv::gui
