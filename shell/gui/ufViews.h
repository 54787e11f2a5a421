// The Data Files view as the shell knows it, and the viewer whose content
// arrives later. The shell stands below the data files: it reaches the
// catalogue through the virtual entry points of TBaseDataFilesView, and
// Dovrane's start-up installs the factory of the real view. Without one the
// view is an empty page. The Dataloggers view is in ufDataloggers.h.
#pragma once
#include <QIcon>
#include <QListWidget>
#include <functional>
#include <string>
#include <vector>

#include "shell/gui/ubFrames.h"
#include "shell/gui/ufDataloggers.h"

namespace zuv::gui {

// The switcher pictures, drawn (no picture files needed).
QIcon ViewIcon(const QString& name);

class TBaseDataFilesView : public TZUVBaseView {
 public:
  explicit TBaseDataFilesView(QWidget* owner);
  // The catalogue: opened by the main window's first showing, told of the
  // files of each read-out (as recent ones), asked to check its folder when
  // the card reader saved files or the settings page closes, and stopped
  // before the window closes.
  virtual bool initializeDB() { return false; }
  virtual void addNewZUVFileList(const std::vector<std::string>& files, bool recent) { (void)files, (void)recent; }
  virtual void verifyZUVFilesExist() {}
  virtual void Shutdown() {}
  // Pictures of the view's own states for the screenshot tour.
  using TGrab = std::function<void(QWidget* window, const QString& name)>;
  virtual void screenshotTour(const TGrab& grab) { (void)grab; }
};

using TDataFilesViewFactory = std::function<TBaseDataFilesView*(QWidget* owner)>;
// Installed by the start-up; empty gives the plain page.
void SetDataFilesViewFactory(TDataFilesViewFactory factory);
TBaseDataFilesView* CreateDataFilesView(QWidget* owner);
// The files of a finished read-out go to the catalogue of the running program.
void CatalogueReadoutFiles(const std::vector<std::string>& files);

// The Viewer view as the shell knows it; Dovrane's start-up installs the
// factory of the real view (file and live chart). Without one it is an empty
// page.
class TBaseViewerView : public TZUVBaseView {
 public:
  explicit TBaseViewerView(QWidget* owner);
  // Pictures of the view's own states for the screenshot tour.
  virtual void screenshotTour(const TBaseDataFilesView::TGrab& grab) { (void)grab; }
};

using TViewerViewFactory = std::function<TBaseViewerView*(QWidget* owner)>;
void SetViewerViewFactory(TViewerViewFactory factory);
TBaseViewerView* CreateViewerView(QWidget* owner);

}  // namespace zuv::gui
