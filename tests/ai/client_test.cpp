#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support.h"
#include "support/loopback_listener.h"

namespace velmarin::ai::test {
namespace {

using nlohmann::json;

TEST(AiClientConstruction, TrimsTrailingSlashesAndFixesGroqModels) {
  const auto server = AiClient::new_server("http://127.0.0.1:9///", "dev", "tok");
  EXPECT_EQ(server.provider, AiProvider::Server);
  EXPECT_EQ(server.base_url, "http://127.0.0.1:9");
  EXPECT_EQ(server.device_id, "dev");
  EXPECT_EQ(server.auth_token, "tok");
  EXPECT_EQ(AiClient::new_server("////", "", "").base_url, "");
  EXPECT_EQ(AiClient::new_server(" http://x/ ", "", "").base_url, " http://x/ ");  // nothing else normalised

  const auto ollama = AiClient::new_ollama("http://127.0.0.1:11434//", "qwen");
  EXPECT_EQ(ollama.provider, AiProvider::Ollama);
  EXPECT_EQ(ollama.ollama_url, "http://127.0.0.1:11434");
  EXPECT_EQ(ollama.ollama_model, "qwen");

  const auto groq = [] {
    const ScopedEnvironment unset({{kGroqUrlVariable, std::nullopt}});
    return AiClient::new_groq("gsk");
  }();
  EXPECT_EQ(groq.provider, AiProvider::Groq);
  EXPECT_EQ(groq.groq_api_key, "gsk");
  EXPECT_EQ(groq.groq_fast_model, "llama-3.1-8b-instant");
  EXPECT_EQ(groq.groq_smart_model, "llama-3.3-70b-versatile");
  EXPECT_EQ(groq.groq_url, "https://api.groq.com");
  EXPECT_EQ(groq_client("http://127.0.0.1:5/").groq_url, "http://127.0.0.1:5");

  EXPECT_EQ(server.request_timeout, std::chrono::seconds(120));
  EXPECT_EQ(server.groq_api_key, "");
  EXPECT_EQ(ollama.base_url, "");
}

TEST(AiClientHeaders, DeviceIdAndTokenRules) {
  const struct {
    std::string device;
    std::string token;
    std::string sent_device;
    std::optional<std::string> authorization;
  } cases[] = {
      {"dev-1", "", "dev-1", std::nullopt},           {"", "", "", std::nullopt},
      {"dev\n1", "", "unknown", std::nullopt},        {"dev\x7F", "", "unknown", std::nullopt},
      {"tab\tand é", "", "tab\tand é", std::nullopt}, {"dev", "vlm_abc", "dev", "Bearer vlm_abc"},
      {"dev", "vlm\r\nX: y", "dev", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto client = AiClient::new_server("http://127.0.0.1:1", c.device, c.token);
    const auto headers = auth_headers(client);
    ASSERT_GE(headers.size(), 1u);
    EXPECT_EQ(headers[0].name, "X-Device-Id");
    EXPECT_EQ(headers[0].value, c.sent_device);
    if (c.authorization) {
      ASSERT_EQ(headers.size(), 2u);
      EXPECT_EQ(headers[1].name, "Authorization");
      EXPECT_EQ(headers[1].value, *c.authorization);
    } else {
      EXPECT_EQ(headers.size(), 1u) << c.token;
    }
    const auto with_type = server_headers(client);
    ASSERT_EQ(with_type.size(), headers.size() + 1);
    EXPECT_EQ(with_type.back().name, "Content-Type");
    EXPECT_EQ(with_type.back().value, "application/json");
  }
  // Another provider's client: an empty device id and no Authorization.
  const auto groq_headers = auth_headers(groq_client("http://127.0.0.1:1", "gsk"));
  ASSERT_EQ(groq_headers.size(), 1u);
  EXPECT_EQ(groq_headers[0].value, "");
}

json status_route(const std::string& path, int status) {
  return {{"path", path}, {"response", {{"status", status}, {"body", "whatever"}}}};
}

TEST(AiClientProbe, ReachabilityByProviderAndStatus) {
  FakeProvider fake;
  const struct {
    AiProvider provider;
    std::string path;
    int status;
    bool available;
  } cases[] = {
      {AiProvider::Server, "/api/tray/proxy/usage", 200, true},
      {AiProvider::Server, "/api/tray/proxy/usage", 204, true},
      {AiProvider::Server, "/api/tray/proxy/usage", 429, true},
      {AiProvider::Server, "/api/tray/proxy/usage", 401, false},
      {AiProvider::Server, "/api/tray/proxy/usage", 404, false},
      {AiProvider::Server, "/api/tray/proxy/usage", 500, false},
      {AiProvider::Groq, "/openai/v1/models", 401, true},
      {AiProvider::Groq, "/openai/v1/models", 200, true},
      {AiProvider::Ollama, "/", 500, true},
      {AiProvider::Ollama, "/", 404, true},
  };
  for (const auto& c : cases) {
    fake.set_script({{"routes", {status_route(c.path, c.status)}}});
    EXPECT_EQ(is_available(client_for(c.provider, fake.url())), c.available) << c.path << " " << c.status;
  }
  for (AiProvider provider : {AiProvider::Server, AiProvider::Groq, AiProvider::Ollama}) {
    EXPECT_FALSE(is_available(client_for(provider, unreachable_url())));
  }
  EXPECT_FALSE(is_available(ollama_client("")));
}

TEST(AiClientProbe, SendsTheDeviceIdAsStoredAndNoToken) {
  FakeProvider fake;
  EXPECT_TRUE(is_available(AiClient::new_server(fake.url() + "///", "dev-7", "vlm_secret")));
  EXPECT_TRUE(is_available(groq_client(fake.url(), "gsk-key")));
  EXPECT_TRUE(is_available(ollama_client(fake.url())));
  // A device id that is no valid header value fails the probe: nothing is sent.
  EXPECT_FALSE(is_available(AiClient::new_server(fake.url(), "dev\n7", "")));

  const auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, "/api/tray/proxy/usage");
  EXPECT_EQ(requests[0].header("X-Device-Id"), "dev-7");
  EXPECT_EQ(requests[0].header("Authorization"), std::nullopt);
  EXPECT_EQ(requests[0].header("User-Agent"), std::nullopt);
  EXPECT_EQ(requests[1].path, "/openai/v1/models");
  EXPECT_EQ(requests[1].header("Authorization"), "Bearer gsk-key");
  EXPECT_EQ(requests[2].path, "/");
  EXPECT_EQ(requests[2].header("X-Device-Id"), std::nullopt);
}

// The head arrives at once and the body never ends. A probe that read the
// body would take in everything the service can send until its own limit
// ends it; one that stops at the head leaves the rest in the sockets'
// buffers, however slow the machine.
TEST(AiClientProbe, DoesNotWaitForTheBody) {
  velmarin::testing::LoopbackListener service;
  std::size_t body_sent = 0;
  std::thread serving([&] { body_sent = service.serve_endless_body(); });
  EXPECT_TRUE(is_available(server_client(service.url())));
  serving.join();
  EXPECT_LT(body_sent, std::size_t{64} << 20) << "bytes of the body the service could send";
}

}  // namespace
}  // namespace velmarin::ai::test

namespace velmarin::ai::test {
namespace {

TEST(MakeAiClient, ChoosesTheProviderFromTheStoredSettings) {
  const struct {
    std::vector<std::pair<std::string, std::string>> settings;
    AiProvider provider;
    std::string url;    // base_url or ollama_url
    std::string other;  // device id, Groq key or Ollama model
  } cases[] = {
      {{}, AiProvider::Server, std::string(kDefaultServerUrl), ""},
      {{{"ai_provider", "server"}, {"server_url", "http://127.0.0.1:7///"}, {"device_id", "d1"}},
       AiProvider::Server,
       "http://127.0.0.1:7",
       "d1"},
      {{{"ai_provider", "groq"}, {"groq_api_key", "gsk-1"}}, AiProvider::Groq, "", "gsk-1"},
      {{{"ai_provider", "groq"}}, AiProvider::Ollama, "http://127.0.0.1:11434", "llama3.2:3b"},
      {{{"ai_provider", "groq"}, {"groq_api_key", ""}, {"ollama_model", "phi"}},
       AiProvider::Ollama,
       "http://127.0.0.1:11434",
       "phi"},
      {{{"ai_provider", "ollama"}, {"ollama_url", "http://127.0.0.1:9/"}},
       AiProvider::Ollama,
       "http://127.0.0.1:9",
       "llama3.2:3b"},
      {{{"ai_provider", "Server"}}, AiProvider::Ollama, "http://127.0.0.1:11434", "llama3.2:3b"},
      {{{"ai_provider", ""}, {"ollama_url", ""}}, AiProvider::Ollama, "", "llama3.2:3b"},
      {{{"ai_provider", "anything"}}, AiProvider::Ollama, "http://127.0.0.1:11434", "llama3.2:3b"},
  };
  for (const auto& c : cases) {
    TestStore store;
    for (const auto& [key, value] : c.settings) store.set_config(key, value);
    const AiClient client = make_ai_client(store.db());
    EXPECT_EQ(client.provider, c.provider);
    switch (c.provider) {
      case AiProvider::Server:
        EXPECT_EQ(client.base_url, c.url);
        EXPECT_EQ(client.device_id, c.other);
        EXPECT_EQ(client.auth_token, "");
        break;
      case AiProvider::Groq:
        EXPECT_EQ(client.groq_api_key, c.other);
        EXPECT_EQ(client.groq_fast_model, "llama-3.1-8b-instant");
        break;
      case AiProvider::Ollama:
        EXPECT_EQ(client.ollama_url, c.url);
        EXPECT_EQ(client.ollama_model, c.other);
        break;
    }
  }
}

// The popups keep Groq without a key; everything else falls back to Ollama.
TEST(ClientFor, KeylessGroqFollowsTheRuleItIsGiven) {
  using enum KeylessGroq;
  const struct {
    std::string provider;
    std::string groq_api_key;
    KeylessGroq rule;
    AiProvider expected;
  } cases[] = {
      {"groq", "", use_ollama, AiProvider::Ollama}, {"groq", "", use_groq, AiProvider::Groq},
      {"groq", "k", use_ollama, AiProvider::Groq},  {"groq", "k", use_groq, AiProvider::Groq},
      {"server", "", use_groq, AiProvider::Server}, {"ollama", "k", use_groq, AiProvider::Ollama},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.provider + " key '" + c.groq_api_key + "'");
    const ProviderSettings settings{.provider = c.provider, .groq_api_key = c.groq_api_key};
    EXPECT_EQ(client_for(settings, c.rule).provider, c.expected);
  }
}

}  // namespace
}  // namespace velmarin::ai::test
