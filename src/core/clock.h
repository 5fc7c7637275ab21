#pragma once
// The time seam of every loop with pauses (job worker, capture loop,
// meeting monitor): the current time, a steady instant for measuring how
// long something took, and sleeps that a stop request cuts short. Tests
// drive time with ManualClock instead of waiting.
//
// Wall time (`now`) is for what is stored or shown; it jumps when the
// system clock is set or the machine wakes from sleep. Every duration that
// decides something (a silence limit, an hourly window, a recording's
// length) is measured on the steady instant, which never jumps.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <vector>

#include "core/time.h"

namespace velmarin {

using Duration = std::chrono::milliseconds;
using SteadyTime = std::chrono::steady_clock::time_point;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual SystemTime now() = 0;
  virtual SteadyTime steady_now() = 0;
  // Waits for `duration`; returns false at once when `stop` is (or becomes)
  // requested, true when the whole duration passed.
  virtual bool sleep_for(Duration duration, std::stop_token stop) = 0;
};

// Real time.
class SystemClock final : public Clock {
 public:
  SystemTime now() override;
  SteadyTime steady_now() override;
  bool sleep_for(Duration duration, std::stop_token stop) override;
};

// The process-wide real clock.
Clock& system_clock();

// Time that moves only when a test says so. Thread-safe.
//
// `advance` moves the wall time and the steady instant together;
// `set_time` steps the wall time alone. Sleeps end by the steady instant.
// In manual mode a sleeper blocks until `advance` moves the time past its
// deadline (or a stop is requested). In auto-advance mode every sleep moves
// the time forward by its duration and returns at once, so a loop can be
// run step by step on the test's own thread.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(SystemTime start = SystemTime{} + std::chrono::hours(24 * 365 * 56));

  SystemTime now() override;
  SteadyTime steady_now() override;
  bool sleep_for(Duration duration, std::stop_token stop) override;

  void advance(Duration duration);
  // Steps the wall time alone, as setting the system clock or waking a
  // suspended laptop does.
  void set_time(SystemTime time);
  void set_auto_advance(bool enabled);

  // Every sleep requested so far, in order.
  std::vector<Duration> sleeps() const;
  // Blocks until at least `count` sleeps have started (or `timeout` of real
  // time passed, a safety net for a loop that never gets there); returns
  // whether they did.
  bool wait_for_sleeps(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(60));

 private:
  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  SystemTime now_;
  SteadyTime steady_;
  bool auto_advance_ = false;
  std::vector<Duration> sleeps_;
};

}  // namespace velmarin
