// The Damage-based screen watch on a real Xvfb, with and without a
// compositing manager, and the bridge's answer where it cannot watch.

#include "platform/linux/screen_watch.h"

#include <gtest/gtest.h>

#include "support/eventually.h"
#include "support/processes.h"
#include "support/scoped_environment.h"
#include "support/x_server.h"
#include "x11/display.h"

namespace velmarin::platform {
namespace {

using velmarin::testing::Child;
using velmarin::testing::eventually;
using velmarin::testing::ScopedEnvironment;
using velmarin::testing::start_compositing_manager;
using velmarin::testing::XServer;

// Takes changes until the screen has settled (a compositing manager paints
// a moment after the drawing it shows).
bool settles(ScreenWatch& watch) {
  return eventually([&] { return watch.take() == ScreenChange::unchanged; });
}

TEST(ScreenWatch, TellsWhetherAnythingWasDrawn) {
  for (const bool composited : {false, true}) {
    SCOPED_TRACE(composited ? "with xcompmgr" : "without a compositing manager");
    XServer server;
    std::optional<Child> compositor;
    if (composited) compositor.emplace(start_compositing_manager(server));
    auto watch = ScreenWatch::open(server.name().c_str());
    ASSERT_NE(watch, nullptr);
    EXPECT_EQ(watch->take(), ScreenChange::changed);  // nothing is known about the screen yet
    ASSERT_TRUE(settles(*watch));
    EXPECT_EQ(watch->take(), ScreenChange::unchanged);

    // A window with text appears.
    auto fixture = velmarin::testing::start_fixture(server, {"--line", "Quarterly planning notes"});
    ASSERT_EQ(fixture.windows.size(), 1u);
    EXPECT_TRUE(eventually([&] { return watch->take() == ScreenChange::changed; }));
    ASSERT_TRUE(settles(*watch));

    // Two pixels of an existing window change.
    Display* display = server.display();
    GC gc = XCreateGC(display, fixture.windows[0], 0, nullptr);
    XSetForeground(display, gc, BlackPixel(display, DefaultScreen(display)));
    XFillRectangle(display, fixture.windows[0], gc, 5, 5, 1, 2);
    XFreeGC(display, gc);
    XSync(display, False);
    EXPECT_TRUE(eventually([&] { return watch->take() == ScreenChange::changed; }));
    ASSERT_TRUE(settles(*watch));
    EXPECT_EQ(watch->take(), ScreenChange::unchanged);
  }
}

TEST(ScreenWatch, NoWatchWithoutTheDamageExtensionOrAServer) {
  XServer without_damage({}, {"-extension", "DAMAGE"});
  EXPECT_EQ(ScreenWatch::open(without_damage.name().c_str()), nullptr);
  EXPECT_EQ(ScreenWatch::open(":65000"), nullptr);
}

// The bridge keeps one watch of $DISPLAY for the process, so this test asks
// it about one server only: first where it must not trust the root window,
// then where it can watch.
TEST(ScreenWatch, TheBridgeAnswersUnknownWhereItCannotWatch) {
  {
    const ScopedEnvironment wayland_only({{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", "wayland-0"}});
    EXPECT_EQ(linux_bridge().take_screen_change(), ScreenChange::unknown);
  }
  {
    XServer without_damage({}, {"-extension", "DAMAGE"});
    const ScopedEnvironment use(without_damage.environment());
    EXPECT_EQ(linux_bridge().take_screen_change(), ScreenChange::unknown);
  }
  XServer server;
  const ScopedEnvironment use(server.environment());
  {
    // XWayland: the root window never sees the Wayland clients' drawing.
    const ScopedEnvironment xwayland({{"WAYLAND_DISPLAY", "wayland-0"}});
    EXPECT_EQ(linux_bridge().take_screen_change(), ScreenChange::unknown);
  }
  EXPECT_EQ(linux_bridge().take_screen_change(), ScreenChange::changed);
  EXPECT_TRUE(eventually([] { return linux_bridge().take_screen_change() == ScreenChange::unchanged; }));
}

}  // namespace
}  // namespace velmarin::platform
