#pragma once
// One end of the line between the desktop and its windows' process: JSON
// objects, one per line, over a connected stream socket. Reading and
// writing run on the main loop and never block it, so neither process can
// stall the other however large a reply grows.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/json.h"
#include "core/result.h"

namespace velmarin::shell {

// The windows' process finds its end of the line at this descriptor.
inline constexpr int kWindowsChannelFd = 3;

// A message's text field `key`; empty when it is missing or no text.
std::string text_field(const OrderedJson& message, const char* key);
// A message's count field `key`; 0 when it is missing or no count.
std::uint64_t count_field(const OrderedJson& message, const char* key);

class HostChannel {
 public:
  // Called with every object the other end sends.
  using MessageHandler = std::function<void(const OrderedJson& message)>;
  // Called once when the other end has gone (its end closed, or the line
  // failed); nothing is read or written after that.
  using ClosedHandler = std::function<void()>;

  // Takes over `fd`, a connected stream socket.
  static Result<std::unique_ptr<HostChannel>> adopt_socket(int fd, MessageHandler on_message, ClosedHandler on_closed);
  // Closes the socket; what was not yet written is dropped and no handler
  // runs afterwards.
  ~HostChannel();
  HostChannel(const HostChannel&) = delete;
  HostChannel& operator=(const HostChannel&) = delete;

  // Queues `message` to be written after the ones before it.
  void send(const OrderedJson& message);

  struct State;

 private:
  explicit HostChannel(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

}  // namespace velmarin::shell
