#include "ai/linking.h"

#include "ai/generation.h"
#include "ai/record_reader.h"
#include "core/json.h"

namespace velmarin::ai {
namespace {

constexpr std::string_view kIntro =
    R"TEXT(You are a memory linking agent. Given a source record and candidates, determine which are related.

SOURCE RECORD:
Title: )TEXT";

constexpr std::string_view kSummaryLabel = "\nSummary: ";

constexpr std::string_view kCandidatesHeading = "\n\nCANDIDATES:\n";

constexpr std::string_view kInstructions = R"TEXT(

Only create meaningful links. Max 8 links.

Link kinds (use exactly these values):
- same_topic
- depends_on
- contradicts
- continuation_of
- same_people
- causes
- temporal

Respond with JSON only. If no candidates are related, return {"links": []}:
{
  "links": [
    {"target_id": "abc-123", "kind": "same_topic", "weight": 0.85, "explanation": "Both discuss same topic"}
  ]
})TEXT";

const RecordReader::Shape kLinkingShape{"LinkingResult", {"links"}, 1, true};
const RecordReader::Shape kLinkShape{"LinkCandidate", {"target_id", "kind", "weight", "explanation"}, 4, true};

Result<LinkCandidate> read_link(const Json& value) {
  auto reader = RecordReader::open(value, kLinkShape);
  if (!reader) return reader.take_error();
  LinkCandidate link;
  auto target_id = reader->string(0);
  if (!target_id) return target_id.take_error();
  auto kind = reader->string(1);
  if (!kind) return kind.take_error();
  auto weight = reader->number(2);
  if (!weight) return weight.take_error();
  auto explanation = reader->string(3);
  if (!explanation) return explanation.take_error();
  return LinkCandidate{std::move(*target_id), std::move(*kind), *weight, std::move(*explanation)};
}

Result<LinkingResult> read_linking_result(const Json& value) {
  auto reader = RecordReader::open(value, kLinkingShape);
  if (!reader) return reader.take_error();
  auto links = reader->list<LinkCandidate>(0, read_link);
  if (!links) return links.take_error();
  return LinkingResult{std::move(*links)};
}

}  // namespace

std::string build_linking_prompt(std::string_view title, std::string_view summary,
                                 const std::vector<LinkingCandidate>& candidates) {
  std::string prompt;
  prompt += kIntro;
  prompt += title;
  prompt += kSummaryLabel;
  prompt += summary;
  prompt += kCandidatesHeading;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (i > 0) prompt += '\n';
    const auto& candidate = candidates[i];
    prompt += std::to_string(i + 1) + ". [" + candidate.id + "] " + candidate.title + ": " + candidate.summary;
  }
  prompt += kInstructions;
  return prompt;
}

Result<LinkingResult> run_linking(const AiClient& client, std::string_view title, std::string_view summary,
                                  const std::vector<LinkingCandidate>& candidates) {
  if (candidates.empty()) return LinkingResult{};
  const std::string prompt = build_linking_prompt(title, summary, candidates);
  auto answer = generate_json_for(client, JSON_ONLY_SHORT_SYSTEM_PROMPT, prompt, kLinkTask);
  if (!answer) return answer.take_error();
  auto parsed = parse_json(*answer);
  if (!parsed) return fail("Invalid JSON from linking: " + parsed.error());
  // An answer of the wrong shape proposes nothing; it is not a failure.
  return read_linking_result(*parsed).value_or(LinkingResult{});
}

}  // namespace velmarin::ai
