/*
 * Places the items in rows from left to right and starts a new row when the next one would cross
 * the right edge. One routine, doLayout, serves both the real placement and the height query, so
 * the height reported for a width matches the rows setGeometry makes.
 */
#include "shell/gui/ufFlowLayout.h"

#include <QMargins>
#include <QPoint>
#include <QWidget>
#include <algorithm>

namespace zuv::gui {

TFlowLayout::TFlowLayout(QWidget* parent, int spacing) : QLayout(parent), FSpacing(spacing) {
  setContentsMargins(12, 12, 12, 12);
}

// The layout owns its items, not the widgets they wrap. takeAt(0) returns nullptr once the list is
// empty, which ends the loop.
TFlowLayout::~TFlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void TFlowLayout::addItem(QLayoutItem* item) { FItems.push_back(item); }

QLayoutItem* TFlowLayout::itemAt(int index) const {
  return index >= 0 && index < count() ? FItems[static_cast<std::size_t>(index)] : nullptr;
}

QLayoutItem* TFlowLayout::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  QLayoutItem* item = FItems[static_cast<std::size_t>(index)];
  FItems.erase(FItems.begin() + index);
  return item;
}

void TFlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  doLayout(rect, false);
}

QSize TFlowLayout::minimumSize() const {
  QSize size;
  // The widest single item sets the minimum width, because rows can shrink to one item each.
  for (QLayoutItem* item : FItems) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

// Example with a width of 500, margins of 12, spacing 12 and two tiles of 455 x 216: the first
// ends at 467, the second would end at 934, past 488, so it wraps to y = 240 and the result is
// 468.
int TFlowLayout::doLayout(const QRect& rect, bool testOnly) const {
  const QMargins m = contentsMargins();
  const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
  int x = area.x(), y = area.y(), lineHeight = 0;
  for (QLayoutItem* item : FItems) {
    // A hidden widget takes neither room nor a gap, so the tiles after it close up.
    if (item->widget() && item->widget()->isHidden()) continue;
    const QSize hint = item->sizeHint();
    // QRect::right() is the last column inside, hence the + 1. The lineHeight test keeps an item
    // wider than the area in the row it opens, instead of wrapping it below an empty one.
    if (x + hint.width() > area.right() + 1 && lineHeight > 0) {
      x = area.x();
      y += lineHeight + FSpacing;
      lineHeight = 0;
    }
    if (!testOnly) item->setGeometry(QRect(QPoint(x, y), hint));
    x += hint.width() + FSpacing;
    lineHeight = std::max(lineHeight, hint.height());
  }
  return y + lineHeight - rect.y() + m.bottom();
}

}  // namespace zuv::gui
