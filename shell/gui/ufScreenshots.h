// Grabs the main window, and on request every view and dialog, into PNG
// files (the program's screenshot seam, used by `make run` and
// `make screenshots`).
#pragma once
#include <QString>

namespace zuv::gui {

class TMainForm;
class TGUIApplication;

// Returns the files written, one per line.
QString RunScreenshotTour(TMainForm& main, TGUIApplication& app, const QString& folder, bool all);

}  // namespace zuv::gui
