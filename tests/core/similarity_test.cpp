#include <gtest/gtest.h>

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

}  // namespace
}  // namespace velmarin
