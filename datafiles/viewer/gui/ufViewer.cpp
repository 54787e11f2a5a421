/*
 * Puts one logger list on screen as a chart, a point table, a sensor grid and one cursor panel per
 * logger. A file load runs in FLoads, and ApplyFinishedLoad then clears the view and adds series,
 * grid rows and a panel logger by logger. Edits in the grid go through GridEdited, which writes to
 * the sensor and passes the change on to chart and panel. The panels and the table model keep bare
 * pointers into the logger list, so they are emptied before it. A busy mode covers the view with
 * an overlay and disables the toolbars while a load or a live start or export works on the list.
 */
#include "datafiles/viewer/gui/ufViewer.h"

#include <QActionGroup>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMouseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/ubConvert.h"
#include "core/ubFileUtils.h"
#include "core/ucLanguage.h"
#include "core/ucZuvDlg.h"
#include "datafiles/chart/ubChartAxis.h"
#include "datafiles/gui/ufDataFiles.h"
#include "datafiles/gui/ufWizardExportConfig.h"
#include "datafiles/viewer/ubViewerChartText.h"
#include "datafiles/viewer/ubViewerLive.h"
#include "platform/AtomicFile.h"
#include "shell/gui/ubGUIApplication.h"
#include "shell/gui/ubQtText.h"
#include "shell/gui/ufMain.h"

namespace zuv::datafiles {

using gui::Q;
using gui::S;
using gui::Tr;

namespace {

// The result may be null, so callers test it before they reach for a setting. SettingBool and
// Store in turn accept a null setting: the first gives the fallback, the second does nothing.
shell::TApplicationSettings* Settings() { return gui::AppSettings(); }
bool SettingBool(shell::TApplicationSetting* s, bool fallback) { return s ? s->AsBool() : fallback; }
void Store(shell::TApplicationSetting* s, shell::TSettingValue v) {
  if (s) s->Value = std::move(v);
}
// QColor::fromRgb ignores the alpha byte, so a plain 0xRRGGBB value gives an opaque colour:
// 0xFF0000 is full red, not a transparent one.
QColor ColorOf(std::uint32_t rgb) { return QColor::fromRgb(static_cast<QRgb>(rgb)); }

// Item data of the grid's first column. Logger name and channel id together are the key by which a
// row finds its sensor again; no sensor pointer is kept in the grid. Group rows carry the logger
// name only.
constexpr int kRoleLogger = Qt::UserRole;
constexpr int kRoleChannel = Qt::UserRole + 1;

// The export folder (created when missing), or the error box and false.
bool ExportFolder(std::string& folder) {
  try {
    folder = GetExportFolder();
    return true;
  } catch (const std::exception& e) {
    ZuvDlg().ShowErrMsg(std::string(LoadLangString(rsExportFailed)) + ": " + e.what());
    return false;
  }
}

// A drop-down opened from a ribbon button, by mouse or key: below the button.
void PopupBelow(QAction* action, QMenu* menu) {
  // An action can sit on several widgets. The first visible one decides the place; with none
  // visible the menu opens at the mouse pointer.
  for (QObject* o : action->associatedObjects())
    if (auto* w = qobject_cast<QWidget*>(o); w && w->isVisible()) {
      menu->popup(w->mapToGlobal(QPoint(0, w->height())));
      return;
    }
  menu->popup(QCursor::pos());
}

// A negative ControllerID means that the list's name is a file path, of which only the last part
// is shown. Other lists show their name unchanged.
QString FileTitle(const TViewerSensorList& list) {
  return list.ControllerID < 0 ? QFileInfo(Q(list.Name)).fileName() : Q(list.Name);
}

}  // namespace

// ---- cursor values panel -------------------------------------------------------------------------

TFrameViewerLoggerValues::TFrameViewerLoggerValues(QWidget* owner, TViewerSensorList* aChannelList)
    : TBaseFrame(owner), FChannelList(aChannelList) {
  // Several panels live side by side: the name carries the owner's count.
  setObjectName("FrameViewerLoggerValues" + QString::number(owner ? owner->children().size() : 0));
  setFrameShape(QFrame::StyledPanel);
  // A child widget does not paint its palette's window colour by itself; without the fill the
  // white set below would not show.
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  FTitle = new QLabel(this);
  // QLabel guesses the text format by default. Plain text keeps a file or channel name with angle
  // brackets from being read as markup; the channel labels below do the same.
  FTitle->setTextFormat(Qt::PlainText);
  FTitle->setText(FileTitle(*aChannelList));
  FTitle->setAccessibleName(FTitle->text());
  QFont bold = FTitle->font();
  bold.setBold(true);
  FTitle->setFont(bold);
  for (std::size_t i = 0; i < aChannelList->Count(); ++i) {
    auto* l = new QLabel(this);
    l->setTextFormat(Qt::PlainText);
    l->setObjectName("lblChannel" + QString::number(i));
    // The label must be in the vector before UpdateChannel runs, since that method ignores indexes
    // beyond the vector. Label i belongs to sensor i of the list for the panel's whole life.
    FChannelLabels.push_back(l);
    l->setText(Placeholder(static_cast<int>(i)));
    UpdateChannel(static_cast<int>(i));
  }
  // UpdateChannel has already sized the panel once per channel; this call gives a list without
  // channels its size too.
  UpdateFrameSize();
}

QString TFrameViewerLoggerValues::Placeholder(int i) const {
  return Q(FChannelList->Sensor(static_cast<std::size_t>(i))->Name) + ": -";
}

void TFrameViewerLoggerValues::ClearChannelValues() {
  for (std::size_t i = 0; i < FChannelLabels.size(); ++i) FChannelLabels[i]->setText(Placeholder(static_cast<int>(i)));
  UpdateFrameSize();
}

// Takes visibility and colour from the sensor but leaves the text alone, so a value on show stays
// until the next cursor update. Negative indexes and those past the last label are ignored. The
// panel is laid out again because a hidden label gives up its place.
void TFrameViewerLoggerValues::UpdateChannel(int aChannel) {
  if (aChannel < 0 || static_cast<std::size_t>(aChannel) >= FChannelLabels.size()) return;
  const TZuvViewerSensor& s = *FChannelList->Sensor(static_cast<std::size_t>(aChannel));
  QLabel* l = FChannelLabels[static_cast<std::size_t>(aChannel)];
  l->setVisible(s.Visible);
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, ColorOf(s.Color));
  l->setPalette(pal);
  UpdateFrameSize();
}

// Places title and labels by hand, in one row under the title, and fixes the panel to the result.
// With a title width of 108 including margins and two visible labels whose texts need 50 and 90
// pixels, the labels get 70 and 90, x ends at 170 and the panel becomes 178 wide. With no visible
// label only the title's size remains.
void TFrameViewerLoggerValues::UpdateFrameSize() {
  const int margin = 4;
  const QFontMetrics titleMetrics(FTitle->font());
  const int titleWidth = titleMetrics.horizontalAdvance(FTitle->text()) + 2 * margin;
  FTitle->setGeometry(margin, margin, titleWidth, titleMetrics.height());
  const int y = margin + titleMetrics.height() + 2;
  int x = 0, height = 0;
  for (std::size_t i = 0; i < FChannelLabels.size(); ++i) {
    QLabel* l = FChannelLabels[i];
    if (!FChannelList->Sensor(i)->Visible) continue;
    // The lower limit of 70 pixels keeps neighbouring labels in place while short values change.
    const int w = std::max(QFontMetrics(l->font()).horizontalAdvance(l->text()), 70);
    l->setGeometry(margin + x, y, w, l->sizeHint().height());
    x += w + 5;
    height = std::max(height, l->sizeHint().height());
  }
  setFixedSize(std::max(titleWidth, x + 2 * margin), y + height + margin);
}

// Writes name, value and unit of one point. An index past the series' end, or a sensor without a
// series, leaves the old text. The panel is not resized here; UpdateCursorValuesAt does that once
// for each logger after its last channel.
void TFrameViewerLoggerValues::UpdateChannelValue(int aChannel, std::size_t aIndex) {
  if (aChannel < 0 || static_cast<std::size_t>(aChannel) >= FChannelLabels.size()) return;
  const TZuvViewerSensor& s = *FChannelList->Sensor(static_cast<std::size_t>(aChannel));
  if (!s.LineSeries || aIndex >= s.LineSeries->Size()) return;
  FChannelLabels[static_cast<std::size_t>(aChannel)]->setText(
      Q(s.Name) + ": " +
      Q(FormatChartValue(s.NumberFormat, s.LineSeries->Value(aIndex), FormatSettings.DecimalSeparator) +
        s.ValueUnit));
}

// Leaves the panel in place for a logger that did not load, with a red, marked title and the
// reason as tool tip. The marked title is longer, hence the new layout at the end.
void TFrameViewerLoggerValues::MarkFailed(const QString& reason) {
  FFailed = true;
  FTitle->setText(FileTitle(*FChannelList) + " (!)");
  QPalette pal = FTitle->palette();
  pal.setColor(QPalette::WindowText, Qt::red);
  FTitle->setPalette(pal);
  setToolTip(reason);
  FTitle->setAccessibleDescription(reason);
  UpdateFrameSize();
}

// ---- point table -----------------------------------------------------------------------------------

void TViewerPointTableModel::Reset(const TViewerLoggerList* loggers) {
  // Collects one entry per sensor and takes the longest series as row count. The sensor pointers
  // are not owned, so a Reset with null has to come before the loggers are released, as in
  // ClearView.
  beginResetModel();
  FSensors.clear();
  FRows = 0;
  if (loggers)
    for (const auto& l : loggers->Items())
      for (const auto& s : l->Sensors) {
        FSensors.push_back({s.get(), FileTitle(*l) + " - " + Q(s->Name)});
        if (s->LineSeries) FRows = std::max(FRows, s->LineSeries->Size());
      }
  endResetModel();
}

void TViewerPointTableModel::PointsAppended() {
  std::size_t rows = 0;
  for (const auto& c : FSensors)
    if (c.Sensor->LineSeries) rows = std::max(rows, c.Sensor->LineSeries->Size());
  const int before = rowCount();
  // The row count only grows here. If the longest series became shorter, the surplus rows would
  // stay, with empty cells, until the next Reset.
  if (rows > FRows) FRows = rows;
  const int after = rowCount();
  if (after > before) {
    beginInsertRows({}, before, after - 1);
    endInsertRows();
  }
  // Rows before the new ones may have gained a cell of a shorter series.
  if (before > 0 && columnCount() > 0) emit dataChanged(index(0, 0), index(before - 1, columnCount() - 1));
}

// A table has no child rows, so a valid parent gives 0. The cap of 1,073,741,824 rows keeps the
// conversion to int in range.
int TViewerPointTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(std::min<std::size_t>(FRows, 1u << 30));
}

// Each sensor takes two columns, time and value, since series need not share their time stamps.
// Column 5 is therefore the value column of sensor 2: 5 / 2 = 2, remainder 1.
int TViewerPointTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(FSensors.size() * 2);
}

QVariant TViewerPointTableModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) return {};
  const TZuvViewerSensor& s = *FSensors[static_cast<std::size_t>(index.column() / 2)].Sensor;
  const auto row = static_cast<std::size_t>(index.row());
  // Series differ in length; a shorter one has empty cells below its last point.
  if (!s.LineSeries || row >= s.LineSeries->Size()) return {};
  if (index.column() % 2 == 0) return Q(FormatChartTime(s.LineSeries->Time(row), true));
  return Q(FormatChartValue(s.NumberFormat, s.LineSeries->Value(row), FormatSettings.DecimalSeparator));
}

// Row headers count from 1. Column headers use the same split into pairs as data(): the even
// column is headed by the time title, the odd one by the unit.
QVariant TViewerPointTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Vertical) return section + 1;
  const TColumn& c = FSensors[static_cast<std::size_t>(section / 2)];
  return c.Title + " - " + (section % 2 == 0 ? Tr(rsDateTime) : Q(c.Sensor->ValueUnit));
}

// ---- the view ----------------------------------------------------------------------------------------

TViewViewer::TViewViewer(QWidget* owner) : TBaseViewerView(owner) {
  FLoads = std::make_unique<TViewerFileLoads>(
      // Reports cross to the GUI thread as queued calls carrying the record.
      [this](TViewerLoadMessage m) {
        // The view is the context object of the queued call, so Qt drops reports that are still
        // waiting when the view is destroyed.
        QMetaObject::invokeMethod(this, [this, m = std::move(m)] { FLoads->Handle(m); }, Qt::QueuedConnection);
      },
      TViewerFileLoads::THooks{
          [this](std::int64_t pos, std::int64_t max) {
            // Reports that arrive after the load mode has ended are dropped. With a known maximum
            // the text gets the count, as in "(3/10 ...)"; with a maximum below 1 it is the plain
            // loading text.
            if (FViewerBusyMode != vbmFileLoad || !FLoadingOverlay) return;
            const QString base = Tr(rsLoadingFiles) + "...";
            UpdateBusyProgress(pos, max,
                               max < 1 ? base
                                       : base + " (" + QString::number(pos) + "/" + QString::number(max) + " " +
                                             Tr(rsBlocks) + ")");
          },
          [this](TViewerLoggerList loggers) { ApplyFinishedLoad(std::move(loggers)); },
          [this] {
            // The view is emptied and its tools are released before the switch, so a later
            // activation finds neither old data nor an overlay.
            ClearView();
            LeaveBusyMode();
            if (gui::GUIApplication()) gui::GUIApplication()->activatePreviousView();
          }});
  FExports = std::make_unique<TExportRuns>(this);

  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  splLegend = new QSplitter(Qt::Horizontal, this);
  splLegend->setObjectName("splLegend");
  v->addWidget(splLegend, 1);

  pnlChart = new QWidget(splLegend);
  pnlChart->setObjectName("pnlChart");
  auto* cv = new QVBoxLayout(pnlChart);
  cv->setContentsMargins(0, 0, 0, 0);
  sbCursorValues = new QScrollArea(pnlChart);
  sbCursorValues->setObjectName("sbCursorValues");
  sbCursorValues->setWidgetResizable(true);
  sbCursorValues->setFrameShape(QFrame::NoFrame);
  pnlCursorValues = new QWidget(sbCursorValues);
  auto* ph = new QHBoxLayout(pnlCursorValues);
  ph->setContentsMargins(2, 2, 2, 2);
  // The stretch stays the last layout item and pushes the panels to the left; AddLoggerToChart
  // inserts in front of it.
  ph->addStretch(1);
  sbCursorValues->setWidget(pnlCursorValues);
  sbCursorValues->setFixedHeight(64);
  cv->addWidget(sbCursorValues);
  chtViewer = new TZuvChart(pnlChart);
  chtViewer->setObjectName("chtViewer");
  chtViewer->setAccessibleName(Tr(rsViewer));
  chtViewer->SetBottomAxisTitle(Tr(rsDateTime));
  cv->addWidget(chtViewer, 1);

  grdData = new QTableView(splLegend);
  grdData->setObjectName("grdData");
  grdData->setAccessibleName(Tr(rsTable));
  FTableModel = new TViewerPointTableModel(grdData);
  grdData->setModel(FTableModel);
  grdData->verticalHeader()->setDefaultSectionSize(grdData->fontMetrics().height() + 6);
  // Column widths are measured on 200 rows instead of the whole table, which keeps
  // resizeColumnsToContents quick for long series.
  grdData->horizontalHeader()->setResizeContentsPrecision(200);
  grdData->hide();

  // The order of creation is the order in the splitter: chart, table, grid. SetLegendPosition
  // counts on these three places when it moves the grid.
  grdSensors = new QTreeWidget(splLegend);
  grdSensors->setObjectName("grdSensors");
  grdSensors->setAccessibleName(Tr(rsLegend));
  grdSensors->setColumnCount(gcCount);
  grdSensors->setHeaderLabels({Tr(rsChannelName), Tr(rsLatestValue), Tr(rsVisibility), Tr(rsMonitor), Tr(rsUnitFormat),
                               Tr(rsColor)});
  grdSensors->setRootIsDecorated(true);
  grdSensors->setUniformRowHeights(true);
  // itemChanged also fires for changes made by code, not just for clicks. The setters further down
  // make use of that, while code that builds rows blocks the signals.
  connect(grdSensors, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    GridEdited(item, column);
  });
  splLegend->setStretchFactor(0, 1);
  connect(splLegend, &QSplitter::splitterMoved, this, [this] {
    if (Settings()) Store(Settings()->FChartLegendWidth, std::int64_t{grdSensors->width()});
  });

  tmrRealtime = new QTimer(this);
  tmrRealtime->setObjectName("tmrRealtime");

  // The chart tells where the cursor is; the panels follow after each frame.
  connect(chtViewer, &TZuvChart::MouseInPlotChanged, this, [this] { UpdateCursorState(true); });
  connect(chtViewer, &TZuvChart::Painted, this, [this] {
    // A frame can be painted without a cursor time, so the optional is tested before it is read.
    if (actCursor->isChecked() && chtViewer->MouseInPlot() && chtViewer->isVisible() && chtViewer->CursorTime())
      UpdateCursorValuesAt(*chtViewer->CursorTime());
  });

  // The actions have to exist first: the code below triggers them, and SetFileMode shows and hides
  // them.
  BuildActions();
  InitRealtimeControls();

  // Stored choices: each toggle that is off is clicked once.
  shell::TApplicationSettings* s = Settings();
  const std::pair<QAction*, shell::TApplicationSetting*> toggles[] = {
      {actLegend, s ? s->FChartLegendShow : nullptr},
      {actLegendVisibility, s ? s->FChartLegendColVisibility : nullptr},
      {actLegendMonitor, s ? s->FChartLegendColMonitor : nullptr},
      {actLegendFormat, s ? s->FChartLegendColFormat : nullptr},
      {actLegendColor, s ? s->FChartLegendColColor : nullptr},
      {actCursor, s ? s->FChartCursorShow : nullptr}};
  for (const auto& [action, setting] : toggles)
    if (!SettingBool(setting, true)) action->trigger();
  // The cursor action's handler runs only when the action is triggered. These lines bring chart
  // and panels in step with it when no trigger was needed.
  chtViewer->SetCursorEnabled(actCursor->isChecked());
  sbCursorValues->setVisible(actCursor->isChecked());
  UpdateCursorState(false);
  if (s && s->FChartRTInterval && s->FChartRTInterval->AsInteger() != 1)
    RealtimeIntervalChange(static_cast<int>(s->FChartRTInterval->AsInteger()));
  SetLegendPosition(LegendPositionFromSetting(s && s->FChartLegendPos ? static_cast<int>(s->FChartLegendPos->AsInteger()) : 0));
  if (s && s->FChartLegendWidth) grdSensors->resize(static_cast<int>(s->FChartLegendWidth->AsInteger()), grdSensors->height());
  SetFileMode();
  // The chart stays hidden until a list has been applied; ClearView returns to this state.
  pnlChart->hide();
}

TViewViewer::~TViewViewer() {
  // The live refresh ends first, and the overlay is removed while the view's widgets still exist.
  tmrRealtime->stop();
  CancelRealtimeRefreshAll();
  LeaveBusyMode();
  // Loads are cancelled and their threads joined before the loggers go.
  FLoads.reset();
  FExports.reset();
  // The panels point into the logger list and must go before it is cleared.
  for (TFrameViewerLoggerValues* p : FCursorPanels) delete p;
  FCursorPanels.clear();
  FViewerLoggerList.Clear();
}

// The helper "make" enters an action in a toolbar, whose list SetToolsEnabled later walks; "sub"
// only adds an entry to a menu. The handlers hang on triggered, which setChecked does not emit.
// Code that switches an action by setChecked must therefore call the matching method itself, as
// updateView does with RealtimeActiveClick.
void TViewViewer::BuildActions() {
  const auto make = [this](gui::TViewToolbar& bar, const QString& text, const char* name, bool checkable) {
    auto* a = new QAction(text, this);
    a->setObjectName(name);
    a->setCheckable(checkable);
    // The '&' that marks the access key would show up in a tool tip, so "&File" becomes "File".
    a->setToolTip(QString(text).remove('&'));
    bar.actions << a;
    return a;
  };
  const auto sub = [this](QMenu* menu, const QString& text, const char* name, bool checkable) {
    QAction* a = menu->addAction(text);
    a->setObjectName(name);
    a->setCheckable(checkable);
    return a;
  };
  gui::TViewToolbar& viewer = addToolbar(Tr(rsViewer));
  actExit = make(viewer, Tr(rsExit), "btnViewerExit", false);
  actChart = make(viewer, Tr(rsChart), "btnViewerChart", true);
  actTable = make(viewer, Tr(rsTable), "btnViewerTable", true);
  // An action group is exclusive by default, so checking one of the two unchecks the other.
  auto* mode = new QActionGroup(this);
  mode->addAction(actChart);
  mode->addAction(actTable);
  actChart->setChecked(true);
  connect(actExit, &QAction::triggered, this, [this] { ExitClick(); });
  connect(actChart, &QAction::triggered, this, [this] { ShowChart(true); });
  connect(actTable, &QAction::triggered, this, [this] { ShowChart(false); });

  gui::TViewToolbar& rt = addToolbar(Tr(rsRealTimeSettings));
  actRTRefresh = make(rt, Tr(rsRefresh), "btnRTRefresh", false);
  actRTActive = make(rt, Tr(rsActive), "btnRTActive", true);
  actRTInterval = make(rt, Tr(rsInterval), "btnRTInterval", false);
  mnuRTInterval = new QMenu(this);
  mnuRTInterval->setObjectName("mnuRTInterval");
  actRTInterval->setMenu(mnuRTInterval);
  connect(actRTRefresh, &QAction::triggered, this, [this] { RealtimeRefreshClick(); });
  connect(actRTActive, &QAction::triggered, this, [this] { RealtimeActiveClick(); });
  connect(actRTInterval, &QAction::triggered, this, [this] { PopupBelow(actRTInterval, mnuRTInterval); });

  gui::TViewToolbar& tools = addToolbar(Tr(rsChartTools));
  actCursor = make(tools, Tr(rsCursor), "btnCursor", true);
  actLegend = make(tools, Tr(rsLegend), "btnLegend", true);
  actResetZoom = make(tools, Tr(rsResetZoom), "btnResetZoom", false);
  actCursor->setChecked(true);
  actLegend->setChecked(true);
  mnuLegend = new QMenu(this);
  mnuLegend->setObjectName("mnuLegend");
  QMenu* legendTools = mnuLegend->addMenu(Tr(rsTools));
  actLegendVisibility = sub(legendTools, Tr(rsVisibility), "btnLegendVisibility", true);
  actLegendMonitor = sub(legendTools, Tr(rsMonitor), "btnLegendMonitor", true);
  actLegendFormat = sub(legendTools, Tr(rsFormat), "btnLegendFormat", true);
  actLegendColor = sub(legendTools, Tr(rsColor), "btnLegendColor", true);
  for (QAction* a : {actLegendVisibility, actLegendMonitor, actLegendFormat, actLegendColor}) {
    a->setChecked(true);
    connect(a, &QAction::triggered, this, [this] { ApplyColumnToggles(); });
  }
  QMenu* position = mnuLegend->addMenu(Tr(rsPosition));
  auto* positions = new QActionGroup(this);
  const TLangString posTexts[] = {rsRight, rsLeft, rsTop, rsBottom};
  const char* posNames[] = {"btnLegendRight", "btnLegendLeft", "btnLegendTop", "btnLegendBottom"};
  // The index is used directly as TChartLegendPosition, as the stored setting and as the place in
  // actLegendPositions. The order of texts and names must therefore follow the enumeration.
  for (int i = 0; i < 4; ++i) {
    QAction* a = sub(position, Tr(posTexts[i]), posNames[i], true);
    positions->addAction(a);
    actLegendPositions.push_back(a);
    connect(a, &QAction::triggered, this, [this, i] {
      SetLegendPosition(static_cast<TChartLegendPosition>(i));
      if (Settings()) Store(Settings()->FChartLegendPos, std::int64_t{i});
    });
  }
  actLegend->setMenu(mnuLegend);
  connect(actCursor, &QAction::triggered, this, [this](bool on) {
    chtViewer->SetCursorEnabled(on);
    sbCursorValues->setVisible(on);
    UpdateCursorState(true);
    chtViewer->update();
    if (Settings()) Store(Settings()->FChartCursorShow, on);
  });
  connect(actLegend, &QAction::triggered, this, [this](bool on) {
    // The grid belongs to the chart display; while the table is shown it stays hidden even if the
    // legend is switched on.
    grdSensors->setVisible(on && actChart->isChecked());
    if (Settings()) Store(Settings()->FChartLegendShow, on);
  });
  connect(actResetZoom, &QAction::triggered, this, [this] { chtViewer->ResetZoom(); });

  gui::TViewToolbar& exp = addToolbar(Tr(rsExport));
  actClipboard = make(exp, Tr(rsClipboard), "btnExportClipboard", false);
  actExportFile = make(exp, Tr(rsFile), "btnExportFile", false);
  mnuExportFile = new QMenu(this);
  mnuExportFile->setObjectName("mnuExportFile");
  actExportZuvrec = sub(mnuExportFile, Tr(rsZUVRECFile), "btnExportZuvrec", false);
  const TLangString kindTexts[] = {rsExportCSV, rsExportXLSX, rsExportXML, rsExportJSON, rsExportHTML, rsExportImage};
  const char* kindNames[] = {"btnExportCSV", "btnExportXLSX", "btnExportXML", "btnExportJSON", "btnExportHTML",
                             "btnExportImage"};
  // An entry's place here is not the kind number ExportChart takes. The handlers below translate:
  // XML is entry 2 but kind 4, JSON 3 and 5, HTML 4 and 3, the image 5 and 1.
  for (int i = 0; i < 6; ++i) actExportKinds.push_back(sub(mnuExportFile, Tr(kindTexts[i]), kindNames[i], false));
  connect(actClipboard, &QAction::triggered, this, [this] {
    if (actChart->isChecked()) ExportChart(0);
  });
  connect(actExportFile, &QAction::triggered, this, [this] {
    // Live data goes straight to the recording export, without the menu; loaded files get the
    // choice of formats.
    if (FIsRealTime)
      RealtimeExportZuvrecClick();
    else
      PopupBelow(actExportFile, mnuExportFile);
  });
  connect(actExportZuvrec, &QAction::triggered, this, [this] { RealtimeExportZuvrecClick(); });
  connect(actExportKinds[0], &QAction::triggered, this, [this] {
    if (FIsRealTime) ExportRealtimeTable(TZuvExportFormat::mefCSV);
    else ExportVisibleChannels(TZuvExportFormat::mefCSV);
  });
  connect(actExportKinds[1], &QAction::triggered, this, [this] {
    if (FIsRealTime) ExportRealtimeTable(TZuvExportFormat::mefXLSX);
    else ExportVisibleChannels(TZuvExportFormat::mefXLSX);
  });
  connect(actExportKinds[2], &QAction::triggered, this, [this] { ExportChart(4); });
  connect(actExportKinds[3], &QAction::triggered, this, [this] { ExportChart(5); });
  connect(actExportKinds[4], &QAction::triggered, this, [this] { ExportChart(3); });
  connect(actExportKinds[5], &QAction::triggered, this, [this] { ExportChart(1); });
}

// ---- modes, busy, clearing ----------------------------------------------------------------------

void TViewViewer::SetFileMode() {
  // FIsRealTime selects the branch in AddLoggerToChart and in the exports, so the mode has to be
  // set before loggers are added.
  FIsRealTime = false;
  grdSensors->setColumnHidden(gcMonitor, true);
  grdSensors->setColumnHidden(gcLatest, true);
  actExportZuvrec->setVisible(false);
  actLegendMonitor->setVisible(false);
  for (QAction* a : actExportKinds) a->setVisible(true);
  chtViewer->SetAutoRepaint(false);
}

// Unlike file mode, this shows the column with the latest value and offers the recording export.
void TViewViewer::SetRealtimeMode() {
  FIsRealTime = true;
  actExportZuvrec->setVisible(true);
  actLegendMonitor->setVisible(false);
  grdSensors->setColumnHidden(gcMonitor, true);
  grdSensors->setColumnHidden(gcLatest, false);
}

void TViewViewer::SetToolsEnabled(bool on) {
  // While busy only the overlay acts: nothing may touch the logger list.
  for (auto& bar : FToolbars)
    for (QAction* a : bar.actions) a->setEnabled(on);
  // Everything has just been enabled, so this part takes back what does not fit: the chart tools
  // without a chart and the live actions without live data.
  if (on) {
    const bool chart = actChart->isChecked();
    for (QAction* a : {actCursor, actLegend, actResetZoom, actClipboard}) a->setEnabled(chart);
    for (QAction* a : {actRTActive, actRTInterval}) a->setEnabled(FIsRealTime);
    // Refresh is for a view whose timer is off.
    actRTRefresh->setEnabled(FIsRealTime && !actRTActive->isChecked());
  }
}

// Can be entered again while an overlay is up: the same overlay is reset and reused. The mode is
// stored first because a cancel click is dispatched by it. The bar runs as a marquee until
// UpdateBusyProgress learns a maximum.
void TViewViewer::EnterBusyMode(TViewerBusyMode mode, const QString& text, bool cancellable) {
  FViewerBusyMode = mode;
  if (!FLoadingOverlay) {
    FLoadingOverlay = new gui::TFrameLoadingOverlay(this);
    FLoadingOverlay->setObjectName("FrameLoadingOverlay");
    FLoadingOverlay->OnCancel = [this](gui::TFrameLoadingOverlay&) { LoadingOverlayCancel(); };
  }
  FLoadingOverlay->Reset();
  FLoadingOverlay->SetText(text);
  FLoadingOverlay->SetMarquee(true);
  FLoadingOverlay->SetCancelVisible(cancellable);
  FLoadingOverlay->SetCancelEnabled(cancellable);
  FLoadingOverlay->setGeometry(rect());
  FLoadingOverlay->show();
  FLoadingOverlay->raise();
  SetToolsEnabled(false);
}

// An empty text keeps the one on show, and a maximum of 0 or less leaves the marquee running. The
// maximum is held to 1 << 30 so that it fits an int.
void TViewViewer::UpdateBusyProgress(std::int64_t position, std::int64_t maximum, const QString& text) {
  if (!FLoadingOverlay) return;
  if (!text.isEmpty()) FLoadingOverlay->SetText(text);
  if (maximum > 0) {
    FLoadingOverlay->SetMarquee(false);
    FLoadingOverlay->SetMax(static_cast<int>(std::min<std::int64_t>(maximum, 1 << 30)));
  }
  FLoadingOverlay->SetProgress(static_cast<double>(position));
}

// May be called when nothing is busy; then it just sets the tools again. The cancel callback is
// removed first and the overlay deleted later, so a call from within one of the overlay's own
// events does not destroy it under its own feet.
void TViewViewer::LeaveBusyMode() {
  FViewerBusyMode = vbmNone;
  if (FLoadingOverlay) {
    FLoadingOverlay->OnCancel = nullptr;
    FLoadingOverlay->hide();
    FLoadingOverlay->deleteLater();
    FLoadingOverlay = nullptr;
  }
  SetToolsEnabled(true);
}

void TViewViewer::LoadingOverlayCancel() {
  switch (FViewerBusyMode) {
    case vbmFileLoad:
      // This only asks the load to stop. The overlay stays up with its button disabled until the
      // load has reported its end. The pointer is tested after the call because LeaveBusyMode sets
      // it to null.
      FLoads->CancelActive();
      if (FLoadingOverlay) {
        FLoadingOverlay->SetCancelEnabled(false);
        FLoadingOverlay->SetText(Tr(rsCancelingDots));
      }
      break;
    case vbmRealtimeInit:
    case vbmRealtimeExportSnapshot:
    case vbmRealtimeExportWrite:
      RealtimeOverlayCancel(FViewerBusyMode);
      break;
    default:
      break;
  }
}

// The order matters. The timer and running refreshes stop first so that no new points come in,
// then chart, grid, table model and panels let go of the sensors, and the logger list is cleared
// last.
void TViewViewer::ClearView() {
  tmrRealtime->stop();
  CancelRealtimeRefreshAll();
  actRTActive->setChecked(false);
  chtViewer->SetAutoRepaint(false);
  chtViewer->ClearSeries();
  grdSensors->clear();
  FTableModel->Reset(nullptr);
  for (TFrameViewerLoggerValues* p : FCursorPanels) delete p;
  FCursorPanels.clear();
  FViewerLoggerList.Clear();
  pnlChart->hide();
}

void TViewViewer::ExitClick() {
  ClearView();  // also stops the live refresh
  if (gui::GUIApplication()) gui::GUIApplication()->activatePreviousView();
}

// Sets both actions itself, as it is also called from code. With an empty list the chart stays
// hidden in either case.
void TViewViewer::ShowChart(bool chart) {
  actChart->setChecked(chart);
  actTable->setChecked(!chart);
  grdData->setVisible(!chart);
  if (!chart) {
    // The table is rebuilt on each switch to it, so it starts from the current loggers and series
    // lengths.
    FTableModel->Reset(&FViewerLoggerList);
    grdData->resizeColumnsToContents();  // measures the first rows only
  }
  grdSensors->setVisible(chart && actLegend->isChecked());
  pnlChart->setVisible(chart && !FViewerLoggerList.Empty());
  // Repeats the rule of SetToolsEnabled, with the busy state added, so that a switch of display
  // during a load does not enable the chart tools.
  for (QAction* a : {actCursor, actLegend, actResetZoom, actClipboard}) a->setEnabled(chart && FViewerBusyMode == vbmNone);
}

bool TViewViewer::ChartShown() const { return actChart->isChecked(); }

void TViewViewer::updateView(TUpdateView view) {
  switch (view) {
    case viewACTIVATE:
      if (FViewerBusyMode != vbmNone) {
        // Coming back to a view that is still busy shows the overlay again in the current size and
        // keeps the refresh timer off.
        if (FLoadingOverlay) {
          FLoadingOverlay->setGeometry(rect());
          FLoadingOverlay->show();
          FLoadingOverlay->raise();
        }
        pnlChart->hide();
        actRTActive->setChecked(false);
        tmrRealtime->stop();
        SetToolsEnabled(false);
      } else {
        SetToolsEnabled(true);
        // Live data resumes on activation, even if the user had switched the refresh off before
        // leaving the view.
        actRTActive->setChecked(FIsRealTime);
        RealtimeActiveClick();  // the refresh timer follows the switch
        pnlChart->setVisible(!FViewerLoggerList.Empty() && ChartShown());
      }
      break;
    case viewDEACTIVATE:
      CancelRealtimeRefreshAll();
      pnlChart->hide();
      break;
    case viewUPDATE:
      FViewerBusyMode = vbmNone;
      LeaveBusyMode();
      actRTActive->setChecked(FIsRealTime);
      RealtimeActiveClick();
      chtViewer->ResetZoom();
      ShowChart(ChartShown());
      // ShowChart hides the chart for an empty list; after an update it is shown for an empty list
      // as well.
      pnlChart->setVisible(ChartShown());
      chtViewer->SetAutoRepaint(true);
      chtViewer->DataChanged();
      if (FIsRealTime) RealtimeRefreshOnce();
      // ShowChart fills the model only when the table is on show; this covers the chart display
      // too.
      FTableModel->Reset(&FViewerLoggerList);
      break;
    default:
      break;
  }
}

// ---- file loading ------------------------------------------------------------------------------------

void TViewViewer::InitializeFileView(const TSelectedFiles& aSelectedFiles, bool aWithRange) {
  // The list is not touched while a live start or export walks it.
  if (FViewerBusyMode != vbmNone && FViewerBusyMode != vbmFileLoad) return;
  SetFileMode();
  // A refused start leaves the view without an overlay. File mode is already set by now, so the
  // loggers later take the file branch of AddLoggerToChart.
  if (!FLoads->Start(aSelectedFiles, aWithRange)) return;
  EnterBusyMode(vbmFileLoad, Tr(rsLoadingFiles) + "...", true);
  if (gui::GUIApplication()) gui::GUIApplication()->activateView(this, true);
}

// Replaces the shown loggers by the loaded ones. A logger with a load error is added like the
// others, so its panel can show the failure, and the errors are gathered into one message.
void TViewViewer::ApplyFinishedLoad(TViewerLoggerList loggers) {
  ClearView();
  std::vector<std::string> failures;
  for (const auto& l : loggers.Items()) {
    AddLoggerToChart(l);
    if (!l->LoadError.empty()) {
      // back() is the panel that AddLoggerToChart has just added for this logger.
      FCursorPanels.back()->MarkFailed(Q(l->LoadError));
      failures.push_back(FormatLangString(rsViewerFileNotLoaded, l->Name, l->LoadError));
    }
  }
  GroupSensorGrid();
  updateView(viewUPDATE);
  if (!failures.empty()) {
    std::string text;
    for (const std::string& f : failures) text += (text.empty() ? "" : "\n") + f;
    // The message comes last: updateView has removed the busy overlay by then, and the loggers
    // that did load are visible behind the box.
    ZuvDlg().ShowWrnMsg(text);
  }
}

// The bottom axis carries the time title for all series.
void TViewViewer::CreateFileSeries(TZuvViewerSensor& sensor) {
  // A sensor without data gets an empty series, so it still has a chart entry that its grid row
  // can control.
  if (!sensor.LineSeries) sensor.LineSeries = std::make_shared<TChartSeries>();
  // The colour passed here is provisional; AddSensorGridRow assigns one from the palette and uses
  // SeriesId to recolour the series.
  sensor.SeriesId = chtViewer->AddSeries(sensor.LineSeries, ColorOf(sensor.Color), Q(sensor.Name), Q(sensor.ValueUnit));
}

// Series, grid row, panel: each step needs the one before. The grid row recolours the series by
// its id, and the panel's constructor reads the colour and visibility that the grid row has set.
void TViewViewer::AddLoggerToChart(std::shared_ptr<TViewerSensorList> list) {
  for (const auto& s : list->Sensors) {
    if (FIsRealTime)
      CreateRealtimeSeries(*s, RealtimeSeriesTitle(list->ZuvSN, s->Name));
    else
      CreateFileSeries(*s);
    AddSensorGridRow(*s, list->Name, s->ChannelID);
  }
  auto* panel = new TFrameViewerLoggerValues(pnlCursorValues, list.get());
  auto* row = static_cast<QHBoxLayout*>(pnlCursorValues->layout());
  // Inserted before the closing stretch, so panels line up from the left in the order of the
  // loggers.
  row->insertWidget(row->count() - 1, panel);
  // Panel and logger are appended together and share one index. GridEdited and
  // UpdateCursorValuesAt rely on that. The panel's bare pointer stays valid because the list keeps
  // the same object alive.
  FCursorPanels.push_back(panel);
  FViewerLoggerList.Append(std::move(list));
}

// Adds the row of one sensor and resets the sensor's colour, visibility and number format.
// GridIndex is the number of channel rows already present over all groups: after loggers with 3
// and 2 channels the next sensor gets 5. It picks the palette colour and makes the names of the
// two combo boxes distinct.
void TViewViewer::AddSensorGridRow(TZuvViewerSensor& sensor, const std::string& loggerName, std::int32_t channelId) {
  int rows = 0;
  for (int i = 0; i < grdSensors->topLevelItemCount(); ++i) rows += grdSensors->topLevelItem(i)->childCount();
  sensor.GridIndex = rows;
  const TChartPaletteColor& color = PaletteColor(sensor.GridIndex);
  sensor.Color = color.Rgb;
  sensor.Visible = true;
  sensor.NumberFormat = std::string(kChartDefaultNumberFormat);
  if (sensor.SeriesId >= 0) chtViewer->SetSeriesColor(sensor.SeriesId, ColorOf(color.Rgb));

  QTreeWidgetItem* group = nullptr;
  for (int i = 0; i < grdSensors->topLevelItemCount() && !group; ++i)
    if (grdSensors->topLevelItem(i)->data(0, kRoleLogger).toString() == Q(loggerName)) group = grdSensors->topLevelItem(i);
  // Filling the cells would otherwise emit itemChanged and run GridEdited on a half-built row.
  const QSignalBlocker block(grdSensors);
  if (!group) {
    // Groups are matched by the full logger name while only its last part is shown, so equally
    // named files from different folders keep separate groups.
    group = new QTreeWidgetItem(grdSensors);
    group->setData(0, kRoleLogger, Q(loggerName));
    group->setText(0, QFileInfo(Q(loggerName)).fileName());
    group->setToolTip(0, Q(loggerName));
    group->setFirstColumnSpanned(true);
  }
  // Rows stay sorted by channel id inside their logger.
  int at = 0;
  while (at < group->childCount() && group->child(at)->data(0, kRoleChannel).toInt() <= channelId) ++at;
  // An equal id goes behind the one already there: with rows 1, 4 and 7, a new channel 4 is
  // inserted at place 2. The item has to be in the tree before setItemWidget can attach the combo
  // boxes.
  auto* item = new QTreeWidgetItem();
  group->insertChild(at, item);
  item->setData(0, kRoleLogger, Q(loggerName));
  item->setData(0, kRoleChannel, channelId);
  item->setText(gcName, Q(sensor.Name));
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(gcVisibility, Qt::Checked);
  item->setCheckState(gcMonitor, Qt::Unchecked);
  auto* format = new QComboBox(grdSensors);
  format->setObjectName("cmbFormat" + QString::number(sensor.GridIndex));
  format->setAccessibleName(Tr(rsUnitFormat));
  for (std::string_view f : kChartNumberFormats) format->addItem(Q(std::string(f)));
  format->setCurrentText(Q(sensor.NumberFormat));
  grdSensors->setItemWidget(item, gcFormat, format);
  auto* colors = new QComboBox(grdSensors);
  colors->setObjectName("cmbColor" + QString::number(sensor.GridIndex));
  colors->setAccessibleName(Tr(rsColor));
  for (const TChartPaletteColor& c : kChartPalette) {
    QPixmap swatch(12, 12);
    swatch.fill(ColorOf(c.Rgb));
    colors->addItem(QIcon(swatch), Q(std::string(c.Name)));
  }
  // The colours start over after the last palette entry. The entry chosen here has to be the one
  // PaletteColor gave above, or box and line would differ.
  colors->setCurrentIndex(sensor.GridIndex % static_cast<int>(kChartPalette.size()));
  grdSensors->setItemWidget(item, gcColor, colors);
  // Connected only after the first values are set, so building the row does not count as an edit.
  connect(format, &QComboBox::currentTextChanged, this, [this, item] { GridEdited(item, gcFormat); });
  connect(colors, &QComboBox::currentIndexChanged, this, [this, item] { GridEdited(item, gcColor); });
}

// Finishes the grid after the last logger has been added. The groups are opened first, because
// FitGridHeight measures visible rows.
void TViewViewer::GroupSensorGrid() {
  const QSignalBlocker block(grdSensors);
  for (int i = 0; i < grdSensors->topLevelItemCount(); ++i) {
    QTreeWidgetItem* g = grdSensors->topLevelItem(i);
    g->setExpanded(true);
  }
  ApplyColumnToggles();
  if (FLegendPosition == TChartLegendPosition::Top || FLegendPosition == TChartLegendPosition::Bottom) FitGridHeight();
}

// Fits the grid to its header, the scroll bar and at most three channel rows, each with 5 pixels
// extra. With a header of 24, a bar of 16 and two rows of 20, that is 24 + 16 + 25 + 25 = 90. The
// header plus 30 is the least, which an empty grid needs to remain usable.
void TViewViewer::FitGridHeight() {
  int h = grdSensors->header()->height() + grdSensors->horizontalScrollBar()->sizeHint().height();
  int shown = 0;
  for (int i = 0; i < grdSensors->topLevelItemCount() && shown < 3; ++i) {
    QTreeWidgetItem* g = grdSensors->topLevelItem(i);
    for (int r = 0; r < g->childCount() && shown < 3; ++r, ++shown) h += grdSensors->visualItemRect(g->child(r)).height() + 5;
  }
  grdSensors->setFixedHeight(std::max(h, grdSensors->header()->height() + 30));
}

void TViewViewer::ApplyColumnToggles() {
  grdSensors->setColumnHidden(gcVisibility, !actLegendVisibility->isChecked());
  grdSensors->setColumnHidden(gcFormat, !actLegendFormat->isChecked());
  grdSensors->setColumnHidden(gcColor, !actLegendColor->isChecked());
  // Stays hidden whatever its toggle says, in line with SetFileMode and SetRealtimeMode.
  grdSensors->setColumnHidden(gcMonitor, true);
  if (shell::TApplicationSettings* s = Settings()) {
    Store(s->FChartLegendColVisibility, actLegendVisibility->isChecked());
    Store(s->FChartLegendColMonitor, actLegendMonitor->isChecked());
    Store(s->FChartLegendColFormat, actLegendFormat->isChecked());
    Store(s->FChartLegendColColor, actLegendColor->isChecked());
  }
}

void TViewViewer::SetLegendPosition(TChartLegendPosition position) {
  FLegendPosition = position;
  actLegendPositions[static_cast<std::size_t>(position)]->setChecked(true);
  const bool vertical = position == TChartLegendPosition::Top || position == TChartLegendPosition::Bottom;
  splLegend->setOrientation(vertical ? Qt::Vertical : Qt::Horizontal);
  const bool first = position == TChartLegendPosition::Left || position == TChartLegendPosition::Top;
  // Inserting a widget that is already in the splitter moves it. Place 0 puts the grid before
  // chart and table, place 2 behind both.
  splLegend->insertWidget(first ? 0 : 2, grdSensors);
  if (vertical) {
    FitGridHeight();
  } else {
    // FitGridHeight fixes the height by setting minimum and maximum. Both must be released here,
    // or the grid would stay three rows high beside the chart.
    grdSensors->setMinimumHeight(0);
    grdSensors->setMaximumHeight(QWIDGETSIZE_MAX);
  }
}

// The one place where a change in the grid reaches the sensor, whether it comes from a check box,
// a combo box or one of the setters below. Group rows have no parent and are ignored. Columns
// other than format, visibility and colour return early, so writing a text cell does not touch the
// panels.
void TViewViewer::GridEdited(QTreeWidgetItem* item, int column) {
  if (!item || !item->parent()) return;
  TViewerSensorList* logger = nullptr;
  TZuvViewerSensor* sensor = FViewerLoggerList.FindSensor(S(item->data(0, kRoleLogger).toString()),
                                                          item->data(0, kRoleChannel).toInt(), &logger);
  if (!sensor) return;
  switch (column) {
    case gcFormat:
      // The format is only stored. Cursor panels and table read it from the sensor when they next
      // build a text.
      if (auto* f = qobject_cast<QComboBox*>(grdSensors->itemWidget(item, gcFormat))) sensor->NumberFormat = S(f->currentText());
      break;
    case gcVisibility:
      sensor->Visible = item->checkState(gcVisibility) == Qt::Checked;
      chtViewer->SetSeriesVisible(sensor->SeriesId, sensor->Visible);
      break;
    case gcColor:
      if (auto* c = qobject_cast<QComboBox*>(grdSensors->itemWidget(item, gcColor)); c && c->currentIndex() >= 0) {
        // The box was filled in the order of kChartPalette, so its index is the palette index. A
        // cleared selection gives -1 and is skipped above.
        sensor->Color = kChartPalette[static_cast<std::size_t>(c->currentIndex())].Rgb;
        chtViewer->SetSeriesColor(sensor->SeriesId, ColorOf(sensor->Color));
      }
      break;
    default:
      return;
  }
  for (std::size_t i = 0; i < FViewerLoggerList.Count(); ++i)
    if (FViewerLoggerList.Logger(i) == logger) FCursorPanels[i]->UpdateChannel(logger->IndexOf(sensor));
}

// Finds a sensor's row by looking up the sensor behind each row and comparing addresses, so a copy
// of a sensor gives null, as does one that is not in the grid.
QTreeWidgetItem* TViewViewer::GridItem(const TZuvViewerSensor& sensor) const {
  for (int i = 0; i < grdSensors->topLevelItemCount(); ++i) {
    QTreeWidgetItem* g = grdSensors->topLevelItem(i);
    for (int r = 0; r < g->childCount(); ++r) {
      QTreeWidgetItem* item = g->child(r);
      TZuvViewerSensor* s = FViewerLoggerList.FindSensor(S(item->data(0, kRoleLogger).toString()),
                                                         item->data(0, kRoleChannel).toInt());
      if (s == &sensor) return item;
    }
  }
  return nullptr;
}

// This and the next two setters change the grid control, not the sensor. The control's signal then
// runs GridEdited, which keeps sensor, chart and panel in step. Setting the value already shown
// emits no signal and so does nothing.
void TViewViewer::SetSensorVisible(const TZuvViewerSensor& sensor, bool visible) {
  if (QTreeWidgetItem* item = GridItem(sensor)) item->setCheckState(gcVisibility, visible ? Qt::Checked : Qt::Unchecked);
}

void TViewViewer::SetSensorFormat(const TZuvViewerSensor& sensor, const QString& format) {
  // The box is not editable, so a text that is not among its entries leaves the selection as it
  // is.
  if (QTreeWidgetItem* item = GridItem(sensor))
    if (auto* f = qobject_cast<QComboBox*>(grdSensors->itemWidget(item, gcFormat))) f->setCurrentText(format);
}

void TViewViewer::SetSensorColor(const TZuvViewerSensor& sensor, int paletteIndex) {
  if (QTreeWidgetItem* item = GridItem(sensor))
    if (auto* c = qobject_cast<QComboBox*>(grdSensors->itemWidget(item, gcColor))) c->setCurrentIndex(paletteIndex);
}

// Returns the rows in grid order, logger by logger and by rising channel id. Hidden channels are
// included with their flag cleared; it is up to the caller to leave them out.
std::vector<TViewerGridRow> TViewViewer::GridRows() const {
  std::vector<TViewerGridRow> rows;
  for (int i = 0; i < grdSensors->topLevelItemCount(); ++i) {
    QTreeWidgetItem* g = grdSensors->topLevelItem(i);
    for (int r = 0; r < g->childCount(); ++r) {
      QTreeWidgetItem* item = g->child(r);
      rows.push_back({S(item->data(0, kRoleLogger).toString()), item->data(0, kRoleChannel).toInt(),
                      item->checkState(gcVisibility) != Qt::Unchecked});
    }
  }
  return rows;
}

TFrameViewerLoggerValues* TViewViewer::CursorPanel(std::size_t logger) const {
  return logger < FCursorPanels.size() ? FCursorPanels[logger] : nullptr;
}

// ---- cursor ---------------------------------------------------------------------------------------

void TViewViewer::UpdateCursorState(bool refresh) {
  const bool active = actCursor->isChecked() && chtViewer->MouseInPlot();
  // With the cursor off or the mouse outside the plot, the panels go back to their placeholders.
  // In the other case the values are filled in by the Painted handler after the repaint requested
  // below.
  if (!active)
    for (TFrameViewerLoggerValues* p : FCursorPanels) p->ClearChannelValues();
  if (refresh) chtViewer->update();
}

// Gives each visible channel the value of its own point for the cursor time, as the series need
// not have common stamps. Hidden and empty series are passed over and keep their text.
void TViewViewer::UpdateCursorValuesAt(std::int64_t x) {
  const std::int64_t lo = chtViewer->VisibleXMin(), hi = chtViewer->VisibleXMax();
  for (std::size_t l = 0; l < FViewerLoggerList.Count(); ++l) {
    const TViewerSensorList& logger = *FViewerLoggerList.Logger(l);
    for (std::size_t k = 0; k < logger.Count(); ++k) {
      const TZuvViewerSensor& s = *logger.Sensor(k);
      if (!s.Visible || !s.LineSeries || s.LineSeries->Empty()) continue;
      // Over the displayed points; a span without points falls back to all.
      std::size_t first = s.LineSeries->LowerBound(lo), last = s.LineSeries->UpperBound(hi);
      // No point lies in the shown span when both bounds meet. With points at 10 and 90 and a span
      // from 40 to 60, both bounds are 1, and the search goes over both points instead.
      if (first >= last) first = 0, last = s.LineSeries->Size();
      const std::size_t i = FindCursorPointIndex(*s.LineSeries, x, first, last);
      if (i != kChartNoIndex) FCursorPanels[l]->UpdateChannelValue(static_cast<int>(k), i);
    }
    // One layout per logger, after the last text, instead of one for each channel.
    FCursorPanels[l]->UpdateFrameSize();
  }
}

// ---- exports -------------------------------------------------------------------------------------------

QString TViewViewer::ExportStamp() const { return Q(ExportTimeStamp(UtcToLocal(CurrentUtcDateTime()))); }

// The kind selects the target: 0 clipboard, 1 JPG, 3 HTML, 4 XML, 5 JSON. Kinds 2 and 6 are the
// CSV and XLSX tables and work for live data only; with loaded files they fall through to the
// switch and end there, like unknown numbers.
void TViewViewer::ExportChart(int kind) {
  if (kind == 0) {
    if (!ChartShown()) return;
    // The copied picture needs its own legend because the grid beside the chart is not part of it.
    // It is switched off again at once, so the chart on screen stays without one.
    chtViewer->SetLegendVisible(true);
    QApplication::clipboard()->setImage(chtViewer->RenderImage());
    chtViewer->SetLegendVisible(false);
    return;
  }
  if (FIsRealTime && (kind == 2 || kind == 6)) {
    ExportRealtimeTable(kind == 2 ? TZuvExportFormat::mefCSV : TZuvExportFormat::mefXLSX);
    return;
  }
  struct TKind {
    TLangString title;
    const char* ext;
    const char* filter;
  };
  TKind k{};
  switch (kind) {
    case 1: k = {rsSaveChartAsAnImage, ".jpg", "JPG (*.jpg)|*.jpg"}; break;
    case 3: k = {rsSaveChartAsHTMLFile, ".html", "HTML (*.html)|*.html"}; break;
    case 4: k = {rsSaveChartAsXMLFile, ".xml", "XML (*.xml)|*.xml"}; break;
    case 5: k = {rsSaveChartAsJSONFile, ".json", "JSON (*.json)|*.json"}; break;
    default: return;
  }
  std::string folder, file;
  if (!ExportFolder(folder)) return;
  if (!ZuvDlg().SaveFile(std::string(LoadLangString(k.title)), folder, "Real-Time_Chart_" + S(ExportStamp()), k.ext,
                         k.filter, file))
    return;
  std::string bytes;
  if (kind == 1) {
    QImage image = chtViewer->RenderImage();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // If encoding fails, the array stays empty, and the check at the end of the method reports
    // that as a failed export.
    image.save(&buffer, "JPG", 95);
    bytes.assign(jpeg.constData(), static_cast<std::size_t>(jpeg.size()));
  } else {
    const TViewerChartTextKind t = kind == 3 ? TViewerChartTextKind::HTML
                                   : kind == 4 ? TViewerChartTextKind::XML
                                               : TViewerChartTextKind::JSON;
    bytes = ChartDataText(t, FViewerLoggerList, std::string(LoadLangString(rsDateTime)));
  }
  std::string error;
  // Empty content counts as a failure and writes nothing. As there is no error text in that case,
  // the message names the file instead.
  if (bytes.empty() || !platform::WriteFileAtomically(file, bytes, 0644, &error))
    ZuvDlg().ShowErrMsg(std::string(LoadLangString(rsExportFailed)) + ": " + (error.empty() ? file : error));
}

void TViewViewer::ExportVisibleChannels(TZuvExportFormat format) {
  const bool xlsx = format == TZuvExportFormat::mefXLSX;
  // The rows are read once, before the dialogs open. The proposed name and the exported channels
  // both come from this copy.
  const std::vector<TViewerGridRow> rows = GridRows();
  const std::string name = DefaultJobExportName(rows, S(ExportStamp()));
  TZuvExportOptions options = xlsx ? TZuvExportOptions::CreateDefaultXLSX(TZuvSystemFormats::FromProgram())
                                   : TZuvExportOptions::CreateDefaultCSV();
  // The span stays UTC ns; the wizard shows it in local time. A span the
  // user leaves alone is exported exactly as shown, also across a change
  // of daylight-saving time.
  const std::int64_t x0 = chtViewer->VisibleXMin(), x1 = chtViewer->VisibleXMax();
  const TDateTime shownStart = NanosecondsToLocal(x0), shownEnd = NanosecondsToLocal(x1);
  // What the page returns when the user changes nothing: its editors cut
  // the span to their precision and keep the start before the end, which a
  // span across the repeated autumn hour is not in wall time. Such a span
  // goes out as shown, in UTC.
  TDateTime untouchedStart = 0, untouchedEnd = 0;
  {
    // This page is filled but not executed; it only shows what its editors make of the span.
    TWizardExportConfig probe(this);
    probe.Prepare(shownStart, shownEnd, format, true);
    untouchedStart = DateTimeFromQt(probe.edtStart->dateTime());
    untouchedEnd = DateTimeFromQt(probe.edtEnd->dateTime());
  }
  TDateTime start = shownStart, end = shownEnd;
  {
    TWizardExportConfig wizard(this);
    // A result other than 1 ends the export before a file is chosen. The page changes options,
    // start and end in place.
    if (wizard.Execute(options, start, end, format, true) != 1) return;
  }
  // The two ends are judged separately. If the user moves only the end, the start is still x0 to
  // the nanosecond, and only the end is converted from local time.
  const std::int64_t utc0 = start == untouchedStart ? x0 : LocalToNanoseconds(start);
  const std::int64_t utc1 = end == untouchedEnd ? x1 : LocalToNanoseconds(end);
  std::string ext = ".xlsx", filter = "XLSX (*.xlsx)|*.xlsx";
  // The extension is read after the wizard because the user may have changed it there.
  if (!xlsx) CsvExtensionAndFilter(options.CSV.FileExtension, ext, filter);
  std::string folder, file;
  if (!ExportFolder(folder)) return;
  if (!ZuvDlg().SaveFile(std::string(LoadLangString(rsExportVisibleChannelsToCSV)), folder, name, ext, filter, file))
    return;
  options.Format = format;
  options.OutputDirectory = folder;
  options.BaseFileName = file;
  // The function captures local variables by reference, so it may only run during the call to
  // Start and must not be kept for later.
  FExports->Start(options, [&](TZuvExportJob& job) {
    for (const TViewerExportFile& f : VisibleExportFiles(rows))
      job.Files().AddFile(f.Path, TZuvExportChannelSelection::FromIDs(f.ChannelIDs));
    job.TimeRange = TZuvExportTimeRange::FromRange(NanosecondsToDateTime(utc0), NanosecondsToDateTime(utc1));
  });
}

// ---- screenshots ------------------------------------------------------------------------------------

void TViewViewer::screenshotTour(const gui::TBaseDataFilesView::TGrab& grab) {
  if (FIsRealTime) {
    RealtimeScreenshotTour(grab);
    return;
  }
  gui::TGUIApplication* app = gui::GUIApplication();
  // The files of the Data Files view, all their channels, through its "Viewer".
  if (auto* files = app ? dynamic_cast<TViewDataFiles*>(app->DataFilesView()) : nullptr) {
    files->Model()->setAllChecked(true);
    files->openViewer();
    files->Model()->setAllChecked(false);
  }
  QElapsedTimer waited;
  waited.start();
  // The load reports arrive as queued calls, so events must be processed while waiting, or the
  // load would never finish here. After 20 seconds the tour goes on with whatever is there.
  while ((FViewerBusyMode != vbmNone || FLoads->OpenSessions() > 0) && waited.elapsed() < 20000)
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  if (FViewerLoggerList.Empty()) return;
  QWidget* window = this->window();
  QApplication::processEvents();
  // The mouse a third into the plot: cursor line, circles and panel values.
  const QRect plot = chtViewer->PlotRect();
  const QPointF at(plot.left() + plot.width() / 3.0, plot.center().y());
  // The event goes to the chart directly, so the real mouse pointer neither moves nor matters.
  QMouseEvent move(QEvent::MouseMove, at, chtViewer->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(chtViewer, &move);
  // repaint() draws at once, and the Painted signal then fills the panels before the picture is
  // taken.
  chtViewer->repaint();
  QApplication::processEvents();
  grab(window, "view-viewer-file");
  ShowChart(false);
  QApplication::processEvents();
  grab(window, "view-viewer-table");
  ShowChart(true);
  QApplication::processEvents();
  // The export choices: the drop-down drawn over the window where it opens.
  const QPoint menuAt = chtViewer->mapTo(window, QPoint(plot.right() - 180, plot.top() + 10));
  // popup() returns immediately, where exec() would wait for a choice and stop the tour.
  mnuExportFile->popup(window->mapToGlobal(menuAt));
  QApplication::processEvents();
  // The menu is a window of its own and missing from the grabbed picture, so it is painted in at
  // the same place.
  QPixmap picture = window->grab();
  {
    // The painter has to end before the picture is used further, hence the block of its own.
    QPainter p(&picture);
    p.drawPixmap(menuAt, mnuExportFile->grab());
  }
  mnuExportFile->hide();
  // The grab callback takes a widget, so the composed picture is wrapped in a label.
  QLabel composed;
  composed.setPixmap(picture);
  composed.resize(picture.size());
  grab(&composed, "view-viewer-export-choices");
  // Takes the simulated mouse out of the plot again.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(chtViewer, &leave);
}

// ---- start-up hook ------------------------------------------------------------------------------------

void InstallViewerView() {
  // Registers two hooks: one creates the view for its owner, the other passes a selection from the
  // data files view to the viewer. The viewer is looked up at each hand-over and not captured, and
  // without one the selection is dropped.
  gui::SetViewerViewFactory([](QWidget* owner) -> gui::TBaseViewerView* { return new TViewViewer(owner); });
  TViewDataFiles::SetViewerHandOver([](const TViewDataFiles::TViewerSelection& selection) {
    gui::TGUIApplication* app = gui::GUIApplication();
    auto* viewer = app ? dynamic_cast<TViewViewer*>(app->ViewerView()) : nullptr;
    if (viewer) viewer->InitializeFileView(selection.Files, selection.WithSpans);
  });
}

void RemoveViewerView() {
  // Passing null takes the hooks out again, in the reverse order of their installation.
  TViewDataFiles::SetViewerHandOver(nullptr);
  gui::SetViewerViewFactory(nullptr);
}

}  // namespace zuv::datafiles
