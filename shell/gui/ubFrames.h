// The bases of every embedded screen: TBaseFrame turns the framework's
// order messages into virtual hooks, TZUVFrame is bound to one logger's
// controller, TZUVBaseView is a main view with toolbars of its own that the
// application object shows in the main window's ribbon.
#pragma once
#include <QAction>
#include <QFrame>
#include <QList>
#include <QString>
#include <cstdint>
#include <vector>

#include "core/gui/QtMessageTarget.h"
#include "core/ubController.h"
#include "core/ubMessages.h"
#include "core/utUpdateView.h"

namespace zuv::gui {

class TBaseFrame : public QFrame {
 public:
  explicit TBaseFrame(QWidget* parent);
  ~TBaseFrame() override;

  // The handle workers post to.
  WindowHandle Window() const { return FTarget->handle(); }
  TQtMessageTarget* Target() const { return FTarget; }

  // Called once when an order of this frame's window ends.
  virtual void orderCompleted(TBaseController* Controller, TOrder Order, TZuvMessage Response, std::uint16_t Param);
  // Called for each progress message.
  virtual void orderMessage(TOrder Order, TZuvMessage Kind, std::uint16_t Value);
  virtual void updateView(TUpdateView view);

  // The frame behind a handle, or null (for UpdateViewProc).
  static TBaseFrame* FromHandle(WindowHandle handle);

 protected:
  virtual void handleMessage(std::uint32_t msg, WParam wparam, LParam lparam);
  void handleOrderFinished(WParam wparam, LParam lparam);

 private:
  TQtMessageTarget* FTarget;
};

class TZUVFrame : public TBaseFrame {
 public:
  TZUVFrame(QWidget* owner, TController* controller);
  TController* Controller() const { return FController; }
  virtual void enableFrame(bool) {}
  bool Active = false;

 protected:
  // Appends the controller's id to the name, as the frame's component name.
  void applyObjectName(const QString& name);
  TController* FController;
};

// A toolbar of a view: the ribbon shows its actions when the view is active.
struct TViewToolbar {
  QString caption;
  QList<QAction*> actions;
};

class TZUVBaseView : public TZUVFrame {
 public:
  TZUVBaseView(QWidget* owner, TController* controller);
  const std::vector<TViewToolbar>& Toolbars() const { return FToolbars; }
  // The Setup view of a logger answers true (SetupViewActiveProc).
  virtual bool IsSetupViewOf(const TController&) const { return false; }

 protected:
  TViewToolbar& addToolbar(const QString& caption);
  std::vector<TViewToolbar> FToolbars;
};

}  // namespace zuv::gui
