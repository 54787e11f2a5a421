// The ZUV6x0WxD's channel adjustment dialog: the shared dialog, one
// instance for the program's run, the progress window of the family's
// measuring order.
#pragma once
#include "shell/setup/gui/ufChannelCal.h"

namespace zuv::gui {

class TfrmChannelCalZUV6x0WxD : public TfrmChannelCal {
 public:
  explicit TfrmChannelCalZUV6x0WxD(QWidget* parent = nullptr) : TfrmChannelCal("frmChannelCal", parent) {}
};

// The instance, made on first use (and again after it is gone).
TfrmChannelCalZUV6x0WxD& frmChannelCal();
// Its window while it exists; 0 otherwise, so the order runs without one.
WindowHandle ChannelCalWindowZUV6x0WxD();

}  // namespace zuv::gui
