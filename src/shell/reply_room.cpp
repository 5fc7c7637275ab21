#include "shell/reply_room.h"

namespace velmarin::shell {

bool ReplyRoom::enter(std::size_t bytes) {
  std::unique_lock lock(mutex_);
  if (bytes >= kSmallReplyBytes) {
    changed_.wait(lock, [&] { return closed_ || waiting_ == 0 || waiting_ + bytes <= bytes_; });
  }
  if (closed_) return false;
  waiting_ += bytes;
  return true;
}

void ReplyRoom::leave(std::size_t bytes) {
  {
    std::lock_guard lock(mutex_);
    waiting_ -= bytes;
  }
  changed_.notify_all();
}

void ReplyRoom::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

}  // namespace velmarin::shell
