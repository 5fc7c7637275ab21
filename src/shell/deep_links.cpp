#include "shell/deep_links.h"

#include <thread>

#include "core/constants.h"
#include "core/http.h"
#include "core/log.h"
#include "jobs/payloads.h"
#include "shell/links.h"

namespace velmarin::shell {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kSharePath = "/api/tray/proxy/share/";
constexpr std::string_view kLoginPath = "/login/desktop";

void start_on_own_thread(std::function<void()> import) {
  try {
    std::thread(std::move(import)).detach();
  } catch (const std::system_error& error) {
    log_error("Share Import", std::string("Could not start the import: ") + error.what());
  }
}

void handle_share_link(const DeepLinkContext& context, const UrlParts& url) {
  const std::string token = share_token(url.path);
  if (token.empty()) return;
  if (is_dot_segment_token(token)) {
    log_error("Share Import", "Invalid share token");
    return;
  }
  const std::string base_url = context.db->get_config("server_url").value_or(std::string(kDefaultServerUrl));
  auto import = [base_url, token, db = context.db, app = context.app] {
    import_shared_note(base_url, token, *db, *app);
  };
  if (context.start_import) {
    context.start_import(std::move(import));
  } else {
    start_on_own_thread(std::move(import));
  }
}

void handle_login_callback(const DeepLinkContext& context, const UrlParts& url) {
  const auto pairs = form_decode(url.query.value_or(""));
  const auto token = pairs.find("token");
  if (token == pairs.end() || token->second.empty()) return;
  const auto state = pairs.find("state");
  const std::optional<std::string> given_state =
      state == pairs.end() ? std::nullopt : std::optional<std::string>(state->second);
  if (!context.sign_in || !context.sign_in->accept(given_state, context.now())) {
    log_info("Auth", "Ignored login callback: no sign-in started from this app");
    context.app->notify("Sign-in ignored", "Start the sign-in from Velmarin's settings.");
    return;
  }
  const auto email = pairs.find("email");
  const auto name = pairs.find("name");
  db::Database& db = *context.db;
  (void)db.set_config("auth_token", token->second);
  if (email != pairs.end()) (void)db.set_config("user_email", email->second);
  if (name != pairs.end()) (void)db.set_config("user_name", name->second);
  (void)db.set_config("ai_provider", "server");
  const std::string email_text = email == pairs.end() ? "" : email->second;
  const std::string name_text = name == pairs.end() ? "" : name->second;
  context.app->emit("auth-complete", OrderedJson{{"email", email_text}, {"name", name_text}});
  log_info("Auth", "Desktop login complete: " + email_text);
}

// The reply body, refused beyond the size limit.
Result<http::Response> fetch_share(const std::string& url, std::chrono::milliseconds time_limit) {
  http::Request request;
  request.url = url;
  request.timeout = time_limit;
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
                        std::chrono::milliseconds time_limit) {
  auto response = fetch_share(http::join_url(base_url, std::string(kSharePath) + token), time_limit);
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
  auto id = db.insert_record({.record_type = note.record_type,
                              .title = note.title,
                              .summary = note.summary,
                              .content = note.content,
                              .tags = note.tags,
                              .source = "shared",
                              .meta = note.meta});
  if (!id) {
    log_error("Share Import", "Insert failed: " + id.error());
    return;
  }
  (void)db.queue_job(jobs::kEmbedJob, jobs::record_payload(*id));
  log_info("Share Import", "Created record " + *id + " from token " + token);
  app.emit("navigate", OrderedJson{{"path", "/memories/" + *id}});
}

void handle_deep_link(const DeepLinkContext& context, const OrderedJson& payload) {
  if (!payload.is_array()) return;
  for (const auto& element : payload) {
    if (!element.is_string()) continue;
    const auto url = split_url(element.get<std::string>());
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
