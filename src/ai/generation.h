#pragma once
// One-piece generation: JSON answers for triage, linking and the popups,
// and text answers for questions. Each call sends exactly one request (no
// retries) and returns the model's answer text as written, or an error
// text of its provider:
//   no reply:          "<Provider> request failed: <e>"
//   status 429 (service only): "429: <body>"
//   other non-2xx:     "<Provider> error (<status>): <body>"
//   undecodable reply: "Failed to parse <provider> response: <e>"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ai/client.h"
#include "core/json.h"
#include "core/result.h"

namespace velmarin::ai {

// The endpoint name on the service for each kind of JSON request.
inline constexpr std::string_view kTriageTask = "triage";
inline constexpr std::string_view kLinkTask = "link";

// One message of a chat request: role "system", "user" or "assistant".
struct ChatMessage {
  std::string role;
  std::string content;
};

// The `messages` array of a request body, keys "role" then "content".
OrderedJson messages_json(const std::vector<ChatMessage>& messages);

// The chat request bodies the one-piece and the streamed answers share:
// the service's {"messages", "temperature", "max_tokens"} and Groq's
// {"model", "messages", "temperature", "max_tokens", "stream"}.
OrderedJson server_chat_body(const std::vector<ChatMessage>& messages, double temperature, std::uint32_t max_tokens);
OrderedJson groq_chat_body(std::string_view model, const std::vector<ChatMessage>& messages, double temperature,
                           std::uint32_t max_tokens, bool stream);

// By provider: the service's "/api/tray/proxy/<task>", Groq's fast model
// (0.3, 2048 tokens, JSON mode) or Ollama (0.3, JSON mode).
Result<std::string> generate_json_for(const AiClient& client, std::string_view system, std::string_view user,
                                      std::string_view task);
// generate_json_for with the task "triage".
Result<std::string> generate_json(const AiClient& client, std::string_view system, std::string_view user);

Result<std::string> server_json(const AiClient& client, std::string_view system, std::string_view user,
                                std::string_view task);
Result<std::string> groq_chat(const AiClient& client, std::string_view model, std::string_view system,
                              std::string_view user, double temperature, std::uint32_t max_tokens, bool json);
Result<std::string> ollama_chat(const AiClient& client, std::string_view system, std::string_view user,
                                double temperature, bool json);

// A brief text answer: the service's "/api/tray/proxy/triage" (0.5, 512
// tokens), Groq's smart model (0.5, 512) or Ollama (0.5), JSON mode off.
Result<std::string> generate_text(const AiClient& client, std::string_view system, std::string_view user);

}  // namespace velmarin::ai
