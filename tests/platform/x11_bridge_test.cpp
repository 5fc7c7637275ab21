#include <X11/Xatom.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "core/constants.h"
#include "platform/platform.h"
#include "support/eventually.h"
#include "support/processes.h"
#include "support/scoped_environment.h"
#include "support/temporary_directory.h"
#include "support/x_server.h"

namespace velmarin::platform {
namespace {

namespace fs = std::filesystem;
using velmarin::testing::EnvironmentChanges;
using velmarin::testing::fixture_text;
using velmarin::testing::ScopedEnvironment;
using velmarin::testing::XServer;

void set_active_window(Display* display, Window window) {
  long value = static_cast<long>(window);
  XChangeProperty(display, DefaultRootWindow(display), x11::intern_atom(display, "_NET_ACTIVE_WINDOW"), XA_WINDOW, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(&value), 1);
  XSync(display, False);
}

TEST(X11Bridge, FrontmostApplicationIsNamedLikeTheHelperNamesIt) {
  XServer server;
  const ScopedEnvironment use(server.environment());
  EXPECT_EQ(platform_get_active_app_name(), "Unknown");

  auto fixture = velmarin::testing::start_fixture(server, {"--class", "Gedit", "--gtk-id", "org.gnome.gedit"});
  ASSERT_EQ(fixture.windows.size(), 1u);
  set_active_window(server.display(), fixture.windows[0]);
  EXPECT_EQ(platform_get_active_app_name(), "Gedit");
  EXPECT_EQ(linux_bridge().active_app_name(), "Gedit");

#ifdef VELMARIN_CAPTURE_PATH
  auto helper = velmarin::testing::run_program({VELMARIN_CAPTURE_PATH, "active-app"}, server.environment());
  ASSERT_EQ(helper.exit_status, 0) << helper.err;
  std::string named = helper.out;
  while (!named.empty() && (named.back() == '\n' || named.back() == '\r')) named.pop_back();
  EXPECT_EQ(platform_get_active_app_name(), named);
#endif
}

TEST(X11Bridge, SelectionsAsTheCaptureSourcesSeeThem) {
  struct Case {
    std::string name;
    std::vector<std::string> owner;  // empty: nobody owns a selection
    bool primary;
    std::optional<std::string> expected;
  };
  const std::string longer = std::to_string(kMaxStoredTextBytes + 50000);
  const std::vector<Case> cases = {
      {"clipboard text", {"--own", "CLIPBOARD", "--text", "copied words \u00E9"}, false, "copied words \u00E9"},
      {"primary text", {"--own", "PRIMARY", "--text", "selected words"}, true, "selected words"},
      {"clipboard is not primary", {"--own", "PRIMARY", "--text", "selected words"}, false, std::nullopt},
      {"empty text", {"--own", "CLIPBOARD", "--text", ""}, false, std::nullopt},
      {"image only", {"--own", "CLIPBOARD", "--image"}, false, std::nullopt},
      {"marked password", {"--own", "CLIPBOARD", "--password-hint", "--text", "hunter2 secret"}, false, std::nullopt},
      {"no owner", {}, false, std::nullopt},
      // The capture loop reads the clipboard every few seconds: of a long
      // text only what a capture keeps; a selection the user saves, whole.
      {"long clipboard", {"--own", "CLIPBOARD", "--text-size", longer}, false, fixture_text(kMaxStoredTextBytes)},
      {"long primary", {"--own", "PRIMARY", "--text-size", longer}, true, fixture_text(kMaxStoredTextBytes + 50000)},
  };
  for (const Case& c : cases) {
    XServer server;
    const ScopedEnvironment use(server.environment());
    std::optional<velmarin::testing::FixtureWindows> owner;
    if (!c.owner.empty()) {
      std::vector<std::string> arguments = {"--windows", "0"};
      arguments.insert(arguments.end(), c.owner.begin(), c.owner.end());
      owner.emplace(velmarin::testing::start_fixture(server, arguments));
    }
    auto read = c.primary ? platform_read_primary_selection() : platform_read_clipboard();
    EXPECT_EQ(read, c.expected) << c.name;
  }
}

TEST(X11Bridge, ClipboardOwnerThatNeverAnswers) {
  XServer server;
  const ScopedEnvironment use(server.environment());
  auto owner = velmarin::testing::start_fixture(server, {"--windows", "0", "--own", "CLIPBOARD", "--silent"});
  // The read gives up at its own limit; the bound only tells that from a hang.
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(platform_read_clipboard(), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

TEST(X11Bridge, WithoutAnXServer) {
  {
    const ScopedEnvironment wayland_only({{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", "wayland-0"}});
    EXPECT_EQ(platform_get_active_app_name(), "Unknown");
    EXPECT_EQ(platform_read_clipboard(), std::nullopt);
    EXPECT_EQ(platform_read_primary_selection(), std::nullopt);
    EXPECT_FALSE(check_screen_capture_permission());
  }

  XServer server;
  const ScopedEnvironment use(server.environment());
  EXPECT_TRUE(check_screen_capture_permission());
  EXPECT_TRUE(request_screen_capture_permission());

  // XWayland: the X server is there, but it shows only X clients. A
  // Wayland session is told by either variable, as the shortcuts tell it.
  const std::vector<EnvironmentChanges> wayland_sessions = {
      {{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_SESSION_TYPE", std::nullopt}},
      {{"WAYLAND_DISPLAY", std::nullopt}, {"XDG_SESSION_TYPE", "wayland"}},
  };
  for (const auto& session : wayland_sessions) {
    const ScopedEnvironment xwayland(session);
    EXPECT_TRUE(wayland_session());
    EXPECT_FALSE(check_screen_capture_permission());
    EXPECT_FALSE(request_screen_capture_permission());
  }
  const ScopedEnvironment x11_session({{"WAYLAND_DISPLAY", ""}, {"XDG_SESSION_TYPE", "x11"}});
  EXPECT_FALSE(wayland_session());
  EXPECT_TRUE(check_screen_capture_permission());
}

TEST(PrivacySettings, OnlyTheTwoKnownSettings) {
  for (const std::string setting : {"Screen", "microphone", "", "MIC"}) {
    auto opened = open_privacy_settings(setting);
    ASSERT_FALSE(opened) << setting;
    EXPECT_EQ(opened.error(), "Unknown setting: " + setting);
  }
  // No settings program on this machine's PATH: nothing opens, no failure.
  const ScopedEnvironment no_programs({{"PATH", "/nonexistent"}});
  EXPECT_TRUE(open_privacy_settings("mic"));
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(open_privacy_settings("screen"));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

TEST(PrivacySettings, TheSettingsProgramInheritsNoDescriptorOfOurs) {
  velmarin::testing::TemporaryDirectory bin;
  const int ours = ::open("/dev/null", O_RDONLY);  // not close-on-exec, as a library's socket can be
  ASSERT_GT(ours, 2);
  const fs::path report = bin.path() / "report";
  const fs::path program = bin.path() / "gnome-control-center";
  std::ofstream(program) << "#!/bin/sh\n/usr/bin/readlink /proc/$$/fd/" << ours << " > " << report.string()
                         << ".part\n/usr/bin/mv " << report.string() << ".part " << report.string() << "\n";
  ::chmod(program.c_str(), 0755);
  {
    const ScopedEnvironment only_the_fake({{"PATH", bin.path().string()}});
    EXPECT_TRUE(open_privacy_settings("mic"));
  }
  ::close(ours);

  ASSERT_TRUE(velmarin::testing::eventually([&] { return fs::exists(report); })) << "the settings program never ran";
  std::ifstream in(report);
  std::string target;
  std::getline(in, target);
  EXPECT_EQ(target, "");
}

}  // namespace
}  // namespace velmarin::platform
