#pragma once
// Time that moves only when a test says so. Thread-safe.
//
// `advance` moves the wall time and the steady instant together;
// `set_time` steps the wall time alone. Sleeps end by the steady instant.
// In manual mode a sleeper blocks until `advance` moves the time past its
// deadline (or a stop is requested). In auto-advance mode every sleep moves
// the time forward by its duration and returns at once, so a loop can be
// run step by step on the test's own thread.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <vector>

#include "core/clock.h"

namespace velmarin::testing {

class ManualClock final : public Clock {
 public:
  // The steady instant starts far from its epoch, so that instants a test
  // computes before it stay valid.
  explicit ManualClock(SystemTime start = SystemTime{} + std::chrono::hours(24 * 365 * 56))
      : now_(start), steady_(SteadyTime{} + std::chrono::hours(24 * 365)) {}

  SystemTime now() override {
    std::lock_guard lock(mutex_);
    return now_;
  }

  SteadyTime steady_now() override {
    std::lock_guard lock(mutex_);
    return steady_;
  }

  bool sleep_for(Duration duration, std::stop_token stop) override {
    std::unique_lock lock(mutex_);
    sleeps_.push_back(duration);
    changed_.notify_all();
    if (stop.stop_requested()) return false;
    if (auto_advance_) {
      now_ += duration;
      steady_ += duration;
      return true;
    }
    const SteadyTime deadline = steady_ + duration;
    changed_.wait(lock, stop, [&] { return steady_ >= deadline; });
    return steady_ >= deadline;
  }

  void advance(Duration duration) {
    std::lock_guard lock(mutex_);
    now_ += duration;
    steady_ += duration;
    changed_.notify_all();
  }

  // Steps the wall time alone, as setting the system clock or waking a
  // suspended laptop does.
  void set_time(SystemTime time) {
    std::lock_guard lock(mutex_);
    now_ = time;
    changed_.notify_all();
  }

  void set_auto_advance(bool enabled) {
    std::lock_guard lock(mutex_);
    auto_advance_ = enabled;
    changed_.notify_all();
  }

  // Every sleep requested so far, in order.
  std::vector<Duration> sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
  }

  // Blocks until at least `count` sleeps have started (or `timeout` of real
  // time passed, a safety net for a loop that never gets there); returns
  // whether they did.
  bool wait_for_sleeps(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return sleeps_.size() >= count; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  SystemTime now_;
  SteadyTime steady_;
  bool auto_advance_ = false;
  std::vector<Duration> sleeps_;
};

}  // namespace velmarin::testing
