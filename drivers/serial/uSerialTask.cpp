/*
 * Carries out the first-contact steps and the flash erase with progress reports, and links
 * channels to the tasks that measure them. Failures leave here as EZuv codes, apart from errors
 * the erase commands raise themselves.
 */
#include "drivers/serial/uSerialTask.h"

#include <cstdint>

#include "core/ubClasses.h"
#include "core/ubThread.h"
#include "drivers/serial/uSerialModel.h"

namespace zuv {

void TSerialTask::firstContactSteps(std::initializer_list<std::function<void()>> steps) {
  try {
    for (const auto& s : steps) {
      s();
      incProgress(1);
    }
  } catch (...) {
    throw EZuv(tecNO_ZUV_EXCEPTION);
  }
}

void TSerialTask::eraseFlash(TSerialCommand& c, int busyPolls) {
  constexpr int kMaxPauses = 20;
  auto startProgress = [this](int max) {
    if (TZuvThread* w = Worker()) w->startProgress(max);
  };
  c.F10_1_WakeUp();
  SleepMs(10);
  const std::uint8_t type = c.F10_5_GetFormatType();
  bool failed = false;
  if (type == 3) {
    startProgress(250);
    c.F10_6_EraseChip();
    // Counts as failed until the busy flag clears, with up to 250 polls a second apart.
    failed = true;
    for (int i = 0; i < 250; ++i) {
      incProgress(1);
      if (!c.F10_3_IsBusy()) {
        failed = false;
        break;
      }
      SleepMs(1000);
    }
  } else {
    const int units = type == 1 ? 4096 : type == 2 ? 33 : 1024;
    const int pause = type == 2 ? 500 : 100;
    startProgress(units);
    for (int u = units - 1; u >= 0 && !failed; --u) {
      if (type == 2)
        c.F10_6_EraseSector(static_cast<std::uint16_t>(u));
      else
        c.F10_6_EraseBlock(static_cast<std::uint16_t>(u));
      incProgress(1);
      int pauses = 0;
      for (int poll = 0; poll < busyPolls && c.F10_3_IsBusy() && pauses < kMaxPauses; ++poll) {
        SleepMs(pause);
        ++pauses;
      }
      failed = pauses >= 19;
    }
  }
  // A timeout is only noted in failed up to here, so the sleep command still goes out before
  // tecFORMAT is raised.
  c.F10_2_Sleep();
  SleepMs(10);
  if (failed) throw EZuv(tecFORMAT);
}

// A channel listed by two tasks keeps the later one. The second pass finds unlinked channels by a
// negative MTaskNo, so the numbers must be negative beforehand. A task that is not a TMTaskSerial
// makes the cast throw std::bad_cast.
void TSerialTask::linkChannelsToTasks(TZUV& w) {
  for (int k = 0; k < w.MTasks().Count(); ++k)
    for (int ch : dynamic_cast<const TMTaskSerial&>(*w.MTasks()[k]).Channels())
      if (ch >= 0 && ch < w.Channels().Count()) w.Channels()[ch]->MTaskNo = k;
  for (int i = 0; i < w.Channels().Count(); ++i)
    if (w.Channels()[i]->MTaskNo < 0) throw EZuv(tecCHANNEL_INVALID);
}

}  // namespace zuv
