#include "ai/embed/pooling.h"

#include <cmath>

namespace velmarin::ai {

std::vector<double> mean_pool_normalized(std::span<const float> hidden, std::size_t dimensions,
                                         std::span<const std::int64_t> mask) {
  std::vector<double> sum(dimensions, 0.0);
  double counted = 0.0;
  for (std::size_t token = 0; token < mask.size(); ++token) {
    if (mask[token] == 0) continue;
    counted += 1.0;
    const float* row = hidden.data() + token * dimensions;
    for (std::size_t d = 0; d < dimensions; ++d) sum[d] += row[d];
  }
  if (counted == 0.0) return std::vector<double>(dimensions, 0.0);

  double squares = 0.0;
  for (double& value : sum) {
    value /= counted;
    squares += value * value;
  }
  const double norm = std::sqrt(squares);
  for (double& value : sum) {
    value = norm > 0.0 ? static_cast<double>(static_cast<float>(value / norm)) : 0.0;
  }
  return sum;
}

}  // namespace velmarin::ai
