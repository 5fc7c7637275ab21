#pragma once
// The nearest stored vectors by a plain scan: every vector of
// get_all_embeddings scored with cosine_similarity in the order the store
// lists them, kept above the threshold and stably sorted. The store's vector
// index must answer the same, bit for bit; the benchmarks time it as the path
// the index replaced.

#include <algorithm>
#include <string_view>
#include <vector>

#include "core/similarity.h"
#include "db/models.h"

namespace velmarin::testing {

inline std::vector<db::EmbeddingMatch> nearest_by_scan(const std::vector<db::EmbeddingEntry>& entries,
                                                       const std::vector<double>& query, double threshold,
                                                       std::size_t limit, std::string_view exclude = {}) {
  std::vector<db::EmbeddingMatch> kept;
  for (const auto& entry : entries) {
    if (entry.record_id == exclude) continue;
    const double score = cosine_similarity(query, entry.vector);
    if (score > threshold) kept.push_back({entry.record_id, score});
  }
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.score > b.score; });
  if (kept.size() > limit) kept.resize(limit);
  return kept;
}

}  // namespace velmarin::testing
