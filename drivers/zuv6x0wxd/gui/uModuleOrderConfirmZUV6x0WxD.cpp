/*
 * Puts a message box behind the module order confirmation hook; only Yes returns true, and with
 * onlyWhenUnset a hook already set stays.
 */
#include "drivers/zuv6x0wxd/gui/uModuleOrderConfirmZUV6x0WxD.h"

#include "core/ucZuvDlg.h"
#include "drivers/zuv6x0wxd/uControllerZUV6x0WxD.h"

namespace zuv::gui {

void InstallModuleOrderConfirmationZUV6x0WxD(bool onlyWhenUnset) {
  if (onlyWhenUnset && ConfirmModuleOrderProcZUV6x0WxD) return;
  ConfirmModuleOrderProcZUV6x0WxD = [](const std::string& text) {
    return ZuvDlg().ShowMsgBox(text, mtWarning, Btn(mbYes) | Btn(mbCancel), mbCancel) == mrYes;
  };
}

}  // namespace zuv::gui
