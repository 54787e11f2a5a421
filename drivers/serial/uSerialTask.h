// The task base of the serial packet families: the steps whose traffic the
// two firmwares share (first contact, flash erase) and the task links of the
// channels after a task read.
#pragma once
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>

#include "core/ubTask.h"
#include "drivers/serial/uSerialCommand.h"

namespace zuv {

class TSerialTask : public TTask {
 public:
  explicit TSerialTask(TBaseController* controller) : TTask(controller) {}

 protected:
  // The first-contact steps after the class read, one progress unit each;
  // any failure means no logger of this family answers.
  void firstContactSteps(std::initializer_list<std::function<void()>> steps);
  // Erases the flash the way its format type asks (chip, sectors or
  // blocks), one progress unit a chip second or a unit; after each unit the
  // busy flag is asked at most `busyPolls` times, with at most 20 pauses.
  // Raises tecFORMAT when the memory stays busy.
  void eraseFlash(TSerialCommand& c, int busyPolls);
  // A task read afresh from the logger joins the model with its `count`
  // channels from `first`.
  template <class Task>
  static void addReadTask(TZUV& w, std::unique_ptr<Task> fresh, int first, int count) {
    for (int j = 0; j < count; ++j) fresh->addChannel(first + j);
    w.MTasks().Add(std::move(fresh));
  }
  // Every channel gets the number of the task that measures it; a channel
  // without a task raises tecCHANNEL_INVALID.
  static void linkChannelsToTasks(TZUV& w);
};

}  // namespace zuv
