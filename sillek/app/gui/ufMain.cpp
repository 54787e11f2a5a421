/*
 * Builds the wizard window and drives it from reading a card file to writing the output. Buttons
 * raise wizard events, NextPage picks the page that follows, and ShowPage prepares and shows it.
 * Reading and saving run in worker threads that report through messages posted to FTarget;
 * OnMessage turns these into progress, joins the finished thread and moves on. StartClick reads
 * the directory, InfoNext the chosen records, the pages after that settle channels, file type and
 * time range, and StartSaving writes the file. The program-wide lists of records and buffers carry
 * the data between these steps, so they are cleared before a new read, and a worker is joined
 * before its results are used.
 */
#include "sillek/app/gui/ufMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <filesystem>


#include "core/ubConvert.h"
#include "platform/Broadcast.h"
#include "platform/FileVersion.h"
#include "core/ucZuvDlg.h"
#include "sillek/app/uErrors.h"
#include "sillek/app/uLanguage.h"
#include "sillek/app/wizard/uSettings.h"
#include "sillek/app/wizard/uTextFiles.h"
#include "sillek/buffers/uBuffers.h"
#include "sillek/card/uRecInfo.h"
#include "sillek/model/uZUV.h"
#include "sillek/ports/uDebugLog.h"
#include "sillek/threads/uCardThreads.h"
#include "sillek/writers/uSaveThread.h"

namespace sillek {

namespace fs = std::filesystem;

namespace {
QString T(TSillekText key) { return QString::fromStdString(LoadLangString(key)); }
QString Q(const std::string& s) { return QString::fromStdString(s); }
// Read on every call, so the edits follow the format settings in force at that moment.
char Sep() { return zuv::FormatSettings.DecimalSeparator; }
}  // namespace

// A line edit that filters typed characters by mode and shows a bad text by a red background.
// Pasted text goes past the key filter, so the whole text is checked again on Enter and when the
// focus leaves.
class TValidateEdit : public QLineEdit {
 public:
  explicit TValidateEdit(TValidateMode mode, QWidget* parent = nullptr) : QLineEdit(parent), FMode(mode) {}
  // Not a pure query: it also repaints the background, so a caller such as StartSaving marks a bad
  // box while asking for its state.
  bool IsValid() {
    const bool ok = IsValidText(FMode, text().toStdString(), Sep());
    setStyleSheet(ok ? "background: white" : "background: red");
    return ok;
  }
  // A text that does not parse gives 0, the same as a typed 0; a caller that must tell the two
  // apart asks IsValid first.
  double FloatValue() const { return TextToFloat(text().toStdString(), Sep()).value_or(0); }
  // setText does not pass through keyPressEvent, so the check is run here to clear a red
  // background left by an earlier entry.
  void SetFloatValue(double v) {
    setText(Q(FloatToText(v, Sep())));
    IsValid();
  }

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    const QString t = e->text();
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
      IsValid();
      // In the numeric modes Enter ends here, after the check; in string mode it goes on to the
      // base class, which emits returnPressed.
      if (FMode != TValidateMode::vmString) return;
    }
    // Only a single printable ASCII character, codes 32 to 126, goes through the filter.
    // Backspace, arrows, shortcuts and other text fall through to the base class, without which
    // editing would stop working.
    if (t.size() == 1 && t[0].unicode() >= 32 && t[0].unicode() < 127) {
      const auto c = FilterKey(FMode, static_cast<char>(t[0].unicode()), Sep());
      if (!c) return;
      // What goes in is the character FilterKey hands back, not the key itself, and insert
      // replaces a selection as normal typing does.
      insert(QString(QChar(*c)));
      return;
    }
    QLineEdit::keyPressEvent(e);
  }
  void focusOutEvent(QFocusEvent* e) override {
    IsValid();
    QLineEdit::focusOutEvent(e);
  }

 private:
  TValidateMode FMode;
};

namespace {

// The accessible name is the caption without its mnemonic mark, so "&Next" becomes "Next". The
// removal works on a copy, since QString::remove changes the string in place.
QPushButton* Button(QWidget* parent, const char* name, const QString& text) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  b->setAccessibleName(QString(text).remove('&'));
  return b;
}

QLabel* Label(QWidget* parent, const char* name, const QString& text, bool wrap = false) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  // Set before the text, so a caption with angle brackets is shown as it stands and not taken for
  // rich text.
  l->setTextFormat(Qt::PlainText);
  l->setText(text);
  l->setWordWrap(wrap);
  return l;
}

// A page with its content on top and a button bar at the bottom.
QWidget* Page(const char* name, QVBoxLayout*& content, QHBoxLayout*& bar) {
  // Has no parent yet; BuildPages adds it to the stacked widget, which then owns it.
  auto* w = new QWidget;
  w->setObjectName(name);
  auto* v = new QVBoxLayout(w);
  content = new QVBoxLayout;
  v->addLayout(content, 1);
  bar = new QHBoxLayout;
  // The stretch comes first, so buttons added later sit at the right. BuildStartPage puts its
  // report button at index 0, before the stretch, and so gets it at the left edge.
  bar->addStretch(1);
  v->addLayout(bar);
  return w;
}

}  // namespace

// The message target and the pages come first: the settings below go into widgets that BuildPages
// makes, and the closing ShowPage(wpStart) starts the port probe, which needs the target's handle.
TfrmMain::TfrmMain(QWidget* parent, zuv::UsbDeviceSource* ports) : QMainWindow(parent), FPortSource(ports) {
  setObjectName("frmMain");
  FTarget = std::make_unique<zuv::TQtMessageTarget>(
      [this](std::uint32_t m, zuv::WParam k, zuv::LParam v) { OnMessage(m, k, v); }, this);
  BuildPages();
  const TSillekSettings& s = Settings();
  // OutputMode 1 ticks the CSV converter, 2 the viewer and 3 both; another value ticks neither.
  chkOptionCsv->setChecked(s.OutputMode == 1 || s.OutputMode == 3);
  chkOptionViewer->setChecked(s.OutputMode == 2 || s.OutputMode == 3);
  btnStartReport->setVisible(s.Report);
  FTitle = ProgramTitle(LoadLangString(rsZuv), FileVersionText(zuv::OwnProgramFile()));
  UpdateCaption();
  // The title a task bar shows for the program (the icon text): the
  // program's name, or a running worker's percentage.
  setWindowIconText(kApplicationTitle);
  // The open dialog starts in the program's folder until StartClick has remembered the folder of a
  // chosen file.
  FFileDir = fs::path(zuv::OwnProgramFile()).parent_path().string() + "/";
  // With an f: value on the command line the lines that AddSaveInfo receives also go to that file,
  // under a heading with the time of this start.
  const std::string res = GetCmdLineValue("f:", "");
  if (!res.empty()) {
    FResFile.Open(res, "ZUV " + zuv::FormatDateTimeKind(0, zuv::CurrentDateTime()));
  }
  // Second half of a close that found a worker running: one second after closeEvent refused it,
  // the state 10 makes the repeated close pass without another look at the threads.
  FCloseTimer.setSingleShot(true);
  FCloseTimer.setInterval(1000);
  connect(&FCloseTimer, &QTimer::timeout, this, [this] {
    FCanClose = 10;
    close();
  });
  resize(640, 400);
  setMinimumSize(518, 297);
  ShowPage(wpStart);
}

TfrmMain::~TfrmMain() {
  // The workers use the program-wide lists: they end before anything goes.
  StopWorkers();
  // The close timer lets the window go after a second whether or not the workers have ended, so
  // one may still be running here. Destroying the lists or the message target under it would leave
  // it with dangling objects.
  if (FCardThread) FCardThread->WaitFor();
  if (FSaveFileThread) FSaveFileThread->WaitFor();
  FCardThread.reset();
  FSaveFileThread.reset();
}

// Fills the page slots by their TWizardPage value. Each Build method creates its widgets, stores
// the ones needed later in members and connects the buttons.
void TfrmMain::BuildPages() {
  FBook = new QStackedWidget(this);
  FBook->setObjectName("Notebook");
  setCentralWidget(FBook);
  FPages.assign(12, nullptr);
  FPages[wpStart] = BuildStartPage();
  FPages[wpInfo] = BuildInfoPage();
  FPages[wpFinish] = BuildFinishPage();
  FPages[wpProgress] = BuildProgressPage();
  FPages[wpReport] = BuildReportPage();
  FPages[wpSave] = BuildSavePage();
  FPages[wpChannels] = BuildChannelsPage();
  FPages[wpTime] = BuildTimePage();
  FPages[wpOptions] = BuildOptionsPage();
  FPages[wpShock] = BuildShockPage();

  for (int i = 0; i < 12; ++i) {
    if (!FPages[static_cast<size_t>(i)]) {
      FPages[static_cast<size_t>(i)] = new QWidget;  // pages 6 and 9: no step shows them
      FPages[static_cast<size_t>(i)]->setObjectName(i == 6 ? "pgNext" : "pgCutterFile");
    }
    // Added in slot order, so a page's index in the stack equals its TWizardPage value.
    // CurrentPage, Go and ShowPage depend on this; a page left out or added out of order would
    // shift the ones after it.
    FBook->addWidget(FPages[static_cast<size_t>(i)]);
  }
}


QWidget* TfrmMain::BuildStartPage() {
  QVBoxLayout* c;
  QHBoxLayout* b;
  QWidget* page = Page("pgStart", c, b);
  c->addWidget(Label(page, "Label5", T(rsIntroText), true));
  c->addStretch(1);
  btnStartReport = Button(page, "btnStartReport", T(rsReport));
  btnStart = Button(page, "btnStart", T(rsStart));
  btnExit = Button(page, "btnExit", T(rsExit));
  b->insertWidget(0, btnStartReport);
  b->addWidget(btnStart);
  b->addWidget(btnExit);
  connect(btnStart, &QPushButton::clicked, this, [this] { StartClick(); });
  connect(btnExit, &QPushButton::clicked, this, [this] { close(); });
  connect(btnStartReport, &QPushButton::clicked, this, [this] {
    // Stays disabled until ShowPage(wpStart) enables it again on the way back.
    btnStartReport->setEnabled(false);
    Go(TWizardEvent::Report);
  });
  return page;
}

QWidget* TfrmMain::BuildInfoPage() {
  QVBoxLayout* c;
  QHBoxLayout* b;
  QWidget* page = Page("pgInfo", c, b);
  c->addWidget(Label(page, "Label6", T(rsSelectRecords)));
  VT = new QTreeWidget(page);
  VT->setObjectName("VT");
  VT->setHeaderLabels({T(rsRecord), T(rsRecordStartTime), T(rsPages), T(rsPosition)});
  VT->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* popSaveDir = new QAction("Save directory list!", VT);
  popSaveDir->setObjectName("popSaveDir");
  VT->addAction(popSaveDir);
  connect(popSaveDir, &QAction::triggered, this, [this] { SaveDirectoryList(); });
  c->addWidget(VT);
  btnInfoOK = Button(page, "btnInfoOK", T(rsNext));
  btnInfoCancel = Button(page, "btnInfoCancel", T(rsReadNewly));
  b->addWidget(btnInfoOK);
  b->addWidget(btnInfoCancel);
  connect(btnInfoOK, &QPushButton::clicked, this, [this] { InfoNext(); });
  connect(btnInfoCancel, &QPushButton::clicked, this, [this] { Go(TWizardEvent::ReadNewly); });
  connect(VT, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* it, int) {
    // The logger's radio: only one logger at a time shows its records.
    const int row = it->data(0, Qt::UserRole).toInt();
    if (row < 0 || static_cast<size_t>(row) >= FRows.size() || FRows[row].kind != TTreeRow::Logger) return;
    // Unticking a logger does nothing more, so it is possible that no logger is ticked; InfoNext
    // then passes -1 as the logger.
    if (it->checkState(0) != Qt::Checked) return;
    // The setCheckState calls below would raise itemChanged again and run this handler inside
    // itself.
    const QSignalBlocker block(VT);
    for (int i = 0; i < VT->topLevelItemCount(); ++i) {
      QTreeWidgetItem* top = VT->topLevelItem(i);
      const bool chosen = top == it;
      if (!chosen) top->setCheckState(0, Qt::Unchecked);
      top->setExpanded(chosen);
      if (top->childCount()) top->child(0)->setHidden(!chosen);
      if (chosen && top->childCount()) top->child(0)->setExpanded(true);
    }
    VT->scrollToItem(it, QAbstractItemView::PositionAtTop);
  });
  return page;
}

QWidget* TfrmMain::BuildFinishPage() {
  QVBoxLayout* c;
  QHBoxLayout* b;
  QWidget* page = Page("pgFinish", c, b);
  c->addWidget(Label(page, "Label2", T(rsFilesGenerated)));
  oedResult = new QPlainTextEdit(page);
  oedResult->setObjectName("oedResult");
  oedResult->setReadOnly(true);
  oedResult->setFont(QFont("DejaVu Sans Mono"));
  c->addWidget(oedResult);
  c->addWidget(Label(page, "Label1", T(rsAccelerationRateNote), true));
  btnFinishRepeat = Button(page, "btnFinishRepeat", T(rsRepeat));
  btnFinishDir = Button(page, "btnFinishDir", T(rsDirectory));
  btnFinishClose = Button(page, "btnFinishClose", T(rsExit));
  b->addWidget(btnFinishRepeat);
  b->addWidget(btnFinishDir);
  b->addWidget(btnFinishClose);
  connect(btnFinishRepeat, &QPushButton::clicked, this, [this] { Go(TWizardEvent::Repeat); });
  // Going back to the directory drops the values read so far, while Repeat leaves the read buffers
  // in place for another save.
  connect(btnFinishDir, &QPushButton::clicked, this, [this] {
    ReadBufferList().ClearAll();
    btnFinishDir->setEnabled(false);
    Go(TWizardEvent::Directory);
  });
  connect(btnFinishClose, &QPushButton::clicked, this, [this] { close(); });
  return page;
}

QWidget* TfrmMain::BuildProgressPage() {
  QVBoxLayout* c;
  QHBoxLayout* b;
  QWidget* page = Page("pgProgress", c, b);
  lblInfo = Label(page, "lblInfo", "");
  omeProgress = new QProgressBar(page);
  omeProgress->setObjectName("omeProgress");
  c->addStretch(1);
  c->addWidget(lblInfo);
  c->addWidget(omeProgress);
  c->addWidget(Label(page, "lblBaudrate", ""));
  c->addStretch(1);
  btnProgressCancel = Button(page, "btnProgressCancel", T(rsButtonCancel));
  b->addWidget(btnProgressCancel);
  // The click only asks the thread to end. The page stays until the thread's end message reaches
  // OnMessage, and ShowPage enables the button for the next run.
  connect(btnProgressCancel, &QPushButton::clicked, this, [this] {
    btnProgressCancel->setEnabled(false);
    if (FCardThread) FCardThread->Terminate();
  });
  return page;
}

QWidget* TfrmMain::BuildReportPage() {
  QVBoxLayout* c;
  QHBoxLayout* b;
  QWidget* page = Page("pgReport", c, b);
  c->addWidget(Label(page, "Label7", T(rsReportTitle)));
  oedReport = new QPlainTextEdit(page);
  oedReport->setObjectName("oedReport");
  oedReport->setReadOnly(true);
  c->addWidget(oedReport);
  btnReportOK = Button(page, "btnReportOK", T(rsButtonOK));
  b->addWidget(btnReportOK);
  connect(btnReportOK, &QPushButton::clicked, this, [this] { Go(TWizardEvent::ReportOK); });
  return page;
}

QWidget* TfrmMain::BuildSavePage() {
  QVBoxLayout* c;
  QHBoxLayout* b;
  QWidget* page = Page("pgSave", c, b);
  c->addStretch(1);
  c->addWidget(Label(page, "Label8", T(rsCreatingFiles)));
  omeSave = new QProgressBar(page);
  omeSave->setObjectName("omeSave");
  c->addWidget(omeSave);
  c->addStretch(1);
  btnSaveCancel = Button(page, "btnSaveCancel", T(rsButtonCancel));
  b->addWidget(btnSaveCancel);
  connect(btnSaveCancel, &QPushButton::clicked, this, [this] {
    btnSaveCancel->setEnabled(false);
    if (FSaveFileThread) FSaveFileThread->Terminate();
  });
  return page;
}

QWidget* TfrmMain::BuildChannelsPage() {
  QVBoxLayout* c;
  QHBoxLayout* b;
  QWidget* page = Page("pgCutterChannels", c, b);
  c->addWidget(Label(page, "lblTitleCutChannels", T(rsChannelsTitle)));
  lvwCutChannels = new QTableWidget(0, 5, page);
  lvwCutChannels->setObjectName("lvwCutChannels");
  lvwCutChannels->setHorizontalHeaderLabels({"", "SN", T(rsChannel), T(rsUnit), T(rsMeasurementParameter)});
  lvwCutChannels->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvwCutChannels->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvwCutChannels->verticalHeader()->hide();
  lvwCutChannels->horizontalHeader()->setStretchLastSection(true);
  c->addWidget(lvwCutChannels);
  memHintBig = Label(page, "memHintBig", T(rsBigDataHint), true);
  memHintBig->hide();
  c->addWidget(memHintBig);
  btnCutChannelsNext = Button(page, "btnCutChannelsNext", T(rsNext));
  btnCutChannelsBackShock = Button(page, "btnCutChannelsBackShock", T(rsBack));
  btnCutChannelsBack = Button(page, "btnCutChannelsBack", T(rsDirectory));
  b->addWidget(btnCutChannelsBackShock);
  b->addWidget(btnCutChannelsBack);
  b->addWidget(btnCutChannelsNext);
  connect(lvwCutChannels, &QTableWidget::itemChanged, this, [this] { UpdateChannelNext(); });
  connect(btnCutChannelsNext, &QPushButton::clicked, this, [this] {
    auto& save = SaveBufferList();
    auto& read = ReadBufferList();
    // Rebuilt from nothing on each click, so a channel unticked after going back does not linger
    // in the save list.
    save.ClearAll();
    // Row i of the table stands for buffer i of the read list; FillChannelPage fills the table
    // from that list. Sorting the table or inserting rows would save the wrong channels.
    for (int i = 0; i < lvwCutChannels->rowCount() && i < read.Count(); ++i)
      if (lvwCutChannels->item(i, 0)->checkState() == Qt::Checked) save.Add(read.GetItem(i));
    save.CopyFrom(read);
    // Does not use Go, because the state Go builds says nothing about ChannelChosen.
    TWizardState st;
    st.ChannelChosen = save.Count() > 0;
    if (auto p = NextPage(wpChannels, TWizardEvent::Next, st)) ShowPage(*p);
  });
  connect(btnCutChannelsBack, &QPushButton::clicked, this, [this] { Go(TWizardEvent::Directory); });
  connect(btnCutChannelsBackShock, &QPushButton::clicked, this, [this] { Go(TWizardEvent::Back); });
  return page;
}

QWidget* TfrmMain::BuildTimePage() {
  QVBoxLayout* c;
  QHBoxLayout* b;
  QWidget* page = Page("pgCutterTime", c, b);
  c->addWidget(Label(page, "lblTitleCutTime", T(rsTimeTitle)));
  auto* grid = new QVBoxLayout;
  c->addLayout(grid);
  // Adds one line of label, field and optional button; the minimum label width keeps the fields of
  // the three lines aligned as long as no label is wider than 140.
  auto row = [&](const char* lbl, QString text, QWidget* w, QWidget* extra) {
    auto* h = new QHBoxLayout;
    auto* l = Label(page, lbl, text);
    l->setMinimumWidth(140);
    h->addWidget(l);
    h->addWidget(w, 1);
    if (extra) h->addWidget(extra);
    grid->addLayout(h);
  };
  edtCutTimeStart = new QLineEdit(page);
  edtCutTimeStart->setObjectName("edtCutTimeStart");
  edtCutTimeStart->setReadOnly(true);
  vedCutTimeBegin = new TValidateEdit(TValidateMode::vmFloat, page);
  vedCutTimeBegin->setObjectName("vedCutTimeBegin");
  vedCutTimeEnd = new TValidateEdit(TValidateMode::vmFloat, page);
  vedCutTimeEnd->setObjectName("vedCutTimeEnd");
  SpeedButton1 = Button(page, "SpeedButton1", "...");
  SpeedButton2 = Button(page, "SpeedButton2", "...");
  row("lblCutTimeStart", T(rsStartTime), edtCutTimeStart, nullptr);
  row("lblCutTimeBegin", T(rsBeginning), vedCutTimeBegin, SpeedButton1);
  row("lblCutTimeEnd", T(rsEnd), vedCutTimeEnd, SpeedButton2);
  c->addStretch(1);
  btnCutTimeBack = Button(page, "btnCutTimeBack", T(rsBack));
  btnCutTimeNext = Button(page, "btnCutTimeNext", T(rsNext));
  b->addWidget(btnCutTimeBack);
  b->addWidget(btnCutTimeNext);
  connect(SpeedButton1, &QPushButton::clicked, this, [this] { PickTime(vedCutTimeBegin); });
  connect(SpeedButton2, &QPushButton::clicked, this, [this] { PickTime(vedCutTimeEnd); });
  connect(btnCutTimeBack, &QPushButton::clicked, this, [this] { Go(TWizardEvent::Back); });
  connect(btnCutTimeNext, &QPushButton::clicked, this, [this] { TimeNext(); });
  return page;
}

QWidget* TfrmMain::BuildOptionsPage() {
  QVBoxLayout* c;
  QHBoxLayout* b;
  QWidget* page = Page("pgOptionFile", c, b);
  c->addWidget(Label(page, "lblTitleOptionFile", T(rsOptionsTitle)));
  chkOptionCsv = new QCheckBox(T(rsStartCsvConverter), page);
  chkOptionCsv->setObjectName("chkOptionCsv");
  chkOptionViewer = new QCheckBox(T(rsStartViewer), page);
  chkOptionViewer->setObjectName("chkOptionViewer");
  c->addWidget(chkOptionCsv);
  c->addWidget(chkOptionViewer);
  c->addStretch(1);
  btnOptionFileBack = Button(page, "btnOptionFileBack", T(rsBack));
  btnOptionFileNext = Button(page, "btnOptionFileNext", T(rsNext));
  b->addWidget(btnOptionFileBack);
  b->addWidget(btnOptionFileNext);
  connect(btnOptionFileBack, &QPushButton::clicked, this, [this] { Go(TWizardEvent::Back); });
  connect(btnOptionFileNext, &QPushButton::clicked, this, [this] { StartSaving(); });
  return page;
}

QWidget* TfrmMain::BuildShockPage() {
  QVBoxLayout* c;
  QHBoxLayout* b;
  QWidget* page = Page("pgShock", c, b);
  c->addWidget(Label(page, "lblShockTab", T(rsAccelerationMeasurement)));
  rbnShockZUVSHOCK = new QRadioButton(T(rsKestrom), page);
  rbnShockZUVSHOCK->setObjectName("rbnShockZUVSHOCK");
  c->addWidget(rbnShockZUVSHOCK);
  c->addWidget(Label(page, "memShockZUVSHOCK", T(rsKestromNote), true));
  rbnShockZUV = new QRadioButton(T(rsStandard), page);
  rbnShockZUV->setObjectName("rbnShockZUV");
  c->addWidget(rbnShockZUV);
  c->addWidget(Label(page, "memShockZUV", T(rsStandardNote), true));
  c->addStretch(1);
  btnShockDir = Button(page, "btnShockDir", T(rsDirectory));
  btnShockNext = Button(page, "btnShockNext", T(rsNext));
  b->addWidget(btnShockDir);
  b->addWidget(btnShockNext);
  connect(btnShockDir, &QPushButton::clicked, this, [this] { Go(TWizardEvent::Directory); });
  connect(btnShockNext, &QPushButton::clicked, this, [this] {
    // Set before Go, since ShowPage reads the type to label the viewer box of the options page.
    FCutFileType = rbnShockZUVSHOCK->isChecked() ? cftZuvShock : cftZuv;
    Go(TWizardEvent::ShockNext);
  });
  return page;
}

int TfrmMain::CurrentPage() const { return FBook->currentIndex(); }

// The cast gives null both for a missing active record and for one that is no card record, so
// either counts as no shock recording.
bool TfrmMain::ShockActive() const {
  const auto* r = dynamic_cast<const TCardRecord*>(RecInfoList().ActiveRec());
  return r && IsShockRecording(r->Info.ZUV_CLASS, r->Info.bShock);
}

// Hands NextPage the current page, the event and the state of the shock choice as it is at this
// moment. When NextPage has no page for the event, the current one simply stays.
void TfrmMain::Go(TWizardEvent ev) {
  TWizardState st;
  st.ZuvShock = FZuvShock;
  st.ShockKestrom = rbnShockZUVSHOCK->isChecked();
  if (auto p = NextPage(static_cast<TWizardPage>(CurrentPage()), ev, st)) ShowPage(*p);
}

void TfrmMain::UpdateCaption() {
  setWindowTitle(Q(CaptionText(FTitle, Settings().CheckRange, DebugModeName(GetDebugMode()))));
}

// When ProgressTitle gives no text for a value, the earlier icon text stays.
void TfrmMain::ShowProgressTitle(std::int64_t percent) {
  if (const auto t = ProgressTitle(percent)) setWindowIconText(Q(*t));
}

// Called when a worker has ended, well or not: puts the program's name back and brings the window
// to the front. A minimised window is restored first, then raised.
void TfrmMain::RestoreTitle() {
  setWindowIconText(kApplicationTitle);
  if (isMinimized()) showNormal();
  if (!isActiveWindow()) {
    raise();
    activateWindow();
  }
}

void TfrmMain::StartPortProbe() {
  // Probes the loggers on the USB serial ports once per run; the end
  // messages of the probe threads need no answer here.
  if (!FPortSource) {
    // A source passed to the constructor is used but not owned. The one made here is kept in
    // FOwnPortSource, so later visits to the start page reuse it.
    FOwnPortSource = zuv::CreateUdevDeviceSource();
    FPortSource = FOwnPortSource.get();
  }
  // Without a device source there is no probe, and the wizard works on with card files.
  if (FPortSource) FPorts.StartPortSearch(*FPortSource, FTarget->handle(), mptLIST);
}

// Works in three steps: puts the page's widgets into their starting state, switches to the page,
// then gives the focus to the button most likely wanted. The first step also enables the buttons
// that their own click handlers have disabled, so showing a page by setCurrentIndex alone would
// leave them dead.
void TfrmMain::ShowPage(int index) {
  switch (index) {
    case wpStart:
      btnStart->setEnabled(true);
      btnStartReport->setEnabled(true);
      StartPortProbe();
      UpdateCaption();
      break;
    case wpFinish: btnFinishDir->setEnabled(true); break;
    case wpProgress:
      btnProgressCancel->setEnabled(true);
      omeProgress->setValue(0);
      break;
    case wpSave:
      btnSaveCancel->setEnabled(true);
      omeSave->setValue(0);
      break;
    case wpChannels:
      // Exactly one of the two ways back is offered: to the shock choice for a shock recording,
      // else to the directory.
      btnCutChannelsBackShock->setVisible(FZuvShock);
      btnCutChannelsBack->setVisible(!FZuvShock);
      UpdateChannelNext();
      break;
    case wpOptions: chkOptionViewer->setText(FCutFileType == cftZuvShock ? T(rsStartKestrom) : T(rsStartViewer)); break;
    default: break;
  }
  // Takes off one override cursor; with none set the call does nothing.
  QApplication::restoreOverrideCursor();
  FBook->setCurrentIndex(index);
  QWidget* focus = nullptr;
  switch (index) {
    case wpStart: focus = btnStart; break;
    // ShowRecordTree has set this button's state before the page is shown. With no records it is
    // disabled, so the focus goes to the button for reading anew.
    case wpInfo: focus = btnInfoOK->isEnabled() ? btnInfoOK : btnInfoCancel; break;
    case wpFinish: focus = btnFinishRepeat; break;
    case wpProgress: focus = btnProgressCancel; break;
    case wpReport: focus = btnReportOK; break;
    case wpSave: focus = btnSaveCancel; break;
    default: break;
  }
  if (focus) focus->setFocus();
}

// Picks the card file, forgets the data of the previous one and starts the directory thread.
// Cancelling the dialog returns before anything is cleared, so earlier results survive. Both start
// buttons stay disabled until ShowPage(wpStart).
void TfrmMain::StartClick() {
  std::string file;
  if (!zuv::ZuvDlg().OpenFile("", FFileDir, ".dat", "ZUV Card file (*.dat)|*.dat", zuv::kOptionsF, file)) return;
  FFileDir = fs::path(file).parent_path().string() + "/";
  btnStart->setEnabled(false);
  btnStartReport->setEnabled(false);
  ZUVList().Clear();
  RecInfoList().Clear();
  ReadBufferList().ClearAll();
  ReadBufferList().MultipleZUV.bActive = false;
  FCard.Clear();
  oedReport->clear();
  lvwCutChannels->setRowCount(0);
  VT->clear();
  FCard.Add(file);
  // Only a file named exactly zuv.dat is taken as the first of a series. The search runs from
  // zuv1.dat to zuv7.dat and stops at the first gap: with zuv1.dat and zuv3.dat present, FCard
  // ends up with zuv.dat and zuv1.dat.
  if (fs::path(file).filename() == "zuv.dat") {
    for (int i = 1; i <= 7; ++i) {
      const fs::path more = fs::path(file).parent_path() / ("zuv" + std::to_string(i) + ".dat");
      // With the error code given, a folder that cannot be read counts as a missing file and no
      // exception leaves the click handler.
      std::error_code ec;
      if (!fs::exists(more, ec)) break;
      FCard.Add(more.string());
    }
  }
  // Asked only when the search found more files; any answer but Yes goes back to the chosen file
  // alone.
  if (FCard.Count() > 1 &&
      zuv::ZuvDlg().ShowMsgBox(LoadLangString(rsConfirm), LoadLangString(rsMoreContainers), zuv::mtConfirmation,
                               zuv::Btn(zuv::mbYes) | zuv::Btn(zuv::mbNo), zuv::mbYes) != zuv::mrYes) {
    FCard.Clear();
    FCard.Add(file);
  }
  // The callback holds a copy of the handle and not the window, so the worker posts its messages
  // without touching widgets from its own thread.
  const zuv::WindowHandle h = FTarget->handle();
  FCardThread = std::make_unique<TReadCardDirThread>(FCard, RecInfoList(), [h](int msg, int kind, std::int64_t v) {
    zuv::PostToWindow(h, static_cast<std::uint32_t>(msg), static_cast<zuv::WParam>(kind), static_cast<zuv::LParam>(v));
  });
  FCardThread->Start();
}

// Takes the messages of the workers. For both threads the end messages follow one order: wait for
// the thread, drop it, restore the title, then show the next page. closeEvent takes an empty
// thread pointer as idle, so a thread left in place would delay a later close.
void TfrmMain::OnMessage(std::uint32_t msg, zuv::WParam kindW, zuv::LParam value) {
  const int kind = static_cast<int>(kindW);
  const auto v = static_cast<std::int64_t>(value);
  if (msg == kMsgCardDir || msg == kMsgCardData) {
    switch (kind) {
      case cmkStarted:
        lblInfo->setText(T(msg == kMsgCardDir ? rsReadCardDirectory : rsReadCardMemory));
        ShowPage(wpProgress);
        break;
      case cmkProgress:
        omeProgress->setValue(static_cast<int>(v));
        ShowProgressTitle(v);
        break;
      case cmkDone:
        // The message may arrive while the thread is still finishing. Waiting makes sure it no
        // longer writes to the lists that are shown below.
        if (FCardThread) FCardThread->WaitFor();
        FCardThread.reset();
        RestoreTitle();
        if (msg == kMsgCardDir) {
          ShowRecordTree();
          ShowPage(wpInfo);
        } else {
          // Runs RecInfoList().Start() before ShockActive asks the same list for its active
          // record.
          FillChannelPage();
          FZuvShock = ShockActive();
          if (FZuvShock) {
            rbnShockZUVSHOCK->setChecked(true);
            ShowPage(wpShock);
          } else {
            // Starting value for a recording without shock data; TimeNext later changes it to
            // cftZuvRec.
            FCutFileType = cftZuv;
            ShowPage(wpChannels);
          }
        }
        break;
      case cmkFailed: {
        // Copied out while the thread object still exists, because the reset below destroys it.
        std::string text = FCardThread ? FCardThread->LastError() : std::string();
        if (FCardThread) FCardThread->WaitFor();
        FCardThread.reset();
        RestoreTitle();
        // Code 3 ends without a message box. For other codes the thread's own text comes first,
        // and ErrorText fills in when that is empty.
        if (v != 3) zuv::ZuvDlg().ShowErrMsg(text.empty() ? ErrorText(static_cast<int>(v)) : text);
        ShowPage(wpStart);
        break;
      }
      default: break;
    }
  } else if (msg == kMsgSave) {
    switch (kind) {
      case smkProgress:
        omeSave->setValue(static_cast<int>(v));
        ShowProgressTitle(v);
        break;
      case smkDone:
      // A save without values ends on the same page as a finished one but sends no broadcast.
      case smkNoValues:
        if (FSaveFileThread) {
          FSaveFileThread->WaitFor();
          // Read after the wait, so the list of files is final, and before the reset that destroys
          // the thread.
          FSaved = FSaveFileThread->SavedFiles();
        }
        FSaveFileThread.reset();
        RestoreTitle();
        ReadBufferList().EndSave();
        // A save that wrote no file is no success and tells nobody.
        if (kind == smkDone && !FSaved.empty()) {
          // Dovrane re-reads its data folder; nobody listening is fine.
          zuv::SendBroadcast(kDovraneNotice);
          ++FNotices;
        }
        ShowPage(wpFinish);
        break;
      case smkFailed:
        if (FSaveFileThread) FSaveFileThread->WaitFor();
        FSaveFileThread.reset();
        RestoreTitle();
        FSaved.clear();
        // Codes 3 and 21 return to the start page without a message box.
        if (v != 3 && v != 21) zuv::ZuvDlg().ShowErrMsg(ErrorText(static_cast<int>(v)));
        ShowPage(wpStart);
        break;
      default: break;
    }
  }
}

// Rebuilds the tree from the record list. FItems runs parallel to FRows: FItems[i] is the tree
// item of FRows[i], and InfoNext reads the ticks by that index.
void TfrmMain::ShowRecordTree() {
  // Filling sets check states, which would otherwise run the logger handler of BuildInfoPage on a
  // half-built tree.
  const QSignalBlocker block(VT);
  VT->clear();
  FItems.clear();
  FRows = BuildRecordTreeRows(RecInfoList(), FCard, LoadLangString(rsSelectAll), LoadLangString(rsNotReadable));
  bool first = true;
  for (size_t i = 0; i < FRows.size(); ++i) {
    const TTreeRow& r = FRows[i];
    // The parent's item is looked up among those already made, so a parent row has to stand before
    // its children: a row with parent 1 needs FItems[1] to exist.
    QTreeWidgetItem* it = r.parent < 0 ? new QTreeWidgetItem(VT) : new QTreeWidgetItem(FItems[static_cast<size_t>(r.parent)]);
    it->setText(0, Q(r.Caption));
    it->setText(1, Q(r.time));
    it->setText(2, Q(r.pages));
    it->setText(3, Q(r.pos));
    // The row number leads the itemChanged handler back from an item to its entry in FRows.
    it->setData(0, Qt::UserRole, static_cast<int>(i));
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
    // With this flag Qt keeps the box in step with the rows below it: ticking it ticks them, and a
    // mixed choice shows as partly ticked.
    if (r.kind == TTreeRow::SelectAll) f |= Qt::ItemIsAutoTristate;
    // A record that cannot be decoded stays visible, but the user cannot tick it on its own.
    if (r.kind == TTreeRow::Record && !r.decodable) f &= ~Qt::ItemIsEnabled;
    it->setFlags(f);
    if (r.kind == TTreeRow::Logger) {
      it->setCheckState(0, first ? Qt::Checked : Qt::Unchecked);
      it->setExpanded(first);
      first = false;
    } else {
      it->setCheckState(0, Qt::Unchecked);
    }
    FItems.push_back(it);
  }
  // Needs a pass of its own, since a logger's children do not exist yet when its row is made. Only
  // the first logger starts with its records showing, matching the tick set above.
  for (int i = 0; i < VT->topLevelItemCount(); ++i) {
    QTreeWidgetItem* top = VT->topLevelItem(i);
    if (top->childCount()) {
      top->child(0)->setHidden(i != 0);
      top->child(0)->setExpanded(i == 0);
    }
  }
  for (int c = 0; c < 4; ++c) VT->resizeColumnToContents(c);
  // Fits the first column to its content but not below 200: a fitted width of 150 becomes 200,
  // while 260 stays.
  VT->setColumnWidth(0, std::max(VT->columnWidth(0), 200));
  btnInfoOK->setEnabled(RecInfoList().Count() > 0);
}

// Turns the ticks into a choice of records and starts the thread that reads them. When
// SelectRecords refuses the choice, the method returns before clearing anything and the page
// stays.
void TfrmMain::InfoNext() {
  int logger = -1;
  // The itemChanged handler keeps at most one logger ticked, so the first hit is the one; without
  // a hit -1 is passed on.
  for (size_t i = 0; i < FRows.size(); ++i)
    if (FRows[i].kind == TTreeRow::Logger && FItems[i]->checkState(0) == Qt::Checked) {
      logger = static_cast<int>(i);
      break;
    }
  std::vector<bool> checked(FRows.size());
  // Partly ticked counts as not ticked here; the records below such a row carry their own ticks.
  for (size_t i = 0; i < FRows.size(); ++i) checked[i] = FItems[i]->checkState(0) == Qt::Checked;
  if (!SelectRecords(RecInfoList(), FRows, logger, checked)) return;
  ZUVList().Clear();
  ReadBufferList().ClearAll();
  oedResult->clear();
  oedReport->clear();
  RecInfoList().Start();
  const zuv::WindowHandle h = FTarget->handle();
  // The callback is the same as for the directory thread. OnMessage tells the two apart by the
  // message number and goes on to the channels or the shock page after this one.
  FCardThread = std::make_unique<TReadCardDataThread>(FCard, RecInfoList(), [h](int msg, int kind, std::int64_t v) {
    zuv::PostToWindow(h, static_cast<std::uint32_t>(msg), static_cast<zuv::WParam>(kind), static_cast<zuv::LParam>(v));
  });
  FCardThread->Start();
}

// Prepares the time page and the channel table together, once the records have been read. The
// ticks and times the user sets later therefore survive moving back and forth between the pages.
void TfrmMain::FillChannelPage() {
  RecInfoList().Start();
  std::int64_t first = 0, last = 0;
  ReadBufferList().GetTMinTMax(first, last);
  // Date-times are counted in days here, so the first tick is converted to days and added to the
  // year 2000 epoch. The two edits hold offsets in seconds from this start, beginning at 0.
  FCutStartTime = zuv::kEpoch2000 + TicksToDays(first);
  edtCutTimeStart->setText(Q(zuv::FormatDateTimeKind(0, FCutStartTime)));
  vedCutTimeBegin->SetFloatValue(0);
  vedCutTimeEnd->SetFloatValue(InitialEndSeconds(first, last));
  // Saves a run of UpdateChannelNext for every cell; ShowPage(wpChannels) does it once when the
  // table comes up.
  const QSignalBlocker block(lvwCutChannels);
  const auto rows = BuildChannelRows(ReadBufferList());
  lvwCutChannels->setRowCount(static_cast<int>(rows.size()));
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    const TChannelRow& r = rows[static_cast<size_t>(i)];
    auto* check = new QTableWidgetItem;
    // Only the first column gets a check box, and every channel starts ticked.
    check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    check->setCheckState(Qt::Checked);
    lvwCutChannels->setItem(i, 0, check);
    lvwCutChannels->setItem(i, 1, new QTableWidgetItem(Q(r.sn)));
    lvwCutChannels->setItem(i, 2, new QTableWidgetItem(Q(r.name)));
    lvwCutChannels->setItem(i, 3, new QTableWidgetItem(Q(r.unit)));
    lvwCutChannels->setItem(i, 4, new QTableWidgetItem(Q(r.count)));
  }
  lvwCutChannels->resizeColumnsToContents();
  memHintBig->setVisible(ShowBigDataHint(rows));
}

// Next needs at least one ticked channel. The test for a missing item matters because a table row
// exists before its cells have been set.
void TfrmMain::UpdateChannelNext() {
  bool any = false;
  for (int i = 0; i < lvwCutChannels->rowCount(); ++i)
    if (lvwCutChannels->item(i, 0) && lvwCutChannels->item(i, 0)->checkState() == Qt::Checked) any = true;
  btnCutChannelsNext->setEnabled(any);
}

// Lets the user enter a calendar time for a box that holds an offset from FCutStartTime:
// SplitDialogTime makes the date parts, JoinDialogTime turns them back. The lambda takes locals by
// reference, which holds because exec returns before they go out of scope.
void TfrmMain::PickTime(TValidateEdit* box) {
  const TDateTimeParts p = SplitDialogTime(FCutStartTime, box->FloatValue());
  QDialog dlg(this);
  dlg.setObjectName("DateTimeInput");
  dlg.setWindowFlag(Qt::FramelessWindowHint);
  auto* v = new QVBoxLayout(&dlg);
  auto* h = new QHBoxLayout;
  auto* date = new QDateTimeEdit(QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second)), &dlg);
  date->setObjectName("dtpDateTime");
  date->setDisplayFormat("yyyy-MM-dd HH:mm:ss");
  // Padded to three digits, so 7 milliseconds stand as 007 after the decimal separator and not as
  // a lone 7.
  auto* ms = new QLineEdit(QString("%1").arg(p.msec, 3, 10, QChar('0')), &dlg);
  ms->setObjectName("edtDateMSec");
  ms->setMaxLength(3);
  ms->setValidator(new QIntValidator(0, 999, ms));
  h->addWidget(date);
  h->addWidget(new QLabel(QString(" %1 ").arg(QChar(Sep())), &dlg));
  h->addWidget(ms);
  v->addLayout(h);
  auto* bb = new QDialogButtonBox(&dlg);
  bb->addButton(T(rsOK), QDialogButtonBox::AcceptRole)->setObjectName("btnOK");
  bb->addButton(T(rsCancel), QDialogButtonBox::RejectRole)->setObjectName("btnCancel");
  v->addWidget(bb);
  double result = 0;
  connect(bb, &QDialogButtonBox::accepted, &dlg, [&] {
    bool ok = false;
    const int msec = ms->text().toInt(&ok);
    // An empty field is no number; the dialog then stays open.
    if (!ok) return;
    const QDateTime dt = date->dateTime();
    TDateTimeParts q{dt.date().year(), dt.date().month(), dt.date().day(), dt.time().hour(), dt.time().minute(),
                     dt.time().second(), msec};
    const auto s = JoinDialogTime(FCutStartTime, q);
    // A time that JoinDialogTime does not accept turns the dialog red and keeps it open for
    // another try.
    if (!s) {
      dlg.setStyleSheet("background: red");
      return;
    }
    result = *s;
    dlg.accept();
  });
  connect(bb, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  dlg.move(box->mapToGlobal(QPoint(0, box->height())));
  // The box changes only on OK; after Cancel it keeps its old value.
  if (dlg.exec() == QDialog::Accepted) box->SetFloatValue(result);
}

void TfrmMain::TimeNext() {
  RecInfoList().SetMaxSize(0xFFFFFFF0u);
  // Set before StartSaving, which picks the filter, the thread class and the use of the time
  // window by this type.
  FCutFileType = cftZuvRec;
  StartSaving();
}

// Collects what to save, asks for the file name and starts the save thread. Until the thread is
// created each early return leaves the current page up, so the user can simply press the button
// again.
void TfrmMain::StartSaving() {
  auto& read = ReadBufferList();
  auto& save = SaveBufferList();
  TTimeWindow w;
  // A shock file takes every buffer read and no time window, whatever the channel table says.
  // Other types save what the channels page put into the save list, cut to the window from the
  // time page.
  if (FCutFileType == cftZuvShock) {
    save.ClearAll();
    for (int i = 0; i < read.Count(); ++i) save.Add(read.GetItem(i));
    save.CopyFrom(read);
    save.SaveCardShockID = true;
  } else {
    save.SaveCardShockID = false;
    read.MissionData.bValid = false;
    std::int64_t first = 0, last = 0;
    read.GetTMinTMax(first, last);
    // A box with a bad text counts as 0 and is marked red by IsValid; ClampTimeWindow then fits
    // both values to the range of the data.
    w = ClampTimeWindow(vedCutTimeBegin->IsValid() ? vedCutTimeBegin->FloatValue() : 0,
                        vedCutTimeEnd->IsValid() ? vedCutTimeEnd->FloatValue() : 0, first, last);
  }
  RecInfoList().Start();
  const TZUV* zuv = ZUVList().Active();
  auto fne = ProposeOutputFile(FCutFileType, w.start, RecInfoList(), zuv ? zuv->SN : 0, read.MultipleZUV.bActive,
                               Settings().FileDir, Settings().FilePrefix);
  if (!fne) return;
  static const struct {
    int type;
    const char* filter;
  } kFilters[] = {{cftZuvRec, "Dovrane file (*.zuvrec)|*.zuvrec"},
                  {cftMat, "MATLAB (*.mat)|*.mat"},
                  {cftBin, "ZUV Binary file (*.bin)|*.bin"},
                  {cftBin2, "ZUV Binary2 file with time mark (*.bin2)|*.bin2"}};
  // The .zuv filter is the fallback: it is replaced for shock files and for the types in the
  // table, so cftZuvRec gets *.zuvrec.
  std::string filter = LoadLangString(rsZuvFile) + " (*.zuv)|*.zuv";
  if (FCutFileType == cftZuvShock) filter = LoadLangString(rsZuvFile) + " (*.zuvshock)|*.zuvshock";
  for (const auto& f : kFilters)
    if (f.type == FCutFileType) filter = f.filter;
  // The save dialog needs its folder; nothing else is made before the
  // writer renames its complete file into place.
  std::error_code ec;
  fs::create_directories(fne->path, ec);
  std::string chosen;
  if (!zuv::ZuvDlg().SaveFile("", FileNameExToText(*fne), fne->ext, filter, zuv::kOptionsO, false, chosen, false))
    return;  // cancelled: the page stays, nothing shown
  TFileNameEx out;
  if (!SplitFileName(out, chosen)) return;
  // The user may have picked a folder other than the proposed one, so this path is made too.
  fs::create_directories(out.path, ec);
  if (auto* rec = RecInfoList().ActiveRec()) rec->FileNameEx = out;

  // Shown directly, because OnMessage handles no start message for saving. This also sets the
  // progress bar back to 0 before the first progress value is handled.
  ShowPage(wpSave);
  oedResult->clear();
  if (!save.MultipleZUV.bActive) save.FileNameEx = out;
  TSaveThreadClass cls = TSaveThreadClass::ZuvRec;
  switch (FCutFileType) {
    case cftMat: cls = TSaveThreadClass::Matlab; break;
    case cftBin: cls = TSaveThreadClass::Bin; break;
    case cftBin2: cls = TSaveThreadClass::Bin2; break;
    case cftZuvRec: cls = TSaveThreadClass::ZuvRec; break;
    // The remaining types, among them cftZuv and cftZuvShock, take the class that fits the ids of
    // the active ZUV, or the base class when there is none.
    default: cls = zuv ? CreateSaveThreadClass(zuv->ID_CLASS, zuv->ID_VER_PC) : TSaveThreadClass::Base;
  }
  const zuv::WindowHandle h = FTarget->handle();
  QPointer<TfrmMain> self(this);
  // Wraps a text method so that a call from the worker runs later in the GUI thread, where widgets
  // may be touched. The string is copied into the queued call, and the QPointer is tested there,
  // so text arriving after the window is gone is dropped.
  auto queued = [self](void (TfrmMain::*fn)(const std::string&)) {
    return [self, fn](const std::string& s) {
      QMetaObject::invokeMethod(qApp, [self, fn, s] {
        if (self) ((*self).*fn)(s);
      }, Qt::QueuedConnection);
    };
  };
  FSaveFileThread = CreateSaveThread(
      cls,
      [h](int kind, std::int64_t v) {
        zuv::PostToWindow(h, kMsgSave, static_cast<zuv::WParam>(kind), static_cast<zuv::LParam>(v));
      },
      queued(&TfrmMain::AddReport), queued(&TfrmMain::AddSaveInfo));
  // The time window has to be in place before Start, since the thread may read it from its first
  // step.
  FSaveFileThread->TimeMode = w.on ? 1 : 0;
  FSaveFileThread->TimeStart = w.start;
  FSaveFileThread->TimeEnd = w.end;
  FSaveFileThread->Start();
}

void TfrmMain::AddSaveInfo(const std::string& s) {
  FResFile.WriteLine(s);
  oedResult->appendPlainText(Q(s));
}

// The same setting decides in the constructor whether the report button is visible, so no text is
// gathered that could not be opened.
void TfrmMain::AddReport(const std::string& s) {
  if (Settings().Report) oedReport->appendPlainText(Q(s));
}

// Writes FRows, the rows as ShowRecordTree last built them.
void TfrmMain::SaveDirectoryList() {
  std::string path;
  if (SaveDirectoryListFile(Settings().FileDir, FRows, path))
    zuv::ZuvDlg().ShowMsg(path + ": OK", zuv::mtInformation);
  else
    zuv::ZuvDlg().ShowErrMsg(path + ": ??");
}

// Does not wait, so closeEvent can return at once; the waiting is left to the destructor.
void TfrmMain::StopWorkers() {
  if (FCardThread) FCardThread->Terminate();
  if (FSaveFileThread) FSaveFileThread->Terminate();
}

// FCanClose carries the close through its stages. With no worker the first close is accepted. With
// one running, the state becomes 1, the workers are told to stop and the close is refused; further
// tries are ignored while it is 1. After 1000 ms the timer sets 10 and closes again, and that
// close is accepted.
void TfrmMain::closeEvent(QCloseEvent* e) {
  btnExit->setEnabled(false);
  if (FCanClose == 10) {
    e->accept();
    return;
  }
  if (FCanClose == 1) {
    e->ignore();
    return;
  }
  FCanClose = 1;
  if (!FCardThread && !FSaveFileThread) {
    e->accept();
    return;
  }
  StopWorkers();
  e->ignore();
  FCloseTimer.start();
}

// Saves a picture of each page that the wizard can show. The pages are brought up through
// ShowPage, so its side effects happen too; the current page and file type are kept and put back
// at the end.
void TfrmMain::GrabPages(const QString& folder) {
  const int keep = CurrentPage();
  const int keepType = FCutFileType;
  // Pages 6 and 9 are the empty fillers from BuildPages and are left out.
  for (int i : {0, 1, 2, 3, 4, 5, 7, 8, 10, 11}) {
    // The options page as the wizard reaches it: for a shock file.
    FCutFileType = i == wpOptions ? cftZuvShock : keepType;
    ShowPage(i);
    // Lets Qt carry out the pending layout and paint work of the new page before it is grabbed.
    QApplication::processEvents();
    // A window grab holds no frame: the caption goes above the page, as a
    // window manager would draw it.
    const QPixmap page = grab();
    // The caption strip is one text line plus 10 pixels: a font height of 17 gives a strip of 27,
    // and the page is drawn below it.
    const int bar = fontMetrics().height() + 10;
    QPixmap shot(page.width(), page.height() + bar);
    shot.fill(palette().color(QPalette::Mid));
    QPainter p(&shot);
    p.setPen(palette().color(QPalette::BrightText));
    p.drawText(QRect(8, 0, page.width() - 16, bar), Qt::AlignVCenter | Qt::AlignLeft, windowTitle());
    p.drawPixmap(0, bar, page);
    p.end();
    // Named after the page's object name, so the start page becomes pgStart.png.
    shot.save(folder + "/" + FPages[static_cast<size_t>(i)]->objectName() + ".png");
  }
  // Put back before ShowPage, which reads the type when the page to return to is the options page.
  FCutFileType = keepType;
  ShowPage(keep);
}

}  // namespace sillek
