#include <gtest/gtest.h>

#include "drivers/zuv610c/setup/uCalibrationZUV610c.h"
#include "drivers/zuv610c/uZUV610c.h"

namespace zuv {
namespace {

TEST(CalibrationZUV610c, ListsOnlyChannelsOfVisibleTasks) {
  // Task 0 visible, task 1 hidden; each case is one channel.
  struct Case {
    int task;
    bool enabled;
    std::uint8_t option;
    bool listed;
  } cases[] = {
      {0, true, 0, true},
      {1, true, 0, false},   // hidden task, even though enabled and adjustable
      {2, true, 0, false},   // names no task of the model
      {-1, true, 0, false},  // no task at all
      {0, false, 0, false},
      {0, true, 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "task " << c.task << " enabled " << c.enabled << " option " << int(c.option));
    auto m = CreateObject<TZUV610c>();
    for (int k = 0; k < 2; ++k) {
      auto t = CreateObject<TMTaskZUV610c>();
      t->task_config = k == 1 ? 1 : 0x10;  // bit 0 hides; other bits do not
      m->MTasks().Add(std::move(t));
    }
    auto ch = CreateObject<TChannelZUV610c>();
    ch->Enabled = c.enabled;
    ch->MTaskNo = c.task;
    ch->DeviceInfo.nOption = c.option;
    m->Channels().Add(std::move(ch));
    EXPECT_EQ(CalibrationRows(*m, CalibrationFamilyZUV610c()).size(), c.listed ? 1u : 0u);
  }
}

}  // namespace
}  // namespace zuv
