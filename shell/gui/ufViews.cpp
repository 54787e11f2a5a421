#include "shell/gui/ufViews.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVBoxLayout>

#include "core/ubController.h"
#include "core/ubZuvPort.h"
#include "shell/gui/ubGUIApplication.h"
#include "shell/gui/ubQtText.h"

namespace zuv::gui {

QIcon ViewIcon(const QString& name) {
  QPixmap pm(64, 64);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor blue(0x1f, 0x5f, 0xbf);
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
    for (int y = 20; y <= 44; y += 8) p.drawLine(20, y, 44, y);
  }
  return QIcon(pm);
}

TViewDataloggers::TViewDataloggers(QWidget* owner) : TZUVBaseView(owner, nullptr) {
  setObjectName("ViewDataloggers");
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(16, 16, 16, 16);
  FLoggers = new QListWidget(this);
  FLoggers->setObjectName("lstDataloggers");
  FLoggers->setAccessibleName(Tr(rsDataLoggers));
  FLoggers->setFrameShape(QFrame::NoFrame);
  FLoggers->setIconSize(QSize(48, 48));
  FLoggers->setSpacing(6);
  v->addWidget(FLoggers);
}

void TViewDataloggers::StartPortIdentification(const std::string& port) {
  StartPortThread(Window(), port, false);
}

int TViewDataloggers::LoggerCount() const { return FLoggers->count(); }

void TViewDataloggers::handleMessage(std::uint32_t msg, WParam wparam, LParam lparam) {
  if (msg != WM_ZUV_PORT_IDENTIFIED) return TZUVBaseView::handleMessage(msg, wparam, lparam);
  if (ApplicationClosing.load()) return;
  TZuvPort* port = nullptr;
  if (!FinishPortThread(lparam, port) || port == nullptr) return;
  bool isNew = false;
  TController* c = ControllerList().addZuv(*port, isNew);
  if (c == nullptr || !isNew) return;
  // Names come from the logger: shown as plain text.
  const QString line = Q(c->getDisplayName()) + "   " + Tr(rsSN) + " " + QString::number(port->id_sn) + "   " +
                       Q(port->comport);
  new QListWidgetItem(ViewIcon("dataloggers"), line, FLoggers);
  // A new logger brings its view forward, unless the user has switched.
  if (TGUIApplication* app = GUIApplication(); app && app->canAutoActivateView()) app->activateView(this, false);
}

TViewDataFiles::TViewDataFiles(QWidget* owner) : TZUVBaseView(owner, nullptr) { setObjectName("ViewDataFiles"); }

TViewViewer::TViewViewer(QWidget* owner) : TZUVBaseView(owner, nullptr) { setObjectName("ViewViewer"); }

}  // namespace zuv::gui
