/*
 * Sends named messages through a socket file in a scratch folder and checks delivery, file mode
 * and cleanup when the listener ends.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "platform/Broadcast.h"

namespace fs = std::filesystem;

namespace {

TEST(Broadcast, ListenerGetsEachMessageAndNobodyListeningIsNoError) {
  std::string tmpl = (fs::temp_directory_path() / "zuvbc.XXXXXX").string();
  const std::string dir = mkdtemp(tmpl.data());
  // No listener has made the socket yet, so sending just returns false.
  EXPECT_FALSE(zuv::SendBroadcast("ZUV.DOVRANE.MSG.V1", dir));
  std::mutex m;
  std::condition_variable cv;
  int got = 0;
  {
    zuv::TBroadcastListener listener("ZUV.DOVRANE.MSG.V1", [&] {
      std::lock_guard l(m);
      ++got;
      cv.notify_all();
    }, dir);
    ASSERT_TRUE(listener.Listening());
    EXPECT_EQ(fs::status(dir + "/ZUV.DOVRANE.MSG.V1.msg").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(zuv::SendBroadcast("ZUV.DOVRANE.MSG.V1", dir));
    EXPECT_TRUE(zuv::SendBroadcast("ZUV.DOVRANE.MSG.V1", dir));
    // Declared after the listener, so the mutex is released before the listener is destroyed and a
    // callback waiting for it can finish.
    std::unique_lock l(m);
    // Requires two calls for two messages; merging them would leave got at 1 until the timeout.
    EXPECT_TRUE(cv.wait_for(l, std::chrono::seconds(5), [&] { return got == 2; }));
  }
  // The listener took its socket with it.
  EXPECT_FALSE(fs::exists(dir + "/ZUV.DOVRANE.MSG.V1.msg"));
  EXPECT_FALSE(zuv::SendBroadcast("ZUV.DOVRANE.MSG.V1", dir));
  fs::remove_all(dir);
}

}  // namespace
