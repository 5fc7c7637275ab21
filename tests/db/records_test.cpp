#include <gmock/gmock.h>

#include "store_fixture.h"

namespace velmarin::db::testing {
namespace {

using namespace std::chrono;
using ::testing::ElementsAre;

class RecordsTest : public ClockedStoreTest {
 protected:
  std::optional<std::string> duplicate_of(std::string_view title, std::string_view type) {
    auto found = db->find_duplicate_record(title, type);
    EXPECT_TRUE(found) << found.error();
    return found ? *found : std::nullopt;
  }
};

TEST_F(RecordsTest, DuplicateTitlesMatchAfterNormalising) {
  struct Case {
    const char* stored;
    const char* asked;
    bool matches;
  };
  const Case cases[] = {
      {"Team Sync: Q3 Roadmap!", "team sync  q3 roadmap", true},
      {"Weekly planning", "Weekly planning meeting notes", true},
      {"Weekly planning meeting notes", "Weekly planning", true},
      {"Plans", "Plans for Monday", false},
      {"Hi!!", "Hi!!", false},
      {"a b", "a b", false},
      {"ÄRGER IM BÜRO", "ärger im büro", true},
      {"Déjà vu\u00a0moment", "déjà vu moment", true},
      {"Roadmap review", "Budget review", false},
  };
  for (const auto& c : cases) {
    raw->exec("DELETE FROM records");
    const std::string id = add_record("note", c.stored, "2026-03-10T09:00:00+00:00");
    EXPECT_EQ(duplicate_of(c.asked, "note"), c.matches ? std::optional(id) : std::nullopt)
        << c.stored << " / " << c.asked;
  }
}

TEST_F(RecordsTest, DuplicatesComeOnlyFromTheLastDayAndTheSameType) {
  struct Case {
    const char* created_at;
    const char* type;
    bool found;
  };
  const Case cases[] = {
      {"2026-03-09T11:00:00+00:00", "note", true},       // 23 hours ago
      {"2026-03-09T10:00:00+00:00", "note", true},       // exactly 24 hours ago
      {"2026-03-09T09:59:59.999+00:00", "note", false},  // just older, same UTC date as the cutoff
      {"2026-03-09T09:00:00+00:00", "note", false},      // 25 hours ago
      {"2026-03-10T09:00:00+00:00", "decision", false},  // recent, other type
  };
  for (const auto& c : cases) {
    raw->exec("DELETE FROM records");
    const std::string id = add_record(c.type, "Quarterly roadmap", c.created_at);
    EXPECT_EQ(duplicate_of("Quarterly roadmap", "note"), c.found ? std::optional(id) : std::nullopt) << c.created_at;
  }
}

TEST_F(RecordsTest, NewestMatchWinsAmongTheFiftyNewestOfTheType) {
  add_record("note", "Release checklist", "2026-03-10T01:00:00+00:00");
  const std::string newer = add_record("note", "release checklist!", "2026-03-10T02:00:00+00:00");
  EXPECT_EQ(duplicate_of("Release Checklist", "note"), newer);

  raw->exec("DELETE FROM records WHERE id = ?1", newer);
  for (int i = 0; i < 50; ++i) {
    add_record("note", "Unrelated " + std::to_string(i), "2026-03-10T03:00:00+00:00");
  }
  EXPECT_EQ(duplicate_of("Release checklist", "note"), std::nullopt);
}

TEST_F(RecordsTest, InsertStoresAbsentValuesAsNullAndListsNewestFirst) {
  auto id = db->insert_record({.record_type = "idea", .title = "Solar roof"});
  ASSERT_TRUE(id) << id.error();
  auto record = db->get_record(*id);
  ASSERT_TRUE(record) << record.error();
  EXPECT_EQ(record->confidence, std::nullopt);
  EXPECT_EQ(record->created_by, "agent");
  EXPECT_EQ(record->created_at, "2026-03-10T10:00:00+00:00");
  EXPECT_EQ(record->created_at, record->updated_at);

  add_record("note", "Older", "2026-03-01T00:00:00+00:00");
  add_record("note", "Newest", "2026-03-10T11:00:00+00:00");
  auto all = db->get_records(50, 0, std::nullopt);
  ASSERT_TRUE(all) << all.error();
  std::vector<std::string> titles;
  for (const auto& r : *all) titles.push_back(r.title);
  EXPECT_THAT(titles, ElementsAre("Newest", "Solar roof", "Older"));

  auto notes = db->get_records(1, 1, std::string("note"));
  ASSERT_TRUE(notes);
  ASSERT_EQ(notes->size(), 1u);
  EXPECT_EQ((*notes)[0].title, "Older");
  for (auto [type, offset] : {std::pair{"nobody", 0}, std::pair{"note", 5}}) {
    auto empty = db->get_records(50, offset, std::string(type));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty()) << type;
  }
  EXPECT_EQ(db->get_record("missing").error(), "Query returned no rows");
}

TEST_F(RecordsTest, UpdatesKeepWhatIsNotGivenAndAppendUsesTheSeparator) {
  auto id = db->insert_record({.record_type = "note", .title = "T", .summary = "S", .tags = R"(["a"])"});
  ASSERT_TRUE(id);
  clock.advance(seconds(5));
  ASSERT_TRUE(db->update_record(*id, std::nullopt, std::nullopt, std::nullopt, std::nullopt));
  auto record = db->get_record(*id);
  EXPECT_EQ(record->title, "T");
  EXPECT_EQ(record->summary, "S");
  EXPECT_EQ(record->updated_at, "2026-03-10T10:00:05+00:00");

  ASSERT_TRUE(db->update_record(*id, std::nullopt, std::string(""), std::nullopt, std::nullopt));
  EXPECT_EQ(db->get_record(*id)->summary, "");

  ASSERT_TRUE(db->update_record_enrichment(*id, std::nullopt, std::nullopt, 0.9, std::string("decision")));
  record = db->get_record(*id);
  EXPECT_EQ(record->type, "decision");
  EXPECT_EQ(record->confidence, 0.9);
  EXPECT_EQ(record->tags, R"(["a"])");

  ASSERT_TRUE(db->append_record_content(*id, "x"));
  EXPECT_EQ(db->get_record(*id)->content, "\n---\nx");
  ASSERT_TRUE(db->append_record_content(*id, "y"));
  EXPECT_EQ(db->get_record(*id)->content, "\n---\nx\n---\ny");

  EXPECT_TRUE(db->update_record("missing", std::string("t"), std::nullopt, std::nullopt, std::nullopt));
  EXPECT_TRUE(db->delete_record("missing"));
}

TEST_F(RecordsTest, OneUnreadableRowFailsTheRecordList) {
  add_record("note", "Fine", "2026-03-10T01:00:00+00:00");
  const std::string broken = add_record("note", "Broken", "2026-03-10T02:00:00+00:00");
  raw->exec("UPDATE records SET summary = CAST(X'FF' AS TEXT) WHERE id = ?1", broken);
  EXPECT_FALSE(db->get_records(50, 0, std::nullopt));
}

TEST_F(RecordsTest, DeletingARecordRemovesEverythingHangingOffIt) {
  const std::string doomed = add_record("note", "Doomed", "2026-03-10T01:00:00+00:00");
  const std::string other = add_record("note", "Other", "2026-03-10T02:00:00+00:00");
  auto entity = db->upsert_entity("person", "Alice");
  ASSERT_TRUE(entity);
  ASSERT_TRUE(db->link_record_entity(doomed, *entity));
  ASSERT_TRUE(db->insert_record_link(doomed, other, "same_topic", 0.7, std::nullopt));
  ASSERT_TRUE(db->insert_record_link(other, doomed, "causes", std::nullopt, std::nullopt));
  ASSERT_TRUE(db->insert_embedding(doomed, "[1,2]", "nomic-embed-text"));
  auto project = db->create_project("P", std::nullopt, "#6366f1");
  ASSERT_TRUE(project);
  ASSERT_TRUE(db->add_record_to_project(*project, doomed, "user"));
  auto board = db->get_or_create_default_board();
  ASSERT_TRUE(board);
  const std::string nodes =
      R"([{"id":"n1","board_id":"b","node_type":"memory","record_id":")" + doomed + R"(","x":1,"y":2}])";
  ASSERT_TRUE(db->save_board_state(board->id, nodes, "[]"));
  auto item = db->insert_raw_item("text", "clipboard", std::nullopt, std::nullopt);
  ASSERT_TRUE(item);
  ASSERT_TRUE(db->create_notification("todo", "Do it", std::nullopt, std::string("record"), doomed));

  ASSERT_TRUE(db->delete_record(doomed));

  for (const char* table : {"record_entities", "embeddings", "project_records"}) {
    EXPECT_EQ(raw->count("SELECT COUNT(*) FROM " + std::string(table)), 0) << table;
  }
  EXPECT_EQ(raw->count("SELECT COUNT(*) FROM record_links"), 0);
  EXPECT_EQ(raw->count("SELECT COUNT(*) FROM records"), 1);
  EXPECT_EQ(raw->count("SELECT COUNT(*) FROM entities WHERE mention_count = 1"), 1);
  EXPECT_EQ(raw->count("SELECT COUNT(*) FROM raw_items"), 1);
  EXPECT_EQ(raw->count("SELECT COUNT(*) FROM notifications"), 1);
  auto kept_nodes = db->get_board_nodes(board->id);
  ASSERT_TRUE(kept_nodes);
  ASSERT_EQ(kept_nodes->size(), 1u);
  EXPECT_EQ((*kept_nodes)[0].record_id, std::nullopt);
  auto project_after = db->get_project(*project);
  ASSERT_TRUE(project_after);
  EXPECT_EQ(project_after->record_count, 0);
}

}  // namespace
}  // namespace velmarin::db::testing
