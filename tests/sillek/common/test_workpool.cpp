#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "sillek/common/uWorkPool.h"

using namespace sillek;

namespace {

// Every task runs exactly once and its writes are seen after Wait, with
// workers and with none (the waiting caller then runs everything).
TEST(WorkPool, EveryTaskRunsOnceBeforeWaitReturns) {
  for (int workers : {0, 1, 3}) {
    TWorkPool pool(workers);
    for (int round = 0; round < 20; ++round) {
      std::vector<int> hits(257, 0);
      TWorkGroup::ForEach(hits.size(), [&](std::size_t i) { hits[i] += static_cast<int>(i) + 1; }, pool);
      for (std::size_t i = 0; i < hits.size(); ++i) ASSERT_EQ(hits[i], static_cast<int>(i) + 1) << workers;
    }
  }
}

// The first error comes back from Wait after the other tasks have run; the
// group can be used again afterwards.
TEST(WorkPool, AnErrorComesBackAfterTheOtherTasksRan) {
  TWorkPool pool(2);
  TWorkGroup group(pool);
  std::atomic<int> ran{0};
  for (int i = 0; i < 50; ++i)
    group.Run([&, i] {
      ++ran;
      if (i == 7) throw std::runtime_error("task 7");
    });
  try {
    group.Wait();
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "task 7");
  }
  EXPECT_EQ(ran.load(), 50);
  group.Run([&] { ++ran; });
  EXPECT_NO_THROW(group.Wait());
  EXPECT_EQ(ran.load(), 51);
}

// Two groups from two threads share the pool; each waits only for its own.
TEST(WorkPool, GroupsOfTwoThreadsStayApart) {
  TWorkPool pool(2);
  std::atomic<long> sums[2] = {0, 0};
  auto feed = [&](int k) {
    for (int round = 0; round < 50; ++round) {
      TWorkGroup group(pool);
      for (int i = 1; i <= 10; ++i) group.Run([&, i] { sums[k] += i; });
      group.Wait();
      ASSERT_EQ(sums[k].load(), 55L * (round + 1));
    }
  };
  std::thread other(feed, 1);
  feed(0);
  other.join();
}

}  // namespace
