#include <cmath>

#include "ai/embed/embedder.h"

namespace velmarin::ai {

double cosine_similarity(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.empty() || a.size() != b.size()) return 0.0;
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

}  // namespace velmarin::ai
