#include "shell/gui/ufPictures.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPen>
#include <QRect>
#include <utility>

#include "shell/gui/ufTheme.h"

namespace zuv::gui {

QPixmap CheckPicture(bool ticked) {
  QPixmap pm(28, 28);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(theme::TileAccent.color(), 2));
  p.setBrush(ticked ? theme::TileAccent.color() : theme::White.color());
  p.drawRoundedRect(3, 3, 22, 22, 3, 3);
  if (ticked) {
    p.setPen(QPen(theme::White.color(), 3));
    p.drawLine(8, 14, 12, 19);
    p.drawLine(12, 19, 20, 9);
  }
  return pm;
}


QPixmap LockPicture() {
  QPixmap pm(28, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(theme::DimText.color(), 3));
  p.drawArc(7, 2, 14, 18, 0, 180 * 16);
  p.drawLine(7, 11, 7, 14);
  p.drawLine(21, 11, 21, 14);
  p.fillRect(3, 14, 22, 16, theme::DimText.color());
  return pm;
}


// The pictures of the command buttons, drawn from glyphs of the UI font.
QIcon ActionIcon(const QString& name) {
  static const std::pair<const char*, const char*> glyphs[] = {
      {"setup", "\u2699"}, {"realtime", "\u223F"}, {"start", "\u25B6"}, {"stop", "\u25A0"},
      {"readout", "\u21E9"}, {"format", "\u232B"}, {"virtual", "\u2750"}, {"apply", "\u2714"},
      {"loadlogger", "\u21E7"}, {"loadfile", "\u21A5"}, {"savefile", "\u21A7"}, {"pdf", "PDF"},
      {"zoom100", "1:1"}, {"zoomfit", "\u2194"}, {"zoompage", "\u2195"}, {"zoomin", "+"}, {"zoomout", "\u2212"},
      {"exit", "\u2716"}};
  QString glyph = "?";
  for (const auto& [n, g] : glyphs)
    if (name == n) glyph = QString::fromUtf8(g);
  QPixmap pm(64, 64);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(theme::Brand.color());
  QFont f = p.font();
  // Words ("1:1", "PDF") smaller than single glyphs, so they fit.
  f.setPixelSize(glyph.size() > 1 ? 26 : 44);
  p.setFont(f);
  p.drawText(QRect(0, 0, 64, 64), Qt::AlignCenter, glyph);
  return QIcon(pm);
}


}  // namespace zuv::gui
