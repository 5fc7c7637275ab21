#pragma once
// The client to one language-model provider: the maker's AI proxy service,
// the Groq API or a local Ollama server.
//
// An AiClient is a plain value: it holds the connection settings of its
// provider and nothing mutable, so several tasks may use one client at the
// same time. Every request gets its own HTTP handle (src/core/http.h) with
// the client's 120-second overall time-out.

#include <chrono>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/http.h"
#include "core/json.h"

namespace velmarin::db {
class Database;
}

namespace velmarin::ai {

enum class AiProvider { Server, Groq, Ollama };

inline constexpr std::string_view kGroqFastModel = "llama-3.1-8b-instant";
inline constexpr std::string_view kGroqSmartModel = "llama-3.3-70b-versatile";

struct AiClient {
  AiProvider provider = AiProvider::Server;
  std::string base_url;          // the service's base URL, trailing "/" removed (Server)
  std::string device_id;         // Server
  std::string auth_token;        // Server; empty when no account is connected
  std::string groq_api_key;      // Groq
  std::string groq_fast_model;   // Groq: JSON generation
  std::string groq_smart_model;  // Groq: text answers and streamed chat
  std::string groq_url;          // the Groq API's base URL (Groq)
  std::string ollama_url;        // trailing "/" removed (Ollama)
  std::string ollama_model;      // Ollama
  std::chrono::milliseconds request_timeout = std::chrono::seconds(120);
  // Every request of this client is abandoned soon after a stop is
  // requested here (the worker hands over its own stop).
  std::stop_token stop;

  static AiClient new_server(std::string_view base_url, std::string_view device_id, std::string_view auth_token);
  // The Groq API's base URL is "https://api.groq.com" unless the environment
  // variable VELMARIN_GROQ_URL names another (tests point it at a fake).
  static AiClient new_groq(std::string_view api_key);
  static AiClient new_ollama(std::string_view base_url, std::string_view model);
};

// "X-Device-Id" (the device id, or "unknown" when it is no valid header
// value) and, with a token, "Authorization: Bearer <token>" (left out when
// no valid header value). On a non-Server client: an empty device id only.
std::vector<http::Header> auth_headers(const AiClient& client);
// auth_headers plus "Content-Type: application/json".
std::vector<http::Header> server_headers(const AiClient& client);

// The provider settings as stored in app_config.
struct ProviderSettings {
  std::string provider = {};      // ai_provider
  std::string server_url = {};    // server_url
  std::string device_id = {};     // device_id
  std::string auth_token = {};    // auth_token
  std::string groq_api_key = {};  // groq_api_key
  std::string ollama_url = {};    // ollama_url
  std::string ollama_model = {};  // ollama_model
};

// Reads the seven settings in their order, each absent key taking its
// default ("server", the service's default URL, empty, empty, empty, the
// local Ollama address, "llama3.2:3b").
ProviderSettings read_provider_settings(db::Database& db);

// What "groq" without a key gives. The commands and the worker fall back to
// Ollama; the popups keep Groq, whose requests then fail for want of a key.
enum class KeylessGroq { use_ollama, use_groq };

// The client the settings choose: "server" the service, "groq" Groq (with
// a key, or by `keyless_groq`), anything else Ollama.
AiClient client_for(const ProviderSettings& settings, KeylessGroq keyless_groq);

// The service's client on the settings' URL, device id and token, whatever
// the chosen provider.
AiClient server_client(const ProviderSettings& settings);

// The client of the stored settings, keyless Groq falling back to Ollama.
// Never fails: absent keys take their defaults.
AiClient make_ai_client(db::Database& db);

// One bounded probe request to the provider; every failure gives false.
bool is_available(const AiClient& client);

// A fresh request to `client`'s provider with the client's time-out and
// stop token.
http::Request provider_request(const AiClient& client, std::string method, std::string url);

// "<base>" + path for the service, Groq and Ollama respectively.
std::string server_endpoint(const AiClient& client, std::string_view path);
std::string groq_endpoint(const AiClient& client, std::string_view path);
std::string ollama_endpoint(const AiClient& client, std::string_view path);

// A POST of the JSON `body` to `path` of the provider with the headers it
// wants: the service's server_headers, Groq's key then the content type,
// or the content type alone for Ollama.
http::Request server_post(const AiClient& client, std::string_view path, const OrderedJson& body);
http::Request groq_post(const AiClient& client, std::string_view path, const OrderedJson& body);
http::Request ollama_post(const AiClient& client, std::string_view path, const OrderedJson& body);

}  // namespace velmarin::ai
