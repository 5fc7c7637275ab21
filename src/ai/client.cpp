#include "ai/client.h"

#include <cstdlib>

#include "core/constants.h"
#include "db/database.h"

namespace velmarin::ai {
namespace {

using namespace std::chrono_literals;

std::string without_trailing_slashes(std::string_view url) {
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  return std::string(url);
}

std::string groq_base_url() {
  const char* overridden = std::getenv(kGroqUrlVariable);
  if (overridden && *overridden) return without_trailing_slashes(overridden);
  return std::string(kDefaultGroqUrl);
}

bool is_valid_header_value(std::string_view value) { return !http::has_control_character(value); }

// The status of the reply's head, or 0 when no reply arrived. The body is
// never read: the transfer is abandoned as soon as the head is in.
long probe_status(const http::Request& request) {
  long status = 0;
  (void)http::send_streamed(
      request, [](std::string_view) { return false; },
      [&](const http::Response& head) {
        status = head.status;
        return false;
      });
  return status;
}

http::Request json_post(const AiClient& client, std::string url, std::vector<http::Header> headers,
                        const OrderedJson& body) {
  auto request = provider_request(client, "POST", std::move(url));
  request.headers = std::move(headers);
  request.body = to_compact(body);
  return request;
}

}  // namespace

AiClient AiClient::new_server(std::string_view base_url, std::string_view device_id, std::string_view auth_token) {
  AiClient client;
  client.provider = AiProvider::Server;
  client.base_url = without_trailing_slashes(base_url);
  client.device_id = device_id;
  client.auth_token = auth_token;
  return client;
}

AiClient AiClient::new_groq(std::string_view api_key) {
  AiClient client;
  client.provider = AiProvider::Groq;
  client.groq_api_key = api_key;
  client.groq_fast_model = kGroqFastModel;
  client.groq_smart_model = kGroqSmartModel;
  client.groq_url = groq_base_url();
  return client;
}

AiClient AiClient::new_ollama(std::string_view base_url, std::string_view model) {
  AiClient client;
  client.provider = AiProvider::Ollama;
  client.ollama_url = without_trailing_slashes(base_url);
  client.ollama_model = model;
  return client;
}

std::vector<http::Header> auth_headers(const AiClient& client) {
  std::vector<http::Header> headers;
  headers.push_back({"X-Device-Id", is_valid_header_value(client.device_id) ? client.device_id : "unknown"});
  if (!client.auth_token.empty()) {
    std::string value = "Bearer " + client.auth_token;
    if (is_valid_header_value(value)) headers.push_back({"Authorization", std::move(value), true});
  }
  return headers;
}

std::vector<http::Header> server_headers(const AiClient& client) {
  auto headers = auth_headers(client);
  headers.push_back({"Content-Type", "application/json"});
  return headers;
}

http::Request provider_request(const AiClient& client, std::string method, std::string url) {
  http::Request request;
  request.method = std::move(method);
  request.url = std::move(url);
  request.timeout = client.request_timeout;
  request.stop = client.stop;
  return request;
}

std::string server_endpoint(const AiClient& client, std::string_view path) {
  return client.base_url + std::string(path);
}

std::string groq_endpoint(const AiClient& client, std::string_view path) { return client.groq_url + std::string(path); }

std::string ollama_endpoint(const AiClient& client, std::string_view path) {
  return client.ollama_url + std::string(path);
}

http::Request server_post(const AiClient& client, std::string_view path, const OrderedJson& body) {
  return json_post(client, server_endpoint(client, path), server_headers(client), body);
}

http::Request groq_post(const AiClient& client, std::string_view path, const OrderedJson& body) {
  return json_post(client, groq_endpoint(client, path),
                   {{"Authorization", "Bearer " + client.groq_api_key, true}, {"Content-Type", "application/json"}},
                   body);
}

http::Request ollama_post(const AiClient& client, std::string_view path, const OrderedJson& body) {
  return json_post(client, ollama_endpoint(client, path), {{"Content-Type", "application/json"}}, body);
}

ProviderSettings read_provider_settings(db::Database& db) {
  const auto setting = [&db](std::string_view key, std::string_view fallback) {
    return db.get_config(key).value_or(std::string(fallback));
  };
  ProviderSettings settings;
  settings.provider = setting("ai_provider", "server");
  settings.server_url = setting("server_url", kDefaultServerUrl);
  settings.device_id = setting("device_id", "");
  settings.auth_token = setting("auth_token", "");
  settings.groq_api_key = setting("groq_api_key", "");
  settings.ollama_url = setting("ollama_url", kDefaultOllamaUrl);
  settings.ollama_model = setting("ollama_model", kDefaultOllamaModel);
  return settings;
}

AiClient client_for(const ProviderSettings& settings, KeylessGroq keyless_groq) {
  if (settings.provider == "groq" && (!settings.groq_api_key.empty() || keyless_groq == KeylessGroq::use_groq)) {
    return AiClient::new_groq(settings.groq_api_key);
  }
  if (settings.provider == "server") return server_client(settings);
  return AiClient::new_ollama(settings.ollama_url, settings.ollama_model);
}

AiClient server_client(const ProviderSettings& settings) {
  return AiClient::new_server(settings.server_url, settings.device_id, settings.auth_token);
}

AiClient make_ai_client(db::Database& db) { return client_for(read_provider_settings(db), KeylessGroq::use_ollama); }

bool is_available(const AiClient& client) {
  switch (client.provider) {
    case AiProvider::Server: {
      auto request = provider_request(client, "GET", server_endpoint(client, "/api/tray/proxy/usage"));
      request.timeout = 5s;
      // The device id exactly as stored: an invalid one makes the probe fail.
      request.headers.push_back({"X-Device-Id", client.device_id});
      const long status = probe_status(request);
      return (status >= 200 && status < 300) || status == 429;
    }
    case AiProvider::Groq: {
      auto request = provider_request(client, "GET", groq_endpoint(client, "/openai/v1/models"));
      request.timeout = 5s;
      request.headers.push_back({"Authorization", "Bearer " + client.groq_api_key, true});
      return probe_status(request) != 0;
    }
    case AiProvider::Ollama: {
      auto request = provider_request(client, "GET", client.ollama_url);
      request.timeout = 3s;
      return probe_status(request) != 0;
    }
  }
  return false;
}

}  // namespace velmarin::ai
