#include "ipc_server.h"

#include <chrono>
#include <future>
#include <random>

#include "core/json.h"
#include "core/log.h"

namespace velmarin::ui_server {
namespace {

using namespace std::chrono_literals;

constexpr const char* kTokenHeader = "X-Velmarin-Token";
constexpr const char* kWindowHeader = "X-Velmarin-Window";
constexpr const char* kMainWindow = "main";
constexpr const char* kTokenCookie = "velmarin_token";
// A comment line keeps idle event streams open through proxies and lets
// the server notice a listener that went away.
constexpr auto kKeepAlive = 15s;

// Compares without an early exit, so the time taken tells nothing about
// how much of a guessed token was right.
bool same_token(std::string_view given, std::string_view expected) {
  if (given.size() != expected.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < given.size(); ++i) {
    difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
  }
  return difference == 0;
}

std::string cookie_value(const httplib::Request& request, std::string_view name) {
  const std::string cookies = request.get_header_value("Cookie");
  std::string_view rest = cookies;
  while (!rest.empty()) {
    const auto end = rest.find(';');
    std::string_view pair = rest.substr(0, end);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    if (pair.starts_with(name) && pair.size() > name.size() && pair[name.size()] == '=') {
      return std::string(pair.substr(name.size() + 1));
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return {};
}

void answer_json(httplib::Response& response, int status, const OrderedJson& body) {
  response.status = status;
  response.set_content(to_compact(body), "application/json");
}

void answer_error(httplib::Response& response, int status, const std::string& text) {
  answer_json(response, status, OrderedJson{{"error", text}});
}

// The call's arguments as the bridge would deliver them: a bytes body for
// application/octet-stream, otherwise a JSON value (an empty body is {}).
Result<commands::Arguments> read_arguments(const httplib::Request& request) {
  commands::Arguments arguments;
  if (request.get_header_value("Content-Type").starts_with("application/octet-stream")) {
    arguments.bytes_payload = true;
    return arguments;
  }
  if (request.body.find_first_not_of(" \t\r\n") == std::string::npos) return arguments;
  auto parsed = parse_json(request.body);
  if (!parsed) return fail("Invalid JSON arguments: " + parsed.error());
  arguments.object = std::move(*parsed);
  return arguments;
}

// The arguments as the page sent them, for the log: the JSON in its own key
// order, the size of a bytes body, or the text that did not parse.
OrderedJson logged_arguments(const httplib::Request& request) {
  if (request.get_header_value("Content-Type").starts_with("application/octet-stream")) {
    return OrderedJson{{"bytes", request.body.size()}};
  }
  if (request.body.find_first_not_of(" \t\r\n") == std::string::npos) return OrderedJson::object();
  auto parsed = parse_ordered_json(request.body);
  return parsed ? std::move(*parsed) : OrderedJson(request.body);
}

std::string window_label(const httplib::Request& request) {
  const std::string label = request.get_header_value(kWindowHeader);
  return label.empty() ? kMainWindow : label;
}

// A test control's JSON body, or the reason it cannot be used.
Result<OrderedJson> control_body(const httplib::Request& request) {
  auto body = parse_ordered_json(request.body);
  if (!body || !body->is_object()) return fail("the body must be a JSON object");
  return body;
}

Result<std::string> text_field(const OrderedJson& body, const char* key) {
  const auto found = body.find(key);
  if (found == body.end() || !found->is_string()) return fail(std::string("`") + key + "` must be a text");
  return found->get<std::string>();
}

int times_field(const OrderedJson& body) {
  const auto found = body.find("times");
  return found != body.end() && found->is_number_integer() ? found->get<int>() : 1;
}

}  // namespace

std::string random_token() {
  std::random_device source;
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string token;
  for (int i = 0; i < 32; ++i) token += kDigits[source() & 0xF];
  return token;
}

IpcServer::IpcServer(std::string token, commands::CommandContext context, std::shared_ptr<BroadcastAppHandle> events,
                     std::shared_ptr<TestLog> log, std::filesystem::path pages)
    : token_(std::move(token)),
      context_(std::move(context)),
      events_(std::move(events)),
      log_(std::move(log)),
      shell_calls_(shell_calls(context_)),
      pages_(directory_assets(std::move(pages))) {
  // Streamed answers and event streams each hold a connection for long.
  server_.new_task_queue = [] { return new httplib::ThreadPool(32); };

  server_.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
    if (!authorized(request)) {
      answer_error(response, 401, "Unauthorized");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (request.has_param("token")) {
      response.set_header("Set-Cookie",
                          std::string(kTokenCookie) + "=" + token_ + "; Path=/; HttpOnly; SameSite=Strict");
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server_.Post(R"(/__ipc/(.*))",
               [this](const httplib::Request& request, httplib::Response& response) { handle_ipc(request, response); });
  server_.Post(R"(/__shell/(.*))", [this](const httplib::Request& request, httplib::Response& response) {
    handle_shell(request, response);
  });
  server_.Get("/__events", [this](const httplib::Request&, httplib::Response& response) { handle_events(response); });
  server_.Get("/__test/log", [this](const httplib::Request&, httplib::Response& response) {
    answer_json(response, 200, log_->entries());
  });
  server_.Post(R"(/__test/(emit|fail|delay))", [this](const httplib::Request& request, httplib::Response& response) {
    handle_test_control(request, response);
  });
  server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    AssetAnswer asset = serve_web_asset(request.target, pages_);
    response.status = asset.status;
    for (const auto& [name, value] : asset.headers) response.set_header(name, value);
    response.set_content(asset.body, asset.content_type);
  });
}

IpcServer::~IpcServer() {
  end_serving();
  if (thread_.joinable()) thread_.join();
}

bool IpcServer::authorized(const httplib::Request& request) const {
  if (request.has_header(kTokenHeader)) return same_token(request.get_header_value(kTokenHeader), token_);
  if (request.has_param("token")) return same_token(request.get_param_value("token"), token_);
  return same_token(cookie_value(request, kTokenCookie), token_);
}

std::optional<std::string> IpcServer::record_call(const std::string& kind, const std::string& name,
                                                  const std::string& planned_name, const httplib::Request& request,
                                                  const OrderedJson& args) {
  log_->add(kind, name, window_label(request), args);
  if (const auto delay = plan_.take_delay(planned_name); delay.count() > 0) std::this_thread::sleep_for(delay);
  return plan_.take_failure(planned_name);
}

void IpcServer::handle_ipc(const httplib::Request& request, httplib::Response& response) {
  const std::string name = request.matches[1];
  if (auto planned = record_call("command", name, name, request, logged_arguments(request))) {
    return answer_error(response, 400, *planned);
  }
  auto arguments = read_arguments(request);
  if (!arguments) return answer_error(response, 400, arguments.error());

  auto reply = std::make_shared<std::promise<Result<OrderedJson>>>();
  auto answer = reply->get_future();
  const bool handled =
      commands::dispatch_command(name, std::move(*arguments), context_,
                                 [reply](Result<OrderedJson> result) { reply->set_value(std::move(result)); });
  if (!handled) return answer_error(response, 404, commands::command_not_found(name));
  auto result = answer.get();
  if (!result) return answer_error(response, 400, result.error());
  answer_json(response, 200, *result);
}

void IpcServer::handle_shell(const httplib::Request& request, httplib::Response& response) {
  const std::string name = request.matches[1];
  const OrderedJson args = logged_arguments(request);
  if (auto planned = record_call("shell", name, "shell:" + name, request, args)) {
    return answer_error(response, 400, *planned);
  }
  const auto call = shell_calls_.find(name);
  if (call == shell_calls_.end()) return answer_error(response, 404, commands::command_not_found("shell:" + name));
  auto result = call->second(args);
  if (!result) return answer_error(response, 400, result.error());
  answer_json(response, 200, *result);
}

void IpcServer::handle_test_control(const httplib::Request& request, httplib::Response& response) {
  const std::string control = request.matches[1];
  auto body = control_body(request);
  if (!body) return answer_error(response, 400, body.error());
  auto name = text_field(*body, control == "emit" ? "event" : "command");
  if (!name) return answer_error(response, 400, name.error());
  if (control == "emit") {
    events_->emit(*name, body->value("payload", OrderedJson()));
  } else if (control == "fail") {
    auto error = text_field(*body, "error");
    if (!error) return answer_error(response, 400, error.error());
    plan_.fail(*name, *error, times_field(*body));
  } else {
    const auto ms = body->find("ms");
    if (ms == body->end() || !ms->is_number_unsigned()) return answer_error(response, 400, "`ms` must be a count");
    plan_.delay(*name, std::chrono::milliseconds(ms->get<std::int64_t>()), times_field(*body));
  }
  answer_json(response, 200, nullptr);
}

void IpcServer::handle_events(httplib::Response& response) {
  auto queue = events_->subscribe();
  auto events = events_;
  response.set_header("Cache-Control", "no-cache");
  response.set_chunked_content_provider(
      "text/event-stream",
      [queue, opened = false](std::size_t, httplib::DataSink& sink) mutable {
        // The first write tells the listener its subscription is live.
        if (!opened) {
          opened = true;
          const std::string hello = ": connected\n\n";
          return sink.write(hello.data(), hello.size());
        }
        auto message = queue->next(kKeepAlive);
        if (queue->closed()) {
          sink.done();
          return true;
        }
        const std::string text = message ? *message : ": keep-alive\n\n";
        return sink.write(text.data(), text.size());
      },
      [queue, events](bool) { events->unsubscribe(queue); });
}

Result<int> IpcServer::start(int port) {
  int bound = port;
  if (port == 0) {
    bound = server_.bind_to_any_port("127.0.0.1");
  } else if (!server_.bind_to_port("127.0.0.1", port)) {
    bound = -1;
  }
  if (bound <= 0) return fail("Could not listen on 127.0.0.1:" + std::to_string(port));
  std::promise<void> ended;
  serving_ended_ = ended.get_future();
  // listen_after_bind returns once every accepted request has been
  // answered, the queued ones included.
  thread_ = std::thread([this, ended = std::move(ended)]() mutable {
    server_.listen_after_bind();
    ended.set_value();
  });
  // A stop before the accept loop runs would be lost.
  while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  return bound;
}

void IpcServer::end_serving() {
  events_->close_all();
  server_.stop();
}

bool IpcServer::stop(std::chrono::milliseconds limit) {
  end_serving();
  if (!thread_.joinable()) return true;
  if (serving_ended_.wait_for(limit) != std::future_status::ready) return false;
  thread_.join();
  return true;
}

}  // namespace velmarin::ui_server
