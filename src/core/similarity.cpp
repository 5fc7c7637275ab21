#include "core/similarity.h"

namespace velmarin {

double cosine_similarity(std::span<const double> a, std::span<const double> b) {
  if (a.empty() || a.size() != b.size()) return 0.0;
  double dot = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) dot += a[i] * b[i];
  return cosine_from_norms(dot, vector_norm(a), vector_norm(b));
}

}  // namespace velmarin
