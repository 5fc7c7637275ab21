#include "core/clock.h"

#include <condition_variable>
#include <mutex>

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

}  // namespace velmarin
