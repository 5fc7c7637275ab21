#include <X11/Xatom.h>
#include <gtest/gtest.h>

#include "support/eventually.h"
#include "support/x_server.h"
#include "x11/active_app.h"
#include "x11/windows.h"

namespace velmarin::x11 {
namespace {

using testing::XServer;

void set_active_window(Display* display, Window window) {
  long value = static_cast<long>(window);
  XChangeProperty(display, DefaultRootWindow(display), intern_atom(display, "_NET_ACTIVE_WINDOW"), XA_WINDOW, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(&value), 1);
  XSync(display, False);
}

struct NamingCase {
  std::string name;
  std::vector<std::string> fixture;
  std::string expected;
};

void PrintTo(const NamingCase& c, std::ostream* os) { *os << c.name; }

class X11ApplicationName : public ::testing::TestWithParam<NamingCase> {};

// The active window is set by hand here, as a window manager would, so each
// rule of the naming order is seen on its own.
TEST_P(X11ApplicationName, FollowsTheNamingOrder) {
  const NamingCase& c = GetParam();
  XServer server;
  auto fixture = testing::start_fixture(server, c.fixture);
  ASSERT_EQ(fixture.windows.size(), 1u);
  set_active_window(server.display(), fixture.windows[0]);

  EXPECT_EQ(active_application_name(server.display()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, X11ApplicationName,
    ::testing::Values(
        NamingCase{"wm_class_first", {"--class", "Firefox", "--gtk-id", "org.mozilla.firefox"}, "Firefox"},
        NamingCase{"latin1_wm_class", {"--class", "Caf\xE9"}, "Caf\xC3\xA9"},
        NamingCase{"gtk_application_id", {"--no-class", "--gtk-id", "org.gnome.Nautilus"}, "org.gnome.Nautilus"},
        // x11-fixture is the fixture's own process name in /proc.
        NamingCase{"process_name", {"--no-class"}, "x11-fixture"},
        NamingCase{"process_gone", {"--no-class", "--pid", "2147483000"}, "Unknown"}),
    [](const auto& info) { return info.param.name; });

TEST(X11ApplicationName, UnknownWithoutActiveWindowOrWithAStaleOne) {
  XServer server;
  EXPECT_EQ(active_application_name(server.display()), "Unknown");

  // A window id left behind by a window manager that has gone.
  set_active_window(server.display(), 0x3a00001);
  EXPECT_EQ(active_application_name(server.display()), "Unknown");

  EXPECT_EQ(active_application_name(nullptr), "Unknown");
}

TEST(X11Windows, FindsTheWindowsOfAProcessWithAndWithoutWindowManager) {
  XServer server;
  auto mine = testing::start_fixture(server, {"--windows", "3", "--pid", "4242"});
  auto other = testing::start_fixture(server, {"--windows", "1", "--pid", "4343"});

  EXPECT_EQ(windows_of_process(server.display(), 4242), mine.windows);
  EXPECT_TRUE(windows_of_process(server.display(), 99).empty());
  EXPECT_TRUE(windows_of_process(server.display(), 0).empty());
  EXPECT_TRUE(windows_of_process(server.display(), -1).empty());

  auto window_manager = testing::start_window_manager(server);
  EXPECT_TRUE(testing::eventually([&] { return windows_of_process(server.display(), 4242) == mine.windows; }));
  EXPECT_TRUE(testing::eventually([&] { return windows_of_process(server.display(), 4343) == other.windows; }));
}

}  // namespace
}  // namespace velmarin::x11
