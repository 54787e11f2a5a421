// The busy overlay of the data views: a panel over its whole parent with a
// bar that shows a text (a marquee while the amount of work is unknown) and
// a Cancel button at its right. The bar's rules are shell::TOverlayProgress.
#pragma once
#include <QProgressBar>
#include <QPushButton>
#include <functional>

#include "shell/gui/ubFrames.h"
#include "shell/ubProgressState.h"

namespace zuv::gui {

class TFrameLoadingOverlay : public TBaseFrame {
 public:
  explicit TFrameLoadingOverlay(QWidget* parent);

  void Reset();
  void SetText(const QString& text);
  void SetMax(int max);
  void SetProgress(double value);
  void StepBy(double delta);
  void SetMarquee(bool enabled);
  void SetCancelVisible(bool visible);
  void SetCancelEnabled(bool enabled);
  int GetMax() const { return FState.GetMax(); }
  int GetProgress() const { return FState.GetProgress(); }
  bool Marquee() const { return FState.Marquee(); }
  QString Text() const { return pbProgress->format(); }

  std::function<void(TFrameLoadingOverlay&)> OnCancel;
  QProgressBar* pbProgress;
  QPushButton* btnCancel;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void showState();
  shell::TOverlayProgress FState;
};

}  // namespace zuv::gui
