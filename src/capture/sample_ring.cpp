#include "capture/sample_ring.h"

#include <algorithm>

namespace velmarin::capture {

SampleRing::SampleRing(std::size_t capacity) : slots_(std::max<std::size_t>(capacity, 1)) {}

std::size_t SampleRing::push(std::span<const float> samples) {
  const std::size_t pushed = pushed_.load(std::memory_order_relaxed);
  const std::size_t popped = popped_.load(std::memory_order_acquire);
  const std::size_t count = std::min(samples.size(), slots_.size() - (pushed - popped));
  const std::size_t start = pushed % slots_.size();
  const std::size_t before_wrap = std::min(count, slots_.size() - start);
  std::copy_n(samples.begin(), before_wrap, slots_.begin() + static_cast<std::ptrdiff_t>(start));
  std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(before_wrap), count - before_wrap, slots_.begin());
  pushed_.store(pushed + count, std::memory_order_release);
  return count;
}

std::size_t SampleRing::pop(std::span<float> out) {
  const std::size_t popped = popped_.load(std::memory_order_relaxed);
  const std::size_t pushed = pushed_.load(std::memory_order_acquire);
  const std::size_t count = std::min(out.size(), pushed - popped);
  const std::size_t start = popped % slots_.size();
  const std::size_t before_wrap = std::min(count, slots_.size() - start);
  std::copy_n(slots_.begin() + static_cast<std::ptrdiff_t>(start), before_wrap, out.begin());
  std::copy_n(slots_.begin(), count - before_wrap, out.begin() + static_cast<std::ptrdiff_t>(before_wrap));
  popped_.store(popped + count, std::memory_order_release);
  return count;
}

}  // namespace velmarin::capture
