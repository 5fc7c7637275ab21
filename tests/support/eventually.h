#pragma once
// Waiting for something another thread or process does, instead of for a
// fixed time. The bound is only a safety net for a test that would
// otherwise hang: it is generous, so a loaded machine makes a test slower
// but never fails one that would have passed.

#include <chrono>
#include <functional>

namespace velmarin::testing {

inline constexpr std::chrono::seconds kSafetyNet{60};

// Polls `condition` until it holds (true) or `safety_net` passes (false).
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds safety_net = kSafetyNet);

}  // namespace velmarin::testing
