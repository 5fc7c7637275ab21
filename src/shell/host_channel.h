#pragma once
// One end of the line between the desktop and its windows' process: JSON
// objects, one per line, over a connected stream socket. Reading and
// writing run on the main loop and never block it, so neither process can
// stall the other however large a reply grows.
//
// Both directions are bounded. A line longer than the reading end takes
// ends the line as soon as its first bytes past the limit arrive, so it is
// never held whole; more text waiting to be written than the writing end
// keeps ends the line too, so a process that stops reading cannot make the
// other grow without end.
//
// Main thread only, apart from the line readers of a channel that parses on
// its own thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/json.h"
#include "core/result.h"
#include "shell/bridge_protocol.h"

namespace velmarin::shell {

// The windows' process finds its end of the line at this descriptor.
inline constexpr int kWindowsChannelFd = 3;

// The longest line the desktop takes: a page's call, which carries the
// page's message as posted, after {"call": and before ,"window":<id>}.
inline constexpr std::size_t kMaxCallLineBytes = kMaxMessageBytes + 64;
// The longest line the windows' process takes. The desktop writes no
// longer one: a reply that would be longer goes as an error.
inline constexpr std::size_t kMaxDesktopLineBytes = std::size_t{512} << 20;
// How much text waits to be written before the line is ended: far more
// than the replies the desktop lets wait (see WindowHost) and its longest
// line together.
inline constexpr std::size_t kMaxQueuedBytes = std::size_t{1} << 30;

// A message's text field `key`; empty when it is missing or no text.
template <class J>
std::string text_field(const J& message, const char* key) {
  const auto found = message.find(key);
  return found != message.end() && found->is_string() ? found->template get<std::string>() : std::string();
}
// A message's count field `key`; 0 when it is missing or no count.
template <class J>
std::uint64_t count_field(const J& message, const char* key) {
  const auto found = message.find(key);
  return found != message.end() && found->is_number_unsigned() ? found->template get<std::uint64_t>() : 0;
}

// Turns one line the other end sent (without its newline) into the work it
// asks of the main thread. It runs where the channel parses: on the main
// thread, or, for a channel that parses on its own thread, on that thread,
// one line after the other.
using LineReader = std::function<std::function<void()>(std::string line)>;

// Readers that hand each line that is a JSON object to `handler` on the
// main thread and drop any other line with a log line.
LineReader json_objects(std::function<void(Json message)> handler);
LineReader ordered_json_objects(std::function<void(OrderedJson message)> handler);

struct ChannelLimits {
  std::size_t max_line_bytes = 0;
  std::size_t max_queued_bytes = kMaxQueuedBytes;
  // Parse on a thread of the channel's own, so that a large line never
  // holds up the main thread; otherwise on the main thread.
  bool parse_on_own_thread = false;
};

class HostChannel {
 public:
  // Called once when the other end has gone (its end closed, the line
  // failed or a limit was passed); nothing is read or written after that.
  using ClosedHandler = std::function<void()>;
  // Called once on the main thread when a text has been written, or
  // dropped with the line.
  using WrittenHandler = std::function<void()>;

  // Takes over `fd`, a connected stream socket.
  static Result<std::unique_ptr<HostChannel>> adopt_socket(int fd, LineReader reader, ClosedHandler on_closed,
                                                           ChannelLimits limits);
  // Closes the socket; what was not yet written is dropped and no handler
  // runs afterwards.
  ~HostChannel();
  HostChannel(const HostChannel&) = delete;
  HostChannel& operator=(const HostChannel&) = delete;

  // Queues `message` to be written after the ones before it.
  void send(const OrderedJson& message);
  // The same for a message already written as one line of JSON (without
  // its newline), for a text built off the main thread.
  void send_text(std::string line, WrittenHandler written = {});

  struct State;

 private:
  explicit HostChannel(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

}  // namespace velmarin::shell
