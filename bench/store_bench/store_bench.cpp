// The store's heaviest reads at 10,000 and 100,000 records: keyword search
// (also on 100,000 records of capture-length prose),
// the first page of records, the dashboard statistics, every stored
// 768-value vector, and the nearest-vector queries of questions and link
// jobs, by the keyword and vector indexes beside the full scans they
// replaced, and the one-time build of the keyword index. Each store is
// seeded once, inside one transaction, into a temporary directory that is
// removed at exit.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "core/log.h"
#include "core/similarity.h"
#include "core/time.h"
#include "core/uuid.h"
#include "db/database.h"
#include "db/search.h"
#include "db/statement.h"
#include "support/nearest_by_scan.h"
#include "support/prose.h"
#include "support/temporary_directory.h"
#include "worker/record_handlers.h"

namespace velmarin::db {
namespace {

constexpr int kVectorSize = 768;
constexpr const char* kWords[] = {"project",  "budget",   "review",  "meeting", "roadmap", "design",   "launch",
                                  "customer", "invoice",  "travel",  "hiring",  "report",  "feedback", "sprint",
                                  "release",  "contract", "pricing", "support", "backlog", "quarterly"};
constexpr const char* kTypes[] = {"note",       "decision", "insight", "meeting",
                                  "transcript", "idea",     "context", "tasklike"};
// Words outside kWords in the content of every second record and of every
// hundredth: a common keyword and a rare one.
constexpr const char* kWordInHalf = "milestone";
constexpr const char* kWordInOnePercent = "escalation";

std::string random_words(std::mt19937_64& random, int count) {
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kWords) - 1);
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i) text += ' ';
    text += kWords[pick(random)];
  }
  return text;
}

// A vector as the embedder makes it: float32 values widened to double,
// around one of a few topics so that cosines spread as real ones do.
std::vector<double> random_vector(std::mt19937_64& random) {
  static const auto topics = [] {
    std::mt19937_64 seed(42);
    std::normal_distribution<double> component(0.0, 0.04);
    std::vector<std::vector<double>> made(8, std::vector<double>(kVectorSize));
    for (auto& topic : made) std::generate(topic.begin(), topic.end(), [&] { return component(seed); });
    return made;
  }();
  std::normal_distribution<double> noise(0.0, 0.04);
  const auto& topic = topics[random() % topics.size()];
  std::vector<double> values(kVectorSize);
  for (int i = 0; i < kVectorSize; ++i) values[i] = static_cast<float>(topic[i] + noise(random));
  return values;
}

// The records' texts: a few words of a small vocabulary, or prose as long
// as a screen capture's (300 to 450 words) with rare names and
// misspellings.
enum class Texts { short_words, prose };

struct RecordTexts {
  std::string title;
  std::string summary;
  std::string content;
};

RecordTexts short_texts(std::mt19937_64& random) {
  return {random_words(random, 4), random_words(random, 12), random_words(random, 60)};
}

RecordTexts prose_texts(velmarin::testing::ProseWriter& prose) {
  return {prose.text(3, 8), prose.text(12, 30), prose.text(300, 450)};
}

class SeededStore {
 public:
  SeededStore(int records, Texts texts) : texts_(texts) {
    auto opened = Database::open_at(directory_.path() / "velmarin.db");
    if (!opened) throw std::runtime_error(opened.error());
    db_ = *opened;
    seed(records);
    auto connection = open_connection(file());
    if (!connection) throw std::runtime_error(connection.error());
    beside_ = std::move(*connection);
    check(execute_batch(beside_.get(), "PRAGMA cache_size=-16384"));
  }

  Database& db() { return *db_; }
  std::filesystem::path file() const { return directory_.path() / "velmarin.db"; }
  // A second connection with the store's page cache, for the plain scan.
  sqlite3* beside() const { return beside_.get(); }

  // The store as an earlier version left it: without the keyword index.
  void drop_search_index() {
    check(execute_batch(beside(),
                        "BEGIN; DROP TRIGGER records_search_insert; DROP TRIGGER records_search_delete; "
                        "DROP TRIGGER records_search_update; DROP TABLE records_search; "
                        "DELETE FROM _migrations WHERE version = 3; COMMIT"));
  }
  // The bytes of the file that the keyword index takes.
  std::int64_t search_index_bytes() const {
    auto bytes = query_integer(beside(), "SELECT SUM(pgsize) FROM dbstat WHERE name LIKE 'records_search%'");
    if (!bytes) throw std::runtime_error(bytes.error());
    return *bytes;
  }

 private:
  void seed(int records) {
    auto connection = open_connection(directory_.path() / "velmarin.db");
    if (!connection) throw std::runtime_error(connection.error());
    sqlite3* raw = connection->get();
    std::mt19937_64 random(records);
    velmarin::testing::ProseWriter prose(records);
    std::uniform_int_distribution<int> minutes_back(0, 60 * 24 * 30);
    const auto now = std::chrono::system_clock::now();
    check(execute_batch(raw, "BEGIN"));
    auto record = Statement::prepare(raw,
                                     "INSERT INTO records (id, type, title, summary, content, confidence, tags, "
                                     "source, created_by, created_at, updated_at) "
                                     "VALUES (?1, ?2, ?3, ?4, ?5, 0.8, ?6, 'clipboard', 'agent', ?7, ?7)");
    auto embedding = Statement::prepare(
        raw, "INSERT INTO embeddings (record_id, vector, model, created_at) VALUES (?1, ?2, 'nomic-embed-text', ?3)");
    if (!record || !embedding) throw std::runtime_error("prepare failed");
    for (int i = 0; i < records; ++i) {
      const std::string id = new_uuid_v4();
      const std::string created_at = format_rfc3339(now - std::chrono::minutes(minutes_back(random)));
      const std::string tags = "[\"" + random_words(random, 1) + "\",\"" + random_words(random, 1) + "\"]";
      RecordTexts text = texts_ == Texts::prose ? prose_texts(prose) : short_texts(random);
      if (i % 2 == 0 && texts_ == Texts::short_words) text.content += std::string(" ") + kWordInHalf;
      if (i % 100 == 0) text.content += std::string(" ") + kWordInOnePercent;
      check(record->bind_all(id, kTypes[i % std::size(kTypes)], text.title, text.summary, text.content, tags,
                             created_at));
      step_and_reset(record->get());
      check(embedding->bind_all(id, worker::vector_text(random_vector(random)), created_at));
      step_and_reset(embedding->get());
    }
    check(execute_batch(raw, "COMMIT"));
  }

  static void check(const Result<void>& outcome) {
    if (!outcome) throw std::runtime_error(outcome.error());
  }
  static void step_and_reset(sqlite3_stmt* statement) {
    if (sqlite3_step(statement) != SQLITE_DONE) throw std::runtime_error("insert failed");
    sqlite3_reset(statement);
  }

  Texts texts_;
  velmarin::testing::TemporaryDirectory directory_;
  std::shared_ptr<Database> db_;
  Connection beside_;
};

SeededStore& seeded_store(int records, Texts texts = Texts::short_words) {
  static std::map<std::pair<int, Texts>, std::unique_ptr<SeededStore>> stores;
  auto& store = stores[{records, texts}];
  if (!store) store = std::make_unique<SeededStore>(records, texts);
  return *store;
}

Database& store_with(int records) { return seeded_store(records).db(); }

// A query vector near one of the stored topics, as a question's would be.
const std::vector<double>& query_vector() {
  static const std::vector<double> query = [] {
    std::mt19937_64 random(7);
    return random_vector(random);
  }();
  return query;
}

// Some stored record's id, for the link job's own vector.
std::string some_embedded_record(Database& db) {
  auto ids = db.get_embedded_record_ids();
  if (!ids || ids->empty()) throw std::runtime_error("no embedded record");
  return (*ids)[ids->size() / 2];
}

template <class T>
void keep(const Result<T>& result, benchmark::State& state) {
  if (!result) state.SkipWithError(result.error().c_str());
  benchmark::DoNotOptimize(result);
}

// A search by the store (its keyword index) or by the plain scan on the
// connection beside it.
enum class SearchBy { index, scan };

Result<std::vector<Record>> search(SeededStore& store, SearchBy by, std::string_view query, std::int64_t limit) {
  if (by == SearchBy::scan) return search_records_by_scan(store.beside(), query, limit);
  return store.db().search_records(query, limit);
}

void run_search(benchmark::State& state, std::string_view query, std::int64_t limit,
                Texts texts = Texts::short_words) {
  SeededStore& store = seeded_store(static_cast<int>(state.range(0)), texts);
  const auto by = static_cast<SearchBy>(state.range(1));
  for (auto _ : state) keep(search(store, by, query, limit), state);
}

void BM_SearchThreeWords(benchmark::State& state) { run_search(state, "quarterly pricing review", 20); }
void BM_SearchMatchingNothing(benchmark::State& state) { run_search(state, "zebra xylophone quokka", 5); }
void BM_SearchWordInHalf(benchmark::State& state) { run_search(state, kWordInHalf, 20); }
void BM_SearchWordInOnePercent(benchmark::State& state) { run_search(state, kWordInOnePercent, 20); }

// On prose: a name no record holds, a misspelling no record holds, a word
// in every hundredth record, and a word no record holds whose three-letter
// pieces are all common ("men", "ent", "nti", "tio", "ion": a third of the
// records hold them all), which the index cannot narrow much.
void BM_ProseSearchAbsentName(benchmark::State& state) {
  run_search(state, velmarin::testing::kAbsentName, 20, Texts::prose);
}
void BM_ProseSearchMisspelling(benchmark::State& state) {
  run_search(state, velmarin::testing::kAbsentMisspelling, 20, Texts::prose);
}
void BM_ProseSearchWordInOnePercent(benchmark::State& state) {
  run_search(state, kWordInOnePercent, 20, Texts::prose);
}
void BM_ProseSearchAbsentWordOfCommonPieces(benchmark::State& state) {
  run_search(state, "mention", 20, Texts::prose);
}

void BM_GetRecordsFirstPage(benchmark::State& state) {
  Database& db = store_with(static_cast<int>(state.range(0)));
  for (auto _ : state) keep(db.get_records(50, 0, std::nullopt), state);
}

void BM_DashboardStats(benchmark::State& state) {
  Database& db = store_with(static_cast<int>(state.range(0)));
  for (auto _ : state) keep(db.get_dashboard_stats(), state);
}

void BM_AllEmbeddings(benchmark::State& state) {
  Database& db = store_with(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto entries = db.get_all_embeddings();
    if (entries && entries->size() != static_cast<std::size_t>(state.range(0))) {
      state.SkipWithError("wrong number of vectors");
    }
    keep(entries, state);
  }
}

// The full scan the index replaced: every vector read and parsed, scored,
// kept above the threshold and sorted.
std::vector<EmbeddingMatch> scan_nearest(Database& db, const std::vector<double>& query, double threshold,
                                         std::size_t limit, std::string_view exclude) {
  auto entries = db.get_all_embeddings();
  if (!entries) return {};
  return velmarin::testing::nearest_by_scan(*entries, query, threshold, limit, exclude);
}

void BM_NearestEmbeddingsScan(benchmark::State& state) {
  Database& db = store_with(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(scan_nearest(db, query_vector(), 0.3, 5, {}));
}

void BM_NearestEmbeddingsWarm(benchmark::State& state) {
  Database& db = store_with(static_cast<int>(state.range(0)));
  keep(db.nearest_embeddings(query_vector(), 0.3, 5), state);  // builds the index
  for (auto _ : state) keep(db.nearest_embeddings(query_vector(), 0.3, 5), state);
}

// find_relevant_context's store side once the query is embedded: the
// keyword search, the nearest vectors and the five candidates' records.
void run_relevant_context(benchmark::State& state, std::string_view question, Texts texts) {
  SeededStore& store = seeded_store(static_cast<int>(state.range(0)), texts);
  const auto by = static_cast<SearchBy>(state.range(1));
  Database& db = store.db();
  keep(db.nearest_embeddings(query_vector(), 0.3, 5), state);
  for (auto _ : state) {
    keep(search(store, by, question, 5), state);
    auto nearest = db.nearest_embeddings(query_vector(), 0.3, 5);
    keep(nearest, state);
    if (!nearest) continue;
    for (const auto& match : nearest->matches) keep(db.get_record(match.record_id), state);
  }
}

void BM_RelevantContextStoreSide(benchmark::State& state) {
  run_relevant_context(state, "zebra migration patterns", Texts::short_words);
}

// On prose, a question whose words are absent ("Harlow", "mention") or rare
// (a name and a word in about one record in a hundred).
void BM_ProseRelevantContextStoreSide(benchmark::State& state) {
  run_relevant_context(state, "Did Harlow mention the Nakamura escalation?", Texts::prose);
}

// The link job's store side: its own vector, the ten nearest others and
// their records.
void BM_LinkJobStoreSide(benchmark::State& state) {
  Database& db = store_with(static_cast<int>(state.range(0)));
  const std::string id = some_embedded_record(db);
  keep(db.nearest_embeddings(query_vector(), 0.3, 5), state);
  for (auto _ : state) {
    auto own = db.get_embedding(id);
    keep(own, state);
    if (!own || !*own) continue;
    auto nearest = db.nearest_embeddings(**own, 0.3, 10, id);
    keep(nearest, state);
    if (!nearest) continue;
    for (const auto& match : nearest->matches) keep(db.get_record(match.record_id), state);
  }
}

void BM_LinkJobStoreSideScan(benchmark::State& state) {
  Database& db = store_with(static_cast<int>(state.range(0)));
  const std::string id = some_embedded_record(db);
  for (auto _ : state) {
    auto entries = db.get_all_embeddings();
    keep(entries, state);
    if (!entries) continue;
    auto own = std::find_if(entries->begin(), entries->end(), [&](const auto& e) { return e.record_id == id; });
    for (const auto& match : scan_nearest(db, own->vector, 0.3, 10, id)) keep(db.get_record(match.record_id), state);
  }
}

// Building the index from the file on a connection that has none yet; the
// heap the built index holds is reported per record.
void BM_BuildIndexCold(benchmark::State& state) {
  SeededStore& store = seeded_store(static_cast<int>(state.range(0)));
  double bytes_per_record = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto opened = Database::open_at(store.file());
    if (!opened) state.SkipWithError(opened.error().c_str());
    malloc_trim(0);
    const std::size_t before = mallinfo2().uordblks;
    state.ResumeTiming();
    keep((*opened)->nearest_embeddings(query_vector(), 0.3, 5), state);
    state.PauseTiming();
    bytes_per_record = static_cast<double>(mallinfo2().uordblks - before) / static_cast<double>(state.range(0));
    opened->reset();
    state.ResumeTiming();
  }
  state.counters["heap_bytes_per_record"] = bytes_per_record;
}

// A store written before the keyword index, opened: the one-time build in
// the background until the index is whole, and the bytes the index adds to
// the file.
void BM_BuildSearchIndex(benchmark::State& state) {
  SeededStore& store = seeded_store(static_cast<int>(state.range(0)));
  set_log_sink([](LogStream, std::string_view) {});
  std::int64_t index_bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    store.drop_search_index();
    state.ResumeTiming();
    auto opened = Database::open_at(store.file());
    if (opened && !(*opened)->wait_for_search_index()) state.SkipWithError("the keyword index was not built");
    state.PauseTiming();
    if (!opened) state.SkipWithError(opened.error().c_str());
    index_bytes = store.search_index_bytes();
    if (opened) opened->reset();
    state.ResumeTiming();
  }
  set_log_sink({});
  state.counters["index_MB"] = static_cast<double>(index_bytes) / 1e6;
  state.counters["index_bytes_per_record"] = static_cast<double>(index_bytes) / static_cast<double>(state.range(0));
}

void at_both_sizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
}

// Both sizes, each by the keyword index and by the plain scan.
void by_index_and_scan(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"records", "scan"})->Unit(benchmark::kMillisecond);
  for (int records : {10'000, 100'000}) {
    for (SearchBy by : {SearchBy::index, SearchBy::scan}) benchmark->Args({records, static_cast<int>(by)});
  }
}

// The prose store, by the keyword index and by the plain scan.
void prose_by_index_and_scan(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"records", "scan"})->Unit(benchmark::kMillisecond);
  for (SearchBy by : {SearchBy::index, SearchBy::scan}) benchmark->Args({100'000, static_cast<int>(by)});
}

// Calls that score or parse on several threads report the wall time and the
// CPU time of the whole process.
void threaded_at_both_sizes(benchmark::internal::Benchmark* benchmark) {
  at_both_sizes(benchmark);
  benchmark->MeasureProcessCPUTime()->UseRealTime();
}

BENCHMARK(BM_NearestEmbeddingsWarm)->Apply(threaded_at_both_sizes);
BENCHMARK(BM_NearestEmbeddingsScan)->Apply(at_both_sizes)->Iterations(2);
BENCHMARK(BM_RelevantContextStoreSide)->Apply(by_index_and_scan)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_LinkJobStoreSide)->Apply(threaded_at_both_sizes);
BENCHMARK(BM_LinkJobStoreSideScan)->Apply(at_both_sizes)->Iterations(2);
BENCHMARK(BM_BuildIndexCold)->Apply(threaded_at_both_sizes)->Iterations(3);
BENCHMARK(BM_SearchMatchingNothing)->Apply(by_index_and_scan);
BENCHMARK(BM_SearchThreeWords)->Apply(by_index_and_scan);
BENCHMARK(BM_SearchWordInHalf)->Apply(by_index_and_scan);
BENCHMARK(BM_SearchWordInOnePercent)->Apply(by_index_and_scan);
BENCHMARK(BM_ProseSearchAbsentName)->Apply(prose_by_index_and_scan);
BENCHMARK(BM_ProseSearchMisspelling)->Apply(prose_by_index_and_scan);
BENCHMARK(BM_ProseSearchWordInOnePercent)->Apply(prose_by_index_and_scan);
BENCHMARK(BM_ProseSearchAbsentWordOfCommonPieces)->Apply(prose_by_index_and_scan);
BENCHMARK(BM_ProseRelevantContextStoreSide)->Apply(prose_by_index_and_scan)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_BuildSearchIndex)->Apply(at_both_sizes)->Iterations(1);
BENCHMARK(BM_GetRecordsFirstPage)->Apply(at_both_sizes);
BENCHMARK(BM_DashboardStats)->Apply(at_both_sizes);
BENCHMARK(BM_AllEmbeddings)->Apply(at_both_sizes)->Iterations(2);

}  // namespace
}  // namespace velmarin::db

BENCHMARK_MAIN();
