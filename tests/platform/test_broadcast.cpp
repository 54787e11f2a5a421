#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/Broadcast.h"

namespace fs = std::filesystem;

TEST(Broadcast, ListenerGetsEachMessageAndNobodyListeningIsQuiet) {
  const fs::path dir = fs::temp_directory_path() / ("zuv-bc-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  EXPECT_FALSE(zuv::BroadcastMessage("ZUV.DOVRANE.MSG.V1", 1, 0, dir.string()));

  std::mutex m;
  std::condition_variable cv;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> got;
  {
    zuv::TBroadcastListener l("ZUV.DOVRANE.MSG.V1", [&](std::uint64_t w, std::uint64_t p) {
      std::lock_guard g(m);
      got.push_back({w, p});
      cv.notify_all();
    }, dir.string());
    ASSERT_TRUE(l.Listening());
    // A second listener for the same name does not steal the socket.
    zuv::TBroadcastListener other("ZUV.DOVRANE.MSG.V1", [](std::uint64_t, std::uint64_t) {}, dir.string());
    EXPECT_FALSE(other.Listening());
    EXPECT_TRUE(zuv::BroadcastMessage("ZUV.DOVRANE.MSG.V1", 1234, 0, dir.string()));
    EXPECT_TRUE(zuv::BroadcastMessage("ZUV.DOVRANE.MSG.V1", 5, 6, dir.string()));
    std::unique_lock lk(m);
    ASSERT_TRUE(cv.wait_for(lk, std::chrono::seconds(5), [&] { return got.size() == 2; }));
    EXPECT_EQ(got[0], (std::pair<std::uint64_t, std::uint64_t>{1234, 0}));
    EXPECT_EQ(got[1], (std::pair<std::uint64_t, std::uint64_t>{5, 6}));
  }
  EXPECT_FALSE(fs::exists(zuv::BroadcastSocketPath("ZUV.DOVRANE.MSG.V1", dir.string())));
  EXPECT_FALSE(zuv::BroadcastMessage("ZUV.DOVRANE.MSG.V1", 1, 0, dir.string()));
  fs::remove_all(dir);
}
