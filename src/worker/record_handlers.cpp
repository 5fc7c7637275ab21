// The jobs on existing records: embed (store the record's vector, then ask
// for links), link (typed links to the most similar records, or similarity
// links when the model cannot answer) and enrich (complete a record made
// by hand with the model's tags, summary, confidence, type and entities).

#include <algorithm>
#include <charconv>
#include <cmath>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "ai/linking.h"
#include "ai/record_embedding.h"
#include "ai/triage.h"
#include "core/json.h"
#include "core/log.h"
#include "core/stored_text.h"
#include "core/unicode.h"
#include "jobs/payloads.h"
#include "worker/classification.h"
#include "worker/handlers.h"
#include "worker/record_handlers.h"

namespace velmarin::worker {
namespace {

constexpr double kSimilarityThreshold = 0.3;
constexpr std::size_t kMaxLinkCandidates = 10;
constexpr std::size_t kMaxStoredLinks = 8;
constexpr std::size_t kMaxFallbackLinks = 3;

Result<void> embedder_ready(const EmbeddingModel& embedder) {
  switch (embedder.state()) {
    case ai::EmbedderState::ready: return ok();
    case ai::EmbedderState::loading:
      return fail(std::string(kEmbedderNotReady) + ": " + std::string(ai::kEmbedderNotInitialized));
    case ai::EmbedderState::failed: return fail("Local embedding model is not available: the model failed to load");
    case ai::EmbedderState::not_started: break;
  }
  return fail("Local embedding model is not available: the model was never loaded");
}

std::string whole_seconds(std::chrono::milliseconds limit) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + "s";
}

// The record's embedding, waiting at most `limit`; a computation still
// running then goes on in the background and its result is dropped.
Result<ai::Embedding> embed_within(const EmbeddingModel& embedder, const db::Record& record,
                                   std::chrono::milliseconds limit) {
  std::future<Result<ai::Embedding>> pending = embedder.embed_record(record);
  if (pending.wait_for(limit) != std::future_status::ready) {
    return fail("Embedding timed out after " + whole_seconds(limit) + " for record: " + record.title);
  }
  try {
    return pending.get();
  } catch (const std::exception& e) {
    return fail(std::string("Embed task panicked: ") + e.what());
  }
}

std::string summary_or_empty(const db::Record& record) { return record.summary.value_or(""); }

// The record's own tags followed by the verdict's new ones, compared
// without regard to case; the verdict's tags as they are when the record
// has none.
std::string enriched_tags(const db::Record& record, const std::vector<std::string>& verdict_tags) {
  if (!record.tags || *record.tags == "[]") return to_compact(Json(verdict_tags));
  std::vector<std::string> tags;
  if (auto stored = parse_json(*record.tags); stored && stored->is_array()) {
    try {
      tags = stored->get<std::vector<std::string>>();
    } catch (const Json::exception&) {
      tags.clear();
    }
  }
  std::vector<std::string> lowered;
  for (const auto& tag : tags) lowered.push_back(unicode::to_lower(tag));
  for (const auto& tag : verdict_tags) {
    std::string lower = unicode::to_lower(tag);
    if (std::find(lowered.begin(), lowered.end(), lower) != lowered.end()) continue;
    tags.push_back(tag);
    lowered.push_back(std::move(lower));
  }
  // The stored tags and the model's each fit the bound; together they may not.
  const std::string merged = to_compact(Json(tags));
  if (merged.size() <= kMaxStoredTextBytes) return merged;
  StoredTextBudget budget(kMaxStoredTextBytes - 2);  // the brackets
  budget.fit(tags);
  std::string kept = to_compact(Json(tags));
  log_stored_text_cut("Worker", "the tags of record " + record.id, merged.size(), kept.size());
  return kept;
}

// The shortest text that reads back as the same double, its exponent
// without a plus sign or leading zeros ("1e-5", not "1e-05"); null for a
// value that is not finite, as JSON has no such number.
void append_shortest_number(std::string& text, double value) {
  if (!std::isfinite(value)) {
    text += "null";
    return;
  }
  char buffer[32];
  const char* end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  const std::string_view written(buffer, static_cast<std::size_t>(end - buffer));
  const std::size_t exponent = written.find('e');
  if (exponent == std::string_view::npos) {
    text += written;
    return;
  }
  text += written.substr(0, exponent + 1);
  std::size_t digits = exponent + 1;
  if (written[digits] == '+') {
    ++digits;
  } else if (written[digits] == '-') {
    text += '-';
    ++digits;
  }
  while (digits + 1 < written.size() && written[digits] == '0') ++digits;
  text += written.substr(digits);
}

std::string fallback_explanation(double score) {
  const double percent = std::trunc(score * 100);
  return "Semantic similarity: " + std::to_string(static_cast<long long>(percent)) + "%";
}

}  // namespace

std::string vector_text(const std::vector<double>& vector) {
  std::string text = "[";
  for (std::size_t i = 0; i < vector.size(); ++i) {
    if (i) text += ',';
    append_shortest_number(text, vector[i]);
  }
  text += ']';
  return text;
}

void link_entities(db::Database& db, const std::string& record_id, const std::vector<ai::TriageEntity>& entities) {
  for (const auto& entity : entities) {
    auto entity_id = db.upsert_entity(entity.kind, entity.name);
    if (!entity_id) continue;
    static_cast<void>(db.link_record_entity(record_id, *entity_id));
  }
}

EmbeddingModel local_embedding_model() {
  return EmbeddingModel{
      .state = ai::embedder_state,
      .embed_record = [](const db::Record& record) { return ai::embed_document_task(embedding_text(record)); },
  };
}

std::string embedding_text(const db::Record& record) {
  return ai::embedding_text(record.title, record.summary, record.content);
}

Result<void> handle_embed(const JobContext& context, std::string_view payload) {
  if (auto ready = embedder_ready(context.options.embedder); !ready) return ready;
  auto record_id = jobs::read_record_payload(jobs::kEmbedJob, payload);
  if (!record_id) return record_id.take_error();
  auto record = context.db.get_record(*record_id);
  if (!record) return record.take_error();

  auto vector = embed_within(context.options.embedder, *record, context.options.embedding_time_limit);
  if (!vector) return vector.take_error();

  if (auto stored = context.db.insert_embedding(*record_id, vector_text(*vector), ai::kEmbeddingModelName); !stored) {
    return stored;
  }
  if (auto job = context.db.queue_job(jobs::kLinkJob, jobs::record_payload(*record_id)); !job) return job.take_error();
  log_info("Worker", "Embedded: " + log_excerpt(record->title) + " (" + std::to_string(vector->size()) + "d vector)");
  return ok();
}

Result<void> handle_link(const JobContext& context, std::string_view payload) {
  db::Database& db = context.db;
  auto record_id = jobs::read_record_payload(jobs::kLinkJob, payload);
  if (!record_id) return record_id.take_error();
  auto record = db.get_record(*record_id);
  if (!record) return record.take_error();
  auto own = db.get_embedding(*record_id);
  if (!own) return own.take_error();
  if (!*own) return ok();
  auto nearest = db.nearest_embeddings(**own, kSimilarityThreshold, kMaxLinkCandidates, *record_id);
  if (!nearest) return nearest.take_error();
  const std::vector<db::EmbeddingMatch>& similar = nearest->matches;
  if (similar.empty()) return ok();

  std::vector<ai::LinkingCandidate> candidates;
  for (const auto& entry : similar) {
    auto candidate = db.get_record(entry.record_id);
    if (!candidate) continue;
    candidates.push_back({candidate->id, candidate->title, summary_or_empty(*candidate)});
  }

  auto linking = ai::run_linking(context.client, record->title, summary_or_empty(*record), candidates);
  if (linking) {
    std::size_t stored = 0;
    for (const auto& link : linking->links) {
      if (stored >= kMaxStoredLinks) break;
      const bool is_candidate = std::any_of(candidates.begin(), candidates.end(),
                                            [&](const ai::LinkingCandidate& c) { return c.id == link.target_id; });
      if (!is_candidate) continue;
      const std::string_view kind = cut_and_log_stored_text("Worker", "a link's kind", link.kind, kLabelBound);
      const std::string_view explanation = cut_and_log_stored_text("Worker", "a link's explanation", link.explanation);
      if (db.insert_record_link(*record_id, link.target_id, kind, link.weight, std::string(explanation))) ++stored;
    }
    log_info("Worker", "Linked: " + log_excerpt(record->title) + " \u2192 " + std::to_string(stored) + " links");
    return ok();
  }

  // The model could not answer: link the closest records by similarity alone.
  const std::size_t count = std::min(similar.size(), kMaxFallbackLinks);
  for (std::size_t i = 0; i < count; ++i) {
    static_cast<void>(db.insert_record_link(*record_id, similar[i].record_id, "same_topic", similar[i].score,
                                            fallback_explanation(similar[i].score)));
  }
  log_info("Worker", "Linked (fallback): " + log_excerpt(record->title) + " \u2192 " + std::to_string(count) +
                         " similarity-based links");
  return ok();
}

Result<void> handle_enrich(const JobContext& context, std::string_view payload) {
  db::Database& db = context.db;
  auto record_id = jobs::read_record_payload(jobs::kEnrichJob, payload);
  if (!record_id) return record_id.take_error();
  auto record = db.get_record(*record_id);
  if (!record) return record.take_error();

  const std::string& text = record->content ? *record->content : record->summary ? *record->summary : record->title;
  auto verdict = ai::run_triage(context.client, text, std::nullopt, context.clock.now());
  if (!verdict) return verdict.take_error();

  const std::string tags = enriched_tags(*record, verdict->tags);
  std::optional<std::string> summary;
  if (!record->summary || record->summary->empty()) summary = verdict->summary;
  const double confidence = record->confidence && *record->confidence != 0 ? *record->confidence : verdict->confidence;
  std::optional<std::string> type;
  if (record->type == "note" && verdict->record_type != "note") type = verdict->record_type;

  if (auto updated = db.update_record_enrichment(*record_id, tags, summary, confidence, type); !updated) {
    return fail("Failed to update record: " + updated.error());
  }
  link_entities(db, *record_id, verdict->entities);
  log_info("Worker", "Enriched: " + log_excerpt(record->title) + " \u2014 " + std::to_string(verdict->entities.size()) +
                         " entities, " + std::to_string(verdict->tags.size()) + " tags");
  return ok();
}

}  // namespace velmarin::worker
