// The layout of the Dataloggers view's tiles.
#pragma once
#include <QLayout>
#include <QLayoutItem>
#include <QRect>
#include <QSize>
#include <vector>

namespace zuv::gui {

// Lays its widgets out left to right, wrapping into rows.
class TFlowLayout : public QLayout {
 public:
  explicit TFlowLayout(QWidget* parent, int spacing = 12);
  ~TFlowLayout() override;
  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(FItems.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  // The rectangle's height can be 0 because doLayout reads only its position and width.
  int heightForWidth(int width) const override { return doLayout(QRect(0, 0, width, 0), true); }
  void setGeometry(const QRect& rect) override;
  QSize sizeHint() const override { return minimumSize(); }
  QSize minimumSize() const override;

 private:
  // Returns the height used, both margins included; with testOnly set, no item is moved.
  int doLayout(const QRect& rect, bool testOnly) const;
  // Owned by the layout until takeAt hands an item to its caller; the order here is the order on
  // screen.
  std::vector<QLayoutItem*> FItems;
  int FSpacing;
};

}  // namespace zuv::gui
