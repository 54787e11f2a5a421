/*
 * Keeps the single adjustment dialog in a QPointer, which becomes null when the dialog is
 * destroyed, so a later request makes another.
 */
#include "drivers/zuv610c/gui/ufChannelCalZUV610c.h"

#include <QPointer>

namespace zuv::gui {
namespace {
QPointer<TfrmChannelCalZUV610c> gInstance;
}  // namespace

TfrmChannelCalZUV610c& frmChannelCalZUV610c() {
  if (gInstance.isNull()) gInstance = new TfrmChannelCalZUV610c();
  return *gInstance;
}

WindowHandle ChannelCalWindowZUV610c() { return gInstance.isNull() ? 0 : gInstance->Window(); }

}  // namespace zuv::gui
