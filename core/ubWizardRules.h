// The rules of the wizard base that need no window.
#pragma once
#include <functional>

namespace zuv {

// Finish: the wizard's own result when there is no logger or the logger
// still takes orders; 2 (cancel) otherwise, so no order is started for a
// logger that became unsupported, is to be replaced or waits for its
// initial read. `apply` runs only in the first case.
inline int WizardFinishResult(bool hasController, bool acceptsLoggerOrders, const std::function<int()>& apply) {
  if (hasController && !acceptsLoggerOrders) return 2;
  return apply ? apply() : 1;
}

// The page a wizard opens on: 0, or 1 when it has more than one page and
// is to skip the first; -1 without pages.
inline int WizardStartPage(int pageCount, bool skipFirstPage) {
  if (pageCount <= 0) return -1;
  return pageCount > 1 && skipFirstPage ? 1 : 0;
}

// The Back button shows only from two pages on.
inline bool WizardShowsBack(int pageCount) { return pageCount >= 2; }

}  // namespace zuv
