#include <gmock/gmock.h>

#include <limits>

#include "store_fixture.h"

namespace velmarin::db::testing {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(JsonForms, KeysComeInDeclaredOrderWithNullsAndJsonTextAsStrings) {
  const Record record{"r1",       "note",       "T",          std::nullopt, "C",  kNaN,
                      R"(["a"])", std::nullopt, R"({"k":1})", "agent",      "t0", "t1"};
  const RecordLink link{"l1", "r1", "r2", "same_topic", kInfinity, std::nullopt, "t2"};
  struct Case {
    const char* what;
    OrderedJson json;
    const char* expected;
  };
  const Case cases[] = {
      {"record", to_json(record),
       R"({"id":"r1","type":"note","title":"T","summary":null,"content":"C","confidence":null,"tags":"[\"a\"]",)"
       R"("source":null,"meta":"{\"k\":1}","created_by":"agent","created_at":"t0","updated_at":"t1"})"},
      {"raw item",
       to_json(RawItem{"i1", "text", std::nullopt, "clipboard", R"({"app":"x"})", "pending", std::nullopt, "t0"}),
       R"({"id":"i1","content":"text","content_type":null,"source_type":"clipboard","metadata":"{\"app\":\"x\"}",)"
       R"("status":"pending","triage_result":null,"created_at":"t0"})"},
      {"raw item counts", to_json(RawItemCounts{4, 1, 2, 0}), R"({"total":4,"pending":1,"triaged":2,"ignored":0})"},
      {"entity", to_json(Entity{"e1", "person", " Al ", "al", 2, "t0"}),
       R"({"id":"e1","kind":"person","name":" Al ","normalized":"al","mention_count":2,"created_at":"t0"})"},
      {"linked record", to_json(LinkedRecord{link, record}),
       R"([{"id":"l1","from_record_id":"r1","to_record_id":"r2","kind":"same_topic","weight":null,)"
       R"("explanation":null,"created_at":"t2"},{"id":"r1","type":"note","title":"T","summary":null,"content":"C",)"
       R"("confidence":null,"tags":"[\"a\"]","source":null,"meta":"{\"k\":1}","created_by":"agent",)"
       R"("created_at":"t0","updated_at":"t1"}])"},
      {"job", to_json(JobQueueItem{"j1", "embed", R"({"record_id":"r1"})", "pending", 0, 3, std::nullopt, "t0"}),
       R"({"id":"j1","job_type":"embed","payload":"{\"record_id\":\"r1\"}","status":"pending","attempts":0,)"
       R"("max_attempts":3,"last_error":null,"created_at":"t0"})"},
      {"job counts", to_json(JobCounts{5, 2, 1, 2}), "[5,2,1,2]"},
      {"board", to_json(BoardData{"b1", "My Board", std::nullopt, std::nullopt, "t0", "t0"}),
       R"({"id":"b1","name":"My Board","description":null,"state":null,"created_at":"t0","updated_at":"t0"})"},
      {"board node with non-finite position",
       to_json(BoardNode{"n1", "b1", "note", std::nullopt, std::nullopt, kInfinity, 2, 200, std::nullopt, "#fff",
                         std::nullopt, std::nullopt}),
       R"({"id":"n1","board_id":"b1","node_type":"note","record_id":null,"content":null,"x":null,"y":2.0,)"
       R"("width":200.0,"height":null,"color":"#fff","data":null,"style":null})"},
      {"chat thread", to_json(ChatThread{"c1", "", std::nullopt, "t0", "t0"}),
       R"({"id":"c1","title":"","context":null,"created_at":"t0","updated_at":"t0"})"},
      {"chat message", to_json(ChatMessage{"m1", "c1", "user", "hi", std::nullopt, "t0"}),
       R"({"id":"m1","thread_id":"c1","role":"user","content":"hi","metadata":null,"created_at":"t0"})"},
      {"project", to_json(Project{"p1", "P", std::nullopt, "#6366f1", false, 2, "t0", "t1"}),
       R"({"id":"p1","name":"P","description":null,"color":"#6366f1","is_default":false,"record_count":2,)"
       R"("created_at":"t0","updated_at":"t1"})"},
      {"notification", to_json(Notification{"o1", "todo", "Do", std::nullopt, "record", std::nullopt, "unread", "t0"}),
       R"({"id":"o1","type":"todo","title":"Do","body":null,"object_type":"record","object_id":null,)"
       R"("status":"unread","created_at":"t0"})"},
      {"dashboard lists",
       to_json(DashboardStats{.daily_activity = {{"2026-01-02", 3}},
                              .type_counts = {{"note", 3}},
                              .top_tags = {{"work", 2}}})["daily_activity"],
       R"([{"date":"2026-01-02","count":3}])"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.json.dump(), c.expected) << c.what;
  }
  const OrderedJson stats = to_json(DashboardStats{.type_counts = {{"note", 3}}, .top_tags = {{"work", 2}}});
  EXPECT_EQ(stats["type_counts"].dump(), R"([{"record_type":"note","count":3}])");
  EXPECT_EQ(stats["top_tags"].dump(), R"([{"tag":"work","count":2}])");
}

}  // namespace
}  // namespace velmarin::db::testing
