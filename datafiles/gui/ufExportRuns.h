// Channel exports running in the background, each with its panel in the
// main window's status bar: a progress bar with the job's text and an "X"
// button that cancels the job; at the end the message box of success or
// failure. The Data Files view and the Viewer view both start theirs here.
#pragma once
#include <QObject>
#include <QProgressBar>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "datafiles/ubZuvExport.h"

namespace zuv::datafiles {

class TExportRuns {
 public:
  // `owner`: the view; the panel sits in its layout when there is no
  // status bar (tests without a main window).
  explicit TExportRuns(QWidget* owner) : FOwner(owner) {}
  ~TExportRuns();  // a running job stops and leaves no file
  TExportRuns(const TExportRuns&) = delete;
  TExportRuns& operator=(const TExportRuns&) = delete;

  // Creates the panel and the job with the options, lets `fill` set its
  // files and time range, and runs it. A failure while the job is set up
  // removes the panel and the job, is shown in an error box, and gives false.
  bool Start(const TZuvExportOptions& options, const std::function<void(TZuvExportJob&)>& fill);
  std::size_t Running() const { return FRuns.size(); }

 private:
  struct TRun {
    std::unique_ptr<TZuvExportJob> Job;
    QWidget* Panel = nullptr;
    QProgressBar* Progress = nullptr;
    QToolButton* Cancel = nullptr;
  };
  void Finished(TRun* run, const std::string& error);
  void Remove(TRun* run);

  QWidget* FOwner;
  std::vector<std::unique_ptr<TRun>> FRuns;
};

}  // namespace zuv::datafiles
