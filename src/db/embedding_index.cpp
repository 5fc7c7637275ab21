// The store's nearest-vector queries and the in-memory index behind them.
//
// The index is built on first use by readers on connections of their own,
// each reading and parsing pieces of the table (by rowid) on its own thread;
// the store's lock is held only to note the file's version at the start and
// to read again, at the end, the records written meanwhile. This
// connection's own writes keep it current under the store's lock; another
// connection's writes change the file's data version, and the next query
// rebuilds the index before answering.

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include "db/database.h"
#include "db/vector_text.h"

namespace velmarin::db {
namespace {

// Parsing and scoring use at most this many threads: the store shares the
// machine with capture and the model, and more measured no faster.
constexpr std::size_t kMostThreads = 4;
// Rowids a reader takes at a time while building, and the most pieces: a
// table whose rowids are far apart still makes few pieces.
constexpr std::uint64_t kPieceRows = 1024;
constexpr std::uint64_t kMostPieces = 4096;

std::size_t index_threads() { return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kMostThreads); }

struct StoredText {
  std::int64_t order = 0;
  std::string record_id;
  std::string text;
};

Result<std::optional<StoredText>> read_one(sqlite3* connection, std::string_view record_id) {
  return query_optional<StoredText>(
      connection, "SELECT rowid, record_id, vector FROM embeddings WHERE record_id = ?1",
      [](const Statement& row) -> Result<StoredText> {
        ColumnReader column(row);
        StoredText stored;
        stored.order = column.integer();
        stored.record_id = column.text();
        stored.text = column.text();
        return column.finish(std::move(stored));
      },
      record_id);
}

// The table's rowids from `first` to `last`, cut into pieces of about
// kPieceRows rowids.
struct Pieces {
  std::int64_t first = 0;
  std::int64_t last = -1;  // below `first`: no rows
  std::uint64_t width = kPieceRows;
  std::uint64_t count = 0;

  std::pair<std::int64_t, std::int64_t> piece(std::uint64_t n) const {
    const std::uint64_t start = static_cast<std::uint64_t>(first) + n * width;
    const std::uint64_t left = static_cast<std::uint64_t>(last) - start;
    return {static_cast<std::int64_t>(start), static_cast<std::int64_t>(start + std::min(left, width - 1))};
  }
};

Result<Pieces> read_pieces(sqlite3* connection) {
  auto bounds = query_one<std::pair<std::int64_t, std::int64_t>>(
      connection, "SELECT coalesce(min(rowid), 0), coalesce(max(rowid), -1) FROM embeddings",
      [](const Statement& row) -> Result<std::pair<std::int64_t, std::int64_t>> {
        ColumnReader column(row);
        std::pair<std::int64_t, std::int64_t> read{column.integer(), column.integer()};
        return column.finish(read);
      });
  if (!bounds) return bounds.take_error();
  Pieces pieces{.first = bounds->first, .last = bounds->second};
  if (pieces.last < pieces.first) return pieces;
  const std::uint64_t span = static_cast<std::uint64_t>(pieces.last) - static_cast<std::uint64_t>(pieces.first);
  pieces.width = std::max(kPieceRows, span / kMostPieces + 1);
  pieces.count = span / pieces.width + 1;
  return pieces;
}

// The rows of one piece, parsed.
Result<std::vector<IndexRow>> read_piece(sqlite3* connection, std::pair<std::int64_t, std::int64_t> rowids) {
  auto select =
      Statement::prepare(connection, "SELECT rowid, record_id, vector FROM embeddings WHERE rowid BETWEEN ?1 AND ?2");
  if (!select) return select.take_error();
  if (auto bound = select->bind_all(rowids.first, rowids.second); !bound) return bound.take_error();
  std::vector<IndexRow> rows;
  while (true) {
    auto more = select->step();
    if (!more) return more.take_error();
    if (!*more) return rows;
    auto order = select->integer(0);
    if (!order) return order.take_error();
    auto record_id = select->text_view(1);
    if (!record_id) return record_id.take_error();
    auto text = select->text_view(2);
    if (!text) return text.take_error();
    rows.push_back(make_index_row(std::string(*record_id), *order, *text));
  }
}

// Every row of the table, read on `threads` threads, each with its own
// connection to `file`, taking pieces in turn.
Result<VectorIndex> read_index(const std::filesystem::path& file, const Pieces& pieces, std::size_t threads) {
  VectorIndex index;
  std::mutex index_mutex;
  std::atomic<std::uint64_t> next{0};
  std::vector<Result<void>> outcomes(std::clamp<std::size_t>(pieces.count, 1, threads), ok());
  auto read = [&](Result<void>& outcome) {
    auto connection = open_reading_connection(file);
    if (!connection) {
      outcome = connection.take_error();
      next = pieces.count;
      return;
    }
    for (std::uint64_t piece; (piece = next++) < pieces.count;) {
      auto rows = read_piece(connection->get(), pieces.piece(piece));
      if (!rows) {
        outcome = rows.take_error();
        next = pieces.count;
        return;
      }
      std::lock_guard lock(index_mutex);
      for (IndexRow& row : *rows) index.append(std::move(row));
    }
  };
  {
    std::vector<std::jthread> readers;
    for (std::size_t reader = 1; reader < outcomes.size(); ++reader)
      readers.emplace_back(read, std::ref(outcomes[reader]));
    read(outcomes[0]);
  }
  for (Result<void>& outcome : outcomes) {
    if (!outcome) return outcome.take_error();
  }
  return index;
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
  Pieces pieces;
  std::filesystem::path file;
  {
    std::lock_guard lock(mutex_);
    auto read = data_version(connection_.get());
    if (!read) return read.take_error();
    version = *read;
    auto cut = read_pieces(connection_.get());
    if (!cut) return cut.take_error();
    pieces = *cut;
    file = sqlite3_db_filename(connection_.get(), "main");
    index_.written_while_building.emplace();
  }
  Result<VectorIndex> built = read_index(file, pieces, index_threads());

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
