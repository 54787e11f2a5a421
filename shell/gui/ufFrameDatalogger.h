// The tile base: one logger's tile in the Dataloggers view. It shows the
// logger's identity and state, takes the clicks that select it or open its
// setup, and shows the progress of the order it runs with a Cancel button.
// The families derive their tiles from it and fill the status lines.
#pragma once
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>
#include <cstdint>
#include <string>

#include "core/ubClasses.h"
#include "core/ubController.h"
#include "shell/gui/ubFrames.h"
#include "shell/ubProgressState.h"

namespace zuv::gui {

// One logger's tile. Created by class from the controller (the family's
// GUI binding names it); the view then places it in its flow.
class TFrameDatalogger : public TZUVFrame, public TObject {
 public:
  explicit TFrameDatalogger(TBaseController* controller);

  virtual void FrameClick(int x);
  virtual void updateInfoTexts();
  void orderMessage(TOrder Order, TZuvMessage Kind, std::uint16_t Value) override;
  void updateView(TUpdateView view) override;
  void enableFrame(bool aEnabled) override;

  void setRecordStatus(int state);
  void setStatusLines(const std::string& l1, const std::string& l2, const std::string& l3, const std::string& l4);
  bool ProgressVisible() const { return !FProgressPanel->isHidden(); }
  bool Clickable() const { return FClickable; }
  const shell::TProgressState& ProgressState() const { return FProgress; }

  QLabel* lblNumber;
  QLabel* lblCheck;
  QLabel* lblSerialNumber;
  QLabel* lblRecordStatus;
  QLabel* lblMain;
  QLabel* lblModel;
  QLabel* lblStatus[4];
  QLabel* imgLock;
  QWidget* FProgressPanel;
  QProgressBar* FProgressBar;
  QPushButton* btnCancel;

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  TController* Ctl() const { return FController; }
  void showUnsupported();
  void renderProgress();
  void cancelClicked();

  shell::TProgressState FProgress;
  bool FClickable = false;
};

// Registers the tile base as the tile of loggers whose family has none.
void RegisterDataloggerFrames();

}  // namespace zuv::gui
