// Writes small data files with the program's own writer for the catalogue
// and view tests: one value a second from `start` (ns) on each channel.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/ubZuvZip.h"

namespace zuv::datafiles::testing {

struct ChannelSpec {
  std::string name;
  int values;
};

inline void WriteDataFile(const std::string& path, std::vector<ChannelSpec> channels, std::int64_t start = 0,
                          const std::string& sn = "4711", const std::string& logger = "Cellar") {
  constexpr std::int64_t kSecond = 1'000'000'000;
  TZuvZipWriteFile w;
  ASSERT_TRUE(w.OpenFile(path));
  for (std::size_t c = 0; c < channels.size(); ++c) {
    TZuvZipChannel* ch = w.AddChannel(static_cast<int>(c));
    ch->SetName(channels[c].name);
    ch->SetUnit("°C");
    ch->SetZuvName(logger);
    ch->SetZuvModel("ZUV610");
    ch->SetZuvSN(sn);
    for (int i = 0; i < channels[c].values; ++i) ch->AddValue(start + i * kSecond, static_cast<float>(i));
  }
  w.CloseFile();
}

}  // namespace zuv::datafiles::testing
