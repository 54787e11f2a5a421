// Runs queued work on the GUI thread: the core's TGuiInvoker as Qt does it.
#pragma once
#include "core/ubClasses.h"

namespace zuv {

class TQtGuiInvoker : public TGuiInvoker {
 public:
  void Queue(std::function<void()> fn) override;
};

}  // namespace zuv
