#pragma once
// A fixed set of threads that runs short tasks, and the threads of long
// loops.
//
// Thread contract: `post` and `submit` may be called from any thread. A
// task must never wait for work queued to its own pool: with every thread
// waiting, the work it waits for never starts. The destructor stops taking
// new tasks, lets queued ones finish and joins; `close` and `wait_until`
// are the bounded way out for a program that quits. A task that throws does not take its
// thread down: for `submit` the exception reaches the future; for `post`
// it is logged.

#include <chrono>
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

using Deadline = std::chrono::steady_clock::time_point;

class TaskPool {
 public:
  explicit TaskPool(std::size_t threads);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Queues `task`; false (and the task is dropped) once the pool is closed.
  bool post(std::function<void()> task);

  // Runs `fn` on the pool. Dropping the future does not wait for the task.
  // On a closed pool the future holds a broken promise.
  template <class F>
  auto submit(F fn) -> std::future<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
    auto future = task->get_future();
    post([task] { (*task)(); });
    return future;
  }

  // For quitting: stops taking tasks and drops the queued ones; answers how
  // many it dropped.
  std::size_t close();
  // Closes (when not yet closed) and waits until the running tasks end or
  // `deadline` passes.
  // True when none runs any more; otherwise the tasks still running finish
  // on their own threads, which no longer belong to this object. Never
  // call it from a task of this pool.
  bool wait_until(Deadline deadline);

  std::size_t size() const { return threads_.size(); }

 private:
  struct State;
  static void run_worker(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_;
  std::vector<std::thread> threads_;
};

// The process-wide pool for short tasks that are no command call: saving a
// selection, loading the embedding model. Never destroyed, so exit never
// waits for it; the shutdown routine closes it.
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
  // Joins when the loop ends before `deadline` (true); otherwise leaves it
  // running on its own (false), so that quitting is never held up by it.
  bool join_until(Deadline deadline);
  bool running() const { return thread_.joinable(); }

 private:
  struct Finished {
    std::mutex mutex;
    std::condition_variable done_changed;
    bool done = false;
  };

  std::shared_ptr<Finished> finished_;
  std::jthread thread_;
};

}  // namespace velmarin
