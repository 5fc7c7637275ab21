#include "shell/page_calls.h"

#include <optional>

#include "core/log.h"
#include "core/task_pool.h"
#include "share/share_calls.h"
#include "shell/bridge_protocol.h"
#include "shell/clipboard.h"
#include "shell/main_thread.h"

namespace velmarin::shell {
namespace {

// A shell call that waits on the service: the store it reads the service's
// address from, and the call's arguments.
using ServiceCall = Result<OrderedJson> (*)(db::Database& db, const Json& args);

ServiceCall service_call(std::string_view command) {
  if (command == "shell:share_create") return share::run_share_create;
  if (command == "shell:share_email") return share::run_share_email;
  return nullptr;
}

void run_service_call(const BridgeCall& call, ServiceCall body, const commands::CommandContext& context,
                      commands::CommandReply reply) {
  const commands::Arguments no_arguments;
  auto db = commands::CommandCall(call.command, no_arguments, context).db();
  if (!db) {
    reply(db.take_error());
    return;
  }
  // Off the main thread: the tray and the windows stay responsive while
  // the service takes its time.
  const bool queued = shared_pool().post([body, db = *db, args = call.args, reply] { reply(body(*db, args)); });
  if (!queued) reply(fail(std::string(commands::kShuttingDown)));
}

// The desktop owns what a page copies, so that it outlives the windows'
// process.
Result<OrderedJson> copy_text(const Json& args) {
  auto text = text_argument(args, "text");
  if (!text) return text.take_error();
  run_on_main([text = std::move(*text)] { own_clipboard_text(text); });
  return OrderedJson(nullptr);
}

}  // namespace

void answer_page_call(Json message, const commands::CommandContext& context,
                      std::function<void(OrderedJson reply)> deliver) {
  const auto id = message.is_object() ? message.find("id") : message.end();
  const Json known_id = id != message.end() && (id->is_number() || id->is_string()) ? *id : Json();
  auto call = read_bridge_call(std::move(message));
  if (!call) {
    log_error("Bridge", std::string(kMalformedMessage));
    if (!known_id.is_null()) deliver(error_reply(known_id, kMalformedMessage));
    return;
  }
  auto reply = [deliver = std::move(deliver), id = call->id](Result<OrderedJson> answer) {
    deliver(answer ? success_reply(id, std::move(*answer)) : error_reply(id, answer.error()));
  };
  if (call->command == "shell:copy_text") {
    reply(copy_text(call->args));
    return;
  }
  if (ServiceCall service = service_call(call->command)) {
    run_service_call(*call, service, context, std::move(reply));
    return;
  }
  commands::Arguments arguments;
  arguments.object = std::move(call->args);
  if (!commands::dispatch_command(call->command, std::move(arguments), context, reply)) {
    reply(fail(commands::command_not_found(call->command)));
  }
}

void answer_page_message(const std::string& text, const commands::CommandContext& context,
                         std::function<void(OrderedJson reply)> deliver) {
  std::optional<Json> message;
  if (text.size() <= kMaxMessageBytes) {
    if (auto parsed = parse_json(text)) message = std::move(*parsed);
  }
  if (!message) {
    log_error("Bridge", std::string(kMalformedMessage));
    if (auto id = leading_message_id(text)) deliver(error_reply(*id, kMalformedMessage));
    return;
  }
  answer_page_call(std::move(*message), context, std::move(deliver));
}

}  // namespace velmarin::shell
