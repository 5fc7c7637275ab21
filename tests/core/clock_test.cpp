#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/clock.h"
#include "core/task_pool.h"

namespace velmarin {
namespace {

using namespace std::chrono_literals;

TEST(ManualClock, SleeperWakesOnlyWhenTimeReachesItsDeadline) {
  ManualClock clock;
  const SystemTime start = clock.now();
  std::atomic<bool> woke{false};
  std::jthread sleeper([&](std::stop_token stop) {
    EXPECT_TRUE(clock.sleep_for(5000ms, stop));
    woke = true;
  });
  ASSERT_TRUE(clock.wait_for_sleeps(1));
  clock.advance(4999ms);
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(woke);
  clock.advance(1ms);
  sleeper.join();
  EXPECT_TRUE(woke);
  EXPECT_EQ(clock.now() - start, 5000ms);
  EXPECT_EQ(clock.sleeps(), std::vector<Duration>{5000ms});
}

TEST(ManualClock, StopRequestCutsASleepShort) {
  ManualClock clock;
  std::atomic<bool> result{true};
  std::jthread sleeper([&](std::stop_token stop) { result = clock.sleep_for(1h, stop); });
  ASSERT_TRUE(clock.wait_for_sleeps(1));
  sleeper.request_stop();
  sleeper.join();
  EXPECT_FALSE(result);
}

TEST(ManualClock, AutoAdvanceMovesTimeWithoutBlocking) {
  ManualClock clock;
  clock.set_auto_advance(true);
  const SystemTime start = clock.now();
  std::stop_source never;
  EXPECT_TRUE(clock.sleep_for(2500ms, never.get_token()));
  EXPECT_TRUE(clock.sleep_for(5000ms, never.get_token()));
  EXPECT_EQ(clock.now() - start, 7500ms);
}

TEST(SystemClock, StopRequestEndsALongSleepPromptly) {
  std::stop_source stop;
  std::jthread stopper([&] {
    std::this_thread::sleep_for(50ms);
    stop.request_stop();
  });
  EXPECT_FALSE(system_clock().sleep_for(1h, stop.get_token()));
}

TEST(TaskPool, RunsTasksAndSurvivesExceptions) {
  TaskPool pool(2);
  auto failing = pool.submit([]() -> int { throw std::runtime_error("boom"); });
  EXPECT_THROW(failing.get(), std::runtime_error);
  auto answer = pool.submit([] { return 42; });
  EXPECT_EQ(answer.get(), 42);
  pool.post([] { throw std::runtime_error("posted"); });
  EXPECT_EQ(pool.submit([] { return 7; }).get(), 7);
}

TEST(LoopThread, StopsOnRequest) {
  std::atomic<int> turns{0};
  {
    LoopThread loop("test loop", [&](std::stop_token stop) {
      while (system_clock().sleep_for(1ms, stop)) ++turns;
    });
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_GT(turns.load(), 0);
}

}  // namespace
}  // namespace velmarin
