/*
 * Checks the messages that workers send to windows: how order, kind and value are packed into one
 * 32-bit parameter, which texts orders and exceptions carry, and when a post is refused, repeated
 * or let through. The posting tests use real MessageQueue objects and look at what arrives in
 * them. They share the global ApplicationClosing flag and, in a worker, a termination flag set per
 * thread; both decide whether a message goes out.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/ubExceptions.h"
#include "core/ubMessages.h"
#include "core/utOrder.h"

namespace zuv {
namespace {

// Every test leaves the closing flag as it found it.
struct Messages : ::testing::Test {
  // This runs even when a failed ASSERT has left the test early, so a set flag cannot make the
  // posts of later tests fail.
  void TearDown() override { ApplicationClosing = false; }
};

TEST_F(Messages, PackAndUnpack) {
  // Order 20 (0x14) fills the top byte, kind 1 the next, and value 25 (0x0019) the low 16 bits.
  EXPECT_EQ(PackMessageParam(20, 1, 25), 0x14010019u);
  const TMessageParam p = UnpackMessageParam(0x14010019u);
  EXPECT_EQ(p.order, orderWriteSetup);
  EXPECT_EQ(p.kind, msgEXCEPTION);
  EXPECT_EQ(p.value, 25);
  // Only the low 16 bits of the value survive; -1 comes back as 0xFFFF.
  EXPECT_EQ(PackMessageParam(0, 0, 0x12345), 0x2345u);
  EXPECT_EQ(UnpackMessageParam(PackMessageParam(28, 6, static_cast<std::uint32_t>(-1))).value, 0xFFFF);
  EXPECT_EQ(UnpackMessageParam(PackMessageParam(28, 6, 0)).order, orderCheckProtection);
}

TEST_F(Messages, OrderTexts) {
  EXPECT_EQ(OrderToText(orderStartRealTime), "orderStartRealTime");
  EXPECT_EQ(OrderToText(orderStartAndSave), "Record Start");
  EXPECT_EQ(OrderToText(orderReadInitialInfo), "Initialization");
  EXPECT_EQ(OrderToText(orderWriteSetupAndStartAndSave), "Apply Configuration");
  EXPECT_EQ(OrderToText(orderCheckProtection), "orderCheckProtection");
  EXPECT_EQ(OrderToText(static_cast<TOrder>(200)), "200");
}

TEST_F(Messages, ExceptionTexts) {
  const EZuv e(tecLOGGER_LOCKED);
  EXPECT_STREQ(e.what(), "ZUV Exception: 25");
  EXPECT_EQ(e.ExceptionCode, 25);
  const EZuv plain(kTaskNotCompleted);
  EXPECT_EQ(plain.ExceptionCode, tecNO_ZUV_EXCEPTION);
  EXPECT_STREQ(plain.what(), "Task not completed successfully!");
  EXPECT_EQ(tecRECORD_CHANGE_FAILED, 28);
}

TEST_F(Messages, PostIfAliveRefusesWhenClosingOrGone) {
  MessageQueue q;
  EXPECT_TRUE(PostMessageIfAlive(q.handle(), WM_ZUV_FINISHED, 7, orderStop, msgOK, 1));
  auto m = q.tryTake();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->msg, WM_ZUV_FINISHED);
  EXPECT_EQ(m->wparam, 7u);
  EXPECT_EQ(m->lparam, PackMessageParam(orderStop, msgOK, 1));

  EXPECT_FALSE(PostMessageIfAlive(0, WM_ZUV_FINISHED, 0, 0, 0, 0));
  WindowHandle gone;
  {
    MessageQueue temp;
    gone = temp.handle();
  }
  EXPECT_FALSE(IsWindow(gone));
  EXPECT_FALSE(PostMessageIfAlive(gone, WM_ZUV_FINISHED, 0, 0, 0, 0));

  // A full queue is not retried.
  q.setCapacity(1);
  EXPECT_TRUE(PostMessageIfAlive(q.handle(), WM_ZUV_PROGRESS, 0, 0, msgSTART, 0));
  EXPECT_FALSE(PostMessageIfAlive(q.handle(), WM_ZUV_PROGRESS, 0, 0, msgSTART, 0));
  // Capacity 0 lifts the limit. With the queue also emptied, the refusal below cannot come from a
  // full queue.
  q.setCapacity(0);
  q.tryTake();

  ApplicationClosing = true;
  EXPECT_FALSE(PostMessageIfAlive(q.handle(), WM_ZUV_FINISHED, 0, 0, 0, 0));
  EXPECT_EQ(q.size(), 0u);
  // Without the window check the retrying post still goes out.
  PostMessageRetry(q.handle(), WM_ZUV_FINISHED, 0, 42, false, false);
  EXPECT_EQ(q.size(), 1u);
  PostMessageRetry(q.handle(), WM_ZUV_FINISHED, 0, 42, true, false);
  EXPECT_EQ(q.size(), 1u);
}

TEST_F(Messages, RetryWaitsForRoomAndHonoursTermination) {
  MessageQueue q(1);
  q.post(WM_ZUV_PROGRESS, 0, 0);
  std::thread drain([&] {
    // Frees the one slot after the sender has met a full queue a few times.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    q.tryTake();
  });
  PostMessageRetry(q.handle(), WM_ZUV_FINISHED, 3, 99, true, false);
  drain.join();
  auto m = q.tryTake();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->lparam, 99u);

  std::atomic<bool> terminated{true};
  std::thread worker([&] {
    // The flag applies to the calling thread, so it is set inside the worker. It points to a local
    // variable and is taken back before the thread ends.
    SetCurrentThreadTerminationFlag(&terminated);
    PostMessageRetry(q.handle(), WM_ZUV_FINISHED, 0, 1, true, false);
    // The last argument lets this post through in spite of termination; the post before it is
    // dropped, so only value 2 arrives.
    PostMessageRetry(q.handle(), WM_ZUV_FINISHED, 0, 2, true, true);
    SetCurrentThreadTerminationFlag(nullptr);
  });
  worker.join();
  m = q.tryTake();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->lparam, 2u);
  EXPECT_FALSE(q.tryTake());
}

TEST_F(Messages, RegisteredMessagesAreStableAndDistinct) {
  EXPECT_NE(MsgDataFilesChanged, MsgMainHostReady);
  EXPECT_GE(MsgDataFilesChanged, 0xC000u);
  // Registering the same name again yields the id already given.
  EXPECT_EQ(RegisterWindowMessageId("ZUV.DOVRANE.MSG.V1"), MsgDataFilesChanged);
}

}  // namespace
}  // namespace zuv
