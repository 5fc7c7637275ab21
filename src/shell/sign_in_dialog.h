#pragma once
// The question a login callback without a state waits for: a native dialog
// that shows the account's e-mail address, so the user links only the
// account just signed in with in the browser, never one a web page forged.

#include <functional>
#include <string>
#include <string_view>

namespace velmarin::shell {

inline constexpr std::string_view kSignInConfirm = "Sign in";
inline constexpr std::string_view kSignInCancel = "Cancel";

// "Sign in as ada@example.org?"
std::string sign_in_question(std::string_view email);

// Shows the question on the main thread and calls `answer` there once the
// user chose: true for "Sign in", false for "Cancel" or a closed dialog.
// May be called from any thread.
void ask_to_confirm_sign_in(const std::string& email, std::function<void(bool confirmed)> answer);

}  // namespace velmarin::shell
