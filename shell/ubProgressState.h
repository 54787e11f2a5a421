// What the progress dialog of an order and the busy overlay of the data
// views show, as plain state: the widgets only draw it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "core/ubMessages.h"

namespace zuv::shell {

struct TProgressState {
  int max = 100;
  int position = 0;
  bool marquee = true;
  bool showText = true;      // the bar shows `text` instead of a percentage
  bool textActive = false;   // a caption came from the worker
  std::string text;
  bool noCancel = false;     // closing must not cancel the order
};

enum class TProgressEffect { none, showModal, close };

// One progress message. `threadText` gives the controller's caption for
// msgPROGRESS_TEXT; `executingText` the bar's text at the start.
TProgressEffect ReduceProgress(TProgressState& s, TZuvMessage kind, std::uint16_t value, bool applicationClosing,
                               const std::function<std::string()>& threadText, const std::string& executingText);

// The Cancel button: false when it does nothing (the order ends anyway).
inline bool CancelButtonCloses(const TProgressState& s) { return !s.noCancel; }
// Whether closing the dialog cancels the order.
inline bool CloseCancelsOrder(const TProgressState& s) { return !s.noCancel; }

// The busy overlay's bar.
class TOverlayProgress {
 public:
  void Reset() { FMax = 0; FPosition = 0; FMarquee = false; }
  void SetMax(int aMax);
  void SetProgress(double aValue);
  void StepBy(double aDelta) { SetProgress(FPosition + aDelta); }
  void SetMarquee(bool aEnabled);
  int GetMax() const { return FMax; }
  int GetProgress() const { return static_cast<int>(FPosition + 0.5); }
  bool Marquee() const { return FMarquee; }

 private:
  int FMax = 0;
  double FPosition = 0;
  bool FMarquee = false;
};

}  // namespace zuv::shell
