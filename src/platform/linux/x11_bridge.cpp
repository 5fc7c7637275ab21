// The frontmost application and the selections through X11, named and read
// by the same library velmarin-capture uses, so both programs agree on
// application names.

#include <cstdlib>
#include <mutex>
#include <string_view>

#include "core/constants.h"
#include "core/log.h"
#include "platform/linux/screen_watch.h"
#include "platform/platform.h"
#include "x11/active_app.h"
#include "x11/display.h"
#include "x11/selection.h"

namespace velmarin::platform {
namespace {

// Text of a selection as the capture sources may use it: none for no
// owner, no text, empty text, no answer in time, or a marked password.
std::optional<std::string> usable_selection_text(x11::Selection which,
                                                 std::size_t max_bytes = std::numeric_limits<std::size_t>::max()) {
  x11::DisplayPtr display = x11::open_display();
  if (!display) return std::nullopt;
  x11::SelectionText read = x11::read_selection_text(display.get(), which, x11::kDefaultSelectionTimeLimit, max_bytes);
  if (read.outcome != x11::SelectionOutcome::text || !read.text || read.text->empty()) return std::nullopt;
  if (read.password_manager_hint) return std::nullopt;
  return std::move(read.text);
}


class LinuxBridge final : public DesktopBridge {
 public:
  std::string active_app_name() override { return platform_get_active_app_name(); }
  std::optional<std::string> read_clipboard() override { return platform_read_clipboard(); }
  Result<OrderedJson> capture_screen_ocr() override { return platform_capture_screen_ocr(); }

  ScreenChange take_screen_change() override {
    // Under XWayland the root window never sees the Wayland clients'
    // drawing, so an undamaged root proves nothing there.
    if (wayland_session()) return ScreenChange::unknown;
    std::lock_guard lock(mutex_);
    if (!watch_) watch_ = ScreenWatch::open();
    return watch_ ? watch_->take() : ScreenChange::unknown;
  }

 private:
  std::mutex mutex_;
  std::unique_ptr<ScreenWatch> watch_;
};

}  // namespace

std::string platform_get_active_app_name() {
  x11::DisplayPtr display = x11::open_display();
  std::string name = x11::active_application_name(display.get());
  return name.empty() ? std::string(x11::kUnknownApplication) : name;
}

std::optional<std::string> platform_read_clipboard() {
  return usable_selection_text(x11::Selection::clipboard, kMaxStoredTextBytes);
}

std::optional<std::string> platform_read_primary_selection() { return usable_selection_text(x11::Selection::primary); }

// Under XWayland the X server shows only the X clients' windows, so a
// screen read would silently miss every Wayland window: no permission.
bool wayland_session() {
  const char* type = std::getenv("XDG_SESSION_TYPE");
  const char* display = std::getenv("WAYLAND_DISPLAY");
  return (type && std::string_view(type) == "wayland") || (display && *display);
}

bool check_screen_capture_permission() { return !wayland_session() && x11::open_display() != nullptr; }

bool request_screen_capture_permission() { return check_screen_capture_permission(); }

// Never destroyed: its screen watch would otherwise talk to an X server
// that may be gone by the time the process exits.
DesktopBridge& linux_bridge() {
  static LinuxBridge& bridge = *new LinuxBridge;
  return bridge;
}

}  // namespace velmarin::platform
