#pragma once
// What the worker does with a job whose handler failed, decided from the
// error text and the attempt count read with the job.

#include <cstdint>
#include <string_view>

namespace velmarin::worker {

// The embed handler's text while the embedding model is still loading.
inline constexpr std::string_view kEmbedderNotReady = "EMBEDDER_NOT_READY";

enum class FailureAction {
  park_for_embedder,    // park, pause 15 s
  park_for_rate_limit,  // park, pause 300 s
  network_failure,      // fail, pause 30 s
  retry,                // fail; the store keeps it pending
  give_up,              // fail with "FINAL FAIL: "; the store marks it failed
};

// A rate limit as our clients word a 429 reply, at the start of the text:
// the service's "429: {body}", "Groq error (429 …): {body}" or "Ollama
// error (429 …): {body}". The digits or those forms anywhere else (an id, a
// model's answer or captured text quoted in an error) are not one.
bool is_rate_limit(std::string_view message);

// Texts of refused connections and time-outs.
bool is_network_failure(std::string_view message);

// Whether failing a job taken with `attempts` (the count read before the
// take added one) makes the store give it up: the take adds one, the
// failure checks the stored count plus one against `max_attempts`.
bool is_last_attempt(std::int64_t attempts, std::int64_t max_attempts);

// First matching rule wins: embedder not ready, rate limit, network
// failure, then retry or give up by the attempt count.
FailureAction classify_failure(std::string_view message, std::int64_t attempts, std::int64_t max_attempts);

}  // namespace velmarin::worker
