#pragma once
// Ends child processes that should end by themselves (the windows' process
// ends when its line closes) but may not: one that is stopped or hung gets
// `grace` to exit, then SIGTERM, `grace` more, then SIGKILL. Each waits on
// a thread of its own, so the ending goes on while the desktop quits and
// its main loop no longer runs.
//
// Any thread.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/result.h"
#include "core/task_pool.h"

namespace velmarin::shell {

// A process descriptor (pidfd): it names its process even after the
// process has been reaped, so no signal reaches a later one with its id.
class ProcessHandle {
 public:
  static Result<ProcessHandle> open(pid_t pid);
  ProcessHandle(ProcessHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  ProcessHandle& operator=(ProcessHandle&&) = delete;
  ~ProcessHandle();
  int fd() const { return fd_; }

 private:
  explicit ProcessHandle(int fd) : fd_(fd) {}
  int fd_ = -1;
};

class ChildEndings {
 public:
  explicit ChildEndings(std::chrono::milliseconds grace) : grace_(grace) {}
  // Waits for the endings under way.
  ~ChildEndings();
  ChildEndings(const ChildEndings&) = delete;
  ChildEndings& operator=(const ChildEndings&) = delete;

  // Sees `process` (named `name` in the log) to its end.
  void end(ProcessHandle process, std::string name);
  // True once every process given has ended; false when `deadline` passes
  // first.
  bool wait_until(Deadline deadline);

 private:
  struct Count {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t running = 0;
  };

  std::chrono::milliseconds grace_;
  std::shared_ptr<Count> count_ = std::make_shared<Count>();
  std::vector<std::jthread> threads_;
};

}  // namespace velmarin::shell
