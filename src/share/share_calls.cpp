#include "share/share_calls.h"

#include <initializer_list>
#include <string_view>

#include "core/constants.h"
#include "core/http.h"
#include "db/database.h"

namespace velmarin::share {
namespace {

constexpr std::string_view kCreatePath = "/api/tray/proxy/share";
constexpr std::string_view kEmailPath = "/api/tray/proxy/share/email";

// The error texts of one call: an error answer whose body is no JSON, and
// one whose JSON names no error.
struct FailureTexts {
  std::string_view unreadable;
  std::string_view unnamed;
};

constexpr FailureTexts kCreateFailures{"Share failed", "Failed to create share link"};
constexpr FailureTexts kEmailFailures{"Email send failed", "Failed to send email"};

// The named fields of `payload` that have a value; the service gets nothing
// else a page may have put there.
Json present_fields(const Json& payload, std::initializer_list<const char*> names) {
  Json body = Json::object();
  for (const char* name : names) {
    const auto found = payload.find(name);
    if (found != payload.end() && !found->is_null()) body[name] = *found;
  }
  return body;
}

Result<http::Response> post(const ServiceAccess& access, std::string_view path, const Json& body) {
  http::Request request;
  request.method = "POST";
  request.url = http::join_url(access.base_url, path);
  request.headers = {{"Content-Type", "application/json"}, {"X-Device-Id", access.device_id}};
  if (!access.auth_token.empty()) request.headers.push_back({"Authorization", "Bearer " + access.auth_token, true});
  request.body = to_compact(body);
  return http::send(request);
}

// The error an unsuccessful answer stands for: the `error` text of its JSON
// body, else the call's own texts.
Error answer_error(const http::Response& response, const FailureTexts& texts) {
  auto parsed = parse_json(response.body);
  if (!parsed) return fail(std::string(texts.unreadable));
  if (parsed->is_object()) {
    const auto error = parsed->find("error");
    if (error != parsed->end() && error->is_string() && !error->get<std::string>().empty()) {
      return fail(error->get<std::string>());
    }
  }
  return fail(std::string(texts.unnamed));
}

Result<Json> payload_of(const Json& args) {
  const auto found = args.find("payload");
  if (found == args.end() || !found->is_object()) return fail("Missing object argument payload");
  return *found;
}

}  // namespace

ServiceAccess read_service_access(db::Database& db) {
  std::string base_url = db.get_config("server_url").value_or("");
  if (base_url.empty()) base_url = kDefaultServerUrl;
  return {.base_url = std::move(base_url),
          .device_id = db.get_config("device_id").value_or(""),
          .auth_token = db.get_config("auth_token").value_or("")};
}

Result<OrderedJson> create_share_link(const ServiceAccess& access, const Json& payload) {
  const Json body = present_fields(payload, {"title", "summary", "content", "record_type", "tags", "meta", "entities"});
  auto response = post(access, kCreatePath, body);
  if (!response) return response.take_error();
  if (!response->success()) return answer_error(*response, kCreateFailures);
  // A success that cannot be read gives the page no link to show.
  auto parsed = parse_json(response->body);
  if (!parsed) return fail(std::string(kCreateFailures.unreadable));
  return OrderedJson(*parsed);
}

Result<void> send_share_email(const ServiceAccess& access, const Json& payload) {
  Json body = present_fields(payload, {"to", "title", "summary", "shareUrl"});
  if (body.contains("summary") && body["summary"] == "") body.erase("summary");
  auto response = post(access, kEmailPath, body);
  if (!response) return response.take_error();
  if (!response->success()) return answer_error(*response, kEmailFailures);
  return ok();
}

Result<OrderedJson> run_share_create(db::Database& db, const Json& args) {
  auto payload = payload_of(args);
  if (!payload) return payload.take_error();
  return create_share_link(read_service_access(db), *payload);
}

Result<OrderedJson> run_share_email(db::Database& db, const Json& args) {
  auto payload = payload_of(args);
  if (!payload) return payload.take_error();
  auto sent = send_share_email(read_service_access(db), *payload);
  if (!sent) return sent.take_error();
  return OrderedJson(nullptr);
}

}  // namespace velmarin::share
