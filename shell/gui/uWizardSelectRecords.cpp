// The record selection wizard and the live-channel selection wizard: one
// page each with a tree of loggers and, beneath each, its recordings or its
// enabled channels, with grouped tick boxes.
#include "shell/gui/uWizardSelectRecords.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWizardPage>
#include <functional>

#include "core/gui/QtZuvDlg.h"
#include "core/gui/ubWizard.h"
#include "core/ubConvert.h"
#include "core/ubMessages.h"
#include "shell/gui/ubQtText.h"
#include "shell/gui/ufViews.h"

namespace zuv::gui {
namespace {

// Columns of the record tree.
enum { colController = 0, colRecord = 1, colStart = 2, colPages = 3 };
// Columns of the channel tree.
enum { chName = 0, chUnit = 1, chController = 2, chIndex = 3 };
constexpr int kStartRole = Qt::UserRole + 1;

// The one page of both wizards: complete when a row is ticked.
class TTickPage : public QWizardPage {
 public:
  explicit TTickPage(QWidget* parent) : QWizardPage(parent) {}
  // The callback is set only after the dialog is constructed and its tree filled; until then the
  // page counts as complete.
  bool isComplete() const override { return Complete ? Complete() : true; }
  // QWizard asks isComplete again when this signal arrives, so a change of ticks has to end here
  // for the finish button to follow it.
  void changed() { emit completeChanged(); }
  std::function<bool()> Complete;
};

// The frame of both wizards on the wizard base: one page with the tree and
// a row of selection buttons under it.
class TWizardDialog : public TBaseWizard {
 public:
  TWizardDialog(const QString& objectName, const QString& caption, const QString& title, const QString& description)
      : TBaseWizard(nullptr, QtZuvDlgBackend().MainWindow()) {
    setObjectName(objectName);
    setWindowTitle(caption.trimmed());
    setModal(true);
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::HaveHelpButton, false);
    resize(760, 520);
    page = new TTickPage(this);
    page->setObjectName("tsSelect");
    page->setTitle(title.trimmed());
    page->setSubTitle(description);
    body = new QVBoxLayout(page);
    addPage(page);
    row = new QHBoxLayout();
    body->addLayout(row);
    btnFinish = qobject_cast<QPushButton*>(button(QWizard::FinishButton));
    if (btnFinish) btnFinish->setObjectName("btnFinish");
    if (auto* cancel = button(QWizard::CancelButton)) cancel->setObjectName("btnCancel");
  }
  QPushButton* addButton(const QString& text, const QString& name) {
    auto* b = new QPushButton(text.trimmed(), page);
    b->setObjectName(name);
    b->setAccessibleName(text.trimmed());
    row->addWidget(b);
    return b;
  }
  QTreeWidget* makeTree(const QStringList& headers) {
    auto* tree = new QTreeWidget(page);
    tree->setObjectName("tvTree");
    tree->setHeaderLabels(headers);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setRootIsDecorated(true);
    // Index 0 puts the tree above the button row, which the constructor has already added; stretch
    // 1 gives the tree the spare height.
    body->insertWidget(0, tree, 1);
    return tree;
  }
  // The callback carries the ticks over to the controllers. Without one the answer is 1, the value
  // both callbacks return.
  int ApplyWizzard() override { return Apply ? Apply() : 1; }
  std::function<int()> Apply;
  TTickPage* page;
  QVBoxLayout* body;
  QHBoxLayout* row;
  QPushButton* btnFinish = nullptr;
};

QTreeWidgetItem* LoggerRow(QTreeWidget* tree, const TController& c, int nameColumn) {
  auto* row = new QTreeWidgetItem(tree);
  // The serial number comes from the driver object if there is one, otherwise from what the port
  // holds.
  const std::uint32_t sn = c.ZUV() ? c.ZUV()->SN : c.ZuvPort().id_sn;
  row->setText(nameColumn, "SN" + QString::number(sn));
  row->setIcon(nameColumn, ViewIcon("dataloggers"));
  // ItemIsAutoTristate ties the logger's box to its children: with one of three ticked it shows as
  // partly checked, and ticking it ticks all three. TickAll depends on this.
  row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
  row->setCheckState(nameColumn, Qt::Unchecked);
  return row;
}

// Counts child rows only. A logger without children keeps a tick of its own, which must not make
// the page complete. Two loggers with 2 and 1 ticked children give 3.
int CountTicked(QTreeWidget* tree, int column) {
  int n = 0;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    QTreeWidgetItem* l = tree->topLevelItem(i);
    for (int j = 0; j < l->childCount(); ++j) n += l->child(j)->checkState(column) == Qt::Checked;
  }
  return n;
}

// Sets the logger rows alone; their ItemIsAutoTristate flag passes the state on to the children.
void TickAll(QTreeWidget* tree, int column, bool on) {
  for (int i = 0; i < tree->topLevelItemCount(); ++i)
    tree->topLevelItem(i)->setCheckState(column, on ? Qt::Checked : Qt::Unchecked);
}

}  // namespace

int TWizardSelectRecords::ShowModal() {
  // While the program is closing no dialog is opened; 2 is also the answer when the dialog ends
  // with anything but 1.
  if (ApplicationClosing.load()) return 2;
  TWizardDialog dlg("WizardSelectRecords", Tr(rsReadoutRecordings), Tr(rsSelectRecordingsToReadOut),
                    Tr(rsSelectOneOrMoreRecordings));
  QTreeWidget* tree = dlg.makeTree({"Controller ID", Tr(rsName), Tr(rsStartTimestamp).trimmed(), Tr(rsPages)});
  // Hidden but needed: Apply finds the controller through the ID in this column and the recording
  // through the index in its UserRole.
  tree->setColumnHidden(colController, true);
  tree->setTreePosition(colRecord);  // the hidden first column cannot carry the branches
  QPushButton* all = dlg.addButton(Tr(rsSelectAll), "btnSelectAll");
  QPushButton* none = dlg.addButton(Tr(rsUnselectAll), "btnUnselectAll");
  QPushButton* same = dlg.addButton(Tr(rsSelectAllWithSameStart), "btnSelectSameStart");
  same->setEnabled(false);

  tree->setUpdatesEnabled(false);
  // The locale's short date and long time.
  const std::string pattern = GetDateTimePattern(0);
  for (int k = 0; k < ControllerList().Count(); ++k) {
    TController& c = *ControllerList().getItem(k);
    if (!c.RecordSelected) continue;
    QTreeWidgetItem* logger = LoggerRow(tree, c, colRecord);
    logger->setText(colController, QString::number(c.ControllerID()));
    TRecordInfoList* list = c.RecordInfoList();
    // A logger without a list still gets its row, but with no children it adds nothing to
    // CountTicked.
    for (int i = 0; list && i < list->Count(); ++i) {
      TBaseRecordInfo* r = list->Items(i);
      auto* row = new QTreeWidgetItem(logger);
      row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
      row->setText(colController, QString::number(c.ControllerID()));
      // The zero-based list index is stored for Apply, while the visible number is one higher: the
      // first recording shows 1 and stores 0.
      row->setData(colController, Qt::UserRole, i);
      row->setText(colRecord, QString::number(i + 1));
      const std::int64_t start = r->getStartTime();
      row->setData(colRecord, kStartRole, QVariant::fromValue<qlonglong>(start));
      row->setText(colStart, Q(FormatDateTime(pattern, UtcToLocal(NanosecondsToDateTime(start)))));
      row->setText(colPages, QString::number(r->getPageCount()));
      // The newest recording (the first of the list) is ticked.
      row->setCheckState(colRecord, i == 0 ? Qt::Checked : Qt::Unchecked);
    }
    logger->setExpanded(true);
  }
  for (int col = 0; col < 4; ++col) tree->resizeColumnToContents(col);
  tree->setUpdatesEnabled(true);

  dlg.page->Complete = [tree] { return CountTicked(tree, colRecord) > 0; };
  auto refresh = [&] { dlg.page->changed(); };
  // Connected after the rows are filled, so filling does not trigger a refresh for each cell. The
  // lambdas here capture locals by reference, which holds because exec() returns before this
  // function does.
  QObject::connect(tree, &QTreeWidget::itemChanged, &dlg, [&](QTreeWidgetItem*, int) { refresh(); });
  QObject::connect(all, &QPushButton::clicked, &dlg, [&] { TickAll(tree, colRecord, true); });
  QObject::connect(none, &QPushButton::clicked, &dlg, [&] { TickAll(tree, colRecord, false); });
  QTreeWidgetItem* focused = nullptr;
  auto selectSameStart = [&](QTreeWidgetItem* row) {
    // Logger rows have no parent and carry no start time, so they are ignored.
    if (row == nullptr || row->parent() == nullptr) return;
    const qlonglong start = row->data(colRecord, kStartRole).toLongLong();
    tree->setUpdatesEnabled(false);
    // Earlier ticks go first, so that exactly the matching group remains. With a 10:00 recording
    // as the model, a ticked 09:00 one is cleared and the 10:00 ones of all listed loggers are
    // ticked.
    TickAll(tree, colRecord, false);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
      QTreeWidgetItem* l = tree->topLevelItem(i);
      for (int j = 0; j < l->childCount(); ++j)
        if (l->child(j)->data(colRecord, kStartRole).toLongLong() == start) l->child(j)->setCheckState(colRecord, Qt::Checked);
    }
    tree->setUpdatesEnabled(true);
  };
  QObject::connect(tree, &QTreeWidget::currentItemChanged, &dlg, [&](QTreeWidgetItem* cur, QTreeWidgetItem*) {
    // Focusing a logger row clears the remembered recording, which also disables the button.
    focused = cur && cur->parent() ? cur : nullptr;
    same->setEnabled(focused != nullptr);
  });
  QObject::connect(same, &QPushButton::clicked, &dlg, [&] {
    selectSameStart(focused);
    same->setEnabled(false);
  });
  tree->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(tree, &QTreeWidget::customContextMenuRequested, &dlg, [&](const QPoint& pos) {
    QTreeWidgetItem* row = tree->itemAt(pos);
    if (row == nullptr || row->parent() == nullptr) return;
    QMenu menu(tree);
    menu.setObjectName("pmRecords");
    QAction* a = menu.addAction("Select All With Same Start Time");
    // The position is relative to the viewport, not to the tree with its header, hence the mapping
    // through viewport(). A dismissed menu returns null, which never equals the action, so the
    // ticks stay as they are.
    if (menu.exec(tree->viewport()->mapToGlobal(pos)) == a) selectSameStart(row);
  });

  // Rows hold an ID and an index instead of pointers, so a controller that has gone or a list that
  // has become shorter while the dialog was open is skipped.
  dlg.Apply = [tree] {
    const double now = CurrentDateTime();
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
      QTreeWidgetItem* l = tree->topLevelItem(i);
      for (int j = 0; j < l->childCount(); ++j) {
        QTreeWidgetItem* row = l->child(j);
        TController* c = ControllerList().findController(row->text(colController).toInt());
        if (c == nullptr || !c->AcceptsLoggerOrders() || c->RecordInfoList() == nullptr) continue;
        const int index = row->data(colController, Qt::UserRole).toInt();
        if (index < 0 || index >= c->RecordInfoList()->Count()) continue;
        // Unticked rows are written as well, which clears a selection left from an earlier run.
        c->RecordInfoList()->Items(index)->bSelected = row->checkState(colRecord) == Qt::Checked;
        // The first row stamps the list once per logger, even if nothing is ticked there. The time
        // is taken before the loop, so all loggers handled in one run share it.
        if (j == 0) c->RecordInfoList()->ReadoutTime = now;
      }
    }
    return 1;
  };
  return dlg.exec() == 1 ? 1 : 2;
}

int TWizardSelectRealTimeChannels::ShowModal() {
  if (ApplicationClosing.load()) return 2;
  TWizardDialog dlg("WizardSelectRealTimeChannels", Tr(rsSelectChannels), Tr(rsSelectChannelsForLiveData),
                    Tr(rsSelectTheChannelsYouWant));
  QTreeWidget* tree = dlg.makeTree({Tr(rsName), Tr(rsUnit), "Controller ID", QString()});
  tree->setColumnHidden(chController, true);
  // Both hidden columns are read back by Apply: the controller ID and the channel's index.
  tree->setColumnHidden(chIndex, true);
  QPushButton* all = dlg.addButton(Tr(rsSelectAll), "btnSelectAll");
  QPushButton* none = dlg.addButton(Tr(rsUnselectAll), "btnUnselectAll");
  for (int k = 0; k < ControllerList().Count(); ++k) {
    TController& c = *ControllerList().getItem(k);
    if (!c.RTSelected || !c.AcceptsLoggerOrders() || c.ZUVCurrent() == nullptr) continue;
    QTreeWidgetItem* logger = LoggerRow(tree, c, chName);
    const TChannelListZUV& channels = c.ZUVCurrent()->Channels();
    for (int i = 0; i < channels.Count(); ++i) {
      // Skipping disabled channels makes row position and channel index differ: with only channels
      // 0 and 2 enabled, the second row stores 2 in chIndex.
      if (!channels[i]->Enabled) continue;
      auto* row = new QTreeWidgetItem(logger);
      row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
      row->setText(chName, Q(channels[i]->getName()));
      row->setText(chUnit, Q(channels[i]->GetUnit()));
      row->setText(chController, QString::number(c.ControllerID()));
      row->setText(chIndex, QString::number(i));
      // No channel is ticked in advance, so the finish button stays disabled until the user ticks
      // one.
      row->setCheckState(chName, Qt::Unchecked);
    }
    logger->setExpanded(true);
  }
  for (int col = 0; col < 2; ++col) tree->resizeColumnToContents(col);
  dlg.page->Complete = [tree] { return CountTicked(tree, chName) > 0; };
  auto refresh = [&] { dlg.page->changed(); };
  QObject::connect(tree, &QTreeWidget::itemChanged, &dlg, [&](QTreeWidgetItem*, int) { refresh(); });
  QObject::connect(all, &QPushButton::clicked, &dlg, [&] { TickAll(tree, chName, true); });
  QObject::connect(none, &QPushButton::clicked, &dlg, [&] { TickAll(tree, chName, false); });
  dlg.Apply = [tree] {
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
      QTreeWidgetItem* l = tree->topLevelItem(i);
      for (int j = 0; j < l->childCount(); ++j) {
        QTreeWidgetItem* row = l->child(j);
        TController* c = ControllerList().findController(row->text(chController).toInt());
        // Repeats the conditions under which the logger was listed, since they may have changed
        // while the dialog was open.
        if (c == nullptr || !c->RTSelected || !c->AcceptsLoggerOrders() || c->ZUVCurrent() == nullptr) continue;
        const int index = row->text(chIndex).toInt();
        if (index < 0 || index >= c->ZUVCurrent()->Channels().Count()) continue;
        // Written for listed channels only; a channel that was disabled when the tree was filled
        // has no row and keeps its RTSelected value.
        c->ZUVCurrent()->Channels()[index]->RTSelected = row->checkState(chName) == Qt::Checked;
      }
    }
    return 1;
  };
  return dlg.exec() == 1 ? 1 : 2;
}

}  // namespace zuv::gui
