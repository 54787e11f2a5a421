// The views whose content arrives later: Data Files and the viewer. They
// exist so the switching works; each is an empty page. The Dataloggers
// view is in ufDataloggers.h.
#pragma once
#include <QIcon>
#include <QListWidget>
#include <string>

#include "shell/gui/ubFrames.h"
#include "shell/gui/ufDataloggers.h"

namespace zuv::gui {

// The switcher pictures, drawn (no picture files needed).
QIcon ViewIcon(const QString& name);

class TViewDataFiles : public TZUVBaseView {
 public:
  explicit TViewDataFiles(QWidget* owner);
};

class TViewViewer : public TZUVBaseView {
 public:
  explicit TViewViewer(QWidget* owner);
};

}  // namespace zuv::gui
