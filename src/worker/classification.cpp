#include "worker/classification.h"

#include <string>

#include "core/unicode.h"

namespace velmarin::worker {

bool is_rate_limit(std::string_view message) {
  return message.starts_with("429: ") || message.starts_with("Groq error (429") ||
         message.starts_with("Ollama error (429");
}

bool is_network_failure(std::string_view message) {
  if (message.find("fetch failed") != std::string_view::npos) return true;
  if (message.find("Connection refused") != std::string_view::npos) return true;
  return unicode::to_lower(message).find("timeout") != std::string::npos;
}

bool is_last_attempt(std::int64_t attempts, std::int64_t max_attempts) { return attempts + 2 >= max_attempts; }

FailureAction classify_failure(std::string_view message, std::int64_t attempts, std::int64_t max_attempts) {
  // Only the embed handler's own text parks for the embedder: a model's
  // answer quoted inside another error must not park a job for ever.
  if (message.starts_with(kEmbedderNotReady)) return FailureAction::park_for_embedder;
  if (is_rate_limit(message)) return FailureAction::park_for_rate_limit;
  if (is_network_failure(message)) return FailureAction::network_failure;
  return is_last_attempt(attempts, max_attempts) ? FailureAction::give_up : FailureAction::retry;
}

}  // namespace velmarin::worker
