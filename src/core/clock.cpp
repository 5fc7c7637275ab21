#include "core/clock.h"

namespace velmarin {

SystemTime SystemClock::now() { return std::chrono::system_clock::now(); }

SteadyTime SystemClock::steady_now() { return std::chrono::steady_clock::now(); }

bool SystemClock::sleep_for(Duration duration, std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  wake.wait_for(lock, stop, duration, [] { return false; });
  return !stop.stop_requested();
}

Clock& system_clock() {
  static SystemClock clock;
  return clock;
}

// The steady instant starts far from its epoch, so that instants a test
// computes before it stay valid.
ManualClock::ManualClock(SystemTime start) : now_(start), steady_(SteadyTime{} + std::chrono::hours(24 * 365)) {}

SystemTime ManualClock::now() {
  std::lock_guard lock(mutex_);
  return now_;
}

SteadyTime ManualClock::steady_now() {
  std::lock_guard lock(mutex_);
  return steady_;
}

bool ManualClock::sleep_for(Duration duration, std::stop_token stop) {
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

void ManualClock::advance(Duration duration) {
  std::lock_guard lock(mutex_);
  now_ += duration;
  steady_ += duration;
  changed_.notify_all();
}

void ManualClock::set_time(SystemTime time) {
  std::lock_guard lock(mutex_);
  now_ = time;
  changed_.notify_all();
}

void ManualClock::set_auto_advance(bool enabled) {
  std::lock_guard lock(mutex_);
  auto_advance_ = enabled;
  changed_.notify_all();
}

std::vector<Duration> ManualClock::sleeps() const {
  std::lock_guard lock(mutex_);
  return sleeps_;
}

bool ManualClock::wait_for_sleeps(std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return sleeps_.size() >= count; });
}

}  // namespace velmarin
