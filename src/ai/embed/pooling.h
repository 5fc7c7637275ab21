#pragma once
// From the model's token vectors to the text's embedding.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace velmarin::ai {

// The mean of the token vectors whose attention mask is set, scaled to unit
// length (a zero vector stays zero). `hidden` holds `mask.size()` rows of
// `dimensions` values. Summed in double precision and rounded once to the
// model's float precision, so every value is a float widened exactly.
std::vector<double> mean_pool_normalized(std::span<const float> hidden, std::size_t dimensions,
                                         std::span<const std::int64_t> mask);

}  // namespace velmarin::ai
