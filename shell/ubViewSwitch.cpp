/*
 * Turns requests to show a view into from/to pairs that the caller carries out. Before the main
 * host is ready a request is only stored, a later one replacing it, and mainHostReady replays it
 * through the same change step.
 */
#include "shell/ubViewSwitch.h"

namespace zuv::shell {

std::optional<TViewChange> TViewSwitchState::activate(int view, bool byUser) {
  if (view == kNoView) return std::nullopt;
  if (!FMainHostReady) {
    FPending = view;
    FPendingByUser = byUser;
    return std::nullopt;
  }
  return change(view, byUser);
}

std::optional<TViewChange> TViewSwitchState::mainHostReady() {
  FMainHostReady = true;
  if (FPending == kNoView) return std::nullopt;
  const int v = FPending;
  // Emptied before the change, so a second mainHostReady call replays nothing.
  FPending = kNoView;
  return change(v, FPendingByUser);
}

std::optional<TViewChange> TViewSwitchState::change(int view, bool byUser) {
  if (FCurrent == view) return std::nullopt;
  TViewChange c{FCurrent, view};
  FPrevious = FCurrent;
  FCurrent = view;
  FInitialViewActivated = true;
  if (byUser) FViewChangedByUser = true;
  return c;
}

void TViewSwitchState::forget(int view) {
  if (FPrevious == view) FPrevious = kNoView;
  if (FPending == view) FPending = kNoView;
}

}  // namespace zuv::shell
