// The GUI references of one logger: the windows of its tile, Setup view and
// report preview (not owned; the GUI layer sets and clears them), and the
// classes of those screens, which each family names. The screen classes
// are found by name: the GUI layer registers them at start-up; until it
// has, the references are empty and the families run headless.
#pragma once
#include <string>

#include "core/ubClasses.h"
#include "platform/MessageTarget.h"

namespace zuv {

// A screen class; the GUI layer creates screens for a controller.
using TFrameRef = TClassRef<TObject, TBaseController*>;

inline constexpr const char* kProgressFormClass = "TProgressForm";

void RegisterGuiClass(const std::string& name, TFrameRef ref);
TFrameRef FindGuiClass(const std::string& name);

// What a progress form offers the controller.
class IProgressWindow {
 public:
  virtual ~IProgressWindow() = default;
  virtual WindowHandle Window() const = 0;
};

class TGUIDatalogger : public TBaseGUI {
 public:
  WindowHandle Datalogger = 0;  // the logger's tile
  WindowHandle Setup = 0;       // its Setup view
  WindowHandle PDFPreview = 0;  // its report preview frame

  // The generic screens belong to the GUI layer: empty here.
  virtual TFrameRef getREF_MainFrame() const { return {}; }
  virtual TFrameRef getREF_LoggerFrame() const { return {}; }
  virtual TFrameRef getREF_PDFPreviewFrame() const { return {}; }
};

}  // namespace zuv
