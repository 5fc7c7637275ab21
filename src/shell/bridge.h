#pragma once
// The windows' end of the bridge: reads what pages post, runs the calls
// that concern the windows themselves, hands every other message to the
// desktop (ShellServices::answer), and sends each answer back to the page
// that asked.
//
// Messages are taken only from views showing the app's own pages (the web
// view names no sending frame, so the view's address is what is checked).
// Main thread only, apart from `deliver_to`'s functions.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "shell/bridge_protocol.h"
#include "shell/windows.h"

namespace velmarin::shell {

// What the pages' calls need beyond the windows.
struct ShellServices {
  std::function<void()> relaunch;
  // Opens an http, https or mailto address with the system's handler.
  std::function<void(const std::string& url)> open_external;
  // Starts a sign-in and opens the login page.
  std::function<void()> open_login_page;
  // Answers a message the windows do not answer themselves (the command
  // layer's calls, and the shell calls that wait on the service): `text` as
  // the page of `window_id` posted it. The answer comes back through
  // Bridge::send.
  std::function<void(std::uint64_t window_id, const std::string& text)> answer;
};

// Hands a whole message to one page; any thread.
using PageMessage = std::function<void(OrderedJson message)>;

class Bridge {
 public:
  Bridge(Windows& windows, ShellServices services) : windows_(windows), services_(std::move(services)) {}

  // A message posted by the page in `view`.
  void receive(WebKitWebView* view, const std::string& text);

  // Sends `message` to the page of the window `window_id`, if it is still
  // open. Main thread only.
  void send(std::uint64_t window_id, const OrderedJson& message);
  // A function that sends to the page of `window_id` from any thread,
  // through the main thread, while this bridge exists.
  PageMessage deliver_to(std::uint64_t window_id);

  // Sends an event to every page. A main window whose page has not yet
  // called shell:page_ready is not listening yet: it keeps the latest
  // "navigate" instead, and gets it right after that call.
  void emit_to_pages(const std::string& event, const OrderedJson& payload);

  // An event every new main window gets once its page is ready.
  void keep_for_main_windows(const std::string& event, const OrderedJson& payload);

 private:
  // The answer of a shell call about the windows; none for any other name.
  std::optional<Result<OrderedJson>> run_shell_call(OpenWindow& window, std::string_view name, const Json& args);
  void page_ready(OpenWindow& window);

  Windows& windows_;
  ShellServices services_;
  std::vector<OrderedJson> kept_for_main_;
  // Messages that arrive after the bridge has gone find this expired.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace velmarin::shell
