// The GUI references of one logger: the windows of its tile, Setup view and
// report preview (not owned; the GUI layer sets and clears them), and the
// classes of those screens, which each family names. A screen is named by a
// constant (a family's names sit in its GUI binding's header, the shared
// ones here), so a misspelt name does not compile. The GUI layer registers
// the classes under those names at start-up; until it has, the references
// are empty and the families run headless.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "core/ubClasses.h"
#include "platform/MessageTarget.h"

namespace zuv {

// A screen class; the GUI layer creates screens for a controller.
using TFrameRef = TClassRef<TObject, TBaseController*>;

// The name of a screen class. Only constants are meant to be made from it;
// the text is the class's name, for messages and tests.
class TScreenName {
 public:
  explicit constexpr TScreenName(const char* name) : FName(name) {}
  constexpr std::string_view Text() const { return FName; }
  constexpr bool operator==(const TScreenName& o) const { return FName == o.FName; }

 private:
  std::string_view FName;
};

// The screens the shell offers every family.
inline constexpr TScreenName kProgressFormClass{"TProgressForm"};
inline constexpr TScreenName scrDataloggerTile{"TFrameDatalogger"};
inline constexpr TScreenName scrPDFPreview{"TFramePDFPreview"};

void RegisterGuiClass(TScreenName name, TFrameRef ref);
TFrameRef FindGuiClass(TScreenName name);

// What a progress form offers the controller.
class IProgressWindow {
 public:
  virtual ~IProgressWindow() = default;
  virtual WindowHandle Window() const = 0;
};

// The screens a family asks for; an empty one means the shell's plain frame.
struct TScreenNames {
  std::optional<TScreenName> MainFrame;        // the Setup view
  std::optional<TScreenName> LoggerFrame;      // the tile
  std::optional<TScreenName> PDFPreviewFrame;  // the report preview
};

class TGUIDatalogger : public TBaseGUI {
 public:
  WindowHandle Datalogger = 0;  // the logger's tile
  WindowHandle Setup = 0;       // its Setup view
  WindowHandle PDFPreview = 0;  // its report preview frame

  // The family's screen names; the generic binding asks for none.
  virtual TScreenNames Screens() const { return {}; }

  TFrameRef getREF_MainFrame() const { return Find(Screens().MainFrame); }
  TFrameRef getREF_LoggerFrame() const { return Find(Screens().LoggerFrame); }
  TFrameRef getREF_PDFPreviewFrame() const { return Find(Screens().PDFPreviewFrame); }

 private:
  static TFrameRef Find(const std::optional<TScreenName>& name) { return name ? FindGuiClass(*name) : TFrameRef{}; }
};

}  // namespace zuv
