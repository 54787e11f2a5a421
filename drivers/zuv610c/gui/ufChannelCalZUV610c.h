// The ZUV610C's channel adjustment dialog: the shared dialog, one instance
// for the program's run, the progress window of the family's measuring
// order.
#pragma once
#include "shell/setup/gui/ufChannelCal.h"

namespace zuv::gui {

class TfrmChannelCalZUV610c : public TfrmChannelCal {
 public:
  explicit TfrmChannelCalZUV610c(QWidget* parent = nullptr) : TfrmChannelCal("frmChannelCalZUV610c", parent) {}
};

// The instance, made on first use beside the main window (and again after
// that window is gone).
TfrmChannelCalZUV610c& frmChannelCalZUV610c();
// Its window while it exists; 0 otherwise, so the order runs without one.
WindowHandle ChannelCalWindowZUV610c();

}  // namespace zuv::gui
