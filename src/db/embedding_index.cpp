// The store's nearest-vector queries and the in-memory index behind them.
//
// The index is built on first use by reading the table in batches, each
// under the store's lock for its read only, while the batch before is
// parsed on other threads. This connection's own writes keep it current
// under the store's lock; another connection's writes change the file's
// data version, and the next query rebuilds the index before answering.

#include <algorithm>
#include <future>
#include <limits>
#include <thread>

#include "db/database.h"
#include "db/vector_text.h"

namespace velmarin::db {
namespace {

constexpr std::int64_t kBatchRows = 2048;
// Parsing and scoring use at most this many threads: the store shares the
// machine with capture and the model.
constexpr std::size_t kMostThreads = 4;

std::size_t index_threads() { return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kMostThreads); }

struct StoredText {
  std::int64_t order = 0;
  std::string record_id;
  std::string text;
};

Result<StoredText> read_stored_text(const Statement& row) {
  ColumnReader column(row);
  StoredText stored;
  stored.order = column.integer();
  stored.record_id = column.text();
  stored.text = column.text();
  return column.finish(std::move(stored));
}

// The rows after `after` in the table's order, at most one batch.
Result<std::vector<StoredText>> read_batch(sqlite3* connection, std::int64_t after) {
  return query_rows<StoredText>(connection,
                                "SELECT rowid, record_id, vector FROM embeddings WHERE rowid > ?1 "
                                "ORDER BY rowid LIMIT ?2",
                                UnreadableRow::fail_call, read_stored_text, after, kBatchRows);
}

Result<std::optional<StoredText>> read_one(sqlite3* connection, std::string_view record_id) {
  return query_optional<StoredText>(connection, "SELECT rowid, record_id, vector FROM embeddings WHERE record_id = ?1",
                                    read_stored_text, record_id);
}

std::vector<IndexRow> parse_batch(std::vector<StoredText> batch, std::size_t threads) {
  std::vector<IndexRow> rows(batch.size());
  const std::size_t parts = std::clamp<std::size_t>(batch.size() / 256, 1, threads);
  auto parse_part = [&](std::size_t part) {
    for (std::size_t i = batch.size() * part / parts; i < batch.size() * (part + 1) / parts; ++i) {
      rows[i] = make_index_row(std::move(batch[i].record_id), batch[i].order, batch[i].text);
      std::string().swap(batch[i].text);
    }
  };
  std::vector<std::jthread> helpers;
  for (std::size_t part = 1; part < parts; ++part) helpers.emplace_back(parse_part, part);
  parse_part(0);
  return rows;
}

}  // namespace

Result<std::optional<std::vector<double>>> Database::get_embedding(Text record_id) {
  std::lock_guard lock(mutex_);
  return query_optional<std::vector<double>>(
      connection_.get(), "SELECT vector FROM embeddings WHERE record_id = ?1",
      [](const Statement& row) -> Result<std::vector<double>> {
        auto text = row.text(0);
        if (!text) return text.take_error();
        return parse_vector_text(*text);
      },
      record_id);
}

Result<std::vector<std::string>> Database::get_embedded_record_ids() {
  std::lock_guard lock(mutex_);
  return query_rows<std::string>(connection_.get(), "SELECT record_id FROM embeddings", UnreadableRow::fail_call,
                                 [](const Statement& row) { return row.text(0); });
}

Result<NearestEmbeddings> Database::nearest_embeddings(std::span<const double> query, double threshold,
                                                       std::size_t limit, Text exclude_record_id) {
  if (auto ready = ensure_vector_index(); !ready) return ready.take_error();
  std::shared_lock lock(index_.rows_mutex);
  NearestEmbeddings nearest;
  nearest.searched = index_.rows->size();
  nearest.matches = index_.rows->nearest(query, threshold, limit, exclude_record_id, index_threads());
  return nearest;
}

Result<bool> Database::vector_index_current() {
  std::lock_guard lock(mutex_);
  if (!index_.rows) return false;
  auto version = data_version(connection_.get());
  if (!version) return version.take_error();
  return *version == index_.data_version;
}

Result<void> Database::ensure_vector_index() {
  auto current = vector_index_current();
  if (!current) return current.take_error();
  if (*current) return ok();
  std::lock_guard building(index_.build_mutex);
  current = vector_index_current();  // another caller may have built it meanwhile
  if (!current) return current.take_error();
  if (*current) return ok();
  return build_vector_index();
}

Result<void> Database::build_vector_index() {
  std::int64_t version = 0;
  {
    std::lock_guard lock(mutex_);
    auto read = data_version(connection_.get());
    if (!read) return read.take_error();
    version = *read;
    index_.written_while_building.emplace();
  }
  auto build = [&]() -> Result<VectorIndex> {
    const std::size_t threads = index_threads();
    VectorIndex built;
    std::future<std::vector<IndexRow>> parsing;
    std::int64_t after = std::numeric_limits<std::int64_t>::min();
    while (true) {
      Result<std::vector<StoredText>> batch = [&] {
        std::lock_guard lock(mutex_);
        return read_batch(connection_.get(), after);
      }();
      if (!batch) return batch.take_error();
      if (parsing.valid()) {
        for (IndexRow& row : parsing.get()) built.append(std::move(row));
      }
      if (batch->empty()) return built;
      after = batch->back().order;
      parsing = std::async(std::launch::async, [rows = std::move(*batch), threads]() mutable {
        return parse_batch(std::move(rows), threads);
      });
    }
  };
  Result<VectorIndex> built = build();

  std::lock_guard lock(mutex_);
  std::vector<std::string> written = std::move(*index_.written_while_building);
  index_.written_while_building.reset();
  if (!built) return built.take_error();
  // A record written during the build may have been read before the write,
  // after it, or both: its rows are read again now that nothing can change.
  for (const std::string& record_id : written) {
    built->remove(record_id);
    auto stored = read_one(connection_.get(), record_id);
    if (!stored) return stored.take_error();
    if (*stored) built->append(make_index_row(record_id, (*stored)->order, (*stored)->text));
  }
  built->shrink_to_fit();
  std::unique_lock rows_lock(index_.rows_mutex);
  index_.rows = std::move(*built);
  index_.data_version = version;
  return ok();
}

void Database::index_embedding_written(Text record_id, std::int64_t order, Text vector) {
  if (index_.written_while_building) index_.written_while_building->emplace_back(record_id);
  if (!index_.rows) return;
  IndexRow row = make_index_row(std::string(record_id), order, vector);
  std::unique_lock rows_lock(index_.rows_mutex);
  index_.rows->put(std::move(row));
}

void Database::index_record_deleted(Text record_id) {
  if (index_.written_while_building) index_.written_while_building->emplace_back(record_id);
  if (!index_.rows) return;
  std::unique_lock rows_lock(index_.rows_mutex);
  index_.rows->remove(record_id);
}

}  // namespace velmarin::db
