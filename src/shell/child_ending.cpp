#include "shell/child_ending.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "core/log.h"

namespace velmarin::shell {
namespace {

// Called directly: the C library's wrappers are declared for C only here.
int open_pidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
void send_signal(const ProcessHandle& process, int signal) {
  ::syscall(SYS_pidfd_send_signal, process.fd(), signal, nullptr, 0);
}

// Whether the process ended within `limit`.
bool ended_within(const ProcessHandle& process, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd watched{.fd = process.fd(), .events = POLLIN, .revents = 0};
    const int ready = ::poll(&watched, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return true;
  }
}

void see_to_end(const ProcessHandle& process, const std::string& name, std::chrono::milliseconds grace) {
  if (ended_within(process, grace)) return;
  log_error("Windows", "The " + name + " did not end with its line; asking it to end (SIGTERM)");
  send_signal(process, SIGTERM);
  if (ended_within(process, grace)) return;
  log_error("Windows", "The " + name + " did not end when asked; killing it (SIGKILL)");
  send_signal(process, SIGKILL);
}

}  // namespace

Result<ProcessHandle> ProcessHandle::open(pid_t pid) {
  const int fd = open_pidfd(pid);
  if (fd < 0) return fail(std::string("Could not watch process ") + std::to_string(pid) + ": " + std::strerror(errno));
  return ProcessHandle(fd);
}

ProcessHandle::~ProcessHandle() {
  if (fd_ >= 0) ::close(fd_);
}

ChildEndings::~ChildEndings() = default;

void ChildEndings::end(ProcessHandle process, std::string name) {
  bool idle = false;
  {
    std::lock_guard lock(count_->mutex);
    idle = count_->running == 0;
    ++count_->running;
  }
  // Every earlier ending has run its course: its thread is only joined.
  if (idle) threads_.clear();
  threads_.emplace_back([count = count_, process = std::move(process), name = std::move(name), grace = grace_] {
    see_to_end(process, name, grace);
    std::lock_guard lock(count->mutex);
    --count->running;
    count->changed.notify_all();
  });
}

bool ChildEndings::wait_until(Deadline deadline) {
  std::unique_lock lock(count_->mutex);
  return count_->changed.wait_until(lock, deadline, [this] { return count_->running == 0; });
}

}  // namespace velmarin::shell
