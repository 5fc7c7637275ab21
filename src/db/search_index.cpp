// Adding the keyword index to a store written before it existed. Indexing
// 100,000 long records takes seconds, so the open only sets the build up
// (schema.h) and a thread of the store indexes the records a piece at a
// time, each piece in a transaction of its own under the store's lock.
// Searches take the scan until the last piece is in. Whatever happens
// between pieces (writes by any connection, the program killed), the index
// holds exactly the records up to the bound, and the next open goes on from
// there.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>

#include "core/clock.h"
#include "core/log.h"
#include "db/database.h"
#include "db/schema.h"
#include "db/search.h"

namespace velmarin::db {
namespace {

constexpr std::int64_t kSearchIndexVersion = 3;
// A piece holds the store's lock about this long (one record more at
// most), so a call waiting behind it is hardly slowed.
constexpr auto kPieceTime = std::chrono::milliseconds(20);
constexpr std::int64_t kMostRecordsPerPiece = 1000;
// Between pieces the lock is left free this long: a call woken when it was
// let go takes it before the next piece can.
constexpr Duration kPauseBetweenPieces{5};
// Another program writing: the piece is tried again after this.
constexpr Duration kPauseWhenBusy{100};

std::string seconds_text(std::chrono::steady_clock::duration elapsed) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", std::chrono::duration<double>(elapsed).count());
  return text;
}

Result<bool> index_is_added(sqlite3* connection) {
  auto version = query_integer(connection, "SELECT COALESCE(MAX(version), 0) FROM _migrations");
  if (!version) return version.take_error();
  return *version >= kSearchIndexVersion;
}

Result<bool> build_is_set_up(sqlite3* connection) {
  auto tables = query_integer(connection,
                              "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'records_search_build'");
  if (!tables) return tables.take_error();
  return *tables > 0;
}

struct IndexedThrough {
  bool none = true;
  std::int64_t rowid = 0;
};

// The first rowid the build has not indexed yet; none once the bound is the
// largest rowid there can be.
Result<std::optional<std::int64_t>> first_rowid_left(sqlite3* connection) {
  auto through = query_one<IndexedThrough>(
      connection, "SELECT indexed_through IS NULL, COALESCE(indexed_through, 0) FROM records_search_build",
      [](const Statement& row) {
        ColumnReader column(row);
        return column.finish(IndexedThrough{column.integer() != 0, column.integer()});
      });
  if (!through) return through.take_error();
  if (through->none) return std::optional(std::numeric_limits<std::int64_t>::min());
  if (through->rowid == std::numeric_limits<std::int64_t>::max()) return std::optional<std::int64_t>{};
  return std::optional(through->rowid + 1);
}

Result<void> finish_build(sqlite3* connection) {
  if (auto ended = execute_batch(connection, schema::kSearchIndexBuildEnd); !ended) return ended;
  return execute_batch(connection, schema::kSearchIndexTriggers);
}

// Whether the index of a store at its version is whole or being built.
Result<SearchIndexState> added_index_state(sqlite3* connection) {
  auto set_up = build_is_set_up(connection);
  if (!set_up) return set_up.take_error();
  return *set_up ? SearchIndexState::building : SearchIndexState::whole;
}

// The store takes the index's version as the build is set up, so that an
// earlier program, which knows no build, never indexes the records a
// second time on top of it.
Result<SearchIndexState> set_up_inside(sqlite3* connection) {
  // Another program may have done it while this one waited to open.
  auto added = index_is_added(connection);
  if (!added) return added.take_error();
  if (*added) return added_index_state(connection);
  if (auto made = execute_batch(connection, schema::kSearchIndexTable); !made) return made.take_error();
  auto records = query_integer(connection, "SELECT COUNT(*) FROM records");
  if (!records) return records.take_error();
  const bool empty = *records == 0;
  if (auto made = execute_batch(connection, empty ? schema::kSearchIndexTriggers : schema::kSearchIndexBuild); !made) {
    return made.take_error();
  }
  if (auto noted = run(connection, "INSERT INTO _migrations (version) VALUES (?1)", kSearchIndexVersion); !noted) {
    return noted.take_error();
  }
  return empty ? SearchIndexState::whole : SearchIndexState::building;
}

Result<SearchIndexPiece> index_piece_inside(sqlite3* connection) {
  auto set_up = build_is_set_up(connection);
  if (!set_up) return set_up.take_error();
  // Another program finished it.
  if (!*set_up) return SearchIndexPiece{.finished = true};
  auto first = first_rowid_left(connection);
  if (!first) return first.take_error();
  auto rowids = *first ? query_rows<std::int64_t>(
                             connection, "SELECT rowid FROM records WHERE rowid >= ?1 ORDER BY rowid LIMIT ?2",
                             UnreadableRow::fail_call, [](const Statement& row) { return row.integer(0); }, **first,
                             kMostRecordsPerPiece)
                       : Result<std::vector<std::int64_t>>(std::vector<std::int64_t>{});
  if (!rowids) return rowids.take_error();
  if (rowids->empty()) {
    if (auto finished = finish_build(connection); !finished) return finished.take_error();
    return SearchIndexPiece{.finished = true};
  }
  auto index_record = Statement::prepare(connection,
                                         "INSERT INTO records_search (rowid, title, summary, content, tags) "
                                         "SELECT rowid, title, summary, content, tags FROM records WHERE rowid = ?1");
  if (!index_record) return index_record.take_error();
  const auto started = std::chrono::steady_clock::now();
  SearchIndexPiece piece;
  for (std::int64_t rowid : *rowids) {
    sqlite3_reset(index_record->get());
    if (auto indexed = index_record->run(rowid); !indexed) return indexed.take_error();
    ++piece.records;
    if (std::chrono::steady_clock::now() - started >= kPieceTime) break;
  }
  const std::int64_t through = (*rowids)[static_cast<std::size_t>(piece.records) - 1];
  if (auto moved = run(connection, "UPDATE records_search_build SET indexed_through = ?1", through); !moved) {
    return moved.take_error();
  }
  return piece;
}

void log_build_failure(const std::string& error) {
  log_error("DB", "Keyword search index build failed (searches scan every record): " + error);
}

// The build's log lines: its start, its progress after each tenth of the
// records, its end.
class BuildProgress {
 public:
  explicit BuildProgress(std::int64_t records) : records_(records) {
    log_info("DB", "Building the keyword search index for " + std::to_string(records) + " records");
  }

  void indexed(std::int64_t records) {
    done_ += records;
    const std::int64_t tenths = records_ > 0 ? done_ * 10 / records_ : 10;
    if (tenths <= logged_tenths_) return;
    logged_tenths_ = tenths;
    log_info("DB", "Keyword search index: " + std::to_string(done_) + " of " + std::to_string(records_) + " records");
  }

  void finished() const {
    log_info("DB", "Keyword search index built in " + seconds_text(std::chrono::steady_clock::now() - started_) + " s");
  }

 private:
  std::int64_t records_;
  std::int64_t done_ = 0;
  std::int64_t logged_tenths_ = 0;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

// Runs `inside` in one write transaction, rolled back when it fails.
template <class T, class Inside>
Result<T> in_transaction(sqlite3* connection, Inside inside) {
  if (auto begun = execute_batch(connection, "BEGIN IMMEDIATE"); !begun) return begun.take_error();
  Result<T> done = inside(connection);
  if (done) {
    if (auto committed = execute_batch(connection, "COMMIT"); !committed) done = committed.take_error();
  }
  if (!done && !sqlite3_get_autocommit(connection)) static_cast<void>(execute_batch(connection, "ROLLBACK"));
  return done;
}

}  // namespace

Result<SearchIndexState> set_up_search_index(sqlite3* connection) {
  auto added = index_is_added(connection);
  if (!added) return added.take_error();
  if (*added) return added_index_state(connection);
  return in_transaction<SearchIndexState>(connection, set_up_inside);
}

Result<SearchIndexPiece> index_search_piece(sqlite3* connection) {
  return in_transaction<SearchIndexPiece>(connection, index_piece_inside);
}

Result<std::int64_t> records_left_to_index(sqlite3* connection) {
  auto set_up = build_is_set_up(connection);
  if (!set_up) return set_up.take_error();
  if (!*set_up) return 0;
  auto first = first_rowid_left(connection);
  if (!first) return first.take_error();
  if (!*first) return 0;
  return query_integer(connection, "SELECT COUNT(*) FROM records WHERE rowid >= ?1", **first);
}

void Database::start_search_index_build() {
  search_index_.building = true;
  search_index_builder_ = std::jthread([this](std::stop_token stop) { build_search_index(stop); });
}

void Database::build_search_index(std::stop_token stop) {
  std::optional<Result<std::int64_t>> left;
  {
    std::lock_guard lock(mutex_);
    if (connection_) left = records_left_to_index(connection_.get());
  }
  if (left && !*left) log_build_failure(left->error());
  if (left && *left) {
    BuildProgress progress(**left);
    while (!stop.stop_requested()) {
      std::optional<Result<SearchIndexPiece>> piece;
      bool busy = false;
      {
        std::lock_guard lock(mutex_);
        if (!connection_) break;
        piece = index_search_piece(connection_.get());
        busy = !*piece && sqlite3_errcode(connection_.get()) == SQLITE_BUSY;
        if (*piece && (*piece)->finished) search_index_.ready = true;
      }
      if (busy) {
        system_clock().sleep_for(kPauseWhenBusy, stop);
        continue;
      }
      if (!*piece) {
        log_build_failure(piece->error());
        break;
      }
      if ((*piece)->finished) {
        progress.finished();
        break;
      }
      progress.indexed((*piece)->records);
      system_clock().sleep_for(kPauseBetweenPieces, stop);
    }
  }
  {
    std::lock_guard lock(mutex_);
    search_index_.building = false;
  }
  search_index_.ended.notify_all();
}

bool Database::wait_for_search_index() {
  std::unique_lock lock(mutex_);
  search_index_.ended.wait(lock, [this] { return !search_index_.building; });
  return search_index_.ready;
}

}  // namespace velmarin::db
