#pragma once
// Triage: asks the model whether a captured text is worth remembering and,
// if so, what kind of memory it is; repairs the usual deviations of model
// output before reading the verdict.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/client.h"
#include "core/json.h"
#include "core/result.h"
#include "core/time.h"

namespace velmarin::ai {

inline constexpr std::string_view JSON_ONLY_SYSTEM_PROMPT =
    "You are a helpful assistant. Respond ONLY with valid JSON matching the requested schema. "
    "No markdown, no code fences, no explanation, just raw JSON.";

struct TriageEntity {
  std::string kind;  // "person", "org", "topic", "product", "project", "custom"
  std::string name;
};

struct TriageResult {
  bool should_store = false;
  std::string record_type;  // one of the eight record types
  std::string title;
  std::string summary;
  std::vector<std::string> tags;
  std::vector<TriageEntity> entities;
  double confidence = 0.0;
  std::string why_kept_or_dropped;
  std::optional<std::string> due_date;  // YYYY-MM-DD
  std::vector<std::string> action_items;
  std::vector<std::string> decisions;
  std::vector<std::string> key_points;
};

// The twelve keys in declared order; `due_date` is null when none.
OrderedJson to_json(const TriageResult& result);
OrderedJson to_json(const TriageEntity& entity);
OrderedJson to_json(const std::vector<TriageEntity>& entities);

// Reads a (repaired) value: an object, or an array of the twelve values in
// order of which the last four may be missing.
Result<TriageResult> read_triage_result(const Json& value);

// The user message of a triage request for `content` and the raw item's
// metadata JSON text (capture_type, app_name), with the local date of `now`
// as today's.
std::string build_triage_prompt(std::string_view content, const std::optional<std::string>& metadata, SystemTime now);

// Repairs a model answer: fills absent keys, maps record types and entity
// forms onto the ones the system knows. A non-object is returned unchanged.
Json normalize_triage_output(Json value);

// Cuts a verdict so that its JSON form, and so every text the store keeps
// of it (a record's fields, tags and meta, the verdict with its raw item),
// fits one stored text; logs the cut. The model may write any amount.
void bound_triage_result(TriageResult& result);

// Prompt, one "triage" JSON request, repair, typed reading, bound.
Result<TriageResult> run_triage(const AiClient& client, std::string_view content,
                                const std::optional<std::string>& metadata, SystemTime now);

}  // namespace velmarin::ai
