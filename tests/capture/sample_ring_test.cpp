#include "capture/sample_ring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <span>
#include <thread>
#include <vector>

namespace velmarin::capture {
namespace {

std::vector<float> counting(float first, std::size_t count) {
  std::vector<float> values(count);
  std::iota(values.begin(), values.end(), first);
  return values;
}

TEST(SampleRing, TakesWhatFitsAndGivesItBackInOrderAcrossTheWrap) {
  SampleRing ring(5);
  EXPECT_EQ(ring.push(counting(0, 3)), 3u);
  std::vector<float> out(2);
  ASSERT_EQ(ring.pop(out), 2u);
  EXPECT_EQ(out, counting(0, 2));
  // 2 is still inside; 4 more fit, the sixth does not.
  EXPECT_EQ(ring.push(counting(3, 6)), 4u);
  EXPECT_EQ(ring.push(counting(9, 1)), 0u);
  out.assign(8, -1);
  ASSERT_EQ(ring.pop(out), 5u);
  EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 5), counting(2, 5));
  EXPECT_EQ(ring.pop(out), 0u);
  EXPECT_EQ(ring.push({}), 0u);
}

// One thread pushing, one popping, as the audio callback and the recorder
// thread do: every sample arrives once and in order.
TEST(SampleRing, OneProducerAndOneConsumerLoseNothing) {
  constexpr std::size_t kTotal = 200'000;
  SampleRing ring(1000);
  std::thread producer([&ring] {
    const std::vector<float> all = counting(0, kTotal);
    std::span<const float> left(all);
    while (!left.empty()) left = left.subspan(ring.push(left.first(std::min<std::size_t>(left.size(), 97))));
  });
  std::vector<float> received;
  std::vector<float> piece(64);
  while (received.size() < kTotal) {
    const std::size_t count = ring.pop(piece);
    received.insert(received.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(count));
  }
  producer.join();
  EXPECT_EQ(received, counting(0, kTotal));
}

}  // namespace
}  // namespace velmarin::capture
