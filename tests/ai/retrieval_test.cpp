#include <gtest/gtest.h>

#include <cmath>

#include "ai/embed/embedder.h"
#include "ai/record_embedding.h"
#include "ai/retrieval.h"
#include "core/similarity.h"
#include "support.h"

namespace velmarin::ai::test {
namespace {

using nlohmann::json;

// Loads the tiny test model the build makes as the process-wide embedder.
void load_test_model() {
  if (is_embedder_ready()) return;
  const char* build = std::getenv("VELMARIN_BUILD_DIR");
  const std::filesystem::path models = std::filesystem::path(build && *build ? build : "build") / "test-models";
  auto loaded = init_local_embedder(models);
  ASSERT_TRUE(loaded || is_embedder_ready()) << loaded.error();
}

std::vector<double> normalized(std::vector<double> v) {
  double norm = 0;
  for (double x : v) norm += x * x;
  norm = std::sqrt(norm);
  for (double& x : v) x /= norm;
  return v;
}

// A unit vector orthogonal to unit vector `q`, built from basis vector k.
std::vector<double> orthogonal_to(const std::vector<double>& q, std::size_t k) {
  std::vector<double> e(q.size(), 0.0);
  e[k % q.size()] = 1.0;
  double dot = 0;
  for (std::size_t i = 0; i < q.size(); ++i) dot += e[i] * q[i];
  for (std::size_t i = 0; i < q.size(); ++i) e[i] -= dot * q[i];
  return normalized(e);
}

// A vector whose cosine with `q` is about `cosine` (a different one for
// each `k`).
std::vector<double> at_cosine(const std::vector<double>& q, double cosine, std::size_t k, double stretch = 1.0) {
  const auto unit_q = normalized(q);
  const auto u = orthogonal_to(unit_q, k);
  const double side = std::sqrt(1 - cosine * cosine) * stretch;
  std::vector<double> v(q.size());
  for (std::size_t i = 0; i < q.size(); ++i) v[i] = cosine * unit_q[i] + side * u[i];
  return v;
}

// A vector whose cosine with `q`, as the system computes it, is exactly
// `cosine`.
std::vector<double> at_exact_cosine(const std::vector<double>& q, double cosine) {
  for (std::size_t k = 0; k < 64; ++k) {
    for (int step = -400; step <= 400; ++step) {
      auto v = at_cosine(q, cosine, k, 1.0 + step * 1e-16);
      if (cosine_similarity(q, v) == cosine) return v;
    }
  }
  ADD_FAILURE() << "no vector with an exact cosine found";
  return {};
}

class Retrieval : public ::testing::Test {
 protected:
  void SetUp() override {
    load_test_model();
    auto q = embed_query_sync(kQuery);
    ASSERT_TRUE(q) << q.error();
    query_vector = *q;
  }

  std::string add_record(const std::string& title, const std::string& content,
                         const std::optional<std::vector<double>>& vector = std::nullopt) {
    db::NewRecord record;
    record.record_type = "note";
    record.title = title;
    record.summary = "summary of " + title;
    record.content = content;
    auto id = store.db().insert_record(record);
    EXPECT_TRUE(id) << id.error();
    if (vector) {
      auto stored = store.db().insert_embedding(*id, json(*vector).dump(), "nomic-embed-text-v1.5");
      EXPECT_TRUE(stored) << stored.error();
    }
    return *id;
  }

  std::vector<std::string> titles(const std::vector<RelevantMemory>& memories) {
    std::vector<std::string> out;
    for (const auto& m : memories) out.push_back(m.title);
    return out;
  }

  static constexpr const char* kQuery = "zebra migration";
  TestStore store;
  std::vector<double> query_vector;
};

TEST_F(Retrieval, EmptyStore) {
  LogCapture log;
  EXPECT_TRUE(find_relevant_context(store.db(), kQuery).empty());
  EXPECT_EQ(log.out(), (std::vector<std::string>{
                           "[Ask] Text search found 0 results for: zebra migration",
                           "[Ask] Semantic search: 0 embeddings in DB, query vector len=768",
                           "[Ask] Semantic search added 0 results",
                           "[Ask] Total context: 0 memories for question",
                       }));
  EXPECT_TRUE(log.err().empty());
}

TEST_F(Retrieval, FiveKeywordHitsWinOverSemanticMatches) {
  for (int i = 0; i < 6; ++i) add_record("Hit " + std::to_string(i), "zebra notes " + std::to_string(i));
  add_record("Close one", "unrelated", at_cosine(query_vector, 0.9, 1));
  add_record("Close two", "unrelated", at_cosine(query_vector, 0.8, 2));
  auto keyword = store.db().search_records(kQuery, 5);
  ASSERT_TRUE(keyword);

  LogCapture log;
  const auto memories = find_relevant_context(store.db(), kQuery);
  std::vector<std::string> expected;
  for (const auto& record : *keyword) expected.push_back(record.title);
  EXPECT_EQ(titles(memories), expected);
  EXPECT_EQ(memories[0].summary, "summary of " + memories[0].title);
  EXPECT_EQ(memories[0].record_type, "note");
  const auto lines = log.out();
  EXPECT_EQ(lines.front(), "[Ask] Text search found 5 results for: zebra migration");
  EXPECT_EQ(lines[1], "[Ask] Semantic search: 2 embeddings in DB, query vector len=768");
  EXPECT_EQ(lines[2], "[Ask] Semantic match: \"Close one\" (score=0.900)");
  EXPECT_EQ(lines[3], "[Ask] Semantic match: \"Close two\" (score=0.800)");
  EXPECT_EQ(lines[4], "[Ask] Semantic search added 2 results");
  EXPECT_EQ(lines[5], "[Ask] Total context: 7 memories for question");
}

TEST_F(Retrieval, OnlyTheFiveBestAreExaminedAndTitlesAreNotRepeated) {
  const std::string hit_a = add_record("Hit A", "zebra one");
  add_record("Hit B", "zebra two");
  // Seven matches above the threshold; the best belongs to keyword hit A.
  auto stored = store.db().insert_embedding(hit_a, json(at_cosine(query_vector, 0.95, 1)).dump(), "m");
  ASSERT_TRUE(stored);
  add_record("Sem 1", "other", at_cosine(query_vector, 0.9, 2));
  add_record("Sem 2", "other", at_cosine(query_vector, 0.85, 3));
  add_record("Sem 3", "other", at_cosine(query_vector, 0.8, 4));
  add_record("Sem 4", "other", at_cosine(query_vector, 0.75, 5));
  add_record("Sem 5", "other", at_cosine(query_vector, 0.7, 6));
  add_record("Sem 6", "other", at_cosine(query_vector, 0.65, 7));
  // Same title as hit B under another id: skipped.
  add_record("Hit B", "other", at_cosine(query_vector, 0.2, 8));

  LogCapture log;
  const auto memories = find_relevant_context(store.db(), kQuery);
  ASSERT_EQ(memories.size(), 5u);
  EXPECT_EQ(titles(memories)[2], "Sem 1");
  EXPECT_EQ(titles(memories)[3], "Sem 2");
  EXPECT_EQ(titles(memories)[4], "Sem 3");
  const auto lines = log.out();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[Ask] Semantic search added 4 results"), lines.end());
  EXPECT_EQ(lines.back(), "[Ask] Total context: 6 memories for question");
}

TEST_F(Retrieval, ThresholdDeletedRecordsSameTitlesAndTies) {
  add_record("Exactly at the threshold", "other", at_exact_cosine(query_vector, 0.3));
  add_record("Just above", "other", at_cosine(query_vector, 0.3001, 2));
  add_record("Tie first", "other", at_cosine(query_vector, 0.6, 3));
  add_record("Tie second", "other", at_cosine(query_vector, 0.6, 3));
  add_record("Below", "other", at_cosine(query_vector, 0.1, 4));
  add_record("Wrong length", "other", std::vector<double>{1.0, 2.0});
  {
    // An embedding whose record no longer exists: examined, skipped, not logged.
    velmarin::testing::RawSql sql(store.file());
    sql.exec("PRAGMA foreign_keys=OFF");
    sql.exec("INSERT INTO embeddings (record_id, vector, model, created_at) VALUES (?1, ?2, 'm', '2026-01-01')",
             std::string("gone"), json(at_cosine(query_vector, 0.99, 5)).dump());
  }
  LogCapture log;
  const auto memories = find_relevant_context(store.db(), kQuery);
  EXPECT_EQ(titles(memories), (std::vector<std::string>{"Tie first", "Tie second", "Just above"}));
  const auto lines = log.out();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[Ask] Semantic search: 7 embeddings in DB, query vector len=768"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[Ask] Semantic search added 3 results"), lines.end());
  for (const auto& line : lines) EXPECT_EQ(line.find("gone"), std::string::npos);

  // With a sixth candidate above the threshold, the deleted one still uses up
  // one of the five examinations.
  add_record("Fifth best", "other", at_cosine(query_vector, 0.5, 6));
  add_record("Sixth best", "other", at_cosine(query_vector, 0.4, 7));
  EXPECT_EQ(titles(find_relevant_context(store.db(), kQuery)),
            (std::vector<std::string>{"Tie first", "Tie second", "Fifth best", "Sixth best"}));
}

TEST_F(Retrieval, LongQueriesAreLoggedCutAtACharacterBoundary) {
  const std::string query = std::string(59, 'q') + "é" + " tail";  // byte 60 inside "é"
  LogCapture log;
  find_relevant_context(store.db(), query);
  EXPECT_EQ(log.out().front(), "[Ask] Text search found 0 results for: " + std::string(59, 'q'));
}

// Needs a process in which no test has loaded the model: ctest runs every
// test in a process of its own. Run together with the tests above, it fails
// rather than pass without checking anything.
TEST(RetrievalWithoutModel, KeywordHitsOnlyWhileTheModelIsLoading) {
  ASSERT_FALSE(is_embedder_ready()) << "an earlier test of this process loaded the model; run this test alone "
                                       "(--gtest_filter=RetrievalWithoutModel.*), as ctest does";
  TestStore store;
  db::NewRecord record;
  record.record_type = "idea";
  record.title = "Zebra idea";
  record.content = "zebra";
  ASSERT_TRUE(store.db().insert_record(record));
  LogCapture log;
  const auto memories = find_relevant_context(store.db(), "zebra");
  ASSERT_EQ(memories.size(), 1u);
  EXPECT_EQ(memories[0].summary, "");
  EXPECT_EQ(memories[0].record_type, "idea");
  EXPECT_EQ(log.err(), std::vector<std::string>{"[Ask] Embedding failed (semantic search skipped): " +
                                                std::string(kEmbedderNotInitialized)});
  EXPECT_EQ(log.out().back(), "[Ask] Total context: 1 memories for question");
}

TEST(RecordEmbedding, TextOfARecordAndItsVector) {
  EXPECT_EQ(embedding_text("Title", std::string("Sum"), std::nullopt), "Title. Sum. ");
  EXPECT_EQ(embedding_text("Title", std::nullopt, std::nullopt), "Title. . ");
  EXPECT_EQ(embedding_text("T", std::string(""), std::string("C")), "T. . C");
  load_test_model();
  auto vector = run_embedding("Title", std::string("Sum"), std::nullopt);
  ASSERT_TRUE(vector) << vector.error();
  auto direct = embed_document_sync("Title. Sum. ");
  ASSERT_TRUE(direct);
  EXPECT_EQ(*vector, *direct);
  EXPECT_EQ(vector->size(), 768u);
}

}  // namespace
}  // namespace velmarin::ai::test
