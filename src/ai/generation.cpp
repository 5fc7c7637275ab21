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

OrderedJson server_chat_body(std::string_view system, std::string_view user, double temperature,
                             std::uint32_t max_tokens) {
  OrderedJson body;
  body["messages"] = messages_json(system_and_user(system, user));
  body["temperature"] = temperature;
  body["max_tokens"] = max_tokens;
  return body;
}

http::Request server_post(const AiClient& client, std::string_view path, const OrderedJson& body) {
  auto request = provider_request(client, "POST", server_endpoint(client, path));
  request.headers = server_headers(client);
  request.body = to_compact(body);
  return request;
}

http::Request json_post(const AiClient& client, std::string url, const OrderedJson& body) {
  auto request = provider_request(client, "POST", std::move(url));
  request.headers.push_back({"Content-Type", "application/json"});
  request.body = to_compact(body);
  return request;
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

Result<std::string> generate_json_for(const AiClient& client, std::string_view system,
                                      std::string_view user, std::string_view task) {
  switch (client.provider) {
    case AiProvider::Server:
      return server_json(client, system, user, task);
    case AiProvider::Groq:
      return groq_chat(client, client.groq_fast_model, system, user, kJsonTemperature, kJsonMaxTokens, true);
    case AiProvider::Ollama:
      return ollama_chat(client, system, user, kJsonTemperature, true);
  }
  return fail("unknown provider");
}

Result<std::string> generate_json(const AiClient& client, std::string_view system, std::string_view user) {
  return generate_json_for(client, system, user, kTriageTask);
}

Result<std::string> server_json(const AiClient& client, std::string_view system, std::string_view user,
                                std::string_view task) {
  const std::string task_name(task);
  auto reply = http::send(server_post(client, "/api/tray/proxy/" + task_name,
                                      server_chat_body(system, user, kJsonTemperature, kJsonMaxTokens)));
  if (!reply) return fail("Server " + task_name + " request failed: " + reply.error());
  if (reply->status == 429) return fail("429: " + reply->body);
  if (!reply->success()) {
    return fail("Server " + task_name + " error (" + http::status_text(reply->status) + "): " + reply->body);
  }
  auto decoded = decode_groq_chat_response(reply->body);
  if (!decoded) return fail("Failed to parse server " + task_name + " response: " + decoded.error());
  return answer_text(*decoded).value_or("{}");
}

Result<std::string> groq_chat(const AiClient& client, std::string_view model, std::string_view system,
                              std::string_view user, double temperature, std::uint32_t max_tokens,
                              bool json) {
  OrderedJson body;
  body["model"] = model;
  body["messages"] = messages_json(system_and_user(system, user));
  body["temperature"] = temperature;
  body["max_tokens"] = max_tokens;
  body["stream"] = false;
  if (json) body["response_format"] = OrderedJson{{"type", "json_object"}};

  auto request = json_post(client, groq_endpoint(client, "/openai/v1/chat/completions"), body);
  request.headers.insert(request.headers.begin(), {"Authorization", "Bearer " + client.groq_api_key, true});
  auto reply = http::send(request);
  if (!reply) return fail("Groq request failed: " + reply.error());
  if (!reply->success()) {
    return fail("Groq error (" + http::status_text(reply->status) + "): " + reply->body);
  }
  auto decoded = decode_groq_chat_response(reply->body);
  if (!decoded) return fail("Failed to parse Groq response: " + decoded.error());
  // Text mode gives "" when the answer has no content: an empty answer is
  // an empty answer, not an empty JSON object.
  return answer_text(*decoded).value_or(json ? "{}" : "");
}

Result<std::string> ollama_chat(const AiClient& client, std::string_view system, std::string_view user,
                                double temperature, bool json) {
  OrderedJson body;
  body["model"] = client.ollama_model;
  body["messages"] = messages_json(system_and_user(system, user));
  body["stream"] = false;
  body["options"] = OrderedJson{{"temperature", temperature}};
  if (json) body["format"] = "json";

  auto reply = http::send(json_post(client, ollama_endpoint(client, "/api/chat"), body));
  if (!reply) return fail("Ollama request failed: " + reply.error());
  if (!reply->success()) {
    return fail("Ollama error (" + http::status_text(reply->status) + "): " + reply->body);
  }
  auto decoded = decode_ollama_chat_response(reply->body);
  if (!decoded) return fail("Failed to parse Ollama response: " + decoded.error());
  return answer_text(*decoded).value_or(json ? "{}" : "");
}

Result<std::string> generate_text(const AiClient& client, std::string_view system, std::string_view user) {
  switch (client.provider) {
    case AiProvider::Server: {
      auto reply = http::send(server_post(client, "/api/tray/proxy/triage",
                                          server_chat_body(system, user, kTextTemperature, kTextMaxTokens)));
      if (!reply) return fail("Server text request failed: " + reply.error());
      if (reply->status == 429) return fail("429: " + reply->body);
      if (!reply->success()) {
        return fail("Server error (" + http::status_text(reply->status) + "): " + reply->body);
      }
      auto decoded = decode_groq_chat_response(reply->body);
      if (!decoded) return fail("Failed to parse server response: " + decoded.error());
      return answer_text(*decoded).value_or("");
    }
    case AiProvider::Groq:
      return groq_chat(client, client.groq_smart_model, system, user, kTextTemperature, kTextMaxTokens, false);
    case AiProvider::Ollama:
      return ollama_chat(client, system, user, kTextTemperature, false);
  }
  return fail("unknown provider");
}

}  // namespace velmarin::ai
