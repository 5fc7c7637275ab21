#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/similarity.h"

namespace velmarin {
namespace {

TEST(CosineSimilarity, FollowsTheTableOfCases) {
  struct Case {
    std::vector<double> a, b;
    double expected;
  };
  const std::vector<Case> cases = {
      {{1, 0}, {0, 1}, 0.0},
      {{1, 2, 3}, {2, 4, 6}, 1.0},
      {{1, 2}, {1, 2, 3}, 0.0},
      {{}, {1, 2}, 0.0},
      {{}, {}, 0.0},
      {{0, 0}, {1, 1}, 0.0},
      {{1, 1}, {0, 0}, 0.0},
      {{1, 0}, {-1, 0}, -1.0},
      {{3, 4}, {4, 3}, 24.0 / 25.0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(cosine_similarity(c.a, c.b), c.expected, 1e-12)
        << "a has " << c.a.size() << " values, b has " << c.b.size();
  }
}

// The three sums taken in one pass, as scores were computed before the
// store kept each row's norm: every score must stay the same, bit for bit.
double one_pass_cosine(const std::vector<double>& a, const std::vector<double>& b) {
  double dot = 0.0;
  double squares_a = 0.0;
  double squares_b = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    dot += a[i] * b[i];
    squares_a += a[i] * a[i];
    squares_b += b[i] * b[i];
  }
  if (squares_a == 0.0 || squares_b == 0.0) return 0.0;
  return dot / (std::sqrt(squares_a) * std::sqrt(squares_b));
}

TEST(CosineSimilarity, SameBitsAsOnePassSums) {
  std::mt19937_64 random(768);
  std::normal_distribution<double> component(0.0, 0.05);
  for (int round = 0; round < 200; ++round) {
    std::vector<double> a(768);
    std::vector<double> b(768);
    for (std::size_t i = 0; i < a.size(); ++i) {
      a[i] = component(random);
      b[i] = round % 2 ? static_cast<float>(a[i] + component(random)) : component(random);
    }
    EXPECT_EQ(std::bit_cast<std::uint64_t>(cosine_similarity(a, b)),
              std::bit_cast<std::uint64_t>(one_pass_cosine(a, b)))
        << "round " << round;
  }
}

}  // namespace
}  // namespace velmarin
