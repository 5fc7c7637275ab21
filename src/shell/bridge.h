#pragma once
// The native end of the bridge: reads what pages post, runs the shell's own
// calls ("shell:" names) itself, hands every other name to the command
// layer, and sends each answer back to the page that asked.
//
// Messages are taken only from views showing the app's own pages (the web
// view names no sending frame, so the view's address is what is checked).
// The share calls wait on the service, so they run on the shared pool.
// Main thread only, apart from the replies of the command layer and of the
// share calls, which arrive on pool threads and are handed back to the main
// thread.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/dispatcher.h"
#include "core/json.h"
#include "core/result.h"
#include "shell/bridge_protocol.h"
#include "shell/windows.h"

namespace velmarin::shell {

// The shell calls that reach beyond the windows; the desktop supplies them.
struct ShellServices {
  std::function<void()> relaunch;
  // Opens an http, https or mailto address with the system's handler.
  std::function<void(const std::string& url)> open_external;
  // Starts a sign-in and opens the login page.
  std::function<void()> open_login_page;
  std::function<commands::CommandContext()> command_context;
};

// A shell call that waits on the service: the store it reads the service's
// address from, and the call's arguments.
using ServiceCall = Result<OrderedJson> (*)(db::Database& db, const Json& args);

class Bridge {
 public:
  Bridge(Windows& windows, ShellServices services) : windows_(windows), services_(std::move(services)) {}

  // A message posted by the page in `view`.
  void receive(WebKitWebView* view, const std::string& text);

  // Sends `message` to the page of the window `window_id`, if it is still
  // open. Main thread only.
  void send(std::uint64_t window_id, const OrderedJson& message);

  // Sends an event to every page. A main window whose page has not yet
  // called shell:page_ready is not listening yet: it keeps the latest
  // "navigate" instead, and gets it right after that call.
  void emit_to_pages(const std::string& event, const OrderedJson& payload);

  // An event every new main window gets once its page is ready.
  void keep_for_main_windows(const std::string& event, const OrderedJson& payload);

 private:
  Result<OrderedJson> run_shell_call(OpenWindow& window, std::string_view name, const Json& args);
  void page_ready(OpenWindow& window);
  void run_service_call(const BridgeCall& call, ServiceCall body, commands::CommandReply reply);
  // Hands an answer that arrives on another thread to the main thread and
  // the page of `window_id`.
  commands::CommandReply reply_to(std::uint64_t window_id, Json id);

  Windows& windows_;
  ShellServices services_;
  std::vector<OrderedJson> kept_for_main_;
  // Replies that arrive after the bridge has gone find this expired.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace velmarin::shell
