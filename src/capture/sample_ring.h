#pragma once
// How samples cross from the sound server's thread to the recorder thread:
// a ring of fixed size with one producer and one consumer. Neither side
// locks, waits or allocates, so the audio callback never blocks on the
// recorder or on the disk.

#include <atomic>
#include <cstddef>
#include <span>
#include <vector>

namespace velmarin::capture {

class SampleRing {
 public:
  explicit SampleRing(std::size_t capacity);
  SampleRing(const SampleRing&) = delete;
  SampleRing& operator=(const SampleRing&) = delete;

  std::size_t capacity() const { return slots_.size(); }

  // Producer side: copies as many of `samples` as there is room for and
  // returns how many.
  std::size_t push(std::span<const float> samples);
  // Consumer side: moves up to `out.size()` samples, oldest first, into
  // `out` and returns how many.
  std::size_t pop(std::span<float> out);

 private:
  std::vector<float> slots_;
  // Samples pushed and popped since the start; only their owner writes each.
  alignas(64) std::atomic<std::size_t> pushed_{0};
  alignas(64) std::atomic<std::size_t> popped_{0};
};

}  // namespace velmarin::capture
