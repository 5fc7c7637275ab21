#pragma once
// Bounds the replies to pages that have been built and wait to be written
// to the line: a large reply's builder (a pool thread that ran the
// command) waits while the replies waiting hold `bytes` or more, so a burst
// of large answers never piles up in memory ahead of a slow line. A reply
// goes alone whatever its size, and small ones never wait (they may come
// from the main thread, which writes the line).
//
// Any thread.

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace velmarin::shell {

// Replies this small go at once.
inline constexpr std::size_t kSmallReplyBytes = std::size_t{1} << 20;

class ReplyRoom {
 public:
  explicit ReplyRoom(std::size_t bytes) : bytes_(bytes) {}

  // Counts `bytes` as waiting once there is room; false, at once, when the
  // room has been closed.
  bool enter(std::size_t bytes);
  // The reply has been written, or dropped.
  void leave(std::size_t bytes);
  // The line has ended: every waiting builder, and every later one, is
  // turned away.
  void close();

 private:
  const std::size_t bytes_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t waiting_ = 0;
  bool closed_ = false;
};

}  // namespace velmarin::shell
