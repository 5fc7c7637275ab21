#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <latch>
#include <map>
#include <random>
#include <thread>

#include "ai/retrieval.h"
#include "core/constants.h"
#include "core/similarity.h"
#include "core/task_pool.h"
#include "db/vector_text.h"
#include "jobs/payloads.h"
#include "worker/handlers.h"
#include "worker/record_handlers.h"
#include "worker/worker_fixture.h"

namespace velmarin::worker::testing {
namespace {

using namespace std::chrono_literals;
using jobs::record_payload;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

class RecordHandlersTest : public WorkerTest {
 protected:
  std::string add_record(const std::string& title, std::optional<std::string> summary = std::nullopt) {
    auto id = db->insert_record({.record_type = "note", .title = title, .summary = summary});
    EXPECT_TRUE(id) << id.error();
    return *id;
  }
  std::string add_embedded(const std::string& title, const std::vector<double>& vector) {
    std::string id = add_record(title, "summary of " + title);
    EXPECT_TRUE(db->insert_embedding(id, vector_text(vector), "nomic-embed-text-v1.5"));
    return id;
  }
  Result<void> link(const std::string& record_id) { return handle_link(context(), record_payload(record_id)); }

  std::vector<db::RecordLink> links_from(const std::string& record_id) {
    auto linked = db->get_record_links(record_id);
    EXPECT_TRUE(linked);
    std::vector<db::RecordLink> out;
    for (auto& entry : *linked) {
      if (entry.link.from_record_id == record_id) out.push_back(entry.link);
    }
    return out;
  }
  // The candidate ids of the one linking request, in prompt order.
  std::vector<std::string> candidates_sent(const std::vector<std::string>& ids) {
    auto requests = fake.requests();
    EXPECT_EQ(requests.size(), 1u);
    if (requests.empty()) return {};
    std::vector<std::pair<std::size_t, std::string>> found;
    for (const auto& id : ids) {
      if (auto at = requests[0].body.find(id); at != std::string::npos) found.push_back({at, id});
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> out;
    for (auto& [at, id] : found) out.push_back(id);
    return out;
  }
};

// A unit vector at the given cosine to (1, 0).
std::vector<double> at_cosine(double cosine) { return {cosine, std::sqrt(1 - cosine * cosine)}; }

TEST(VectorText, CompactShortestRoundTripNumbers) {
  const std::vector<double> values = {0.1, -1.0 / 3, 1e-7, 123456789.0, 0.0, -2.5e300, 1e-5, 0.0001, 1e16, -0.0};
  const std::string text = vector_text(values);
  EXPECT_EQ(text, "[0.1,-0.3333333333333333,1e-7,123456789,0,-2.5e300,1e-5,1e-4,1e16,-0]");
  EXPECT_EQ(db::parse_vector_text(text), values);
  EXPECT_EQ(vector_text({}), "[]");
  EXPECT_EQ(vector_text({static_cast<double>(0.1f), 5e-324}), "[0.10000000149011612,5e-324]");
}

TEST_F(RecordHandlersTest, LinksGoOnlyToCandidatesAndAtMostEight) {
  const std::string source = add_embedded("Source", {1, 0});
  std::vector<std::string> similar;
  for (int i = 0; i < 12; ++i)
    similar.push_back(add_embedded("Similar " + std::to_string(i), at_cosine(0.95 - 0.05 * i)));
  // Twelve above the threshold (0.95 … 0.40); the ten best are candidates.
  nlohmann::json links = nlohmann::json::array();
  links.push_back({{"target_id", similar[10]}, {"kind", "same_topic"}, {"weight", 0.9}, {"explanation", "eleventh"}});
  links.push_back({{"target_id", "not-a-candidate"}, {"kind", "causes"}, {"weight", 0.9}, {"explanation", "x"}});
  for (int i = 0; i < 10; ++i) {
    links.push_back({{"target_id", similar[i % 5]},
                     {"kind", "depends_on"},
                     {"weight", 0.5 + i / 100.0},
                     {"explanation", "proposal " + std::to_string(i)}});
  }
  answer("link", nlohmann::json{{"links", links}}.dump());

  ASSERT_TRUE(link(source));
  EXPECT_EQ(candidates_sent(similar), std::vector<std::string>(similar.begin(), similar.begin() + 10));
  const auto stored = links_from(source);
  ASSERT_EQ(stored.size(), 8u);
  std::multiset<std::string> explanations;
  for (const auto& l : stored) {
    explanations.insert(l.explanation.value_or(""));
    EXPECT_EQ(l.kind, "depends_on");
  }
  EXPECT_EQ(explanations, (std::multiset<std::string>{"proposal 0", "proposal 1", "proposal 2", "proposal 3",
                                                      "proposal 4", "proposal 5", "proposal 6", "proposal 7"}));
  EXPECT_EQ(raw->count("SELECT COUNT(*) FROM record_links WHERE from_record_id = ?1 AND to_record_id = ?2", source,
                       similar[0]),
            2);
  EXPECT_THAT(log.lines_starting("[Worker] "), ElementsAre("[Worker] Linked: Source \u2192 8 links"));
}

TEST_F(RecordHandlersTest, WhenTheModelCannotAnswerTheThreeClosestAreLinkedBySimilarity) {
  const std::string source = add_embedded("Source", {1, 0});
  const std::string a = add_embedded("A", at_cosine(0.8567));
  const std::string b = add_embedded("B", at_cosine(0.95));
  const std::string c = add_embedded("C", at_cosine(0.5));
  add_embedded("D", at_cosine(0.4));
  add_embedded("E", at_cosine(0.35));
  add_embedded("Far", at_cosine(0.1));
  for (const nlohmann::json& reply :
       {nlohmann::json{{"content", "this is not JSON"}}, nlohmann::json{{"status", 429}, {"body", "quota"}}}) {
    SCOPED_TRACE(reply.dump());
    raw->exec("DELETE FROM record_links");
    reset_script();
    respond("/api/tray/proxy/link", reply);
    log.clear();
    ASSERT_TRUE(link(source));
    auto stored = links_from(source);
    std::map<std::string, db::RecordLink> by_target;
    for (auto& l : stored) by_target[l.to_record_id] = l;
    ASSERT_EQ(by_target.size(), 3u);
    EXPECT_EQ(by_target[b].explanation, "Semantic similarity: 95%");
    EXPECT_EQ(by_target[a].explanation, "Semantic similarity: 85%");
    EXPECT_NEAR(*by_target[a].weight, 0.8567, 1e-9);
    EXPECT_EQ(by_target[a].kind, "same_topic");
    EXPECT_EQ(by_target[c].explanation, "Semantic similarity: 50%");
    EXPECT_THAT(log.lines_starting("[Worker] "),
                ElementsAre("[Worker] Linked (fallback): Source \u2192 3 similarity-based links"));
  }
}

TEST_F(RecordHandlersTest, NothingToLinkFinishesQuietly) {
  // No embedding of its own.
  const std::string bare = add_record("Bare");
  add_embedded("Other", {1, 0});
  ASSERT_TRUE(link(bare));
  // Nothing similar enough: no model request.
  const std::string lonely = add_embedded("Lonely", {1, 0, 0, 0});
  add_embedded("Exactly 0.3", {3, 9, 3, 1});
  ASSERT_TRUE(link(lonely));
  EXPECT_THAT(fake.requests(), IsEmpty());
  EXPECT_THAT(log.lines_starting("[Worker] "), IsEmpty());

  // The similar records were deleted after their vectors were read: no
  // candidate, no request, 0 links.
  const std::string source = add_embedded("Source", {1, 0, 0});
  const std::string gone = add_embedded("Gone", {1, 0, 0.1});
  raw->exec("PRAGMA foreign_keys=OFF");
  raw->exec("DELETE FROM records WHERE id = ?1", gone);
  ASSERT_TRUE(link(source));
  EXPECT_THAT(fake.requests(), IsEmpty());
  EXPECT_THAT(log.lines_starting("[Worker] "), ElementsAre("[Worker] Linked: Source \u2192 0 links"));

  EXPECT_EQ(link("missing").error(), "Query returned no rows");
  EXPECT_EQ(handle_link(context(), "[]").error(), "Missing record_id in link payload");
}

TEST_F(RecordHandlersTest, EmbedStoresTheVectorAndQueuesTheLinkJob) {
  const std::string id = add_record("Design review", "We reviewed the design");
  embedder.compute = [](const db::Record& record) -> Result<ai::Embedding> {
    EXPECT_EQ(embedding_text(record), "Design review. We reviewed the design. ");
    return ai::Embedding{0.25, -1e-7, 3.0};
  };
  ASSERT_TRUE(handle_embed(context(), record_payload(id)));
  EXPECT_EQ(raw->text("SELECT vector FROM embeddings WHERE record_id = ?1", id), vector_text({0.25, -1e-7, 3.0}));
  EXPECT_EQ(raw->text("SELECT model FROM embeddings WHERE record_id = ?1", id), "nomic-embed-text-v1.5");
  auto link_jobs = jobs_of("link");
  ASSERT_EQ(link_jobs.size(), 1u);
  EXPECT_EQ(link_jobs[0].payload, record_payload(id));
  EXPECT_THAT(log.lines_starting("[Worker] "), ElementsAre("[Worker] Embedded: Design review (3d vector)"));

  // Embedding again replaces the vector.
  embedder.compute = [](const db::Record&) -> Result<ai::Embedding> { return ai::Embedding{1.0}; };
  ASSERT_TRUE(handle_embed(context(), record_payload(id)));
  EXPECT_EQ(raw->count("SELECT COUNT(*) FROM embeddings WHERE record_id = ?1", id), 1);
  EXPECT_EQ(raw->text("SELECT vector FROM embeddings WHERE record_id = ?1", id), "[1]");
}

TEST_F(RecordHandlersTest, AnEmbeddedRecordsLogLineQuotesOnlyTheStartOfItsTitle) {
  const std::string id = add_record(std::string(10000, 'T'));
  embedder.compute = [](const db::Record&) -> Result<ai::Embedding> { return ai::Embedding{1.0}; };
  ASSERT_TRUE(handle_embed(context(), record_payload(id)));
  EXPECT_THAT(log.lines_starting("[Worker] "),
              ElementsAre("[Worker] Embedded: " + std::string(80, 'T') + " (1d vector)"));
}

TEST_F(RecordHandlersTest, EmbedFailures) {
  EXPECT_EQ(handle_embed(context(), record_payload("deleted")).error(), "Query returned no rows");
  EXPECT_EQ(handle_embed(context(), "{").error().substr(0, 23), "Invalid embed payload: ");
  // The model's state is checked before the payload is read.
  embedder.state = ai::EmbedderState::loading;
  EXPECT_EQ(handle_embed(context(), "{").error(),
            "EMBEDDER_NOT_READY: Local embedder not initialized yet (model still downloading?)");
  embedder.state = ai::EmbedderState::ready;

  const std::string id = add_record("Doomed");
  embedder.compute = [](const db::Record&) -> Result<ai::Embedding> { return fail("tokenizer broke"); };
  EXPECT_EQ(handle_embed(context(), record_payload(id)).error(), "tokenizer broke");
  EXPECT_THAT(jobs(), IsEmpty());
}

TEST_F(RecordHandlersTest, AnEmbeddingPastTheLimitIsAbandonedAndItsResultDropped) {
  const std::string id = add_record("Slow record");
  std::latch release(1);
  std::latch finished(1);
  options.embedder.embed_record = [&](const db::Record&) {
    return shared_pool().submit([&]() -> Result<ai::Embedding> {
      release.wait();
      finished.count_down();
      return ai::Embedding{1.0};
    });
  };
  options.embedding_time_limit = 1s;
  EXPECT_EQ(handle_embed(context(), record_payload(id)).error(),
            "Embedding timed out after 1s for record: Slow record");
  release.count_down();
  finished.wait();
  EXPECT_EQ(raw->count("SELECT COUNT(*) FROM embeddings"), 0);
  EXPECT_THAT(jobs(), IsEmpty());
}

// Loads the tiny test model the build makes as the process-wide embedder.
void load_test_model() {
  const char* build = std::getenv("VELMARIN_BUILD_DIR");
  const std::filesystem::path models = std::filesystem::path(build && *build ? build : "build") / "test-models";
  if (ai::embedder_state() == ai::EmbedderState::not_started) {
    auto loaded = ai::init_local_embedder(models);
    ASSERT_TRUE(loaded) << loaded.error();
  }
  ASSERT_EQ(ai::embedder_state(), ai::EmbedderState::ready);
}

TEST_F(RecordHandlersTest, EmbedWithTheRealLocalModel) {
  load_test_model();
  options.embedder = local_embedding_model();

  const std::string id = add_record("Real model", "Embedded by the tiny test model");
  ASSERT_TRUE(handle_embed(context(), record_payload(id)));
  const auto stored = db::parse_vector_text(*raw->text("SELECT vector FROM embeddings WHERE record_id = ?1", id));
  ASSERT_EQ(stored.size(), 768u);
  auto direct = ai::embed_document("Real model. Embedded by the tiny test model. ");
  ASSERT_TRUE(direct);
  EXPECT_EQ(stored, *direct);
  EXPECT_THAT(log.lines_starting("[Worker] "), ElementsAre("[Worker] Embedded: Real model (768d vector)"));
}

// Questions, link jobs and the store's writes at once, as the desktop runs
// them on one store: every call succeeds, each question finds the memory
// stored with its own embedding, and each similarity link weighs exactly the
// cosine of two whole vectors, never of one read while it was replaced.
TEST_F(RecordHandlersTest, QuestionsLinkJobsAndWritesAtOnce) {
  load_test_model();
  answer("link", "this is not JSON");  // every link job falls back to similarity links
  std::mt19937_64 random(20261217);
  std::normal_distribution<double> component(0.0, 0.3);
  std::vector<double> topic(768);
  for (double& value : topic) value = component(random);
  std::map<std::string, std::vector<double>> vector_of;
  std::vector<std::string> memories;
  for (int i = 0; i < 30; ++i) {
    std::vector<double> vector(topic.size());
    for (std::size_t k = 0; k < vector.size(); ++k) vector[k] = static_cast<float>(topic[k] + component(random));
    memories.push_back(add_embedded("Memory " + std::to_string(i), vector));
    vector_of[memories.back()] = vector;
  }
  const std::vector<std::pair<std::string, std::string>> questions = {
      {"What did we decide about the launch?", "Answer one"}, {"Who reviews the budget?", "Answer two"}};
  for (const auto& [question, answer_title] : questions) {
    auto vector = ai::embed_query_sync(question);
    ASSERT_TRUE(vector) << vector.error();
    vector_of[add_embedded(answer_title, *vector)] = *vector;
  }

  std::atomic<bool> writing{true};
  std::atomic<int> failures{0};
  std::atomic<int> asked{0};
  std::atomic<int> linked{0};
  std::vector<std::jthread> callers;
  for (const auto& asked_and_answer : questions) {
    callers.emplace_back([&, question = asked_and_answer.first, answer_title = asked_and_answer.second] {
      while (writing) {
        ++asked;
        const auto found = ai::find_relevant_context(*db, question);
        const bool answered = std::any_of(
            found.begin(), found.end(), [&](const ai::RelevantMemory& memory) { return memory.title == answer_title; });
        if (!answered) {
          ADD_FAILURE() << question << " did not find " << answer_title;
          ++failures;
        }
      }
    });
  }
  callers.emplace_back([&] {
    for (std::size_t next = 0; writing; ++next) {
      ++linked;
      if (auto done = link(memories[next % memories.size()]); !done) {
        ADD_FAILURE() << done.error();
        ++failures;
      }
    }
  });
  // At least 30 rounds, and more until both kinds of caller have run a few
  // times beside the writes.
  for (int round = 0; round < 30 || ((asked < 10 || linked < 5) && round < 100'000); ++round) {
    const std::string& replaced = memories[static_cast<std::size_t>(round) % memories.size()];
    const bool written =
        db->insert_embedding(replaced, vector_text(vector_of[replaced]), "nomic-embed-text-v1.5").ok() &&
        db->delete_record(add_embedded("Passing " + std::to_string(round), std::vector<double>(768, 0.0))).ok();
    if (!written) {
      ADD_FAILURE() << "a write failed in round " << round;
      break;  // the callers stop below either way
    }
  }
  writing = false;
  callers.clear();
  EXPECT_EQ(failures.load(), 0);

  std::size_t checked = 0;
  for (const std::string& source : memories) {
    for (const db::RecordLink& stored : links_from(source)) {
      ++checked;
      ASSERT_TRUE(vector_of.contains(stored.to_record_id)) << stored.to_record_id;
      ASSERT_TRUE(stored.weight);
      EXPECT_EQ(std::bit_cast<std::uint64_t>(*stored.weight),
                std::bit_cast<std::uint64_t>(cosine_similarity(vector_of[source], vector_of[stored.to_record_id])))
          << stored.from_record_id << " to " << stored.to_record_id;
    }
  }
  EXPECT_GT(checked, 0u);
}

struct EnrichCase {
  const char* name;
  std::string type;
  std::optional<std::string> tags;
  std::optional<std::string> summary;
  std::optional<double> confidence;
  std::vector<std::string> verdict_tags;
  std::string verdict_type;
  std::string expected_type;
  std::string expected_tags;
  std::string expected_summary;
  double expected_confidence;
};

TEST_F(RecordHandlersTest, EnrichRules) {
  const EnrichCase cases[] = {
      {"merged tags ignore case",
       "decision",
       R"(["Work"])",
       "Kept summary",
       0.4,
       {"work", "Planning", "planning"},
       "note",
       "decision",
       R"(["Work","Planning"])",
       "Kept summary",
       0.4},
      {"no tags: the verdict's as they come",
       "note",
       "[]",
       "",
       0.0,
       {"x", "x"},
       "decision",
       "decision",
       R"(["x","x"])",
       "verdict summary",
       0.75},
      {"absent tags and summary",
       "note",
       std::nullopt,
       std::nullopt,
       std::nullopt,
       {"a"},
       "note",
       "note",
       R"(["a"])",
       "verdict summary",
       0.75},
      {"unreadable stored tags start from nothing",
       "idea",
       "not json",
       "s",
       0.9,
       {"b", "B"},
       "insight",
       "idea",
       R"(["b"])",
       "s",
       0.9},
      {"Unicode case folding",
       "note",
       R"(["Straße"])",
       "s",
       0.2,
       {"STRASSE", "straße", "ÉTÉ"},
       "note",
       "note",
       R"(["Straße","STRASSE","ÉTÉ"])",
       "s",
       0.2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto id = db->insert_record({.record_type = c.type,
                                 .title = "Enrich me",
                                 .summary = c.summary,
                                 .content = "the content",
                                 .confidence = c.confidence,
                                 .tags = c.tags});
    ASSERT_TRUE(id);
    nlohmann::json verdict = {{"should_store", false},  {"record_type", c.verdict_type},
                              {"title", "T"},           {"summary", "verdict summary"},
                              {"tags", c.verdict_tags}, {"entities", {{{"kind", "person"}, {"name", "Eve"}}}},
                              {"confidence", 0.75},     {"why_kept_or_dropped", ""}};
    reset_script();
    answer("triage", verdict.dump());
    log.clear();
    ASSERT_TRUE(handle_enrich(context(), record_payload(*id)));
    auto record = db->get_record(*id);
    EXPECT_EQ(record->type, c.expected_type);
    EXPECT_EQ(record->tags, c.expected_tags);
    EXPECT_EQ(record->summary.value_or(""), c.expected_summary);
    EXPECT_EQ(record->confidence, c.expected_confidence);
    EXPECT_EQ(raw->count("SELECT COUNT(*) FROM record_entities WHERE record_id = ?1", *id), 1);
    EXPECT_THAT(log.lines_starting("[Worker] "), ElementsAre("[Worker] Enriched: Enrich me \u2014 1 entities, " +
                                                             std::to_string(c.verdict_tags.size()) + " tags"));
  }
}

// The model may write any amount: a link's kind is cut to the bound of a
// label and its explanation to the bound of a text; tags merged with the
// stored ones are kept up to the bound. Each cut is logged.
TEST_F(RecordHandlersTest, TheModelsTextsAreCutToTheirBounds) {
  const std::string source = add_embedded("Source", {1, 0});
  const std::string target = add_embedded("Target", at_cosine(0.9));
  const std::string long_kind(2 * kMaxLabelBytes, 'k');
  const std::string long_explanation(3 * kMaxStoredTextBytes, 'e');
  answer(
      "link",
      nlohmann::json{
          {"links", {{{"target_id", target}, {"kind", long_kind}, {"weight", 0.9}, {"explanation", long_explanation}}}}}
          .dump());
  ASSERT_TRUE(link(source));
  const auto stored = links_from(source);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].kind, long_kind.substr(0, kMaxLabelBytes));
  EXPECT_EQ(stored[0].explanation, long_explanation.substr(0, kMaxStoredTextBytes));
  EXPECT_THAT(log.lines_starting("[Worker] Cut "),
              ElementsAre("[Worker] Cut a link's kind of 2048 bytes to 1024 bytes (the 1 KiB bound)",
                          "[Worker] Cut a link's explanation of 3145728 bytes to 1048576 bytes (the 1 MiB bound)"));

  const std::string held(kMaxStoredTextBytes * 3 / 4, 'h');
  const std::string added(kMaxStoredTextBytes * 3 / 4, 'a');
  auto id = db->insert_record({.record_type = "note",
                               .title = "Tagged",
                               .content = "the content",
                               .tags = nlohmann::json::array({held}).dump()});
  ASSERT_TRUE(id);
  reset_script();
  answer("triage", nlohmann::json{{"should_store", true},
                                  {"record_type", "note"},
                                  {"title", "T"},
                                  {"summary", "s"},
                                  {"tags", {added}},
                                  {"entities", nlohmann::json::array()},
                                  {"confidence", 0.5},
                                  {"why_kept_or_dropped", ""}}
                       .dump());
  log.clear();
  ASSERT_TRUE(handle_enrich(context(), record_payload(*id)));
  const auto tags = db->get_record(*id)->tags.value_or("");
  EXPECT_LE(tags.size(), kMaxStoredTextBytes);
  const auto kept = parse_json(tags);
  ASSERT_TRUE(kept);
  ASSERT_EQ(kept->size(), 2u);
  EXPECT_EQ((*kept)[0], held) << "the stored tags come first";
  EXPECT_TRUE((*kept)[1].get<std::string>().starts_with("aaa"));
  EXPECT_THAT(log.lines_starting("[Worker] Cut "),
              ElementsAre(StartsWith("[Worker] Cut the tags of record " + *id + " of 1572871 bytes to ")));
}

TEST_F(RecordHandlersTest, EnrichJudgesContentThenSummaryThenTitle) {
  struct Case {
    std::optional<std::string> content, summary;
    std::string sent, not_sent;
  } cases[] = {
      {"the body text", "the summary", "the body text", "the summary"},
      {"", "the summary", "", "the summary"},
      {std::nullopt, "the summary", "the summary", "The title only"},
      {std::nullopt, std::nullopt, "The title only", "the summary"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent);
    auto id = db->insert_record(
        {.record_type = "note", .title = "The title only", .summary = c.summary, .content = c.content});
    ASSERT_TRUE(id);
    reset_script();
    fake.clear_requests();
    answer("triage", R"({"should_store":true,"record_type":"note","title":"t","summary":"s","tags":[],)"
                     R"("entities":[],"confidence":0.5,"why_kept_or_dropped":""})");
    ASSERT_TRUE(handle_enrich(context(), record_payload(*id)));
    auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].body.find(c.sent), std::string::npos);
    EXPECT_EQ(requests[0].body.find(c.not_sent), std::string::npos);
  }
  EXPECT_EQ(handle_enrich(context(), record_payload("missing")).error(), "Query returned no rows");
}

}  // namespace
}  // namespace velmarin::worker::testing
