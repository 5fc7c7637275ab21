#include "shell/sign_in_account.h"

#include "core/http.h"
#include "core/json.h"

namespace velmarin::shell {
namespace {

// The token check of the account link, which answers for the token it is
// sent with.
constexpr std::string_view kTokenCheckPath = "/api/tray/proxy/usage";

std::optional<std::string> text_member(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace

Result<ServiceAccount> account_of_token(const std::string& server_url, const std::string& device_id,
                                        const std::string& token, std::chrono::milliseconds time_limit) {
  const std::string url = http::join_url(server_url, kTokenCheckPath);
  // A token must never cross the network in the clear.
  if (!http::is_https_or_loopback(url)) return fail("the token is only sent over https");
  http::Request request;
  request.url = url;
  request.headers = {{"X-Device-Id", device_id}, {"Authorization", "Bearer " + token, true}};
  request.timeout = time_limit;
  request.connect_timeout = time_limit;

  std::string body;
  bool too_large = false;
  auto sent = http::send_streamed(request, [&](std::string_view piece) {
    too_large = body.size() + piece.size() > kAccountAnswerLimit;
    if (!too_large) body.append(piece);
    return !too_large;
  });
  if (too_large) return fail("the service's answer is larger than 64 KiB");
  if (!sent) return fail("the service could not be asked: " + sent.error());
  if (!sent->success()) return fail("the service answered " + http::status_text(sent->status));
  auto answer = parse_json(body);
  if (!answer) return fail("the service's answer is not JSON: " + answer.error());
  if (!answer->is_object()) return fail("the service's answer names no account");
  auto email = text_member(*answer, "email");
  if (!email || email->empty()) return fail("the service's answer names no account");
  return ServiceAccount{.email = std::move(*email), .name = text_member(*answer, "name")};
}

}  // namespace velmarin::shell
