#include "support/eventually.h"

#include <thread>

namespace velmarin::testing {

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds safety_net) {
  const auto deadline = std::chrono::steady_clock::now() + safety_net;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace velmarin::testing
