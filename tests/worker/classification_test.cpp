#include "worker/classification.h"

#include <gtest/gtest.h>

namespace velmarin::worker {
namespace {

TEST(FailureClassification, RulesInOrder) {
  using enum FailureAction;
  struct Case {
    std::string message;
    std::int64_t attempts;
    FailureAction action;
  } cases[] = {
      {"EMBEDDER_NOT_READY: Local embedder not initialized yet (model still downloading?)", 2, park_for_embedder},
      // A model's words quoted inside another error never park a job.
      {"Invalid JSON from triage: x — raw: EMBEDDER_NOT_READY", 0, retry},
      {"429: slow down", 0, park_for_rate_limit},
      {"429: slow down", 2, park_for_rate_limit},
      {"Groq error (429 Too Many Requests): rate limited", 0, park_for_rate_limit},
      {"Ollama error (429 Too Many Requests): busy", 0, park_for_rate_limit},
      // A 429 quoted from a model's answer or a captured text is not a rate limit.
      {"Invalid JSON from triage: x — raw: Groq error (429 Too Many Requests)", 0, retry},
      {"Failed to deserialize triage result: bad — json: {\"title\":\"Ollama error (429\"}", 0, retry},
      {"Server triage error (500 Internal Server Error): upstream said error (429", 0, retry},
      {"Transcribe API error (500): 429: slow down", 0, retry},
      {"Raw item not found 4291-abc: Query returned no rows", 0, retry},
      {"Server error (500): request 429 failed", 0, retry},
      {"429 Too Many Requests", 0, retry},
      {"Server request failed: Connection refused", 0, network_failure},
      {"Groq request failed: fetch failed", 2, network_failure},
      {"Operation TimeOut after 120000 ms", 0, network_failure},
      {"Server request failed: timeout was reached", 0, network_failure},
      {"request timed out", 0, retry},
      {"Unknown job type: frobnicate", 0, retry},
      {"Unknown job type: frobnicate", 2, give_up},
      // Interrupted once (the reset kept its attempt): this failure is its last.
      {"boom", 1, give_up},
      {"boom", 3, give_up},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message + " / attempts " + std::to_string(c.attempts));
    EXPECT_EQ(classify_failure(c.message, c.attempts, 3), c.action);
  }
}

}  // namespace
}  // namespace velmarin::worker
