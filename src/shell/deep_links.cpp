#include "shell/deep_links.h"

#include "core/constants.h"
#include "core/http.h"
#include "core/log.h"
#include "core/stored_text.h"
#include "jobs/payloads.h"
#include "shell/links.h"
#include "shell/sign_in_account.h"

namespace velmarin::shell {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kSharePath = "/api/tray/proxy/share/";
constexpr std::string_view kLoginPath = "/login/desktop";

void handle_share_link(const DeepLinkContext& context, const UrlParts& url) {
  const std::string token = share_token(url.path);
  if (token.empty()) return;
  if (is_dot_segment_token(token)) {
    log_error("Share Import", "Invalid share token");
    return;
  }
  const std::string base_url = context.db->get_config("server_url").value_or(std::string(kDefaultServerUrl));
  auto import = [base_url, token, db = context.db, app = context.app](std::stop_token stop) {
    import_shared_note(base_url, token, *db, *app, std::move(stop));
  };
  if (!context.start_import(std::move(import))) {
    log_error("Share Import", "Refused a shared note: " + std::to_string(kImportsAtOnce + kImportsWaiting) +
                                  " imports are already running or waiting");
  }
}

struct LoginCallback {
  std::string token;
  std::optional<std::string> email;
  std::optional<std::string> name;
  std::optional<std::string> state;
};

// The callback's values; none without a token.
std::optional<LoginCallback> read_login_callback(const UrlParts& url) {
  const auto pairs = form_decode(url.query.value_or(""));
  const auto value = [&](const char* key) -> std::optional<std::string> {
    const auto found = pairs.find(key);
    return found == pairs.end() ? std::nullopt : std::optional<std::string>(found->second);
  };
  auto token = value("token");
  if (!token || token->empty()) return std::nullopt;
  return LoginCallback{
      .token = std::move(*token), .email = value("email"), .name = value("name"), .state = value("state")};
}

void complete_sign_in(const DeepLinkContext& context, const LoginCallback& callback) {
  db::Database& db = *context.db;
  (void)db.set_config("auth_token", callback.token);
  if (callback.email) (void)db.set_config("user_email", *callback.email);
  if (callback.name) (void)db.set_config("user_name", *callback.name);
  (void)db.set_config("ai_provider", "server");
  const std::string email = callback.email.value_or("");
  context.app->emit("auth-complete", OrderedJson{{"email", email}, {"name", callback.name.value_or("")}});
  log_info("Auth", "Desktop login complete: " + email);
}

constexpr std::string_view kStartFromSettings = "Start the sign-in from Velmarin's settings.";
constexpr std::string_view kNotThisSignIn = "The link did not belong to the sign-in started from Velmarin.";

void ignore_callback(const DeepLinkContext& context, std::string_view reason, std::string_view advice) {
  log_info("Auth", "Ignored login callback: " + std::string(reason));
  context.app->notify("Sign-in ignored", std::string(advice));
}

// The service's account, once it is the one the link names: the user is
// asked about it, and it is what a confirmed callback stores.
void confirm_account(const DeepLinkContext& context, LoginCallback callback, const ServiceAccount& account) {
  callback.email = account.email;
  if (account.name) callback.name = account.name;
  log_info("Auth", "Login callback without a state: asking the user to confirm the account");
  context.confirm_sign_in(account.email, [context, callback](bool confirmed) {
    if (context.sign_in->answer(confirmed, context.now())) {
      complete_sign_in(context, callback);
    } else if (confirmed) {
      ignore_callback(context, "the sign-in ended before it was confirmed", kStartFromSettings);
    } else {
      log_info("Auth", "Ignored login callback: the user cancelled it");
    }
  });
}

// Runs off the main thread: asks the service whose account the token opens.
void check_account_of_callback(const DeepLinkContext& context, const LoginCallback& callback) {
  const std::string server_url = context.db->get_config("server_url").value_or(std::string(kDefaultServerUrl));
  const std::string device_id = context.db->get_config("device_id").value_or("");
  const auto account = account_of_token(server_url, device_id, callback.token);
  if (!account) {
    (void)context.sign_in->answer(false, context.now());
    ignore_callback(context, "the service could not say whose account the token opens: " + account.error(),
                    kNotThisSignIn);
    return;
  }
  if (account->email != callback.email) {
    (void)context.sign_in->answer(false, context.now());
    ignore_callback(context, "the token opens another account than the link names", kNotThisSignIn);
    return;
  }
  confirm_account(context, callback, *account);
}

// A callback without a state may come from any web page, with a stranger's
// token beside the owner's own address: the service says whose account the
// token opens, and the user decides, seeing that account.
void ask_user_to_confirm(const DeepLinkContext& context, const LoginCallback& callback) {
  if (!callback.email || callback.email->empty()) {
    (void)context.sign_in->answer(false, context.now());
    ignore_callback(context, "no state, and no e-mail address to confirm", kNotThisSignIn);
    return;
  }
  if (!context.run_in_background([context, callback] { check_account_of_callback(context, callback); })) {
    (void)context.sign_in->answer(false, context.now());
    log_info("Auth", "Ignored login callback: the app is quitting");
  }
}

void handle_login_callback(const DeepLinkContext& context, const UrlParts& url) {
  const auto callback = read_login_callback(url);
  if (!callback) return;
  using Verdict = SignInGuard::Verdict;
  const Verdict verdict =
      context.sign_in ? context.sign_in->judge(callback->state, context.now()) : Verdict::not_started;
  switch (verdict) {
    case Verdict::accepted: complete_sign_in(context, *callback); return;
    case Verdict::ask_user: ask_user_to_confirm(context, *callback); return;
    case Verdict::wrong_state: ignore_callback(context, "wrong state", kNotThisSignIn); return;
    case Verdict::already_asking:
      // The open question is what the user sees; another notice would only
      // let a page pile them up.
      log_info("Auth", "Ignored login callback: another one is waiting for the user's answer");
      return;
    case Verdict::not_started: ignore_callback(context, "no sign-in started from this app", kStartFromSettings); return;
  }
}

// The reply body, refused beyond the size limit.
Result<http::Response> fetch_share(const std::string& url, std::stop_token stop, std::chrono::milliseconds time_limit) {
  http::Request request;
  request.url = url;
  request.timeout = time_limit;
  request.stop = std::move(stop);
  std::string body;
  bool too_large = false;
  auto response = http::send_streamed(request, [&](std::string_view piece) {
    if (body.size() + piece.size() > kShareBodyLimit) {
      too_large = true;
      return false;
    }
    body.append(piece);
    return true;
  });
  if (too_large) return fail("the reply is larger than 5 MiB");
  if (!response) return response;
  if (response->success()) response->body = std::move(body);
  return response;
}

std::optional<std::string> text_field(const Json& reply, const char* key) {
  const auto found = reply.find(key);
  if (found == reply.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace

SharedNote read_shared_note(const Json& reply) {
  SharedNote note;
  if (!reply.is_object()) return note;
  if (auto title = text_field(reply, "title")) note.title = *title;
  note.summary = text_field(reply, "summary");
  note.content = text_field(reply, "content");
  if (auto type = text_field(reply, "record_type")) note.record_type = *type;
  if (const auto tags = reply.find("tags"); tags != reply.end() && tags->is_array()) {
    Json texts = Json::array();
    for (const auto& tag : *tags) {
      if (tag.is_string()) texts.push_back(tag);
    }
    note.tags = to_compact(texts);
  }
  if (const auto meta = reply.find("meta"); meta != reply.end() && meta->is_object()) note.meta = to_compact(*meta);
  return note;
}

void import_shared_note(const std::string& base_url, const std::string& token, db::Database& db, AppHandle& app,
                        std::stop_token stop, std::chrono::milliseconds time_limit) {
  auto response = fetch_share(http::join_url(base_url, std::string(kSharePath) + token), std::move(stop), time_limit);
  if (!response) {
    log_error("Share Import", "Fetch failed: " + response.error());
    return;
  }
  if (!response->success()) {
    log_error("Share Import", "Server returned " + http::status_text(response->status));
    return;
  }
  auto reply = parse_json(response->body);
  if (!reply) {
    log_error("Share Import", "Parse failed: " + reply.error());
    return;
  }
  const SharedNote note = read_shared_note(*reply);
  if (auto sized = first_failure(
          {check_stored_text_size("The title", note.title), check_stored_text_size("The summary", note.summary),
           check_stored_text_size("The content", note.content), check_stored_text_size("The tags", note.tags),
           check_stored_text_size("The meta", note.meta), check_label_size("The type", note.record_type)});
      !sized) {
    log_error("Share Import", "Refused: " + sized.error());
    return;
  }
  auto id = db.insert_record({.record_type = note.record_type,
                              .title = note.title,
                              .summary = note.summary,
                              .content = note.content,
                              .tags = note.tags,
                              .source = "shared",
                              .meta = note.meta,
                              .jobs = {jobs::kEmbedJob}});
  if (!id) {
    log_error("Share Import", "Insert failed: " + id.error());
    return;
  }
  log_info("Share Import", "Created record " + *id + " from token " + log_excerpt(token));
  app.emit("navigate", OrderedJson{{"path", "/memories/" + *id}});
}

void handle_deep_link(const DeepLinkContext& context, const OrderedJson& payload) {
  if (!payload.is_array()) return;
  for (const auto& element : payload) {
    if (!element.is_string()) continue;
    const auto& text = element.get_ref<const std::string&>();
    if (text.size() > kDeepLinkLimit) {
      log_error("Deep Link", "Refused a link of " + std::to_string(text.size()) + " bytes (the limit is " +
                                 std::to_string(kDeepLinkLimit) + ")");
      continue;
    }
    const auto url = split_url(text);
    if (!url) continue;
    if (url->host == "share") {
      handle_share_link(context, *url);
    } else if (url->host == "auth" && url->path == "/callback") {
      handle_login_callback(context, *url);
    }
  }
}

std::string login_page_url(std::string_view state) {
  return std::string(kWebBaseUrl) + std::string(kLoginPath) + "?state=" + std::string(state);
}

}  // namespace velmarin::shell
