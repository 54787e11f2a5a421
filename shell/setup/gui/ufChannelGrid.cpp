/*
 * Draws and drives a read-only table whose cells can look and act like push buttons. setBands lays
 * out the columns in the model and the header, and setRows then fills the cells. A cell's kind,
 * picture and enabled flag travel as one integer under kCellRole, which the delegate unpacks for
 * painting and Cell for reading back. Mouse and keyboard both end in clickButton, which picks one
 * of two callbacks by the enabled flag. The band list is held in the grid and again in its header,
 * and setBands keeps the two alike.
 */
#include "shell/setup/gui/ufChannelGrid.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include "shell/gui/ubQtText.h"
#include "shell/gui/ufPictures.h"

namespace zuv::gui {
namespace {

constexpr int kCellRole = Qt::UserRole + 1;  // the cell's kind, picture and enabled flag

struct TCellData {
  shell::TGridCellKind kind;
  shell::TGridPicture picture;
  bool enabled;
};

// Bits 0 to 3 hold the kind, bits 4 to 11 the picture and bit 12 the enabled flag. A kind of 1
// with a picture of 2, enabled, gives 1 + 32 + 4096 = 4129; Unpack gets back 4129 & 15 = 1 and 258
// & 255 = 2. A kind above 15 or a picture above 255 would spill into the next bits.
int Pack(const shell::TGridCell& c) {
  return static_cast<int>(c.kind) | static_cast<int>(c.picture) << 4 | (c.enabled ? 1 << 12 : 0);
}
TCellData Unpack(int v) {
  return {static_cast<shell::TGridCellKind>(v & 0xF), static_cast<shell::TGridPicture>((v >> 4) & 0xFF),
          (v & (1 << 12)) != 0};
}

// None gives an empty name, which the delegate takes as a button without an icon.
QString PictureName(shell::TGridPicture p) {
  switch (p) {
    case shell::TGridPicture::Adjusted: return "adjusted";
    case shell::TGridPicture::Enabled: return "enabled";
    case shell::TGridPicture::Locked: return "locked";
    case shell::TGridPicture::Edit: return "edit";
    case shell::TGridPicture::LockedEdit: return "lockededit";
    case shell::TGridPicture::None: break;
  }
  return {};
}

// Draws a button cell as a push button filling the cell.
class TButtonCellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QVariant v = index.data(kCellRole);
    const TCellData d = Unpack(v.toInt());
    // A cell that lacks the role would unpack from 0 as if it had been set, so the validity is
    // tested beside the kind.
    if (!v.isValid() || d.kind != shell::TGridCellKind::Button) {
      QStyledItemDelegate::paint(p, option, index);
      return;
    }
    QStyleOptionButton b;
    b.rect = option.rect.adjusted(1, 1, -1, -1);
    b.text = index.data(Qt::DisplayRole).toString();
    const QString pic = PictureName(d.picture);
    if (!pic.isEmpty()) {
      b.icon = ActionIcon(pic);
      b.iconSize = QSize(16, 16);
    }
    // Without State_Enabled the style draws the button as disabled. The item itself stays enabled
    // in the model, so it can still become the current cell and report a click.
    b.state = QStyle::State_Raised;
    if (d.enabled) b.state |= QStyle::State_Enabled;
    if (option.state & QStyle::State_HasFocus) b.state |= QStyle::State_HasFocus;
    b.palette = option.palette;
    // A style option may come without a widget; the application's style then draws the button.
    const QWidget* w = option.widget;
    QStyle* style = w ? w->style() : QApplication::style();
    style->drawControl(QStyle::CE_PushButton, &b, p, w);
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    if (Unpack(index.data(kCellRole).toInt()).kind == shell::TGridCellKind::Button)
      s += QSize(32, 6);  // room for the picture and the button's frame
    return s;
  }
};

}  // namespace

TBandHeader::TBandHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  setObjectName("BandHeader");
  // With fixed sections the logical order is also the visual one. paintSection counts on that when
  // it looks for the neighbours of a band by logical index.
  setSectionsMovable(false);
  setSectionsClickable(false);
  setSortIndicatorShown(false);
  setHighlightSections(false);
  setDefaultAlignment(Qt::AlignCenter);
}

// Two lines of caption and 6 pixels of margin: a font height of 16 gives 38.
int TBandHeader::bandHeight() const { return 2 * fontMetrics().height() + 6; }

QSize TBandHeader::sizeHint() const {
  QSize s = QHeaderView::sizeHint();
  s.setHeight(s.height() + bandHeight());
  return s;
}

void TBandHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  const int bh = bandHeight();
  // The column caption in the lower part, as the plain header draws it.
  QRect lower = rect;
  lower.setTop(rect.top() + bh);
  // Save and restore keep painter changes made by the base class out of the band painting below.
  painter->save();
  QHeaderView::paintSection(painter, lower, logicalIndex);
  painter->restore();

  // The band: this section's share of it, with the caption drawn over the
  // whole band's width and clipped to the share, so that the sections of a
  // band together show one centred caption.
  const int band = shell::GridBandOfColumn(FBands, logicalIndex);
  QRect upper = rect;
  upper.setHeight(bh);
  // The range grows while the neighbours report the same band. A negative band number stops both
  // loops at once, so such a section is painted by itself.
  int first = logicalIndex, last = logicalIndex;
  while (band >= 0 && first > 0 && shell::GridBandOfColumn(FBands, first - 1) == band) --first;
  while (band >= 0 && last + 1 < count() && shell::GridBandOfColumn(FBands, last + 1) == band) ++last;
  // The positions are relative to the viewport and may be negative when the table is scrolled,
  // which keeps the caption centred on the band. Two sections at 200 and 280, 80 and 60 wide, give
  // a whole from 200 to 340: both draw the caption around 270, and each shows its own part.
  const int x0 = sectionViewportPosition(first);
  const int x1 = sectionViewportPosition(last) + sectionSize(last);
  const QRect whole(x0, upper.top(), x1 - x0, bh);
  QStyleOptionHeader opt;
  initStyleOption(&opt);
  opt.rect = whole;
  opt.section = logicalIndex;
  painter->save();
  painter->setClipRect(upper);
  style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);
  if (band >= 0 && !FBands[static_cast<std::size_t>(band)].caption.empty()) {
    painter->setPen(palette().color(QPalette::ButtonText));
    painter->drawText(whole.adjusted(2, 1, -2, -1), Qt::AlignCenter | Qt::TextWordWrap,
                      Q(FBands[static_cast<std::size_t>(band)].caption).trimmed());
  }
  painter->restore();
}

TChannelGrid::TChannelGrid(QWidget* parent) : QTableView(parent) {
  setObjectName("btvChannels");
  FModel = new QStandardItemModel(this);
  setModel(FModel);
  FHeader = new TBandHeader(this);
  setHorizontalHeader(FHeader);
  // A view does not own its delegate, so the grid is given as the parent that deletes it.
  setItemDelegate(new TButtonCellDelegate(this));
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setSortingEnabled(false);
  setDragEnabled(false);
  setTabKeyNavigation(false);  // Tab leaves the grid; arrows move in it
  setWordWrap(false);
  verticalHeader()->hide();
  FHeader->setSectionResizeMode(QHeaderView::ResizeToContents);
  setFocusPolicy(Qt::StrongFocus);
}

// Call this before setRows: the rows take their number of columns from the model, and the spoken
// cell texts take their titles from FBands.
void TChannelGrid::setBands(const std::vector<shell::TGridBand>& bands) {
  FBands = bands;
  FHeader->setBands(bands);
  const int n = shell::GridColumnCount(bands);
  FModel->setColumnCount(n);
  for (int c = 0; c < n; ++c) {
    const shell::TGridColumn& col = *shell::GridColumnAt(bands, c);
    auto* h = new QStandardItem(Q(col.caption).trimmed());
    h->setData(Q(shell::GridColumnTitle(bands, c)).simplified(), Qt::AccessibleTextRole);
    h->setData(Q(col.name), Qt::UserRole);
    FModel->setHorizontalHeaderItem(c, h);
  }
}

// The model takes over the new item and deletes the one it replaces. A picture becomes a
// decoration for text cells only, since the delegate paints a button's picture itself.
void TChannelGrid::setCell(int row, int column, const shell::TGridCell& cell) {
  auto* item = new QStandardItem(Q(cell.text).trimmed());
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);  // read-only
  item->setData(Pack(cell), kCellRole);
  if (cell.kind == shell::TGridCellKind::Text && cell.picture != shell::TGridPicture::None)
    item->setData(ActionIcon(PictureName(cell.picture)), Qt::DecorationRole);
  // A screen reader hears the column with the value; a button says when
  // it takes no clicks.
  QString spoken = Q(shell::GridColumnTitle(FBands, column)).simplified();
  const QString text = item->text();
  // A column titled "Unit" with the text "bar" is spoken as "Unit: bar"; without a title the text
  // stands alone.
  if (!text.isEmpty()) spoken = spoken.isEmpty() ? text : spoken + ": " + text;
  if (cell.kind == shell::TGridCellKind::Button && !cell.enabled) spoken += " (-)";
  item->setData(spoken, Qt::AccessibleTextRole);
  FModel->setItem(row, column, item);
}

// A row the model does not have is ignored, so this cannot extend the table. Missing cells are
// overwritten with empty ones, and cells beyond the last column are dropped.
void TChannelGrid::setRow(int row, const shell::TGridRow& cells) {
  if (row < 0 || row >= FModel->rowCount()) return;
  const int n = FModel->columnCount();
  for (int c = 0; c < n; ++c)
    setCell(row, c, c < static_cast<int>(cells.size()) ? cells[static_cast<std::size_t>(c)] : shell::TGridCell{});
}

void TChannelGrid::setRows(const std::vector<shell::TGridRow>& rows) {
  // The count is set first because setRow ignores rows that do not exist yet; a smaller count
  // removes the surplus rows.
  FModel->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) setRow(r, rows[static_cast<std::size_t>(r)]);
  resizeColumnsToContents();
  resizeRowsToContents();
}

int TChannelGrid::RowCount() const { return FModel->rowCount(); }

// The text comes back trimmed, as setCell stored it, and a position outside the table gives a
// default cell.
shell::TGridCell TChannelGrid::Cell(int row, int column) const {
  const QModelIndex i = FModel->index(row, column);
  if (!i.isValid()) return {};
  const TCellData d = Unpack(i.data(kCellRole).toInt());
  return {d.kind, S(i.data(Qt::DisplayRole).toString()), d.picture, d.enabled};
}

QString TChannelGrid::CellText(int row, int column) const {
  return FModel->index(row, column).data(Qt::DisplayRole).toString();
}

QRect TChannelGrid::CellRect(int row, int column) const { return visualRect(FModel->index(row, column)); }

// The cell is read as a copy and made current before the callback runs, so the callback may refill
// the rows. A text cell does nothing.
void TChannelGrid::clickButton(int row, int column) {
  const shell::TGridCell c = Cell(row, column);
  if (c.kind != shell::TGridCellKind::Button) return;
  setCurrentIndex(FModel->index(row, column));
  if (c.enabled) {
    if (OnButtonClick) OnButtonClick(row, column);
  } else if (OnDisabledButtonClick) {
    OnDisabledButtonClick(row, column);
  }
}

void TChannelGrid::keyPressEvent(QKeyEvent* e) {
  const QModelIndex i = currentIndex();
  if (i.isValid() && (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
      Cell(i.row(), i.column()).kind == shell::TGridCellKind::Button) {
    clickButton(i.row(), i.column());
    // The key ends here, so Enter does not go on to the default button of the window around the
    // grid.
    e->accept();
    return;
  }
  QTableView::keyPressEvent(e);
}

void TChannelGrid::mousePressEvent(QMouseEvent* e) {
  // A persistent index follows its cell when rows are inserted or removed between press and
  // release, and turns invalid when the cell itself goes.
  FPressed = e->button() == Qt::LeftButton ? QPersistentModelIndex(indexAt(e->position().toPoint()))
                                           : QPersistentModelIndex();
  QTableView::mousePressEvent(e);
}

void TChannelGrid::mouseReleaseEvent(QMouseEvent* e) {
  QTableView::mouseReleaseEvent(e);
  const QModelIndex i = indexAt(e->position().toPoint());
  // A click counts when press and release hit the same cell. The validity test is needed because
  // two invalid indexes compare equal, as after a press and release beside the cells.
  const bool same = e->button() == Qt::LeftButton && i.isValid() && QPersistentModelIndex(i) == FPressed;
  // Cleared before the callback, which may open a dialog, so that a later release without its own
  // press matches nothing.
  FPressed = QPersistentModelIndex();
  if (same) clickButton(i.row(), i.column());
}

}  // namespace zuv::gui
