#include "shell/bridge_protocol.h"

#include <algorithm>
#include <cctype>

namespace velmarin::shell {
namespace {

template <class J>
std::string ascii_json(const J& value) {
  return value.dump(-1, ' ', true, J::error_handler_t::replace);
}

}  // namespace

Result<std::string> text_argument(const Json& args, std::string_view key) {
  const auto found = args.find(std::string(key));
  if (found == args.end() || !found->is_string()) return fail("Missing text argument " + std::string(key));
  return found->get<std::string>();
}

Result<BridgeCall> read_bridge_message(std::string_view text) {
  if (text.size() > kMaxMessageBytes) return fail(std::string(kMalformedMessage));
  auto parsed = parse_json(text);
  if (!parsed) return fail(std::string(kMalformedMessage));
  return read_bridge_call(std::move(*parsed));
}

Result<BridgeCall> read_bridge_call(Json message) {
  if (!message.is_object()) return fail(std::string(kMalformedMessage));
  const auto id = message.find("id");
  const auto command = message.find("cmd");
  if (id == message.end() || command == message.end() || !command->is_string()) {
    return fail(std::string(kMalformedMessage));
  }
  BridgeCall call{.id = std::move(*id), .command = command->get<std::string>()};
  if (const auto args = message.find("args"); args != message.end() && !args->is_null()) call.args = std::move(*args);
  return call;
}

std::string call_line(std::string_view text, std::uint64_t window_id) {
  constexpr std::string_view kStart = "{\"call\":";
  const std::string end = ",\"window\":" + std::to_string(window_id) + "}";
  std::string line;
  line.reserve(kStart.size() + text.size() + end.size());
  line += kStart;
  const std::size_t start = line.size();
  line += text;
  // In a JSON text a line break can only stand between tokens: strings
  // carry theirs escaped.
  std::replace(line.begin() + static_cast<std::ptrdiff_t>(start), line.end(), '\n', ' ');
  line += end;
  return line;
}

std::optional<Json> leading_message_id(std::string_view text) {
  constexpr std::string_view kStart = "{\"id\":";
  if (!text.starts_with(kStart)) return std::nullopt;
  text.remove_prefix(kStart.size());
  std::size_t end = 0;
  if (text.starts_with("\"")) {
    end = text.find('"', 1);
    if (end == std::string_view::npos) return std::nullopt;
    ++end;
  } else {
    while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '-')) ++end;
  }
  auto id = parse_json(text.substr(0, end));
  if (!id || !(id->is_number() || id->is_string())) return std::nullopt;
  return *id;
}

OrderedJson success_reply(const Json& id, OrderedJson value) {
  OrderedJson reply = OrderedJson::object();
  reply["id"] = OrderedJson(id);
  reply["ok"] = true;
  reply["value"] = std::move(value);
  return reply;
}

OrderedJson error_reply(const Json& id, std::string_view error) {
  OrderedJson reply = OrderedJson::object();
  reply["id"] = OrderedJson(id);
  reply["ok"] = false;
  reply["error"] = std::string(error);
  return reply;
}

OrderedJson event_message(std::string_view event, const OrderedJson& payload) {
  OrderedJson message = OrderedJson::object();
  message["event"] = std::string(event);
  message["payload"] = payload;
  return message;
}

std::string receive_script(const OrderedJson& message) {
  return "window.__velmarinReceive(" + ascii_json(message) + ");";
}

std::string window_identity_script(std::string_view label, std::string_view theme, std::string_view corners,
                                   std::string_view background) {
  OrderedJson identity = OrderedJson::object();
  identity["label"] = std::string(label);
  identity["theme"] = std::string(theme);
  if (!corners.empty()) identity["corners"] = std::string(corners);
  if (!background.empty()) identity["background"] = std::string(background);
  return "window.__VELMARIN__ = " + ascii_json(identity) + ";";
}

}  // namespace velmarin::shell
