// The rules of view switching, apart from the widgets: which view is
// current and previous, activations held back until the main window has
// reported that it is shown (only the last one counts), re-activation of
// the current view doing nothing, and whether a view may still switch to
// itself on its own. Views are numbered by the application object.
#pragma once
#include <optional>

namespace zuv::shell {

inline constexpr int kNoView = -1;

struct TViewChange {
  int from = kNoView;  // deactivated and hidden (kNoView: none)
  int to = kNoView;    // shown and activated
  bool operator==(const TViewChange&) const = default;
};

class TViewSwitchState {
 public:
  // The change to carry out now: none when held back or when `view` is
  // already current.
  std::optional<TViewChange> activate(int view, bool byUser);
  // The main window is shown: the held-back activation, if any.
  std::optional<TViewChange> mainHostReady();
  // A view that goes away is no longer previous or pending.
  void forget(int view);
  // True once the first view has been activated and the user has not
  // switched since.
  bool canAutoActivate() const { return FInitialViewActivated && !FViewChangedByUser; }

  int current() const { return FCurrent; }
  int previous() const { return FPrevious; }
  int pending() const { return FPending; }
  bool mainHostIsReady() const { return FMainHostReady; }
  bool viewChangedByUser() const { return FViewChangedByUser; }
  void setViewChangedByUser(bool v) { FViewChangedByUser = v; }

 private:
  std::optional<TViewChange> change(int view, bool byUser);
  int FCurrent = kNoView, FPrevious = kNoView, FPending = kNoView;
  bool FPendingByUser = false;
  bool FMainHostReady = false, FInitialViewActivated = false, FViewChangedByUser = false;
};

}  // namespace zuv::shell
