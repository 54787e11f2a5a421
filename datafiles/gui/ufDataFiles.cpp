/*
 * Shows a catalogue of measurement files as a grid that can be searched, filtered, grouped and
 * ticked, and hands the ticked rows to a viewer or an export job. The view reads rows from the
 * catalogue into the model, and a change of rows, filter or grouping ends in a rebuild that
 * derives the passing rows and their groups anew. Ticks are kept per row position and carried over
 * by row id when the rows are read again. Calls that reach the catalogue do nothing until
 * initializeDB() has created it; from then on its hooks report progress and ask the view to
 * refresh.
 */
#include "datafiles/gui/ufDataFiles.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QStyleOption>
#include <algorithm>
#include <map>
#include <unordered_set>

#include "core/ubConvert.h"
#include "core/ucLanguage.h"
#include "core/ubFileUtils.h"
#include "core/ucZuvDlg.h"
#include "datafiles/gui/ufFilterBuilder.h"
#include "datafiles/gui/ufViewerFileSelector.h"
#include "datafiles/gui/ufWizardExportConfig.h"
#include "datafiles/ubZuvExport.h"
#include "shell/gui/ubGUIApplication.h"
#include "shell/gui/ubQtText.h"
#include "shell/gui/ufMain.h"
#include "shell/settings/ubRegistry.h"

namespace zuv::datafiles {
using gui::Q;
using gui::S;
using gui::Tr;

namespace {

// One receiver shared by all views, set through SetViewerHandOver(). While it is empty,
// openViewer() still checks the files and may ask for spans, but its result goes nowhere.
std::function<void(const TViewDataFiles::TViewerSelection&)> gViewerHandOver;

// Looked up by catalogue column number, so the order must match the cc constants. The header, its
// menu, the group rows and the time filter dialog all read their captions here.
constexpr TLangString kColumnCaptions[ccColumnCount] = {
    rsSerialNumber,     rsName,           rsChannel,        rsUnit,         rsModel,   rsMeasuredValues,
    rsFirstMeasurement, rsLastMeasurement, rsRecordingStart, rsRecordingEnd, rsFileName};
// This table and the button names below share one index, the grouping number, with 0 for no
// grouping. The same number is stored in the settings, so a new order would change what a saved
// value selects.
constexpr TLangString kGroupingCaptions[kGroupingCount] = {rsGroupByNone, rsName,      rsRecording, rsChannel,
                                                           rsUnit,        rsGroupBySN, rsModel};
constexpr const char* kGroupingButtons[kGroupingCount] = {"btnDFSortNone",    "btnDFSortLoggerName",  "btnDFSortRecordID",
                                                          "btnDFSortChannel", "btnDFSortChannelUnit", "btnDFSortSN",
                                                          "btnDFSortDevice"};
constexpr quintptr kGroupItem = 0;  // internal id of a group row; data rows carry group + 1

shell::TApplicationSettings* Settings() { return gui::AppSettings(); }

// A null setting counts as off, so callers can pass null when there are no application settings.
bool SettingOn(shell::TApplicationSetting* s) { return s != nullptr && s->AsBool(); }

// Names the selected files that were left out, each with its reason.
void WarnSkippedFiles(const std::vector<TSkippedFile>& skipped) {
  if (skipped.empty()) return;
  std::string text(LoadLangString(rsSkippedDataFiles));
  for (const TSkippedFile& k : skipped) text += "\n" + k.Path + ": " + k.Reason;
  ZuvDlg().ShowWrnMsg(text);
}

}  // namespace

// A column number outside the catalogue gives an empty caption instead of reading past the table.
QString CatalogueColumnCaption(int column) {
  return column >= 0 && column < ccColumnCount ? Tr(kColumnCaptions[column]) : QString();
}

// ---- the model ---------------------------------------------------------------------

TDataFilesModel::TDataFilesModel(QObject* parent) : QAbstractItemModel(parent) {}

void TDataFilesModel::setRows(std::vector<TCatalogueRow> rows) { reset(std::move(rows), FMissing, FFilter); }

// Replaces rows, missing files and filter in one go, so that the view sees a single model reset.
// The ticks are remembered by row id, because a row may stand at another position after the
// catalogue was read again; a row with a new id starts unticked.
void TDataFilesModel::reset(std::vector<TCatalogueRow> rows, std::vector<std::string> missing, TRowFilter filter) {
  std::unordered_set<std::int64_t> checked;
  for (std::size_t i = 0; i < FRows.size(); ++i)
    if (FChecked[i]) checked.insert(FRows[i].Id);
  FRows = std::move(rows);
  // FChecked runs parallel to FRows and is indexed without a check elsewhere, so it must get the
  // new size whenever the rows change.
  FChecked.assign(FRows.size(), 0);
  if (!checked.empty())
    for (std::size_t i = 0; i < FRows.size(); ++i) FChecked[i] = checked.count(FRows[i].Id) ? 1 : 0;
  FMissing = std::move(missing);
  setFilter(std::move(filter));
}

void TDataFilesModel::setFilter(TRowFilter filter) {
  // The full-path flag belongs to the model (setFullPath), not to the caller's filter.
  filter.FullPath = FFilter.FullPath;
  FFilter = std::move(filter);
  rebuild();
}

void TDataFilesModel::setGrouping(int index) {
  // An index without a grouping column falls back to 0, so callers should read grouping() back
  // instead of relying on the number they passed.
  FGrouping = GroupingColumn(index) < 0 ? 0 : index;
  rebuild();
}

void TDataFilesModel::setMissing(std::vector<std::string> missing) {
  FMissing = std::move(missing);
  rebuild();
}

void TDataFilesModel::setFullPath(bool on) {
  FFilter.FullPath = on;
  rebuild();
}

// Derives everything the grid shows from rows, missing files, filter and grouping. The order
// matters: the groups are formed from the passing rows, which come from the filter. The reset
// makes existing indexes invalid, and the view answers it by updating its commands and expanding
// the groups again.
void TDataFilesModel::rebuild() {
  beginResetModel();
  // Sized for all rows even when no file is missing, because data() reads the flag of a row
  // without testing the size.
  FMissingRow.assign(FRows.size(), 0);
  if (!FMissing.empty())
    for (std::size_t i = 0; i < FRows.size(); ++i)
      FMissingRow[i] = IsMissingFile(FRows[i].DataFilePath, FMissing) ? 1 : 0;
  FPassing = FilterRows(FRows, FFilter);
  FGroups = GroupRows(FRows, FPassing, FGrouping);
  endResetModel();
}

// Walks the groups, so the result follows the order of the grid. A ticked row that is in no group,
// such as one held back by the filter, keeps its tick but is not returned. The numbers are
// positions in rows() and hold only until the rows are replaced.
std::vector<std::size_t> TDataFilesModel::checkedRows() const {
  std::vector<std::size_t> out;
  for (const TRowGroup& g : FGroups)
    for (std::size_t i : g.Rows)
      if (FChecked[i]) out.push_back(i);
  return out;
}

void TDataFilesModel::setAllChecked(bool on) {
  // Rows that do not pass the filter keep the tick they had, so ticking all under a search does
  // not reach beyond what was found.
  for (std::size_t i : FPassing) FChecked[i] = on ? 1 : 0;
  // A reset stands in for a change signal per row. The header repaints on it and the view updates
  // its commands and opens the groups again.
  beginResetModel();
  endResetModel();
}

Qt::CheckState TDataFilesModel::allCheckState() const {
  std::size_t n = 0;
  for (std::size_t i : FPassing) n += FChecked[i] ? 1 : 0;
  // Zero is tested first, so an empty grid counts as unchecked although 0 also equals its number
  // of rows. One ticked row out of three gives the partial state.
  return n == 0 ? Qt::Unchecked : n == FPassing.size() ? Qt::Checked : Qt::PartiallyChecked;
}

// The state of a group is counted from its rows each time and never stored, so it cannot drift
// from them. The rule is that of allCheckState(), limited to one group.
Qt::CheckState TDataFilesModel::groupState(std::size_t group) const {
  std::size_t n = 0;
  for (std::size_t i : FGroups[group].Rows) n += FChecked[i] ? 1 : 0;
  return n == 0 ? Qt::Unchecked : n == FGroups[group].Rows.size() ? Qt::Checked : Qt::PartiallyChecked;
}

bool TDataFilesModel::isGroup(const QModelIndex& index) const {
  return index.isValid() && FGrouping != 0 && index.internalId() == kGroupItem;
}

// Translates a grid index into a position in FRows, or -1 for a group row and for an index that no
// longer fits. With grouping on, an index with internal id 3 and row 4 means FGroups[2].Rows[4];
// without grouping all rows are in group 0.
std::ptrdiff_t TDataFilesModel::rowOf(const QModelIndex& index) const {
  if (!index.isValid() || isGroup(index)) return -1;
  const std::size_t group = FGrouping == 0 ? 0 : index.internalId() - 1;
  if (group >= FGroups.size() || static_cast<std::size_t>(index.row()) >= FGroups[group].Rows.size()) return -1;
  return static_cast<std::ptrdiff_t>(FGroups[group].Rows[index.row()]);
}

QModelIndex TDataFilesModel::index(int row, int column, const QModelIndex& parent) const {
  if (row < 0 || column < 0 || column >= ccColumnCount) return {};
  if (FGrouping == 0) {
    if (parent.isValid() || FGroups.empty() || static_cast<std::size_t>(row) >= FGroups[0].Rows.size()) return {};
    // The id of a data row in group 0, the same as with grouping on. The other methods test
    // FGrouping first, so such a row has no parent here.
    return createIndex(row, column, quintptr{1});
  }
  if (!parent.isValid()) return static_cast<std::size_t>(row) < FGroups.size() ? createIndex(row, column, kGroupItem) : QModelIndex();
  if (!isGroup(parent) || static_cast<std::size_t>(row) >= FGroups[parent.row()].Rows.size()) return {};
  // The id carries the group, so parent() can find it without a stored pointer: rows below group 2
  // get id 3. The added 1 keeps the rows of group 0 apart from group rows, whose id is 0.
  return createIndex(row, column, static_cast<quintptr>(parent.row()) + 1);
}

QModelIndex TDataFilesModel::parent(const QModelIndex& child) const {
  if (!child.isValid() || FGrouping == 0 || child.internalId() == kGroupItem) return {};
  // The parent always lies in column 0, because rowCount() gives children to that column alone.
  // Both have to agree, or the tree loses the rows below a group.
  return createIndex(static_cast<int>(child.internalId() - 1), 0, kGroupItem);
}

int TDataFilesModel::rowCount(const QModelIndex& parent) const {
  // Only the first column of a row has children, as Qt's tree models expect. Data rows have none,
  // so the tree is at most two levels deep.
  if (parent.column() > 0) return 0;
  if (FGrouping == 0) return parent.isValid() || FGroups.empty() ? 0 : static_cast<int>(FGroups[0].Rows.size());
  if (!parent.isValid()) return static_cast<int>(FGroups.size());
  return isGroup(parent) ? static_cast<int>(FGroups[parent.row()].Rows.size()) : 0;
}

int TDataFilesModel::columnCount(const QModelIndex&) const { return ccColumnCount; }

QVariant TDataFilesModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  // A group row has its text and tick in column 0 alone, which the view spans over the full width.
  // The caption reads like "Unit: V (12)", where the number counts the rows in the group.
  if (isGroup(index)) {
    const TRowGroup& g = FGroups[index.row()];
    if (role == Qt::DisplayRole && index.column() == 0)
      return Tr(kColumnCaptions[GroupingColumn(FGrouping)]) + ": " + Q(g.Key) + " (" + QString::number(g.Rows.size()) + ")";
    if (role == Qt::CheckStateRole && index.column() == 0) return groupState(index.row());
    if (role == Qt::FontRole) {
      QFont f;
      f.setBold(true);
      return f;
    }
    return {};
  }
  const std::ptrdiff_t r = rowOf(index);
  if (r < 0) return {};
  const TCatalogueRow& row = FRows[r];
  switch (role) {
    case Qt::DisplayRole: return Q(CatalogueCellText(row, index.column(), FFilter.FullPath));
    // The tip always asks for the full path, even when the cell itself follows the full-path
    // setting.
    case Qt::ToolTipRole: return Q(CatalogueCellText(row, index.column(), true));
    case Qt::CheckStateRole: return index.column() == 0 ? QVariant(FChecked[r] ? Qt::Checked : Qt::Unchecked) : QVariant();
    case Qt::BackgroundRole: return FMissingRow[r] ? QVariant(QColor(Qt::red)) : QVariant();
    // Goes with the red background of a missing file. Without it the text would take the palette's
    // colour, which may be hard to read on red.
    case Qt::ForegroundRole: return FMissingRow[r] ? QVariant(QColor(Qt::black)) : QVariant();
    case Qt::TextAlignmentRole:
      return index.column() == ccRecordedValues ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    default: return {};
  }
}

bool TDataFilesModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::CheckStateRole || index.column() != 0) return false;
  // Anything but unchecked counts as on, so a partial state passed in also ticks the row or the
  // whole group.
  const bool on = value.toInt() != Qt::Unchecked;
  if (isGroup(index)) {
    for (std::size_t i : FGroups[index.row()].Rows) FChecked[i] = on ? 1 : 0;
    const int n = static_cast<int>(FGroups[index.row()].Rows.size());
    emit dataChanged(index, index, {Qt::CheckStateRole});
    // The rows below the group changed too and must be repainted. An empty group has no last row,
    // and n - 1 would be -1.
    if (n > 0) emit dataChanged(this->index(0, 0, index), this->index(n - 1, 0, index), {Qt::CheckStateRole});
  } else {
    const std::ptrdiff_t r = rowOf(index);
    if (r < 0) return false;
    FChecked[r] = on ? 1 : 0;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    // The tick of the group is computed from its rows, so a change in one row can change the group
    // as well.
    if (const QModelIndex p = parent(index); p.isValid()) emit dataChanged(p, p, {Qt::CheckStateRole});
  }
  // The box in the header shows the state of all passing rows. TCheckHeader repaints on this
  // signal; without it the box would stay at the old state after a click on a single row.
  emit headerDataChanged(Qt::Horizontal, 0, 0);
  return true;
}

Qt::ItemFlags TDataFilesModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Group rows get the flag too. Without a tristate flag a click on a partly checked group asks
  // for checked, so setData() ticks all its rows.
  if (index.column() == 0) f |= Qt::ItemIsUserCheckable;
  return f;
}

QVariant TDataFilesModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= ccColumnCount) return {};
  if (role == Qt::DisplayRole) return Tr(kColumnCaptions[section]);
  return {};
}

// ---- the cells -----------------------------------------------------------------------

const QStaticText& TDataFilesDelegate::Layout(const QString& text, const QFont& font) const {
  // A prepared text is laid out for one font, so a new font makes both generations useless.
  if (font != FFont) {
    FTexts.clear();
    FOlderTexts.clear();
    FFont = font;
  }
  // Two generations: the texts of the last pages stay while new ones come.
  if (FTexts.size() > 4096) {
    // Once more than 4096 texts are held, they become the older generation and the previous older
    // one is dropped. The memory so stays bounded at about two such sets, however far the user
    // scrolls.
    FOlderTexts = std::move(FTexts);
    FTexts.clear();
  }
  auto it = FTexts.find(text);
  if (it != FTexts.end()) return *it;
  // A text still in use moves on into the new generation and so survives the next swap. The
  // returned reference points into the table; use it before the next call, which may add or drop
  // entries.
  if (auto old = FOlderTexts.find(text); old != FOlderTexts.end()) return *FTexts.insert(text, *old);
  QStaticText st(text);
  // A name that contains something like "<b>" is shown as it stands and not read as markup.
  st.setTextFormat(Qt::PlainText);
  st.prepare(QTransform(), font);
  return *FTexts.insert(text, st);
}

// Draws a cell in two steps: the style paints background, selection and tick box without a text,
// then the text is drawn from the cache of Layout(). This saves laying out the same text again on
// each repaint.
void TDataFilesDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  // A line break in a text from outside (a channel name) shows as a blank.
  QString text = opt.text;
  text.replace(QChar('\r'), QChar(' ')).replace(QChar('\n'), QChar(' '));
  // Taken out so that the style does not draw it; otherwise the text would appear twice.
  opt.text.clear();
  const QWidget* widget = opt.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
  if (text.isEmpty()) return;
  // Put back before the text rectangle is asked for, since the style works that out from the
  // option, text and tick box included.
  opt.text = text;
  const QRect r = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).adjusted(3, 0, -3, 0);
  const QStaticText& st = Layout(text, opt.font);
  const QSizeF size = st.size();
  QPointF at(r.left(), r.top() + (r.height() - size.height()) / 2);
  if (opt.displayAlignment & Qt::AlignRight) at.setX(r.right() - size.width());
  painter->save();
  // The static text is not shortened with dots, so without the clip a long one would run into the
  // next cell.
  painter->setClipRect(r);
  painter->setFont(opt.font);
  // initStyleOption has put the cell's own foreground (if any) into the palette's text colour.
  const bool selected = opt.state & QStyle::State_Selected;
  painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
  painter->drawStaticText(at, st);
  painter->restore();
}

void ConfigureDataFilesGrid(QTreeView* grid) {
  // A view does not own its delegate; the grid as parent deletes it.
  grid->setItemDelegate(new TDataFilesDelegate(grid));
  // Lets the tree take one row height for all rows instead of measuring each one, which matters in
  // a long catalogue.
  grid->setUniformRowHeights(true);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setAlternatingRowColors(false);
  grid->header()->setStretchLastSection(true);
}

// ---- the header ----------------------------------------------------------------------

TCheckHeader::TCheckHeader(TDataFilesModel* model, QWidget* parent) : QHeaderView(Qt::Horizontal, parent), FModel(model) {
  setSectionsClickable(true);
  // The box has no state of its own but asks the model while painting. It therefore has to be
  // repainted on the two signals that follow a change of ticks: this one from setData() and the
  // reset from setAllChecked() and rebuild().
  connect(model, &QAbstractItemModel::headerDataChanged, this, [this] { viewport()->update(); });
  connect(model, &QAbstractItemModel::modelReset, this, [this] { viewport()->update(); });
}

// Gives the place of the box within the first section, 4 pixels from the left and centred in
// height. Painting and the mouse test both use it, so what is seen is also what can be clicked.
QRect TCheckHeader::boxRect(const QRect& section) const {
  const int s = style()->pixelMetric(QStyle::PM_IndicatorWidth);
  return QRect(section.left() + 4, section.center().y() - s / 2, s, s);
}

void TCheckHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  if (logicalIndex != 0) {
    QHeaderView::paintSection(painter, rect, logicalIndex);
    return;
  }
  // The section, then its caption right of the box.
  QStyleOptionHeader opt;
  initStyleOption(&opt);
  opt.rect = rect;
  opt.section = logicalIndex;
  opt.text = FModel->headerData(logicalIndex, Qt::Horizontal, Qt::DisplayRole).toString();
  painter->save();
  style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);
  // The caption starts after the 4 pixels left of the box, the box and another 4 pixels. With a
  // box 16 wide it is moved by 24.
  opt.rect = rect.adjusted(boxRect(rect).width() + 8, 0, 0, 0);
  style()->drawControl(QStyle::CE_HeaderLabel, &opt, painter, this);
  painter->restore();
  QStyleOptionButton box;
  box.rect = boxRect(rect);
  const Qt::CheckState s = FModel->allCheckState();
  box.state = QStyle::State_Enabled | (s == Qt::Checked ? QStyle::State_On : s == Qt::PartiallyChecked ? QStyle::State_NoChange : QStyle::State_Off);
  style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, this);
}

QSize TCheckHeader::sectionSizeFromContents(int logicalIndex) const {
  QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
  // The same 8 pixels and box width as in paintSection(), so that a column fitted to its header
  // does not cut the caption.
  if (logicalIndex == 0) size.rwidth() += style()->pixelMetric(QStyle::PM_IndicatorWidth) + 8;
  return size;
}

void TCheckHeader::mousePressEvent(QMouseEvent* e) {
  const int logical = logicalIndexAt(e->position().toPoint());
  if (logical == 0) {
    // Taken from the section's place in the viewport, so the test stays right when the grid is
    // scrolled sideways or the first column is moved.
    const QRect section(sectionViewportPosition(0), 0, sectionSize(0), height());
    if (boxRect(section).adjusted(-3, -3, 3, 3).contains(e->position().toPoint())) {
      // A partial state goes to all checked; only a full one is cleared. The event ends here, so a
      // click on the box does not also press the section. The margin of 3 pixels makes the box
      // easier to hit.
      FModel->setAllChecked(FModel->allCheckState() != Qt::Checked);
      viewport()->update();
      return;
    }
  }
  QHeaderView::mousePressEvent(e);
}

// ---- the time filter dialog ------------------------------------------------------

TFormFilterByTime::TFormFilterByTime(QWidget* parent) : QDialog(parent) {
  setObjectName("FormFilterByTime");
  setWindowTitle(Tr(rsFilterDataFilesByTime));
  setMinimumWidth(340);
  auto* v = new QVBoxLayout(this);
  auto* group = new QGroupBox(Tr(rsApplyTimeFilteringTo), this);
  group->setObjectName("rgTimeColumn");
  FRadioBox = new QVBoxLayout(group);
  v->addWidget(group);
  edtBegin = AddDateTimeEdit(this, v, Tr(rsFrom), "edtBegin");
  edtEnd = AddDateTimeEdit(this, v, Tr(rsTo), "edtEnd");
  btnApply = new QPushButton(Tr(rsApplyFiltering), this);
  btnApply->setObjectName("btnApply");
  btnApply->setAccessibleName(Tr(rsApplyFiltering));
  btnApply->setDefault(true);
  v->addWidget(btnApply);
  connect(btnApply, &QPushButton::clicked, this, [this] {
    // Equal times are refused as well. The dialog stays open after the warning, because only
    // accept() closes it, so the user can correct the range.
    if (edtBegin->dateTime() >= edtEnd->dateTime()) {
      ZuvDlg().ShowWrnMsg(std::string(LoadLangString(rsInvalidTimeRangeSelection)));
      return;
    }
    accept();
  });
}

// Builds the choice of time columns anew, since the visible columns may differ from one opening to
// the next. Each button carries its field name as a property, which keeps the result independent
// of the translated caption.
void TFormFilterByTime::setColumns(const std::vector<std::pair<QString, QString>>& columns, const QString& selected) {
  for (QRadioButton* r : FRadios) delete r;
  FRadios.clear();
  for (const auto& [caption, field] : columns) {
    auto* r = new QRadioButton(caption, this);
    r->setObjectName("rb" + field);
    r->setAccessibleName(caption);
    r->setProperty("field", field);
    FRadioBox->addWidget(r);
    FRadios.push_back(r);
  }
  if (FRadios.empty()) return;
  // Makes sure one button is on even if the remembered field is no longer offered. The buttons
  // share a parent and exclude each other, so a match in the loop switches this one off.
  FRadios.front()->setChecked(true);
  for (QRadioButton* r : FRadios)
    if (r->property("field").toString().compare(selected, Qt::CaseInsensitive) == 0) r->setChecked(true);
}

QString TFormFilterByTime::selectedField() const {
  for (QRadioButton* r : FRadios)
    if (r->isChecked()) return r->property("field").toString();
  // Empty as long as setColumns() has not made any buttons; toggleTimeFilter() uses this to tell
  // the first opening from later ones.
  return QString();
}

// ---- the view ------------------------------------------------------------------------

TViewDataFiles::TViewDataFiles(QWidget* owner, std::string databasePath)
    : TBaseDataFilesView(owner), FExports(std::make_unique<TExportRuns>(this)), FDatabasePath(std::move(databasePath)) {
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  edtSearch = new QLineEdit(this);
  edtSearch->setObjectName("edtSearch");
  edtSearch->setPlaceholderText(Tr(rsEnterSearchText).trimmed());
  edtSearch->setAccessibleName(Tr(rsSearch));
  v->addWidget(edtSearch);
  lblBusy = new QLabel(this);
  lblBusy->setObjectName("lblBusy");
  lblBusy->setTextFormat(Qt::PlainText);
  lblBusy->hide();
  v->addWidget(lblBusy);
  pnlBuiltFilter = new QWidget(this);
  pnlBuiltFilter->setObjectName("pnlBuiltFilter");
  auto* builtLine = new QHBoxLayout(pnlBuiltFilter);
  builtLine->setContentsMargins(4, 0, 4, 0);
  lblBuiltFilter = new QLabel(pnlBuiltFilter);
  lblBuiltFilter->setObjectName("lblBuiltFilter");
  lblBuiltFilter->setTextFormat(Qt::PlainText);
  lblBuiltFilter->setAccessibleName(Tr(rsFilter));
  // The label may be narrower than its text, so a long filter does not force the window to grow.
  // The full text is in the tool tip.
  lblBuiltFilter->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  btnClearBuiltFilter = new QToolButton(pnlBuiltFilter);
  btnClearBuiltFilter->setObjectName("btnClearBuiltFilter");
  btnClearBuiltFilter->setText(Tr(rsClearFilter));
  btnClearBuiltFilter->setAccessibleName(Tr(rsClearFilter));
  btnClearBuiltFilter->setFocusPolicy(Qt::StrongFocus);
  builtLine->addWidget(lblBuiltFilter, 1);
  builtLine->addWidget(btnClearBuiltFilter);
  pnlBuiltFilter->hide();
  v->addWidget(pnlBuiltFilter);
  connect(btnClearBuiltFilter, &QToolButton::clicked, this, [this] { setBuiltFilter(TBuiltFilter{}); });
  FUserHidden.assign(ccColumnCount, 0);
  {
    shell::TZUVRegistry reg;
    if (reg.OpenKeyRead(kDataFilesViewKey)) {
      std::string rest = reg.ReadS(kHiddenColumnsValue, "");
      // Takes the stored list apart at its commas. The names are field names; one that is no
      // longer known gives a negative column and is skipped, so an old list does no harm to the
      // other entries.
      while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const int c = CatalogueColumnOfField(rest.substr(0, comma));
        if (c >= 0) FUserHidden[c] = 1;
        rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
      }
    }
  }
  FModel = new TDataFilesModel(this);
  grdDataFiles = new QTreeView(this);
  grdDataFiles->setObjectName("grdDataFiles");
  grdDataFiles->setAccessibleName(Tr(rsDataFiles));
  grdDataFiles->setHeader(new TCheckHeader(FModel, grdDataFiles));
  grdDataFiles->setModel(FModel);
  ConfigureDataFilesGrid(grdDataFiles);
  grdDataFiles->header()->setContextMenuPolicy(Qt::CustomContextMenu);
  // The user hides and shows columns from the header's menu.
  connect(grdDataFiles->header(), &QHeaderView::customContextMenuRequested, this, [this](const QPoint& p) {
    QMenu menu(this);
    for (int c = 0; c < ccColumnCount; ++c) {
      // These two columns stay hidden while their setting is off, whatever the user picks, so the
      // menu does not offer them.
      if ((c == ccRecordStartTime || c == ccRecordEndTime) && !SettingOn(Settings() ? Settings()->FShowRecordTimeColumns : nullptr))
        continue;
      QAction* a = menu.addAction(Tr(kColumnCaptions[c]));
      a->setCheckable(true);
      a->setChecked(!grdDataFiles->isColumnHidden(c));
      // Connected after setChecked(), otherwise building the menu would already count as a choice
      // and write to the registry.
      connect(a, &QAction::toggled, this, [this, c](bool on) { setColumnHiddenByUser(c, !on); });
    }
    menu.exec(grdDataFiles->header()->mapToGlobal(p));
  });
  v->addWidget(grdDataFiles, 1);
  FOverlay = new gui::TFrameLoadingOverlay(grdDataFiles);
  // Connected after setModel(), so the tree has handled the reset itself before expandAll() opens
  // the new groups. The other way round, its own reset would close them again.
  connect(FModel, &QAbstractItemModel::modelReset, this, [this] {
    updateCommands();
    expandAll();
  });
  connect(FModel, &QAbstractItemModel::dataChanged, this, [this] { updateCommands(); });
  connect(edtSearch, &QLineEdit::textChanged, this, [this] { applyFilter(); });
  FFormFilterByTime = new TFormFilterByTime(this);
  FFormFilterBuilder = new TFormFilterBuilder(this);

  // Makes an action owned by the view and puts it into the given bar. The name serves both as
  // object name and as the key of the icon.
  auto action = [this](gui::TViewToolbar& bar, const QString& caption, const char* name, bool checkable) {
    auto* a = new QAction(gui::ViewIcon(name), caption.trimmed(), this);
    a->setObjectName(name);
    a->setCheckable(checkable);
    bar.actions << a;
    return a;
  };
  gui::TViewToolbar& filter = addToolbar(Tr(rsFilter));
  actSourceRecent = action(filter, Tr(rsNewFiles), "btnDFSourceRecent", true);
  actFilterTime = action(filter, Tr(rsTimeFilter), "btnDFFilterTime", true);
  connect(actSourceRecent, &QAction::toggled, this, [this] { applyFilter(); });
  // Uses triggered, not toggled, because toggleTimeFilter() sets the checked state itself at the
  // end and would otherwise call itself again. The grouping actions below do the same for
  // applyGrouping().
  connect(actFilterTime, &QAction::triggered, this, [this] { toggleTimeFilter(); });
  actFilterBuilder = action(filter, Tr(rsFilterBuilder), "btnDFFilterBuilder", false);
  connect(actFilterBuilder, &QAction::triggered, this, [this] { openFilterBuilder(); });
  gui::TViewToolbar& group = addToolbar(Tr(rsGroup));
  for (int i = 0; i < kGroupingCount; ++i) {
    QAction* a = action(group, Tr(kGroupingCaptions[i]), kGroupingButtons[i], true);
    connect(a, &QAction::triggered, this, [this, i] {
      // The current grouping's button again: back to none.
      applyGrouping(FModel->grouping() == i ? 0 : i);
    });
    actGroupings.push_back(a);
  }
  // "None" has no button of its own: the current grouping's button again is none.
  group.actions.removeOne(actGroupings[0]);
  gui::TViewToolbar& search = addToolbar(Tr(rsSearch));
  actSearchVisible = action(search, Tr(rsSearchBar), "btnDFSearchVisible", true);
  actSearchVisible->setChecked(true);
  connect(actSearchVisible, &QAction::toggled, this, [this](bool on) {
    edtSearch->setVisible(on);
    // A search that is no longer visible must not go on filtering. Clearing the field emits
    // textChanged, which applies the filter again.
    if (!on) edtSearch->clear();
  });
  gui::TViewToolbar& table = addToolbar(Tr(rsTable));
  actPurgeMissing = action(table, Tr(rsPurgeMissing), "btnDFPurgeMissingFiles", false);
  actPurgeMissing->setEnabled(false);
  connect(actPurgeMissing, &QAction::triggered, this, [this] { purgeMissingFiles(); });
  actSelectAll = action(table, Tr(rsSelectAllRows), "btnDFSelectAll", false);
  actSelectAll->setShortcut(QKeySequence::SelectAll);
  actSelectAll->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  // A shortcut works only through a widget that holds the action. Added here with the context
  // above, it reacts while the focus is in this view or one of its children.
  addAction(actSelectAll);
  connect(actSelectAll, &QAction::triggered, this, [this] { FModel->setAllChecked(FModel->allCheckState() != Qt::Checked); });
  gui::TViewToolbar& view = addToolbar(Tr(rsView));
  actViewFiles = action(view, Tr(rsViewer), "btnDFViewFiles", false);
  actViewFiles->setEnabled(false);
  connect(actViewFiles, &QAction::triggered, this, [this] { openViewer(); });
  gui::TViewToolbar& exportBar = addToolbar(Tr(rsExport));
  actExportCSV = action(exportBar, Tr(rsExportCSV), "btnRTExportCSV", false);
  actExportXLSX = action(exportBar, Tr(rsExportXLSX), "btnRTExportXLSX", false);
  connect(actExportCSV, &QAction::triggered, this, [this] { exportSelection(TZuvExportFormat::mefCSV); });
  connect(actExportXLSX, &QAction::triggered, this, [this] { exportSelection(TZuvExportFormat::mefXLSX); });
}

TViewDataFiles::~TViewDataFiles() {
  FExports.reset();  // a running job stops and leaves no file
  // The hooks of the catalogue capture this view and write to its label and overlay, so it has to
  // be shut down while these still exist.
  Shutdown();
}

void TViewDataFiles::SetViewerHandOver(std::function<void(const TViewerSelection&)> receiver) {
  gViewerHandOver = std::move(receiver);
}

void TViewDataFiles::showEvent(QShowEvent* e) {
  gui::TBaseDataFilesView::showEvent(e);
  edtSearch->setClearButtonEnabled(true);
}

// Creates the catalogue on the first call and returns whether it is ready; a later call only
// reports that state. The grid is set up from the settings before the database is opened, so the
// first rows already arrive with the right columns and grouping.
bool TViewDataFiles::initializeDB() {
  if (FCatalogue) return FCatalogue->Initialized();
  TCatalogueViewHooks hooks;
  hooks.StatusText = [this](const std::string& text) {
    lblBusy->setText(Q(text));
    lblBusy->show();
  };
  hooks.ShowOverlay = [this](const std::string& text, std::int64_t max, std::int64_t pos) {
    FOverlay->SetText(Q(text));
    if (max > 0) {
      // The overlay takes an int, so a 64-bit total is held at 2^30. A total of 0 or less means
      // the length is not known, and a running bar is shown instead.
      FOverlay->SetMax(static_cast<int>(std::min<std::int64_t>(max, 1 << 30)));
      FOverlay->SetProgress(static_cast<double>(pos));
    } else {
      FOverlay->SetMarquee(true);
    }
    FOverlay->show();
    FOverlay->raise();
  };
  hooks.OverlayPosition = [this](std::int64_t pos) { FOverlay->SetProgress(static_cast<double>(pos)); };
  hooks.EnablePurgeMissing = [this](bool on) { actPurgeMissing->setEnabled(on); };
  // Ends the progress display before the rows are read again. It is the way by which work in the
  // catalogue, such as a purge, reaches the grid.
  hooks.RefreshView = [this](int) {
    FOverlay->hide();
    FOverlay->Reset();
    refreshTable();
  };
  const std::string path = FDatabasePath.empty() ? DefaultCatalogueDatabasePath() : FDatabasePath;
  // The data folder is passed as a function and not as a text, so each call reads the setting as
  // it is at that moment.
  FCatalogue = std::make_unique<TDataFilesCatalogue>(path, Window(), [] {
    shell::TApplicationSettings* s = Settings();
    return shell::CheckDataFolder(s ? s->FUserDataFolder->AsString() : std::string());
  }, hooks);
  applySettings();
  shell::TApplicationSettings* s = Settings();
  const int index = s ? static_cast<int>(s->FDataFilesGroupingIndex->AsInteger()) : 0;
  // A stored index outside the known groupings becomes 0, and applyGrouping() writes that back to
  // the setting.
  applyGrouping(index >= 1 && index < kGroupingCount ? index : 0);
  return FCatalogue->initializeDB();
}

void TViewDataFiles::addNewZUVFileList(const std::vector<std::string>& files, bool recent) {
  // Files reported before initializeDB() are not queued but dropped.
  if (!FCatalogue) return;
  try {
    FCatalogue->addNewZUVFileList(files, recent);
  } catch (const std::exception&) {
    // no thread could be started: the next check of the folder finds the files
  }
}

void TViewDataFiles::verifyZUVFilesExist() {
  if (FCatalogue) FCatalogue->verifyZUVFilesExist();
}

void TViewDataFiles::Shutdown() {
  if (FCatalogue) FCatalogue->Shutdown();
}

void TViewDataFiles::handleMessage(std::uint32_t msg, WParam wparam, LParam lparam) {
  // WM_USER is taken as a message for the catalogue and goes no further, even when there is no
  // catalogue yet. Other messages go to the base class.
  if (msg == WM_USER) {
    if (FCatalogue) FCatalogue->HandleMessage(wparam, lparam);
    return;
  }
  TBaseDataFilesView::handleMessage(msg, wparam, lparam);
}

void TViewDataFiles::updateView(TUpdateView view) {
  TBaseDataFilesView::updateView(view);
  if (view == viewCUSTOM) {
    applySettings();
    fitColumns();
  }
  // While the catalogue is busy nothing is read here; its RefreshView hook is what brings the grid
  // up to date then.
  if (view == viewACTIVATE && FCatalogue && !FCatalogue->Busy() && FCatalogue->Initialized()) refreshTable();
}

// Brings the settings into the grid. The full-path flag needs its own call, because setFilter()
// always keeps the model's flag and ignores the one in the filter it is given.
void TViewDataFiles::applySettings() {
  shell::TApplicationSettings* s = Settings();
  const bool recordTimes = SettingOn(s ? s->FShowRecordTimeColumns : nullptr);
  applyColumns();
  TRowFilter f = FModel->filter();
  f.ShowRecordTimes = recordTimes;
  FModel->setFilter(f);
  FModel->setFullPath(SettingOn(s ? s->FShowFullFilePath : nullptr));
}

// A column is hidden by the user's choice or, for the two recording times, by the setting. The two
// are kept apart, so switching the setting off and on again brings back what the user had chosen.
void TViewDataFiles::applyColumns() {
  shell::TApplicationSettings* s = Settings();
  const bool recordTimes = SettingOn(s ? s->FShowRecordTimeColumns : nullptr);
  for (int c = 0; c < ccColumnCount; ++c)
    grdDataFiles->setColumnHidden(c, FUserHidden[c] || ((c == ccRecordStartTime || c == ccRecordEndTime) && !recordTimes));
}

void TViewDataFiles::setColumnHiddenByUser(int column, bool hidden) {
  if (column < 0 || column >= ccColumnCount) return;
  FUserHidden[column] = hidden ? 1 : 0;
  applyColumns();
  // Field names and not numbers are stored, so the list stays valid when columns are renumbered.
  // With nothing hidden an empty text is written, which replaces an earlier list.
  std::string text;
  for (int c = 0; c < ccColumnCount; ++c)
    if (FUserHidden[c]) text += (text.empty() ? "" : ",") + std::string(CatalogueColumnField(c));
  shell::TZUVRegistry reg;
  if (reg.OpenKeyWrite(kDataFilesViewKey)) reg.WriteS(kHiddenColumnsValue, text);
}

void TViewDataFiles::refreshTable() {
  if (!FCatalogue) return;
  std::vector<TCatalogueRow> rows;
  std::string error;
  if (!ReadCatalogueRows(FCatalogue->MainConnection(), rows, &error)) {
    lblBusy->setText(Q(error));
    lblBusy->show();
  }
  // Also runs after a failed read, with whatever rows came back, while the label above the grid
  // names the error.
  FModel->reset(std::move(rows), FCatalogue->missingFilesList(), currentFilter());
  fitColumns();
}

// Runs after each refresh, so a width the user has dragged lasts only until then. The last column
// is stretched by the header, as set in ConfigureDataFilesGrid().
void TViewDataFiles::fitColumns() {
  // Every column but the file path to its content; the path takes the rest.
  for (int c = 0; c < ccDataFilePath; ++c)
    if (!grdDataFiles->isColumnHidden(c)) grdDataFiles->resizeColumnToContents(c);
}

void TViewDataFiles::applyFilter() { FModel->setFilter(currentFilter()); }

TRowFilter TViewDataFiles::currentFilter() const {
  // Starts from the model's filter to keep the flag for the recording times, which applySettings()
  // puts there. The rest is overwritten from the controls and fields of the view.
  TRowFilter f = FModel->filter();
  f.Search = S(edtSearch->text());
  f.OnlyCurrent = actSourceRecent->isChecked();
  f.CurrentFiles = FCatalogue ? FCatalogue->currentFilesList() : std::vector<std::string>{};
  f.TimeOn = FFilterTime;
  f.TimeColumn = FTimeFilter.TimeColumn;
  f.FromUtc = FTimeFilter.FromUtc;
  f.ToUtc = FTimeFilter.ToUtc;
  f.Built = FBuiltFilter;
  return f;
}

// The one place that changes the built filter, so the line above the grid and the rows below it
// stay in step. A filter without conditions hides the line; the clear button passes just that.
void TViewDataFiles::setBuiltFilter(TBuiltFilter filter) {
  FBuiltFilter = std::move(filter);
  const QString text = BuiltFilterText(FBuiltFilter);
  lblBuiltFilter->setText(text);
  lblBuiltFilter->setToolTip(text);
  pnlBuiltFilter->setVisible(!FBuiltFilter.Conditions.empty());
  applyFilter();
}

std::vector<int> TViewDataFiles::visibleColumns() const {
  std::vector<int> columns;
  for (int c = 0; c < ccColumnCount; ++c)
    if (!grdDataFiles->isColumnHidden(c)) columns.push_back(c);
  return columns;
}

void TViewDataFiles::openFilterBuilder() {
  // Only visible columns are offered. The dialog works on its own copy, so cancelling leaves the
  // filter in use untouched.
  FFormFilterBuilder->setColumns(visibleColumns());
  FFormFilterBuilder->setFilter(FBuiltFilter);
  // Without a filter the dialog opens with one line ready to fill in.
  if (FFormFilterBuilder->conditions().empty()) FFormFilterBuilder->addCondition();
  if (FFormFilterBuilder->exec() == QDialog::Accepted) setBuiltFilter(FFormFilterBuilder->filter());
}

void TViewDataFiles::applyGrouping(int index) {
  FModel->setGrouping(index);
  // A click has already flipped the checkable action, so all of them are set again from the
  // grouping the model accepted. At most one is on, and with no grouping none is.
  for (int i = 0; i < kGroupingCount; ++i) actGroupings[i]->setChecked(i == FModel->grouping() && i != 0);
  if (shell::TApplicationSettings* s = Settings()) s->FDataFilesGroupingIndex->Value = std::int64_t{FModel->grouping()};
  expandAll();
}

void TViewDataFiles::expandAll() {
  grdDataFiles->expandAll();
  // A reset of the tree forgets which rows span all columns, so this is repeated with each
  // expansion. Without it a group caption would be cut off at the width of the first column.
  for (int g = 0; FModel->grouping() != 0 && g < FModel->rowCount(); ++g)
    grdDataFiles->setFirstColumnSpanned(g, QModelIndex(), true);
}

// Counts ticks among the shown rows only: if the filter hides every ticked row, the viewer action
// is switched off.
void TViewDataFiles::updateCommands() { actViewFiles->setEnabled(!FModel->checkedRows().empty()); }

void TViewDataFiles::toggleTimeFilter() {
  // The dates are suggested once. Later openings keep what the user entered, even when other rows
  // are shown by then.
  if (FTimeFilterFirstRun) {
    FTimeFilterFirstRun = false;
    // The span of the recordings the grid shows now.
    std::optional<TDateTime> lo, hi;
    for (std::size_t i : FModel->passingRows()) {
      const auto& t = FModel->rows()[i].RecordStartTime;
      // A recording without a start time cannot take part. If none has one, both fields keep the
      // dates they had.
      if (!t) continue;
      if (!lo || *t < *lo) lo = t;
      if (!hi || *t > *hi) hi = t;
    }
    if (lo) FFormFilterByTime->edtBegin->setDateTime(DateTimeToQt(UtcToLocal(*lo)));
    if (hi) FFormFilterByTime->edtEnd->setDateTime(DateTimeToQt(UtcToLocal(*hi)));
  }
  if (FFilterTime) {
    FFilterTime = false;
  } else {
    // Read before setColumns() below, which deletes the buttons that hold the choice. On the first
    // opening there are none, and the column of the time filter is used.
    const QString remembered = FFormFilterByTime->selectedField().isEmpty()
                                   ? QString(CatalogueColumnField(FTimeFilter.TimeColumn))
                                   : FFormFilterByTime->selectedField();
    std::vector<std::pair<QString, QString>> columns;
    // The channel times are always offered, the recording times only while their columns are
    // visible. The test relies on both channel columns having smaller numbers than
    // ccRecordStartTime.
    for (int c : {ccChannelStartTime, ccChannelEndTime, ccRecordStartTime, ccRecordEndTime})
      if (!grdDataFiles->isColumnHidden(c) || c < ccRecordStartTime)
        columns.emplace_back(Tr(kColumnCaptions[c]), CatalogueColumnField(c));
    FFormFilterByTime->setColumns(columns, remembered);
    if (FFormFilterByTime->exec() == QDialog::Accepted) {
      FFilterTime = true;
      FTimeFilter.TimeColumn = CatalogueColumnOfField(S(FFormFilterByTime->selectedField()));
      // The dialog shows local time, while the filter compares in UTC.
      FTimeFilter.FromUtc = LocalToUtc(DateTimeFromQt(FFormFilterByTime->edtBegin->dateTime()));
      FTimeFilter.ToUtc = LocalToUtc(DateTimeFromQt(FFormFilterByTime->edtEnd->dateTime()));
    }
  }
  // The click has flipped the button whatever the user did in the dialog. This sets it to the real
  // state, so after Cancel it is off again.
  actFilterTime->setChecked(FFilterTime);
  applyFilter();
}

void TViewDataFiles::purgeMissingFiles() {
  if (!FCatalogue) return;
  FCatalogue->PurgeMissingFiles();  // switches the action off and refreshes the grid through the hooks
}

// Turns the ticked rows into one entry per file with its channels, lets the user narrow down large
// files, and passes the result on. Each early return leaves the viewer as it was.
void TViewDataFiles::openViewer() {
  const std::vector<std::size_t> checked = FModel->checkedRows();
  if (checked.empty()) return;
  expandAll();
  const std::vector<TCatalogueRow>& rows = FModel->rows();
  std::vector<TSelectedFile> files = SelectionToFiles(rows, checked);
  TViewerSelection selection;
  // Files that cannot be read are taken out of the list and named to the user; the others go on.
  // If none is left, the warning is all that happens.
  selection.Skipped = TakeUnreadableFiles(files);
  WarnSkippedFiles(selection.Skipped);
  if (files.empty()) return;
  for (const TSelectedFile& f : files) {
    auto data = std::make_shared<TSelectedFileData>();
    data->FileName = f.Path;
    for (std::size_t i : f.Rows) {
      const TCatalogueRow& r = rows[i];
      TZuvZipFileChannelInfoRecord c;
      c.ChannelID = r.ChannelId;
      c.Name = r.Channel;
      c.ValueUnit = r.ChannelUnit;
      // A recording without a known start or end is passed on with 0 in its place.
      c.StartTime = r.RecordStartTime.value_or(0);
      c.EndTime = r.RecordEndTime.value_or(0);
      c.ValueCount = r.RecordedValues;
      data->Channels.push_back(std::move(c));
    }
    selection.Files.push_back(std::move(data));
  }
  shell::TApplicationSettings* s = Settings();
  const std::int64_t threshold = s ? s->FShowDataFileRangeSelectionForCount->AsInteger() : 5'000'000;
  // One large file is enough to open the wizard, which then gets all files. It works on
  // selection.Files directly, so the list may come back changed or empty; a result other than 1
  // cancels the whole hand-over.
  if (std::any_of(selection.Files.begin(), selection.Files.end(),
                  [threshold](const auto& f) { return NeedsSpanChoice(*f, threshold); })) {
    TWizardViewerFileSelector wizard(this);
    if (wizard.ShowModal(selection.Files, threshold) != 1 || selection.Files.empty()) return;
    selection.WithSpans = true;
  }
  if (gViewerHandOver) gViewerHandOver(selection);
}

// Asks for the settings first, then for the target file, and checks the data files only after
// that. Cancelling either dialog leaves before anything is started.
void TViewDataFiles::exportSelection(TZuvExportFormat format) {
  const std::vector<std::size_t> checked = FModel->checkedRows();
  if (checked.empty()) {
    ZuvDlg().ShowWrnMsg(std::string(LoadLangString(rsNoFilesSelectedForExport)));
    return;
  }
  expandAll();
  const bool xlsx = format == TZuvExportFormat::mefXLSX;
  const std::vector<TCatalogueRow>& rows = FModel->rows();
  const std::string name = DefaultExportName(rows, checked, CurrentDateTime());
  TZuvExportOptions options = xlsx ? TZuvExportOptions::CreateDefaultXLSX(TZuvSystemFormats::FromProgram())
                                   : TZuvExportOptions::CreateDefaultCSV();
  // Both stay 0 when the ticked rows have no time span. They are local time from here until the
  // job is set up, because the wizard shows and changes them that way.
  TDateTime start = 0, end = 0;
  if (SelectionTimeSpan(rows, checked, start, end)) {
    start = UtcToLocal(start);
    end = UtcToLocal(end);
  }
  {
    TWizardExportConfig wizard(this);
    if (wizard.Execute(options, start, end, format, true) != 1) return;
  }
  std::string ext = xlsx ? ".xlsx" : options.CSV.FileExtension;
  // The user may type the extension freely: blanks at both ends go, an empty one becomes ".csv"
  // and a missing dot is added. So " txt " ends as ".txt".
  while (!ext.empty() && (ext.front() == ' ' || ext.back() == ' '))
    ext = ext.front() == ' ' ? ext.substr(1) : ext.substr(0, ext.size() - 1);
  if (ext.empty()) ext = ".csv";
  if (ext.front() != '.') ext = "." + ext;
  const std::string upper = S(Q(ext.substr(1)).toUpper());
  // The form is a caption, a bar and the mask: ".csv" gives "CSV (*.csv)|*.csv".
  const std::string filter = upper + " (*" + ext + ")|*" + ext;
  std::string folder;
  try {
    folder = GetExportFolder();
  } catch (const std::exception& e) {
    ZuvDlg().ShowErrMsg(std::string(LoadLangString(rsExportFailed)) + ": " + e.what());
    return;
  }
  std::string file;
  if (!ZuvDlg().SaveFile(std::string(LoadLangString(xlsx ? rsExportSelectedFilesXLSX : rsExportSelectedFiles)), folder,
                         name, ext, filter, file))
    return;
  options.Format = format;
  options.OutputDirectory = folder;
  options.BaseFileName = file;

  // The checked files that open; the others are named and left out.
  std::vector<TSelectedFile> files = SelectionToFiles(rows, checked);
  const std::vector<TSkippedFile> skipped = TakeUnreadableFiles(files);
  WarnSkippedFiles(skipped);
  if (files.empty()) return;

  // The callback refers to files, start and end, which are gone when this function returns, so
  // Start() has to call it before then.
  FExports->Start(options, [&](TZuvExportJob& job) {
    for (const TSelectedFile& f : files) {
      std::vector<std::int32_t> ids;
      for (std::int64_t id : f.ChannelIds) ids.push_back(static_cast<std::int32_t>(id));
      job.Files().AddFile(f.Path, TZuvExportChannelSelection::FromIDs(ids));
    }
    // Back to UTC, with the limits as the wizard left them.
    job.TimeRange = TZuvExportTimeRange::FromRange(LocalToUtc(start), LocalToUtc(end));
  });
}

// Brings the view and its dialogs into set states and passes each one to grab. The dialogs are
// opened with show(), since exec() would wait for a user. Events are processed before each
// picture, because layout and painting are done only then.
void TViewDataFiles::screenshotTour(const TGrab& grab) {
  QWidget* window = this->window();
  const int previous = FModel->grouping();
  // Grouping 5 is the one by serial number. The call also writes the setting, which the later call
  // with the previous index puts back.
  applyGrouping(5);
  QApplication::processEvents();
  grab(window, "view-datafiles-grouped");
  // Filtered by the channel of the first row, all rows checked.
  const QString text = edtSearch->text();
  if (!FModel->rows().empty()) edtSearch->setText(Q(FModel->rows().front().Channel));
  FModel->setAllChecked(true);
  QApplication::processEvents();
  grab(window, "view-datafiles-filtered");
  // Must come before the search text is restored: setAllChecked() reaches only passing rows, and
  // these are the ones ticked above.
  FModel->setAllChecked(false);
  edtSearch->setText(text);
  applyGrouping(previous);
  // The time filter dialog as the first click offers it.
  FFormFilterByTime->setColumns({{Tr(rsFirstMeasurement), "channel_start_time"}, {Tr(rsLastMeasurement), "channel_end_time"}},
                                "channel_start_time");
  FFormFilterByTime->show();
  QApplication::processEvents();
  grab(FFormFilterByTime, "dialog-time-filter");
  FFormFilterByTime->hide();
  // The filter builder with two conditions, and the grid under their line.
  const TBuiltFilter built = FBuiltFilter;
  TBuiltFilter example;
  example.Conditions.push_back({ccChannel, coContains, FModel->rows().empty() ? "T" : FModel->rows().front().Channel,
                                std::string(), std::nullopt, std::nullopt});
  example.Conditions.push_back({ccRecordedValues, coBetween, "1", "100000", std::nullopt, std::nullopt});
  setBuiltFilter(example);
  QApplication::processEvents();
  grab(window, "view-datafiles-filter-builder");
  FFormFilterBuilder->setColumns(visibleColumns());
  FFormFilterBuilder->setFilter(example);
  FFormFilterBuilder->show();
  QApplication::processEvents();
  grab(FFormFilterBuilder, "dialog-filter-builder");
  FFormFilterBuilder->hide();
  // Ends the example and puts the user's own filter back, including the line above the grid.
  setBuiltFilter(built);
  // The export settings page for both formats, over the rows' span.
  std::vector<std::size_t> all(FModel->rows().size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  TDateTime start = 0, end = 0;
  if (SelectionTimeSpan(FModel->rows(), all, start, end)) {
    start = UtcToLocal(start);
    end = UtcToLocal(end);
  }
  // The span choice for the first file, above any threshold.
  if (!FModel->rows().empty()) {
    auto file = std::make_shared<TSelectedFileData>();
    file->FileName = FModel->rows().front().DataFilePath;
    for (const TCatalogueRow& r : FModel->rows())
      if (r.DataFilePath == file->FileName)
        file->Channels.push_back({r.ChannelId, r.Channel, r.ChannelUnit, r.RecordStartTime.value_or(0),
                                  r.RecordEndTime.value_or(0), r.RecordedValues, {}});
    TWizardViewerFileSelector wizard(this);
    // Built directly with threshold 0 instead of through ShowModal(), which would wait for an
    // answer.
    wizard.Build({file}, 0);
    wizard.show();
    QApplication::processEvents();
    grab(&wizard, "dialog-span-selector");
  }
  for (const auto& [format, name] : {std::pair{TZuvExportFormat::mefCSV, "dialog-export-csv"},
                                     std::pair{TZuvExportFormat::mefXLSX, "dialog-export-xlsx"}}) {
    TWizardExportConfig page(this);
    page.Prepare(start, end, format, true);
    page.show();
    QApplication::processEvents();
    // The page is sized after its first layout, and the second round of events lays it out again
    // at that size before the picture is taken.
    page.adjustSize();
    QApplication::processEvents();
    grab(&page, name);
  }
}

// ---- installation ------------------------------------------------------------------------

void InstallDataFilesView() {
  // Only registers how a view is made. Its constructor does not open the catalogue; that is left
  // to initializeDB().
  gui::SetDataFilesViewFactory([](QWidget* owner) -> gui::TBaseDataFilesView* { return new TViewDataFiles(owner); });
}

// Views that already exist are not touched, and the receiver set through SetViewerHandOver() stays
// in place.
void RemoveDataFilesView() { gui::SetDataFilesViewFactory(nullptr); }

}  // namespace zuv::datafiles
