#pragma once
// Whose account a login token opens, as the service says. A login callback
// without the sign-in's state could come from any web page, with a
// stranger's token beside the owner's own address; only the service knows
// whose the token is, so that answer, never the link's, is what the user is
// asked about and what is stored.
//
// Thread contract: blocks for up to the time limit; call it off the main
// thread.

#include <chrono>
#include <optional>
#include <string>

#include "core/result.h"

namespace velmarin::shell {

inline constexpr std::chrono::seconds kAccountCheckTimeLimit{10};
// The answer names an account in a few hundred bytes.
inline constexpr std::size_t kAccountAnswerLimit = 64 * 1024;

struct ServiceAccount {
  std::string email;
  std::optional<std::string> name;
};

// Asks the service at `server_url` (the token check, with the token as the
// bearer) whose account `token` opens. Fails when the service cannot be
// reached, refuses the token, or answers without an e-mail address.
Result<ServiceAccount> account_of_token(const std::string& server_url, const std::string& device_id,
                                        const std::string& token,
                                        std::chrono::milliseconds time_limit = kAccountCheckTimeLimit);

}  // namespace velmarin::shell
