// The line between the desktop and its windows' process: the channel on
// its own over a socket pair, on the main loop without a display.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "main_loop.h"
#include "shell/host_channel.h"
#include "support/log_capture.h"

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

}  // namespace
}  // namespace velmarin::shell
