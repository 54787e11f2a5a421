// The tile base: one logger's tile in the Dataloggers view. It shows the
// logger's identity and state, takes the clicks that select it or open its
// setup, and shows the progress of the order it runs with a Cancel button.
// The families derive their tiles from it and fill the status lines.
#pragma once
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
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

// The tick of a tile: a check box drawn as the tile's tick picture. Mouse
// clicks go to the tile under it (its tick column toggles the selection);
// keyboard and screen reader reach it through the tile and its toggle.
class TTileCheckBox : public QCheckBox {
 public:
  explicit TTileCheckBox(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent*) override;
};

// One logger's tile. It takes the focus, Space toggles its selection, and
// it is named by the logger's serial number and name. Created by class from the controller (the family's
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
  TTileCheckBox* chkSelected;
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
  void keyPressEvent(QKeyEvent* e) override;
  TController* Ctl() const { return FController; }
  void showUnsupported();
  void renderProgress();
  void cancelClicked();
  // The tile's and the tick's accessible name: the serial-number and main
  // lines as the tile shows them.
  void updateAccessibleName();

  shell::TProgressState FProgress;
  bool FClickable = false;
};

// Registers the tile base as the tile of loggers whose family has none.
void RegisterDataloggerFrames();

}  // namespace zuv::gui
