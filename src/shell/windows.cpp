#include "shell/windows.h"

#include <gdk/gdkx.h>

#include <cstdlib>

#include "shell/icons.h"
#include "shell/startup_notification.h"
#include "shell/window_corners.h"

namespace velmarin::shell {
namespace {

// The time a request without one of its own is presented with. Without
// it GTK would take the last user event it saw, older than the user's work
// in other programs, and window managers that prevent focus stealing
// (GNOME's, KDE's) would open the window behind: a tray menu's choice
// arrives over D-Bus with no time. A launch brings its own (its startup
// id's); everything else gets the X server's time now: the user asked
// this very moment.
guint32 server_time_now(GdkWindow* native) {
  gdk_window_set_events(native, static_cast<GdkEventMask>(gdk_window_get_events(native) | GDK_PROPERTY_CHANGE_MASK));
  return gdk_x11_get_server_time(native);
}

// `startup_id`: the launch this request is, if any. Its window takes the
// id, which ends the launcher's busy feedback as GTK maps the window (at
// once for one already shown), and its launch time.
void present(GtkWindow* window, guint32 time, const std::string& startup_id) {
  if (!startup_id.empty()) {
    gtk_window_set_startup_id(window, startup_id.c_str());
    if (time == GDK_CURRENT_TIME) time = launch_time(startup_id).value_or(GDK_CURRENT_TIME);
  }
  gtk_widget_realize(GTK_WIDGET(window));
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
  const bool x11 = native && GDK_IS_X11_WINDOW(native);
  if (x11 && !startup_id.empty()) {
    // GDK maps a window with the display's latest user time where that is
    // later than the window's own: the launch's time becomes the display's.
    GdkDisplay* display = gdk_window_get_display(native);
    gdk_x11_display_set_startup_notification_id(display, startup_id.c_str());
    gdk_x11_display_set_startup_notification_id(display, nullptr);
  }
  if (x11 && time == GDK_CURRENT_TIME) time = server_time_now(native);
  // A new window is mapped with the time as its _NET_WM_USER_TIME, which
  // the window manager weighs when it decides on the focus.
  if (x11 && !gtk_widget_get_visible(GTK_WIDGET(window))) gdk_x11_window_set_user_time(native, time);
  gtk_widget_show(GTK_WIDGET(window));
  gtk_window_deiconify(window);
  if (x11) gdk_x11_window_move_to_current_desktop(native);
  gtk_window_present_with_time(window, time);
}

// Without a compositing manager the X server fills a newly mapped window
// with its own background at once, while GTK and the view paint a moment
// later: until then it would show whatever lay behind it.
void fill_native_background(GtkWidget* widget, gpointer colour) {
  GdkWindow* native = gtk_widget_get_window(widget);
  GdkRGBA background{};
  gdk_rgba_parse(&background, static_cast<const char*>(colour));
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  if (native) gdk_window_set_background_rgba(native, &background);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

// The window's own background, seen before its view first paints: its
// first-frame colour, or none in a see-through window; the X window's too.
void paint_first_frames(GtkWindow* window, std::string_view colour, PanelCorners corners) {
  const std::string fill = corners == PanelCorners::rounded ? "transparent" : std::string(colour);
  auto provider = adopt(gtk_css_provider_new());
  const std::string css = "window { background-color: " + fill + "; }";
  gtk_css_provider_load_from_data(provider.get(), css.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)), GTK_STYLE_PROVIDER(provider.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_signal_connect_data(window, "realize", G_CALLBACK(fill_native_background), g_strdup(fill.c_str()),
                        [](gpointer data, GClosure*) { g_free(data); }, G_CONNECT_AFTER);
}

std::optional<Monitor> monitor_of(GdkMonitor* monitor) {
  if (!monitor) return std::nullopt;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  return Monitor{area.width * scale, area.height * scale, static_cast<double>(scale), area.x, area.y};
}

}  // namespace

std::optional<Monitor> primary_monitor() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  return monitor_of(gdk_display_get_primary_monitor(display));
}

Windows::Windows(WebViews& views) : views_(views) {}

Windows::~Windows() {
  if (compositing_handler_) g_signal_handler_disconnect(followed_screen_, compositing_handler_);
  on_destroyed_ = nullptr;
  while (!windows_.empty()) close(windows_.begin()->first);
}

OpenWindow& Windows::build(const WindowLayout& layout, std::optional<Point> position) {
  use_app_icon_for_windows();
  const Theme theme = theme_source_();
  auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  // A frameless window's page draws its own panel, with rounded corners
  // where the window can be see-through.
  PanelCorners corners = PanelCorners::none;
  if (!layout.decorated) {
    corners = make_see_through(window);
    follow_compositing(gtk_widget_get_screen(GTK_WIDGET(window)));
  }
  paint_first_frames(window, first_frame_colour(layout.label, theme), corners);
  if (application_) gtk_application_add_window(application_, window);
  gtk_window_set_title(window, layout.title.c_str());
  gtk_window_set_decorated(window, layout.decorated);
  gtk_window_set_resizable(window, layout.resizable);
  gtk_window_set_keep_above(window, layout.keep_above);
  gtk_window_set_skip_taskbar_hint(window, !layout.in_taskbar);
  gtk_window_set_skip_pager_hint(window, !layout.in_taskbar);
  gtk_window_set_accept_focus(window, layout.takes_focus);
  gtk_window_set_focus_on_map(window, layout.takes_focus);
  gtk_window_set_default_size(window, layout.width, layout.height);
  if (layout.min_width > 0) {
    GdkGeometry hints{};
    hints.min_width = layout.min_width;
    hints.min_height = layout.min_height;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }

  WebKitWebView* view = views_.create(layout.label, layout.url, layout.takes_focus, theme, corners);
  if (!layout.resizable) gtk_widget_set_size_request(GTK_WIDGET(view), layout.width, layout.height);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  if (position) {
    gtk_window_move(window, position->x, position->y);
  } else if (layout.placement == Placement::centred) {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  }

  auto& entry = windows_[layout.label];
  entry = OpenWindow{.label = layout.label, .id = next_id_++, .window = window, .view = view};
  g_object_set_data_full(G_OBJECT(window), "velmarin-label", g_strdup(layout.label.c_str()), g_free);
  g_signal_connect(window, "destroy", G_CALLBACK(handle_destroy), this);
  // The window itself is shown by whoever asked for it: presented with
  // its time, or shown without focus.
  gtk_widget_show_all(GTK_WIDGET(view));
  return entry;
}

void Windows::handle_destroy(GtkWidget* widget, gpointer data) {
  auto* self = static_cast<Windows*>(data);
  const std::string label = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), "velmarin-label"));
  const auto found = self->windows_.find(label);
  // A replaced window's label may already name its successor.
  if (found == self->windows_.end() || GTK_WIDGET(found->second.window) != widget) return;
  self->windows_.erase(found);
  if (self->on_destroyed_) self->on_destroyed_(label);
}

void Windows::follow_compositing(GdkScreen* screen) {
  if (compositing_handler_) return;
  followed_screen_ = screen;
  compositing_handler_ = g_signal_connect(screen, "composited-changed", G_CALLBACK(handle_composited_changed), this);
}

void Windows::handle_composited_changed(GdkScreen*, gpointer data) {
  auto* self = static_cast<Windows*>(data);
  const Theme theme = self->theme_source_();
  for (auto& [label, open] : self->windows_) {
    if (!gtk_window_get_decorated(open.window)) {
      show_corners(open.view, first_frame_colour(label, theme), corners_now(open.window));
    }
  }
}

void Windows::raise(OpenWindow& window) {
  gtk_window_set_keep_above(window.window, TRUE);
  present_asked(window.window);
}

// Presenting a window with the asking event's time is what activates the
// app here: a Linux desktop has no separate application activation, and
// no dock icon to show or hide.
void Windows::present_asked(GtkWindow* window) { present(window, take_user_time(), take_startup_id()); }

void Windows::create_main_window() {
  if (auto* open = find(kMainLabel)) {
    present_asked(open->window);
    return;
  }
  auto& built = build(main_window_layout(), std::nullopt);
  present_asked(built.window);
}

void Windows::create_window(const WindowLayout& layout) {
  OpenWindow* window = find(layout.label);
  if (!window) window = &build(layout, std::nullopt);
  raise(*window);
}

void Windows::create_ambient_popup(const std::string& url) {
  close(kAmbientLabel);
  auto& popup = build(ambient_popup_layout(url), ambient_popup_position(primary_monitor()));
  // Shown above everything, without taking the focus from the program in
  // front and without activating the app.
  gtk_widget_show(GTK_WIDGET(popup.window));
  gtk_window_set_keep_above(popup.window, TRUE);
}

void Windows::create_meeting_result_window(const std::string& url) {
  close(kMeetingResultLabel);
  const Point position = meeting_result_position(primary_monitor());
  auto& summary = build(meeting_result_layout(url), position);
  present_asked(summary.window);
}

void Windows::open_meeting_indicator() {
  if (auto* open = find(kMeetingIndicatorLabel)) {
    gtk_widget_show(GTK_WIDGET(open->window));
    gtk_window_present_with_time(open->window, user_time_);
    return;
  }
  auto& indicator = build(meeting_indicator_layout(), std::nullopt);
  gtk_widget_show(GTK_WIDGET(indicator.window));
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(indicator.window));
  GdkDisplay* display = gdk_display_get_default();
  if (native && display) {
    if (auto monitor = monitor_of(gdk_display_get_monitor_at_window(display, native))) {
      const Point position = meeting_indicator_position(*monitor);
      gtk_window_move(indicator.window, position.x, position.y);
    }
  }
  gtk_window_present_with_time(indicator.window, user_time_);
}

void Windows::close(std::string_view label) {
  const auto found = windows_.find(label);
  if (found == windows_.end()) return;
  GtkWindow* window = found->second.window;
  const std::string name = found->first;
  windows_.erase(found);
  gtk_widget_destroy(GTK_WIDGET(window));
  if (on_destroyed_) on_destroyed_(name);
}

OpenWindow* Windows::find(std::string_view label) {
  const auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : &found->second;
}

OpenWindow* Windows::find(WebKitWebView* view) {
  for (auto& [label, window] : windows_) {
    if (window.view == view) return &window;
  }
  return nullptr;
}

OpenWindow* Windows::find_by_id(std::uint64_t id) {
  for (auto& [label, window] : windows_) {
    if (window.id == id) return &window;
  }
  return nullptr;
}

std::vector<OpenWindow*> Windows::all() {
  std::vector<OpenWindow*> open;
  for (auto& [label, window] : windows_) open.push_back(&window);
  return open;
}

}  // namespace velmarin::shell
