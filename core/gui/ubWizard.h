// The base of every setup and selection wizard: a modal page-by-page
// window bound to one logger's controller or to none. A setup wizard fills
// its pages from the controller's work copy (setValues), writes them back
// on Finish (ApplyWizzard) and answers a result that the controller turns
// into an order. It can be the respond window of an order it starts.
#pragma once
#include <QWizard>

#include "core/gui/QtMessageTarget.h"
#include "core/ubController.h"

namespace zuv {

class TBaseWizard : public QWizard, public TObject, public IControllerWizard {
 public:
  explicit TBaseWizard(TController* InController = nullptr, QWidget* parent = nullptr);
  ~TBaseWizard() override;

  // Copies the current model into the work copy, then shows the wizard when
  // setValues allows; 2 without showing otherwise.
  int ShowModalZuv(TController* InController);
  // The same after prepareWorkCopy (base: work copy := setup copy).
  int ShowModalZuvCfg(TController* InController) override;
  int ShowModal() override;
  TOrderConfigurationPtr TransferConfiguration() const override { return FTransferConfiguration; }

  WindowHandle Window() const { return FTarget->handle(); }
  bool FSkipFirstPage = false;

  virtual void prepareWorkCopy();
  virtual void orderCompleted(TBaseController* Controller, TOrder Order, TZuvMessage Response, std::uint16_t Param);
  virtual int ApplyWizzard() { return 1; }
  virtual void loadLanguageRes();
  // Fills the pages; false: the wizard is not shown. The base shows none.
  virtual bool setValues() { return false; }

  void accept() override;  // Finish
  void reject() override;  // Cancel, Escape, closing

 protected:
  void showEvent(QShowEvent* e) override;
  TController* FController;
  TOrderConfigurationPtr FTransferConfiguration;

 private:
  int showIfValues();
  void handleMessage(std::uint32_t msg, WParam wparam, LParam lparam);
  TQtMessageTarget* FTarget;
};

}  // namespace zuv
