#pragma once
// Cosine similarity of embedding vectors, computed in 64-bit arithmetic with
// every sum taken in index order, so that a score is the same bit for bit
// wherever it is computed: the store's vector index keeps each row's norm
// and adds only the dot product per query.

#include <cmath>
#include <cstddef>
#include <span>

namespace velmarin {

// The square root of the sum of squares, summed in index order.
template <class Value>
double vector_norm(std::span<const Value> values) {
  double squares = 0.0;
  for (const Value value : values) squares += static_cast<double>(value) * static_cast<double>(value);
  return std::sqrt(squares);
}

// The cosine from a dot product and the two norms; 0 when a norm is 0.
inline double cosine_from_norms(double dot, double norm_a, double norm_b) {
  if (norm_a == 0.0 || norm_b == 0.0) return 0.0;
  return dot / (norm_a * norm_b);
}

// Cosine of the angle between `a` and `b`; 0 when either is empty or all
// zeros, or their lengths differ.
double cosine_similarity(std::span<const double> a, std::span<const double> b);

}  // namespace velmarin
