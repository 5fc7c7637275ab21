#pragma once
// Streamed chat answers: the streaming request of each provider and the
// incremental reading of its body, event-stream lines ("data: {...}",
// ended by "data: [DONE]") from the service and Groq, one JSON object a
// line from Ollama.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/client.h"
#include "ai/generation.h"
#include "core/result.h"

namespace velmarin::ai {

enum class StreamFormat { EventStream, Ndjson };

StreamFormat stream_format_of(const AiClient& client);

// Turns the pieces of a streamed body into pieces of answer text.
//
// Bytes are decoded as UTF-8 (invalid sequences become U+FFFD) with a
// character split between two pieces decoded once its rest has arrived, so
// the text equals the decoding of the whole body. Lines are handled when
// their newline arrives, trimmed of white space; empty lines are skipped.
// "data: [DONE]" (or an Ollama line with "done": true) ends the handling of
// the lines buffered now; they are handled with the next piece, if any.
// Text left without a newline when the body ends is dropped.
class StreamDecoder {
 public:
  explicit StreamDecoder(StreamFormat format) : format_(format) {}

  // The answer pieces (possibly empty strings) of the lines completed by
  // `bytes`, in order.
  std::vector<std::string> feed(std::string_view bytes);

 private:
  void take_complete_text(std::string_view bytes);
  std::vector<std::string> handle_buffered_lines();

  StreamFormat format_;
  std::string held_bytes_;  // the start of a character whose rest is still to come
  std::string buffer_;      // decoded text not yet ended by a newline
};

// How the reading of a streamed body went once the request had a reply.
struct StreamReading {
  // Set when reading broke off midway (a dropped connection, the
  // time-out): what arrived before counts as the whole answer.
  std::optional<std::string> read_error;
};

// Sends the streaming chat request of `client`'s provider with
// `messages` (temperature 0.5, 512 tokens) and hands each piece of a
// successful body to `on_piece` as it arrives. Fails, before any piece,
// with "<Provider> chat stream request failed: <e>" when no reply arrives;
// for the service "429: <body>" or "Server chat stream error (<status>):
// <body>", for Groq "Groq error (<status>): <body>" and for Ollama
// "Ollama error (<status>): <body>" on an unsuccessful status.
Result<StreamReading> generate_chat_stream(const AiClient& client, const std::vector<ChatMessage>& messages,
                                           const std::function<void(std::string_view piece)>& on_piece);

}  // namespace velmarin::ai
