#pragma once
// velmarin:// links handed to the desktop: shared notes (velmarin://share/
// <token>) are fetched from the service and stored as memories; login
// callbacks (velmarin://auth/callback?token=...) store the account token,
// but only for a sign-in started from this app, and only once the service
// has named the token's account and the user has confirmed it when the
// callback carries no state.

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/app_handle.h"
#include "core/json.h"
#include "core/task_pool.h"
#include "db/database.h"
#include "shell/share_imports.h"
#include "shell/sign_in.h"
#include "shell/sign_in_dialog.h"

namespace velmarin::shell {

inline constexpr std::string_view kDeepLinkEvent = "deep-link://new-url";
inline constexpr std::chrono::seconds kShareImportTimeLimit{30};
inline constexpr std::size_t kShareBodyLimit = std::size_t{5} << 20;
// Longer links are refused before they are read: real ones are a few
// hundred bytes.
inline constexpr std::size_t kDeepLinkLimit = 8192;

using SignInConfirmation = std::function<void(const std::string& email, std::function<void(bool confirmed)> answer)>;

struct DeepLinkContext {
  std::shared_ptr<db::Database> db;
  std::shared_ptr<AppHandle> app;
  std::shared_ptr<SignInGuard> sign_in;
  std::function<SteadyTime()> now = [] { return std::chrono::steady_clock::now(); };
  // Queues one share import; false when it is refused. The desktop's
  // bounded imports (share_imports.h); tests may run it in place.
  std::function<bool(ShareImport)> start_import;
  // Asks the user about a login callback without a state; by default the
  // shell's dialog (sign_in_dialog.h).
  SignInConfirmation confirm_sign_in = ask_to_confirm_sign_in;
  // Runs the question to the service about such a callback's token away
  // from the main thread; false when it is refused. The shared pool; tests
  // may run it in place.
  std::function<bool(std::function<void()>)> run_in_background = [](std::function<void()> work) {
    return shared_pool().post(std::move(work));
  };
};

// The listener of "deep-link://new-url": `payload` is a JSON list of URL
// texts, handled in order. The event is for this listener alone: a login
// callback carries the account token, and no page reads links.
void handle_deep_link(const DeepLinkContext& context, const OrderedJson& payload);

// Fetches a shared note from `base_url` and stores it as a record with an
// "embed" job, then asks the main window to show it. Reports through log
// lines only. A stop requested through `stop` abandons the fetch.
void import_shared_note(const std::string& base_url, const std::string& token, db::Database& db, AppHandle& app,
                        std::stop_token stop = {}, std::chrono::milliseconds time_limit = kShareImportTimeLimit);

// The record fields a share reply gives (defaults for a reply that is not
// an object and for keys of another kind).
struct SharedNote {
  std::string title = "Shared Note";
  std::optional<std::string> summary;
  std::optional<std::string> content;
  std::string record_type = "note";
  std::optional<std::string> tags;  // compact JSON array of the texts in the reply's list
  std::optional<std::string> meta;  // compact JSON object
};
SharedNote read_shared_note(const Json& reply);

// The login page with the sign-in's state.
std::string login_page_url(std::string_view state);

}  // namespace velmarin::shell
