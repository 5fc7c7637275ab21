#pragma once
// The sign-in started from this app. Any web page can open a velmarin://
// login callback, so a callback is acted on only while a sign-in begun
// here is pending; otherwise a stranger could link the app to the
// stranger's account and receive everything it captures. A callback with
// the sign-in's state is ours; one without a state could come from any
// page, so it waits for the user to confirm the account in the app.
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

  enum class Verdict {
    accepted,        // the pending sign-in's state: act on it (the sign-in is used up)
    ask_user,        // no state: act only once the user confirms
    wrong_state,     // a state that is not the pending sign-in's
    already_asking,  // no state, while the user is being asked about another one
    not_started,     // no sign-in pending (none begun, used up or expired)
  };

  // What to do with a callback carrying `state` (none when it carries no
  // state key) at `now`. Only `accepted` uses the pending sign-in up; after
  // `ask_user` the guard waits for `answer`.
  Verdict judge(const std::optional<std::string>& state, SteadyTime now);

  // The user's answer about the callback without a state: true when it may
  // be acted on now, that is, the user confirmed and the sign-in asked
  // about is still pending (it is then used up). Declining leaves the
  // sign-in pending for the callback that carries its state.
  bool answer(bool confirmed, SteadyTime now);

 private:
  bool pending(SteadyTime now) const { return state_ && now < expires_; }

  std::mutex mutex_;
  std::optional<std::string> state_;
  SteadyTime expires_{};
  std::optional<std::string> asked_for_;  // the sign-in the user is being asked about
};

// Compares two texts in time that depends only on their lengths.
bool equal_in_constant_time(std::string_view a, std::string_view b);

}  // namespace velmarin::shell
