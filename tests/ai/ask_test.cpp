#include <gtest/gtest.h>

#include "ai/ask.h"
#include "ai/ask_stream.h"
#include "ai/embed/embedder.h"
#include "core/app_handle.h"
#include "core/log.h"
#include "support.h"

namespace velmarin::ai::test {
namespace {

using nlohmann::json;

json route(const std::string& path, const json& response) { return {{"path", path}, {"response", response}}; }

// A store whose provider is the fake service, with one memory to find.
class Questions : public ::testing::Test {
 protected:
  void SetUp() override {
    store.set_config("ai_provider", "server");
    store.set_config("server_url", fake.url() + "/");
    store.set_config("device_id", "dev-q");
    db::NewRecord record;
    record.record_type = "decision";
    record.title = "Budget approved";
    record.summary = "The zebra budget was approved";
    record.content = "Ana approved 10k for zebra";
    auto id = store.db().insert_record(record);
    ASSERT_TRUE(id) << id.error();
    record_id = *id;
  }

  std::vector<db::ChatMessage> messages(const std::string& thread_id) {
    auto stored = store.db().get_chat_messages(thread_id);
    EXPECT_TRUE(stored) << stored.error();
    return stored ? *stored : std::vector<db::ChatMessage>{};
  }

  std::vector<std::string> paths() {
    std::vector<std::string> out;
    for (const auto& request : fake.requests()) out.push_back(request.path);
    return out;
  }

  FakeProvider fake;
  TestStore store;
  std::string record_id;
};

TEST(AskPrompt, MemoryLinesAndEmptyList) {
  const std::vector<RelevantMemory> memories = {
      {"1", "Budget", "Approved", "10k | more", "decision"},
      {"2", "Kickoff", "Monday", "", "meeting"},
  };
  EXPECT_EQ(build_ask_prompt("When?", memories),
            "You are a concise memory assistant. Answer the question using ONLY the memories below. Be brief and "
            "direct — 2-4 sentences max. If no memories are relevant, say \"I don't have that in your memories "
            "yet.\"\n\nQuestion: When?\n\nMemories:\n[1] (decision) Budget: Approved | 10k | more\n[2] (meeting) "
            "Kickoff: Monday\n\nAnswer briefly:");
  EXPECT_TRUE(build_ask_prompt("Q", {}).ends_with("\n\nQuestion: Q\n\nMemories:\n\n\nAnswer briefly:"));
}

TEST(QuestionThreads, TitlesCutAtACharacterBoundary) {
  EXPECT_EQ(thread_title_for(std::string(50, 'a')), std::string(50, 'a'));
  EXPECT_EQ(thread_title_for(std::string(60, 'b')), std::string(47, 'b') + "...");
  EXPECT_EQ(thread_title_for(std::string(46, 'c') + "é" + std::string(10, 'd')), std::string(46, 'c') + "...");
}

TEST_F(Questions, AskAiAnswersFromTheMemoriesAndStoresBothMessages) {
  fake.set_script({{"routes", {route("/api/tray/proxy/triage", {{"content", "Ana approved it."}})}}});
  auto response = ask_ai(store.db(), "What about the zebra budget?", std::nullopt);
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->content, "Ana approved it.");
  ASSERT_EQ(response->sources.size(), 1u);
  EXPECT_EQ(response->sources[0].record_id, record_id);
  EXPECT_EQ(to_compact(to_json(*response)), R"({"thread_id":")" + response->thread_id + R"(","message_id":")" +
                                                response->message_id +
                                                R"(","content":"Ana approved it.","sources":[{"record_id":")" +
                                                record_id + R"(","title":"Budget approved"}]})");

  const auto stored = messages(response->thread_id);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].role, "user");
  EXPECT_EQ(stored[0].content, "What about the zebra budget?");
  EXPECT_EQ(stored[1].role, "assistant");
  EXPECT_EQ(stored[1].id, response->message_id);
  EXPECT_EQ(stored[1].content, "Ana approved it.");
  auto threads = store.db().get_chat_threads();
  ASSERT_TRUE(threads);
  ASSERT_EQ(threads->size(), 1u);
  EXPECT_EQ((*threads)[0].title, "What about the zebra budget?");

  EXPECT_EQ(paths(), (std::vector<std::string>{"/api/tray/proxy/usage", "/api/tray/proxy/triage"}));
  const auto body = json::parse(fake.requests()[1].body);
  EXPECT_EQ(body["messages"][0]["content"], ASK_SYSTEM_PROMPT);
  EXPECT_EQ(
      body["messages"][1]["content"],
      build_ask_prompt("What about the zebra budget?", {{record_id, "Budget approved", "The zebra budget was approved",
                                                         "Ana approved 10k for zebra", "decision"}}));
  EXPECT_EQ(body["temperature"], 0.5);
  EXPECT_EQ(body["max_tokens"], 512);

  // The same thread continues when its id is given.
  auto again = ask_ai(store.db(), "And then?", response->thread_id);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->thread_id, response->thread_id);
  EXPECT_EQ(messages(response->thread_id).size(), 4u);
}

TEST_F(Questions, AskAiFailuresAndTheUnreachableNotice) {
  fake.set_script({{"routes", {route("/api/tray/proxy/usage", {{"status", 500}})}}});
  auto unreachable = ask_ai(store.db(), "zebra budget?", std::nullopt);
  ASSERT_TRUE(unreachable) << unreachable.error();
  EXPECT_EQ(unreachable->content, kAskUnreachableReply);
  EXPECT_TRUE(unreachable->sources.empty());
  const auto stored = messages(unreachable->thread_id);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[1].content, kAskUnreachableReply);
  EXPECT_EQ(paths(), std::vector<std::string>{"/api/tray/proxy/usage"});

  fake.set_script({{"routes", {route("/api/tray/proxy/triage", {{"status", 503}, {"body", "down"}})}}});
  auto failed = ask_ai(store.db(), "zebra?", unreachable->thread_id);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Server error (503 Service Unavailable): down");
  EXPECT_EQ(messages(unreachable->thread_id).size(), 3u);  // the question only

  auto missing = ask_ai(store.db(), "zebra?", std::string("no-such-thread"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Thread not found");

  fake.set_script({{"routes", {route("/api/tray/proxy/triage", {{"body", R"({"choices":[]})"}})}}});
  auto empty = ask_ai(store.db(), "zebra?", std::nullopt);
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ(empty->content, "");
  EXPECT_EQ(messages(empty->thread_id).back().content, "");
}

std::vector<json> chunk_events(const RecordingAppHandle& app) {
  std::vector<json> out;
  for (const auto& call : app.calls()) {
    EXPECT_EQ(call.kind, RecordingAppHandle::Call::Kind::event);
    EXPECT_EQ(call.name, "ai_stream_chunk");
    out.push_back(json::parse(call.payload.dump()));
  }
  return out;
}

// A raw stream piece given as hex, so it may end inside a character.
json raw_piece(const std::string& bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += kHex[c >> 4];
    hex += kHex[c & 15];
  }
  return {{"hex", hex}};
}

std::string sse(const std::string& content) {
  return "data: " + json{{"choices", {{{"delta", {{"content", content}}}}}}}.dump() + "\n\n";
}

TEST_F(Questions, AskAiStreamSendsPiecesThenOneDoneEvent) {
  // "Grüße" split inside "ü", a line split in two, and the end marker in
  // the middle of a piece.
  const std::string first = sse("Grüße");
  const auto u = first.find("ü");
  const std::string second = sse(", Ana");
  json stream = json::array();
  stream.push_back(raw_piece(first.substr(0, u + 1)));
  stream.push_back({{"delay_ms", 20}});
  stream.push_back(raw_piece(first.substr(u + 1) + second.substr(0, 10)));
  stream.push_back({{"delay_ms", 20}});
  stream.push_back(raw_piece(second.substr(10) + "data: [DONE]\n\nevent: x\n"));
  fake.set_script(
      {{"routes",
        {route("/api/tray/proxy/chat-stream", {{"stream", stream}, {"content_type", "text/event-stream"}})}}});
  RecordingAppHandle app;
  auto result = ask_ai_stream(store.db(), app, "zebra budget?", std::nullopt);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(to_compact(to_json(*result)),
            R"({"thread_id":")" + result->thread_id + R"(","message_id":")" + result->message_id + R"("})");

  const auto events = chunk_events(app);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].dump(),
            json::parse(R"({"thread_id":")" + result->thread_id + R"(","content":"Grüße","done":false})").dump());
  EXPECT_EQ(events[1]["content"], ", Ana");
  EXPECT_EQ(events[1]["done"], false);
  EXPECT_FALSE(events[1].contains("sources"));
  EXPECT_EQ(events[2]["content"], "");
  EXPECT_EQ(events[2]["done"], true);
  EXPECT_EQ(events[2]["sources"], json::parse(R"([{"record_id":")" + record_id + R"(","title":"Budget approved"}])"));
  // Key order of the payload.
  EXPECT_EQ(app.calls()[2].payload.dump(), R"({"thread_id":")" + result->thread_id +
                                               R"(","content":"","done":true,"sources":[{"record_id":")" + record_id +
                                               R"(","title":"Budget approved"}]})");

  const auto stored = messages(result->thread_id);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[1].content, "Grüße, Ana");
  EXPECT_EQ(stored[1].id, result->message_id);

  const auto body = json::parse(fake.requests().back().body);
  ASSERT_EQ(body["messages"].size(), 2u);
  EXPECT_EQ(body["messages"][0]["content"],
            build_chat_system_prompt({{record_id, "Budget approved", "The zebra budget was approved",
                                       "Ana approved 10k for zebra", "decision"}}));
  EXPECT_EQ(body["messages"][1], json::parse(R"({"role":"user","content":"zebra budget?"})"));
}

// The model may answer at any length; the store keeps an answer's first
// 1 MiB, and a one-piece answer is what was kept.
TEST_F(Questions, AnswersOfAnyLengthAreStoredCutToTheBound) {
  const std::string piece(kMaxStoredTextBytes, 'z');
  fake.set_script({{"routes",
                    {route("/api/tray/proxy/triage", {{"content", piece + piece + piece}}),
                     route("/api/tray/proxy/chat-stream", {{"pieces", {piece, piece, piece}}})}}});
  auto whole = ask_ai(store.db(), "zebra?", std::nullopt);
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_EQ(whole->content, piece);
  EXPECT_EQ(messages(whole->thread_id).back().content, piece);

  RecordingAppHandle app;
  auto streamed = ask_ai_stream(store.db(), app, "zebra?", std::nullopt);
  ASSERT_TRUE(streamed) << streamed.error();
  EXPECT_EQ(messages(streamed->thread_id).back().content, piece);
  EXPECT_EQ(chunk_events(app).size(), 4u) << "the page saw every piece";
}

TEST_F(Questions, AskAiStreamHistoryAndOllamaLines) {
  store.set_config("ai_provider", "ollama");
  store.set_config("ollama_url", fake.url());
  fake.set_script({{"routes",
                    {route("/api/chat", {{"stream",
                                          {R"({"message":{"role":"assistant","content":"Hi"},"done":false})"
                                           "\n",
                                           R"({"message":{"role":"assistant","content":""},"done":true})"
                                           "\n"}}})}}});
  auto thread = store.db().create_chat_thread("Long chat");
  ASSERT_TRUE(thread);
  for (int i = 0; i < 30; ++i) {
    const std::string role = i % 3 == 2 ? "assistant" : "user";
    ASSERT_TRUE(store.db().insert_chat_message(thread->id, role, "message " + std::to_string(i)));
  }
  RecordingAppHandle app;
  LogCapture log;
  auto result = ask_ai_stream(store.db(), app, "the question", thread->id);
  ASSERT_TRUE(result) << result.error();

  const auto events = chunk_events(app);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0]["content"], "Hi");
  EXPECT_EQ(events[1]["content"], "");
  EXPECT_EQ(events[1]["done"], false);
  EXPECT_EQ(events[2]["done"], true);
  EXPECT_EQ(events[2]["sources"], json::array());

  const auto body = json::parse(fake.requests().back().body);
  ASSERT_EQ(body["messages"].size(), 12u);  // system, 10 earlier messages, the question
  EXPECT_EQ(body["messages"][1]["content"], "message 20");
  EXPECT_EQ(body["messages"][1]["role"], "assistant");
  EXPECT_EQ(body["messages"][2], json::parse(R"({"role":"user","content":"message 21"})"));
  EXPECT_EQ(body["messages"][10]["content"], "message 29");
  EXPECT_EQ(body["messages"][11], json::parse(R"({"role":"user","content":"the question"})"));
  EXPECT_TRUE(
      body["messages"][0]["content"].get<std::string>().ends_with("User's memories:\n(No relevant memories found)"));
  // The retrieval query: the latest two user messages, then the question.
  EXPECT_EQ(log.out().front(), "[Ask] Text search found 0 results for: message 27 message 28 the question");
  EXPECT_EQ(messages(thread->id).back().content, "Hi");
}

TEST_F(Questions, AskAiStreamUnreachableFailedAndBroken) {
  fake.set_script({{"routes", {route("/api/tray/proxy/usage", {{"status", 404}})}}});
  RecordingAppHandle unreachable_app;
  auto unreachable = ask_ai_stream(store.db(), unreachable_app, "zebra?", std::nullopt);
  ASSERT_TRUE(unreachable) << unreachable.error();
  const auto notice = chunk_events(unreachable_app);
  ASSERT_EQ(notice.size(), 1u);
  EXPECT_EQ(notice[0], json({{"thread_id", unreachable->thread_id},
                             {"content", kStreamUnreachableReply},
                             {"done", true},
                             {"sources", json::array()}}));
  EXPECT_EQ(messages(unreachable->thread_id).back().content, kStreamUnreachableReply);
  EXPECT_EQ(messages(unreachable->thread_id).back().id, unreachable->message_id);

  store.set_config("ai_provider", "groq");
  store.set_config("groq_api_key", "gsk-bad");
  fake.set_script({{"routes", {route("/openai/v1/chat/completions", {{"status", 401}, {"body", "invalid key"}})}}});
  RecordingAppHandle failed_app;
  auto failed = [&] {
    const ScopedEnvironment groq_here({{kGroqUrlVariable, fake.url()}});
    return ask_ai_stream(store.db(), failed_app, "zebra?", unreachable->thread_id);
  }();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Groq error (401 Unauthorized): invalid key");
  EXPECT_TRUE(failed_app.calls().empty());
  EXPECT_EQ(messages(unreachable->thread_id).back().content, "zebra?");

  store.set_config("ai_provider", "server");
  fake.set_script(
      {{"routes",
        {route("/api/tray/proxy/chat-stream", {{"stream", {sse("Some"), {{"delay_ms", 20}}, {{"drop", true}}}}})}}});
  RecordingAppHandle broken_app;
  LogCapture log;
  auto broken = ask_ai_stream(store.db(), broken_app, "zebra?", std::nullopt);
  ASSERT_TRUE(broken) << broken.error();
  const auto events = chunk_events(broken_app);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["content"], "Some");
  EXPECT_EQ(events[1]["done"], true);
  EXPECT_EQ(messages(broken->thread_id).back().content, "Some");
  const auto errors = log.err();
  ASSERT_EQ(errors.size(), 1u + (is_embedder_ready() ? 0u : 1u));
  EXPECT_TRUE(errors.back().starts_with("[AI Stream] Error: ")) << errors.back();
}

TEST(ChatRequestParts, SystemPromptHistoryAndRetrievalQuery) {
  EXPECT_EQ(
      build_chat_system_prompt({{"1", "Budget", "Approved", "10k", "decision"}, {"2", "Kickoff", "", "", "meeting"}}),
      std::string(CHAT_SYSTEM_PROMPT) +
          "Memory 1 — \"Budget\" (decision)\nSummary: Approved\nDetails: 10k\n\nMemory 2 — \"Kickoff\" "
          "(meeting)\nSummary: \n");
  EXPECT_TRUE(CHAT_SYSTEM_PROMPT.starts_with("You are a helpful personal memory assistant."));
  EXPECT_TRUE(CHAT_SYSTEM_PROMPT.ends_with("\n\nUser's memories:\n"));
  EXPECT_NE(CHAT_SYSTEM_PROMPT.find("\n- If none of the memories are relevant, say \"I don't have that in your "
                                    "memories yet.\"\n"),
            std::string::npos);

  const auto message = [](std::string role, std::string content) {
    db::ChatMessage m;
    m.role = std::move(role);
    m.content = std::move(content);
    return m;
  };
  EXPECT_TRUE(chat_history({message("user", "only the question")}).empty());
  const std::vector<db::ChatMessage> thread = {message("user", "u1"), message("assistant", "a1"), message("user", "u2"),
                                               message("user", "again")};
  const auto history = chat_history(thread);
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[0].content, "u1");
  EXPECT_EQ(history[2].content, "u2");
  EXPECT_EQ(retrieval_query({}, "q"), "q");
  EXPECT_EQ(retrieval_query(history, "again"), "u1 u2 again");
  // The interface stored the same question already: it comes twice.
  const std::vector<db::ChatMessage> doubled = {message("user", "u1"), message("user", "same"),
                                                message("user", "same")};
  EXPECT_EQ(retrieval_query(chat_history(doubled), "same"), "u1 same same");
  const std::string long_part = std::string(499, 'x') + "é";  // byte 500 of the query inside "é"
  EXPECT_EQ(retrieval_query({message("user", long_part)}, "q"), std::string(499, 'x'));
}

}  // namespace
}  // namespace velmarin::ai::test
