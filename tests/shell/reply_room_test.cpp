// The bound on the replies that wait for the line to the windows.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "shell/reply_room.h"

namespace velmarin::shell {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// A large reply waits while others fill the room and goes once they have
// been written; small ones and one alone go whatever their size.
TEST(ReplyRoom, LargeRepliesWaitForRoom) {
  ReplyRoom room(10 * kMiB);
  ASSERT_TRUE(room.enter(8 * kMiB));
  EXPECT_TRUE(room.enter(100));
  std::atomic<bool> entered{false};
  std::thread waiter([&] { entered = room.enter(4 * kMiB); });
  EXPECT_FALSE(entered);
  room.leave(8 * kMiB);
  waiter.join();
  EXPECT_TRUE(entered);

  ReplyRoom small(kMiB);
  EXPECT_TRUE(small.enter(50 * kMiB));
}

// The line's end turns every waiting builder away, and every later one.
TEST(ReplyRoom, TheLinesEndLetsEveryWaiterGo) {
  ReplyRoom room(2 * kMiB);
  ASSERT_TRUE(room.enter(2 * kMiB));
  std::atomic<int> answers{0};
  std::atomic<int> refused{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      if (!room.enter(2 * kMiB)) ++refused;
      ++answers;
    });
  }
  room.close();
  for (auto& waiter : waiters) waiter.join();
  EXPECT_EQ(answers, 3);
  EXPECT_EQ(refused, 3);
  EXPECT_FALSE(room.enter(10));
}

}  // namespace
}  // namespace velmarin::shell
