#pragma once
// The wire form of the bridge between a page and the desktop, without GTK.
//
// Page to desktop: the JSON text {"id", "cmd", "args"} posted to the
// "velmarin" message handler. Desktop to page: one script,
// `window.__velmarinReceive(<JSON>)`, whose argument is a reply
// {"id", "ok": true, "value"}, {"id", "ok": false, "error"} or an event
// {"event", "payload"}. The argument is written by the JSON writer with
// every non-ASCII character escaped and invalid UTF-8 replaced, so no text
// a command answers can end the script early or change its meaning.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/constants.h"
#include "core/json.h"
#include "core/result.h"

namespace velmarin::shell {

// The largest message a page sends is a board's save: its nodes and
// edges, at most kMaxBoardStateBytes of JSON text, in which every quote
// and backslash gains a backslash of its own inside the message. Larger
// messages are refused.
inline constexpr std::size_t kMaxMessageBytes = 2 * kMaxBoardStateBytes + (std::size_t{1} << 20);
inline constexpr std::string_view kMalformedMessage = "Malformed message";
// The names of the shell's own calls begin with this; all others go to the
// command layer.
inline constexpr std::string_view kShellPrefix = "shell:";

struct BridgeCall {
  Json id;  // echoed in the reply as sent
  std::string command;
  Json args = Json::object();
};

// A call's text argument `key`; fails when it is missing or no text.
Result<std::string> text_argument(const Json& args, std::string_view key);

// Reads a posted message; fails with kMalformedMessage when it is not a JSON
// object with an `id` and a text `cmd`, or is larger than kMaxMessageBytes.
Result<BridgeCall> read_bridge_message(std::string_view text);
// The same for a message already parsed, whose arguments it takes over.
Result<BridgeCall> read_bridge_call(Json message);

// The line that hands the message `text` of the page of `window_id` to the
// desktop: {"call":<text>,"window":<window_id>}. `text` must have been read
// as a JSON object (read_bridge_message); it is carried as it is, with the
// line breaks between its tokens as blanks.
std::string call_line(std::string_view text, std::uint64_t window_id);

// The `id` of a message that could not be read, when its text begins with
// {"id": and a number or a text, so the page's call can still be failed.
std::optional<Json> leading_message_id(std::string_view text);

OrderedJson success_reply(const Json& id, OrderedJson value);
OrderedJson error_reply(const Json& id, std::string_view error);
OrderedJson event_message(std::string_view event, const OrderedJson& payload);

// `window.__velmarinReceive(<message>)` with the message escaped as above.
std::string receive_script(const OrderedJson& message);

// The document-start script of a window:
// `window.__VELMARIN__ = {"label": ..., "theme": "light" or "dark"}`, with
// "corners": `corners` and "background": the colour its page shows while it
// loads, each when not empty.
std::string window_identity_script(std::string_view label, std::string_view theme, std::string_view corners = {},
                                   std::string_view background = {});

}  // namespace velmarin::shell
