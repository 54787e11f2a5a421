/*
 * Builds the connection test page and carries its values between the widgets and two model copies.
 * setValues shows the work copy; btnApplyKEClick stores the fields into it and copies it to the
 * setup copy, from which the module order takes its values. orderCompleted then refreshes the
 * version field, and forgetSecrets drops the key from the field and the copies when that may be
 * done. The base class supplies the page, the status rows, the timer and the start, stop and apply
 * buttons that this file places and connects.
 */
#include "drivers/zuv6x0wxd/gui/uWizardSetupWiFiZUV6x0WxD.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "core/ucZuvDlg.h"
#include "drivers/zuv6x0wxd/gui/uWizardsZUV6x0WxD.h"
#include "drivers/zuv6x0wxd/gui/uWlanMenusZUV6x0WxD.h"
#include "shell/gui/ubQtText.h"
#include "shell/setup/gui/ubWizardPages.h"

namespace zuv::gui {

// Plain pointers shared by every instance. Nothing here deletes them, so whoever sets one keeps it
// alive while a wizard can scan or fill its host list.
IWlanSource* TWizardSetupWiFiZUV6x0WxD::WlanSource = nullptr;
IAddressSource* TWizardSetupWiFiZUV6x0WxD::AddressSource = nullptr;

// Widgets come first, then layouts, connections and tab order, and last the calls that need all of
// them. The object names repeat the member names, and loadLanguageRes relies on that to find the
// label of a field.
TWizardSetupWiFiZUV6x0WxD::TWizardSetupWiFiZUV6x0WxD()
    : TModuleSetupWizardZUV6x0WxD(mkWLAN, "WizardSetupWiFiZUV6x0WxD", "wzpWiFiSettingsSetup") {
  QWizardPage* page = Page();

  // Status: the module's live state and its two switches.
  edtKEStateState = addStateRow(0, "lblKEStateState", "edtKEStateState", lblKEStateState);
  edtKEStateResult = addStateRow(1, "lblKEStateResult", "edtKEStateResult", lblKEStateResult);
  edtKEStateCode = addStateRow(2, "lblKEStateCode", "edtKEStateCode", lblKEStateCode);

  chbSetupInfo = Named(new QGroupBox(page), "chbSetupInfo");
  edtWLAN_CFG_POR = ReadOnlyField(chbSetupInfo, "edtWLAN_CFG_POR");
  edtWLAN_CFG_MAC = ReadOnlyField(chbSetupInfo, "edtWLAN_CFG_MAC");
  lblWLAN_CFG_POR = PlainLabel(chbSetupInfo, "lblWLAN_CFG_POR", edtWLAN_CFG_POR);
  lblWLAN_CFG_MAC = PlainLabel(chbSetupInfo, "lblWLAN_CFG_MAC", edtWLAN_CFG_MAC);
  auto* ig = new QGridLayout(chbSetupInfo);
  ig->addWidget(lblWLAN_CFG_POR, 0, 0);
  ig->addWidget(edtWLAN_CFG_POR, 0, 1);
  ig->addWidget(lblWLAN_CFG_MAC, 1, 0);
  ig->addWidget(edtWLAN_CFG_MAC, 1, 1);

  // Network: the name (typed or picked from the scan) and the key.
  chbSetupNetwork = Named(new QGroupBox(page), "chbSetupNetwork");
  edtWLAN_CFG_SSID = Named(new QLineEdit(chbSetupNetwork), "edtWLAN_CFG_SSID");
  edtWLAN_CFG_SSID->setMaxLength(kWlanSsidChars);
  btnWLAN_CFG_SSID = Named(new QPushButton(chbSetupNetwork), "btnWLAN_CFG_SSID");
  // Qt makes push buttons in a dialog auto-default, so Enter in a field could click this one; the
  // two key buttons are set the same way.
  btnWLAN_CFG_SSID->setAutoDefault(false);
  lblWLAN_CFG_SSID = PlainLabel(chbSetupNetwork, "lblWLAN_CFG_SSID", edtWLAN_CFG_SSID);
  lblWifiSetupHintSSID = PlainLabel(chbSetupNetwork, "lblWifiSetupHintSSID");
  edtWLAN_CFG_PWD = Named(new QLineEdit(chbSetupNetwork), "edtWLAN_CFG_PWD");
  edtWLAN_CFG_PWD->setEchoMode(QLineEdit::Password);
  btnWriteKey = Named(new QPushButton(chbSetupNetwork), "btnWriteKey");
  btnWriteKey->setAutoDefault(false);
  btnLockKey = Named(new QPushButton(chbSetupNetwork), "btnLockKey");
  btnLockKey->setAutoDefault(false);
  btnLockKey->setIcon(style()->standardIcon(QStyle::SP_DialogDiscardButton));
  lblWLAN_CFG_PWD = PlainLabel(chbSetupNetwork, "lblWLAN_CFG_PWD", edtWLAN_CFG_PWD);
  lblPWDNotice = PlainLabel(chbSetupNetwork, "lblPWDNotice");
  auto* ng = new QGridLayout(chbSetupNetwork);
  ng->addWidget(lblWLAN_CFG_SSID, 0, 0);
  ng->addWidget(edtWLAN_CFG_SSID, 0, 1);
  ng->addWidget(btnWLAN_CFG_SSID, 0, 2);
  ng->addWidget(lblWifiSetupHintSSID, 1, 1, 1, 2);
  ng->addWidget(lblWLAN_CFG_PWD, 2, 0);
  ng->addWidget(edtWLAN_CFG_PWD, 2, 1);
  auto* kb = new QHBoxLayout;
  kb->addWidget(btnWriteKey);
  kb->addWidget(btnLockKey);
  ng->addLayout(kb, 2, 2);
  ng->addWidget(lblPWDNotice, 3, 1, 1, 2);
  ng->setColumnStretch(1, 1);

  chbSetupDestination = Named(new QGroupBox(page), "chbSetupDestination");
  cmbWLAN_CFG_HOST = Named(new QComboBox(chbSetupDestination), "cmbWLAN_CFG_HOST");
  // The box has no line edit until it is editable, so this comes before the completer and
  // lineEdit() calls below.
  cmbWLAN_CFG_HOST->setEditable(true);
  // Enter in the field would otherwise add the typed text to the list as a new entry.
  cmbWLAN_CFG_HOST->setInsertPolicy(QComboBox::NoInsert);
  // Typing must not complete into an entry's caption.
  cmbWLAN_CFG_HOST->setCompleter(nullptr);
  cmbWLAN_CFG_HOST->lineEdit()->setMaxLength(kWlanHostChars);
  lblWLAN_CFG_HOST = PlainLabel(chbSetupDestination, "lblWLAN_CFG_HOST", cmbWLAN_CFG_HOST);
  lblWifiSetupHintHost = PlainLabel(chbSetupDestination, "lblWifiSetupHintHost");
  auto* dg = new QGridLayout(chbSetupDestination);
  dg->addWidget(lblWLAN_CFG_HOST, 0, 0);
  dg->addWidget(cmbWLAN_CFG_HOST, 0, 1);
  dg->addWidget(lblWifiSetupHintHost, 1, 1);
  dg->setColumnStretch(1, 1);

  popWifiSetupSSID = Named(new QMenu(this), "popWifiSetupSSID");

  auto* grid = new QGridLayout(page);
  auto* left = new QVBoxLayout;
  left->addWidget(chbSetupStatus);
  left->addWidget(chbSetupInfo);
  left->addStretch(1);
  auto* right = new QVBoxLayout;
  right->addWidget(chbSetupNetwork);
  right->addWidget(chbSetupDestination);
  right->addWidget(btnApplyKE, 0, Qt::AlignRight);
  right->addStretch(1);
  grid->addLayout(left, 0, 0);
  grid->addLayout(right, 0, 1);
  grid->addWidget(memSetupNotice, 1, 0, 1, 2);
  grid->setColumnStretch(0, 2);
  grid->setColumnStretch(1, 3);

  connect(btnApplyKE, &QPushButton::clicked, this, [this] { btnApplyKEClick(); });
  connect(btnWLAN_CFG_SSID, &QPushButton::clicked, this, [this] { btnWLAN_CFG_SSIDClick(); });
  connect(btnWriteKey, &QPushButton::clicked, this, [this] { edtWLAN_CFG_PWDPropertiesButtonClick(0); });
  connect(btnLockKey, &QPushButton::clicked, this, [this] { edtWLAN_CFG_PWDPropertiesButtonClick(1); });
  // A chosen entry puts its value into the field, not its caption.
  connect(cmbWLAN_CFG_HOST, qOverload<int>(&QComboBox::activated), this, [this](int i) {
    // activated is sent only for a user's choice, so the index and text changes made by setValues
    // do not come through here. An entry without data keeps the text the box shows.
    const QVariant v = cmbWLAN_CFG_HOST->itemData(i);
    if (v.isValid()) cmbWLAN_CFG_HOST->setEditText(v.toString());
  });

  // Each call puts its second widget right after its first, so the calls form one chain and a new
  // widget has to be linked in at its place.
  setTabOrder(btnStartKE, btnStopKE);
  setTabOrder(btnStopKE, edtWLAN_CFG_SSID);
  setTabOrder(edtWLAN_CFG_SSID, btnWLAN_CFG_SSID);
  setTabOrder(btnWLAN_CFG_SSID, edtWLAN_CFG_PWD);
  setTabOrder(edtWLAN_CFG_PWD, btnWriteKey);
  setTabOrder(btnWriteKey, btnLockKey);
  setTabOrder(btnLockKey, cmbWLAN_CFG_HOST);
  setTabOrder(cmbWLAN_CFG_HOST, btnApplyKE);

  // The key field starts locked, which also decides which of the two key buttons is visible at
  // first.
  setKeyUnlocked(false);
  // The texts can be set only now that every label, field and button exists.
  loadLanguageRes();
  fillHosts();
  // The state reads run from the wizard's creation on.
  tmrStateUpdateTimer->start();
}

void TWizardSetupWiFiZUV6x0WxD::loadLanguageRes() {
  TBaseWizard::loadLanguageRes();
  if (cmbWLAN_CFG_HOST == nullptr) return;  // called by the base's construction
  loadSharedTexts(Tr(rsWiFiSettings), Tr(rsTestTheWiFiModule), Tr(rsApplyToDataLogger));
  lblKEStateState->setText(Tr(rsState));
  lblKEStateResult->setText(Tr(rsResult));
  lblKEStateCode->setText(Tr(rsStateCode));
  chbSetupInfo->setTitle(Tr(rsWiFiModuleInfo));
  lblWLAN_CFG_POR->setText(Tr(rsWiFiVersion));
  lblWLAN_CFG_MAC->setText(Tr(rsMAC));
  chbSetupNetwork->setTitle(Tr(rsNetwork));
  lblWLAN_CFG_SSID->setText(Tr(rsNetworkSSID));
  btnWLAN_CFG_SSID->setText(Tr(rsSelect));
  lblWifiSetupHintSSID->setText(Q(FormatLangString(rsMaxCharacters, kWlanSsidChars)));
  lblWLAN_CFG_PWD->setText(Tr(rsNetworkKeyWPA2));
  btnWriteKey->setText(Tr(rsWriteKey));
  btnLockKey->setToolTip(Tr(rsClear));
  // The short notice, without a figure, because the key limit depends on the model; setValues
  // replaces it with the one that names the limit.
  lblPWDNotice->setText(Tr(rsWriteOnly));
  chbSetupDestination->setTitle(Tr(rsDestination));
  lblWLAN_CFG_HOST->setText(Tr(rsServerNameIP));
  lblWifiSetupHintHost->setText(Q(FormatLangString(rsMaxCharacters, kWlanHostChars)));
  memSetupNotice->setPlainText(Tr(rsClickActivateToTestThe));
  // The three-letter prefix is swapped to find the label: "edtWLAN_CFG_MAC" gives
  // "lblWLAN_CFG_MAC". This runs after the labels have their texts, since those are what is
  // copied; a field without such a label is passed over.
  for (QLineEdit* e : {edtKEStateState, edtKEStateResult, edtKEStateCode, edtWLAN_CFG_POR, edtWLAN_CFG_MAC,
                       edtWLAN_CFG_SSID, edtWLAN_CFG_PWD})
    if (auto* l = findChild<QLabel*>("lbl" + e->objectName().mid(3))) e->setAccessibleName(l->text());
  cmbWLAN_CFG_HOST->setAccessibleName(lblWLAN_CFG_HOST->text());
  btnWLAN_CFG_SSID->setAccessibleName(btnWLAN_CFG_SSID->text());
  btnWriteKey->setAccessibleName(btnWriteKey->text());
  btnLockKey->setAccessibleName(Tr(rsClear));
}

// Offers the cloud host and this PC's IPv4 addresses. An item shows its caption and carries the
// bare value as item data, which the activated handler copies into the field.
void TWizardSetupWiFiZUV6x0WxD::fillHosts() {
  cmbWLAN_CFG_HOST->clear();
  for (const TPickEntry& e : HostEntries(WlanCloudHost(), LocalIPv4Addresses(AddressSource)))
    cmbWLAN_CFG_HOST->addItem(Q(e.caption), Q(e.value));
}

// Shows the work copy, or returns false and leaves the page as it is when there is none.
bool TWizardSetupWiFiZUV6x0WxD::setValues() {
  const TZUV6x0WxD* m = work();
  if (m == nullptr) return false;
  // A name or host the module holds beyond the fields' limits (a setup
  // write allows more) is shown and written back whole, never cut.
  const QString ssid = Q(m->WLAN_CFG_SSID), host = Q(m->WLAN_CFG_HOST);
  // The limits are set before the texts because QLineEdit cuts a text to its current maximum
  // length. They are worked out anew on every call, so a later, shorter name brings the normal
  // limit back.
  edtWLAN_CFG_SSID->setMaxLength(std::max(kWlanSsidChars, static_cast<int>(ssid.size())));
  cmbWLAN_CFG_HOST->lineEdit()->setMaxLength(std::max(kWlanHostChars, static_cast<int>(host.size())));
  // Deselecting empties the edit text, so the host is set after it. Without this the box could
  // still count a list entry as chosen.
  cmbWLAN_CFG_HOST->setCurrentIndex(-1);
  cmbWLAN_CFG_HOST->setEditText(host);
  ShowText(edtWLAN_CFG_MAC, m->WLAN_CFG_MAC);
  ShowText(edtWLAN_CFG_POR, m->WLAN_CFG_POR);
  edtWLAN_CFG_SSID->setText(ssid);
  // Locking also clears the field, so a key typed but not yet applied does not survive a refresh.
  setKeyUnlocked(false);
  // The permitted key length follows the model's WLAN_CFG_PWD63, so the field's limit and the
  // notice are both set from the same figure.
  const int limit = WlanKeyLimit(m->WLAN_CFG_PWD63);
  edtWLAN_CFG_PWD->setMaxLength(limit);
  lblPWDNotice->setText(Q(FormatLangString(rsWriteOnlyMaxCharacters, limit)));
  showKEState();
  return true;
}

TModuleStateTexts TWizardSetupWiFiZUV6x0WxD::stateTexts(const TZUV6x0WxD& model) const {
  return WlanStateTexts(model.KEWLANstate);
}

void TWizardSetupWiFiZUV6x0WxD::setKeyUnlocked(bool unlocked) {
  SetWlanKeyUnlocked(*edtWLAN_CFG_PWD, *btnWriteKey, *btnLockKey, unlocked);
}

// Button 0 unlocks the field and moves the cursor there; any other number locks it, which discards
// what was typed.
void TWizardSetupWiFiZUV6x0WxD::edtWLAN_CFG_PWDPropertiesButtonClick(int button) {
  setKeyUnlocked(button == 0);
  if (button == 0) edtWLAN_CFG_PWD->setFocus();
}

// For an editable box currentText() is the text of its line edit. The activated handler has
// already replaced a chosen caption by its value, so no item lookup is needed.
std::string TWizardSetupWiFiZUV6x0WxD::hostValue() const { return cmbWLAN_CFG_HOST->currentText().toStdString(); }

// Stores the page into the work copy and passes it on to the setup copy; without both copies
// nothing happens.
void TWizardSetupWiFiZUV6x0WxD::btnApplyKEClick() {
  TZUV6x0WxD* w = work();
  TZUV6x0WxD* s = setup();
  if (w == nullptr || s == nullptr) return;
  // The lambda captures this function's locals by reference, so it must run before the function
  // returns. It gives false for a refused page and true once the setup copy is ready.
  write([&] {
    TWlanPageValues page{edtWLAN_CFG_SSID->text().toStdString(), edtWLAN_CFG_PWD->text().toStdString(), hostValue(),
                         KeyUnlocked()};
    const bool ok = StoreWlanPage(page, *w);
    // Wiped before the result is looked at, so the page's copy of the key goes on both the refused
    // and the accepted path.
    WipeSecret(page.key);
    if (!ok) {
      ZuvDlg().ShowErrMsg(WlanKeyError(w->WLAN_CFG_PWD63));
      return false;
    }
    // The module order takes its values from the setup copy.
    s->copyFrom(*w);
    // Only after copyFrom: wiped earlier, the setup copy would receive an empty key. The setup
    // copy keeps the key for the order still to come.
    WipeSecret(w->WLAN_CFG_PWD);
    return true;
  });
}

// Every click scans again and rebuilds the menu. The normal limit applies here even when setValues
// has raised the field's own, so longer names are offered disabled. popup() does not wait; the
// choice arrives later through the entry's action.
void TWizardSetupWiFiZUV6x0WxD::btnWLAN_CFG_SSIDClick(bool popup) {
  FillPickMenu(*popWifiSetupSSID, ScannedSsidEntries(WlanSource), *edtWLAN_CFG_SSID, kWlanSsidChars);
  if (popup)
    popWifiSetupSSID->popup(btnWLAN_CFG_SSID->mapToGlobal(QPoint(btnWLAN_CFG_SSID->width() - 30, 21)));
}

// A settings write that succeeded refreshes the version field from the setup copy. Other orders
// and failed writes skip that, but the base class is told of every order.
void TWizardSetupWiFiZUV6x0WxD::orderCompleted(TBaseController* Controller, TOrder Order, TZuvMessage Response,
                                                std::uint16_t Param) {
  // The controller has dropped the key from its copies by now.
  if (Order == orderWriteSettingsKE && Response == msgOK)
    if (const TZUV6x0WxD* s = setup()) ShowText(edtWLAN_CFG_POR, s->WLAN_CFG_POR);
  TModuleSetupWizardZUV6x0WxD::orderCompleted(Controller, Order, Response, Param);
}

// Locking empties the field, and the work copy drops its key whatever else is going on. The setup
// copy is left alone without a controller, while work is pending, or when no key is marked for
// writing.
void TWizardSetupWiFiZUV6x0WxD::forgetSecrets() {
  setKeyUnlocked(false);
  if (TZUV6x0WxD* w = work()) w->DropWlanKey();
  // While an order runs the setup copy is the worker's; the controller
  // drops the key itself once the settings write has ended.
  TControllerZUV6x0WxD* c = controller();
  if (c != nullptr && !c->HasPendingWork())
    if (TZUV6x0WxD* s = setup(); s != nullptr && s->WLAN_CFG_PWD_WRITE) s->DropWlanKey();
}

TWizardRef WizardSetupWiFiZUV6x0WxD() { return TWizardRef::of<TWizardSetupWiFiZUV6x0WxD>(); }

}  // namespace zuv::gui
