/*
 * Ties each export job to a small panel of widgets and frees both together when the job is done.
 * Start builds the pair, lists it in FRuns and only then launches the job. The job's callbacks
 * write into the panel and end in Finished, which shows the result and queues Remove. The
 * callbacks hold a raw TRun pointer; it stays valid while FRuns grows, because the vector holds
 * unique_ptrs and the runs themselves do not move.
 */
#include "datafiles/gui/ufExportRuns.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QStatusBar>
#include <algorithm>

#include "core/ucLanguage.h"
#include "core/ucZuvDlg.h"
#include "shell/gui/ubGUIApplication.h"
#include "shell/gui/ubQtText.h"

namespace zuv::datafiles {

using gui::Q;
using gui::Tr;

TExportRuns::~TExportRuns() {
  for (auto& r : FRuns) r->Job.reset();  // stops and waits; nothing half-written stays
  FRuns.clear();
}

bool TExportRuns::Start(const TZuvExportOptions& options, const std::function<void(TZuvExportJob&)>& fill) {
  const bool xlsx = options.Format == TZuvExportFormat::mefXLSX;
  auto run = std::make_unique<TRun>();
  TRun* x = run.get();
  QStatusBar* statusBar = gui::GUIApplication() ? gui::GUIApplication()->StatusBar() : nullptr;
  x->Panel = new QWidget(statusBar ? static_cast<QWidget*>(statusBar) : FOwner);
  x->Panel->setObjectName("pnlExport");
  x->Panel->setFixedWidth(500);
  auto* h = new QHBoxLayout(x->Panel);
  h->setContentsMargins(0, 0, 0, 0);
  x->Progress = new QProgressBar(x->Panel);
  x->Progress->setObjectName("pbExport");
  x->Progress->setFormat(Tr(xlsx ? rsStartingXLSXExport : rsStartingCSVExport));
  x->Progress->setTextVisible(true);
  // An empty range shows the bar as busy until the first progress report brings a total.
  x->Progress->setRange(0, 0);
  h->addWidget(x->Progress, 1);
  x->Cancel = new QToolButton(x->Panel);
  x->Cancel->setObjectName("btnCancelExport");
  x->Cancel->setText(Tr(rsCancelExportShort));
  x->Cancel->setAccessibleName(Tr(rsCancelExport));
  x->Cancel->setToolTip(Tr(rsCancelExport));
  x->Cancel->setFocusPolicy(Qt::StrongFocus);
  x->Cancel->setFixedWidth(25);
  h->addWidget(x->Cancel);
  if (statusBar) {
    statusBar->show();
    statusBar->addPermanentWidget(x->Panel);
  } else if (FOwner && FOwner->layout()) {
    FOwner->layout()->addWidget(x->Panel);
  }
  try {
    x->Job = std::make_unique<TZuvExportJob>(options);
    fill(*x->Job);
    // A queued call runs from the event loop in the owner's thread, where widgets may be touched;
    // Qt discards calls still pending when the owner is destroyed.
    x->Job->QueueToMain = [owner = FOwner](std::function<void()> call) {
      QMetaObject::invokeMethod(owner, std::move(call), Qt::QueuedConnection);
    };
    x->Job->OnProgress = [x](TZuvExportJob&, std::int64_t current, std::int64_t total, const std::string& message) {
      // The job counts in 64 bits, the bar in int: a total of 3,000,000,000 is cut to 1 << 30 =
      // 1,073,741,824, so the cast cannot overflow.
      x->Progress->setRange(0, static_cast<int>(std::min<std::int64_t>(total, 1 << 30)));
      x->Progress->setValue(static_cast<int>(std::min<std::int64_t>(current, 1 << 30)));
      x->Progress->setFormat(Q(message));
    };
    x->Job->OnFinished = [this, x](TZuvExportJob&, const std::string& error) { Finished(x, error); };
    // The panel is the context object, so the connection ends with it; Remove deletes the panel
    // before it frees the run that x points to.
    QObject::connect(x->Cancel, &QToolButton::clicked, x->Panel, [x] {
      if (x->Job) x->Job->CancelClick();
    });
    // Listed before the start, so that Remove finds the run however early the job ends. The move
    // leaves `run` null, which tells the handler below that FRuns owns it now; x still points to
    // it.
    FRuns.push_back(std::move(run));
    x->Job->ExecuteAsync();
  } catch (const std::exception& e) {
    // A job that cannot be set up (a file list or option it refuses) is
    // said in a box here, for every view: nothing may leave a Qt slot.
    if (run)  // never listed: job and panel go here
      delete x->Panel;
    else
      Remove(x);
    ZuvDlg().ShowErrMsg(std::string(LoadLangString(rsExportFailed)) + ": " + e.what());
    return false;
  }
  return true;
}

void TExportRuns::Finished(TRun* x, const std::string& error) {
  // The panel stays up until the queued Remove, so the button is disabled here: a click must not
  // reach a job that has finished.
  x->Cancel->disconnect();
  x->Cancel->setEnabled(false);
  if (!error.empty())
    ZuvDlg().ShowErrMsg(std::string(LoadLangString(rsExportFailed)) + ": " + error);
  else
    ZuvDlg().ShowInfoMsg(std::string(LoadLangString(rsExportCompletedSuccessfully)));
  // The job goes after this call of its own has returned.
  QMetaObject::invokeMethod(FOwner, [this, x] { Remove(x); }, Qt::QueuedConnection);
}

void TExportRuns::Remove(TRun* x) {
  auto it = std::find_if(FRuns.begin(), FRuns.end(), [x](const auto& p) { return p.get() == x; });
  if (it == FRuns.end()) return;
  // Deleted at once and not with deleteLater, as the search below would still count this panel
  // among the bar's children.
  delete x->Panel;
  FRuns.erase(it);
  // With two exports running, the first to end leaves the bar shown; the last hides it, unless a
  // message is on it.
  if (QStatusBar* bar = gui::GUIApplication() ? gui::GUIApplication()->StatusBar() : nullptr)
    if (bar->findChildren<QWidget*>("pnlExport").isEmpty() && bar->currentMessage().isEmpty()) bar->hide();
}

}  // namespace zuv::datafiles
