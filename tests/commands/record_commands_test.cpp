// Memories, entities, links and the graph through the commands.

#include "command_fixture.h"

namespace velmarin::commands::testing {
namespace {

const std::vector<std::string> kRecordKeys = {"id",   "type",   "title", "summary",    "content",    "confidence",
                                              "tags", "source", "meta",  "created_by", "created_at", "updated_at"};

TEST_F(CommandTest, CreateRecordStoresTheRecordThenQueuesEnrichAndEmbed) {
  auto id = answer("create_record", {{"params", {{"title", "Ship the beta"}}}});
  ASSERT_TRUE(id.is_string());

  auto record = answer("get_record", {{"id", id}});
  EXPECT_EQ(keys_of(record), kRecordKeys);
  EXPECT_EQ(record["type"], "note");
  EXPECT_EQ(record["title"], "Ship the beta");
  for (const char* absent : {"summary", "content", "confidence", "tags", "source", "meta"}) {
    EXPECT_TRUE(record[absent].is_null()) << absent;
  }
  EXPECT_EQ(record["created_by"], "agent");
  EXPECT_EQ(record["created_at"], record["updated_at"]);

  const std::string payload = R"({"record_id":")" + id.get<std::string>() + R"("})";
  std::vector<std::pair<std::string, std::string>> queued;
  while (true) {
    auto job = db->get_next_job();
    ASSERT_TRUE(job) << job.error();
    if (!*job) break;
    queued.emplace_back((*job)->job_type, (*job)->payload);
    ASSERT_TRUE(db->mark_job_running((*job)->id));
  }
  EXPECT_EQ(queued, (std::vector<std::pair<std::string, std::string>>{{"enrich", payload}, {"embed", payload}}));
}

// A record and its jobs are written together or not at all: a record
// without its embed job would never be found by meaning. A refused write
// reaches the page with the store's own text.
TEST_F(CommandTest, CreateRecordFailuresOfTheInsertAndOfTheQueue) {
  const std::string refuse = " BEGIN SELECT RAISE(ABORT, 'store is read-only'); END";
  for (const std::string& trigger : {"BEFORE INSERT ON records" + refuse, "BEFORE INSERT ON job_queue" + refuse,
                                     "BEFORE INSERT ON job_queue WHEN NEW.job_type = 'embed'" + refuse}) {
    RawSql store(store_file());
    store.exec("DROP TRIGGER IF EXISTS refuse");
    store.exec("CREATE TRIGGER refuse " + trigger);

    auto created = call("create_record", {{"params", {{"title", "Refused"}}}});
    ASSERT_FALSE(created) << trigger;
    EXPECT_EQ(created.error(), "store is read-only");
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM records"), 0) << trigger;
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM job_queue"), 0) << trigger;
  }
}

TEST_F(CommandTest, CreateRecordPassesItsTextsOnUnchanged) {
  const std::string tags = R"([ "b", "a" ,"é"])";
  auto id = answer("create_record", {{"params", Json::array({"", "  Title  ", "", nullptr, tags, "manual"})}});
  auto record = answer("get_record", {{"id", id}});
  EXPECT_EQ(record["type"], "");  // "note" only when the type is missing or null
  EXPECT_EQ(record["title"], "  Title  ");
  EXPECT_EQ(record["summary"], "");
  EXPECT_TRUE(record["content"].is_null());
  EXPECT_EQ(record["tags"], tags);
  EXPECT_EQ(record["source"], "manual");
  // An unknown key with any value is skipped.
  EXPECT_TRUE(call("create_record", {{"params", {{"title", "t"}, {"color", 3}}}}));
}

TEST_F(CommandTest, UpdateRecordKeepsFieldsNotGiven) {
  auto id = answer("create_record", {{"params", {{"title", "Old"}, {"summary", "S"}, {"content", "C"}}}});
  EXPECT_EQ(answer("update_record", {{"params", {{"id", id}, {"title", nullptr}}}}), OrderedJson());
  auto unchanged = answer("get_record", {{"id", id}});
  EXPECT_EQ(unchanged["title"], "Old");
  EXPECT_EQ(unchanged["summary"], "S");

  EXPECT_EQ(answer("update_record", {{"params", Json::array({id, "", nullptr, "New content", R"(["x"])"})}}),
            OrderedJson());
  auto changed = answer("get_record", {{"id", id}});
  EXPECT_EQ(changed["title"], "");
  EXPECT_EQ(changed["summary"], "S");
  EXPECT_EQ(changed["content"], "New content");
  EXPECT_EQ(changed["tags"], R"(["x"])");
  EXPECT_GE(changed["updated_at"].get<std::string>(), unchanged["updated_at"].get<std::string>());

  EXPECT_EQ(answer("update_record", {{"params", {{"id", "no-such-id"}, {"title", "x"}}}}), OrderedJson());
}

TEST_F(CommandTest, MissingRecordsAndDeletes) {
  EXPECT_EQ(error("get_record", {{"id", "no-such-id"}}), "Query returned no rows");
  EXPECT_EQ(answer("delete_record", {{"id", "no-such-id"}}), OrderedJson());
  const auto id = store_record("to delete");
  EXPECT_EQ(answer("delete_record", {{"id", id}}), OrderedJson());
  EXPECT_EQ(error("get_record", {{"id", id}}), "Query returned no rows");
  EXPECT_EQ(answer("get_record_entities", {{"recordId", id}}), OrderedJson::array());
  EXPECT_EQ(answer("get_record_links", {{"recordId", id}}), OrderedJson::array());
}

TEST_F(CommandTest, GetRecordsAppliesPageAndFilter) {
  for (int i = 0; i < 55; ++i) store_record("note " + std::to_string(i));
  store_record("call", "transcript");
  store_record("untyped", "");
  // Newest first: "untyped", "call", then "note 54" down to "note 0".
  struct Case {
    Json params;
    std::size_t expected;
    std::string first = {};
    std::string last = {};
  };
  for (const Case& c :
       {Case{Json::object(), 50, "untyped", "note 7"}, Case{{{"limit", 0}}, 0},
        Case{{{"limit", -1}}, 57, "untyped", "note 0"}, Case{{{"limit", -1}, {"offset", 50}}, 7, "note 6", "note 0"},
        Case{Json::array({3, 1, nullptr}), 3, "call", "note 53"},
        Case{{{"type_filter", "transcript"}}, 1, "call", "call"}, Case{{{"type_filter", ""}}, 1, "untyped", "untyped"},
        Case{{{"type_filter", "idea"}}, 0}}) {
    auto records = answer("get_records", {{"params", c.params}});
    ASSERT_EQ(records.size(), c.expected) << c.params.dump();
    if (c.expected == 0) continue;
    EXPECT_EQ(records.front()["title"], c.first) << c.params.dump();
    EXPECT_EQ(records.back()["title"], c.last) << c.params.dump();
  }
}

// A page never holds the whole store: a negative limit, or one above the
// largest page, answers the largest page.
TEST_F(CommandTest, GetRecordsAnswersAtMostTheLargestPage) {
  RawSql(store_file())
      .exec(
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
          "INSERT INTO records (id, type, title, created_at, updated_at) "
          "SELECT 'r' || i, 'note', 'note ' || i, printf('2026-01-01T00:%02d:%02dZ', i / 60, i % 60), "
          "'2026-01-01T00:00:00Z' FROM n");
  for (const Json& limit : {Json(-1), Json(501), Json(INT64_MAX)}) {
    EXPECT_EQ(answer("get_records", {{"params", {{"limit", limit}}}}).size(), 500u) << limit;
  }
  EXPECT_EQ(answer("get_records", {{"params", {{"limit", 500}}}}).size(), 500u);
  auto last_page = answer("get_records", {{"params", {{"limit", -1}, {"offset", 550}}}});
  ASSERT_EQ(last_page.size(), 50u);
  EXPECT_EQ(last_page.front()["title"], "note 50");
}

TEST_F(CommandTest, SearchAnswersAtMostTwentyNewestFirst) {
  for (int i = 0; i < 25; ++i) store_record("memory " + std::to_string(i));
  store_record("Quarterly budget review");
  auto everything = answer("search_records", {{"query", ""}});
  ASSERT_EQ(everything.size(), 20u);
  EXPECT_EQ(everything.front()["title"], "Quarterly budget review");
  EXPECT_EQ(everything.back()["title"], "memory 6");
  auto found = answer("search_records", {{"query", "what about the budget?"}});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]["title"], "Quarterly budget review");
  EXPECT_EQ(answer("search_records", {{"query", "nothing-like-this"}}), OrderedJson::array());
}

TEST_F(CommandTest, EntitiesAndLinksOfARecord) {
  const auto a = store_record("A");
  const auto b = store_record("B");
  auto entity = db->upsert_entity("person", "Ada Lovelace");
  ASSERT_TRUE(entity);
  ASSERT_TRUE(db->link_record_entity(a, *entity));
  ASSERT_TRUE(db->insert_record_link(a, b, "relates_to", 0.75, std::string("same project")));

  auto entities = answer("get_record_entities", {{"recordId", a}});
  ASSERT_EQ(entities.size(), 1u);
  EXPECT_EQ(keys_of(entities[0]),
            (std::vector<std::string>{"id", "kind", "name", "normalized", "mention_count", "created_at"}));
  EXPECT_EQ(entities[0]["name"], "Ada Lovelace");

  for (const auto& [from, other] : {std::pair{a, b}, std::pair{b, a}}) {
    auto links = answer("get_record_links", {{"recordId", from}});
    ASSERT_EQ(links.size(), 1u);
    ASSERT_TRUE(links[0].is_array());
    ASSERT_EQ(links[0].size(), 2u);
    EXPECT_EQ(keys_of(links[0][0]), (std::vector<std::string>{"id", "from_record_id", "to_record_id", "kind", "weight",
                                                              "explanation", "created_at"}));
    EXPECT_EQ(keys_of(links[0][1]), kRecordKeys);
    EXPECT_EQ(links[0][0]["from_record_id"], a);
    EXPECT_EQ(links[0][0]["weight"], 0.75);
    EXPECT_EQ(links[0][1]["id"], other);
  }
}

TEST_F(CommandTest, EntitiesAreCutToTheHundredMostMentioned) {
  for (int i = 0; i < 101; ++i) ASSERT_TRUE(db->upsert_entity("topic", "topic " + std::to_string(i)));
  ASSERT_TRUE(db->upsert_entity("topic", "topic 100"));
  auto entities = answer("get_entities");
  ASSERT_EQ(entities.size(), 100u);
  EXPECT_EQ(entities[0]["name"], "topic 100");
  EXPECT_EQ(entities[0]["mention_count"], 2);
}

TEST_F(CommandTest, GraphHasTheNewest200NodesAndTheEdgesAmongThem) {
  std::vector<std::string> ids;
  for (int i = 0; i < 250; ++i) ids.push_back(store_record("r" + std::to_string(i)));
  ASSERT_TRUE(db->insert_record_link(ids.front(), ids.back(), "mentions", std::nullopt, std::nullopt));
  ASSERT_TRUE(db->insert_record_link(ids[50], ids.back(), "mentions", std::nullopt, std::nullopt));
  auto graph = answer("get_graph_data");
  EXPECT_EQ(keys_of(graph), (std::vector<std::string>{"nodes", "edges"}));
  ASSERT_EQ(graph["nodes"].size(), 200u);
  EXPECT_EQ(keys_of(graph["nodes"][0]),
            (std::vector<std::string>{"id", "record_type", "title", "summary", "tags", "created_at"}));
  EXPECT_EQ(graph["nodes"].front()["id"], ids.back());
  EXPECT_EQ(graph["nodes"].back()["id"], ids[50]);
  ASSERT_EQ(graph["edges"].size(), 1u);
  EXPECT_EQ(keys_of(graph["edges"][0]),
            (std::vector<std::string>{"id", "source", "target", "kind", "weight", "explanation"}));
  EXPECT_EQ(graph["edges"][0]["source"], ids[50]);
  EXPECT_TRUE(graph["edges"][0]["weight"].is_null());
}

}  // namespace
}  // namespace velmarin::commands::testing
