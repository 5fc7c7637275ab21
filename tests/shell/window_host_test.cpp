// The desktop's side of the line to its windows' process, against a
// stand-in windows' program that speaks the same lines and the real one.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "gtk_on_xvfb.h"
#include "gui_fixture.h"
#include "shell/window_host.h"
#include "support/fixtures.h"
#include "support/log_capture.h"
#include "support/processes.h"

namespace velmarin::shell {
namespace {

using namespace std::chrono_literals;
using testing::pump_until;
using velmarin::testing::LogCapture;

class WindowHostTest : public velmarin::testing::EnvironmentTest {
 protected:
  void SetUp() override { environment.set("FAKE_WINDOWS_LOG", log_file().string()); }

  std::filesystem::path log_file() const { return sandbox() / "windows.log"; }
  // What the stand-in has been told so far, one line each, and "eof".
  std::vector<std::string> told() const {
    std::ifstream file(log_file());
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }
  bool told_line(const std::string& line) const {
    const auto lines = told();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  static bool process_gone(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // Gone, or a zombie its parent has yet to reap.
    return text.empty() || text.find(") Z") != std::string::npos;
  }

  WindowHostServices services() {
    return {.answer =
                [this](Json message, std::function<void(OrderedJson)> deliver) {
                  calls_.push_back({std::move(message), deliver});
                },
            .relaunch = [] {},
            .open_login_page = [] {},
            .failed = [this](const std::string& reason) { failures_.push_back(reason); }};
  }

  struct Call {
    Json message;
    std::function<void(OrderedJson)> deliver;
  };
  std::vector<Call> calls_;
  std::vector<std::string> failures_;
  LogCapture log_;
};

const std::filesystem::path kFakeWindows = std::filesystem::path(VELMARIN_TESTS_DIR) / "shell/fake_windows.py";

// The process starts with the first request and hears the kept events
// first; once the last window has been closed for the linger time it ends,
// and the next request starts a new one.
TEST_F(WindowHostTest, StartsForAWindowAndEndsAfterTheLastOneLingered) {
  WindowHost host(kFakeWindows, services(), {.linger = 300ms});
  host.keep_for_main_windows("screen_permission_needed", {{"reason", "none"}});
  EXPECT_FALSE(host.process_id());
  host.emit("before", nullptr);  // no process: nobody to tell
  ASSERT_TRUE(host.open({"main", ""}, {.theme = Theme::dark, .user_time = 42, .startup_id = "launch_TIME42"}));
  const auto first = host.process_id();
  ASSERT_TRUE(first);
  ASSERT_TRUE(pump_until([&] { return told().size() == 2; }));
  EXPECT_EQ(told(), (std::vector<std::string>{
                        R"({"keep":"screen_permission_needed","payload":{"reason":"none"}})",
                        R"({"open":"main","url":"","theme":"dark","user_time":42,"startup_id":"launch_TIME42"})"}));

  host.close("main");
  ASSERT_TRUE(pump_until([&] { return told_line("eof"); }, 20s));
  ASSERT_TRUE(pump_until([&] { return !host.process_id(); }));
  ASSERT_TRUE(pump_until([&] { return process_gone(*first); }));

  ASSERT_TRUE(host.open({"main", ""}, {}));
  ASSERT_TRUE(host.process_id());
  EXPECT_NE(*host.process_id(), *first);
  // The new process ends the same way.
  host.close("main");
  ASSERT_TRUE(pump_until(
      [&] {
        const auto lines = told();
        return std::count(lines.begin(), lines.end(), "eof") == 2;
      },
      20s));
  EXPECT_FALSE(host.process_id());
  EXPECT_EQ(log_.count_starting("[Windows] The windows' process did not end"), 0u);
}

// A count of no windows that was sent before the process handled the
// latest request does not end it: that request may be opening one.
TEST_F(WindowHostTest, ARequestOnItsWayKeepsTheProcess) {
  WindowHost host(kFakeWindows, services(), {.linger = 100ms});
  ASSERT_TRUE(host.open({"nowhere", ""}, {}));  // opens nothing: 0 windows
  ASSERT_TRUE(host.open({"slow", ""}, {}));     // reports its window 0.5 s later
  ASSERT_TRUE(pump_until([&] { return told().size() == 2; }));
  const auto pid = host.process_id();
  pump_until([] { return false; }, 1s);
  EXPECT_FALSE(told_line("eof"));
  EXPECT_EQ(host.process_id(), pid);
}

// A page's call reaches the desktop parsed, and its reply, built on the
// thread that answered, goes back to the process that asked; a reply that
// comes after that process has ended is sent to no later one.
TEST_F(WindowHostTest, RepliesGoOnlyToTheProcessThatAsked) {
  WindowHost host(kFakeWindows, services());
  ASSERT_TRUE(host.open({"main", ""}, {}));
  const Json first{{"id", 1}, {"cmd", "get_records"}, {"args", {{"limit", 100}}}};
  host.emit("call", first);
  ASSERT_TRUE(pump_until([&] { return calls_.size() == 1; }));
  EXPECT_EQ(calls_[0].message, first);
  host.end();
  ASSERT_TRUE(pump_until([&] { return told_line("eof"); }));
  std::filesystem::remove(log_file());

  ASSERT_TRUE(host.open({"main", ""}, {}));
  host.emit("call", "second question");
  ASSERT_TRUE(pump_until([&] { return calls_.size() == 2; }));
  EXPECT_EQ(calls_[1].message, "second question");
  calls_[0].deliver({{"id", 1}, {"ok", true}, {"value", "stale"}});
  std::thread([deliver = calls_[1].deliver] { deliver({{"id", 1}, {"ok", true}, {"value", "fresh"}}); }).join();
  const std::string fresh = R"({"reply":7,"message":{"id":1,"ok":true,"value":"fresh"}})";
  ASSERT_TRUE(pump_until([&] { return told_line(fresh); }));
  for (const auto& line : told()) EXPECT_EQ(line.find("stale"), std::string::npos) << line;
}

// A process that dies is noted; the next request starts another.
TEST_F(WindowHostTest, AProcessThatDiesIsReplacedByTheNextRequest) {
  WindowHost host(kFakeWindows, services());
  ASSERT_TRUE(host.open({"main", ""}, {}));
  const auto first = host.process_id();
  host.emit("crash", nullptr);
  ASSERT_TRUE(pump_until([&] { return !host.process_id(); }));
  ASSERT_TRUE(pump_until(
      [&] { return log_.count_starting("[Windows] The windows' process ended: Child process exited with code 3"); }));
  ASSERT_TRUE(host.open({"main", ""}, {}));
  ASSERT_TRUE(host.process_id());
  EXPECT_NE(host.process_id(), first);
}

// A request sent as the process died, which it never handled, opens its
// window in the next one.
TEST_F(WindowHostTest, ARequestTheDyingProcessDidNotHandleGoesToTheNext) {
  WindowHost host(kFakeWindows, services());
  ASSERT_TRUE(host.open({"main", ""}, {}));
  const auto first = host.process_id();
  ASSERT_TRUE(pump_until([&] { return !told().empty(); }));
  host.emit("crash", nullptr);
  ASSERT_TRUE(host.open({"ask", ""}, {}));
  ASSERT_TRUE(pump_until([&] {
    return host.process_id() && host.process_id() != first &&
           told_line(R"({"open":"ask","url":"","theme":"light","user_time":0,"startup_id":""})");
  }));
}

TEST_F(WindowHostTest, AMissingProgramIsAnErrorThatSaysWhere) {
  WindowHost host(sandbox() / "no-such-program", services());
  auto opened = host.open({"main", ""}, {});
  ASSERT_FALSE(opened);
  EXPECT_TRUE(opened.error().starts_with("Could not start the windows: ")) << opened.error();
  EXPECT_FALSE(host.process_id());

  // Found nowhere: every window asked for fails with where it was looked for.
  WindowHost unfound(fail("velmarin-windows not found. Searched:\n  /nowhere/velmarin-windows"), services());
  for (int i = 0; i < 2; ++i) {
    auto refused = unfound.open({"main", ""}, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "velmarin-windows not found. Searched:\n  /nowhere/velmarin-windows");
  }
}

// A windows' program that ends before it handles its request (a library
// missing, a crash in its start-up) fails that request with its exit
// status, once, and is not started again before a pause that grows.
TEST_F(WindowHostTest, AProgramThatEndsAtItsStartFailsTheRequestAndPauses) {
  const auto program = sandbox() / "failing-windows";
  {
    std::ofstream script(program);
    script << "#!/bin/sh\necho started >> \"$FAKE_WINDOWS_LOG\"\nexit 127\n";
  }
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  WindowHost host(program, services(), {.start_back_off = 300ms});
  const std::string reason =
      "Could not start the windows: velmarin-windows exited with status 127 before it opened a window";
  ASSERT_TRUE(host.open({"main", ""}, {}));
  ASSERT_TRUE(pump_until([&] { return failures_.size() == 1; }));
  EXPECT_EQ(failures_[0], reason);
  EXPECT_EQ(told(), std::vector<std::string>{"started"});

  auto paused = host.open({"main", ""}, {});
  ASSERT_FALSE(paused);
  EXPECT_EQ(paused.error(), reason);
  EXPECT_EQ(told().size(), 1u);
  // Once the pause is over, the next request starts it once more.
  ASSERT_TRUE(pump_until([&] { return static_cast<bool>(host.open({"main", ""}, {})); }));
  ASSERT_TRUE(pump_until([&] { return failures_.size() == 2; }));
  EXPECT_EQ(told().size(), 2u);
  EXPECT_FALSE(host.open({"main", ""}, {}));
  EXPECT_EQ(told().size(), 2u);
}

// A process that stays after its line has closed (stopped, hung) is asked
// to end, and killed when it does not.
TEST_F(WindowHostTest, AProcessThatOutlivesItsLineIsAskedToEndThenKilled) {
  WindowHost host(kFakeWindows, services(), {.exit_grace = 300ms});
  ASSERT_TRUE(host.open({"main", ""}, {}));
  const int pid = *host.process_id();
  host.emit("stubborn", nullptr);
  ASSERT_TRUE(pump_until([&] { return told_line(R"({"event":"stubborn","payload":null})"); }));
  host.end();
  ASSERT_TRUE(pump_until([&] { return told_line("eof"); }));
  ASSERT_TRUE(pump_until([&] { return process_gone(pid); }));
  EXPECT_TRUE(host.wait_for_ended(std::chrono::steady_clock::now() + 20s));
  EXPECT_EQ(
      log_.count_starting("[Windows] The windows' process did not end with its line; asking it to end (SIGTERM)"), 1u);
  EXPECT_EQ(log_.count_starting("[Windows] The windows' process did not end when asked; killing it (SIGKILL)"), 1u);
  EXPECT_TRUE(pump_until(
      [&] { return log_.count_starting("[Windows] The windows' process ended: Child process killed by signal 9"); }));
}

std::filesystem::path built_windows_program() {
  const char* build = std::getenv("VELMARIN_BUILD_DIR");
  return std::filesystem::path(build ? build : "") / "src/shell/velmarin-windows";
}

// The real windows' program keeps its line to itself: no process WebKit
// starts for it holds the socket.
TEST_F(WindowHostTest, NoWebKitProcessHoldsTheLine) {
  testing::Screen::get();
  environment.set("HOME", sandbox().string());
  environment.set("XDG_CONFIG_HOME", (sandbox() / ".config").string());
  WindowHost host(built_windows_program(), services());
  ASSERT_TRUE(host.open({"main", ""}, {}));
  const int pid = *host.process_id();
  const std::string line = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/3").string();
  ASSERT_TRUE(line.starts_with("socket:")) << line;
  std::vector<pid_t> children;
  ASSERT_TRUE(pump_until([&] {
    children = velmarin::testing::running_children(pid, "WebKit");
    return children.size() >= 2;
  }));
  for (const pid_t child : children) {
    const auto folder = "/proc/" + std::to_string(child) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      std::error_code error;
      EXPECT_NE(std::filesystem::read_symlink(entry.path(), error).string(), line) << entry.path();
    }
  }
}

// velmarin-windows links only the libraries it calls: not the sound, the
// screen-change or the HTTP client's.
TEST(WindowsProgram, LinksOnlyTheLibrariesItCalls) {
  const auto shown = velmarin::testing::run_program({"readelf", "-d", built_windows_program().string()}, {});
  ASSERT_EQ(shown.exit_status, 0) << shown.err;
  EXPECT_NE(shown.out.find("[libwebkit2gtk-4.1.so"), std::string::npos) << shown.out;
  for (const std::string_view library : {"libpulse", "libXdamage", "libcurl"}) {
    EXPECT_EQ(shown.out.find("[" + std::string(library)), std::string::npos) << library << "\n" << shown.out;
  }
}

}  // namespace
}  // namespace velmarin::shell
