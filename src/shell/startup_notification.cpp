#include "shell/startup_notification.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdlib>

namespace velmarin::shell {
namespace {

std::string take_variable(const char* name) {
  const char* value = g_getenv(name);
  std::string taken = value ? value : "";
  g_unsetenv(name);
  return taken;
}

}  // namespace

LaunchIds take_launch_ids() {
  LaunchIds ids{.startup_id = take_variable("DESKTOP_STARTUP_ID"),
                .activation_token = take_variable("XDG_ACTIVATION_TOKEN")};
  if (ids.startup_id.empty()) ids.startup_id = ids.activation_token;
  return ids;
}

std::optional<std::uint32_t> launch_time(std::string_view startup_id) {
  const auto at = startup_id.rfind("_TIME");
  if (at == std::string_view::npos) return std::nullopt;
  const std::string digits(startup_id.substr(at + 5));
  char* end = nullptr;
  const unsigned long time = std::strtoul(digits.c_str(), &end, 10);
  if (digits.empty() || *end != '\0' || time == 0 || time > G_MAXUINT32) return std::nullopt;
  return static_cast<std::uint32_t>(time);
}

void end_startup_sequence(const std::string& startup_id) {
  GdkDisplay* display = gdk_display_get_default();
  if (startup_id.empty() || !display || !GDK_IS_X11_DISPLAY(display)) return;
  gdk_x11_display_broadcast_startup_message(display, "remove", "ID", startup_id.c_str(), nullptr);
}

}  // namespace velmarin::shell
