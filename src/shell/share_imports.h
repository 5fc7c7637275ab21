#pragma once
// Where shared-note imports run. A flood of share links (any web page can
// open them) must not take the desktop's threads and descriptors: a few
// imports run at a time, a few more wait, and a link beyond that is
// refused.
//
// Owned by the desktop and stopped by its shutdown: `close` drops the
// waiting imports (logged) and asks the running ones to stop, whose
// requests end within about a second; `wait_until` then waits for them, so
// that no import outlives the store and the objects it uses. The
// destructor joins the threads.
//
// Thread contract: `start` may be called from any thread; `close` and
// `wait_until` from any thread but the imports' own.

#include <atomic>
#include <cstddef>
#include <functional>
#include <stop_token>

#include "core/task_pool.h"

namespace velmarin::shell {

inline constexpr std::size_t kImportsAtOnce = 2;
inline constexpr std::size_t kImportsWaiting = 4;

// One import; it ends soon after its token's stop is requested.
using ShareImport = std::function<void(std::stop_token)>;

class ShareImports {
 public:
  ShareImports(std::size_t at_once = kImportsAtOnce, std::size_t waiting = kImportsWaiting);

  // Queues `import`; false (and it is dropped) when `at_once + waiting`
  // imports are already running or waiting, or once closed.
  bool start(ShareImport import);

  // For quitting; see TaskPool::close and TaskPool::wait_until.
  void close();
  bool wait_until(Deadline deadline) { return pool_.wait_until(deadline); }

 private:
  const std::size_t capacity_;
  std::atomic<std::size_t> taken_{0};
  std::stop_source stop_;
  TaskPool pool_;  // last: joined before the count and the stop it uses go away
};

}  // namespace velmarin::shell
