#pragma once
// A fixed set of threads that runs command calls and short tasks, and the
// threads of long loops.
//
// Thread contract: `post` and `submit` may be called from any thread. The
// destructor stops taking new tasks, lets queued ones finish and joins.
// A task that throws does not take its thread down: for `submit` the
// exception reaches the future; for `post` it is logged.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace velmarin {

class TaskPool {
 public:
  explicit TaskPool(std::size_t threads);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void post(std::function<void()> task);

  // Runs `fn` on the pool. Dropping the future does not wait for the task.
  template <class F>
  auto submit(F fn) -> std::future<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
    auto future = task->get_future();
    post([task] { (*task)(); });
    return future;
  }

  std::size_t size() const { return threads_.size(); }

 private:
  void run_worker();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// The process-wide pool for command calls, embeddings and short tasks.
// Sized so that a few long calls (a streamed answer, a meeting start) never
// hold back the short ones.
TaskPool& shared_pool();

// A long-lived loop on its own thread. The loop receives a stop token and
// must return soon after a stop is requested; destruction requests the stop
// and joins.
class LoopThread {
 public:
  LoopThread() = default;
  LoopThread(std::string name, std::function<void(std::stop_token)> loop);
  LoopThread(LoopThread&&) = default;
  LoopThread& operator=(LoopThread&&) = default;
  ~LoopThread();

  void request_stop();
  void join();
  bool running() const { return thread_.joinable(); }

 private:
  std::jthread thread_;
};

}  // namespace velmarin
