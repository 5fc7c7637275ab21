#include "platform/linux/screen_watch.h"

#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>

#include <utility>

#include "x11/display.h"

namespace velmarin::platform {

struct ScreenWatch::Connection {
  x11::DisplayPtr display;
  Damage damage = None;
  XserverRegion parts = None;
  bool first = true;
  // The server frees the damage object and the region with the connection.
};

namespace {

// Events of the damage object are not needed (the region is fetched), but
// they arrive anyway; dropping them keeps the connection's queue empty.
void drop_events(Display* display) {
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
  }
}

}  // namespace

std::unique_ptr<ScreenWatch> ScreenWatch::open(const char* display_name) {
  auto connection = std::make_unique<Connection>();
  connection->display = x11::open_display(display_name);
  Display* display = connection->display.get();
  if (display == nullptr) return nullptr;

  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XDamageQueryExtension(display, &event_base, &error_base) || !XDamageQueryVersion(display, &major, &minor))
    return nullptr;
  if (!XFixesQueryExtension(display, &event_base, &error_base)) return nullptr;
  major = 2;  // regions need XFixes 2
  minor = 0;
  if (!XFixesQueryVersion(display, &major, &minor) || major < 2) return nullptr;

  x11::ErrorTrap trap(display);
  connection->damage = XDamageCreate(display, DefaultRootWindow(display), XDamageReportNonEmpty);
  connection->parts = XFixesCreateRegion(display, nullptr, 0);
  if (trap.failed()) return nullptr;
  return std::unique_ptr<ScreenWatch>(new ScreenWatch(std::move(connection)));
}

ScreenWatch::ScreenWatch(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}

ScreenWatch::~ScreenWatch() = default;

ScreenChange ScreenWatch::take() {
  Connection& c = *connection_;
  Display* display = c.display.get();
  drop_events(display);
  // Moving the damage into `parts` empties it in the same request, so no
  // drawing falls between reading and clearing.
  XDamageSubtract(display, c.damage, None, c.parts);
  int count = 0;
  XRectangle bounds{};
  x11::XPtr<XRectangle> rectangles(XFixesFetchRegionAndBounds(display, c.parts, &count, &bounds));
  const bool drawn = count > 0 && bounds.width > 0 && bounds.height > 0;
  const bool first = std::exchange(c.first, false);
  return first || drawn ? ScreenChange::changed : ScreenChange::unchanged;
}

}  // namespace velmarin::platform
