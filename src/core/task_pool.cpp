#include "core/task_pool.h"

#include <exception>

#include "core/log.h"

namespace velmarin {

// Shared by the pool and its threads, so that threads left running by
// `close` never touch a destroyed pool.
struct TaskPool::State {
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable idle;
  std::deque<std::function<void()>> queue;
  std::size_t running = 0;
  bool stopping = false;
  bool closed = false;
};

TaskPool::TaskPool(std::size_t threads) : state_(std::make_shared<State>()) {
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([state = state_] { run_worker(state); });
}

TaskPool::~TaskPool() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->wake.notify_all();
  for (auto& thread : threads_) thread.join();
}

bool TaskPool::post(std::function<void()> task) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->closed) return false;
    state_->queue.push_back(std::move(task));
  }
  state_->wake.notify_one();
  return true;
}

std::size_t TaskPool::close() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
    state_->stopping = true;
    dropped.swap(state_->queue);
  }
  state_->wake.notify_all();
  return dropped.size();
}

bool TaskPool::wait_until(Deadline deadline) {
  close();
  bool finished = false;
  {
    std::unique_lock lock(state_->mutex);
    finished = state_->idle.wait_until(lock, deadline, [&] { return state_->running == 0; });
  }
  for (auto& thread : threads_) {
    if (finished) {
      thread.join();
    } else {
      thread.detach();
    }
  }
  threads_.clear();
  return finished;
}

void TaskPool::run_worker(const std::shared_ptr<State>& state) {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(state->mutex);
      state->wake.wait(lock, [&] { return state->stopping || !state->queue.empty(); });
      if (state->queue.empty()) return;
      task = std::move(state->queue.front());
      state->queue.pop_front();
      ++state->running;
    }
    try {
      task();
    } catch (const std::exception& e) {
      log_error("Task", std::string("task failed: ") + e.what());
    } catch (...) {
      log_error("Task", "task failed with an unknown exception");
    }
    task = nullptr;
    {
      std::lock_guard lock(state->mutex);
      --state->running;
    }
    state->idle.notify_all();
  }
}

TaskPool& shared_pool() {
  static TaskPool* pool = new TaskPool(4);
  return *pool;
}

LoopThread::LoopThread(std::string name, std::function<void(std::stop_token)> loop)
    : finished_(std::make_shared<Finished>()),
      thread_([name = std::move(name), loop = std::move(loop), finished = finished_](std::stop_token stop) {
        try {
          loop(stop);
        } catch (const std::exception& e) {
          log_error("Task", name + " stopped by an exception: " + e.what());
        } catch (...) {
          log_error("Task", name + " stopped by an unknown exception");
        }
        std::lock_guard lock(finished->mutex);
        finished->done = true;
        finished->done_changed.notify_all();
      }) {}

LoopThread::~LoopThread() {
  request_stop();
  join();
}

void LoopThread::request_stop() { thread_.request_stop(); }

void LoopThread::join() {
  if (thread_.joinable()) thread_.join();
}

bool LoopThread::join_until(Deadline deadline) {
  if (!thread_.joinable()) return true;
  bool done = false;
  {
    std::unique_lock lock(finished_->mutex);
    done = finished_->done_changed.wait_until(lock, deadline, [&] { return finished_->done; });
  }
  if (done) {
    thread_.join();
  } else {
    thread_.detach();
  }
  return done;
}

}  // namespace velmarin
