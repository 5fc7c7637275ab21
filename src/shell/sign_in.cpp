#include "shell/sign_in.h"

#include <sys/random.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <utility>

namespace velmarin::shell {
namespace {

std::string random_hex_state() {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) throw std::runtime_error("the system's random source failed");
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (const auto byte : bytes) {
    hex.push_back(kHex[byte >> 4]);
    hex.push_back(kHex[byte & 0xF]);
  }
  return hex;
}

}  // namespace

std::string SignInGuard::begin(SteadyTime now) {
  std::string state = random_hex_state();
  std::lock_guard lock(mutex_);
  state_ = state;
  expires_ = now + kSignInWindow;
  return state;
}

SignInGuard::Verdict SignInGuard::judge(const std::optional<std::string>& state, SteadyTime now) {
  std::lock_guard lock(mutex_);
  if (!pending(now)) return Verdict::not_started;
  if (state) {
    if (!equal_in_constant_time(*state, *state_)) return Verdict::wrong_state;
    state_.reset();
    return Verdict::accepted;
  }
  if (asked_for_) return Verdict::already_asking;
  asked_for_ = state_;
  return Verdict::ask_user;
}

bool SignInGuard::answer(bool confirmed, SteadyTime now) {
  std::lock_guard lock(mutex_);
  const std::optional<std::string> asked_for = std::exchange(asked_for_, std::nullopt);
  if (!confirmed || !pending(now) || asked_for != state_) return false;
  state_.reset();
  return true;
}

bool equal_in_constant_time(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return difference == 0;
}

}  // namespace velmarin::shell
