// The GUI binding of the ZUV610C family: the classes of its Setup view,
// tile and report preview, and the progress form its orders show. The
// screens belong to the GUI layer, which registers their classes by name;
// until it has, the references are empty and the family runs headless.
#pragma once
#include <functional>
#include <string>

#include "core/ubGUIDatalogger.h"

namespace zuv {

inline constexpr const char* kProgressFormClass = "TProgressForm";

// Screen classes by name, filled by the GUI layer at start-up.
void RegisterGuiClass(const std::string& name, TFrameRef ref);
TFrameRef FindGuiClass(const std::string& name);

// What a progress form offers the controller.
class IProgressWindow {
 public:
  virtual ~IProgressWindow() = default;
  virtual WindowHandle Window() const = 0;
};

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
