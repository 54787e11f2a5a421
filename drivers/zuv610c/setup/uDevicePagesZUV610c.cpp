/*
 * Checks the logger name and picks the channels that the device wizard's pages show.
 */
#include "drivers/zuv610c/setup/uDevicePagesZUV610c.h"

#include "core/ucLanguage.h"
#include "platform/LoggerText.h"

namespace zuv {

std::optional<std::string> TDeviceNamePageZUV610c::validate() const {
  std::string bytes;
  // The length counts after conversion: "ü" takes two bytes in UTF-8 but one in Latin-1. A name
  // that cannot be converted gets the same message as one that is too long.
  if (TryUtf8ToLatin1(name, bytes) && bytes.size() <= kZuvNameMaxLength) return std::nullopt;
  return FormatLangString(rsLoggerNameTooLong, static_cast<int>(kZuvNameMaxLength));
}

bool DeviceChannelListedZUV610c(const TZUV610c& m, int channel) {
  const TChannelZUV610c* ch = channel >= 0 && channel < m.Channels().Count() ? m.Channel(channel) : nullptr;
  if (ch == nullptr || !ch->Enabled) return false;
  const bool validTask = ch->MTaskNo >= 0 && ch->MTaskNo < m.MTasks().Count();
  return !validTask || !m.MTasks()[ch->MTaskNo]->isHidden();
}

void TDeviceChannelPageZUV610c::fill(const TZUV610c& m) {
  channels.clear();
  for (int i = 0; i < m.Channels().Count(); ++i)
    if (DeviceChannelListedZUV610c(m, i)) channels.push_back(i);
}

// With channels 0, 2 and 5 listed, position 2 is row 1 and position 1 gives -1.
int TDeviceChannelPageZUV610c::rowOfChannel(int channel) const {
  for (std::size_t r = 0; r < channels.size(); ++r)
    if (channels[r] == channel) return static_cast<int>(r);
  return -1;
}

}  // namespace zuv
