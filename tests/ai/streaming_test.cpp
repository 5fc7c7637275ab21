#include <gtest/gtest.h>

#include "ai/streaming.h"
#include "support.h"

namespace velmarin::ai::test {
namespace {

using nlohmann::json;

std::string data_line(const std::string& content) {
  return "data: " + json{{"choices", {{{"delta", {{"content", content}}}}}}}.dump() + "\n";
}

std::vector<std::string> feed_in_pieces(StreamFormat format, const std::vector<std::string>& pieces) {
  StreamDecoder decoder(format);
  std::vector<std::string> out;
  for (const auto& piece : pieces) {
    for (auto& text : decoder.feed(piece)) out.push_back(std::move(text));
  }
  return out;
}

// An event stream with the awkward parts: multi-byte characters, CRLF,
// comments, event names, a data line without the blank, an empty delta,
// several choices in one line, and text that never gets its newline.
const std::string kEventBody =
    ": keep-alive comment\n"
    "event: message\n" +
    data_line("Grüße ") + "\r\n" + "data:" + json{{"choices", {{{"delta", {{"content", "ignored"}}}}}}}.dump() + "\n" +
    data_line("€ and 😀") +
    "data: {\"choices\":[{\"delta\":{}},{\"delta\":{\"content\":\"\"},\"finish_reason\":\"stop\"}]}\n" +
    "data: not json\n" + data_line("end") + "data: [DONE]\n" + "tail without newline";

TEST(StreamDecoder, EverySplitOfTheBodyGivesTheSamePieces) {
  const std::vector<std::string> expected = {"Grüße ", "€ and 😀", "", "end"};
  EXPECT_EQ(feed_in_pieces(StreamFormat::EventStream, {kEventBody}), expected);
  for (std::size_t cut = 1; cut < kEventBody.size(); ++cut) {
    ASSERT_EQ(feed_in_pieces(StreamFormat::EventStream, {kEventBody.substr(0, cut), kEventBody.substr(cut)}), expected)
        << "cut at byte " << cut;
  }
  std::vector<std::string> bytes;
  for (char c : kEventBody) bytes.emplace_back(1, c);
  EXPECT_EQ(feed_in_pieces(StreamFormat::EventStream, bytes), expected);
}

TEST(StreamDecoder, DoneEndsOnlyTheLinesBufferedNow) {
  StreamDecoder decoder(StreamFormat::EventStream);
  EXPECT_EQ(decoder.feed(data_line("a") + "data: [DONE]\n" + data_line("b")), std::vector<std::string>{"a"});
  // The next piece brings the lines left behind back into play.
  EXPECT_EQ(decoder.feed(data_line("c")), (std::vector<std::string>{"b", "c"}));
  EXPECT_TRUE(decoder.feed("").empty());
}

TEST(StreamDecoder, InvalidBytesBecomeReplacementCharacters) {
  // A stray 0xFF and a character cut short inside a JSON string.
  const std::string body =
      std::string("data: {\"choices\":[{\"delta\":{\"content\":\"a\xFF") + "b\xE2\x82" + "\"}}]}\n";
  for (std::size_t cut = 1; cut < body.size(); ++cut) {
    EXPECT_EQ(feed_in_pieces(StreamFormat::EventStream, {body.substr(0, cut), body.substr(cut)}),
              std::vector<std::string>{"a\uFFFDb\uFFFD"})
        << cut;
  }
}

TEST(StreamDecoder, OllamaLinesUntilDone) {
  const std::string body =
      "{\"message\":{\"role\":\"assistant\",\"content\":\"Hé\"},\"done\":false}\n"
      "\n"
      "not json\n"
      "{\"done\":false}\n"
      "{\"message\":{\"content\":\"llo\"}}\r\n"
      "{\"message\":{\"content\":\"\"},\"done\":true}\n"
      "{\"message\":{\"content\":\"no newline\"}}";
  const std::vector<std::string> expected = {"Hé", "llo", ""};
  for (std::size_t cut = 1; cut < body.size(); ++cut) {
    ASSERT_EQ(feed_in_pieces(StreamFormat::Ndjson, {body.substr(0, cut), body.substr(cut)}), expected) << cut;
  }
}

// A line is dropped for a repeated key only when the key is a field read
// from it; a provider's own members may repeat what they like.
TEST(StreamDecoder, ARepeatedKeyDropsALineOnlyWhenItIsAFieldRead) {
  const std::string events =
      R"(data: {"id":"a","id":"b","x_groq":{"usage":{"t":1,"t":2}},)"
      R"("choices":[{"index":0,"index":0,"delta":{"role":"assistant","role":"assistant","content":"kept"}}]})"
      "\n"
      R"(data: {"choices":[{"delta":{"content":"a","content":"b"}}]})"
      "\n"
      R"(data: {"choices":[],"choices":[{"delta":{"content":"c"}}]})"
      "\n" +
      data_line("end");
  EXPECT_EQ(feed_in_pieces(StreamFormat::EventStream, {events}), (std::vector<std::string>{"kept", "end"}));

  const std::string lines =
      R"({"model":"m","model":"m","message":{"role":"assistant","role":"assistant","content":"kept"},"done":false})"
      "\n"
      R"({"message":{"content":"a","content":"b"},"done":false})"
      "\n"
      R"({"message":{"content":"end"},"done":true,"eval_count":1,"eval_count":2})"
      "\n";
  EXPECT_EQ(feed_in_pieces(StreamFormat::Ndjson, {lines}), (std::vector<std::string>{"kept", "end"}));
}

json stream_script(const std::string& path, const json& response) {
  return {{"routes", json::array({{{"path", path}, {"response", response}}})}};
}

struct Collected {
  std::string bytes;
  Result<StreamReading> reading = fail("not run");
};

Collected run_stream(const AiClient& client, const std::vector<ChatMessage>& messages) {
  Collected out;
  out.reading = generate_chat_stream(client, messages, [&](std::string_view piece) { out.bytes += piece; });
  return out;
}

TEST(ChatStreamRequest, ExactRequestsOfEveryProvider) {
  FakeProvider fake;
  const std::vector<ChatMessage> messages = {{"system", "Sys"}, {"assistant", "Earlier"}, {"user", "Q"}};
  const std::string messages_json =
      R"([{"role":"system","content":"Sys"},{"role":"assistant","content":"Earlier"},{"role":"user","content":"Q"}])";
  const struct {
    AiClient client;
    std::string path;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
  } cases[] = {
      {AiClient::new_server(fake.url() + "/", "dev", "vlm_t"),
       "/api/tray/proxy/chat-stream",
       R"({"messages":)" + messages_json + R"(,"temperature":0.5,"max_tokens":512})",
       {{"X-Device-Id", "dev"}, {"Authorization", "Bearer vlm_t"}, {"Content-Type", "application/json"}}},
      {groq_client(fake.url(), "gsk-s"),
       "/openai/v1/chat/completions",
       R"({"model":"llama-3.3-70b-versatile","messages":)" + messages_json +
           R"(,"temperature":0.5,"max_tokens":512,"stream":true})",
       {{"Authorization", "Bearer gsk-s"}, {"Content-Type", "application/json"}}},
      {ollama_client(fake.url(), "qwen"),
       "/api/chat",
       R"({"model":"qwen","messages":)" + messages_json +
           R"(,"stream":true,"options":{"temperature":0.5,"num_predict":512}})",
       {{"Content-Type", "application/json"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    fake.clear_requests();
    auto collected = run_stream(c.client, messages);
    ASSERT_TRUE(collected.reading) << collected.reading.error();
    EXPECT_FALSE(collected.reading->read_error);
    EXPECT_FALSE(collected.bytes.empty());
    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, c.path);
    EXPECT_EQ(requests[0].body, c.body);
    for (const auto& [name, value] : c.headers) EXPECT_EQ(requests[0].header(name), value) << name;
  }
}

TEST(ChatStreamRequest, UnsuccessfulStatusesFailBeforeAnyPiece) {
  FakeProvider fake;
  const struct {
    AiProvider provider;
    std::string path;
    int status;
    std::string body;
    std::string error;
  } cases[] = {
      {AiProvider::Server, "/api/tray/proxy/chat-stream", 429, "wait", "429: wait"},
      {AiProvider::Server, "/api/tray/proxy/chat-stream", 500, "boom",
       "Server chat stream error (500 Internal Server Error): boom"},
      {AiProvider::Groq, "/openai/v1/chat/completions", 401, "data: nothing\n",
       "Groq error (401 Unauthorized): data: nothing\n"},
      {AiProvider::Groq, "/openai/v1/chat/completions", 429, "", "Groq error (429 Too Many Requests): "},
      {AiProvider::Ollama, "/api/chat", 404, R"({"error":"model not found"})",
       R"(Ollama error (404 Not Found): {"error":"model not found"})"},
  };
  for (const auto& c : cases) {
    fake.set_script(stream_script(c.path, {{"status", c.status}, {"body", c.body}}));
    auto collected = run_stream(client_for(c.provider, fake.url()), {{"user", "Q"}});
    ASSERT_FALSE(collected.reading);
    EXPECT_EQ(collected.reading.error(), c.error);
    EXPECT_TRUE(collected.bytes.empty());
  }
}

TEST(ChatStreamRequest, NoReplyAndBrokenBodies) {
  const std::string url = unreachable_url();
  const std::pair<AiProvider, std::string> unreachable[] = {
      {AiProvider::Server, "Server chat stream request failed: "},
      {AiProvider::Groq, "Groq chat stream request failed: "},
      {AiProvider::Ollama, "Ollama chat stream request failed: "},
  };
  for (const auto& [provider, prefix] : unreachable) {
    auto collected = run_stream(client_for(provider, url), {{"user", "Q"}});
    ASSERT_FALSE(collected.reading);
    EXPECT_TRUE(collected.reading.error().starts_with(prefix)) << collected.reading.error();
    EXPECT_NE(collected.reading.error().find("Connection refused"), std::string::npos);
  }

  // The connection drops before any answer: no reply at all.
  FakeProvider fake(stream_script("/api/tray/proxy/chat-stream", {{"drop", true}}));
  auto dropped = run_stream(server_client(fake.url()), {{"user", "Q"}});
  ASSERT_FALSE(dropped.reading);
  EXPECT_TRUE(dropped.reading.error().starts_with("Server chat stream request failed: "));

  // The body breaks off midway: what came so far, and the reading error.
  fake.set_script(stream_script("/api/tray/proxy/chat-stream",
                                {{"stream", {data_line("one"), {{"delay_ms", 30}}, {{"drop", true}}}}}));
  auto broken = run_stream(server_client(fake.url()), {{"user", "Q"}});
  ASSERT_TRUE(broken.reading) << broken.reading.error();
  ASSERT_TRUE(broken.reading->read_error);
  EXPECT_EQ(broken.bytes, data_line("one"));
}

}  // namespace
}  // namespace velmarin::ai::test
