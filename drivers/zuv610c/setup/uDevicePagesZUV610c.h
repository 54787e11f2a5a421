// The page models of the ZUV610C's device wizard: the logger name and the
// channel page. Each fills from the wizard's copy of the model, stores into
// it and says what keeps Finish from going on.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "drivers/zuv610c/uZUV610c.h"
#include "shell/setup/ubDeviceChannels.h"

namespace zuv {

// The basic-settings page: the logger name as typed.
struct TDeviceNamePageZUV610c {
  // What the field takes at most; the logger itself keeps fewer (validate).
  static constexpr int kFieldLength = 24;
  std::string name;

  void fill(const TZUV610c& m) { name = m.ZUVNAME; }
  void store(TZUV610c& m) const { m.ZUVNAME = name; }
  // The message that blocks Finish: the logger keeps kZuvNameMaxLength
  // bytes of Latin-1, one per character.
  std::optional<std::string> validate() const;
};

// The channel page: the channels listed (enabled, on a task that is not
// hidden) by their positions in the model, and their grid rows.
struct TDeviceChannelPageZUV610c : shell::TDeviceChannelList {
  void fill(const TZUV610c& m);
  // The row of a channel position, -1 when it is not listed.
  int rowOfChannel(int channel) const;
};

// A channel is listed when it is enabled and its task is not hidden; a
// task position outside the list counts as not hidden, as the setup
// report counts it.
bool DeviceChannelListedZUV610c(const TZUV610c& m, int channel);

}  // namespace zuv
