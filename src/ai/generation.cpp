#include "ai/generation.h"

#include "ai/reply_formats.h"
#include "core/http.h"

namespace velmarin::ai {
namespace {

constexpr double kJsonTemperature = 0.3;
constexpr std::uint32_t kJsonMaxTokens = 2048;
constexpr double kTextTemperature = 0.5;
constexpr std::uint32_t kTextMaxTokens = 512;

std::vector<ChatMessage> system_and_user(std::string_view system, std::string_view user) {
  return {{"system", std::string(system)}, {"user", std::string(user)}};
}

// How one kind of request names itself in its error texts:
// "<request> request failed: <e>", "<error> error (<status>): <body>" and
// "Failed to parse <parse> response: <e>".
struct ErrorNames {
  std::string request;
  std::string error;
  std::string parse;
  // The service's 429 is passed on as "429: <body>", which its callers
  // recognise as the usage limit.
  bool service = false;
};

// Sends `request` and reads the answer text of its reply; `no_content` is
// the answer when the reply carries none.
template <class Decode>
Result<std::string> exchange(const http::Request& request, const ErrorNames& names, Decode decode,
                             std::string_view no_content) {
  auto reply = http::send(request);
  if (!reply) return fail(names.request + " request failed: " + reply.error());
  if (names.service && reply->status == 429) return fail("429: " + reply->body);
  if (!reply->success()) {
    return fail(names.error + " error (" + http::status_text(reply->status) + "): " + reply->body);
  }
  auto decoded = decode(reply->body);
  if (!decoded) return fail("Failed to parse " + names.parse + " response: " + decoded.error());
  return answer_text(*decoded).value_or(std::string(no_content));
}

Result<std::string> server_chat(const AiClient& client, std::string_view task, std::string_view system,
                                std::string_view user, double temperature, std::uint32_t max_tokens,
                                const ErrorNames& names, std::string_view no_content) {
  const auto body = server_chat_body(system_and_user(system, user), temperature, max_tokens);
  return exchange(server_post(client, "/api/tray/proxy/" + std::string(task), body), names, decode_groq_chat_response,
                  no_content);
}

}  // namespace

OrderedJson messages_json(const std::vector<ChatMessage>& messages) {
  OrderedJson array = OrderedJson::array();
  for (const auto& message : messages) {
    OrderedJson item;
    item["role"] = message.role;
    item["content"] = message.content;
    array.push_back(std::move(item));
  }
  return array;
}

OrderedJson server_chat_body(const std::vector<ChatMessage>& messages, double temperature, std::uint32_t max_tokens) {
  OrderedJson body;
  body["messages"] = messages_json(messages);
  body["temperature"] = temperature;
  body["max_tokens"] = max_tokens;
  return body;
}

OrderedJson groq_chat_body(std::string_view model, const std::vector<ChatMessage>& messages, double temperature,
                           std::uint32_t max_tokens, bool stream) {
  OrderedJson body;
  body["model"] = model;
  body["messages"] = messages_json(messages);
  body["temperature"] = temperature;
  body["max_tokens"] = max_tokens;
  body["stream"] = stream;
  return body;
}

Result<std::string> generate_json_for(const AiClient& client, std::string_view system, std::string_view user,
                                      std::string_view task) {
  switch (client.provider) {
    case AiProvider::Server: return server_json(client, system, user, task);
    case AiProvider::Groq:
      return groq_chat(client, client.groq_fast_model, system, user, kJsonTemperature, kJsonMaxTokens, true);
    case AiProvider::Ollama: return ollama_chat(client, system, user, kJsonTemperature, true);
  }
  return fail("unknown provider");
}

Result<std::string> generate_json(const AiClient& client, std::string_view system, std::string_view user) {
  return generate_json_for(client, system, user, kTriageTask);
}

Result<std::string> server_json(const AiClient& client, std::string_view system, std::string_view user,
                                std::string_view task) {
  const std::string task_name(task);
  return server_chat(client, task, system, user, kJsonTemperature, kJsonMaxTokens,
                     {"Server " + task_name, "Server " + task_name, "server " + task_name, true}, "{}");
}

Result<std::string> groq_chat(const AiClient& client, std::string_view model, std::string_view system,
                              std::string_view user, double temperature, std::uint32_t max_tokens, bool json) {
  OrderedJson body = groq_chat_body(model, system_and_user(system, user), temperature, max_tokens, false);
  if (json) body["response_format"] = OrderedJson{{"type", "json_object"}};
  // Text mode gives "" when the answer has no content: an empty answer is
  // an empty answer, not an empty JSON object.
  return exchange(groq_post(client, "/openai/v1/chat/completions", body), {"Groq", "Groq", "Groq"},
                  decode_groq_chat_response, json ? "{}" : "");
}

Result<std::string> ollama_chat(const AiClient& client, std::string_view system, std::string_view user,
                                double temperature, bool json) {
  OrderedJson body;
  body["model"] = client.ollama_model;
  body["messages"] = messages_json(system_and_user(system, user));
  body["stream"] = false;
  body["options"] = OrderedJson{{"temperature", temperature}};
  if (json) body["format"] = "json";
  return exchange(ollama_post(client, "/api/chat", body), {"Ollama", "Ollama", "Ollama"}, decode_ollama_chat_response,
                  json ? "{}" : "");
}

Result<std::string> generate_text(const AiClient& client, std::string_view system, std::string_view user) {
  switch (client.provider) {
    case AiProvider::Server:
      return server_chat(client, kTriageTask, system, user, kTextTemperature, kTextMaxTokens,
                         {"Server text", "Server", "server", true}, "");
    case AiProvider::Groq:
      return groq_chat(client, client.groq_smart_model, system, user, kTextTemperature, kTextMaxTokens, false);
    case AiProvider::Ollama: return ollama_chat(client, system, user, kTextTemperature, false);
  }
  return fail("unknown provider");
}

}  // namespace velmarin::ai
