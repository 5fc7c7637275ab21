#include "ai/reply_formats.h"

#include <algorithm>

#include "ai/record_reader.h"
#include "core/json.h"

namespace velmarin::ai {
namespace {

const RecordReader::Shape kGroqChatResponse{"GroqChatResponse", {"choices"}};
const RecordReader::Shape kGroqChoice{"GroqChoice", {"message"}};
const RecordReader::Shape kGroqMessage{"GroqMessage", {"content"}};
const RecordReader::Shape kGroqStreamChunk{"GroqStreamChunk", {"choices"}};
const RecordReader::Shape kGroqStreamChoice{"GroqStreamChoice", {"delta", "finish_reason"}};
const RecordReader::Shape kGroqStreamDelta{"GroqStreamDelta", {"content"}};
const RecordReader::Shape kOllamaChatResponse{"OllamaChatResponse", {"message"}};
const RecordReader::Shape kOllamaMessage{"OllamaMessage", {"content"}};
const RecordReader::Shape kOllamaStreamChunk{"OllamaStreamChunk", {"message", "done"}};
const RecordReader::Shape kOllamaStreamMessage{"OllamaStreamMessage", {"content"}};

// Where the records of a reply sit inside each other. A key repeated in one
// object refuses the reply only when that object is one of these records
// and the key one of its fields: a provider's own blocks (usage, timings)
// may repeat what they like.
struct RecordLayout;
struct Nesting {
  std::string_view field;
  bool list = false;  // the field holds an array of the records
  const RecordLayout* record = nullptr;
};
struct RecordLayout {
  const RecordReader::Shape* shape = nullptr;
  std::vector<Nesting> nested;
};

const RecordLayout kGroqMessageLayout{&kGroqMessage, {}};
const RecordLayout kGroqChoiceLayout{&kGroqChoice, {{"message", false, &kGroqMessageLayout}}};
const RecordLayout kGroqChatLayout{&kGroqChatResponse, {{"choices", true, &kGroqChoiceLayout}}};
const RecordLayout kGroqDeltaLayout{&kGroqStreamDelta, {}};
const RecordLayout kGroqStreamChoiceLayout{&kGroqStreamChoice, {{"delta", false, &kGroqDeltaLayout}}};
const RecordLayout kGroqStreamLayout{&kGroqStreamChunk, {{"choices", true, &kGroqStreamChoiceLayout}}};
const RecordLayout kOllamaMessageLayout{&kOllamaMessage, {}};
const RecordLayout kOllamaChatLayout{&kOllamaChatResponse, {{"message", false, &kOllamaMessageLayout}}};
const RecordLayout kOllamaStreamMessageLayout{&kOllamaStreamMessage, {}};
const RecordLayout kOllamaStreamLayout{&kOllamaStreamChunk, {{"message", false, &kOllamaStreamMessageLayout}}};

// The record that the object at `path` is read as, or none.
const RecordLayout* record_at(const RecordLayout& top, const JsonPath& path) {
  const RecordLayout* record = &top;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i].array_position) return nullptr;
    auto nested = std::ranges::find(record->nested, path[i].key, &Nesting::field);
    if (nested == record->nested.end()) return nullptr;
    if (nested->list && (++i == path.size() || !path[i].array_position)) return nullptr;
    record = nested->record;
  }
  return record;
}

Result<Json> parse_reply(std::string_view text, const RecordLayout& top) {
  return parse_json_refusing(text, [&top](const JsonPath& path, std::string_view key) {
    const RecordLayout* record = record_at(top, path);
    return record && std::ranges::find(record->shape->fields, key) != record->shape->fields.end();
  });
}

// A record holding only an optional `content` string.
Result<std::optional<std::string>> read_content(const Json& value, const RecordReader::Shape& shape) {
  auto reader = RecordReader::open(value, shape);
  if (!reader) return reader.take_error();
  return reader->optional_string(0);
}

// The required nested record of field `index`.
Result<std::optional<std::string>> nested_content(const RecordReader& reader, std::size_t index,
                                                  const RecordReader::Shape& shape) {
  const Json* value = reader.field(index);
  if (!value) return reader.missing(index);
  return read_content(*value, shape);
}

// The optional nested record of field `index`: absent or null gives none.
Result<std::optional<std::optional<std::string>>> optional_nested_content(const RecordReader& reader, std::size_t index,
                                                                          const RecordReader::Shape& shape) {
  const Json* value = reader.field(index);
  if (!value || value->is_null()) return std::optional<std::optional<std::string>>();
  auto content = read_content(*value, shape);
  if (!content) return content.take_error();
  return std::optional<std::optional<std::string>>(std::move(*content));
}

Result<GroqChoice> read_groq_choice(const Json& value) {
  auto reader = RecordReader::open(value, kGroqChoice);
  if (!reader) return reader.take_error();
  auto content = nested_content(*reader, 0, kGroqMessage);
  if (!content) return content.take_error();
  return GroqChoice{GroqMessage{std::move(*content)}};
}

Result<GroqStreamChoice> read_groq_stream_choice(const Json& value) {
  auto reader = RecordReader::open(value, kGroqStreamChoice);
  if (!reader) return reader.take_error();
  auto content = nested_content(*reader, 0, kGroqStreamDelta);
  if (!content) return content.take_error();
  auto finish_reason = reader->optional_string(1);
  if (!finish_reason) return finish_reason.take_error();
  return GroqStreamChoice{GroqStreamDelta{std::move(*content)}, std::move(*finish_reason)};
}

}  // namespace

Result<GroqChatResponse> decode_groq_chat_response(std::string_view body) {
  auto json = parse_reply(body, kGroqChatLayout);
  if (!json) return json.take_error();
  auto reader = RecordReader::open(*json, kGroqChatResponse);
  if (!reader) return reader.take_error();
  auto choices = reader->list<GroqChoice>(0, read_groq_choice);
  if (!choices) return choices.take_error();
  return GroqChatResponse{std::move(*choices)};
}

Result<GroqStreamChunk> decode_groq_stream_chunk(std::string_view line) {
  auto json = parse_reply(line, kGroqStreamLayout);
  if (!json) return json.take_error();
  auto reader = RecordReader::open(*json, kGroqStreamChunk);
  if (!reader) return reader.take_error();
  auto choices = reader->list<GroqStreamChoice>(0, read_groq_stream_choice);
  if (!choices) return choices.take_error();
  return GroqStreamChunk{std::move(*choices)};
}

Result<OllamaChatResponse> decode_ollama_chat_response(std::string_view body) {
  auto json = parse_reply(body, kOllamaChatLayout);
  if (!json) return json.take_error();
  auto reader = RecordReader::open(*json, kOllamaChatResponse);
  if (!reader) return reader.take_error();
  auto message = optional_nested_content(*reader, 0, kOllamaMessage);
  if (!message) return message.take_error();
  OllamaChatResponse reply;
  if (*message) reply.message = OllamaMessage{std::move(**message)};
  return reply;
}

Result<OllamaStreamChunk> decode_ollama_stream_chunk(std::string_view line) {
  auto json = parse_reply(line, kOllamaStreamLayout);
  if (!json) return json.take_error();
  auto reader = RecordReader::open(*json, kOllamaStreamChunk);
  if (!reader) return reader.take_error();
  auto message = optional_nested_content(*reader, 0, kOllamaStreamMessage);
  if (!message) return message.take_error();
  auto done = reader->optional_boolean(1);
  if (!done) return done.take_error();
  OllamaStreamChunk chunk;
  if (*message) chunk.message = OllamaStreamMessage{std::move(**message)};
  chunk.done = *done;
  return chunk;
}

std::optional<std::string> answer_text(const GroqChatResponse& reply) {
  if (reply.choices.empty()) return std::nullopt;
  return reply.choices.front().message.content;
}

std::optional<std::string> answer_text(const OllamaChatResponse& reply) {
  if (!reply.message) return std::nullopt;
  return reply.message->content;
}

}  // namespace velmarin::ai
