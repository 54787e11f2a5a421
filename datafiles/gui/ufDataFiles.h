// The Data Files view: the catalogue table in a tree grid (one row per data
// file and channel, optionally in groups), with check boxes on rows, groups
// and the header, the search box, the recent-files and time filters,
// "Purge missing", and the hand-over of the checked channels to the viewer.
// The view owns the catalogue (its connection and threads).
#pragma once
#include <QAbstractItemModel>
#include <QAction>
#include <QDateTimeEdit>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QToolButton>
#include <QRadioButton>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QHash>
#include <QTreeView>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "datafiles/gui/ufExportRuns.h"
#include "datafiles/ubDataFilesCatalogue.h"
#include "datafiles/ubDataFilesRows.h"
#include "datafiles/ubFileTimeSelection.h"
#include "datafiles/ubZuvExport.h"
#include "shell/gui/ufLoadingOverlay.h"
#include "shell/gui/ufViews.h"

namespace zuv::datafiles {

// The rows of the catalogue as a tree: group rows on top (when grouped) with
// their data rows below. Column 0 carries the check boxes.
class TDataFilesModel : public QAbstractItemModel {
 public:
  explicit TDataFilesModel(QObject* parent = nullptr);

  // Replaces the rows; checks of rows that stay (by id) are kept.
  void setRows(std::vector<TCatalogueRow> rows);
  // Rows, missing files and filter at once (one rebuild).
  void reset(std::vector<TCatalogueRow> rows, std::vector<std::string> missing, TRowFilter filter);
  void setFilter(TRowFilter filter);
  void setGrouping(int index);
  void setMissing(std::vector<std::string> missing);
  void setFullPath(bool on);

  const std::vector<TCatalogueRow>& rows() const { return FRows; }
  const TRowFilter& filter() const { return FFilter; }
  int grouping() const { return FGrouping; }
  // Indices into rows() of the checked rows that pass the filter, in the
  // order the grid shows them.
  std::vector<std::size_t> checkedRows() const;
  // Indices into rows() of the rows that pass the filter.
  const std::vector<std::size_t>& passingRows() const { return FPassing; }
  std::size_t visibleRowCount() const { return FPassing.size(); }
  void setAllChecked(bool on);
  Qt::CheckState allCheckState() const;
  bool isGroup(const QModelIndex& index) const;
  // The index into rows() of a data row, or -1.
  std::ptrdiff_t rowOf(const QModelIndex& index) const;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  void rebuild();
  Qt::CheckState groupState(std::size_t group) const;

  std::vector<TCatalogueRow> FRows;
  std::vector<char> FChecked;  // per row
  TRowFilter FFilter;  // its FullPath is the model's full-path flag
  int FGrouping = 0;
  std::vector<std::string> FMissing;
  std::vector<char> FMissingRow;  // per row
  std::vector<std::size_t> FPassing;
  std::vector<TRowGroup> FGroups;  // one unnamed group when not grouped
};

// The header with the check box of all rows in its first section.
class TCheckHeader : public QHeaderView {
 public:
  TCheckHeader(TDataFilesModel* model, QWidget* parent);

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
  void mousePressEvent(QMouseEvent* e) override;
  QSize sectionSizeFromContents(int logicalIndex) const override;

 private:
  QRect boxRect(const QRect& section) const;
  TDataFilesModel* FModel;
};

// Paints the grid's cells with their texts laid out once and kept (most
// texts repeat from row to row: a file's channels share its logger, model,
// times and name), so that scrolling does not lay out every cell anew.
class TDataFilesDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  const QStaticText& Layout(const QString& text, const QFont& font) const;
  mutable QHash<QString, QStaticText> FTexts, FOlderTexts;
  mutable QFont FFont;
};

// The grid's settings the view and its benchmark share.
void ConfigureDataFilesGrid(QTreeView* grid);

class TFormFilterBuilder;

// A column's caption in the grid's header.
QString CatalogueColumnCaption(int column);

// "Filter data files by time": a time column and a span.
class TFormFilterByTime : public QDialog {
 public:
  explicit TFormFilterByTime(QWidget* parent = nullptr);
  // The choices: (caption, field name); the item whose field equals
  // `selected` (any case) is selected, else the first.
  void setColumns(const std::vector<std::pair<QString, QString>>& columns, const QString& selected);
  QString selectedField() const;
  QDateTimeEdit* edtBegin;
  QDateTimeEdit* edtEnd;
  QPushButton* btnApply;

 private:
  QVBoxLayout* FRadioBox;
  std::vector<QRadioButton*> FRadios;
};

class TViewDataFiles : public gui::TBaseDataFilesView {
 public:
  // `databasePath` empty: the program's own catalogue file.
  explicit TViewDataFiles(QWidget* owner, std::string databasePath = std::string());
  ~TViewDataFiles() override;

  bool initializeDB() override;
  void addNewZUVFileList(const std::vector<std::string>& files, bool recent) override;
  void verifyZUVFilesExist() override;
  void Shutdown() override;
  void updateView(TUpdateView view) override;
  void screenshotTour(const TGrab& grab) override;

  // The selection handed to the viewer: the checked files that open, and
  // those skipped with their reason. The viewer installs the receiver.
  struct TViewerSelection {
    TSelectedFiles Files;
    bool WithSpans = false;  // each file's SelStartTime/SelEndTime, else the whole files
    std::vector<TSkippedFile> Skipped;
  };
  static void SetViewerHandOver(std::function<void(const TViewerSelection&)> receiver);

  TDataFilesCatalogue* Catalogue() const { return FCatalogue.get(); }
  TDataFilesModel* Model() const { return FModel; }
  QTreeView* Grid() const { return grdDataFiles; }
  QLineEdit* SearchBox() const { return edtSearch; }
  TFormFilterByTime* TimeFilterDialog() const { return FFormFilterByTime; }
  TFormFilterBuilder* FilterBuilderDialog() const { return FFormFilterBuilder; }
  // The filter builder's conditions; the line above the grid shows them.
  const TBuiltFilter& BuiltFilter() const { return FBuiltFilter; }
  void setBuiltFilter(TBuiltFilter filter);
  void openFilterBuilder();
  QLabel* BuiltFilterLabel() const { return lblBuiltFilter; }
  gui::TFrameLoadingOverlay* Overlay() const { return FOverlay; }
  // Re-reads the catalogue table into the grid.
  void refreshTable();
  void applyGrouping(int index);
  void purgeMissingFiles();
  void openViewer();
  void toggleTimeFilter();
  // The checked rows through the export settings page and the save dialog
  // into a file; the job runs with a panel in the status bar.
  void exportSelection(TZuvExportFormat format);
  std::size_t RunningExports() const { return FExports ? FExports->Running() : 0; }

  QAction* actSourceRecent;
  QAction* actFilterTime;
  QAction* actFilterBuilder;
  QAction* actSearchVisible;
  QAction* actPurgeMissing;
  QAction* actViewFiles;
  QAction* actSelectAll;
  QAction* actExportCSV;
  QAction* actExportXLSX;
  std::vector<QAction*> actGroupings;  // index 0..6
  // The columns the user hid from the header's menu (kept in the registry).
  bool columnHiddenByUser(int column) const { return FUserHidden[column] != 0; }
  void setColumnHiddenByUser(int column, bool hidden);

 protected:
  // The search box gets its clear button at the view's first showing: the
  // button's picture is the first image file Qt reads, and that read loads
  // every image plugin, which the start need not wait for.
  void showEvent(QShowEvent* e) override;
  void handleMessage(std::uint32_t msg, WParam wparam, LParam lparam) override;

 private:
  void applySettings();
  void applyColumns();
  void fitColumns();
  void applyFilter();
  TRowFilter currentFilter() const;
  std::vector<int> visibleColumns() const;
  void updateCommands();
  void expandAll();

  std::unique_ptr<TExportRuns> FExports;
  std::string FDatabasePath;
  std::unique_ptr<TDataFilesCatalogue> FCatalogue;
  TDataFilesModel* FModel;
  QTreeView* grdDataFiles;
  QLineEdit* edtSearch;
  QLabel* lblBusy;  // a catalogue that cannot be opened or read says so here
  gui::TFrameLoadingOverlay* FOverlay;
  TFormFilterByTime* FFormFilterByTime;
  TFormFilterBuilder* FFormFilterBuilder;
  QWidget* pnlBuiltFilter;  // the active built filter in one line, with its clear button
  QLabel* lblBuiltFilter;
  QToolButton* btnClearBuiltFilter;
  TBuiltFilter FBuiltFilter;
  std::vector<char> FUserHidden;  // per column, kept in the registry
  bool FTimeFilterFirstRun = true;
  bool FFilterTime = false;
  TRowFilter FTimeFilter;
};

// The registry key and value of the hidden columns (field names, comma-separated).
inline constexpr const char* kDataFilesViewKey = "\\DataFilesView";
inline constexpr const char* kHiddenColumnsValue = "HiddenColumns";

// Makes the real view the program's Data Files view (and back).
void InstallDataFilesView();
void RemoveDataFilesView();

}  // namespace zuv::datafiles
