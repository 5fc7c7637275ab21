#include "ai/retrieval.h"

#include <algorithm>
#include <cstdio>

#include "ai/embed/embedder.h"
#include "core/log.h"
#include "db/database.h"

namespace velmarin::ai {
namespace {

constexpr std::int64_t kKeywordLimit = 5;
constexpr double kSimilarityThreshold = 0.3;
constexpr std::size_t kSemanticCandidates = 5;
constexpr std::size_t kMaxMemories = 5;
constexpr std::size_t kQueryExcerptBytes = 60;

RelevantMemory memory_of(const db::Record& record) {
  return RelevantMemory{record.id, record.title, record.summary.value_or(""), record.content.value_or(""), record.type};
}

std::string three_decimals(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

void add_semantic_memories(db::Database& db, std::string_view query, std::vector<RelevantMemory>& memories) {
  auto query_vector = embed_query(query);
  if (!query_vector) {
    log_error("Ask", "Embedding failed (semantic search skipped): " + query_vector.error());
    return;
  }
  auto nearest = db.nearest_embeddings(*query_vector, kSimilarityThreshold, kSemanticCandidates);
  if (!nearest) {
    log_error("Ask", "Failed to load embeddings from DB: " + nearest.error());
    return;
  }
  log_info("Ask", "Semantic search: " + std::to_string(nearest->searched) +
                      " embeddings in DB, query vector len=" + std::to_string(query_vector->size()));

  std::size_t added = 0;
  for (const db::EmbeddingMatch& match : nearest->matches) {
    auto record = db.get_record(match.record_id);
    if (!record) continue;  // deleted meanwhile: still counts as examined
    const bool known_title = std::any_of(memories.begin(), memories.end(),
                                         [&](const RelevantMemory& m) { return m.title == record->title; });
    if (known_title) continue;
    log_info("Ask",
             "Semantic match: \"" + log_excerpt(record->title) + "\" (score=" + three_decimals(match.score) + ")");
    memories.push_back(memory_of(*record));
    ++added;
  }
  log_info("Ask", "Semantic search added " + std::to_string(added) + " results");
}

}  // namespace

std::vector<RelevantMemory> find_relevant_context(db::Database& db, std::string_view query) {
  std::vector<RelevantMemory> memories;
  auto hits = db.search_records(query, kKeywordLimit);
  if (hits) {
    log_info("Ask", "Text search found " + std::to_string(hits->size()) +
                        " results for: " + log_excerpt(query, kQueryExcerptBytes));
    for (const auto& record : *hits) memories.push_back(memory_of(record));
  } else {
    log_error("Ask", "Text search failed: " + hits.error());
  }

  add_semantic_memories(db, query, memories);

  log_info("Ask", "Total context: " + std::to_string(memories.size()) + " memories for question");
  if (memories.size() > kMaxMemories) memories.resize(kMaxMemories);
  return memories;
}

}  // namespace velmarin::ai
