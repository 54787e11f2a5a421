/*
 * Keeps one dialog in a QPointer, which turns null when the dialog is deleted, so the next
 * frmChannelCal() call makes a new one.
 */
#include "drivers/zuv6x0wxd/gui/ufChannelCalZUV6x0WxD.h"

#include <QPointer>

namespace zuv::gui {
namespace {
QPointer<TfrmChannelCalZUV6x0WxD> gInstance;
}  // namespace

TfrmChannelCalZUV6x0WxD& frmChannelCal() {
  if (gInstance.isNull()) gInstance = new TfrmChannelCalZUV6x0WxD();
  return *gInstance;
}

WindowHandle ChannelCalWindowZUV6x0WxD() { return gInstance.isNull() ? 0 : gInstance->Window(); }

}  // namespace zuv::gui
