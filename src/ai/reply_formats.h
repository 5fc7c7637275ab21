#pragma once
// The reply records read from providers: complete chat replies of the
// service and Groq (one shape), Ollama's complete reply, and the line
// records of streamed replies. A listed key that occurs twice in one of
// these records, a missing required field or a field of the wrong type
// makes a reply undecodable; keys not listed are ignored, repeated or not.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace velmarin::ai {

struct GroqMessage {
  std::optional<std::string> content;
};
struct GroqChoice {
  GroqMessage message;
};
struct GroqChatResponse {
  std::vector<GroqChoice> choices;
};

struct GroqStreamDelta {
  std::optional<std::string> content;
};
struct GroqStreamChoice {
  GroqStreamDelta delta;
  std::optional<std::string> finish_reason;
};
struct GroqStreamChunk {
  std::vector<GroqStreamChoice> choices;
};

struct OllamaMessage {
  std::optional<std::string> content;
};
struct OllamaChatResponse {
  std::optional<OllamaMessage> message;
};

struct OllamaStreamMessage {
  std::optional<std::string> content;
};
struct OllamaStreamChunk {
  std::optional<OllamaStreamMessage> message;
  std::optional<bool> done;
};

Result<GroqChatResponse> decode_groq_chat_response(std::string_view body);
Result<GroqStreamChunk> decode_groq_stream_chunk(std::string_view line);
Result<OllamaChatResponse> decode_ollama_chat_response(std::string_view body);
Result<OllamaStreamChunk> decode_ollama_stream_chunk(std::string_view line);

// The content of the first choice's message; none when there is no choice
// or it has no content. Later choices are never used.
std::optional<std::string> answer_text(const GroqChatResponse& reply);
std::optional<std::string> answer_text(const OllamaChatResponse& reply);

}  // namespace velmarin::ai
