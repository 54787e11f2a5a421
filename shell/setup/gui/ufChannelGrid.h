// The banded channel grid of the setup wizards: a table whose header shows
// band captions (on up to two lines) over groups of column captions, whose
// cells are read-only texts or buttons. A button cell is clicked with the
// mouse or, when it is the current cell, with Space or Enter; the grid
// reports the click and the wizard opens its dialog or warns. Nothing can
// be typed, sorted, moved, resized, inserted or deleted.
#pragma once
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <functional>
#include <vector>

#include "shell/setup/ubChannelGrid.h"

namespace zuv::gui {

class TBandHeader : public QHeaderView {
 public:
  explicit TBandHeader(QWidget* parent);
  void setBands(const std::vector<shell::TGridBand>& bands) { FBands = bands; }
  QSize sizeHint() const override;

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

 private:
  int bandHeight() const;
  std::vector<shell::TGridBand> FBands;
};

class TChannelGrid : public QTableView {
 public:
  explicit TChannelGrid(QWidget* parent = nullptr);

  void setBands(const std::vector<shell::TGridBand>& bands);
  const std::vector<shell::TGridBand>& Bands() const { return FBands; }
  // Replaces every row; a row shorter than the columns leaves the rest empty.
  void setRows(const std::vector<shell::TGridRow>& rows);
  void setRow(int row, const shell::TGridRow& cells);
  shell::TGridCell Cell(int row, int column) const;
  QString CellText(int row, int column) const;
  int RowCount() const;
  // The column position of a component name, -1 for none.
  int Column(const std::string& name) const { return shell::GridColumnIndex(FBands, name); }
  // The rectangle of a cell in the viewport (for a click in tests).
  QRect CellRect(int row, int column) const;
  // A click on a button cell: enabled ones and disabled ones apart.
  void clickButton(int row, int column);

  std::function<void(int row, int column)> OnButtonClick;
  std::function<void(int row, int column)> OnDisabledButtonClick;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void setCell(int row, int column, const shell::TGridCell& cell);
  QStandardItemModel* FModel;
  TBandHeader* FHeader;
  std::vector<shell::TGridBand> FBands;
  QPersistentModelIndex FPressed;
};

}  // namespace zuv::gui
