#include "core/task_pool.h"

#include <exception>

#include "core/log.h"

namespace velmarin {

TaskPool::TaskPool(std::size_t threads) {
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { run_worker(); });
}

TaskPool::~TaskPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void TaskPool::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void TaskPool::run_worker() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      task();
    } catch (const std::exception& e) {
      log_error("Task", std::string("task failed: ") + e.what());
    } catch (...) {
      log_error("Task", "task failed with an unknown exception");
    }
  }
}

TaskPool& shared_pool() {
  static TaskPool pool(32);
  return pool;
}

LoopThread::LoopThread(std::string name, std::function<void(std::stop_token)> loop)
    : thread_([name = std::move(name), loop = std::move(loop)](std::stop_token stop) {
        try {
          loop(stop);
        } catch (const std::exception& e) {
          log_error("Task", name + " stopped by an exception: " + e.what());
        } catch (...) {
          log_error("Task", name + " stopped by an unknown exception");
        }
      }) {}

LoopThread::~LoopThread() {
  request_stop();
  join();
}

void LoopThread::request_stop() { thread_.request_stop(); }

void LoopThread::join() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace velmarin
