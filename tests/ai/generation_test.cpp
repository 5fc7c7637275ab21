#include <gtest/gtest.h>

#include "ai/generation.h"
#include "support.h"

namespace velmarin::ai::test {
namespace {

using nlohmann::json;

// One route answering every request of a path.
json script_for(const std::string& path, const json& response) {
  return {{"routes", json::array({{{"path", path}, {"response", response}}})}};
}

TEST(GenerationWireFormat, ExactRequestsOfEveryProviderAndCall) {
  FakeProvider fake;
  const struct {
    std::string name;
    std::function<Result<std::string>(const std::string& url)> call;
    std::string path;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
  } cases[] = {
      {"service triage JSON",
       [](const std::string& url) {
         return generate_json_for(AiClient::new_server(url + "/", "dev-1", "vlm_tok"), "Sys", "Usr", "triage");
       },
       "/api/tray/proxy/triage",
       R"({"messages":[{"role":"system","content":"Sys"},{"role":"user","content":"Usr"}],"temperature":0.3,"max_tokens":2048})",
       {{"X-Device-Id", "dev-1"}, {"Authorization", "Bearer vlm_tok"}, {"Content-Type", "application/json"}}},
      {"service link JSON",
       [](const std::string& url) { return generate_json_for(server_client(url, "dev-2"), "S", "U", "link"); },
       "/api/tray/proxy/link",
       R"({"messages":[{"role":"system","content":"S"},{"role":"user","content":"U"}],"temperature":0.3,"max_tokens":2048})",
       {{"X-Device-Id", "dev-2"}, {"Content-Type", "application/json"}}},
      {"service text",
       [](const std::string& url) { return generate_text(server_client(url, "dev-3"), "S", "Q \"x\""); },
       "/api/tray/proxy/triage",
       R"({"messages":[{"role":"system","content":"S"},{"role":"user","content":"Q \"x\""}],"temperature":0.5,"max_tokens":512})",
       {{"X-Device-Id", "dev-3"}, {"Content-Type", "application/json"}}},
      {"Groq JSON",
       [](const std::string& url) { return generate_json(groq_client(url, "gsk-9"), "S", "U"); },
       "/openai/v1/chat/completions",
       R"({"model":"llama-3.1-8b-instant","messages":[{"role":"system","content":"S"},{"role":"user","content":"U"}],"temperature":0.3,"max_tokens":2048,"stream":false,"response_format":{"type":"json_object"}})",
       {{"Authorization", "Bearer gsk-9"}, {"Content-Type", "application/json"}}},
      {"Groq text",
       [](const std::string& url) { return generate_text(groq_client(url, "gsk-9"), "S", "U"); },
       "/openai/v1/chat/completions",
       R"({"model":"llama-3.3-70b-versatile","messages":[{"role":"system","content":"S"},{"role":"user","content":"U"}],"temperature":0.5,"max_tokens":512,"stream":false})",
       {{"Authorization", "Bearer gsk-9"}, {"Content-Type", "application/json"}}},
      {"Ollama JSON",
       [](const std::string& url) { return generate_json_for(ollama_client(url + "//", "qwen"), "S", "U", "link"); },
       "/api/chat",
       R"({"model":"qwen","messages":[{"role":"system","content":"S"},{"role":"user","content":"U"}],"stream":false,"options":{"temperature":0.3},"format":"json"})",
       {{"Content-Type", "application/json"}}},
      {"Ollama text",
       [](const std::string& url) { return generate_text(ollama_client(url, "qwen"), "S", "U"); },
       "/api/chat",
       R"({"model":"qwen","messages":[{"role":"system","content":"S"},{"role":"user","content":"U"}],"stream":false,"options":{"temperature":0.5}})",
       {{"Content-Type", "application/json"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.clear_requests();
    auto answer = c.call(fake.url());
    ASSERT_TRUE(answer) << answer.error();
    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, c.path);
    EXPECT_EQ(requests[0].body, c.body);
    for (const auto& [name, value] : c.headers) EXPECT_EQ(requests[0].header(name), value) << name;
    if (c.headers.size() < 3) {
      EXPECT_EQ(requests[0].header("Authorization").has_value(), c.name.starts_with("Groq"));
    }
    EXPECT_EQ(requests[0].header("User-Agent"), std::nullopt);
  }
}

struct ReplyCase {
  std::string name;
  AiProvider provider;
  bool json_mode;
  json response;
  std::string expected;  // the answer, or the error when `fails`
  bool fails = false;
};

std::string path_of(AiProvider provider) {
  switch (provider) {
    case AiProvider::Server: return "/api/tray/proxy/*";
    case AiProvider::Groq: return "/openai/v1/chat/completions";
    case AiProvider::Ollama: return "/api/chat";
  }
  return "/";
}

TEST(GenerationReplies, AnswersAndErrorTextsOfEveryProvider) {
  FakeProvider fake;
  const std::string groq_choice_null = R"({"choices":[{"message":{"role":"assistant","content":null}}]})";
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  const std::vector<ReplyCase> cases = {
      {"service keys repeated outside the records read",
       AiProvider::Server,
       true,
       {{"body",
         R"({"usage":{"t":1,"t":2},"choices":[{"logprobs":1,"logprobs":2,"message":{"role":"a","role":"b","content":"{}"}}],"x":1,"x":2})"}},
       "{}"},
      {"service choices repeated",
       AiProvider::Server,
       true,
       {{"body", R"({"choices":[],"choices":[{"message":{"content":"b"}}]})"}},
       "Failed to parse server triage response: duplicate field `choices`",
       true},
      {"service message repeated in a later choice",
       AiProvider::Server,
       true,
       {{"body", R"({"choices":[{"message":{}},{"message":{},"message":{}}]})"}},
       "Failed to parse server triage response: duplicate field `message`",
       true},
      {"service nested 100,000 levels",
       AiProvider::Server,
       true,
       {{"body", R"({"choices":[{"message":{"content":"a"}}],"usage":)" + deep + "}"}},
       "Failed to parse server triage response: JSON nested deeper than 512 levels",
       true},
      {"Groq nested 100,000 levels",
       AiProvider::Groq,
       false,
       {{"body", deep}},
       "Failed to parse Groq response: JSON nested deeper than 512 levels",
       true},
      {"Ollama nested 100,000 levels",
       AiProvider::Ollama,
       true,
       {{"body", R"({"message":{"content":"a","extra":)" + deep + "}}"}},
       "Failed to parse Ollama response: JSON nested deeper than 512 levels",
       true},
      {"Ollama keys repeated outside the records read",
       AiProvider::Ollama,
       false,
       {{"body", R"({"done":true,"eval_count":1,"eval_count":2,"message":{"role":"a","role":"b","content":"ok"}})"}},
       "ok"},
      {"service answer with extra keys",
       AiProvider::Server,
       true,
       {{"body", R"({"id":"x","usage":{"t":1},"choices":[{"message":{"role":"assistant","content":"{\"a\":1}"}}]})"}},
       R"({"a":1})"},
      {"service empty choices", AiProvider::Server, true, {{"body", R"({"choices":[]})"}}, "{}"},
      {"service content null", AiProvider::Server, true, {{"body", groq_choice_null}}, "{}"},
      {"second choice never used",
       AiProvider::Server,
       true,
       {{"body", R"({"choices":[{"message":{}},{"message":{"content":"later"}}]})"}},
       "{}"},
      {"service missing message",
       AiProvider::Server,
       true,
       {{"body", R"({"choices":[{}]})"}},
       "Failed to parse server triage response: ",
       true},
      {"service missing choices",
       AiProvider::Server,
       true,
       {{"body", R"({"data":[]})"}},
       "Failed to parse server triage response: ",
       true},
      {"service not JSON",
       AiProvider::Server,
       true,
       {{"body", "<html>oops</html>"}},
       "Failed to parse server triage response: ",
       true},
      {"service repeated key",
       AiProvider::Server,
       true,
       {{"body", R"({"choices":[{"message":{"content":"a","content":"b"}}]})"}},
       "Failed to parse server triage response: ",
       true},
      {"service wrong type",
       AiProvider::Server,
       true,
       {{"body", R"({"choices":[{"message":{"content":5}}]})"}},
       "Failed to parse server triage response: ",
       true},
      {"service 429", AiProvider::Server, true, {{"status", 429}, {"body", "slow down"}}, "429: slow down", true},
      {"service 429 empty", AiProvider::Server, true, {{"status", 429}, {"body", ""}}, "429: ", true},
      {"service 500 empty",
       AiProvider::Server,
       true,
       {{"status", 500}, {"body", ""}},
       "Server triage error (500 Internal Server Error): ",
       true},
      {"service text 503",
       AiProvider::Server,
       false,
       {{"status", 503}, {"body", "down"}},
       "Server error (503 Service Unavailable): down",
       true},
      {"service text 429", AiProvider::Server, false, {{"status", 429}, {"body", "later"}}, "429: later", true},
      {"service text empty choices", AiProvider::Server, false, {{"body", R"({"choices":[]})"}}, ""},
      {"service text not JSON",
       AiProvider::Server,
       false,
       {{"body", "nope"}},
       "Failed to parse server response: ",
       true},
      {"Groq 429 is ordinary",
       AiProvider::Groq,
       true,
       {{"status", 429}, {"body", "rate"}},
       "Groq error (429 Too Many Requests): rate",
       true},
      {"Groq 401",
       AiProvider::Groq,
       false,
       {{"status", 401}, {"body", "bad key"}},
       "Groq error (401 Unauthorized): bad key",
       true},
      {"Groq JSON without content", AiProvider::Groq, true, {{"body", groq_choice_null}}, "{}"},
      {"Groq text without content", AiProvider::Groq, false, {{"body", groq_choice_null}}, ""},
      {"Groq text answer", AiProvider::Groq, false, {{"content", "Hi."}}, "Hi."},
      {"Groq bad body", AiProvider::Groq, true, {{"body", "[]"}}, "Failed to parse Groq response: ", true},
      {"Ollama answer",
       AiProvider::Ollama,
       true,
       {{"body", R"({"model":"m","message":{"role":"assistant","content":"{\"b\":2}"},"done":true})"}},
       R"({"b":2})"},
      {"Ollama empty object JSON", AiProvider::Ollama, true, {{"body", "{}"}}, "{}"},
      {"Ollama empty object text", AiProvider::Ollama, false, {{"body", "{}"}}, ""},
      {"Ollama message null", AiProvider::Ollama, false, {{"body", R"({"message":null})"}}, ""},
      {"Ollama 404",
       AiProvider::Ollama,
       true,
       {{"status", 404}, {"body", "model not found"}},
       "Ollama error (404 Not Found): model not found",
       true},
      {"Ollama bad body",
       AiProvider::Ollama,
       false,
       {{"body", R"({"message":"x"})"}},
       "Failed to parse Ollama response: ",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.set_script(script_for(path_of(c.provider), c.response));
    const AiClient client = client_for(c.provider, fake.url());
    auto answer = c.json_mode ? generate_json_for(client, "S", "U", "triage") : generate_text(client, "S", "U");
    if (c.fails) {
      ASSERT_FALSE(answer) << *answer;
      EXPECT_TRUE(answer.error().starts_with(c.expected)) << answer.error();
      if (c.expected.ends_with(": ") && !c.expected.starts_with("Failed")) {
        EXPECT_EQ(answer.error(), c.expected);
      }
    } else {
      ASSERT_TRUE(answer) << answer.error();
      EXPECT_EQ(*answer, c.expected);
    }
  }
}

TEST(GenerationReplies, NoReplyIsWordedForTheNetworkRule) {
  const std::string url = unreachable_url();
  const struct {
    AiProvider provider;
    bool json_mode;
    std::string prefix;
  } cases[] = {
      {AiProvider::Server, true, "Server link request failed: "},
      {AiProvider::Server, false, "Server text request failed: "},
      {AiProvider::Groq, true, "Groq request failed: "},
      {AiProvider::Ollama, false, "Ollama request failed: "},
  };
  for (const auto& c : cases) {
    const AiClient client = client_for(c.provider, url);
    auto answer = c.json_mode ? generate_json_for(client, "S", "U", "link") : generate_text(client, "S", "U");
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error().starts_with(c.prefix)) << answer.error();
    EXPECT_NE(answer.error().find("Connection refused"), std::string::npos) << answer.error();
  }
}

TEST(GenerationReplies, TimeOutIsWordedForTheNetworkRule) {
  FakeProvider fake(script_for("/api/chat", {{"delay_ms", 3000}, {"content", "late"}}));
  AiClient client = ollama_client(fake.url());
  client.request_timeout = std::chrono::milliseconds(300);
  auto answer = generate_json(client, "S", "U");
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with("Ollama request failed: ")) << answer.error();
  EXPECT_NE(answer.error().find("timeout"), std::string::npos) << answer.error();
}

}  // namespace
}  // namespace velmarin::ai::test
