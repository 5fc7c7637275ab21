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
#include <stop_token>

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

}  // namespace velmarin
