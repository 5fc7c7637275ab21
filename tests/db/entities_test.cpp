#include <gmock/gmock.h>

#include <cmath>
#include <limits>

#include "db/vector_text.h"
#include "store_fixture.h"

namespace velmarin::db::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

TEST_F(StoreTest, EntityUpsertFindsOneEntityByItsTrimmedLowerCaseName) {
  struct Case {
    const char* kind;
    const char* name;
  };
  // Every spelling below normalises to "élodie durand".
  const Case spellings[] = {
      {"person", "\u2003 Élodie Durand\u00a0"},
      {"topic", "ÉLODIE DURAND"},
      {"org", "\télodie durand\n"},
  };
  std::vector<std::string> ids;
  for (const auto& spelling : spellings) {
    auto id = db->upsert_entity(spelling.kind, spelling.name);
    ASSERT_TRUE(id) << id.error();
    ids.push_back(*id);
  }
  EXPECT_THAT(ids, ElementsAre(ids[0], ids[0], ids[0]));

  ASSERT_TRUE(db->upsert_entity("topic", "Straße"));
  auto entities = db->get_entities(100);
  ASSERT_TRUE(entities) << entities.error();
  ASSERT_EQ(entities->size(), 2u);
  const Entity& first = (*entities)[0];
  EXPECT_EQ(first.kind, "person");
  EXPECT_EQ(first.name, "\u2003 Élodie Durand\u00a0");
  EXPECT_EQ(first.normalized, "élodie durand");
  EXPECT_EQ(first.mention_count, 3);
  EXPECT_EQ((*entities)[1].normalized, "straße");

  auto limited = db->get_entities(1);
  ASSERT_TRUE(limited);
  EXPECT_EQ(limited->size(), 1u);
}

TEST_F(StoreTest, EntityLinksAndRecordLinksListFromBothEnds) {
  const std::string a = add_record("note", "A", "2026-01-01T00:00:01+00:00");
  const std::string b = add_record("note", "B", "2026-01-01T00:00:02+00:00");
  auto entity = db->upsert_entity("person", "Alice");
  ASSERT_TRUE(entity);
  ASSERT_TRUE(db->link_record_entity(a, *entity));
  ASSERT_TRUE(db->link_record_entity(a, *entity));
  auto linked_entities = db->get_record_entities(a);
  ASSERT_TRUE(linked_entities);
  EXPECT_EQ(linked_entities->size(), 2u);
  EXPECT_THAT(*db->get_record_entities("unknown"), IsEmpty());

  auto link = db->insert_record_link(a, b, "depends_on", std::nullopt, std::nullopt);
  ASSERT_TRUE(link) << link.error();
  auto self = db->insert_record_link(a, a, "same_topic", 1.0, std::string("itself"));
  ASSERT_TRUE(self);

  auto from_b = db->get_record_links(b);
  ASSERT_TRUE(from_b) << from_b.error();
  ASSERT_EQ(from_b->size(), 1u);
  EXPECT_EQ((*from_b)[0].link.from_record_id, a);
  EXPECT_EQ((*from_b)[0].record.id, a);
  EXPECT_EQ((*from_b)[0].link.weight, std::nullopt);

  auto from_a = db->get_record_links(a);
  ASSERT_TRUE(from_a);
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& pair : *from_a) pairs.emplace_back(pair.link.kind, pair.record.title);
  EXPECT_THAT(pairs, ::testing::UnorderedElementsAre(std::pair<std::string, std::string>{"depends_on", "B"},
                                                     std::pair<std::string, std::string>{"same_topic", "A"}));
}

TEST(VectorText, ReadsJsonArraysOfNumbersAndNothingElse) {
  struct Case {
    const char* text;
    std::vector<double> values;
  };
  const Case cases[] = {
      {"[0.5, 1, -2]", {0.5, 1.0, -2.0}},
      {" \n[ 1e3 ,-0.25E-2,0 ]\t", {1000.0, -0.0025, 0.0}},
      {"[1E+2, -0, 12345678901234567890]", {100.0, -0.0, 12345678901234567890.0}},
      {"[1e-400]", {0.0}},
      {"[]", {}},
      {"null", {}},
      {"", {}},
      {"[1, \"x\"]", {}},
      {"[1, null]", {}},
      {"[1, 2] extra", {}},
      {"[1, 2]]", {}},
      {"[1,]", {}},
      {"[,1]", {}},
      {"[1 2]", {}},
      {"[nan]", {}},
      {"[inf]", {}},
      {"[Infinity]", {}},
      {"[.5]", {}},
      {"[5.]", {}},
      {"[+1]", {}},
      {"[01]", {}},
      {"[1e]", {}},
      {"[0x10]", {}},
      {"[1e400]", {}},
      {"[1e-400, 4.9e-324, -0, 1E+2]", {0.0, 4.9e-324, -0.0, 100.0}},
      {"[0.10000000149011612]", {static_cast<double>(0.1f)}},
      {"{\"a\": 1}", {}},
      {"[[1]]", {}},
      {"[1", {}},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(parse_vector_text(c.text), ElementsAreArray(c.values)) << c.text;
  }
}

TEST_F(StoreTest, StoredEmbeddingsReadBackParsedOrEmpty) {
  EXPECT_THAT(*db->get_all_embeddings(), IsEmpty());
  const std::string good = add_record("note", "good", "2026-01-01T00:00:01+00:00");
  const std::string bad = add_record("note", "bad", "2026-01-01T00:00:02+00:00");
  ASSERT_TRUE(db->insert_embedding(good, "[9]", "old-model"));
  ASSERT_TRUE(db->insert_embedding(good, "[0.5, 1, -2]", "nomic-embed-text"));
  ASSERT_TRUE(db->insert_embedding(bad, "not json", "nomic-embed-text"));
  EXPECT_EQ(raw->count("SELECT COUNT(*) FROM embeddings WHERE model = 'nomic-embed-text'"), 2);

  auto entries = db->get_all_embeddings();
  ASSERT_TRUE(entries) << entries.error();
  std::map<std::string, std::vector<double>> by_record;
  for (const auto& entry : *entries) by_record[entry.record_id] = entry.vector;
  EXPECT_THAT(by_record[good], ElementsAre(0.5, 1.0, -2.0));
  EXPECT_THAT(by_record[bad], IsEmpty());
  EXPECT_EQ(by_record.size(), 2u);

  raw->exec("UPDATE embeddings SET vector = X'00' WHERE record_id = ?1", bad);
  EXPECT_FALSE(db->get_all_embeddings());
}

}  // namespace
}  // namespace velmarin::db::testing
