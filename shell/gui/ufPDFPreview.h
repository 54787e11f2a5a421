// The setup report of one logger as a PDF inside its Setup view. Each
// refresh renders the report of the controller's current setup copy into a
// new file in the program's private preview folder and shows it; the file
// shown before is deleted. A report that cannot be made shows why, in place
// of the pages, and leaves no file.
#pragma once
#include <QLabel>
#include <QPointer>
#include <QString>
#include <functional>
#include <string>

#include "core/ubClasses.h"
#include "shell/gui/ubFrames.h"

class QPdfDocument;
class QPdfView;

namespace zuv {
class TController;
}

namespace zuv::gui {

// The setup report of a controller's setup copy, rendered into a PDF file
// for the preview; and the report saved where the user chooses. The
// reports stand above the shell: Dovrane's start-up installs both. Unset,
// the preview says it has no report and saving does nothing.
extern std::function<void(TController& controller, const std::string& fileName)> PreviewReportExportProc;
extern std::function<void(TController& controller)> SaveSetupReportProc;

class TFramePDFPreview : public TZUVFrame, public TObject {
 public:
  explicit TFramePDFPreview(TBaseController* controller);
  ~TFramePDFPreview() override;

  // viewACTIVATE and viewUPDATE render the report again.
  void updateView(TUpdateView view) override;
  void ZoomIn();
  void ZoomOut();
  void ZoomTo100Percent();
  void ZoomToFitWidth();
  void ZoomToFitHeight();
  // Dragging the pages with the mouse scrolls them (on after each load).
  void HandToolToggle();
  bool HandTool() const { return FHandTool; }

  QPdfDocument* Document() const { return FDocument; }
  QPdfView* Viewer() const { return FViewer; }
  QLabel* PreviewState() const { return FPreviewState; }
  const QString& PreviewFileName() const { return FPreviewFileName; }
  bool Loaded() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void regenerate();
  void clearPreview();
  void showState(const QString& text);

  QPdfDocument* FDocument;
  QPdfView* FViewer;
  QLabel* FPreviewState;
  QString FPreviewFileName;
  bool FHandTool = false;
  bool FDragging = false;
  QPoint FDragFrom;
};

}  // namespace zuv::gui
