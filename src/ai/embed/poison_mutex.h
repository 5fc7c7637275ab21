#pragma once
// A mutex that remembers when a holder left it by an exception. Later
// lockers get an error instead of the state the failed holder may have
// left half-changed.

#include <exception>
#include <mutex>

#include "core/result.h"

namespace velmarin::ai {

inline constexpr const char* kPoisonedLockText = "poisoned lock: another task failed inside";

class PoisonMutex {
 public:
  // Holds the lock; poisons it when destroyed while an exception that was
  // thrown after the lock was taken is unwinding.
  class Guard {
   public:
    explicit Guard(PoisonMutex& owner) : owner_(&owner), lock_(owner.mutex_), exceptions_(std::uncaught_exceptions()) {}
    Guard(Guard&&) = default;
    Guard& operator=(Guard&&) = default;
    ~Guard() {
      if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
    }

   private:
    PoisonMutex* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  // Waits for the lock; an error (kPoisonedLockText) when it is poisoned.
  Result<Guard> lock() {
    Guard guard(*this);
    if (poisoned_) return fail(kPoisonedLockText);
    return guard;
  }

  bool poisoned() {
    std::lock_guard lock(mutex_);
    return poisoned_;
  }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;  // guarded by mutex_
};

}  // namespace velmarin::ai
