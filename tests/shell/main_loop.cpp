#include "main_loop.h"

#include <glib.h>

namespace velmarin::shell::testing {

bool pump_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Wakes the loop now and then, for a condition that no event changes
  // (a file, another process).
  const GSourceFunc wake = [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; };
  const guint ticker = g_timeout_add(10, wake, nullptr);
  bool held = condition();
  while (!held && std::chrono::steady_clock::now() <= deadline) {
    g_main_context_iteration(nullptr, TRUE);
    held = condition();
  }
  g_source_remove(ticker);
  return held;
}

void pump_for(std::chrono::milliseconds duration) {
  const auto end = std::chrono::steady_clock::now() + duration;
  pump_until([&] { return std::chrono::steady_clock::now() > end; }, duration + std::chrono::seconds(1));
}

}  // namespace velmarin::shell::testing
