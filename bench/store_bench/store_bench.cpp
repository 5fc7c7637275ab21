// The store's heaviest reads at 10,000 and 100,000 records: keyword search,
// the first page of records, the dashboard statistics and every stored
// 768-value vector. Each store is seeded once, inside one transaction, into a
// temporary directory that is removed at exit.

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "core/time.h"
#include "core/uuid.h"
#include "db/database.h"
#include "db/statement.h"

namespace velmarin::db {
namespace {

constexpr int kVectorSize = 768;
constexpr const char* kWords[] = {"project",  "budget",   "review",  "meeting", "roadmap", "design",   "launch",
                                  "customer", "invoice",  "travel",  "hiring",  "report",  "feedback", "sprint",
                                  "release",  "contract", "pricing", "support", "backlog", "quarterly"};
constexpr const char* kTypes[] = {"note",       "decision", "insight", "meeting",
                                  "transcript", "idea",     "context", "tasklike"};

std::string random_words(std::mt19937_64& random, int count) {
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kWords) - 1);
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i) text += ' ';
    text += kWords[pick(random)];
  }
  return text;
}

std::string random_vector_text(std::mt19937_64& random) {
  std::normal_distribution<double> component(0.0, 0.04);
  std::string text = "[";
  char buffer[32];
  for (int i = 0; i < kVectorSize; ++i) {
    if (i) text += ',';
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, component(random));
    text.append(buffer, end);
  }
  text += ']';
  return text;
}

class SeededStore {
 public:
  explicit SeededStore(int records) {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmarin-bench-XXXXXX").string();
    directory_ = ::mkdtemp(pattern.data());
    auto opened = Database::open_at(directory_ / "velmarin.db");
    if (!opened) throw std::runtime_error(opened.error());
    db_ = *opened;
    seed(records);
  }
  ~SeededStore() {
    db_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }

  Database& db() { return *db_; }

 private:
  void seed(int records) {
    auto connection = open_connection(directory_ / "velmarin.db");
    if (!connection) throw std::runtime_error(connection.error());
    sqlite3* raw = connection->get();
    std::mt19937_64 random(records);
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
      check(record->bind_all(id, kTypes[i % std::size(kTypes)], random_words(random, 4), random_words(random, 12),
                             random_words(random, 60), tags, created_at));
      step_and_reset(record->get());
      check(embedding->bind_all(id, random_vector_text(random), created_at));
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

  std::filesystem::path directory_;
  std::shared_ptr<Database> db_;
};

Database& store_with(int records) {
  static std::map<int, std::unique_ptr<SeededStore>> stores;
  auto& store = stores[records];
  if (!store) store = std::make_unique<SeededStore>(records);
  return store->db();
}

template <class T>
void keep(const Result<T>& result, benchmark::State& state) {
  if (!result) state.SkipWithError(result.error().c_str());
  benchmark::DoNotOptimize(result);
}

void BM_SearchThreeWords(benchmark::State& state) {
  Database& db = store_with(static_cast<int>(state.range(0)));
  for (auto _ : state) keep(db.search_records("quarterly pricing review", 20), state);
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

BENCHMARK(BM_SearchThreeWords)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetRecordsFirstPage)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DashboardStats)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllEmbeddings)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace velmarin::db

BENCHMARK_MAIN();
