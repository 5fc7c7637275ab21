// Adding the keyword index to a store written before it existed: the table,
// its triggers and an entry for every record, in one transaction, so a
// build cut short (the program killed, the disk full) leaves the store as
// it was and the next open starts again.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>

#include "core/log.h"
#include "db/schema.h"
#include "db/search.h"

namespace velmarin::db {
namespace {

constexpr std::int64_t kSearchIndexVersion = 3;
// Progress is logged after each tenth of the records, in pieces of at least
// this many.
constexpr std::int64_t kSmallestPiece = 1000;

std::string seconds_text(std::chrono::steady_clock::duration elapsed) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", std::chrono::duration<double>(elapsed).count());
  return text;
}

struct Piece {
  std::int64_t last_rowid = 0;
  std::int64_t records = 0;
};

// Indexes the records in rowid order, a piece at a time.
Result<void> index_every_record(sqlite3* connection, std::int64_t records) {
  const auto started = std::chrono::steady_clock::now();
  log_info("DB", "Building the keyword search index for " + std::to_string(records) + " records");
  auto next_piece = Statement::prepare(connection,
                                       "SELECT COALESCE(MAX(rowid), 0), COUNT(*) FROM "
                                       "(SELECT rowid FROM records WHERE rowid > ?1 ORDER BY rowid LIMIT ?2)");
  auto index_piece = Statement::prepare(connection,
                                        "INSERT INTO records_search (rowid, title, summary, content, tags) "
                                        "SELECT rowid, title, summary, content, tags FROM records "
                                        "WHERE rowid > ?1 AND rowid <= ?2");
  if (!next_piece) return next_piece.take_error();
  if (!index_piece) return index_piece.take_error();
  const std::int64_t piece_size = std::max(kSmallestPiece, (records + 9) / 10);
  std::int64_t after = std::numeric_limits<std::int64_t>::min();
  std::int64_t done = 0;
  while (true) {
    sqlite3_reset(next_piece->get());
    if (auto bound = next_piece->bind_all(after, piece_size); !bound) return bound;
    if (auto row = next_piece->step(); !row) return row.take_error();
    ColumnReader column(*next_piece);
    auto piece = column.finish(Piece{column.integer(), column.integer()});
    if (!piece) return piece.take_error();
    if (piece->records == 0) break;
    if (auto indexed = index_piece->run(after, piece->last_rowid); !indexed) return indexed;
    after = piece->last_rowid;
    done += piece->records;
    log_info("DB", "Keyword search index: " + std::to_string(done) + " of " + std::to_string(records) + " records");
  }
  log_info("DB", "Keyword search index built in " + seconds_text(std::chrono::steady_clock::now() - started) + " s");
  return ok();
}

Result<void> add_search_index_inside(sqlite3* connection) {
  // Another program may have built it while this one waited to open.
  auto version = query_integer(connection, "SELECT COALESCE(MAX(version), 0) FROM _migrations");
  if (!version) return version.take_error();
  if (*version >= kSearchIndexVersion) return ok();
  if (auto made = execute_batch(connection, schema::kSearchIndex); !made) return made;
  auto records = query_integer(connection, "SELECT COUNT(*) FROM records");
  if (!records) return records.take_error();
  if (*records > 0) {
    if (auto indexed = index_every_record(connection, *records); !indexed) return indexed;
  }
  return run(connection, "INSERT INTO _migrations (version) VALUES (?1)", kSearchIndexVersion);
}

}  // namespace

Result<void> add_search_index(sqlite3* connection) {
  if (auto begun = execute_batch(connection, "BEGIN IMMEDIATE"); !begun) return begun;
  auto added = add_search_index_inside(connection);
  if (added) added = execute_batch(connection, "COMMIT");
  if (!added && !sqlite3_get_autocommit(connection)) static_cast<void>(execute_batch(connection, "ROLLBACK"));
  return added;
}

}  // namespace velmarin::db
