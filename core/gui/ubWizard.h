// The base of every setup and selection wizard: a modal page-by-page
// window bound to one logger's controller or to none. A setup wizard fills
// its pages from its own private copy of the logger's settings (Work(),
// setValues), writes the pages back into it and, on Finish, the copy into
// the controller's setup copy (ApplyWizzard, CommitWork), and answers a
// result that the controller turns into an order. The controller's work
// copy belongs to the orders (running, queued, port retries), so a wizard
// never edits it. A wizard can be the respond window of an order it starts.
#pragma once
#include <QWizard>
#include <memory>

#include "core/gui/QtMessageTarget.h"
#include "core/ubController.h"

namespace zuv {

class TBaseWizard : public QWizard, public TObject, public IControllerWizard {
 public:
  explicit TBaseWizard(TController* InController = nullptr, QWidget* parent = nullptr);
  ~TBaseWizard() override;

  // Makes the private copy from the current model, then shows the wizard
  // when setValues allows; 2 without showing otherwise.
  int ShowModalZuv(TController* InController);
  // The same after prepareWorkCopy (base: private copy of the setup copy).
  int ShowModalZuvCfg(TController* InController) override;
  int ShowModal() override;
  TOrderConfigurationPtr TransferConfiguration() const override { return FTransferConfiguration; }

  WindowHandle Window() const { return FTarget->handle(); }
  bool FSkipFirstPage = false;

  virtual void prepareWorkCopy();
  // The wizard's private copy of the logger's settings (null without a
  // controller or model); WorkAs gives it as the family's model class.
  TBaseZUV* Work() const { return FWork.get(); }
  template <class T>
  T* WorkAs() const {
    return dynamic_cast<T*>(FWork.get());
  }
  // Finish: the setup copy takes the private copy (copyFrom) and `section`
  // of the setup copy's sections is marked changed. The base's Finish
  // calls ApplyWizzard only while no order runs for the logger, so this
  // never races an order that copies models.
  void CommitWork(TConfigSection& (TCfgManager::*section)());
  virtual void orderCompleted(TBaseController* Controller, TOrder Order, TZuvMessage Response, std::uint16_t Param);
  virtual int ApplyWizzard() { return 1; }
  virtual void loadLanguageRes();
  // Fills the pages; false: the wizard is not shown. The base shows none.
  virtual bool setValues() { return false; }

  void accept() override;  // Finish
  void reject() override;  // Cancel, Escape, closing

 protected:
  void showEvent(QShowEvent* e) override;
  // True, after a warning, while an order of the logger runs that may copy
  // models: Finish then keeps the wizard open with its edits. The
  // protection check the Dataloggers view runs for an idle logger copies
  // none and holds nothing up.
  bool finishHeldByOrder() const;
  // Goes back along the pages taken until `page` is the current one (it
  // lies before the current page, or is it), so that Back still leads
  // where it did; at the first page taken it stops.
  void showPage(const QWizardPage* page);
  TController* FController;
  TOrderConfigurationPtr FTransferConfiguration;
  std::unique_ptr<TBaseZUV> FWork;

 private:
  int showIfValues();
  void handleMessage(std::uint32_t msg, WParam wparam, LParam lparam);
  TQtMessageTarget* FTarget;
};

}  // namespace zuv
