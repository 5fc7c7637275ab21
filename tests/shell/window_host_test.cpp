// The line between the desktop and its windows' process: the channel on
// its own over a socket pair, and the desktop's side of it against a
// stand-in windows' program that speaks the same lines.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "gtk_on_xvfb.h"
#include "shell/host_channel.h"
#include "shell/window_host.h"
#include "support/fixtures.h"
#include "support/log_capture.h"
#include "support/processes.h"

namespace velmarin::shell {
namespace {

using namespace std::chrono_literals;
using testing::pump_until;
using velmarin::testing::LogCapture;

struct SocketPair {
  SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0); }
  int ends[2] = {-1, -1};
};

// One end of a channel and what it has been told.
struct End {
  std::vector<OrderedJson> received;
  int closed = 0;
  std::unique_ptr<HostChannel> channel;

  explicit End(int fd) {
    auto adopted = HostChannel::adopt_socket(
        fd, [this](const OrderedJson& message) { received.push_back(message); }, [this] { ++closed; });
    EXPECT_TRUE(adopted) << adopted.error();
    if (adopted) channel = std::move(*adopted);
  }
};

// Both ends write more than a socket holds at the same moment: neither
// waits for the other, and everything arrives whole, in order, with the
// key order it was written in.
TEST(HostChannel, LargeMessagesCrossBothWaysAtOnceInOrder) {
  SocketPair pair;
  End desktop(pair.ends[0]);
  End windows(pair.ends[1]);
  const std::string big(8 << 20, 'x');
  for (int i = 0; i < 3; ++i) {
    desktop.channel->send({{"seq", i}, {"text", big}, {"after", "é"}});
    windows.channel->send({{"seq", i}, {"text", big}});
  }
  ASSERT_TRUE(pump_until([&] { return desktop.received.size() == 3 && windows.received.size() == 3; }));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(windows.received[i]["seq"], i);
    EXPECT_EQ(windows.received[i]["text"].get<std::string>().size(), big.size());
    EXPECT_EQ(windows.received[i].begin().key(), "seq");
    EXPECT_EQ(windows.received[i]["after"], "é");
    EXPECT_EQ(desktop.received[i]["seq"], i);
  }
}

// A line that is no JSON object is dropped and the line goes on; the
// other end going away is reported once, and nothing is written after.
TEST(HostChannel, BadLinesAreDroppedAndTheEndIsReportedOnce) {
  LogCapture log;
  SocketPair pair;
  End desktop(pair.ends[0]);
  const std::string lines = "not json\n[1,2]\n{\"ok\":1}\n";
  ASSERT_EQ(::write(pair.ends[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  ASSERT_TRUE(pump_until([&] { return desktop.received.size() == 1; }));
  EXPECT_EQ(desktop.received[0]["ok"], 1);
  EXPECT_EQ(log.count_starting("[Windows] Dropped a line from the other process that is not a JSON object"), 2u);
  ::close(pair.ends[1]);
  ASSERT_TRUE(pump_until([&] { return desktop.closed == 1; }));
  desktop.channel->send({{"late", true}});
  pump_until([] { return false; }, 200ms);
  EXPECT_EQ(desktop.closed, 1);
}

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
                [this](const std::string& text, std::function<void(OrderedJson)> deliver) {
                  calls_.push_back({text, deliver});
                },
            .relaunch = [] {},
            .open_login_page = [] {}};
  }

  struct Call {
    std::string text;
    std::function<void(OrderedJson)> deliver;
  };
  std::vector<Call> calls_;
  LogCapture log_;
};

const std::filesystem::path kFakeWindows = std::filesystem::path(VELMARIN_TESTS_DIR) / "shell/fake_windows.py";

// The process starts with the first request and hears the kept events
// first; once the last window has been closed for the linger time it ends,
// and the next request starts a new one.
TEST_F(WindowHostTest, StartsForAWindowAndEndsAfterTheLastOneLingered) {
  WindowHost host(kFakeWindows, services(), 300ms);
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
}

// A count of no windows that was sent before the process handled the
// latest request does not end it: that request may be opening one.
TEST_F(WindowHostTest, ARequestOnItsWayKeepsTheProcess) {
  WindowHost host(kFakeWindows, services(), 100ms);
  ASSERT_TRUE(host.open({"nowhere", ""}, {}));  // opens nothing: 0 windows
  ASSERT_TRUE(host.open({"slow", ""}, {}));     // reports its window 0.5 s later
  ASSERT_TRUE(pump_until([&] { return told().size() == 2; }));
  const auto pid = host.process_id();
  pump_until([] { return false; }, 1s);
  EXPECT_FALSE(told_line("eof"));
  EXPECT_EQ(host.process_id(), pid);
}

// A page's call reaches the desktop, and its reply goes back to the
// process that asked; a reply that comes after that process has ended is
// sent to no later one.
TEST_F(WindowHostTest, RepliesGoOnlyToTheProcessThatAsked) {
  WindowHost host(kFakeWindows, services());
  ASSERT_TRUE(host.open({"main", ""}, {}));
  host.emit("call", "first question");
  ASSERT_TRUE(pump_until([&] { return calls_.size() == 1; }));
  EXPECT_EQ(calls_[0].text, "first question");
  host.end();
  ASSERT_TRUE(pump_until([&] { return told_line("eof"); }));
  std::filesystem::remove(log_file());

  ASSERT_TRUE(host.open({"main", ""}, {}));
  host.emit("call", "second question");
  ASSERT_TRUE(pump_until([&] { return calls_.size() == 2; }));
  calls_[0].deliver({{"id", 1}, {"ok", true}, {"value", "stale"}});
  calls_[1].deliver({{"id", 1}, {"ok", true}, {"value", "fresh"}});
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
}

std::filesystem::path built_windows_program() {
  const char* build = std::getenv("VELMARIN_BUILD_DIR");
  return std::filesystem::path(build ? build : "") / "src/shell/velmarin-windows";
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
