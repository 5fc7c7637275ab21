#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "db/models.h"
#include "db/statement.h"

namespace velmarin::db {

// What bounds a search's keywords is the depth of its statement's
// expression: each keyword adds a level to the chain of ORs, the rest of the
// statement takes 8, and SQLite refuses an expression deeper than 1000 (so
// 992 at most), leaving room for a smaller limit in another build of SQLite.
inline constexpr std::size_t kMostSearchKeywords = 960;

// The keywords search_records looks for: the query cut at every character
// that is not a letter or digit, pieces of at least three bytes that are not
// stop words, each piece used once, at most the first kMostSearchKeywords.
std::vector<std::string> search_keywords(std::string_view query);

// search_records' answer found by testing every record newest first until
// `limit` match, without the keyword index: what the index must never
// change, and the way taken when it cannot help.
Result<std::vector<Record>> search_records_by_scan(sqlite3* connection, std::string_view query, std::int64_t limit);

// The keyword index's query (schema.h) for the records that may hold any of
// `keywords`, each of at least three characters: a superset of the records
// their patterns match.
std::string keyword_candidate_query(const std::vector<std::string>& keywords);

// The keyword index of a store written before it existed (search_index.cpp).
enum class SearchIndexState { whole, building };

// At open: a store without the index gains it, whole at once when it holds
// no record, else set up to be built a piece at a time. Answers which.
Result<SearchIndexState> set_up_search_index(sqlite3* connection);

struct SearchIndexPiece {
  bool finished = false;
  std::int64_t records = 0;  // indexed by this piece
};
// Indexes the next records in rowid order, for a short time, in one
// transaction; the one that finds none left makes the index whole.
Result<SearchIndexPiece> index_search_piece(sqlite3* connection);

// The records the build has still to index.
Result<std::int64_t> records_left_to_index(sqlite3* connection);

}  // namespace velmarin::db
