// The views whose content arrives later: Dataloggers, Data Files and the
// viewer. They exist so the switching works; each is an empty page.
#pragma once
#include <QIcon>
#include <QListWidget>
#include <string>

#include "shell/gui/ubFrames.h"

namespace zuv::gui {

// The switcher pictures, drawn (no picture files needed).
QIcon ViewIcon(const QString& name);

class TViewDataloggers : public TZUVBaseView {
 public:
  explicit TViewDataloggers(QWidget* owner);
  // Identifies the logger on one port (USB detection proper comes with the
  // view's content); an identified logger gets its controller.
  void StartPortIdentification(const std::string& port);
  int LoggerCount() const;

 protected:
  void handleMessage(std::uint32_t msg, WParam wparam, LParam lparam) override;

 private:
  QListWidget* FLoggers;
};

class TViewDataFiles : public TZUVBaseView {
 public:
  explicit TViewDataFiles(QWidget* owner);
};

class TViewViewer : public TZUVBaseView {
 public:
  explicit TViewViewer(QWidget* owner);
};

}  // namespace zuv::gui
