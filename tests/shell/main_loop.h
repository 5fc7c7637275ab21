#pragma once
// The main loop of a test that needs no display: run until something holds.

#include <chrono>
#include <functional>

namespace velmarin::shell::testing {

// Runs the main loop until `condition` holds; false when `limit` (a safety
// net only) passed first. The loop sleeps until something happens, so an
// answer is seen as soon as it arrives.
bool pump_until(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(60));

// Runs the main loop for a moment, for X round trips to settle.
void pump_for(std::chrono::milliseconds duration);

}  // namespace velmarin::shell::testing
