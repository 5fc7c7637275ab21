#include "shell/bridge.h"

#include "core/constants.h"
#include "core/log.h"
#include "shell/bridge_protocol.h"
#include "shell/main_thread.h"

namespace velmarin::shell {
namespace {

void start_drag(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return;
  gint x = 0;
  gint y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(window, 1, x, y, GDK_CURRENT_TIME);
}

}  // namespace

void Bridge::receive(WebKitWebView* view, const std::string& text) {
  OpenWindow* window = windows_.find(view);
  if (!window) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (!uri || !is_app_address(uri)) {
    log_error("Bridge", std::string("Dropped message from ") + (uri ? uri : ""));
    return;
  }
  auto call = read_bridge_message(text);
  if (!call) {
    log_error("Bridge", std::string(kMalformedMessage));
    if (auto id = leading_message_id(text)) send(window->id, error_reply(*id, kMalformedMessage));
    return;
  }
  if (call->command.starts_with(kShellPrefix)) {
    const std::string name = call->command.substr(kShellPrefix.size());
    // The call may close its own window, freeing `window`: only its id is
    // used afterwards.
    const std::uint64_t window_id = window->id;
    if (auto answer = run_shell_call(*window, name, call->args)) {
      send(window_id, *answer ? success_reply(call->id, **answer) : error_reply(call->id, answer->error()));
      if (*answer && name == "page_ready") {
        if (OpenWindow* ready = windows_.find_by_id(window_id)) page_ready(*ready);
      }
      return;
    }
  }
  // The command layer's calls, the shell calls that wait on the service,
  // and copying (the clipboard's text must outlive this process): the
  // desktop answers them.
  services_.answer(window->id, text);
}

PageMessage Bridge::deliver_to(std::uint64_t window_id) {
  // Only the main thread touches the bridge, and only while it exists.
  return [this, alive = std::weak_ptr<int>(alive_), window_id](OrderedJson message) {
    run_on_main([this, alive, window_id, message = std::move(message)] {
      if (alive.lock()) send(window_id, message);
    });
  };
}

void Bridge::send(std::uint64_t window_id, const OrderedJson& message) {
  if (OpenWindow* window = windows_.find_by_id(window_id)) WebViews::run_script(window->view, receive_script(message));
}

void Bridge::emit_to_pages(const std::string& event, const OrderedJson& payload) {
  const OrderedJson message = event_message(event, payload);
  for (OpenWindow* window : windows_.all()) {
    if (event == "navigate" && window->label == kMainLabel && !window->page_ready) {
      window->pending_navigate = payload;
      continue;
    }
    send(window->id, message);
  }
}

void Bridge::keep_for_main_windows(const std::string& event, const OrderedJson& payload) {
  kept_for_main_.push_back(event_message(event, payload));
}

void Bridge::page_ready(OpenWindow& window) {
  if (window.label != kMainLabel) return;
  for (const auto& message : kept_for_main_) send(window.id, message);
  if (window.pending_navigate) {
    send(window.id, event_message("navigate", *window.pending_navigate));
    window.pending_navigate.reset();
  }
}

std::optional<Result<OrderedJson>> Bridge::run_shell_call(OpenWindow& window, std::string_view name, const Json& args) {
  if (name == "close") {
    windows_.close(window.label);
    return OrderedJson(nullptr);
  }
  if (name == "start_drag") {
    start_drag(window.window);
    return OrderedJson(nullptr);
  }
  if (name == "app_version") return OrderedJson(std::string(kVersion));
  if (name == "relaunch") {
    services_.relaunch();
    return OrderedJson(nullptr);
  }
  if (name == "open_url") {
    auto url = text_argument(args, "url");
    if (!url) return url.take_error();
    // Only outside links leave the app; anything else opens nowhere.
    if (is_external_link(*url)) services_.open_external(*url);
    return OrderedJson(nullptr);
  }
  if (name == "open_login_page") {
    services_.open_login_page();
    return OrderedJson(nullptr);
  }
  if (name == "page_ready") {
    window.page_ready = true;
    return OrderedJson(nullptr);
  }
  return std::nullopt;
}

}  // namespace velmarin::shell
