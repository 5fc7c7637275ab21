// Linking an account by its access token, the update the start-up check
// found, and installing an update.

#include <chrono>

#include "commands/command_groups.h"
#include "core/constants.h"
#include "core/http.h"
#include "core/unicode.h"
#include "core/update_info.h"
#include "db/database.h"
#include "update/updater.h"

namespace velmarin::commands {
namespace {

using namespace std::chrono_literals;

constexpr auto kTokenCheckTimeout = 10s;
constexpr std::string_view kUsagePath = "/api/tray/proxy/usage";

// What the service answered to the token check, as far as it arrived.
struct TokenCheck {
  std::optional<long> status;  // set once the status line arrived
  std::string body;
};

// Asks the service whether `token` is accepted. The error is the whole
// text the page sees.
Result<OrderedJson> check_token(const std::string& url, const std::string& device_id, const std::string& token) {
  http::Request request;
  request.url = url;
  request.headers = {{"X-Device-Id", device_id}, {"Authorization", "Bearer " + token, true}};
  request.timeout = kTokenCheckTimeout;
  request.connect_timeout = kTokenCheckTimeout;

  TokenCheck check;
  auto sent = http::send_streamed(
      request,
      [&](std::string_view piece) {
        check.body.append(piece);
        return true;
      },
      [&](const http::Response& head) {
        check.status = head.status;
        return true;
      });
  const bool accepted = check.status && *check.status >= 200 && *check.status < 300;
  if (!sent) {
    // A failure after an accepting status line means the body could not be
    // read; before it, the service was not reached.
    if (accepted) return fail("Invalid response: " + sent.error());
    if (check.status) return fail("Token is invalid or expired. Please generate a new one.");
    return fail("Could not reach server: " + sent.error());
  }
  if (!sent->success()) return fail("Token is invalid or expired. Please generate a new one.");
  auto parsed = parse_json(check.body);
  if (!parsed) return fail("Invalid response: " + parsed.error());
  return OrderedJson(*parsed);
}

// Checks the token's form, has the service accept it, and only then stores
// it (trimmed) as the account token.
Result<OrderedJson> connect_token(db::Database& db, const ArgumentReader& arguments) {
  auto token_argument = arguments.text("token");
  if (!token_argument) return token_argument.take_error();

  const std::string token(unicode::trim(*token_argument));
  if (!token.starts_with(kAccountTokenPrefix)) {
    return fail("Invalid token format. Token should start with " + std::string(kAccountTokenPrefix));
  }

  const std::string server_url = db.get_config("server_url").value_or(std::string(kDefaultServerUrl));
  const std::string device_id = db.get_config("device_id").value_or("");
  const std::string url = http::join_url(server_url, kUsagePath);
  // A token must never cross the network in the clear.
  if (!http::is_https_or_loopback(url)) return fail("Could not reach server: the token is only sent over https");

  auto answer = check_token(url, device_id, token);
  if (!answer) return answer;
  if (auto stored = db.set_config("auth_token", token); !stored) return stored.take_error();
  return answer;
}

Result<OrderedJson> get_update_info(const CommandCall&) {
  OrderedJson info = OrderedJson::object();
  const auto update = pending_update();
  info["available"] = update.has_value();
  info["version"] = update ? OrderedJson(update->version) : OrderedJson(nullptr);
  info["notes"] = update ? OrderedJson(update->notes) : OrderedJson(nullptr);
  return info;
}

// Asks the feed anew and installs what it offers; the page restarts the
// program afterwards.
Result<OrderedJson> install_update(const CommandCall& call) {
  if (auto app = call.app(); !app) return app.take_error();
  auto installed = update::install_update(update::program_updater_settings());
  if (!installed) return installed.take_error();
  return OrderedJson(*installed);
}

}  // namespace

std::vector<CommandEntry> account_commands() {
  return {
      {"connect_token", Lane::slow, with_store(connect_token)},
      {"get_update_info", Lane::quick, get_update_info},
      {"install_update", Lane::slow, install_update},
  };
}

}  // namespace velmarin::commands
