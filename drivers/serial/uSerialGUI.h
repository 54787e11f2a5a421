// The GUI binding both serial families share: the screen classes by name
// (filled by the GUI layer at start-up; until it has, the references are
// empty and the families run headless) and what a progress form offers
// the controller.
#pragma once
#include <string>

#include "core/ubGUIDatalogger.h"

namespace zuv {

inline constexpr const char* kProgressFormClass = "TProgressForm";

void RegisterGuiClass(const std::string& name, TFrameRef ref);
TFrameRef FindGuiClass(const std::string& name);

class IProgressWindow {
 public:
  virtual ~IProgressWindow() = default;
  virtual WindowHandle Window() const = 0;
};

}  // namespace zuv
