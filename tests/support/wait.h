#pragma once
// Waiting for a condition instead of for a fixed time: a test polls until
// the condition holds, with a generous bound only as a safety net, so a
// loaded machine makes it slower but never wrong.

#include <chrono>
#include <thread>

namespace velmarin::testing {

inline constexpr std::chrono::seconds kSafetyNet{60};

// True as soon as `condition()` holds; false when it still does not after
// `safety_net`.
template <class Condition>
bool wait_until(Condition condition, std::chrono::milliseconds safety_net = kSafetyNet) {
  const auto deadline = std::chrono::steady_clock::now() + safety_net;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace velmarin::testing
