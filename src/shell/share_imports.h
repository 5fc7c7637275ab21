#pragma once
// Where shared-note imports run. A flood of share links (any web page can
// open them) must not take the desktop's threads and descriptors: a few
// imports run at a time, a few more wait, and a link beyond that is
// refused.
//
// Thread contract: `start` may be called from any thread.

#include <atomic>
#include <cstddef>
#include <functional>

#include "core/task_pool.h"

namespace velmarin::shell {

inline constexpr std::size_t kImportsAtOnce = 2;
inline constexpr std::size_t kImportsWaiting = 4;

class ShareImports {
 public:
  ShareImports(std::size_t at_once, std::size_t waiting);

  // Queues `import`; false (and it is dropped) when `at_once + waiting`
  // imports are already running or waiting.
  bool start(std::function<void()> import);

 private:
  const std::size_t capacity_;
  std::atomic<std::size_t> taken_{0};
  TaskPool pool_;  // last: joined before the count it updates goes away
};

// The process's imports, kImportsAtOnce at a time and kImportsWaiting
// waiting. Never destroyed, so quitting never waits for an import.
ShareImports& share_imports();

}  // namespace velmarin::shell
