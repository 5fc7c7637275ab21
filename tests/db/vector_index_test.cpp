#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <map>
#include <random>
#include <thread>

#include "core/json.h"
#include "core/similarity.h"
#include "db/vector_index.h"
#include "store_fixture.h"
#include "support/nearest_by_scan.h"

namespace velmarin::db::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr std::size_t kWidth = 768;

std::string vector_text_of(const std::vector<double>& values) { return to_compact(Json(values)); }

std::vector<EmbeddingMatch> scan_nearest(Database& db, const std::vector<double>& query, double threshold,
                                         std::size_t limit) {
  auto entries = db.get_all_embeddings();
  EXPECT_TRUE(entries) << entries.error();
  return entries ? velmarin::testing::nearest_by_scan(*entries, query, threshold, limit)
                 : std::vector<EmbeddingMatch>{};
}

std::vector<std::pair<std::string, std::uint64_t>> bits_of(const std::vector<EmbeddingMatch>& matches) {
  std::vector<std::pair<std::string, std::uint64_t>> out;
  for (const auto& match : matches) out.emplace_back(match.record_id, std::bit_cast<std::uint64_t>(match.score));
  return out;
}

// Vectors around a few centres, so that cosines spread over the whole
// range, widened from float32 as the embedder writes them.
class VectorMaker {
 public:
  VectorMaker() {
    for (auto& centre : centres_) centre = gaussian(1.0);
  }

  std::vector<double> near_centre(std::size_t centre, double spread) {
    std::vector<double> values = gaussian(spread);
    for (std::size_t i = 0; i < kWidth; ++i) values[i] = static_cast<float>(values[i] + centres_[centre][i]);
    return values;
  }
  // Values a float cannot hold: the row stays in doubles.
  std::vector<double> double_only(std::size_t centre) {
    std::vector<double> values = near_centre(centre, 0.5);
    for (double& value : values) value += 1e-12;
    return values;
  }

 private:
  std::vector<double> gaussian(double sigma) {
    std::normal_distribution<double> component(0.0, sigma);
    std::vector<double> values(kWidth);
    for (double& value : values) value = component(random_);
    return values;
  }

  std::mt19937_64 random_{20261217};
  std::vector<double> centres_[4];
};

class VectorIndexTest : public StoreTest {
 protected:
  std::string add_embedded(const std::string& text) {
    auto id = db->insert_record({.record_type = "note", .title = "r" + std::to_string(++made_)});
    EXPECT_TRUE(id) << id.error();
    auto stored = db->insert_embedding(*id, text, "nomic-embed-text-v1.5");
    EXPECT_TRUE(stored) << stored.error();
    return *id;
  }
  std::string add_embedded(const std::vector<double>& values) { return add_embedded(vector_text_of(values)); }

  // Every query of the table against a plain scan, bit for bit.
  void expect_same_as_scan(const std::string& step) {
    struct Query {
      std::string name;
      std::vector<double> vector;
    };
    const std::vector<Query> queries = {
        {"near centre 0", maker.near_centre(0, 0.8)},
        {"near centre 2", maker.near_centre(2, 1.5)},
        {"doubles", maker.double_only(1)},
        {"another length", {1.0, 0.5, 0.25}},
        {"zero", std::vector<double>(kWidth, 0.0)},
        {"empty", {}},
    };
    auto entries = db->get_all_embeddings();
    ASSERT_TRUE(entries) << entries.error();
    const double thresholds[] = {0.3, 0.0, -1.0};
    const std::size_t limits[] = {1, 5, 10, 1000};
    for (const Query& query : queries) {
      for (double threshold : thresholds) {
        for (std::size_t limit : limits) {
          for (std::string_view exclude : {std::string_view{}, std::string_view(excluded)}) {
            auto nearest = db->nearest_embeddings(query.vector, threshold, limit, exclude);
            ASSERT_TRUE(nearest) << nearest.error();
            ASSERT_EQ(bits_of(nearest->matches),
                      bits_of(velmarin::testing::nearest_by_scan(*entries, query.vector, threshold, limit, exclude)))
                << step << ": " << query.name << ", threshold " << threshold << ", limit " << limit
                << (exclude.empty() ? "" : ", one excluded");
            EXPECT_EQ(nearest->searched, entries->size());
          }
        }
      }
    }
  }

  VectorMaker maker;
  std::string excluded;
  int made_ = 0;
};

TEST_F(VectorIndexTest, AnswersAsAPlainScanThroughEveryKindOfWrite) {
  EXPECT_THAT(db->nearest_embeddings(maker.near_centre(0, 1.0), 0.3, 5)->matches, IsEmpty());
  std::vector<std::string> ids;
  for (int i = 0; i < 120; ++i) ids.push_back(add_embedded(maker.near_centre(i % 4, 0.4 + 0.02 * (i % 50))));
  const std::vector<double> twin = maker.near_centre(0, 0.6);
  for (int i = 0; i < 4; ++i) ids.push_back(add_embedded(twin));  // equal scores
  for (int i = 0; i < 3; ++i) ids.push_back(add_embedded(maker.double_only(i)));
  ids.push_back(add_embedded(std::vector<double>{1.0, 0.5, 0.25}));
  ids.push_back(add_embedded(std::vector<double>(kWidth, 0.0)));
  ids.push_back(add_embedded("not a vector"));
  ids.push_back(add_embedded("[0.5, 1e-5, -2]"));
  excluded = ids[3];
  expect_same_as_scan("seeded");

  for (int i = 0; i < 10; ++i) ids.push_back(add_embedded(maker.near_centre(i % 4, 0.5)));
  ids.push_back(add_embedded(twin));
  expect_same_as_scan("inserted");

  // A replaced vector moves behind every other in the table's order.
  ASSERT_TRUE(db->insert_embedding(ids[0], vector_text_of(twin), "nomic-embed-text-v1.5"));
  ASSERT_TRUE(db->insert_embedding(ids[124], vector_text_of(maker.double_only(3)), "nomic-embed-text-v1.5"));
  ASSERT_TRUE(db->insert_embedding(ids[125], vector_text_of(maker.near_centre(1, 0.3)), "nomic-embed-text-v1.5"));
  ASSERT_TRUE(db->insert_embedding(ids[127], "[]", "nomic-embed-text-v1.5"));
  expect_same_as_scan("replaced");

  // Deleting a record takes its vector with it.
  for (std::size_t i : {1u, 2u, 50u, 120u, 126u, 130u}) ASSERT_TRUE(db->delete_record(ids[i]));
  ASSERT_TRUE(db->delete_record(excluded));
  expect_same_as_scan("deleted");
}

TEST_F(VectorIndexTest, SeesTheWritesOfAnotherConnection) {
  const std::vector<double> query = maker.near_centre(0, 0.3);
  const std::string first = add_embedded(maker.near_centre(0, 0.3));
  ASSERT_THAT(bits_of(db->nearest_embeddings(query, 0.3, 5)->matches), bits_of(scan_nearest(*db, query, 0.3, 5)));

  auto other = Database::open_at(store_file());
  ASSERT_TRUE(other) << other.error();
  auto id = (*other)->insert_record({.record_type = "note", .title = "from the other connection"});
  ASSERT_TRUE(id) << id.error();
  ASSERT_TRUE((*other)->insert_embedding(*id, vector_text_of(query), "nomic-embed-text-v1.5"));
  auto nearest = db->nearest_embeddings(query, 0.3, 5);
  ASSERT_TRUE(nearest) << nearest.error();
  ASSERT_EQ(nearest->matches.size(), 2u);
  EXPECT_EQ(nearest->matches[0].record_id, *id);
  EXPECT_EQ(nearest->matches[0].score, 1.0);

  raw->exec("DELETE FROM records WHERE id = ?1", first);
  nearest = db->nearest_embeddings(query, 0.3, 5);
  ASSERT_TRUE(nearest) << nearest.error();
  EXPECT_EQ(nearest->searched, 1u);
  ASSERT_EQ(bits_of(nearest->matches), bits_of(scan_nearest(*db, query, 0.3, 5)));

  // A vector the store cannot read as text fails the query as it fails the scan.
  raw->exec("UPDATE embeddings SET vector = X'00' WHERE record_id = ?1", *id);
  EXPECT_FALSE(db->nearest_embeddings(query, 0.3, 5));
}

TEST_F(VectorIndexTest, OneRecordsVectorAndTheIdsAlone) {
  const std::string a = add_embedded("[0.5, 1, -2]");
  const std::string b = add_embedded("not json");
  auto without = db->insert_record({.record_type = "note", .title = "no vector"});
  ASSERT_TRUE(without);
  EXPECT_THAT(**db->get_embedding(a), ElementsAre(0.5, 1.0, -2.0));
  EXPECT_THAT(**db->get_embedding(b), IsEmpty());
  EXPECT_FALSE(*db->get_embedding(*without));
  auto ids = db->get_embedded_record_ids();
  ASSERT_TRUE(ids) << ids.error();
  std::sort(ids->begin(), ids->end());
  std::vector<std::string> expected = {a, b};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(*ids, expected);
}

// A table read in many pieces, with rowids close together and far apart
// (one near the largest a rowid can be), by a store that has not read it yet.
TEST_F(VectorIndexTest, BuildsFromATableOfManyPiecesAndFarApartRowids) {
  raw->exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
      "INSERT INTO records (id, title, created_at, updated_at) "
      "SELECT 'r' || i, 't', '2026-01-01T00:00:00Z', '2026-01-01T00:00:00Z' FROM n");
  raw->exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2999) "
      "INSERT INTO embeddings (rowid, record_id, vector, created_at) "
      "SELECT CASE WHEN i < 1500 THEN i ELSE i * 977 END, 'r' || i, json_array(i % 7, 1.5, -(i % 5)), "
      "'2026-01-01T00:00:00Z' FROM n");
  raw->exec(
      "INSERT INTO embeddings (rowid, record_id, vector, created_at) "
      "VALUES (9223372036854775000, 'r3000', '[6, 1.5, 0]', '2026-01-01T00:00:00Z')");
  const std::vector<double> query = {6.0, 1.5, 0.0};
  auto nearest = db->nearest_embeddings(query, -1.0, 4000);
  ASSERT_TRUE(nearest) << nearest.error();
  EXPECT_EQ(nearest->searched, 3000u);
  EXPECT_EQ(bits_of(nearest->matches), bits_of(scan_nearest(*db, query, -1.0, 4000)));
}

// Questions, link-job reads and writes at once on one store and a second
// connection: every call succeeds and every score is that of a whole,
// never a half-written, vector. Every other round writes through the second
// connection, so the first rebuilds its index while its queries run.
TEST_F(VectorIndexTest, ConcurrentQueriesLinkReadsAndWrites) {
  const std::vector<double> query = maker.near_centre(0, 0.3);
  std::vector<std::vector<double>> vectors;
  for (int i = 0; i < 40; ++i) vectors.push_back(maker.near_centre(i % 2, 0.3 + 0.05 * (i % 10)));
  std::vector<std::string> ids;
  std::map<std::string, const std::vector<double>*> vector_of;
  for (const auto& vector : vectors) {
    ids.push_back(add_embedded(vector));
    vector_of[ids.back()] = &vector;
  }
  auto other = Database::open_at(store_file());
  ASSERT_TRUE(other) << other.error();

  std::atomic<int> failures{0};
  std::atomic<bool> writing{true};
  auto check_matches = [&](const Result<NearestEmbeddings>& nearest, const std::vector<double>& asked) {
    if (!nearest) {
      ADD_FAILURE() << nearest.error();
      ++failures;
      return;
    }
    for (const auto& match : nearest->matches) {
      auto known = vector_of.find(match.record_id);
      if (known == vector_of.end() || std::bit_cast<std::uint64_t>(cosine_similarity(asked, *known->second)) !=
                                          std::bit_cast<std::uint64_t>(match.score)) {
        ADD_FAILURE() << "unexpected match " << match.record_id << " scoring " << match.score;
        ++failures;
      }
    }
  };
  std::vector<std::jthread> readers;
  for (Database* store : {db.get(), db.get(), other->get()}) {
    readers.emplace_back([&, store] {
      while (writing) check_matches(store->nearest_embeddings(query, 0.3, 5), query);
    });
  }
  readers.emplace_back([&] {
    std::size_t next = 0;
    while (writing) {
      const std::string& id = ids[next++ % ids.size()];
      auto own = db->get_embedding(id);
      if (!own || !*own) {
        ++failures;
        continue;
      }
      check_matches(db->nearest_embeddings(**own, 0.3, 10, id), **own);
    }
  });
  for (int round = 0; round < 30; ++round) {
    Database& writer = round % 2 ? **other : *db;
    const std::size_t i = static_cast<std::size_t>(round) % vectors.size();
    auto extra = writer.insert_record({.record_type = "note", .title = "short-lived"});
    const bool written = writer.insert_embedding(ids[i], vector_text_of(vectors[i]), "nomic-embed-text-v1.5").ok() &&
                         extra &&
                         writer.insert_embedding(*extra, vector_text_of(std::vector<double>(kWidth, 0.0)), "m").ok() &&
                         writer.delete_record(*extra).ok();
    if (!written) {
      ADD_FAILURE() << "a write failed in round " << round;
      break;  // the readers stop below either way
    }
  }
  writing = false;
  readers.clear();
  EXPECT_EQ(failures.load(), 0);
  auto nearest = db->nearest_embeddings(query, 0.3, 50);
  ASSERT_TRUE(nearest);
  EXPECT_EQ(bits_of(nearest->matches), bits_of(scan_nearest(*db, query, 0.3, 50)));
}

// An index large enough for many blocks and several scoring threads, built
// and changed directly: every score of every row, bit for bit, and the
// order of equal scores, against a plain scan, also after removals that
// move rows between blocks and free the last block.
TEST(VectorIndexRows, ManyBlocksOnSeveralThreadsAnswerAsAPlainScan) {
  VectorMaker maker;
  VectorIndex index;
  std::vector<EmbeddingEntry> entries;
  std::int64_t order = 0;
  auto add = [&](const std::vector<double>& values) {
    IndexRow row{.record_id = "r" + std::to_string(order), .order = order, .narrow = {values.begin(), values.end()}};
    row.norm = vector_norm(std::span<const double>(values));
    index.put(std::move(row));
    entries.push_back({"r" + std::to_string(order), values});
    ++order;
  };
  const std::vector<double> twin = maker.near_centre(1, 0.5);
  for (int i = 0; i < 17'000; ++i) add(i % 4'000 == 5 ? twin : maker.near_centre(i % 4, 0.3 + 0.01 * (i % 60)));

  auto expect_same_as_scan = [&](const std::string& step) {
    const std::vector<double> queries[] = {maker.near_centre(1, 0.5), twin, maker.double_only(2)};
    for (const auto& query : queries) {
      for (std::size_t threads : {1u, 4u}) {
        const auto nearest = index.nearest(query, -1.0, entries.size(), "r7", threads);
        ASSERT_EQ(bits_of(nearest),
                  bits_of(velmarin::testing::nearest_by_scan(entries, query, -1.0, entries.size(), "r7")))
            << step << ", " << threads << " threads";
      }
    }
  };
  expect_same_as_scan("built");

  for (const std::string id : {"r0", "r8191", "r8192", "r16999", "r12345"}) {
    index.remove(id);
    std::erase_if(entries, [&](const EmbeddingEntry& entry) { return entry.record_id == id; });
  }
  for (int i = 0; i < 250; ++i) {  // the last block goes
    index.remove(entries.back().record_id);
    entries.pop_back();
  }
  add(twin);
  ASSERT_EQ(index.size(), entries.size());
  expect_same_as_scan("changed");
}

}  // namespace
}  // namespace velmarin::db::testing
