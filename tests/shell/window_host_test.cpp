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
#include <mutex>
#include <sstream>
#include <thread>

#include "gtk_on_xvfb.h"
#include "gui_fixture.h"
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

  explicit End(int fd, ChannelLimits limits = {.max_line_bytes = 64 << 20}) {
    auto adopted = HostChannel::adopt_socket(
        fd, ordered_json_objects([this](OrderedJson message) { received.push_back(std::move(message)); }),
        [this] { ++closed; }, limits);
    EXPECT_TRUE(adopted) << adopted.error();
    if (adopted) channel = std::move(*adopted);
  }
};

// Writes `text` to a raw end of a socket, as far as it takes it now.
void write_all(int fd, const std::string& text) {
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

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
  write_all(pair.ends[1], "not json\n[1,2]\n{\"ok\":1}\n");
  ASSERT_TRUE(pump_until([&] { return desktop.received.size() == 1; }));
  EXPECT_EQ(desktop.received[0]["ok"], 1);
  EXPECT_EQ(log.count_starting("[Windows] Dropped a line from the other process that is not a JSON object"), 2u);
  ::close(pair.ends[1]);
  ASSERT_TRUE(pump_until([&] { return desktop.closed == 1; }));
  desktop.channel->send({{"late", true}});
  pump_until([] { return false; }, 200ms);
  EXPECT_EQ(desktop.closed, 1);
}

// A channel that parses on its own thread reads every line there, one
// after the other, hands the messages to the main thread in the order
// sent, and reports the other end's going only after the last of them.
TEST(HostChannel, ParsingOnItsOwnThreadKeepsTheOrder) {
  SocketPair pair;
  std::vector<Json> received;
  std::vector<std::thread::id> read_on;
  std::mutex read_on_mutex;
  std::vector<std::string> events;
  const LineReader objects = json_objects([&](Json message) {
    received.push_back(std::move(message));
    events.push_back("message");
  });
  auto adopted = HostChannel::adopt_socket(
      pair.ends[0],
      [&](std::string line) {
        {
          std::lock_guard lock(read_on_mutex);
          read_on.push_back(std::this_thread::get_id());
        }
        return objects(std::move(line));
      },
      [&] { events.push_back("closed"); },
      {.max_line_bytes = 64 << 20, .parse_on_own_thread = true});
  ASSERT_TRUE(adopted) << adopted.error();
  std::string lines;
  for (int i = 0; i < 50; ++i) lines += "{\"seq\":" + std::to_string(i) + ",\"text\":\"" + std::string(i * 1000, 'x') + "\"}\n";
  std::thread writer([&, end = pair.ends[1]] {
    write_all(end, lines);
    ::close(end);
  });
  ASSERT_TRUE(pump_until([&] { return !events.empty() && events.back() == "closed"; }));
  writer.join();
  ASSERT_EQ(received.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(received[i]["seq"], i);
  EXPECT_EQ(events.size(), 51u);
  std::lock_guard lock(read_on_mutex);
  for (const auto& thread : read_on) EXPECT_NE(thread, std::this_thread::get_id());
}

// A line longer than the reading end takes ends the line: one that never
// ends, once its first bytes past the limit have come; one that came
// whole, however it arrived. A line of the limit's length passes.
TEST(HostChannel, ALineLongerThanTheLimitEndsTheLine) {
  const std::string at_limit = "{\"a\":\"" + std::string(100000 - 8, 'x') + "\"}";
  ASSERT_EQ(at_limit.size(), 100000u);
  const std::string over_limit = "{\"a\":\"" + std::string(100000 - 7, 'x') + "\"}";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a line at the limit, then one over it", at_limit + "\n" + over_limit + "\n"},
      {"small lines, then one over it in the same write", "{\"a\":1}\n{\"a\":2}\n" + over_limit + "\n"},
      {"a line that never ends", std::string(1 << 20, 'x')},
  };
  for (const auto& [name, text] : cases) {
    LogCapture log;
    SocketPair pair;
    End desktop(pair.ends[0], {.max_line_bytes = 100000});
    write_all(pair.ends[1], "{\"first\":1}\n");
    std::thread writer([end = pair.ends[1], text] {
      // Until the reader has let go of its end.
      for (;;) {
        if (::send(end, text.data(), text.size(), MSG_NOSIGNAL) <= 0) return;
      }
    });
    ASSERT_TRUE(pump_until([&] { return desktop.closed == 1; })) << name;
    ::shutdown(pair.ends[1], SHUT_RDWR);
    writer.join();
    ASSERT_FALSE(desktop.received.empty()) << name;
    EXPECT_EQ(desktop.received[0]["first"], 1) << name;
    for (std::size_t i = 1; i < desktop.received.size(); ++i) {
      EXPECT_LE(to_compact(desktop.received[i]).size(), 100000u) << name;
    }
    EXPECT_EQ(log.count_starting("[Windows] The other process sent a line longer than 100000 bytes; ending the line"),
              1u)
        << name;
  }
}

// An end whose other end reads nothing keeps only so much: past its limit
// the line ends, and every text it held is reported gone.
TEST(HostChannel, TextLeftUnreadPastTheLimitEndsTheLine) {
  LogCapture log;
  SocketPair pair;
  End desktop(pair.ends[0], {.max_line_bytes = 1 << 20, .max_queued_bytes = 4 << 20});
  int gone = 0;
  const std::string text = "{\"text\":\"" + std::string(256 << 10, 'y') + "\"}";
  for (int i = 0; i < 64; ++i) desktop.channel->send_text(text, [&] { ++gone; });
  ASSERT_TRUE(pump_until([&] { return desktop.closed == 1; }));
  EXPECT_EQ(log.count_starting("[Windows] The other process has left "), 1u);
  EXPECT_EQ(gone, 64);
  desktop.channel->send_text(text, [&] { ++gone; });
  EXPECT_EQ(gone, 65);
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
