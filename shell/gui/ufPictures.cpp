#include "shell/gui/ufPictures.h"

#include <QColor>
#include <QFont>
#include <QIconEngine>
#include <QPainter>
#include <QPen>
#include <QRect>
#include <memory>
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


namespace {

constexpr int kActionIconSide = 64;

QPixmap GlyphPicture(const QString& glyph) {
  QPixmap pm(kActionIconSide, kActionIconSide);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(theme::Brand.color());
  QFont f = p.font();
  // Words ("1:1", "PDF") smaller than single glyphs, so they fit.
  f.setPixelSize(glyph.size() > 1 ? 26 : 44);
  p.setFont(f);
  p.drawText(QRect(0, 0, kActionIconSide, kActionIconSide), Qt::AlignCenter, glyph);
  return pm;
}

// An icon whose picture is drawn when it is first painted: the command
// buttons of a view that is not shown cost nothing at start. Until then it
// answers sizes as the drawn picture would; afterwards everything goes to
// an icon of that picture, so the look is the same as one made at once.
class TGlyphIconEngine : public QIconEngine {
 public:
  explicit TGlyphIconEngine(QString glyph) : FShared(std::make_shared<Shared>()) { FShared->glyph = std::move(glyph); }
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    icon().paint(painter, rect, Qt::AlignCenter, mode, state);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return icon().pixmap(size, mode, state);
  }
  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
    QSize s(kActionIconSide, kActionIconSide);
    if (s.width() > size.width() || s.height() > size.height()) s.scale(size, Qt::KeepAspectRatio);
    return s;
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    if (mode == QIcon::Normal && state == QIcon::Off) return {QSize(kActionIconSide, kActionIconSide)};
    return {};
  }
  bool isNull() override { return false; }
  QIconEngine* clone() const override { return new TGlyphIconEngine(*this); }

 private:
  struct Shared {
    QString glyph;
    QIcon icon;
  };
  QIcon& icon() {
    if (FShared->icon.isNull()) FShared->icon = QIcon(GlyphPicture(FShared->glyph));
    return FShared->icon;
  }
  std::shared_ptr<Shared> FShared;  // clones share the picture
};

}  // namespace

// The pictures of the command buttons, drawn from glyphs of the UI font.
QIcon ActionIcon(const QString& name) {
  static const std::pair<const char*, const char*> glyphs[] = {
      {"setup", "\u2699"}, {"realtime", "\u223F"}, {"start", "\u25B6"}, {"stop", "\u25A0"},
      {"readout", "\u21E9"}, {"format", "\u232B"}, {"virtual", "\u2750"}, {"apply", "\u2714"},
      {"loadlogger", "\u21E7"}, {"loadfile", "\u21A5"}, {"savefile", "\u21A7"}, {"pdf", "PDF"},
      {"zoom100", "1:1"}, {"zoomfit", "\u2194"}, {"zoompage", "\u2195"}, {"zoomin", "+"}, {"zoomout", "\u2212"},
      {"exit", "\u2716"},
      // The button cells of the setup wizards' channel grids.
      {"adjusted", "\u2696"}, {"enabled", "\u2713"}, {"locked", "\u2298"}, {"edit", "\u270E"},
      {"lockededit", "\u2298"}, {"sdcard", "SD"}, {"help", "?"},
      // The module and protection icons of the ZUV6x0WxD's tile and tests.
      {"wlan", "Wi"}, {"ble", "BLE"}, {"pin", "PIN"}};
  QString glyph = "?";
  for (const auto& [n, g] : glyphs)
    if (name == n) glyph = QString::fromUtf8(g);
  return QIcon(new TGlyphIconEngine(glyph));
}


}  // namespace zuv::gui
