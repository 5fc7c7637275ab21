#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "db/models.h"
#include "db/statement.h"

namespace velmarin::db {

// The keywords search_records looks for: the query cut at every character
// that is not a letter or digit, pieces of at least three bytes that are not
// stop words, each piece used once, at most the first 64 of them.
std::vector<std::string> search_keywords(std::string_view query);

// search_records' answer found by testing every record newest first until
// `limit` match, without the keyword index: what the index must never
// change, and the way taken when it cannot help.
Result<std::vector<Record>> search_records_by_scan(sqlite3* connection, std::string_view query, std::int64_t limit);

// Adds the keyword index (schema.h) to a store that has none, with an entry
// for every record, in one transaction; logs its progress.
Result<void> add_search_index(sqlite3* connection);

}  // namespace velmarin::db
