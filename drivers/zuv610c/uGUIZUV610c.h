// The GUI binding of the ZUV610C family: the classes of its Setup view,
// tile and report preview. The screens belong to the GUI layer, which
// registers their classes by name (core/ubGUIDatalogger.h).
#pragma once
#include <functional>
#include <string>

#include "core/ubGUIDatalogger.h"

namespace zuv {

// The window of the family's calibration dialog (one for the program's
// lifetime); set by the GUI layer, 0 headless.
extern std::function<WindowHandle()> CalibrationWindowZUV610c;

class TGUIZUV610c : public TGUIDatalogger {
 public:
  TFrameRef getREF_MainFrame() const override { return FindGuiClass("TViewSetupZUV610c"); }
  TFrameRef getREF_LoggerFrame() const override { return FindGuiClass("TFrameDataloggerZUV610c"); }
  TFrameRef getREF_PDFPreviewFrame() const override { return FindGuiClass("TFramePDFPreview"); }
};

}  // namespace zuv
