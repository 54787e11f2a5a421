// What the WLAN and BLE module wizards share: a one-page connection test
// whose buttons start the module orders with the wizard's window as the
// respond window, the state timer, and the order chain that decides what a
// finished order leads to, and the state rows. The family wizard lays out
// its page and names the texts of its module state.
#pragma once
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QWizardPage>

#include "core/gui/ubWizard.h"
#include "core/ucZuvDlg.h"
#include "drivers/zuv6x0wxd/setup/uModuleWizardZUV6x0WxD.h"
#include "drivers/zuv6x0wxd/uControllerZUV6x0WxD.h"

namespace zuv::gui {

class TModuleSetupWizardZUV6x0WxD : public TBaseWizard, private IModuleOrderPort {
 public:
  // The state timer's period.
  static constexpr int kStateUpdateMs = 5000;

  TModuleSetupWizardZUV6x0WxD(TModuleKind kind, const char* name, const char* page);

  int ApplyWizzard() override;
  void orderCompleted(TBaseController* Controller, TOrder Order, TZuvMessage Response, std::uint16_t Param) override;
  // "&Close" commits nothing, so it is not held back by a running order.
  void accept() override { done(ApplyWizzard()); }
  // The close box and Escape: Cancel.
  void reject() override { done(mrCancel); }
  void done(int r) override;

  void btnStartKEClick();
  void btnStopKEClick();
  void tmrStateUpdateTimerTimer();

  QWizardPage* Page() const { return FPage; }
  bool ButtonsEnabled() const { return FChain.ButtonsEnabled(); }

  QGroupBox* chbSetupStatus = nullptr;
  QPushButton *btnStartKE = nullptr, *btnStopKE = nullptr, *btnApplyKE = nullptr;
  QPlainTextEdit* memSetupNotice = nullptr;
  QTimer* tmrStateUpdateTimer = nullptr;

 protected:
  // One page, nothing to cancel: Close alone.
  void showEvent(QShowEvent* e) override;
  TControllerZUV6x0WxD* controller() const { return dynamic_cast<TControllerZUV6x0WxD*>(FController); }
  TZUV6x0WxD* setup() const;
  TZUV6x0WxD* work() const { return WorkAs<TZUV6x0WxD>(); }
  // Captions of the shared parts, `apply` the settings write's button;
  // the family calls it from its own.
  void loadSharedTexts(const QString& caption, const QString& description, const QString& apply);
  // Row `row` (0..2) of the status group: a read-only field with its label.
  QLineEdit* addStateRow(int row, const char* labelName, const char* fieldName, QLabel*& label);
  // A plain-text label, for `buddy` when given.
  static QLineEdit* ReadOnlyField(QWidget* parent, const char* name);
  // Its text, shown from the start.
  static void ShowText(QLineEdit* field, const std::string& text);
  // The settings write through the chain: `store` checks the page and
  // puts it into the copies.
  bool write(const std::function<bool()>& store);
  // Fills the three state fields from the module state the last read left
  // in the setup copy (the work copy before any read).
  void showKEState();
  // The three texts of the state rows, from the family's module state.
  virtual TModuleStateTexts stateTexts(const TZUV6x0WxD& model) const = 0;
  virtual void setKEButtonsEnabled(bool enabled);
  // The secrets of the page are dropped: from the fields and the copies.
  virtual void forgetSecrets() {}

 private:
  bool startOrder(TOrder order) override;
  bool orderRunning() const override;

  TModuleOrderChain FChain;
  QWizardPage* FPage = nullptr;
  QGridLayout* FStatusGrid = nullptr;
  QLineEdit* FStateFields[3] = {};
};

}  // namespace zuv::gui
