#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "core/clock.h"
#include "core/task_pool.h"
#include "support/eventually.h"
#include "support/manual_clock.h"

namespace velmarin {
namespace {

using namespace std::chrono_literals;
using testing::ManualClock;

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
    EXPECT_TRUE(testing::eventually([&] { return turns.load() > 0; }));
  }  // the destructor stops and joins; a loop that ignored the stop would hang here
  EXPECT_GT(turns.load(), 0);
}

TEST(ManualClock, WallStepsLeaveTheSteadyInstantAndSleepsAlone) {
  ManualClock clock;
  const SystemTime wall = clock.now();
  const SteadyTime steady = clock.steady_now();
  clock.advance(3s);
  EXPECT_EQ(clock.now() - wall, 3s);
  EXPECT_EQ(clock.steady_now() - steady, 3s);

  std::atomic<bool> woke{false};
  std::jthread sleeper([&](std::stop_token stop) {
    EXPECT_TRUE(clock.sleep_for(5000ms, stop));
    woke = true;
  });
  ASSERT_TRUE(clock.wait_for_sleeps(1));
  clock.set_time(wall + 24h);  // the wall clock jumps: the sleep goes on
  clock.set_time(wall - 24h);
  EXPECT_EQ(clock.steady_now() - steady, 3s);
  EXPECT_FALSE(woke);
  clock.advance(5000ms);
  sleeper.join();
  EXPECT_TRUE(woke);
  EXPECT_EQ(clock.now(), wall - 24h + 5000ms);
  EXPECT_EQ(clock.steady_now() - steady, 8s);
}

// A task that waits on a latch the test opens.
struct Latch {
  std::mutex mutex;
  std::condition_variable opened_changed;
  bool opened = false;
  void open() {
    std::lock_guard lock(mutex);
    opened = true;
    opened_changed.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex);
    opened_changed.wait(lock, [&] { return opened; });
  }
};

TEST(TaskPool, CloseDropsQueuedTasksAndRefusesNewOnes) {
  auto latch = std::make_shared<Latch>();
  auto started = std::make_shared<std::atomic<int>>(0);
  auto pool = std::make_unique<TaskPool>(1);
  EXPECT_TRUE(pool->post([latch, started] {
    ++*started;
    latch->wait();
  }));
  EXPECT_TRUE(pool->post([started] { ++*started; }));  // queued behind the first
  ASSERT_TRUE(testing::eventually([&] { return started->load() == 1; }));

  pool->close();
  EXPECT_FALSE(pool->post([started] { ++*started; }));
  auto refused = pool->submit([] { return 1; });
  EXPECT_THROW(refused.get(), std::future_error);
  // The running task outlives the deadline: it is left running and the
  // pool can go.
  EXPECT_FALSE(pool->wait_until(std::chrono::steady_clock::now()));
  pool.reset();
  latch->open();

  TaskPool finishing(2);
  EXPECT_TRUE(finishing.post([started] { ++*started; }));
  ASSERT_TRUE(testing::eventually([&] { return started->load() == 2; }));
  EXPECT_TRUE(finishing.wait_until(std::chrono::steady_clock::now() + testing::kSafetyNet));
  EXPECT_EQ(started->load(), 2);  // the dropped task never ran
}

TEST(LoopThread, JoinUntilLeavesALoopThatDoesNotStop) {
  LoopThread polite("polite", [](std::stop_token stop) { system_clock().sleep_for(1h, stop); });
  polite.request_stop();
  EXPECT_TRUE(polite.join_until(std::chrono::steady_clock::now() + testing::kSafetyNet));
  EXPECT_FALSE(polite.running());

  auto latch = std::make_shared<Latch>();
  LoopThread stuck("stuck", [latch](std::stop_token) { latch->wait(); });
  stuck.request_stop();
  EXPECT_FALSE(stuck.join_until(std::chrono::steady_clock::now()));
  EXPECT_FALSE(stuck.running());
  latch->open();
}

}  // namespace
}  // namespace velmarin
