/*
 * Draws the switcher pictures and creates the Data Files and Viewer views through factories that
 * can be exchanged. Each factory is kept in a file-level variable: its setter replaces it, and the
 * matching create function reads it at the moment of the call, so a factory set later does not
 * change a view that already exists. Read-out files travel through the running application to the
 * Data Files view it holds at that time.
 */
#include "shell/gui/ufViews.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVBoxLayout>

#include "core/ubController.h"
#include "core/ubZuvPort.h"
#include "shell/gui/ubGUIApplication.h"
#include "shell/gui/ubQtText.h"
#include "shell/gui/ufTheme.h"

namespace zuv::gui {

// Coordinates refer to the 64 by 64 pixmap. A name that matches neither comparison gets the page
// with lines.
QIcon ViewIcon(const QString& name) {
  QPixmap pm(64, 64);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor blue = theme::Brand.color();
  p.setPen(QPen(blue, 4));
  p.setBrush(Qt::NoBrush);
  if (name == "welcome") {
    QPainterPath house;
    house.moveTo(10, 30);
    house.lineTo(32, 10);
    house.lineTo(54, 30);
    p.drawPath(house);
    p.drawRect(17, 30, 30, 24);
    p.fillRect(28, 40, 8, 14, blue);
  } else if (name == "dataloggers") {
    p.drawRoundedRect(18, 6, 28, 52, 6, 6);
    p.fillRect(24, 14, 16, 12, blue);
    p.drawEllipse(QPointF(32, 44), 5, 5);
  } else {
    p.drawRect(12, 8, 40, 48);
    // Four text lines, at y 20, 28, 36 and 44.
    for (int y = 20; y <= 44; y += 8) p.drawLine(20, y, 44, y);
  }
  return QIcon(pm);
}

namespace {
TDataFilesViewFactory gDataFilesViewFactory;
}

TBaseDataFilesView::TBaseDataFilesView(QWidget* owner) : TZUVBaseView(owner, nullptr) { setObjectName("ViewDataFiles"); }

void SetDataFilesViewFactory(TDataFilesViewFactory factory) { gDataFilesViewFactory = std::move(factory); }

TBaseDataFilesView* CreateDataFilesView(QWidget* owner) {
  return gDataFilesViewFactory ? gDataFilesViewFactory(owner) : new TBaseDataFilesView(owner);
}

// Without an application object or a view the list is dropped silently; nothing is queued for
// later.
void CatalogueReadoutFiles(const std::vector<std::string>& files) {
  if (TGUIApplication* app = GUIApplication())
    if (TBaseDataFilesView* v = app->DataFilesView()) v->addNewZUVFileList(files, true);
}

TBaseViewerView::TBaseViewerView(QWidget* owner) : TZUVBaseView(owner, nullptr) { setObjectName("ViewViewer"); }

namespace {
TViewerViewFactory gViewerViewFactory;
}

void SetViewerViewFactory(TViewerViewFactory factory) { gViewerViewFactory = std::move(factory); }

TBaseViewerView* CreateViewerView(QWidget* owner) {
  return gViewerViewFactory ? gViewerViewFactory(owner) : new TBaseViewerView(owner);
}

}  // namespace zuv::gui
