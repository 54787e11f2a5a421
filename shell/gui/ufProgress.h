// The modal progress window of one order. The family controller creates it
// (by the registered class "TProgressForm"), posts msgSTART to it and runs
// the worker with it as progress window; the worker's progress messages
// drive it from then on. Closing it by other means than the order's end
// cancels the order, once.
#pragma once
#include <QDialog>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <functional>
#include <memory>

#include "core/gui/QtMessageTarget.h"
#include "core/ubGUIDatalogger.h"
#include "shell/ubProgressState.h"

namespace zuv::gui {

// Shows a progress state on a bar: a marquee, or the position against the
// maximum, with the state's text or the percentage.
void ShowProgressState(QProgressBar* bar, const shell::TProgressState& state);

class TProgressDialog;

class TProgressForm : public TObject, public IProgressWindow {
 public:
  explicit TProgressForm(TBaseController* controller);
  ~TProgressForm() override;

  WindowHandle Window() const override { return FHandle; }
  TBaseController* Controller = nullptr;
  std::function<void(TProgressForm&)> OnCancel;
  // Cancels the order; the controller's cancelOrder unless a test sets it.
  std::function<void()> CancelOrderProc;

  QDialog* Dialog() const;
  const shell::TProgressState& State() const { return FState; }
  int CancelCount() const { return FCancelCount; }

 private:
  friend class TProgressDialog;
  void handleMessage(std::uint32_t msg, WParam wparam, LParam lparam);
  void render();
  void cancelButton();
  void closing();

  shell::TProgressState FState;
  // The dialog is a child of the main window, which may go first at the
  // program's end (the controllers are freed after all windows).
  QPointer<TProgressDialog> FDialog;
  WindowHandle FHandle = 0;  // of the dialog's message target
  int FCancelCount = 0;
};

class TProgressDialog : public QDialog {
 public:
  explicit TProgressDialog(TProgressForm& form);
  QProgressBar* bar;
  QPushButton* btnCancel;

  void reject() override;  // Escape and the window's close

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  TProgressForm& FForm;
};

}  // namespace zuv::gui
