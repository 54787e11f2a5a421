/*
 * Turns messages posted to a window handle into virtual calls on the frame that owns the handle.
 * Each frame creates a message target and stays in a handle map for as long as it lives, so
 * FromHandle gives null once the frame is gone. A finish message is first matched with the
 * controller's active order; then come the status text or warning, and CompleteOrder gets the
 * callback that leads to orderCompleted.
 */
#include "shell/gui/ubFrames.h"

#include <map>

#include "core/ucLanguage.h"
#include "core/ucZuvDlg.h"

namespace zuv::gui {
namespace {
std::map<WindowHandle, TBaseFrame*>& Frames() {
  static std::map<WindowHandle, TBaseFrame*> frames;  // GUI thread only
  return frames;
}
}  // namespace

TBaseFrame::TBaseFrame(QWidget* parent)
    : QFrame(parent),
      FTarget(new TQtMessageTarget([this](std::uint32_t m, WParam w, LParam l) { handleMessage(m, w, l); }, this)) {
  Frames()[FTarget->handle()] = this;
}

TBaseFrame::~TBaseFrame() { Frames().erase(FTarget->handle()); }

TBaseFrame* TBaseFrame::FromHandle(WindowHandle handle) {
  const auto it = Frames().find(handle);
  return it == Frames().end() ? nullptr : it->second;
}

void TBaseFrame::orderCompleted(TBaseController*, TOrder, TZuvMessage, std::uint16_t) {}
void TBaseFrame::orderMessage(TOrder, TZuvMessage, std::uint16_t) {}
void TBaseFrame::updateView(TUpdateView) {}

void TBaseFrame::handleMessage(std::uint32_t msg, WParam wparam, LParam lparam) {
  // Once the application is closing, messages still in the queue are dropped, so no hook runs
  // during shutdown.
  if (ApplicationClosing.load()) return;
  if (msg == WM_ZUV_FINISHED) {
    handleOrderFinished(wparam, lparam);
  } else if (msg == WM_ZUV_PROGRESS) {
    const TMessageParam p = UnpackMessageParam(lparam);
    orderMessage(p.order, p.kind, p.value);
  }
}

void TBaseFrame::handleOrderFinished(WParam wparam, LParam lparam) {
  const TMessageParam p = UnpackMessageParam(lparam);
  TController* c = ControllerList().findController(static_cast<int>(wparam));
  // Only the order that is still executing on that controller may be completed; a late message for
  // another order, or for a controller no longer listed, ends here.
  if (c == nullptr || !c->isOrderExecuting() || c->ActiveOrder() != p.order) return;
  c->ObserveProtectionCompletion(p.order, p.kind, p.value);
  if (p.kind == msgOK) {
    if (p.order != orderCheckProtection)
      c->showStatus(0, FormatLangString(rsSNCompletedTheCommand, static_cast<int>(c->ZuvPort().id_sn),
                                        OrderToText(p.order)));
  } else if (p.kind == msgEXCEPTION) {
    // Values 13 and 14 bring a warning dialog in place of the abort status; 13 during
    // orderFormatMultiple shows nothing.
    if (p.value == 13) {
      if (p.order != orderFormatMultiple) ZuvDlg().ShowWrnMsg(std::string(LoadLangString(rsRecordingIsActiveToPerform)));
    } else if (p.value == 14) {
      ZuvDlg().ShowWrnMsg(std::string(LoadLangString(rsDataRecordingIsActiveTo)));
    } else {
      c->showStatus(0, FormatLangString(rsSNAbortedTheCommand, static_cast<int>(c->ZuvPort().id_sn),
                                        OrderToText(p.order)));
    }
  }
  c->CompleteOrder(p.order, p.kind, p.value,
                   [this](TBaseController* ctl, TOrder o, TZuvMessage r, std::uint16_t v) { orderCompleted(ctl, o, r, v); });
}

TZUVFrame::TZUVFrame(QWidget* owner, TController* controller) : TBaseFrame(owner), FController(controller) {}

void TZUVFrame::applyObjectName(const QString& name) {
  setObjectName(FController ? name + QString::number(FController->ControllerID()) : name);
}

TZUVBaseView::TZUVBaseView(QWidget* owner, TController* controller) : TZUVFrame(owner, controller) { hide(); }

TViewToolbar& TZUVBaseView::addToolbar(const QString& caption) {
  FToolbars.push_back({caption, {}});
  // The reference points into a vector and is good only until the next addToolbar call, so fill in
  // the actions first.
  return FToolbars.back();
}

}  // namespace zuv::gui
