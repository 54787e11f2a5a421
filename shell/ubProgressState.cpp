/*
 * Turns order messages into progress dialog state, and keeps the separate bar state of the busy
 * overlay. Each message changes the state passed in and returns whether the dialog should open,
 * close or stay as it is. The overlay class shares nothing with that state; its setters limit one
 * another's values.
 */
#include "shell/ubProgressState.h"

namespace zuv::shell {

TProgressEffect ReduceProgress(TProgressState& s, TZuvMessage kind, std::uint16_t value, bool applicationClosing,
                               const std::function<std::string()>& threadText, const std::string& executingText) {
  if (applicationClosing) {
    s.noCancel = true;
    return TProgressEffect::close;
  }
  switch (kind) {
    case msgSTART:
      s.textActive = false;
      s.position = 0;
      s.text = executingText;
      // A start value of 0 means no known maximum: the bar runs to 100 and shows the text. With
      // 250 it runs to 250 without the text.
      s.max = value == 0 ? 100 : value;
      s.marquee = false;
      s.showText = value == 0;
      return TProgressEffect::showModal;
    case msgPROGRESS:
      if (s.marquee) {
        s.marquee = false;
        s.max = 100;
        s.showText = s.textActive;
      }
      s.position = value;
      return TProgressEffect::none;
    case msgPROGRESS_TEXT:
      s.textActive = true;
      s.text = threadText ? threadText() : std::string();
      s.showText = true;
      return TProgressEffect::none;
    case msgPROGRESS_UPDATE_MAX:
      s.marquee = false;
      s.position = 0;
      s.max = value;
      s.showText = s.textActive;
      return TProgressEffect::none;
    case msgOK:
      s.position = s.max;
      s.noCancel = true;
      return TProgressEffect::close;
    case msgCLOSE:
      s.noCancel = true;
      return TProgressEffect::close;
    default:
      return TProgressEffect::none;
  }
}

void TOverlayProgress::SetMax(int aMax) {
  if (aMax >= 1) {
    FMarquee = false;
    FMax = aMax;
  } else {
    FMax = 0;
  }
}

// Ignored in marquee mode, and so is StepBy, which comes through here. With a maximum of 0 there
// is no upper limit; with 50, a value of 70 becomes 50.
void TOverlayProgress::SetProgress(double aValue) {
  if (FMarquee) return;
  if (aValue < 0) aValue = 0;
  if (FMax > 0 && aValue > FMax) aValue = FMax;
  FPosition = aValue;
}

void TOverlayProgress::SetMarquee(bool aEnabled) {
  FMarquee = aEnabled;
  if (aEnabled) {
    FMax = 100;
    // The marquee maximum is 100, so a position left from a longer range, say 180, restarts at 0.
    if (FPosition > 100) FPosition = 0;
  }
}

}  // namespace zuv::shell
