/*
 * Lets the user narrow each file to a time span and shows the effect on its channels' value
 * counts. The wizard builds one frame per file, and in each frame the range control and the
 * pickers meet in rangeChanged, which writes the span into the shared TSelectedFileData. The first
 * change starts a reader; its WM_USER message brings the first recount, and later changes recount
 * directly. The widgets work in local time, the selection in file time, so each change is
 * converted on its way into the file data.
 */
#include "datafiles/gui/ufViewerFileSelector.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "core/ubFileUtils.h"
#include "core/ucLanguage.h"
#include "datafiles/gui/ufWizardExportConfig.h"
#include "shell/gui/ubQtText.h"

namespace zuv::datafiles {
using gui::Q;
using gui::Tr;

namespace {
// A TDateTime counts in days, so a minute is 1/1440.
constexpr double kMinute = 1.0 / 1440.0;
// Room at both ends of the track: a handle reaches 5 pixels to each side of its position and is
// not cut off there.
constexpr int kMargin = 10;
}  // namespace

// ---- the range control ---------------------------------------------------------------

TRangeControl::TRangeControl(QWidget* parent) : QWidget(parent) {
  setObjectName("rcRange");
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(Tr(rsTimeRangeControl));
  setToolTip(Tr(rsSelectedRangeSatisfactory));
  setMinimumHeight(34);
}

// Call this before setRange: a range is fitted to the limits in force at that moment. A maximum
// below the minimum is raised to it.
void TRangeControl::setLimits(TDateTime min, TDateTime max) {
  FMin = min;
  FMax = std::max(min, max);
  setRange(FLower, FUpper);
}

// Does not call OnChange; only moveHandle does. The frame can therefore set the range from a
// picker without being called back.
void TRangeControl::setRange(TDateTime lower, TDateTime upper) {
  const TSpan s = SnapSpanToMinutes({lower, upper}, {FMin, FMax});
  FLower = s.Start;
  FUpper = s.End;
  update();
}

double TRangeControl::xOf(TDateTime t) const {
  const double w = std::max(1, width() - 2 * kMargin);
  // At a width of 420 the track is 400 pixels long, and a time a quarter of the way lies at 10 +
  // 100 = 110. Equal limits would divide by zero, so everything then sits at the left margin.
  return FMax > FMin ? kMargin + (t - FMin) / (FMax - FMin) * w : kMargin;
}

TDateTime TRangeControl::timeAt(double x) const {
  const double w = std::max(1, width() - 2 * kMargin);
  // The inverse of xOf: at that width 110 gives a quarter of the span. Positions outside the track
  // count as its nearer end.
  return FMin + std::clamp((x - kMargin) / w, 0.0, 1.0) * (FMax - FMin);
}

void TRangeControl::moveHandle(bool upperHandle, TDateTime to) {
  // A handle stops at the other one and does not push it: with a range of 10:00 to 12:00, a start
  // dragged to 13:00 is passed on as 12:00.
  if (upperHandle) setRange(FLower, std::max(to, FLower));
  else setRange(std::min(to, FUpper), FUpper);
  if (OnChange) OnChange();
}

void TRangeControl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int y = height() / 2;
  p.fillRect(QRect(kMargin, y - 3, width() - 2 * kMargin, 6), QColor(0xd0, 0xd0, 0xd0));
  const double a = xOf(FLower), b = xOf(FUpper);
  p.fillRect(QRectF(a, y - 3, b - a, 6), QColor(0x1f, 0x5f, 0xbf));
  for (double x : {a, b}) {
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(0x1f, 0x5f, 0xbf), hasFocus() ? 2 : 1));
    p.drawRoundedRect(QRectF(x - 5, y - 11, 10, 22), 3, 3);
  }
}

void TRangeControl::mousePressEvent(QMouseEvent* e) {
  const double x = e->position().x();
  // The nearer handle is taken. When both stand at 110 the distances tie, and a click at 150 takes
  // the end handle through the second test, a click at 90 the start handle; without that test a
  // closed range could not be opened to the right.
  FDragUpper = std::abs(x - xOf(FUpper)) < std::abs(x - xOf(FLower)) || (x > xOf(FUpper));
  moveHandle(FDragUpper, timeAt(x));
}

// Without mouse tracking Qt sends moves only while a button is held, so FDragUpper is the choice
// made at the press, even when the pointer passes the other handle.
void TRangeControl::mouseMoveEvent(QMouseEvent* e) { moveHandle(FDragUpper, timeAt(e->position().x())); }

void TRangeControl::keyPressEvent(QKeyEvent* e) {
  const bool upperHandle = e->modifiers() & Qt::ShiftModifier;
  const TDateTime at = upperHandle ? FUpper : FLower;
  switch (e->key()) {
    case Qt::Key_Left: moveHandle(upperHandle, at - kMinute); break;
    case Qt::Key_Right: moveHandle(upperHandle, at + kMinute); break;
    case Qt::Key_PageDown: moveHandle(upperHandle, at - 60 * kMinute); break;
    case Qt::Key_PageUp: moveHandle(upperHandle, at + 60 * kMinute); break;
    // Keys not used here go to the base class, which ignores them, so that the dialog still gets
    // Escape and Enter.
    default: QWidget::keyPressEvent(e); return;
  }
}

// ---- one file ----------------------------------------------------------------------------

TFrameDataFileTimeSelector::TFrameDataFileTimeSelector(QWidget* owner, std::shared_ptr<TSelectedFileData> file,
                                                       std::int64_t threshold)
    : TBaseFrame(owner), FFile(std::move(file)), FThreshold(threshold) {
  setObjectName("FrameDataFileTimeSelector" + QString::number(owner ? owner->children().size() : 0));
  auto* v = new QVBoxLayout(this);
  rcRange = new TRangeControl(this);
  v->addWidget(rcRange);
  auto* pickers = new QHBoxLayout();
  edtFrom = AddDateTimeEdit(this, pickers, Tr(rsFrom), "edtFrom");
  edtTo = AddDateTimeEdit(this, pickers, Tr(rsTo), "edtTo");
  v->addLayout(pickers);
  tblChannels = new QTableWidget(static_cast<int>(FFile->Channels.size()), 3, this);
  tblChannels->setObjectName("tblChannels");
  tblChannels->setAccessibleName(Tr(rsChannelName));
  tblChannels->setHorizontalHeaderLabels({Tr(rsChannelName), Tr(rsChannelUnit), Tr(rsEstimatedValuesInSelectedPeriod)});
  tblChannels->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tblChannels->verticalHeader()->hide();
  tblChannels->horizontalHeader()->setStretchLastSection(true);
  for (int r = 0; r < tblChannels->rowCount(); ++r) {
    const auto& c = FFile->Channels[static_cast<std::size_t>(r)];
    auto* name = new QTableWidgetItem(Q(c.Name));
    // Row r and FFile->Channels[r] belong together by position, which showCounts relies on; the
    // table must not be sorted.
    name->setData(Qt::UserRole, static_cast<qlonglong>(c.ChannelID));
    tblChannels->setItem(r, 0, name);
    tblChannels->setItem(r, 1, new QTableWidgetItem(Q(c.ValueUnit)));
    // Left empty but needed: showCounts writes into this item without checking for null.
    tblChannels->setItem(r, 2, new QTableWidgetItem());
  }
  tblChannels->setMaximumHeight(40 + 26 * std::max(1, tblChannels->rowCount()));
  v->addWidget(tblChannels);

  TDateTime start = 0, end = 0;
  FileSpan(*FFile, start, end);
  FFile->SelStartTime = DateTimeToNanoseconds(start);
  FFile->SelEndTime = DateTimeToNanoseconds(end);
  const TDateTime lo = UtcToLocal(start), hi = UtcToLocal(end);
  // The track is widened to whole minutes, so an end at 10:07:30 gives a limit of 10:08. The 1e-6
  // absorbs rounding errors: a start computed as minute 599.9999999 stays at 600 and does not fall
  // to 599.
  rcRange->setLimits(std::floor(lo / kMinute + 1e-6) * kMinute, std::ceil(hi / kMinute - 1e-6) * kMinute);
  rcRange->setRange(lo, hi);
  // The pickers are held to the exact span of the file, not to the widened track.
  for (QDateTimeEdit* e : {edtFrom, edtTo}) e->setDateTimeRange(DateTimeToQt(lo), DateTimeToQt(hi));
  edtFrom->setDateTime(DateTimeToQt(lo));
  edtTo->setDateTime(DateTimeToQt(hi));
  showCounts(false);
  // Attached last: the set-up above changes nothing.
  rcRange->OnChange = [this] { rangeChanged(); };
  connect(edtFrom, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& d) {
    rcRange->setRange(DateTimeFromQt(d), rcRange->upper());
    rangeChanged();
  });
  connect(edtTo, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& d) {
    rcRange->setRange(rcRange->lower(), DateTimeFromQt(d));
    rangeChanged();
  });
}

TFrameDataFileTimeSelector::~TFrameDataFileTimeSelector() = default;  // the reader stops; it holds its file

void TFrameDataFileTimeSelector::rangeChanged() {
  FFile->SelStartTime = LocalToFileTime(rcRange->lower());
  FFile->SelEndTime = LocalToFileTime(rcRange->upper());
  for (auto [edit, value] : {std::pair{edtFrom, rcRange->lower()}, std::pair{edtTo, rcRange->upper()}}) {
    // Without the blocker, writing the snapped time back would fire dateTimeChanged and enter
    // rangeChanged again.
    const QSignalBlocker block(edit);
    edit->setDateTime(DateTimeToQt(value));
  }
  // The reader is made once, at the first change; a file whose span is left alone is not read by
  // this frame.
  if (!FSelectorUsed) {
    FSelectorUsed = true;
    showCounts(true);
    FReader = std::make_unique<TZuvZipFileAddToFileSelector>(Window(), FFile);
    return;
  }
  // Changes made while the reader runs still update the span above, so its report is counted for
  // the latest one.
  if (!FReported) return;  // counted at the reader's report
  if (!FFailed) RecalculateValueCounts(*FFile);
  showCounts(false);
}

void TFrameDataFileTimeSelector::handleMessage(std::uint32_t msg, WParam wparam, LParam lparam) {
  if (msg != WM_USER) {
    TBaseFrame::handleMessage(msg, wparam, lparam);
    return;
  }
  // The reader must have ended before the counts in FFile are recalculated here.
  if (FReader) FReader->WaitFor();
  FReported = true;
  FFailed = wparam == kBlockInfosFailed;
  // A file that does not open keeps its catalogue counts and says so.
  if (!FFailed) RecalculateValueCounts(*FFile);
  showCounts(false);
}

void TFrameDataFileTimeSelector::showCounts(bool calculating) {
  for (int r = 0; r < tblChannels->rowCount(); ++r) {
    // -1 stands for a count not known yet and covers up the old one while the reader works.
    const std::int64_t n = calculating ? -1 : FFile->Channels[static_cast<std::size_t>(r)].ValueCount;
    QTableWidgetItem* cell = tblChannels->item(r, 2);
    switch (CountCellLook(n, FThreshold, FFailed && !calculating)) {
      case TCountLook::Calculating:
        cell->setText(Tr(rsCalculating));
        cell->setBackground(QColor(0xF4, 0xE7, 0x7C));
        break;
      case TCountLook::Failed:
        cell->setText(Tr(rsDataFileCannotBeRead));
        cell->setBackground(QColor(0xD0, 0xD0, 0xD0));
        break;
      case TCountLook::Over:
        cell->setText("< " + QString::number(n));
        cell->setBackground(QColor(0xFA, 0x76, 0x76));
        break;
      case TCountLook::Within:
        cell->setText("< " + QString::number(n));
        cell->setBackground(QColor(0x90, 0xEE, 0x90));
        break;
    }
    // The bare number stays with the cell, since the text carries a "< " or a message in its
    // place.
    cell->setData(Qt::UserRole, static_cast<qlonglong>(n));
  }
}

// ---- the wizard ----------------------------------------------------------------------------

TWizardViewerFileSelector::TWizardViewerFileSelector(QWidget* parent) : QDialog(parent) {
  setObjectName("WizardViewerFileSelector");
  setWindowTitle(Tr(rsSelectTimeRange).trimmed());
  resize(820, 600);
  auto* v = new QVBoxLayout(this);
  auto* title = new QLabel(Tr(rsSelectTimeRange).trimmed(), this);
  QFont f = title->font();
  f.setBold(true);
  f.setPointSize(f.pointSize() + 2);
  title->setFont(f);
  v->addWidget(title);
  auto* text = new QLabel(Tr(rsTheSelectedFileContainsToo).trimmed(), this);
  text->setWordWrap(true);
  v->addWidget(text);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName("sbFiles");
  scroll->setWidgetResizable(true);
  FGroups = new QWidget(scroll);
  // The layout installs itself on FGroups; Build fetches it from there and casts it to
  // QVBoxLayout, so the type has to stay the same.
  new QVBoxLayout(FGroups);
  scroll->setWidget(FGroups);
  v->addWidget(scroll, 1);
  AddCloseButtons(this, v, Tr(rsFinishAccel), btnFinish, btnCancel);
}

// Appends to the page and clears nothing, so it is meant to run once per dialog.
void TWizardViewerFileSelector::Build(const TSelectedFiles& files, std::int64_t threshold) {
  auto* layout = static_cast<QVBoxLayout*>(FGroups->layout());
  for (const auto& file : files) {
    auto* group = new QGroupBox(Q(GetFileNameOnly(file->FileName)), FGroups);
    group->setObjectName("grpFile");
    auto* gl = new QVBoxLayout(group);
    auto* frame = new TFrameDataFileTimeSelector(group, file, threshold);
    gl->addWidget(frame);
    // A file that needs no choice still gets its frame, which sets its selection to the whole
    // span; only the group is hidden. FFrames thus stays parallel to `files`.
    group->setVisible(NeedsSpanChoice(*file, threshold));
    layout->addWidget(group);
    FFrames.push_back(frame);
  }
  layout->addStretch(1);
}

int TWizardViewerFileSelector::ShowModal(TSelectedFiles& files, std::int64_t threshold) {
  Build(files, threshold);
  // The frames share the file data and have written their spans by the time exec returns. Any way
  // out other than Finish gives 2 and drops no channels.
  if (exec() != QDialog::Accepted) return 2;
  DropEmptyChannels(files);
  return 1;
}

}  // namespace zuv::datafiles
