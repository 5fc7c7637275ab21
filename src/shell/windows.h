#pragma once
// The open windows by label, and the window rules of the desktop: the main
// window, the small always-on-top windows, the ambient popup, the meeting
// summary and the meeting indicator.
//
// Main thread only; other threads hand their window work over with
// run_on_main.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/json.h"
#include "shell/web_views.h"
#include "shell/window_layouts.h"

namespace velmarin::shell {

struct OpenWindow {
  std::string label;
  std::uint64_t id = 0;  // never reused, so late replies find no stranger
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  // The page has called shell:page_ready; until then a "navigate" for the
  // main window is kept instead of sent.
  bool page_ready = false;
  std::optional<OrderedJson> pending_navigate;
};

class Windows {
 public:
  explicit Windows(WebViews& views);
  ~Windows();
  Windows(const Windows&) = delete;
  Windows& operator=(const Windows&) = delete;

  // The time of the user's key press or click that asks for the next
  // window; that window is presented with it. Without one (0), it is
  // presented with the time of its launch or the X server's time now.
  void set_user_time(guint32 time) { user_time_ = time; }
  // The startup id of the launch that asks for the next window; that
  // window takes it. Taken back with take_startup_id when no window did.
  void set_startup_id(std::string id) { startup_id_ = std::move(id); }
  std::string take_startup_id() { return std::exchange(startup_id_, ""); }
  // Windows built from now on belong to `application` (its windows list,
  // and the application id the window manager matches with the desktop
  // entry).
  void set_application(GtkApplication* application) { application_ = application; }
  // Where windows learn the stored theme as they are built; light until set.
  void set_theme_source(std::function<Theme()> source) { theme_source_ = std::move(source); }

  void create_main_window();
  void create_window(const WindowLayout& layout);
  void create_ambient_popup(const std::string& url);
  void create_meeting_result_window(const std::string& url);
  void open_meeting_indicator();
  void close(std::string_view label);

  OpenWindow* find(std::string_view label);
  OpenWindow* find(WebKitWebView* view);
  OpenWindow* find_by_id(std::uint64_t id);
  // Every open window, for sending events.
  std::vector<OpenWindow*> all();

  // Called with the label of every window that is destroyed.
  void on_destroyed(std::function<void(const std::string& label)> handler) { on_destroyed_ = std::move(handler); }

 private:
  OpenWindow& build(const WindowLayout& layout, std::optional<Point> position);
  // The asking event's time, once: a later request is not that event's.
  guint32 take_user_time() { return std::exchange(user_time_, GDK_CURRENT_TIME); }
  // Presents a window the user asked for, with the asking event's time and
  // launch.
  void present_asked(GtkWindow* window);
  void raise(OpenWindow& window);
  static void handle_destroy(GtkWidget* widget, gpointer data);
  // A compositing manager started or stopped: the open frameless windows'
  // pages draw their corners to match.
  void follow_compositing(GdkScreen* screen);
  static void handle_composited_changed(GdkScreen* screen, gpointer data);

  WebViews& views_;
  guint32 user_time_ = GDK_CURRENT_TIME;
  std::string startup_id_;
  GtkApplication* application_ = nullptr;
  std::function<Theme()> theme_source_ = [] { return Theme::light; };
  std::uint64_t next_id_ = 1;
  std::map<std::string, OpenWindow, std::less<>> windows_;
  std::function<void(const std::string&)> on_destroyed_;
  GdkScreen* followed_screen_ = nullptr;
  gulong compositing_handler_ = 0;
};

// The primary monitor of the default display, none when there is none.
std::optional<Monitor> primary_monitor();

}  // namespace velmarin::shell
