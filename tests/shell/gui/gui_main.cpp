// The test main of the window tests: it owns the QApplication, offscreen
// unless the caller chose another platform.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QApplication>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

namespace {

// A window test that is still running after this long is stuck (the test
// runner gives up on it a minute later): the stacks of all its threads go
// to the log first, so that the wait it is stuck in can be seen.
constexpr auto kStuckAfter = std::chrono::seconds(240);

std::atomic<std::int64_t> g_testStart{0};  // steady-clock seconds; 0 between tests

std::int64_t Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class StartTimes : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { g_testStart = Now(); }
  void OnTestEnd(const ::testing::TestInfo&) override { g_testStart = 0; }
};

void WatchForAStuckTest() {
  ::testing::UnitTest::GetInstance()->listeners().Append(new StartTimes);
  std::thread([] {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::seconds(240));
      const std::int64_t start = g_testStart.load();
      if (start != 0 && Now() - start > kStuckAfter.count()) break;
    }
    std::fprintf(stderr, "\nThe test is stuck; the stacks of its threads:\n");
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    const std::string gdb = "gdb -p " + std::to_string(::getpid()) +
                            " -batch -nx -ex 'set pagination off' -ex 'thread apply all bt' 1>&2 2>/dev/null";
    if (std::system(gdb.c_str()) != 0) std::fprintf(stderr, "(gdb could not attach)\n");
    std::abort();
  }).detach();
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  WatchForAStuckTest();
  return RUN_ALL_TESTS();
}
