#include "ai/streaming.h"

#include "ai/reply_formats.h"
#include "core/http.h"
#include "core/unicode.h"

namespace velmarin::ai {
namespace {

constexpr double kStreamTemperature = 0.5;
constexpr std::uint32_t kStreamMaxTokens = 512;
constexpr std::string_view kDataPrefix = "data: ";
constexpr std::string_view kDoneLine = "data: [DONE]";

// The number of bytes at the end of `bytes` that start a character whose
// remaining bytes have not arrived yet (0 when the piece ends cleanly or
// the tail can never become a valid character).
std::size_t unfinished_character_length(std::string_view bytes) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const std::size_t size = bytes.size();
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const std::size_t start = size - back;
    const unsigned char lead = byte(start);
    if ((lead & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const unicode::Utf8Lead form = unicode::utf8_lead(lead);
    if (form.length < 2) return 0;
    if (back >= form.length) return 0;  // complete (or overlong run): nothing to hold
    if (back >= 2 && (byte(start + 1) < form.second_low || byte(start + 1) > form.second_high)) return 0;
    return back;
  }
  return 0;
}

void append_answer_pieces(const GroqStreamChunk& chunk, std::vector<std::string>& pieces) {
  for (const auto& choice : chunk.choices) {
    if (choice.delta.content) pieces.push_back(*choice.delta.content);
  }
}

}  // namespace

StreamFormat stream_format_of(const AiClient& client) {
  return client.provider == AiProvider::Ollama ? StreamFormat::Ndjson : StreamFormat::EventStream;
}

std::vector<std::string> StreamDecoder::feed(std::string_view bytes) {
  if (bytes.empty()) return {};
  take_complete_text(bytes);
  return handle_buffered_lines();
}

void StreamDecoder::take_complete_text(std::string_view bytes) {
  std::string joined = std::move(held_bytes_);
  joined.append(bytes);
  const std::size_t hold = unfinished_character_length(joined);
  held_bytes_ = joined.substr(joined.size() - hold);
  joined.resize(joined.size() - hold);
  buffer_ += unicode::from_utf8_lossy(joined);
}

std::vector<std::string> StreamDecoder::handle_buffered_lines() {
  std::vector<std::string> pieces;
  for (auto newline = buffer_.find('\n'); newline != std::string::npos; newline = buffer_.find('\n')) {
    const std::string line(unicode::trim(std::string_view(buffer_).substr(0, newline)));
    buffer_.erase(0, newline + 1);
    if (line.empty()) continue;
    if (format_ == StreamFormat::EventStream) {
      if (!line.starts_with(kDataPrefix)) continue;
      if (line == kDoneLine) break;
      auto chunk = decode_groq_stream_chunk(std::string_view(line).substr(kDataPrefix.size()));
      if (chunk) append_answer_pieces(*chunk, pieces);
    } else {
      auto chunk = decode_ollama_stream_chunk(line);
      if (!chunk) continue;
      if (chunk->message && chunk->message->content) pieces.push_back(*chunk->message->content);
      if (chunk->done.value_or(false)) break;
    }
  }
  return pieces;
}

namespace {

struct StreamRequest {
  http::Request request;
  std::string provider_word;  // "Server", "Groq", "Ollama"
};

StreamRequest chat_stream_request(const AiClient& client, const std::vector<ChatMessage>& messages) {
  switch (client.provider) {
    case AiProvider::Server:
      return {server_post(client, "/api/tray/proxy/chat-stream",
                          server_chat_body(messages, kStreamTemperature, kStreamMaxTokens)),
              "Server"};
    case AiProvider::Groq:
      return {groq_post(client, "/openai/v1/chat/completions",
                        groq_chat_body(client.groq_smart_model, messages, kStreamTemperature, kStreamMaxTokens, true)),
              "Groq"};
    case AiProvider::Ollama: {
      OrderedJson body;
      body["model"] = client.ollama_model;
      body["messages"] = messages_json(messages);
      body["stream"] = true;
      body["options"] = OrderedJson{{"temperature", kStreamTemperature}, {"num_predict", kStreamMaxTokens}};
      return {ollama_post(client, "/api/chat", body), "Ollama"};
    }
  }
  return {};
}

Error unsuccessful_status(const AiClient& client, long status, const std::string& body) {
  switch (client.provider) {
    case AiProvider::Server:
      if (status == 429) return fail("429: " + body);
      return fail("Server chat stream error (" + http::status_text(status) + "): " + body);
    case AiProvider::Groq: return fail("Groq error (" + http::status_text(status) + "): " + body);
    case AiProvider::Ollama: return fail("Ollama error (" + http::status_text(status) + "): " + body);
  }
  return fail("unknown provider");
}

}  // namespace

Result<StreamReading> generate_chat_stream(const AiClient& client, const std::vector<ChatMessage>& messages,
                                           const std::function<void(std::string_view piece)>& on_piece) {
  const auto [request, provider_word] = chat_stream_request(client, messages);
  long status = 0;
  auto reply = http::send_streamed(
      request,
      [&](std::string_view piece) {
        on_piece(piece);
        return true;
      },
      [&](const http::Response& head) {
        status = head.status;
        return true;
      });
  if (!reply) {
    if (status == 0) return fail(provider_word + " chat stream request failed: " + reply.error());
    if (status >= 200 && status < 300) return StreamReading{reply.error()};
    // An unsuccessful status whose body broke off: the body counts as empty.
    return unsuccessful_status(client, status, "");
  }
  if (!reply->success()) return unsuccessful_status(client, reply->status, reply->body);
  return StreamReading{};
}

}  // namespace velmarin::ai
