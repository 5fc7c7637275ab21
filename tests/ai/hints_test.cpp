#include <gtest/gtest.h>

#include "ai/ambient.h"
#include "ai/linking.h"
#include "core/unicode.h"
#include "support.h"

namespace velmarin::ai::test {
namespace {

using nlohmann::json;

TEST(LinkingPrompt, ByteForByte) {
  const std::string expected =
      R"GOLDEN(You are a memory linking agent. Given a source record and candidates, determine which are related.

SOURCE RECORD:
Title: Launch plan
Summary: 

CANDIDATES:
1. [id-1] Budget: Approved
2. [id-2] Kickoff: 

Only create meaningful links. Max 8 links.

Link kinds (use exactly these values):
- same_topic
- depends_on
- contradicts
- continuation_of
- same_people
- causes
- temporal

Respond with JSON only. If no candidates are related, return {"links": []}:
{
  "links": [
    {"target_id": "abc-123", "kind": "same_topic", "weight": 0.85, "explanation": "Both discuss same topic"}
  ]
})GOLDEN";
  EXPECT_EQ(build_linking_prompt("Launch plan", "", {{"id-1", "Budget", "Approved"}, {"id-2", "Kickoff", ""}}),
            expected);
  EXPECT_EQ(unicode::char_count(JSON_ONLY_SHORT_SYSTEM_PROMPT), 87u);
}

json link_route(const json& response) {
  return {{"routes", json::array({{{"path", "/api/tray/proxy/link"}, {"response", response}}})}};
}

TEST(RunLinking, ReadsLinksAndForgivesWrongShapes) {
  FakeProvider fake;
  const std::vector<LinkingCandidate> candidates = {{"id-1", "Budget", "Approved"}};

  auto none = run_linking(server_client(fake.url()), "T", "S", {});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->links.empty());
  EXPECT_TRUE(fake.requests().empty());

  const struct {
    std::string answer;
    std::size_t links;
  } cases[] = {
      {R"({"links":[{"target_id":"id-1","kind":"depends_on","weight":1,"explanation":"why","extra":0}]})", 1},
      {R"({"links":[["id-1","same_topic",0.5,"positional"]]})", 1},
      {R"([[{"target_id":"id-1","kind":"x","weight":0.2,"explanation":"e"}]])", 1},
      {R"({"links":[]})", 0},
      {R"({"links":[{"target_id":"id-1","kind":"same_topic","weight":0.9}]})", 0},
      {R"({"links":[{"target_id":"id-1","kind":"same_topic","weight":"high","explanation":"e"}]})", 0},
      {R"({"other":1})", 0},
  };
  for (const auto& c : cases) {
    fake.set_script(link_route({{"content", c.answer}}));
    auto result = run_linking(server_client(fake.url()), "T", "S", candidates);
    ASSERT_TRUE(result) << c.answer << ": " << result.error();
    EXPECT_EQ(result->links.size(), c.links) << c.answer;
  }

  fake.set_script(
      link_route({{"content", R"({"links":[{"target_id":"id-1","kind":"causes","weight":1,"explanation":"e"}]})"}}));
  auto read = run_linking(server_client(fake.url()), "T", "S", candidates);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->links.size(), 1u);
  EXPECT_EQ(read->links[0].target_id, "id-1");
  EXPECT_EQ(read->links[0].kind, "causes");
  EXPECT_DOUBLE_EQ(read->links[0].weight, 1.0);
  EXPECT_EQ(read->links[0].explanation, "e");

  fake.set_script(link_route({{"content", "links: none"}}));
  auto invalid = run_linking(server_client(fake.url()), "T", "S", candidates);
  ASSERT_FALSE(invalid);
  EXPECT_TRUE(invalid.error().starts_with("Invalid JSON from linking: ")) << invalid.error();
  EXPECT_EQ(invalid.error().find("links: none"), std::string::npos);  // no raw text

  fake.set_script(link_route({{"status", 502}, {"body", "gateway"}}));
  auto failed = run_linking(server_client(fake.url()), "T", "S", candidates);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Server link error (502 Bad Gateway): gateway");

  const auto last = fake.requests().back();
  EXPECT_EQ(last.path, "/api/tray/proxy/link");
  const auto body = json::parse(last.body);
  EXPECT_EQ(body["messages"][0]["content"], JSON_ONLY_SHORT_SYSTEM_PROMPT);
  EXPECT_EQ(body["messages"][1]["content"], build_linking_prompt("T", "S", candidates));
}

TEST(MemoryBlock, AbsentAndEmptyDifferAndContentIsCut) {
  const std::string long_content = std::string(499, 'c') + "é" + "tail";  // byte 500 inside "é"
  const std::vector<MemoryItem> memories = {
      {"m1", "First", std::string(""), long_content, "note"},
      {"m2", "Second", std::nullopt, std::nullopt, "decision"},
  };
  EXPECT_EQ(build_memory_block(memories),
            "\n--- Memory (id=m1, type=note) ---\nTitle: First\nSummary: \nContent: " + std::string(499, 'c') +
                "\n\n--- Memory (id=m2, type=decision) ---\nTitle: Second\n");
  EXPECT_EQ(build_memory_block({}), "");
}

json triage_route(const json& response) {
  return {{"routes", json::array({{{"path", "/api/tray/proxy/triage"}, {"response", response}}})}};
}

TEST(PopupSynthesis, AmbientAndWritingRequestsAndAnswers) {
  EXPECT_EQ(AMBIENT_SYSTEM_PROMPT.size(), 1284u);
  EXPECT_EQ(WRITING_ASSIST_SYSTEM_PROMPT.size(), 1188u);

  FakeProvider fake(triage_route(
      {{"content",
        R"({"show":true,"insight":"You agreed.","sources":[{"id":"m1","type":"note","title":"First","x":1}]})"}}));
  const std::vector<MemoryItem> memories = {{"m1", "First", std::string("Sum"), std::nullopt, "note"}};
  const std::string screen = std::string(799, 's') + "€";  // byte 800 inside "€"

  auto ambient = synthesize_ambient(server_client(fake.url()), screen, memories);
  ASSERT_TRUE(ambient) << ambient.error();
  EXPECT_TRUE(ambient->show);
  EXPECT_EQ(ambient->insight, "You agreed.");
  ASSERT_EQ(ambient->sources.size(), 1u);
  EXPECT_EQ(to_compact(to_json(ambient->sources[0])), R"({"id":"m1","title":"First","type":"note"})");

  auto writing = synthesize_writing_assist(server_client(fake.url()), "Dear Ann", memories);
  ASSERT_TRUE(writing) << writing.error();

  const auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 2u);
  const auto first = json::parse(requests[0].body);
  EXPECT_EQ(requests[0].path, "/api/tray/proxy/triage");
  EXPECT_EQ(first["messages"][0]["content"], AMBIENT_SYSTEM_PROMPT);
  EXPECT_EQ(first["messages"][1]["content"],
            "CURRENT SCREEN CONTENT:\n" + std::string(799, 's') +
                "\n\nRELATED MEMORIES FROM USER'S HISTORY:\n\n--- Memory (id=m1, type=note) ---\nTitle: "
                "First\nSummary: Sum\n\n\nSynthesize an insight connecting the screen to the memories. Respond "
                "with JSON only.");
  const auto second = json::parse(requests[1].body);
  EXPECT_EQ(second["messages"][0]["content"], WRITING_ASSIST_SYSTEM_PROMPT);
  EXPECT_EQ(second["messages"][1]["content"],
            "TEXT THE USER IS CURRENTLY WRITING:\nDear Ann\n\nRELATED MEMORIES:\n\n--- Memory (id=m1, "
            "type=note) ---\nTitle: First\nSummary: Sum\n\n\nCheck for contradictions, missed context, or "
            "relevant information. Respond with JSON only.");
}

TEST(PopupSynthesis, AnswerReadingAndErrors) {
  FakeProvider fake;
  const struct {
    std::string answer;
    bool ok;
  } cases[] = {
      {R"({"show":false,"insight":"","sources":[]})", true},
      {R"( [true,"x",[["m1","note","T"]]] )", true},
      {R"({"show":true,"insight":"x"})", false},
      {R"({"show":"yes","insight":"x","sources":[]})", false},
      {R"({"show":true,"show":false,"insight":"x","sources":[]})", false},
      {R"({"show":true,"insight":"x","sources":[{"id":"m1","title":"T"}]})", false},
  };
  for (const auto& c : cases) {
    fake.set_script(triage_route({{"content", c.answer}}));
    auto ambient = synthesize_ambient(server_client(fake.url()), "screen", {});
    EXPECT_EQ(ambient.ok(), c.ok) << c.answer;
    if (!c.ok) {
      EXPECT_TRUE(ambient.error().starts_with("Failed to parse ambient synthesis: ")) << ambient.error();
      EXPECT_TRUE(ambient.error().ends_with(" — raw: " + c.answer)) << ambient.error();
    }
  }
  const std::string long_answer = "```" + std::string(196, 'a') + "😀";  // byte 200 inside the emoji
  fake.set_script(triage_route({{"content", long_answer}}));
  auto writing = synthesize_writing_assist(server_client(fake.url()), "text", {});
  ASSERT_FALSE(writing);
  EXPECT_TRUE(writing.error().starts_with("Failed to parse writing assist: ")) << writing.error();
  EXPECT_TRUE(writing.error().ends_with(" — raw: ```" + std::string(196, 'a'))) << writing.error();

  fake.set_script(triage_route({{"status", 429}, {"body", ""}}));
  auto limited = synthesize_ambient(server_client(fake.url()), "screen", {});
  ASSERT_FALSE(limited);
  EXPECT_EQ(limited.error(), "429: ");
}

}  // namespace
}  // namespace velmarin::ai::test
