// The choice of a time span per file before files with many values go to
// the viewer: per file a range control on whole minutes, the two pickers and
// a table of the chosen channels with an estimate of their values inside the
// span, which a reader thread computes from the file's block infos.
#pragma once
#include <QDateTimeEdit>
#include <QDialog>
#include <QPushButton>
#include <QTableWidget>
#include <functional>
#include <memory>
#include <vector>

#include "datafiles/ubFileTimeSelection.h"
#include "shell/gui/ubFrames.h"

namespace zuv::datafiles {

// Two handles on one track between a minimum and a maximum (local times),
// moved in whole minutes by mouse or keys (arrows: the start handle, with
// Shift the end handle; Page keys an hour).
class TRangeControl : public QWidget {
 public:
  explicit TRangeControl(QWidget* parent = nullptr);
  void setLimits(TDateTime min, TDateTime max);
  void setRange(TDateTime lower, TDateTime upper);  // snapped and kept inside
  TDateTime lower() const { return FLower; }
  TDateTime upper() const { return FUpper; }
  std::function<void()> OnChange;
  QSize sizeHint() const override { return {400, 34}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  double xOf(TDateTime t) const;
  TDateTime timeAt(double x) const;
  void moveHandle(bool upperHandle, TDateTime to);
  TDateTime FMin = 0, FMax = 0, FLower = 0, FUpper = 0;
  bool FDragUpper = false;
};

class TFrameDataFileTimeSelector : public gui::TBaseFrame {
 public:
  TFrameDataFileTimeSelector(QWidget* owner, std::shared_ptr<TSelectedFileData> file, std::int64_t threshold);
  ~TFrameDataFileTimeSelector() override;

  TRangeControl* rcRange;
  QDateTimeEdit* edtFrom;
  QDateTimeEdit* edtTo;
  QTableWidget* tblChannels;
  bool SelectorUsed() const { return FSelectorUsed; }
  bool ReaderReported() const { return FReported; }

 protected:
  void handleMessage(std::uint32_t msg, WParam wparam, LParam lparam) override;

 private:
  void rangeChanged();
  void showCounts(bool calculating);
  std::shared_ptr<TSelectedFileData> FFile;
  std::int64_t FThreshold;
  bool FSelectorUsed = false;
  bool FReported = false;
  bool FFailed = false;
  std::unique_ptr<TZuvZipFileAddToFileSelector> FReader;
};

class TWizardViewerFileSelector : public QDialog {
 public:
  explicit TWizardViewerFileSelector(QWidget* parent = nullptr);
  // Builds one group per file (shown when the file needs a span choice) and
  // shows the page; on Finish drops channels without values. 1 for Finish.
  int ShowModal(TSelectedFiles& files, std::int64_t threshold);
  // The page as ShowModal builds it, without showing it.
  void Build(const TSelectedFiles& files, std::int64_t threshold);
  std::vector<TFrameDataFileTimeSelector*> Frames() const { return FFrames; }
  QPushButton* btnFinish;
  QPushButton* btnCancel;

 private:
  QWidget* FGroups;
  std::vector<TFrameDataFileTimeSelector*> FFrames;
};

}  // namespace zuv::datafiles
