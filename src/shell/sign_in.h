#pragma once
// The sign-in started from this app. Any web page can open a velmarin://
// login callback, so a callback is acted on only while a sign-in begun
// here is pending; otherwise a stranger could link the app to the
// stranger's account and receive everything it captures.
//
// Thread contract: every method may be called from any thread.

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace velmarin::shell {

using SteadyTime = std::chrono::steady_clock::time_point;

inline constexpr std::chrono::minutes kSignInWindow{10};

class SignInGuard {
 public:
  // Starts a sign-in: a new random 128-bit state as 32 lower-case hex
  // digits, pending for ten minutes from `now`. Replaces a pending one.
  std::string begin(SteadyTime now);

  // Whether a callback carrying `state` (none when it carries no state key)
  // may be acted on at `now`: a sign-in must be pending, and a given state
  // must match it. An accepted callback uses the pending sign-in up; a
  // refused one leaves it pending.
  bool accept(const std::optional<std::string>& state, SteadyTime now);

 private:
  std::mutex mutex_;
  std::optional<std::string> state_;
  SteadyTime expires_{};
};

// Compares two texts in time that depends only on their lengths.
bool equal_in_constant_time(std::string_view a, std::string_view b);

}  // namespace velmarin::shell
