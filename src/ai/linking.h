#pragma once
// Linking: asks the model which candidate records relate to a new record
// and how.

#include <string>
#include <string_view>
#include <vector>

#include "ai/client.h"
#include "core/result.h"

namespace velmarin::ai {

inline constexpr std::string_view JSON_ONLY_SHORT_SYSTEM_PROMPT =
    "You are a helpful assistant. Respond ONLY with valid JSON. No markdown, no code fences.";

// A record the new one may link to.
struct LinkingCandidate {
  std::string id;
  std::string title;
  std::string summary;  // empty when the record has none
};

struct LinkCandidate {
  std::string target_id;
  std::string kind;  // "same_topic", "depends_on", "contradicts", ... (not checked)
  double weight = 0.0;
  std::string explanation;
};

struct LinkingResult {
  std::vector<LinkCandidate> links;
};

std::string build_linking_prompt(std::string_view title, std::string_view summary,
                                 const std::vector<LinkingCandidate>& candidates);

// No candidates: no links, without a request. An answer that is not JSON:
// "Invalid JSON from linking: <message>". JSON that is no LinkingResult:
// no links.
Result<LinkingResult> run_linking(const AiClient& client, std::string_view title, std::string_view summary,
                                  const std::vector<LinkingCandidate>& candidates);

}  // namespace velmarin::ai
